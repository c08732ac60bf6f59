#pragma once

#include "db/core/driver.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace zu::db {

enum TConnectAs { caNormal, caSYSDBA };

class TOracleDataSet;

// The program's connection to one database (the platform's session component). Which driver serves the
// net service name is decided at log-on; nothing above this layer knows it.
class TOracleSession : public QObject {
    Q_OBJECT
public:
    explicit TOracleSession(QObject* parent = nullptr);
    ~TOracleSession() override; // logs off (which commits)

    QString LogonUsername;
    QString LogonPassword;
    QString LogonDatabase;
    TConnectAs ConnectAs = caNormal;

    bool Connected() const { return m_connection != nullptr; }
    // true logs on (no-op when connected), false logs off.
    void SetConnected(bool on);
    // Logs on with the Logon* values, ending any open connection first. Raises EOracleError with the
    // server's text ("ORA-01017: invalid username/password; logon denied").
    void LogOn();
    // Ends the connection; a normal log-off commits. Open data sets are closed first.
    void LogOff();
    void Commit();
    void Rollback();
    // Runs the cached changes of the data sets and, with commit, commits them and marks them done; on an
    // error rolls back and leaves them pending.
    void ApplyUpdates(const QList<TOracleDataSet*>& dataSets, bool commit);
    // The user the server knows the session by (SYS for SYSDBA); empty when not connected.
    QString UserName() const;
    // Breaks the call this session is running in another thread (a long query, a block): it fails there with
    // ORA-01013. Safe from any thread while the session stays connected; without a running call nothing
    // happens.
    void BreakExecution();
    // Whether the server still answers this session; false when not connected or the session is gone.
    bool Ping();

    // The net service names of all drivers, sorted, without duplicates (a name both drivers hold comes
    // twice, marked with its source: see drivers.h).
    static QStringList NetServiceNames();

    // For data sets and statements: the live connection (ORA-03114 when there is none).
    driver::Connection& connection();

signals:
    void aboutToLogOff();
    void loggedOn();
    void loggedOff();

private:
    std::unique_ptr<driver::Connection> m_connection;
};

} // namespace zu::db
