#pragma once

#include "ground/inifile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zu {
namespace db {
class TOracleSession;
}
} // namespace zu

namespace zu::kestor {

// Kestor's "current" values: what the main window holds while the program runs and every other window
// reads and changes. Only the settings window writes them back to the section "ZURODUD".
struct TKestorCurrent {
    QString currServer;
    QString currShrani = QStringLiteral("N");
    QString currUser;
    QString currPassword;
    QString logUser;
    QString currRole;
    QString currBaseUser;
    QString currMonInitDir;
    QString currMonInitFile;
    QString currMonPix;
    QString currTraceDisk;
    QString currTraceDir;
    QString currTkprofDir = QStringLiteral("c:\\temp\\tkprof.prf");
    QString currTkprofRecord = QStringLiteral("c:\\temp\\tk_rec.prf");
    QString currTkprofSort;
    QString currTkprofEXE = QStringLiteral("tkprof80");
    QString currDir;
    QString currStat;
    QString currSessionOrder = QStringLiteral("SID");
    QString currSQLVersion = QStringLiteral("TAVEXE33.SQL");
    QString currFormCaption;
    QString oracleVersionDod = QStringLiteral("0");
    bool debugFlag = false;
    bool lBackupForce = false;
    bool lBackupCancel = false;

    static const QString kSection;        // "ZURODUD"
    static const QString kPasswordsSaved; // "NIB9"

    bool passwordsSaved() const { return currShrani == kPasswordsSaved; }

    // Reads the section in start-up order, with the saved password when passwords are saved. Returns the
    // messages about values that could not be used and were replaced by their default.
    QStringList readSettings(const IniFile& ini);
    // Writes the section in the settings window's order; "CURR_PASSWORD" is always "xxxxx". `alsoWrite`
    // (the saved password) goes into the same rewrite of the file. Raises zu::Error when the file cannot
    // be read or written; the file then stays as it was.
    void writeSettings(IniFile& ini, const QList<IniValue>& alsoWrite = {}) const;
};

// The password of the session's own log-on (its database and user), never under another name; none
// without a connection.
std::optional<IniValue> sessionPasswordValue(const db::TOracleSession& session);
// Saves that password. Returns whether a password was saved.
bool saveSessionPassword(IniFile& ini, const db::TOracleSession& session);

} // namespace zu::kestor
