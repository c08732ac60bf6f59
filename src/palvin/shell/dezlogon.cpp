#include "palvin/shell/dezlogon.h"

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

bool DezLogOn::autoConnect() const {
    return m_context.connection.p_autoConnect;
}

void DezLogOn::ShraniNastavitev() {
    m_context.ShraniNastavitev();
}

db::TOracleDataSet& DezLogOn::quPALVIN() {
    return m_context.record.quPALVIN();
}

void DezLogOn::setDezShrani(bool on) {
    m_context.record.p_dezShrani = on;
}

bool DezLogOn::logOnAtOnce(const QString& user, const QString& password, const QString& database) {
    TLogOn steps(*this);
    if (!steps.logOn({user, password, database}) && !steps.lastError().isEmpty())
        m_context.log.note(steps.lastError());
    return m_context.connection.connected();
}

} // namespace zu::palvin
