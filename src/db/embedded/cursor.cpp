/*
 * Runs one SQL text for a session on SQLite. execute gives back what an earlier run left, opens
 * the call with the session and hands over to run, which translates the text and picks a path by
 * the kind of statement. A query leaves its prepared statement in m_stmt for fetch to step; DML,
 * blocks and the other kinds are finished when execute returns. Rows come from m_buffered first,
 * then from m_stmt, and drain moves what is left of the second into the first. The statement goes
 * back through releaseStatement, except in detach, where the session finalizes it.
 */
#include "db/embedded/cursor.h"

#include "db/core/error.h"
#include "db/embedded/formats.h"
#include "db/embedded/lob.h"
#include "db/embedded/natives.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/storage.h"

#include <QDateTime>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

// Integer and float variables both become Number, so the translator sees one numeric type
// whichever way the program declared the variable.
DataType declaredType(TVarType t) {
    switch (t) {
    case otString:
        return DataType::Varchar2;
    case otInteger:
    case otFloat:
        return DataType::Number;
    case otDate:
        return DataType::Date;
    case otCLOB:
        return DataType::Clob;
    case otBLOB:
        return DataType::Blob;
    case otBoolean:
        return DataType::Boolean;
    }
    return DataType::Varchar2;
}

// The first match wins when a name occurs twice, and case is ignored. The pointer leads into the
// vector and lasts only until its elements move.
driver::Bind* findBind(std::vector<driver::Bind>& binds, const QString& name) {
    for (driver::Bind& b : binds)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

// The cast only shares the search above: nothing is written, and the result is const again.
const driver::Bind* findBind(const std::vector<driver::Bind>& binds, const QString& name) {
    return findBind(const_cast<std::vector<driver::Bind>&>(binds), name);
}

// Being noreturn, it lets callers use the pointer they tested right after the check.
[[noreturn]] void notAllBound() {
    raiseOra(ora::notAllBound);
}

// The order of params is the order of the placeholders, and SQLite counts those from 1: params[0]
// is bound at index 1, params[1] at index 2. A name that is neither special nor among the binds
// ends the call.
void bindParams(EmbeddedSession& s, sqlite3_stmt* stmt, const QStringList& params,
                const std::vector<driver::Bind>& binds) {
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString& p = params[i];
        const int index = static_cast<int>(i + 1);
        // The special names are tested first, so a program variable of the same name is not
        // consulted.
        if (p == kSysdateParam)
            bindValue(stmt, index, Value(QDateTime::currentDateTime()));
        else if (p == kUserParam)
            bindValue(stmt, index, Value(s.user()));
        else {
            const driver::Bind* b = findBind(binds, p);
            if (!b) notAllBound();
            bindValue(stmt, index, b->value);
        }
    }
}

} // namespace

// The storage class of this very row decides first and the column's type second, since SQLite may
// hold another class in each row of a column. An integer in a text column therefore comes back as
// text, and the same integer in a Number column as an integer.
Value columnValue(sqlite3_stmt* stmt, int column, const SqlType& type) {
    // Asked before any value is read: once SQLite has converted a value, the reported type is no
    // longer defined.
    const int storage = sqlite3_column_type(stmt, column);
    switch (storage) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        if (type.isText()) return Value(numberToText(v));
        // storeValue writes booleans as 1 and 0; on the way back any other non-zero number is true
        // as well.
        if (type.type == DataType::Boolean) return Value::fromBool(v != 0);
        return Value(v);
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, column);
        if (type.isText()) return Value(numberToText(v));
        return Value(v);
    }
    case SQLITE_TEXT: {
        // The text is fetched before its length, because this call may convert the value to UTF-8
        // and the byte count has to be that of the converted form.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        if (type.type == DataType::Date) {
            // Text that is no stored date is passed on as text instead of being turned into NULL.
            if (auto d = parseIsoUtf8(p, bytes)) return Value(*d);
            return Value(QString::fromUtf8(p, bytes));
        }
        const QString text = QString::fromUtf8(p, bytes);
        if (type.type == DataType::Number) {
            // Whole numbers stay qint64 and others become double. Text that does not parse leaves
            // the branch and is returned as text at the end of the case.
            if (auto n = parseNumber(text)) {
                if (const qint64* i = std::get_if<qint64>(&*n)) return Value(*i);
                return Value(std::get<double>(*n));
            }
        } else if (type.type == DataType::Raw || type.type == DataType::Blob) {
            // Raw data held as text is read as hex digits: 0AFF gives the two bytes 0A and FF.
            return Value::fromRaw(QByteArray::fromHex(text.toLatin1()));
        }
        return Value(text);
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        // The bytes are copied, as SQLite's own memory is valid only until the next step or
        // release.
        return Value::fromRaw(QByteArray(p, sqlite3_column_bytes(stmt, column)));
    }
    }
    return {};
}

// The local struct is the Out that storeValue expects, so the rules on what becomes NULL stay in
// one place and this function only says where the value goes.
void bindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    struct Bind {
        sqlite3_stmt* stmt;
        int index;
        void null() { sqlite3_bind_null(stmt, index); }
        void integer(qint64 i) { sqlite3_bind_int64(stmt, index, i); }
        void real(double d) { sqlite3_bind_double(stmt, index, d); }
        void text(const QByteArray& t) {
            // SQLITE_TRANSIENT makes SQLite take its own copy at once. storeValue passes
            // temporaries, and for dates a view of a char array on its stack, which are gone
            // before the statement is stepped.
            sqlite3_bind_text(stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        void blob(const QByteArray& b) {
            sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
    } out{stmt, index};
    storeValue(v, out);
}

// The text is only kept here; translation and preparation wait for execute.
EmbeddedCursor::EmbeddedCursor(std::shared_ptr<EmbeddedSession> session, QString sql)
    : m_session(std::move(session)), m_sql(std::move(sql)) {
    const auto held = m_session->use();
    m_session->count(SessionRegistry::OpenedCursorsCumulative);
    // Taken back in the destructor, not in close, so a closed cursor object still counts until it
    // is destroyed.
    m_session->count(SessionRegistry::OpenedCursorsCurrent);
}

EmbeddedCursor::~EmbeddedCursor() {
    const auto held = m_session->use();
    m_session->count(SessionRegistry::OpenedCursorsCurrent, -1);
    // The tracer hears of the end before reset, while the statement and the counts not yet handed
    // over are still in place.
    m_session->tracer().closed(*this);
    reset();
    // The place is -1 here if the cursor never ran or was closed before.
    m_session->cursorClosed(m_openPlace);
}

// Does nothing without a statement, so the end of the rows, reset and close may all come through
// here. Memory is measured first, since the handle belongs to the session again after release, and
// m_read is cleared once published so that no row is counted twice.
void EmbeddedCursor::releaseStatement() {
    if (!m_stmt) return;
    countMemory(m_stmt);
    m_session->removeCursor(this);
    m_session->release(m_stmt);
    m_stmt = nullptr;
    m_session->publishStats(m_statement, m_read);
    m_read = 0;
}

void EmbeddedCursor::countFetches() {
    if (!m_fetches) return;
    m_session->instance().sqlArea().add(m_statement, SqlArea::Fetches, m_fetches);
    m_fetches = 0;
}

void EmbeddedCursor::countMemory(sqlite3_stmt* stmt) {
    m_session->instance().sqlArea().atLeast(m_statement, SqlArea::PersistentMem,
                                            sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
}

// Runs before m_statement changes, so that pending fetches are counted for the statement that made
// them. The translation is kept, which lets a repeated execute use it again.
void EmbeddedCursor::reset() {
    countFetches();
    releaseStatement();
    m_buffered.clear();
}

void EmbeddedCursor::close() {
    const auto held = m_session->use();
    reset();
    m_session->cursorClosed(m_openPlace);
    // With the place given up, a later execute asks the session for a new one.
    m_openPlace = -1;
}

void EmbeddedCursor::detach() {
    // The session is ending: its statements are finalized by it.
    m_stmt = nullptr;
    m_buffered.clear();
}

// Has three outcomes: a row, false at the end with the statement already given back, or an
// exception. m_stmt must be set on entry and is null after the last two.
bool EmbeddedCursor::readRow(std::vector<Value>& row) {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        const auto& cols = m_tr->columns;
        row.resize(cols.size());
        for (size_t i = 0; i < cols.size(); ++i)
            row[i] = columnValue(m_stmt, static_cast<int>(i), cols[i].type);
        ++m_read;
        return true;
    }
    if (rc == SQLITE_DONE) {
        // Giving it back now keeps later fetches from stepping it: SQLite would start a finished
        // statement over from its first row.
        releaseStatement();
        return false;
    }
    try {
        // Raised before the statement goes back, because further SQLite calls may replace the
        // connection's last error.
        m_session->raise();
    } catch (...) {
        reset();
        throw;
    }
}

// Appends behind the rows already buffered, so their order holds. readRow clears m_stmt at the
// end, which stops the loop, and also takes this cursor off the session's list, so a caller
// walking that list must expect it to change.
void EmbeddedCursor::drain() {
    if (!m_stmt) return;
    std::vector<Value> row;
    while (m_stmt && readRow(row))
        m_buffered.push_back(row);
}

bool EmbeddedCursor::fetch(std::vector<Value>& row) {
    const auto held = m_session->use();
    m_session->checkKilled();
    TraceFetch trace(*this);
    // Counted before the outcome is known, so the call that finds nothing counts too: reading
    // three rows to the end makes four fetches.
    ++m_fetches;
    // Buffered rows were read earlier than anything the statement can still give, so they go
    // first. m_rows counts rows handed out and m_read rows taken from SQLite: if 3 of 10 rows were
    // fetched before a drain, m_rows stays 3 while m_read reaches 10.
    if (!m_buffered.empty()) {
        row = std::move(m_buffered.front());
        m_buffered.pop_front();
        ++m_rows;
        return true;
    }
    if (m_stmt && readRow(row)) {
        ++m_rows;
        return true;
    }
    // The last fetch, which finds no more rows: the statement's fetches show now.
    countFetches();
    return false;
}

void EmbeddedCursor::execute(std::vector<driver::Bind>& binds) {
    const auto held = m_session->use();
    // Has to precede the new m_statement below, as it still reports to the old one.
    reset();
    m_session->beginCall(m_sql);
    m_statement = m_session->callStatement();
    if (m_openPlace < 0) m_openPlace = m_session->cursorOpened();
    // Ends the call on success and on error alike. It is declared before the trace and so runs
    // after the trace is finished. A failed DML reports 0 rows, since m_rows is set only once the
    // statement is done.
    struct CallEnd {
        EmbeddedCursor* c;
        ~CallEnd() { c->m_session->endCall(c->m_kind == driver::StatementKind::Dml ? c->m_rows : 0); }
    } callEnd{this};
    TraceExec trace(*this, binds);
    try {
        run(binds, trace);
    } catch (const zu::Error& e) {
        trace.failed(e);
        throw;
    }
}

void EmbeddedCursor::run(std::vector<driver::Bind>& binds, TraceExec& trace) {
    // Cleared first, so that a failing translation leaves neither the old row count nor the old
    // kind behind.
    m_rows = 0;
    m_kind = driver::StatementKind::Other;
    // The last translation stays while the dictionary and the variables' names and types are the same.
    const auto catalog = m_session->catalog();
    // The sizes are compared before the loop indexes both lists. Values play no part: running
    // again with new values uses the same translation, while a changed name, order or type makes a
    // new one.
    bool same = m_tr && m_tr->catalog == catalog && m_bindSignature.size() == binds.size();
    for (size_t i = 0; same && i < binds.size(); ++i)
        same = m_bindSignature[i].first == binds[i].name && m_bindSignature[i].second == binds[i].type;
    if (!same) {
        QHash<QString, DataType> types;
        m_bindSignature.clear();
        for (const driver::Bind& b : binds) {
            // Keyed in upper case, while the signature keeps the name as given.
            types.insert(b.name.toUpper(), declaredType(b.type));
            m_bindSignature.emplace_back(b.name, b.type);
        }
        m_tr = m_session->translate(m_sql, types);
    }
    trace.ready(!same);
    m_columns.clear();
    switch (m_tr->kind) {
    case Translation::Kind::Query:
        m_kind = driver::StatementKind::Query;
        for (const ResultColumn& c : m_tr->columns) {
            driver::Column col;
            col.name = c.label;
            // A column without a known type is shown as text of size 0.
            col.type = c.type.type == DataType::Unknown ? DataType::Varchar2 : c.type.type;
            col.size = c.type.type == DataType::Unknown ? 0 : c.type.length;
            col.precision = c.type.precision;
            col.scale = c.type.scale;
            m_columns.push_back(col);
        }
        runQuery(binds);
        return;
    case Translation::Kind::Dml:
        m_kind = driver::StatementKind::Dml;
        runDml(binds);
        return;
    case Translation::Kind::Block:
        m_kind = driver::StatementKind::Block;
        runBlock(binds);
        return;
    case Translation::Kind::Ddl:
        m_kind = driver::StatementKind::Ddl;
        m_session->executeDdl(*m_tr->statement);
        return;
    case Translation::Kind::Transaction: {
        m_kind = driver::StatementKind::Other;
        const auto& t = std::get<ast::TransactionStmt>(*m_tr->statement);
        switch (t.k) {
        case ast::TransactionStmt::K::Commit:
            m_session->commit();
            break;
        case ast::TransactionStmt::K::Rollback:
            m_session->rollback();
            break;
        case ast::TransactionStmt::K::Savepoint:
            m_session->savepoint(t.savepoint);
            break;
        case ast::TransactionStmt::K::RollbackTo:
            m_session->rollbackTo(t.savepoint);
            break;
        }
        return;
    }
    case Translation::Kind::System:
        m_kind = driver::StatementKind::Other;
        // This kind holds two statements, switching the session's own trace and killing a session;
        // std::get would throw for a third.
        if (const auto* trace = std::get_if<ast::SqlTraceStmt>(m_tr->statement.get()))
            setOwnSqlTrace(*m_session, trace->on);
        else
            m_session->killSession(std::get<ast::KillSessionStmt>(*m_tr->statement).target);
        return;
    case Translation::Kind::Noop:
        m_kind = driver::StatementKind::Other;
        return;
    }
}

void EmbeddedCursor::runQuery(const std::vector<driver::Bind>& binds) {
    // FOR UPDATE rows are read at once: the data set deletes and commits while it walks them. Queries that
    // draw sequence numbers run in a transaction of their own when none is open.
    const bool readAll = m_tr->forUpdate || m_tr->writes;
    // Inside an open transaction the query joins it and leaves its end to the program; otherwise
    // it is committed or rolled back here.
    const bool own = m_tr->writes && !m_session->inTransaction();
    if (own) m_session->beginWrite();
    try {
        Held held(*m_session, m_session->acquire(m_tr->sql));
        bindParams(*m_session, held.get(), m_tr->params, binds);
        // Until this line held gives the statement back on failure, for example when a variable is
        // missing; from here on reset does.
        m_stmt = held.take();
        m_session->addCursor(this);
        // Comes before the commit: reading to the end also releases the statement, so no half-read
        // query stands in its way.
        if (readAll) drain();
        if (own) m_session->commit();
    } catch (...) {
        // The statement goes back before the rollback, and rows already buffered are dropped with
        // it.
        reset();
        if (own) m_session->rollback();
        throw;
    }
}

void EmbeddedCursor::runDml(std::vector<driver::Bind>& binds) {
    // Open queries take in their remaining rows before the change, so they do not see it.
    m_session->drainCursors();
    // Read before beginWrite, after which a transaction is open in either case.
    const bool fresh = !m_session->inTransaction();
    m_session->beginWrite(m_tr->target ? m_tr->target->id : 0);
    ExtentGuard extent(*m_session, m_tr->target, m_tr->dml, fresh);
    Held held(*m_session, m_session->acquire(m_tr->sql));
    sqlite3_stmt* st = held.get();
    bindParams(*m_session, st, m_tr->params, binds);
    bool first = true;
    // Steps on to the end although only the first returned row fills the variables. An UPDATE of
    // three rows gives the values of one of them, and m_rows is 3.
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) m_session->raise(m_tr->dml, m_tr.get());
        if (!first) continue;
        first = false;
        // The rowid follows the returned values: with two of them in columns 0 and 1, it is column
        // 2.
        const qint64 rowid = sqlite3_column_int64(st, static_cast<int>(m_tr->returning.size()));
        for (size_t i = 0; i < m_tr->returning.size(); ++i) {
            const Translation::ReturnedValue& r = m_tr->returning[i];
            driver::Bind* b = findBind(binds, r.bind);
            if (!b) notAllBound();
            // A LOB taken straight from a column becomes a locator to that row, so the program can
            // work on the stored data. One without a column name has no such place and is passed
            // by value.
            if ((r.type.type == DataType::Clob || r.type.type == DataType::Blob) && !r.column.isEmpty())
                b->value = Value::fromLob(
                    std::make_shared<EmbeddedLob>(m_session, m_tr->target->sqliteName(), r.column, rowid));
            else
                b->value = columnValue(st, static_cast<int>(i), r.type);
        }
    }
    // SQLite reports the last completed change on the connection, so this is read after the loop
    // and before anything else runs there.
    m_rows = sqlite3_changes(m_session->db());
    countMemory(st);
    extent.check();
}

void EmbeddedCursor::runBlock(std::vector<driver::Bind>& binds) {
    const bool own = m_tr->writes && !m_session->inTransaction();
    if (own) m_session->beginWrite();
    const Translation::Step* current = nullptr;
    try {
        for (const Translation::Step& step : m_tr->steps) {
            // Remembered for the handler below, which adds the line of the step that failed.
            current = &step;
            switch (step.k) {
            case Translation::Step::K::Null:
                break;
            case Translation::Step::K::Commit:
                m_session->commit();
                break;
            case Translation::Step::K::Rollback:
                m_session->rollback();
                break;
            case Translation::Step::K::Assign: {
                driver::Bind* target = findBind(binds, step.target);
                if (!target) notAllBound();
                Held held(*m_session, m_session->acquire(step.sql));
                bindParams(*m_session, held.get(), step.params, binds);
                const int rc = sqlite3_step(held.get());
                if (rc != SQLITE_ROW) m_session->raise();
                // Written at once, so later steps see it: with :n at 4, :n := :n + 1 binds 4,
                // reads 5 back, and the next step binds 5.
                target->value = columnValue(held.get(), 0, step.targetType);
                break;
            }
            case Translation::Step::K::Call: {
                const NativeRoutine& routine = nativeRoutines()[static_cast<size_t>(step.routine)];
                std::vector<Value> args(routine.params.size());
                if (!step.sql.isEmpty()) {
                    Held held(*m_session, m_session->acquire(step.sql));
                    bindParams(*m_session, held.get(), step.params, binds);
                    if (sqlite3_step(held.get()) != SQLITE_ROW) m_session->raise();
                    for (size_t i = 0; i < args.size(); ++i) {
                        // One query computes all arguments, and argColumn says where each one is.
                        // With 0, -1, 1 the first and third parameters come from columns 0 and 1,
                        // and the second stays NULL.
                        const int c = step.argColumn[i];
                        if (c >= 0)
                            args[i] = columnValue(held.get(), c, step.argTypes[static_cast<size_t>(c)]);
                    }
                }
                // Checked before the routine runs, so a missing variable stops the call before it
                // has any effect, and the lookups after the run cannot fail.
                for (qsizetype i = 0; i < step.outBinds.size(); ++i)
                    if (!step.outBinds[i].isEmpty() && !findBind(binds, step.outBinds[i])) notAllBound();
                // Without the right to a package, PL/SQL does not know it.
                if (routine.mayRun && !routine.mayRun(*m_session))
                    raisePls(step.line, step.column,
                             plsText(pls::mustBeDeclared, step.owner + u'.' + routine.package), true);
                routine.run(*m_session, step.owner, args);
                for (qsizetype i = 0; i < step.outBinds.size(); ++i)
                    if (!step.outBinds[i].isEmpty())
                        findBind(binds, step.outBinds[i])->value = args[static_cast<size_t>(i)];
                break;
            }
            }
        }
        // A COMMIT or ROLLBACK step may already have ended the transaction.
        if (own && m_session->inTransaction()) m_session->commit();
    } catch (const EOracleError& e) {
        if (own) m_session->rollback();
        // These two codes go up unchanged, as does an error raised before the first step. Others
        // keep their code and get the line of the current step as a second line of text; if the
        // closing commit fails, that is the last step.
        if (e.ErrorCode() == 6550 || e.ErrorCode() == 1008 || !current) throw;
        throw EOracleError(e.ErrorCode(),
                           e.message() + u'\n' + oraError(ora::atLine, current->line).message());
    } catch (...) {
        if (own) m_session->rollback();
        throw;
    }
}

} // namespace zu::db::embedded
