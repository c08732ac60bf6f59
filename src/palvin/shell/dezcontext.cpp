#include "palvin/shell/dezcontext.h"

#include "palvin/dbf/xbase.h"
#include "palvin/shell/paths.h"
#include "palvin/shell/texthelpers.h"
#include "shared/dialogs.h"
#include "shared/inifile.h"
#include "shared/kript.h"

#include <QDateTime>
#include <cstdio>

namespace zu::palvin {

DezContext::DezContext(CallParameters parameters)
    : m_parameters(std::move(parameters)), m_quPALVIN(&osOracle) {
    // Only whether the table is there and readable: no row of it is read.
    m_quPALVIN.SQL = QStringList{QStringLiteral("select * from arda_util.palvin where 1 = 0")};
    for (int i = 0; i < 10; ++i)
        m_tables.push_back(std::make_unique<TXBase>());
    loadSettings();
    if (settings.savesPasswords()) currPassword = TKript::vzemiGeslo(currServer, currUser);
    if (const auto save = m_parameters.saveDir()) currSaveDir = localPath(*save);
    if (const auto log = m_parameters.logDir()) currDirLog = localPath(*log);
}

DezContext::~DezContext() = default;

void DezContext::loadSettings() {
    settings = DezSettings::load(settingsFile());
    currUser = settings.currUser;
    currServer = settings.currServer;
    currSaveDir = settings.currReplikacija ? settings.currReplSaveDir : settings.currSaveDir;
    currDirLog = settings.currReplikacija ? settings.currReplDirLog : settings.currDirLog;
}

void DezContext::ShraniNastavitev() {
    settings.currUser = currUser;
    settings.currServer = currServer;
    IniFile ini = settingsFile();
    settings.save(ini);
}

void DezContext::serveInstallation(const Installation& installation) {
    currUserIndex = installation.userIndex;
    currInstanceAs = installation.instance;
    currUserAsZula = installation.userZula;
    currPassAsZula = installation.passZula;
    currUserAsRarive = installation.userRarive;
    currPassAsRarive = installation.passRarive;
    currServer = installation.instance;
}

QString DezContext::zamenjave(const QString& niz) const {
    return palvin::zamenjave(niz, currUserAsZula, currUserAsRarive);
}

PasswordChoice DezContext::connectGeslo(const QString& instanca, const QString& upor, const QString& sGeslo) {
    const PasswordChoice choice = palvin::connectGeslo(settingsFile(), instanca, upor, currPassword, sGeslo);
    pautoG = choice.automatic;
    return choice;
}

QString DezContext::logFile() const {
    return logFilePath(currDirLog, currMoreInstall, currUserAsZula);
}

bool DezContext::DajVLog() {
    const QString file = logFile();
    if (appendLogLines(file, meDyn)) return true;
    showMessage(QStringLiteral("Napaka pri pisanju v: ") + file);
    return false;
}

void DezContext::infoMessage(const QString& niz) {
    if (pAutomatika)
        note(niz);
    else
        showMessage(niz);
}

void DezContext::note(const QString& text) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           QStringLiteral("  ") + line;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (!appendLogLines(logFile(), {line}))
        std::fprintf(stderr, "%s\n",
                     (QStringLiteral("Napaka pri pisanju v: ") + logFile()).toLocal8Bit().constData());
}

DezContext::UnattendedScope::UnattendedScope(DezContext& context)
    : m_previous(installDialogs(
          std::make_unique<UnattendedDialogs>([&context](const QString& text) { context.note(text); }))) {}

DezContext::UnattendedScope::~UnattendedScope() {
    installDialogs(std::move(m_previous));
}

} // namespace zu::palvin
