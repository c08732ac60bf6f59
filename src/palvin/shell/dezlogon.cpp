/*
 * Answers the log-on steps from the run state: the user, password and server they read or set are
 * those of the shared connection. After a log-on, loggedOn decides whether refreshes are recorded,
 * and saveLogOn keeps the choice for the next run.
 */
#include "palvin/shell/dezlogon.h"

#include "ground/kript.h"
#include "palvin/shell/dezcontext.h"

namespace zu::palvin {

db::TOracleSession& DezLogOn::session() {
    return m_context.connection.osOracle;
}

QString DezLogOn::user() const {
    return m_context.connection.currUser;
}

QString DezLogOn::password() const {
    return m_context.connection.currPassword;
}

QString DezLogOn::server() const {
    return m_context.connection.currServer;
}

void DezLogOn::setUser(const QString& user) {
    m_context.connection.currUser = user;
}

void DezLogOn::setPassword(const QString& password) {
    m_context.connection.currPassword = password;
}

void DezLogOn::setServer(const QString& server) {
    m_context.connection.currServer = server;
}

LogOnOptions DezLogOn::logOnOptions() const {
    LogOnOptions options;
    options.title = QStringLiteral("Connect");
    options.saveChoice = true;
    options.logOnAfterClosing = true;
    // Palvin tells no more than that the log-on failed.
    options.failureReason = false;
    return options;
}

bool DezLogOn::autoConnect(bool) const {
    return m_context.connection.p_autoConnect;
}

void DezLogOn::saveLogOn(const QString& user, const QString& password, const QString& database) {
    m_context.connection.currUser = user;
    m_context.ShraniNastavitev();
    TKript::shraniGeslo(database, user, user, password);
}

// The probe is closed first so that Open runs its query again on the current session. The result
// is assigned in both cases, so a failed probe also switches off recording left on by an earlier
// log-on.
void DezLogOn::loggedOn(const QString&) {
    db::TOracleDataSet& probe = m_context.record.quPALVIN();
    bool recording = false;
    try {
        probe.Close();
        probe.Open();
        probe.Close();
        recording = true;
    } catch (const std::exception&) {
        // Without the bookkeeping table refreshes are simply not recorded.
    }
    m_context.record.p_dezShrani = recording;
}

// The result comes from the connection, not from the return value of the steps. A failure without
// an error text adds no note here.
bool DezLogOn::logOnAtOnce(const QString& user, const QString& password, const QString& database) {
    TLogOn steps(*this);
    if (!steps.logOn({user, password, database}) && !steps.lastError().isEmpty())
        m_context.log.note(steps.lastError());
    return m_context.connection.connected();
}

} // namespace zu::palvin
