#pragma once

#include "db/dataset.h"
#include "db/session.h"
#include "kestor/core/current.h"
#include "logon/logon.h"

#include <functional>

namespace zu::kestor {

// What every Kestor window works with: the program's one session osOracle, on which every data set of
// every window runs, and the "current" values. The main window has one; each child window receives it
// when it is created.
class KestorSession {
public:
    KestorSession();

    db::TOracleSession osOracle;
    TKestorCurrent current;
    db::TOracleDataSet quVersion;

    // "Vklop prikaza SQL stavkov": windows opened while it is on show each statement before it runs.
    bool sqlDisplay() const { return current.debugFlag; }
    void setSqlDisplay(bool on) { current.debugFlag = on; }

    // oracleVersionDod from the server's "compatible" parameter; "0" when it cannot be read.
    void readOracleVersion();
};

// The log-on dialog's view of a Kestor session ("Prijava", with "Sysdba"): it shows and sets the current
// user, password and database, admits administrators only, and after an admitted log-on it records logUser
// and lets the main window enable its menus.
class KestorLogOnOpener : public TConnectOnOpener {
public:
    KestorLogOnOpener(KestorSession& session, std::function<void()> openButtons);

    db::TOracleSession& session() override { return m_session.osOracle; }
    QString user() const override { return m_session.current.currUser; }
    QString password() const override { return m_session.current.currPassword; }
    QString server() const override { return m_session.current.currServer; }
    void setUser(const QString& value) override { m_session.current.currUser = value; }
    void setPassword(const QString& value) override { m_session.current.currPassword = value; }
    void setServer(const QString& value) override { m_session.current.currServer = value; }
    LogOnOptions logOnOptions() const override;
    // SYS, SYSTEM and ARDA_SERVIS, and the administrators of the user table. Without a readable user table
    // nobody else is known to be an administrator: the error fails the log-on.
    bool admit(const QString& user) override;
    void loggedOn(const QString& user) override;

    // SYS, SYSTEM and ARDA_SERVIS, in any letter case, need no row in the user table.
    static bool alwaysAdmitted(const QString& user);

    // The access rule's query on the session.
    db::TOracleDataSet qryUsers;

private:
    bool admittedByUserTable(const QString& user);

    KestorSession& m_session;
    std::function<void()> m_openButtons;
};

// "NEDOVOLJEN DOSTOP" for a user the access rule refuses.
QString userHasNoRightText(const QString& user);

} // namespace zu::kestor
