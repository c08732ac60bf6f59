/*
 * Forwards reads, writes and size queries to the LOB handle a statement has put into the locator,
 * through one accessor that raises ORA-22275 while there is none.
 */
#include "db/lob.h"

#include "db/core/error.h"

namespace zu::db {

TLOBLocator::TLOBLocator(TOracleSession*, TVarType type, QObject* parent) : QObject(parent), m_type(type) {}

LobHandle& TLOBLocator::handle() const {
    if (!m_handle) throw EOracleError::ora(22275, QStringLiteral("invalid LOB locator specified"));
    return *m_handle;
}

QString TLOBLocator::AsString() const {
    return handle().read();
}

void TLOBLocator::SetAsString(const QString& text) {
    handle().write(text);
}

qint64 TLOBLocator::Size() const {
    return handle().length();
}

} // namespace zu::db
