#include "db/embedded/connection.h"

#include "db/core/error.h"
#include "db/embedded/cursor.h"

namespace zu::db::embedded {

EmbeddedConnection::~EmbeddedConnection() {
    try {
        m_session->logOff(true);
    } catch (const zu::Error&) {
        m_session->logOff(false);
    }
}

std::unique_ptr<driver::Cursor> EmbeddedConnection::open(const QString& sql) {
    m_session->checkOpen();
    return std::make_unique<EmbeddedCursor>(m_session, sql);
}

} // namespace zu::db::embedded
