/*
 * Owns the connection to the database and ties logging on and off, transactions and data set
 * updates to it. m_connection is set exactly while the session is logged on; work that needs it
 * goes through connection(), which throws otherwise, while UserName, Ping and BreakExecution
 * accept its absence.
 */
#include "db/session.h"

#include "db/core/error.h"
#include "db/dataset.h"
#include "db/drivers.h"

namespace zu::db {

TOracleSession::TOracleSession(QObject* parent) : QObject(parent) {}

TOracleSession::~TOracleSession() {
    try {
        LogOff();
    } catch (...) {
        // Nobody is left to tell: the connection goes without committing (the driver rolls back).
        m_connection.reset();
    }
}

void TOracleSession::SetConnected(bool on) {
    if (on && !Connected())
        LogOn();
    else if (!on)
        LogOff();
}

void TOracleSession::LogOn() {
    // An open connection is ended first. If that throws, the old connection stays and no new logon
    // is tried.
    LogOff();
    driver::LogonParams p;
    p.user = LogonUsername;
    p.password = LogonPassword;
    const Route r = route(LogonDatabase);
    p.service = r.service;
    p.mode = ConnectAs == caSYSDBA ? driver::ConnectMode::SysDba : driver::ConnectMode::Normal;
    // When the logon throws, m_connection stays empty and loggedOn is not emitted.
    m_connection = r.driver->logOn(p);
    emit loggedOn();
}

void TOracleSession::LogOff() {
    if (!m_connection) return;
    // Emitted while the connection still works, so listeners can close what depends on it.
    emit aboutToLogOff();
    m_connection->logOff(); // when the commit fails the session stays connected with its work
    m_connection.reset();
    emit loggedOff();
}

void TOracleSession::Commit() {
    connection().commit();
}

void TOracleSession::Rollback() {
    connection().rollback();
}

void TOracleSession::ApplyUpdates(const QList<TOracleDataSet*>& dataSets, bool commit) {
    try {
        for (TOracleDataSet* ds : dataSets)
            ds->ApplyUpdates();
    } catch (...) {
        // Undoes the whole open transaction, including work done before this call, and then passes
        // the error on.
        Rollback();
        throw;
    }
    if (!commit) return;
    // The data sets confirm their updates only after the commit has succeeded; if it throws, none
    // of them is told. With commit false, both steps are left to the caller.
    Commit();
    for (TOracleDataSet* ds : dataSets)
        ds->CommitUpdates();
}

QString TOracleSession::UserName() const {
    return m_connection ? m_connection->user() : QString();
}

QStringList TOracleSession::NetServiceNames() {
    return serviceNames();
}

void TOracleSession::BreakExecution() {
    if (m_connection) m_connection->cancel();
}

bool TOracleSession::Ping() {
    return m_connection && m_connection->ping();
}

driver::Connection& TOracleSession::connection() {
    if (!m_connection) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
    return *m_connection;
}

} // namespace zu::db
