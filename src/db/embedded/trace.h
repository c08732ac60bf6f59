#pragma once

#include "db/core/driver.h"
#include "ground/error.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QFile;

namespace zu::db::embedded {

class EmbeddedCursor;
class EmbeddedSession;

// SQL trace of one session: while it is switched on (from this session or from any process, through the
// session's slot of the registry), every parse, execution, fetch, cursor close and transaction end goes
// to the session's trace file in user_dump_dest, in Oracle's trace format. A trace file that cannot be
// written leaves a note in the instance's alert log; the session works on untraced.
class Tracer {
public:
    explicit Tracer(EmbeddedSession& session) : m_session(session) {}
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // At the start of every call: takes a switch made meanwhile.
    void atCall();
    // ALTER SESSION SET SQL_TRACE: at once, for the rest of this call too.
    void switchOwn(bool on);
    bool on() const { return m_file != nullptr; }

    void closed(const EmbeddedCursor& cursor) {
        if (!m_numbers.isEmpty()) closeCursor(cursor);
    }
    void transactionEnded(bool rollback, bool readOnly) {
        if (on()) xctend(rollback, readOnly);
    }
    // Ends the file at log-off.
    void end();

private:
    friend class TraceExec;
    friend class TraceFetch;
    // CPU, elapsed time and the page reads of one parse, execution or fetch.
    struct Measure {
        qint64 cpu = 0, tim = 0, hits = 0, misses = 0;
        void start(EmbeddedSession& s);
        QString figures(EmbeddedSession& s, int mis, qint64 rows, bool write) const;
    };
    void toggle(bool on);
    void open();
    void write(const QString& text);
    void note(const QString& what, const QString& reason);
    // The cursor's number in the file; its text is written when the file has not shown it yet.
    int number(const EmbeddedCursor& cursor, qint64 tim);
    void writeText(const EmbeddedCursor& cursor, int number, qint64 tim);
    void closeCursor(const EmbeddedCursor& cursor);
    void xctend(bool rollback, bool readOnly);

    EmbeddedSession& m_session;
    std::unique_ptr<QFile> m_file;
    bool m_switched = false;
    QString m_path;
    QHash<const EmbeddedCursor*, int> m_numbers;
    std::vector<int> m_free;
    int m_next = 1;
};

// Around one execution of a cursor: writes its PARSE (when it was parsed), BINDS and EXEC lines.
class TraceExec {
public:
    TraceExec(EmbeddedCursor& cursor, const std::vector<driver::Bind>& binds);
    ~TraceExec();
    TraceExec(const TraceExec&) = delete;
    TraceExec& operator=(const TraceExec&) = delete;
    // The statement is about to run, translated (parsed) just now or before.
    void ready(bool parsed);
    // The call failed: a PARSE ERROR (with the text) when it failed before running, else its EXEC and an
    // ERROR line.
    void failed(const zu::Error& error);

private:
    EmbeddedCursor& m_cursor;
    Tracer* m_tracer = nullptr;
    const std::vector<driver::Bind>& m_binds;
    Tracer::Measure m_measure;
    qint64 m_hardBefore = 0;
    int m_number = -1;
};

// Around one fetch: writes its FETCH line.
class TraceFetch {
public:
    explicit TraceFetch(EmbeddedCursor& cursor);
    ~TraceFetch();
    TraceFetch(const TraceFetch&) = delete;
    TraceFetch& operator=(const TraceFetch&) = delete;

private:
    EmbeddedCursor& m_cursor;
    Tracer* m_tracer = nullptr;
    Tracer::Measure m_measure;
    qint64 m_rows = 0;
};

// user_dump_dest: the folder NAME_udump beside the instance file.
QString userDumpDest(EmbeddedSession& session);
// Where the alert log is: the instance's own folder (V$PARAMETER background_dump_dest).
QString backgroundDumpDest(EmbeddedSession& session);

// DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(sid, serial#, on).
void setSqlTraceInSession(EmbeddedSession& session, qint64 sid, qint64 serial, bool on);
// Who may call DBMS_SYSTEM: SYS, a SYSDBA, the DBA role, EXECUTE ANY PROCEDURE or EXECUTE on it.
bool mayUseDbmsSystem(EmbeddedSession& session);
// ALTER SESSION SET SQL_TRACE = TRUE | FALSE; ORA-01031 without the ALTER SESSION privilege.
void setOwnSqlTrace(EmbeddedSession& session, bool on);

} // namespace zu::db::embedded
