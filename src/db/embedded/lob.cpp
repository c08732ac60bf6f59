/*
 * Reads and writes one CLOB cell in place, found by its rowid; both methods first turn the weak
 * session reference into a held one through session() and then check that the session is open.
 */
#include "db/embedded/lob.h"

#include "db/embedded/cursor.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/sqlite.h"

#include <sqlite3.h>

namespace zu::db::embedded {

QString EmbeddedLob::read() {
    auto s = session();
    const auto inUse = s->use();
    s->checkOpen();
    Stmt q(s->db(),
           QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(quoteName(m_column), quoteName(m_table)));
    q.bind(1, m_rowid);
    // A row that is gone reads as an empty string, so length() gives 0 for it.
    return q.step() ? q.text(0) : QString();
}

void EmbeddedLob::write(const QString& text) {
    auto s = session();
    const auto inUse = s->use();
    s->checkOpen();
    s->drainCursors();
    s->beginWrite();
    sqlite3_stmt* st = s->acquire(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(quoteName(m_table), quoteName(m_column)));
    Held held(*s, st);
    if (text.isEmpty())
        sqlite3_bind_text(st, 1, "", 0, SQLITE_STATIC); // an empty LOB, not NULL
    else
        bindValue(st, 1, Value(text));
    sqlite3_bind_int64(st, 2, m_rowid);
    if (sqlite3_step(st) != SQLITE_DONE) s->raise('U');
}

std::shared_ptr<EmbeddedSession> EmbeddedLob::session() {
    // The shared pointer keeps the session alive until the caller's operation ends.
    auto s = m_session.lock();
    if (!s) raiseOra(ora::nonexistentLob);
    return s;
}

} // namespace zu::db::embedded
