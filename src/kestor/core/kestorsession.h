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

// The log-on dialog's view of a Kestor session: it shows and sets the current user, password and
// database, and after an admitted log-on it records logUser and lets the main window enable its menus.
class KestorLogOnOpener : public TKestorConnectOpener {
public:
    KestorLogOnOpener(KestorSession& session, std::function<void()> openButtons);

    db::TOracleSession& session() override { return m_session.osOracle; }
    QString user() const override { return m_session.current.currUser; }
    QString password() const override { return m_session.current.currPassword; }
    QString server() const override { return m_session.current.currServer; }
    void setUser(const QString& value) override { m_session.current.currUser = value; }
    void setPassword(const QString& value) override { m_session.current.currPassword = value; }
    void setServer(const QString& value) override { m_session.current.currServer = value; }
    void setLogUser(const QString& value) override { m_session.current.logUser = value; }
    void openButtons() override { m_openButtons(); }

private:
    KestorSession& m_session;
    std::function<void()> m_openButtons;
};

} // namespace zu::kestor
