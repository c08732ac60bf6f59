/*
 * Runs a statement and, for a query, walks its rows forward with one row held in m_row. Execute
 * already fetches the first row, so a loop tests Eof, reads the fields and then calls Next.
 * Non-empty m_columns mark an open query, which is how Close knows there is a cursor to close.
 */
#include "db/query.h"

#include "db/core/error.h"

namespace zu::db {

TOracleQuery::TOracleQuery(TOracleSession* session, QObject* parent) : TOracleStatement(session, parent) {}

void TOracleQuery::Execute() {
    Close();
    driver::Cursor& c = run();
    if (c.kind() == driver::StatementKind::Query) {
        // Stored before the fetch: if the fetch throws, Close still finds the query open, and
        // m_eof is still true from the Close above.
        m_columns = c.columns();
        m_eof = !c.fetch(m_row);
    }
    m_rowsProcessed = static_cast<int>(c.rowsProcessed());
}

void TOracleQuery::Next() {
    if (m_eof || !cursor()) {
        m_eof = true;
        return;
    }
    m_eof = !cursor()->fetch(m_row);
    m_rowsProcessed = static_cast<int>(cursor()->rowsProcessed());
}

void TOracleQuery::Close() {
    if (cursor() && !m_columns.empty()) cursor()->close();
    m_columns.clear();
    m_row.clear();
    m_eof = true;
}

QString TOracleQuery::FieldName(int index) const {
    return index >= 0 && index < FieldCount() ? m_columns[static_cast<size_t>(index)].name : QString();
}

int TOracleQuery::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

Value TOracleQuery::Field(int index) const {
    // At the end m_row may still hold old data, so m_eof is tested first. An unknown name throws
    // in the overload below, but a bad index gives an empty value.
    if (m_eof || index < 0 || index >= static_cast<int>(m_row.size())) return {};
    return m_row[static_cast<size_t>(index)];
}

Value TOracleQuery::Field(const QString& name) const {
    const int i = FieldIndex(name);
    if (i < 0) throw zu::Error(QStringLiteral("Field '%1' not found").arg(name));
    return Field(i);
}

} // namespace zu::db
