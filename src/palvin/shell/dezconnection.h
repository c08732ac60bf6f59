#pragma once

#include "db/session.h"
#include "palvin/shell/dezsettings.h"

#include <QString>

namespace zu::palvin {

// The program's one database connection, the user, password and database of the current or next log-on,
// and the statements the command list runs on it directly.
class DezConnection {
public:
    DezConnection() = default;
    DezConnection(const DezConnection&) = delete;
    DezConnection& operator=(const DezConnection&) = delete;

    db::TOracleSession osOracle;
    bool connected() const { return osOracle.Connected(); }

    QString currUser;
    QString currPassword;
    QString currServer;

    bool pautoG = false;        // connectGeslo found a password
    bool p_autoConnect = false; // the log-on dialog logs on by itself when a password is present

    // The password of a log-on from the password word of a CONNECT line (connectGeslo of the settings);
    // sets pautoG.
    PasswordChoice connectGeslo(const QString& instanca, const QString& upor, const QString& sGeslo);

    // One statement of an SQL line; false (with the message) when it failed.
    bool runSql(const QString& statement);

    // The large rollback segment switch of the segment named; false (with the message) when it failed.
    // announce: the new state is shown too.
    bool largeRBOnline = false;
    bool activateLargeRB(bool online, const QString& segment, bool announce);
};

} // namespace zu::palvin
