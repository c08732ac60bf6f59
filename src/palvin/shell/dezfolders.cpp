/*
 * Settings give the starting folders, call parameters may replace them, and switching on
 * replication replaces both again, so the latest call wins.
 */
#include "palvin/shell/dezfolders.h"

#include "ground/paths.h"
#include "palvin/shell/commandlist.h"

namespace zu::palvin {

void DezFolders::load(const IniFile& ini) {
    settings = DezSettings::load(ini);
    currSaveDir = settings.currReplikacija ? settings.currReplSaveDir : settings.currSaveDir;
    currDirLog = settings.currReplikacija ? settings.currReplDirLog : settings.currDirLog;
}

void DezFolders::applyParameters(const CallParameters& parameters) {
    if (const auto save = parameters.saveDir()) currSaveDir = localPath(*save);
    if (const auto log = parameters.logDir()) currDirLog = localPath(*log);
}

// Leaves settings.currReplikacija alone, so saving the settings later does not make replication
// permanent.
void DezFolders::startReplication() {
    p_replikacija = true;
    currSaveDir = settings.currReplSaveDir;
    currDirLog = settings.currReplDirLog;
}

} // namespace zu::palvin
