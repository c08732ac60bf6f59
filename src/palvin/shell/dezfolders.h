#pragma once

#include "palvin/shell/dezsettings.h"

#include <QString>

namespace zu {
class IniFile;
}

namespace zu::palvin {

class CallParameters;

// The settings of palvin and the folders this run uses: the configured ones, the replication folders in
// replication mode, and those of call parameters 5 and 6. Only the settings page changes the settings.
class DezFolders {
public:
    DezSettings settings;
    QString currSaveDir;
    QString currDirLog;

    // Replication: switched on in the settings, or by REPLIKACIJA for the rest of the run (p_replikacija).
    bool p_replikacija = false;
    bool replicationOn() const { return p_replikacija || settings.currReplikacija; }

    // loadSettings: the settings and, from them, the folders (the replication folders when replication is
    // switched on in the settings).
    void load(const IniFile& ini);
    // Call parameter 5 replaces both folders, parameter 6 the log folder again.
    void applyParameters(const CallParameters& parameters);
    // REPLIKACIJA: the replication folders for the rest of the run.
    void startReplication();
};

} // namespace zu::palvin
