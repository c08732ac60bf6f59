#pragma once

#include "db/core/driver.h"
#include "db/embedded/formats.h"
#include "db/embedded/session.h"

#include <deque>

namespace zu::db::embedded {

// A statement of an embedded session. Queries read rows from SQLite as they are fetched; before the
// session changes data or ends its transaction, open queries read their remaining rows into memory, so
// that each keeps the rows it would have seen (Oracle's read consistency) and SQLite's statement stays
// out of the way.
class EmbeddedCursor : public driver::Cursor {
public:
    EmbeddedCursor(std::shared_ptr<EmbeddedSession> session, QString sql);
    ~EmbeddedCursor() override;

    void execute(std::vector<driver::Bind>& binds) override;
    driver::StatementKind kind() const override { return m_kind; }
    const std::vector<driver::Column>& columns() const override { return m_columns; }
    bool fetch(std::vector<Value>& row) override;
    qint64 rowsProcessed() const override { return m_rows; }
    void close() override;

    void drain();
    void detach();

private:
    friend class Tracer;
    friend class TraceExec;
    friend class TraceFetch;
    void reset();
    // Hands the fetch calls made so far to the statement's counters.
    void countFetches();
    // The memory the prepared statement took, for the statement's counters.
    void countMemory(sqlite3_stmt* stmt);
    // What execute does once the call is under way.
    void run(std::vector<driver::Bind>& binds, TraceExec& trace);
    void releaseStatement();
    void runQuery(const std::vector<driver::Bind>& binds);
    void runDml(std::vector<driver::Bind>& binds);
    void runBlock(std::vector<driver::Bind>& binds);
    bool readRow(std::vector<Value>& row);

    std::shared_ptr<EmbeddedSession> m_session;
    QString m_sql;
    std::shared_ptr<const Translation> m_tr;
    std::vector<std::pair<QString, TVarType>> m_bindSignature;
    driver::StatementKind m_kind = driver::StatementKind::Other;
    std::vector<driver::Column> m_columns;
    sqlite3_stmt* m_stmt = nullptr;
    std::deque<std::vector<Value>> m_buffered;
    qint64 m_rows = 0;
    SqlArea::Ref m_statement; // in the shared SQL area
    qint64 m_read = 0;        // rows read from SQLite and not counted for the statement yet
    int m_openPlace = -1;     // among the session's open cursors
    qint64 m_fetches = 0;     // fetch calls not counted for the statement yet
};

// Releases a statement however the block is left.
class Held {
public:
    Held(EmbeddedSession& s, sqlite3_stmt* stmt) : m_s(s), m_stmt(stmt) {}
    ~Held() {
        if (m_stmt) m_s.release(m_stmt);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3_stmt* take() {
        sqlite3_stmt* s = m_stmt;
        m_stmt = nullptr;
        return s;
    }

private:
    EmbeddedSession& m_s;
    sqlite3_stmt* m_stmt;
};

// SQLite value of a result column as the Oracle type says.
Value columnValue(sqlite3_stmt* stmt, int column, const SqlType& type);
// Gives a value to SQLite in the form the engine stores it: '' and an empty RAW as NULL, dates as their
// stored text. Out has null(), integer(), real(), text() and blob(): binding a parameter, or the result
// of a live view's column.
template <typename Out> void storeValue(const Value& v, Out& out) {
    switch (v.kind()) {
    case Value::Kind::Null:
        out.null();
        return;
    case Value::Kind::Integer:
        out.integer(v.integer());
        return;
    case Value::Kind::Float:
        out.real(v.real());
        return;
    case Value::Kind::Boolean:
        out.integer(v.boolean() ? 1 : 0);
        return;
    case Value::Kind::Date: {
        char chars[19];
        if (isoDateUtf8(v.dateTime(), chars))
            out.text(QByteArray::fromRawData(chars, 19));
        else
            out.text(isoDate(v.dateTime()).toUtf8());
        return;
    }
    case Value::Kind::Raw:
        if (v.raw().isEmpty())
            out.null();
        else
            out.blob(v.raw());
        return;
    case Value::Kind::Text:
    case Value::Kind::Lob: {
        const QString text = v.kind() == Value::Kind::Text ? v.text() : v.lob()->read();
        if (text.isEmpty())
            out.null(); // '' is NULL
        else
            out.text(text.toUtf8());
        return;
    }
    }
}
// Binds a value as the engine stores it.
void bindValue(sqlite3_stmt* stmt, int index, const Value& value);

} // namespace zu::db::embedded
