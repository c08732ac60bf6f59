#pragma once

#include "db/core/value.h"
#include "db/embedded/session.h"

#include <memory>

namespace zu::db::embedded {

// A CLOB as a locator: the row's rowid, read and written on demand within the session's transaction.
class EmbeddedLob : public LobHandle {
public:
    EmbeddedLob(std::weak_ptr<EmbeddedSession> s, QString table, QString column, qint64 rowid)
        : m_session(std::move(s)), m_table(std::move(table)), m_column(std::move(column)), m_rowid(rowid) {}

    QString read() override;
    void write(const QString& text) override;
    qint64 length() override { return read().size(); }

private:
    std::shared_ptr<EmbeddedSession> session();
    std::weak_ptr<EmbeddedSession> m_session;
    QString m_table;
    QString m_column;
    qint64 m_rowid;
};

} // namespace zu::db::embedded
