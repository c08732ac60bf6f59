/*
 * Runs the due jobs of an instance on a background thread. The thread's loop takes a lock file
 * beside the instance; while it holds that, runDue drops claims left by dead sessions, runs what
 * is due and says how long to sleep. runJob and runSchedulerJob read the job's row, open a session
 * as its owner, claim the row with a conditional UPDATE, run the block and write the outcome. The
 * claim keeps two runs of one job apart, because manual runs do not look at the lock file. stop()
 * raises a cancel flag, which job code reads through jobCancelled, and then joins the thread.
 */
#include "db/embedded/jobs.h"

#include "db/embedded/cursor.h"
#include "db/embedded/formats.h"
#include "db/embedded/instance.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace zu::db::embedded {

namespace {

// Null outside a run and in a run that was given no flag. It is per thread, so a flag set for the
// coordinator's job is not seen by sessions working on other threads.
thread_local const std::atomic<bool>* tCancel = nullptr;

// The cancel flag of the coordinator for the routines the job calls.
class CancelScope {
public:
    // Keeps the earlier flag, so that a run started inside another on the same thread hands the
    // outer run its own flag back when it ends.
    explicit CancelScope(const std::atomic<bool>* cancel) : m_before(tCancel) { tCancel = cancel; }
    ~CancelScope() { tCancel = m_before; }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* m_before;
};

// A connection of the queue's own for its bookkeeping, apart from the job's session and its transaction.
class Book {
public:
    explicit Book(const QString& path) : m_db(openConnection(path)) {}
    ~Book() { sqlite3_close_v2(m_db); }
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    sqlite3* db() const { return m_db; }

    // Runs the change in a transaction of its own.
    template <typename F> auto write(F&& change) {
        // IMMEDIATE takes the writer lock before the change reads anything, so what it reads
        // cannot be altered by another writer before it updates. It stands outside the try because
        // a failed BEGIN leaves nothing to roll back.
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // The result is held in a variable until after COMMIT, so the change must return a
            // value; callers with nothing to say return 0.
            auto result = change();
            execSql(m_db, QStringLiteral("COMMIT"));
            return result;
        } catch (...) {
            // The plain call ignores a failing ROLLBACK, so the caller gets the first error. A
            // COMMIT that raises ends here too.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    sqlite3* m_db;
};

// The queries compare this text directly with next_date and next_run_date, so whatever is stored
// in those columns must keep the same form.
QString now() {
    return isoDate(QDateTime::currentDateTime());
}

QString jobProgram() {
    return QStringLiteral("oracle@%1 (J000)").arg(QSysInfo::machineHostName());
}

// A session of the job's owner, in the registry as a job queue process.
std::shared_ptr<EmbeddedSession> jobSession(Instance& instance, const QString& user) {
    auto s = std::make_shared<EmbeddedSession>(instance.shared_from_this(), user);
    const auto cat = s->catalog();
    const UserInfo* u = cat->user(user);
    // The session has to exist before its catalog can be asked for the user, so it is logged off
    // here before raising. The callers turn the error into a failed run.
    if (!u) {
        s->logOff(false);
        raiseOra(ora::userDoesNotExist, user);
    }
    s->start(*u, jobProgram());
    return s;
}

// Runs a block in the session and commits its work; the error text, empty on success.
QString runBlock(const std::shared_ptr<EmbeddedSession>& s, const QString& block) {
    // Failures come back as text instead of an exception, so the caller can go on to record them.
    // An error from the commit counts as a failure of the block, and one from the rollback is
    // dropped in favour of the first.
    try {
        EmbeddedCursor c(s, block);
        std::vector<driver::Bind> none;
        c.execute(none);
        c.close();
        s->commit();
        return {};
    } catch (const zu::Error& e) {
        try {
            s->rollback();
        } catch (const zu::Error&) {
        }
        // An empty result means success, so an error without a message needs a text of its own or
        // the run would be recorded as successful.
        return e.message().isEmpty() ? QStringLiteral("ORA-12012: error on auto execute of job")
                                     : e.message();
    }
}

void endSession(const std::shared_ptr<EmbeddedSession>& s) {
    try {
        s->logOff(true);
    } catch (const zu::Error&) {
        s->logOff(false);
    }
}

// Seconds before a failed job is tried again: Oracle's 1, 2, 4 ... minutes; the instance may set a shorter
// first step (zdb_meta job_retry_seconds), which tests use.
qint64 retryDelay(sqlite3* db, qint64 failures) {
    qint64 base = 60;
    Stmt s(db, "SELECT value FROM zdb_meta WHERE key = 'job_retry_seconds'");
    // A negative setting becomes 0, which means the job is due again at once.
    if (s.step() && !s.isNull(0)) base = std::max<qint64>(0, s.int64(0));
    // With the base of 60, failure 1 gives 60 seconds, failure 3 gives 60 << 2 = 240 and failure
    // 15 gives 60 << 14 = 983040, about 11 days. The clamp keeps the shift between 0 and 15
    // whatever count is stored.
    return base << std::clamp<qint64>(failures - 1, 0, 15);
}

// Takes the first code in the text, so "ORA-12012: error on auto execute of job" gives 12012. Text
// without a code gives 0, the same number that a successful run logs.
int oraCode(const QString& message) {
    static const QRegularExpression re(QStringLiteral("ORA-(\\d+)"));
    const auto m = re.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Whether the session of this SID and serial# is still alive in some process.
bool alive(Instance& instance, qint64 sid, qint64 serial) {
    // Both numbers must match, since the SID alone could by now belong to a later session.
    for (const auto& s : instance.registry().sessions())
        if (s.sid == sid && s.serial == serial) return true;
    return false;
}

} // namespace

// This only reports the flag. stop() waits for the thread, so a running block goes on until it
// ends or something it calls looks here.
bool jobCancelled() {
    return tCancel && tCancel->load();
}

// An invalid date means "no next run": it is returned for an empty or NULL expression and for one
// that evaluates to NULL. Anything that is not a date raises.
QDateTime evaluateDate(EmbeddedSession& session, const QString& expression) {
    const QString text = expression.trimmed();
    if (text.isEmpty() || text.compare(u"null", Qt::CaseInsensitive) == 0) return {};
    const auto t = session.translate(QStringLiteral("SELECT ") + text + QStringLiteral(" FROM DUAL"), {});
    // The expression is pasted into a SELECT, so its shape is checked afterwards: "SYSDATE, 1"
    // would give two columns and is refused.
    if (t->kind != Translation::Kind::Query || t->columns.size() != 1) raiseOra(ora::invalidStatement);
    const DataType type = t->columns.front().type.type;
    // An Unknown type is let through because the value itself is tested below, where it must parse
    // as a date.
    if (type != DataType::Date && type != DataType::Unknown)
        raiseOra(ora::inconsistentTypes, QStringLiteral("DATE"), t->columns.front().type.name);
    Stmt q(session.db(), t->sql);
    // SQLite numbers parameters from 1, hence i + 1. The current time and the user can be supplied
    // here; any other parameter has nobody to give it a value and raises.
    for (qsizetype i = 0; i < t->params.size(); ++i) {
        const QString& p = t->params[i];
        const int index = static_cast<int>(i + 1);
        if (p == kSysdateParam)
            bindValue(q.get(), index, Value(QDateTime::currentDateTime()));
        else if (p == kUserParam)
            bindValue(q.get(), index, Value(session.user()));
        else
            raiseOra(ora::notAllBound);
    }
    if (!q.step() || q.isNull(0)) return {};
    const auto d = parseIso(q.text(0));
    if (!d) raiseOra(ora::inconsistentTypes, QStringLiteral("DATE"), QStringLiteral("NUMBER"));
    return *d;
}

QDateTime nextScheduled(EmbeddedSession& session, const QString& repeat, const QDateTime& from) {
    const QString text = repeat.trimmed();
    if (text.isEmpty()) return {};
    if (!text.startsWith(QLatin1String("FREQ"), Qt::CaseInsensitive)) return evaluateDate(session, text);
    // The calendar form: FREQ and INTERVAL; the BY... parts are not followed.
    QString freq;
    qint64 interval = 1;
    // The date is worked out after the loop, so the parts may come in any order:
    // "INTERVAL=2;FREQ=DAILY" adds two days. Without INTERVAL the step is 1.
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0).trimmed().toUpper();
        const QString value = part.section(u'=', 1).trimmed().toUpper();
        if (key == u"FREQ") freq = value;
        if (key == u"INTERVAL") {
            bool ok = false;
            interval = value.toLongLong(&ok);
            if (!ok || interval < 1 || interval > 999) raiseOra(ora::numericOrValueError);
        }
    }
    // The step is added to the time passed in, which for a job is its actual start: an hourly job
    // due at 10:00 but started at 10:05 comes next at 11:05. Adding a month to 31 January gives
    // the last day of February.
    if (freq == u"YEARLY") return from.addYears(static_cast<int>(interval));
    if (freq == u"MONTHLY") return from.addMonths(static_cast<int>(interval));
    if (freq == u"WEEKLY") return from.addDays(7 * interval);
    if (freq == u"DAILY") return from.addDays(interval);
    if (freq == u"HOURLY") return from.addSecs(3600 * interval);
    if (freq == u"MINUTELY") return from.addSecs(60 * interval);
    if (freq == u"SECONDLY") return from.addSecs(interval);
    raiseOra(ora::numericOrValueError);
}

// Returns the error text of the run. Empty means success, but also that the job does not exist or
// that the claim failed, so a caller cannot tell these apart. A manual run ignores the due date
// and the broken mark, but not a run in progress.
QString runJob(Instance& instance, qint64 job, bool manual, const std::atomic<bool>* cancel) {
    Book book(instance.path());
    QString user, what, interval;
    {
        Stmt q(book.db(), "SELECT schema_user, what, interval FROM zdb_jobs WHERE job = ?");
        q.bind(1, job);
        if (!q.step()) return {};
        user = q.text(0);
        what = q.text(1);
        interval = q.text(2);
    }
    const QDateTime started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    QString error;
    QDateTime next;
    std::shared_ptr<EmbeddedSession> s;
    // A session that cannot be opened is counted as a failure of the job, so a job whose owner is
    // gone is put off longer and longer instead of being tried in each round.
    try {
        s = jobSession(instance, user);
    } catch (const zu::Error& e) {
        error = e.message();
    }
    if (s) {
        // Claimed by this run only when nobody else runs it (and, for the queue, it is still due).
        const bool claimed = book.write([&] {
            Stmt claim(book.db(), manual
                                      ? "UPDATE zdb_jobs SET this_date = ?1, run_sid = ?2, run_serial = ?3 "
                                        "WHERE job = ?4 AND this_date IS NULL"
                                      : "UPDATE zdb_jobs SET this_date = ?1, run_sid = ?2, run_serial = ?3 "
                                        "WHERE job = ?4 AND this_date IS NULL AND broken = 'N' AND "
                                        "next_date <= ?1");
            claim.bind(1, isoDate(started)).bind(2, static_cast<qint64>(s->sid()));
            claim.bind(3, static_cast<qint64>(s->serial())).bind(4, job).exec();
            // Claims by two runs come one after the other under the writer lock: the first sets
            // this_date, the second then matches no row and the count is 0. The session is opened
            // before this because its SID and serial# mark the claim.
            return sqlite3_changes(book.db()) > 0;
        });
        if (!claimed) {
            endSession(s);
            return {};
        }
        const CancelScope scope(cancel);
        try {
            // As Oracle, the interval is worked out when the job starts.
            next = evaluateDate(*s, interval);
        } catch (const zu::Error& e) {
            error = e.message();
        }
        // An interval that cannot be evaluated leaves the block unrun. The text is placed between
        // BEGIN and END as it is, so it must carry its own closing semicolon.
        if (error.isEmpty()) error = runBlock(s, QStringLiteral("BEGIN ") + what + QStringLiteral(" END;"));
        endSession(s);
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    book.write([&] {
        // A job without an interval is removed after it succeeds. If it fails it stays, to be
        // tried again.
        if (error.isEmpty() && !next.isValid()) {
            Stmt del(book.db(), "DELETE FROM zdb_jobs WHERE job = ?");
            del.bind(1, job).exec();
            return 0;
        }
        if (error.isEmpty()) {
            // Success clears the failure count and the broken mark, so a manual run that works
            // puts a broken job back into the queue.
            Stmt done(book.db(), "UPDATE zdb_jobs SET last_date = ?1, this_date = NULL, run_sid = NULL, "
                                 "run_serial = NULL, next_date = ?2, failures = 0, broken = 'N', "
                                 "total_time = total_time + ?3 WHERE job = ?4");
            done.bind(1, isoDate(started)).bind(2, isoDate(next));
            sqlite3_bind_double(done.get(), 3, seconds);
            done.bind(4, job).exec();
            return 0;
        }
        // Stays 1 if the row has gone, for example because the block removed the job; the UPDATE
        // below then matches nothing.
        qint64 failures = 1;
        {
            Stmt f(book.db(), "SELECT coalesce(failures, 0) + 1 FROM zdb_jobs WHERE job = ?");
            f.bind(1, job);
            if (f.step()) failures = f.int64(0);
        }
        // Oracle gives up after 16 failures in a row: the job is broken and waits for the year 4000.
        const bool broken = failures >= 16;
        QDateTime retry = QDateTime::currentDateTime().addSecs(retryDelay(book.db(), failures));
        // The earlier time wins. After 12 failures the delay is 60 << 11 = 122880 seconds, about
        // 34 hours, so a daily job is tried at its normal time instead.
        if (next.isValid() && next < retry) retry = next;
        Stmt failed(book.db(), "UPDATE zdb_jobs SET this_date = NULL, run_sid = NULL, run_serial = NULL, "
                               "failures = ?1, broken = ?2, next_date = ?3, total_time = total_time + ?4 "
                               "WHERE job = ?5");
        failed.bind(1, failures).bind(2, broken ? QStringLiteral("Y") : QStringLiteral("N"));
        failed.bind(3, broken ? QStringLiteral("4000-01-01 00:00:00") : isoDate(retry));
        sqlite3_bind_double(failed.get(), 4, seconds);
        failed.bind(5, job).exec();
        return 0;
    });
    return error;
}

// Follows the same path as runJob, with two differences: a log row is written for the run, and
// there is no retry delay, since the next run comes from the repeat interval whether or not the
// block succeeded.
QString runSchedulerJob(Instance& instance, const QString& owner, const QString& name, bool manual,
                        const std::atomic<bool>* cancel) {
    Book book(instance.path());
    QString type, action, repeat, requested, autoDrop;
    {
        Stmt q(book.db(), "SELECT job_type, job_action, repeat_interval, next_run_date, auto_drop FROM "
                          "zdb_scheduler_jobs WHERE owner = ? AND job_name = ?");
        q.bind(1, owner).bind(2, name);
        if (!q.step()) return {};
        type = q.text(0);
        action = q.text(1);
        repeat = q.text(2);
        requested = q.text(3);
        autoDrop = q.text(4);
    }
    const QDateTime started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    // The block runs on this same thread, so the difference in its CPU time covers the run, with
    // opening and ending the session included. A difference of 1250000 is logged as 125.
    const qint64 cpuBefore = platform::threadCpuMicros();
    QString error, sessionId;
    QDateTime next;
    std::shared_ptr<EmbeddedSession> s;
    try {
        s = jobSession(instance, owner);
    } catch (const zu::Error& e) {
        error = e.message();
    }
    if (s) {
        sessionId = QStringLiteral("%1,%2").arg(s->sid()).arg(s->serial());
        // Here run_sid marks the claim, where runJob uses this_date. runDue finds abandoned runs
        // of both kinds by run_sid, so the columns of a claim must be set and cleared together.
        const bool claimed = book.write([&] {
            Stmt claim(book.db(),
                       manual ? "UPDATE zdb_scheduler_jobs SET run_sid = ?1, run_serial = ?2, run_start = ?3 "
                                "WHERE owner = ?4 AND job_name = ?5 AND run_sid IS NULL"
                              : "UPDATE zdb_scheduler_jobs SET run_sid = ?1, run_serial = ?2, run_start = ?3 "
                                "WHERE owner = ?4 AND job_name = ?5 AND run_sid IS NULL AND enabled = 'TRUE' "
                                "AND next_run_date <= ?3");
            claim.bind(1, static_cast<qint64>(s->sid())).bind(2, static_cast<qint64>(s->serial()));
            claim.bind(3, isoDate(started)).bind(4, owner).bind(5, name).exec();
            return sqlite3_changes(book.db()) > 0;
        });
        if (!claimed) {
            endSession(s);
            return {};
        }
        const CancelScope scope(cancel);
        // A manual run leaves next invalid. The code below tests manual as well, so that this is
        // not taken for a schedule that has ended.
        if (!manual) {
            try {
                next = nextScheduled(*s, repeat, started);
            } catch (const zu::Error& e) {
                error = e.message();
            }
        }
        if (error.isEmpty()) {
            // A stored procedure's name was checked to be one when the job was made.
            const QString block =
                type == u"STORED_PROCEDURE" ? QStringLiteral("BEGIN %1; END;").arg(action) : action;
            // A procedure name such as PKG.P becomes "BEGIN PKG.P; END;". For other types the
            // action is executed unchanged and has to be a complete block.
            error = runBlock(s, block);
        }
        endSession(s);
    }
    // Whole seconds, with the fraction dropped: 1999 ms is stored as 1, where runJob would add
    // 1.999.
    const qint64 seconds = clock.elapsed() / 1000;
    const qint64 cpu = (platform::threadCpuMicros() - cpuBefore) / 10000; // hundredths of a second
    // The log row and the job's new state go into one transaction, so neither can be stored
    // without the other.
    book.write([&] {
        Stmt log(book.db(), "INSERT INTO zdb_scheduler_log(log_date, owner, job_name, status, error, "
                            "req_start_date, actual_start_date, run_duration, cpu_used, session_id, "
                            "additional_info) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        log.bind(1, now()).bind(2, owner).bind(3, name);
        log.bind(4, error.isEmpty() ? QStringLiteral("SUCCEEDED") : QStringLiteral("FAILED"));
        log.bind(5, static_cast<qint64>(oraCode(error)));
        // The requested time is the next_run_date read before the claim; it has to be kept aside
        // because the UPDATE below replaces it.
        if (requested.isEmpty() || manual)
            log.bindNull(6);
        else
            log.bind(6, requested);
        log.bind(7, isoDate(started)).bind(8, seconds).bind(9, cpu).bind(10, sessionId);
        if (error.isEmpty())
            log.bindNull(11);
        else
            log.bind(11, error);
        log.exec();
        // A job with no next run is done; one made with auto_drop goes away then.
        if (!manual && !next.isValid() && autoDrop == u"TRUE") {
            Stmt del(book.db(), "DELETE FROM zdb_scheduler_jobs WHERE owner = ? AND job_name = ?");
            del.bind(1, owner).bind(2, name).exec();
            return 0;
        }
        // A manual run (?4 = 1) keeps next_run_date and enabled as they are. A queue run with a
        // next date stores it in ?5 and keeps enabled; with ?5 NULL the job stays in the table but
        // is switched off.
        Stmt done(book.db(),
                  "UPDATE zdb_scheduler_jobs SET run_sid = NULL, run_serial = NULL, run_start = NULL, "
                  "run_count = run_count + 1, failure_count = failure_count + ?1, last_start_date = ?2, "
                  "last_run_duration = ?3, next_run_date = CASE WHEN ?4 THEN next_run_date ELSE ?5 END, "
                  "enabled = CASE WHEN ?4 OR ?5 IS NOT NULL THEN enabled ELSE 'FALSE' END "
                  "WHERE owner = ?6 AND job_name = ?7");
        done.bind(1, static_cast<qint64>(error.isEmpty() ? 0 : 1)).bind(2, isoDate(started)).bind(3, seconds);
        done.bind(4, static_cast<qint64>(manual ? 1 : 0));
        if (next.isValid())
            done.bind(5, isoDate(next));
        else
            done.bindNull(5);
        done.bind(6, owner).bind(7, name).exec();
        return 0;
    });
    return error;
}

// ---------------------------------------------------------------------------- the coordinator

namespace {

// The coordinators running in this process: a program that ends with sessions still open stops them
// before the statics they use go away.
std::mutex runningLock;
// Holds pointers it does not own: start() puts a queue in and stop() takes it out, under
// runningLock.
std::set<JobQueue*>& running() {
    static std::set<JobQueue*> all;
    return all;
}

// Works on a copy because stop() takes runningLock to erase its queue; calling it with the lock
// held would deadlock and change the set during the loop.
void stopAllAtExit() {
    std::vector<JobQueue*> all;
    {
        std::lock_guard lock(runningLock);
        all.assign(running().begin(), running().end());
    }
    for (JobQueue* q : all)
        q->stop();
}

} // namespace

JobQueue::JobQueue(Instance& instance) : m_instance(instance) {}

// The thread uses this object, and destroying a std::thread that is still joinable ends the
// program, so it is joined first.
JobQueue::~JobQueue() {
    stop();
}

// Does nothing while the thread exists. The flags are cleared here, so a stopped queue can be
// started again.
void JobQueue::start() {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) return;
    m_stopping = false;
    m_cancel = false;
    // Tried at once, so that the first process to open the instance coordinates from its first session.
    const QFileInfo file(m_instance.path());
    // For DEMO.zdb the lock file is DEMO.jobs in the same folder. loop() builds the same path, and
    // the two must agree.
    m_lock = std::make_unique<platform::FileLock>(
        file.absoluteDir().absoluteFilePath(file.completeBaseName() + QStringLiteral(".jobs")));
    if (!m_lock->held()) m_lock.reset();
    {
        // runningLock is taken here while m_mutex is held, so no code may take them in the
        // opposite order.
        std::lock_guard all(runningLock);
        running().insert(this);
        // The insert above has already built the static set. Exit handlers and destructors of
        // statics run in reverse order, so registering afterwards makes the handler run while the
        // set still exists. The static keeps it to one registration per process.
        static const bool registered = std::atexit(stopAllAtExit) == 0;
        Q_UNUSED(registered);
    }
    // Started last, because loop() reads m_lock without the mutex: it is set before the thread
    // begins, and stop() resets it after the join.
    m_thread = std::thread([this] { loop(); });
}

void JobQueue::stop() {
    std::thread ending;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) return;
        m_stopping = true;
        m_cancel = true;
        // Moving the thread out makes a second stop() return at once, without waiting for the
        // first.
        ending = std::move(m_thread);
    }
    m_changed.notify_all();
    // Joined without m_mutex, which loop() needs to leave its wait. The queue's own thread must
    // not call this, since a thread cannot join itself.
    ending.join();
    {
        std::lock_guard all(runningLock);
        running().erase(this);
    }
    std::lock_guard lock(m_mutex);
    // The file lock is released after the thread has ended, so no other process becomes
    // coordinator while a job from here is still running.
    m_lock.reset();
}

// The flag remembers a wake that comes while the thread is busy running jobs: its next wait then
// returns at once.
void JobQueue::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}

void JobQueue::loop() {
    const QFileInfo file(m_instance.path());
    const QString lockPath =
        file.absoluteDir().absoluteFilePath(file.completeBaseName() + QStringLiteral(".jobs"));
    for (;;) {
        int waitMs = 1000;
        try {
            // Without the lock another process coordinates; it is tried again in each round, so
            // this one takes over about a second after the other lets go. Once held, it is kept
            // until stop().
            if (!m_lock) {
                auto lock = std::make_unique<platform::FileLock>(lockPath);
                if (lock->held()) m_lock = std::move(lock);
            }
            if (m_lock) waitMs = runDue();
        } catch (const std::exception&) {
            // A job's failure is the job's; anything else (the instance busy, a file away) is tried again.
            waitMs = 1000;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_stopping || m_woken; });
        if (m_woken) {
            // Woken from inside the caller's transaction: give it the moment it needs to commit.
            m_woken = false;
            // Further wakes do not shorten this pause, but they set m_woken again and lead to
            // another round.
            m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; });
        }
        if (m_stopping) return;
    }
}

int JobQueue::runDue() {
    Book book(m_instance.path());
    {
        Stmt p(book.db(), "SELECT value FROM zdb_parameters WHERE name = 'job_queue_processes'");
        // A value of 0 or less switches the queue off, and the setting is read again a second
        // later. If the row is missing or NULL, jobs run.
        if (p.step() && !p.isNull(0) && p.int64(0) <= 0) return 1000;
    }
    // A run whose session is gone (its process ended or it was killed) no longer runs.
    {
        // Abandoned runs are collected first, so the writer lock is taken only when there is
        // something to clear.
        std::vector<std::pair<qint64, std::pair<qint64, qint64>>> stale;
        std::vector<std::pair<std::pair<QString, QString>, std::pair<qint64, qint64>>> staleScheduled;
        Stmt r(book.db(), "SELECT job, run_sid, run_serial FROM zdb_jobs WHERE run_sid IS NOT NULL");
        while (r.step())
            if (!alive(m_instance, r.int64(1), r.int64(2)))
                stale.push_back({r.int64(0), {r.int64(1), r.int64(2)}});
        Stmt rs(
            book.db(),
            "SELECT owner, job_name, run_sid, run_serial FROM zdb_scheduler_jobs WHERE run_sid IS NOT NULL");
        while (rs.step())
            if (!alive(m_instance, rs.int64(2), rs.int64(3)))
                staleScheduled.push_back({{rs.text(0), rs.text(1)}, {rs.int64(2), rs.int64(3)}});
        if (!stale.empty() || !staleScheduled.empty())
            book.write([&] {
                for (const auto& [job, run] : stale) {
                    // The SID and serial# are compared again, since the row may have been released
                    // and claimed by a new run after it was read.
                    Stmt c(book.db(),
                           "UPDATE zdb_jobs SET this_date = NULL, run_sid = NULL, run_serial = NULL "
                           "WHERE job = ? AND run_sid = ? AND run_serial = ?");
                    c.bind(1, job).bind(2, run.first).bind(3, run.second).exec();
                }
                for (const auto& [job, run] : staleScheduled) {
                    Stmt c(book.db(), "UPDATE zdb_scheduler_jobs SET run_sid = NULL, run_serial = NULL, "
                                      "run_start = NULL WHERE owner = ? AND job_name = ? AND run_sid = ? AND "
                                      "run_serial = ?");
                    c.bind(1, job.first).bind(2, job.second).bind(3, run.first).bind(4, run.second).exec();
                }
                return 0;
            });
    }
    const QString at = now();
    // The due jobs are listed before the first one runs, because the runs change these tables. An
    // entry may be out of date when its turn comes; the claim in runJob then turns it down.
    std::vector<qint64> jobs;
    {
        Stmt d(book.db(),
               "SELECT job FROM zdb_jobs WHERE broken = 'N' AND this_date IS NULL AND next_date <= ? "
               "ORDER BY next_date, job");
        d.bind(1, at);
        while (d.step())
            jobs.push_back(d.int64(0));
    }
    std::vector<std::pair<QString, QString>> scheduled;
    {
        Stmt d(book.db(), "SELECT owner, job_name FROM zdb_scheduler_jobs WHERE enabled = 'TRUE' AND run_sid "
                          "IS NULL AND next_run_date <= ? ORDER BY next_run_date, owner, job_name");
        d.bind(1, at);
        while (d.step())
            scheduled.emplace_back(d.text(0), d.text(1));
    }
    // Jobs run one after another on this thread, so a long one delays the rest. On cancel the 0
    // makes loop() go straight to its wait, where it sees m_stopping.
    for (qint64 job : jobs) {
        if (m_cancel) return 0;
        runJob(m_instance, job, false, &m_cancel);
    }
    for (const auto& [owner, name] : scheduled) {
        if (m_cancel) return 0;
        runSchedulerJob(m_instance, owner, name, false, &m_cancel);
    }
    // Sleep until the next job is due, but look again within a second for jobs others submit.
    Stmt n(book.db(), "SELECT min(d) FROM (SELECT min(next_date) d FROM zdb_jobs WHERE broken = 'N' AND "
                      "this_date IS NULL UNION ALL SELECT min(next_run_date) FROM zdb_scheduler_jobs WHERE "
                      "enabled = 'TRUE' AND run_sid IS NULL)");
    if (!n.step() || n.isNull(0)) return 1000;
    const auto due = parseIso(n.text(0));
    if (!due) return 1000;
    const qint64 ms = QDateTime::currentDateTime().msecsTo(*due);
    // A job due in 5000 ms gives 1000. One that became due during the runs gives a negative number
    // and so 20, which keeps the loop from spinning.
    return static_cast<int>(std::clamp<qint64>(ms, 20, 1000));
}

} // namespace zu::db::embedded
