/*
 * Puts a database under load from several threads, each with its own session, and counts what they
 * do. prepare() comes first: it makes the work table and finds the first free ID, from which run()
 * gives each worker its own series. Workers mix queries, inserts and updates, while worker 0, when
 * there are others, repeatedly holds a transaction open. They meet only in one shared block of
 * atomic counters and a stop flag. The calling thread reports progress, raises the flag, joins the
 * threads and returns the totals.
 */
#include "db/workload.h"

#include "db/oracle.h"

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace zu::db {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the sessions share while the load runs.
struct Shared {
    // Set once by the calling thread when time is up; the workers poll it in their loops and
    // during pauses.
    std::atomic<bool> stop{false};
    // The long transaction: whether it is open, and how many have ended. A write that started while one
    // was open and returned after it ended had to wait for it.
    std::atomic<bool> holding{false};
    std::atomic<long long> released{0};
    std::atomic<long long> transactions{0}, queries{0}, inserts{0}, updates{0}, waits{0}, errors{0};
    std::mutex mutex;
    QString firstError;

    void failed(const QString& text) {
        ++errors;
        // The counter is atomic but the text is not, so it needs the lock. Later errors raise the
        // count and leave the first text in place.
        std::lock_guard lock(mutex);
        if (firstError.isEmpty()) firstError = text;
    }
};

void logOn(TOracleSession& session, const Workload::Options& o) {
    session.LogonUsername = o.user;
    session.LogonPassword = o.password;
    session.LogonDatabase = o.database;
    // Oracle does not accept SYS as a normal log-on, so that name in any letter case connects as
    // SYSDBA.
    session.ConnectAs = o.user.compare(QLatin1String("SYS"), Qt::CaseInsensitive) == 0 ? caSYSDBA : caNormal;
    session.LogOn();
}

// Sleeps in short steps so that the end of the load is noticed at once; false when it came.
bool pause(const Shared& shared, milliseconds time) {
    // The deadline is fixed up front, so oversleeping in one step does not add up over the steps.
    // With steps of at most 20 ms, a pause of 1500 ms still ends soon after stop is set.
    const auto until = Clock::now() + time;
    while (!shared.stop) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, milliseconds(20)));
    }
    return false;
}

// One session's work, run in a thread of its own. The options and shared counters are held by
// reference and must outlive the thread; everything else belongs to this worker alone and needs no
// lock.
class Worker {
public:
    Worker(const Workload::Options& options, Shared& shared, int number, long long firstId)
        : m_options(options), m_shared(shared), m_number(number), m_nextId(firstId + number),
          m_random(static_cast<unsigned>(number) * 7919u + 17u) {}

    void run() {
        // An exception leaving a thread's function would end the whole program, so even a failed
        // log-on is only counted. That worker then stops while the others carry on.
        try {
            TOracleSession session;
            logOn(session, m_options);
            // With a single session there is nobody to make wait, so it does ordinary work
            // instead.
            const bool holder = m_number == 0 && m_options.sessions > 1;
            while (!m_shared.stop) {
                try {
                    holder ? holdOnce(session) : workOnce(session);
                } catch (const std::exception& e) {
                    // The first error is recorded before the rollback, whose own failure is
                    // therefore dropped. The pause that follows keeps a lasting error from turning
                    // the loop into a busy spin.
                    m_shared.failed(QString::fromUtf8(e.what()));
                    endHold();
                    try {
                        if (session.Connected()) session.Rollback();
                    } catch (const std::exception&) {
                    }
                    pause(m_shared, milliseconds(100));
                }
            }
            session.LogOff();
        } catch (const std::exception& e) {
            m_shared.failed(QString::fromUtf8(e.what()));
        }
        endHold();
    }

private:
    long long newId() {
        // Each worker starts at the first free ID plus its number and steps by the number of
        // sessions, so the series never meet. With first ID 101 and 4 sessions, worker 2 takes
        // 103, 107, 111.
        const long long id = m_nextId;
        m_nextId += m_options.sessions;
        m_ids.push_back(id);
        return id;
    }

    void insert(TOracleSession& session) {
        TOracleQuery q(&session);
        q.SQL = QStringList{QStringLiteral("insert into ZDB_LOAD (ID, SESSION_NO, N, NOTE, CHANGED) "
                                           "values (:ID, :S, 0, :NOTE, sysdate)")};
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.DeclareVariable(QStringLiteral("S"), otInteger);
        q.DeclareVariable(QStringLiteral("NOTE"), otString);
        const long long id = newId();
        q.SetVariable(QStringLiteral("ID"), id);
        q.SetVariable(QStringLiteral("S"), m_number);
        q.SetVariable(QStringLiteral("NOTE"), QStringLiteral("session %1 row %2").arg(m_number).arg(id));
        write(q);
        ++m_shared.inserts;
    }

    void update(TOracleSession& session) {
        TOracleQuery q(&session);
        q.SQL =
            QStringList{QStringLiteral("update ZDB_LOAD set N = N + 1, CHANGED = sysdate where ID = :ID")};
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        // Picks among this worker's own IDs, so workers never update each other's rows. The list
        // must not be empty, or size() - 1 would wrap around; both callers insert first in that
        // case.
        q.SetVariable(QStringLiteral("ID"),
                      m_ids[std::uniform_int_distribution<size_t>(0, m_ids.size() - 1)(m_random)]);
        write(q);
        ++m_shared.updates;
    }

    void query(TOracleSession& session) {
        TOracleQuery q(&session);
        q.SQL = QStringList{QStringLiteral("select count(*), nvl(sum(N), 0), max(CHANGED) from ZDB_LOAD "
                                           "where SESSION_NO = :S")};
        q.DeclareVariable(QStringLiteral("S"), otInteger);
        q.SetVariable(QStringLiteral("S"), m_number);
        q.Execute();
        // Reads to the end of the result, so that the fetch is part of the load as well.
        for (; !q.Eof(); q.Next()) {
        }
        ++m_shared.queries;
    }

    // A write, counted as a wait when it could only finish after the long transaction ended.
    void write(TOracleQuery& q) {
        // Both values are taken before the write. If the flag was set and the count was 4, a count
        // of 5 afterwards means the long transaction ended meanwhile; a count still at 4 means the
        // write got through without that.
        const bool held = m_shared.holding;
        const long long released = m_shared.released;
        q.Execute();
        if (held && m_shared.released != released) ++m_shared.waits;
    }

    void commit(TOracleSession& session) {
        session.Commit();
        ++m_shared.transactions;
    }

    void workOnce(TOracleSession& session) {
        // Of ten equally likely picks, 0 to 4 query, 5 to 7 insert and 8 or 9 update. Until the
        // worker has a row of its own, 8 and 9 insert too.
        const int pick = std::uniform_int_distribution<int>(0, 9)(m_random);
        if (pick < 5) {
            query(session);
        } else if (pick < 8 || m_ids.empty()) {
            insert(session);
            commit(session);
        } else {
            update(session);
            commit(session);
        }
        // An application's user thinks between calls.
        pause(m_shared, milliseconds(std::uniform_int_distribution<int>(2, 20)(m_random)));
    }

    void holdOnce(TOracleSession& session) {
        if (m_ids.empty()) {
            insert(session);
            commit(session);
        }
        // Takes the writer lock, on a row that the others can read while it is locked.
        update(session);
        // Set only once the update has returned, when the transaction really holds its lock. The
        // private flag lets endHold() tell whether this worker has a hold to end.
        m_holding = true;
        m_shared.holding = true;
        pause(m_shared, m_options.hold);
        // Runs even when the pause was cut short by the end of the load, so waiting writers are
        // let go.
        commit(session);
        endHold();
        pause(m_shared, m_options.pause);
    }

    void endHold() {
        // Called after a normal commit, after an error and at the end of the thread; the flag
        // makes sure each hold is counted once.
        if (!m_holding) return;
        m_holding = false;
        // A write starting between these two steps still sees the flag but already reads the new
        // count, so it is not taken for a wait.
        ++m_shared.released;
        m_shared.holding = false;
    }

    const Workload::Options& m_options;
    Shared& m_shared;
    int m_number;
    long long m_nextId;
    std::vector<long long> m_ids;
    std::mt19937 m_random;
    bool m_holding = false;
};

// A short job that comes back every few seconds while the load runs, so that the job queue has one to run
// (and the monitor one to show running); removed at the end. Its number, 0 when it could not be made.
long long submitJob(TOracleSession& session) {
    TOracleQuery q(&session);
    // Oracle counts dates in days, so 3/86400 is three seconds. The commit is needed because the
    // queue sees a submitted job only once its transaction is committed. The job number comes back
    // through :JOB.
    q.SQL = QStringList{QStringLiteral("begin dbms_job.submit(:JOB, 'dbms_lock.sleep(2);', sysdate, "
                                       "'sysdate + 3/86400'); commit; end;")};
    q.DeclareVariable(QStringLiteral("JOB"), otInteger);
    q.Execute();
    return q.GetVariable(QStringLiteral("JOB")).AsInteger();
}

void removeJob(TOracleSession& session, long long job) {
    TOracleQuery q(&session);
    q.SQL = QStringList{QStringLiteral("begin dbms_job.remove(:JOB); commit; end;")};
    q.DeclareVariable(QStringLiteral("JOB"), otInteger);
    q.SetVariable(QStringLiteral("JOB"), job);
    q.Execute();
}

} // namespace

Workload::Workload(Options options) : m_options(std::move(options)) {
    // A count of 0 or less becomes 1; with 0, no worker would run.
    m_options.sessions = std::max(1, m_options.sessions);
}

void Workload::prepare() {
    TOracleSession session;
    logOn(session, m_options);
    TOracleQuery q(&session);
    q.SQL =
        QStringList{QStringLiteral("select count(*) from ALL_TABLES where OWNER = :O and TABLE_NAME = :T")};
    q.DeclareVariable(QStringLiteral("O"), otString);
    q.DeclareVariable(QStringLiteral("T"), otString);
    // The name the server reports is used, as the dictionary holds it, rather than the name typed
    // in the options.
    q.SetVariable(QStringLiteral("O"), session.UserName());
    q.SetVariable(QStringLiteral("T"), table());
    q.Execute();
    const bool exists = !q.Eof() && q.Field(0).AsInteger() > 0;
    q.Close();
    if (!exists) {
        TOracleQuery ddl(&session);
        ddl.SQL = QStringList{QStringLiteral("create table ZDB_LOAD (ID NUMBER(15), SESSION_NO NUMBER(5), "
                                             "N NUMBER(10), NOTE VARCHAR2(40), CHANGED DATE)")};
        ddl.Execute();
        ddl.SQL = QStringList{QStringLiteral("create index ZDB_LOAD_ID on ZDB_LOAD (ID)")};
        ddl.Execute();
    }
    TOracleQuery last(&session);
    last.SQL = QStringList{QStringLiteral("select nvl(max(ID), 0) from ZDB_LOAD")};
    last.Execute();
    // Continues after the rows of earlier runs: a highest ID of 250 gives 251, an empty table
    // gives 1.
    m_firstId = last.Eof() ? 1 : last.Field(0).AsInteger() + 1;
    last.Close();
    session.LogOff();
}

Workload::Figures Workload::run(const std::function<void(const Figures&)>& progress) {
    Shared shared;
    const auto start = Clock::now();
    // The counters are read one after another while workers go on, so figures taken during the
    // load may differ by an operation or so. Those taken after the join are final.
    auto figures = [&] {
        Figures f;
        f.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        f.transactions = shared.transactions;
        f.queries = shared.queries;
        f.inserts = shared.inserts;
        f.updates = shared.updates;
        f.waits = shared.waits;
        f.errors = shared.errors;
        std::lock_guard lock(shared.mutex);
        f.firstError = shared.firstError;
        return f;
    };
    TOracleSession jobs;
    long long job = 0;
    try {
        logOn(jobs, m_options);
        job = submitJob(jobs);
    } catch (const std::exception& e) {
        // Without the job the load still runs; the failure is counted and job stays 0, so nothing
        // is removed later.
        shared.failed(QString::fromUtf8(e.what()));
    }
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    for (int i = 0; i < m_options.sessions; ++i) {
        workers.push_back(std::make_unique<Worker>(m_options, shared, i, m_firstId));
        // The thread gets the worker's own address, which stays valid when the vector grows and
        // moves its unique_ptrs.
        threads.emplace_back([w = workers.back().get()] { w->run(); });
    }
    const auto end = start + m_options.duration;
    // Wake-up times are counted from the start, so a slow callback does not shift later ones. With
    // 2500 ms, progress comes at about 1 s and 2 s, and the loop ends at 2.5 s.
    for (auto next = start + std::chrono::seconds(1);; next += std::chrono::seconds(1)) {
        std::this_thread::sleep_until(std::min(next, end));
        if (Clock::now() >= end) break;
        if (progress) progress(figures());
    }
    shared.stop = true;
    // Must finish before this function returns, since the threads use its local workers and
    // counters.
    for (std::thread& t : threads)
        t.join();
    try {
        if (job) removeJob(jobs, job);
        if (jobs.Connected()) jobs.LogOff();
    } catch (const std::exception& e) {
        shared.failed(QString::fromUtf8(e.what()));
    }
    return figures();
}

} // namespace zu::db
