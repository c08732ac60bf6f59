/*
 * Passes the calls of a connection on to its session, each time holding the result of use() in a
 * local variable until the method returns.
 */
#include "db/embedded/connection.h"

#include "db/core/error.h"
#include "db/embedded/cursor.h"

namespace zu::db::embedded {

// A destructor must not let an exception escape, or the program ends; so a zu::Error from the
// first log-off is caught and logOff(false) is called instead.
EmbeddedConnection::~EmbeddedConnection() {
    const auto held = m_session->use();
    try {
        m_session->logOff(true);
    } catch (const zu::Error&) {
        m_session->logOff(false);
    }
}

std::unique_ptr<driver::Cursor> EmbeddedConnection::open(const QString& sql) {
    const auto held = m_session->use();
    m_session->checkOpen();
    return std::make_unique<EmbeddedCursor>(m_session, sql);
}

void EmbeddedConnection::commit() {
    const auto held = m_session->use();
    m_session->checkKilled();
    m_session->commit();
}

void EmbeddedConnection::rollback() {
    const auto held = m_session->use();
    m_session->checkKilled();
    m_session->rollback();
}

void EmbeddedConnection::logOff() {
    const auto held = m_session->use();
    m_session->logOff(true);
}

} // namespace zu::db::embedded
