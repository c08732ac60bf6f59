// The job queue's routines: DBMS_JOB, a small DBMS_SCHEDULER, DBMS_LOCK.SLEEP, and the statistics
// sampler's package ARDA_UTIL.KESTOR with its GET_STATISTIC job.
#include "db/embedded/formats.h"
#include "db/embedded/jobs.h"
#include "db/embedded/natives.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/registry.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <map>
#include <optional>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

using Mode = NativeRoutine::Mode;

// Fills one table entry. The position of a parameter in params is the index its handler uses in
// args, so the two must be changed together. A minArgs of -1 makes all parameters required.
NativeRoutine routine(const char* package, const char* name, bool function, DataType returns,
                      std::vector<NativeRoutine::Param> params, int minArgs, bool writes,
                      decltype(NativeRoutine::run) run) {
    NativeRoutine r;
    r.package = QString::fromLatin1(package);
    r.name = QString::fromLatin1(name);
    r.function = function;
    r.returns = returns;
    r.params = std::move(params);
    r.minArgs = minArgs;
    r.writes = writes;
    r.run = std::move(run);
    return r;
}

// Turns a NULL argument into an empty string before AsString is reached, so the handlers can treat
// NULL and blank text alike.
QString textOf(const Value& v) {
    return v.IsNull() ? QString() : v.AsString();
}

// The current local time in the text form that the date columns of the job tables hold.
QString now() {
    return isoDate(QDateTime::currentDateTime());
}

// SYS, or a user with the DBA role: may change anyone's jobs.
bool isDba(EmbeddedSession& s) {
    // SYS is accepted by name, without a look at the grants; for others a row that grants DBA to
    // the user directly decides.
    if (s.user() == u"SYS") return true;
    Stmt q(s.db(), "SELECT 1 FROM zdb_role_privs WHERE grantee = ? AND granted_role = 'DBA'");
    q.bind(1, s.user());
    return q.step();
}

// ----------------------------------------------------------------------------------------- DBMS_JOB

qint64 jobNumber(const Value& v) {
    // A NULL number gives the same error as a number that is not in the queue, with the word NULL
    // in its place.
    if (v.IsNull()) raiseOra(ora::jobNotInQueue, QStringLiteral("NULL"));
    return v.AsInteger();
}

// The job, when it is in the queue and the session may change it (its own, or any for a DBA); else
// ORA-23421 as Oracle says for another user's job too.
qint64 ownJob(EmbeddedSession& s, const Value& number) {
    const qint64 job = jobNumber(number);
    Stmt q(s.db(), "SELECT log_user, priv_user FROM zdb_jobs WHERE job = ?");
    q.bind(1, job);
    // The grants are read last, only when the job exists and the user is neither the one who
    // submitted it nor the one it runs as.
    if (!q.step() || (q.text(0) != s.user() && q.text(1) != s.user() && !isDba(s)))
        raiseOra(ora::jobNotInQueue, job);
    return job;
}

// A job's WHAT must be a block the engine can run: checked as the session would run it.
void checkWhat(EmbeddedSession& s, const QString& what) {
    // Blank text has to be refused here, because there would be no statement between the BEGIN and
    // END added below.
    if (what.trimmed().isEmpty()) raiseOra(ora::numericOrValueError);
    // The translation is wanted only for the errors it raises; its result is dropped. WHAT brings
    // its own semicolon: "p;" is checked as "BEGIN p; END;".
    s.translate(QStringLiteral("BEGIN ") + what + QStringLiteral(" END;"), {});
}

// A missing or blank interval becomes the expression "null", so that evaluateDate and the interval
// column get an expression in this case too.
QString intervalOf(const Value& v) {
    const QString text = textOf(v).trimmed();
    return text.isEmpty() ? QStringLiteral("null") : text;
}

// Puts a job in the queue and returns its number, for both DBMS_JOB.SUBMIT and START_MONITOR. Both
// checks come before beginWrite, so a refused job has written nothing. The session's user is
// stored as log_user, while privUser becomes both priv_user and schema_user; ownJob later accepts
// either of log_user and priv_user.
qint64 submit(EmbeddedSession& s, const QString& privUser, const QString& what, const QDateTime& next,
              const QString& interval, bool parse) {
    if (parse) checkWhat(s, what);
    evaluateDate(s, interval); // a wrong interval is refused now, not at the first run
    s.beginWrite();
    qint64 job = 1;
    {
        // The new number is one above the larger of the highest queued job and the last number
        // given, so removing the newest job does not free its number: with job 7 the highest in
        // the queue and job_seq at 12, the next is 13. The coalesce calls are needed because
        // SQLite's max() of two values is NULL when either is NULL, and "value + 0" makes a number
        // of the stored text.
        Stmt q(s.db(), "SELECT max(coalesce((SELECT max(job) FROM zdb_jobs), 0), coalesce((SELECT value + 0 "
                       "FROM zdb_meta WHERE key = 'job_seq'), 0)) + 1");
        if (q.step()) job = q.int64(0);
    }
    Stmt seq(s.db(), "INSERT OR REPLACE INTO zdb_meta(key, value) VALUES ('job_seq', ?)");
    seq.bind(1, QString::number(job)).exec();
    Stmt add(s.db(), "INSERT INTO zdb_jobs(job, log_user, priv_user, schema_user, next_date, interval, what, "
                     "nls_env) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    add.bind(1, job).bind(2, s.user()).bind(3, privUser).bind(4, privUser);
    // An invalid QDateTime is how jobSubmit passes on a NULL date; the job is then due at once.
    add.bind(5, isoDate(next.isValid() ? next : QDateTime::currentDateTime()))
        .bind(6, interval)
        .bind(7, what);
    add.bind(8,
             QStringLiteral("NLS_LANGUAGE='AMERICAN' NLS_TERRITORY='AMERICA' NLS_DATE_FORMAT='DD.MM.YYYY'"));
    add.exec();
    s.instance().jobs().wake();
    return job;
}

// Hands the new number back through args[0], the OUT parameter. The last argument is Oracle's
// no_parse, the reverse of submit's parse, so leaving it NULL has WHAT checked.
Value jobSubmit(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const QString what = textOf(args[1]);
    const bool noParse = !args[4].IsNull() && args[4].AsBoolean();
    args[0] = Value(submit(s, s.user(), what, args[2].IsNull() ? QDateTime() : args[2].AsDateTime(),
                           intervalOf(args[3]), !noParse));
    return {};
}

// Ownership is checked before beginWrite, as in the other routines that change a job, so a refused
// call does not start a write.
Value jobRemove(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    s.beginWrite();
    Stmt del(s.db(), "DELETE FROM zdb_jobs WHERE job = ?");
    del.bind(1, job).exec();
    return {};
}

// Sets or clears the broken flag together with the date that goes with it. A NULL flag counts as
// false and so mends the job. Mending also sets failures back to 0, while marking a job broken
// keeps the count.
Value jobBroken(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    const bool broken = !args[1].IsNull() && args[1].AsBoolean();
    s.beginWrite();
    // Broken: it waits for the year 4000, as in Oracle; mended: it runs at next_date (now by default).
    Stmt set(s.db(), "UPDATE zdb_jobs SET broken = ?, next_date = ?, failures = CASE WHEN ? = 'N' THEN 0 "
                     "ELSE failures END WHERE job = ?");
    const QString flag = broken ? QStringLiteral("Y") : QStringLiteral("N");
    set.bind(1, flag);
    set.bind(2, broken ? QStringLiteral("4000-01-01 00:00:00")
                       : isoDate(args[2].IsNull() ? QDateTime::currentDateTime() : args[2].AsDateTime()));
    set.bind(3, flag).bind(4, job).exec();
    // Only a mended job can have become due; a broken one gives the queue nothing to do sooner.
    if (!broken) s.instance().jobs().wake();
    return {};
}

Value jobRun(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    // This must come before the commit: a call refused for a wrong job number leaves the caller's
    // transaction as it was.
    const qint64 job = ownJob(s, args[0]);
    // The job runs at once in a job session of this thread; as Oracle's RUN, the caller's work is
    // committed first.
    s.commit();
    const QString error = runJob(s.instance(), job, true);
    // runJob reports failure as text, and an empty text is success. The exception carries the code
    // of jobsFailed, and its message is that error's own followed by just the first line of the
    // job's error.
    if (!error.isEmpty())
        throw EOracleError(ora::jobsFailed.code,
                           oraError(ora::jobsFailed, 1).message() + u'\n' + error.section(u'\n', 0, 0));
    return {};
}

// Moves the next run. NULL is an error here, unlike in BROKEN, where it means now. The queue is
// woken because the new date may be earlier than the one it had.
Value jobNextDate(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    if (args[1].IsNull()) raiseOra(ora::numericOrValueError);
    s.beginWrite();
    Stmt set(s.db(), "UPDATE zdb_jobs SET next_date = ? WHERE job = ?");
    set.bind(1, isoDate(args[1].AsDateTime())).bind(2, job).exec();
    s.instance().jobs().wake();
    return {};
}

// Replaces the interval expression after evaluating it once, so a wrong one raises before the
// stored one is touched. The date of the next run stays as it is, which is why the queue is not
// woken.
Value jobInterval(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    const QString interval = intervalOf(args[1]);
    evaluateDate(s, interval);
    s.beginWrite();
    Stmt set(s.db(), "UPDATE zdb_jobs SET interval = ? WHERE job = ?");
    set.bind(1, interval).bind(2, job).exec();
    return {};
}

// Replaces the job's block. The new text must pass checkWhat first, so a block that does not
// translate leaves the old one in place.
Value jobWhat(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    const QString what = textOf(args[1]);
    checkWhat(s, what);
    s.beginWrite();
    Stmt set(s.db(), "UPDATE zdb_jobs SET what = ? WHERE job = ?");
    set.bind(1, what).bind(2, job).exec();
    return {};
}

// CHANGE(job, what, next_date, interval): a NULL leaves that part as it is.
Value jobChange(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    // Checked here as well as in the routines called below, so that a call with all other
    // arguments NULL still fails for a job the session may not change.
    const qint64 job = ownJob(s, args[0]);
    // The NULL tests cannot be left to the routines themselves: jobWhat and jobNextDate raise an
    // error for NULL, and jobInterval would store the expression "null" over the present interval.
    if (!args[1].IsNull()) {
        std::vector<Value> a{Value(job), args[1]};
        jobWhat(s, owner, a);
    }
    if (!args[2].IsNull()) {
        std::vector<Value> a{Value(job), args[2]};
        jobNextDate(s, owner, a);
    }
    if (!args[3].IsNull()) {
        std::vector<Value> a{Value(job), args[3]};
        jobInterval(s, owner, a);
    }
    return {};
}

// DBMS_LOCK.SLEEP(seconds): waits, in short steps so that a job asked to stop ends soon and a session
// killed meanwhile (ALTER SYSTEM KILL SESSION) stops waiting with ORA-00028, as Oracle's waits do.
Value lockSleep(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const double seconds = args[0].IsNull() ? 0 : args[0].AsFloat();
    // NULL was taken as 0 above and returns without waiting; a negative time is an error.
    if (seconds < 0) raiseOra(ora::numericOrValueError);
    QElapsedTimer t;
    t.start();
    // Whole milliseconds, the rest cut off: 0.25 seconds gives 250.
    const auto total = static_cast<qint64>(seconds * 1000);
    while (t.elapsed() < total && !jobCancelled()) {
        if (s.markedKilled()) raiseOra(ora::sessionKilled);
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, total - t.elapsed())));
    }
    return {};
}

// ----------------------------------------------------------------------------------- DBMS_SCHEDULER

// "JOB" or "OWNER.JOB" (either part may be quoted); the owner defaults to the session's user.
std::pair<QString, QString> jobName(EmbeddedSession& s, const Value& v) {
    // One part of a name: in quotes, 1 to 30 characters other than a quote; without them, a letter
    // and up to 29 letters, digits, _, $ or #.
    static const QRegularExpression part(
        QStringLiteral(R"re(^(?:"([^"]{1,30})"|([A-Za-z][A-Za-z0-9_$#]{0,29}))$)re"));
    const QString text = textOf(v).trimmed();
    QStringList parts;
    // A dot inside quotes is part of the name.
    QString current;
    // The quotes stay in the collected text, as the pattern needs them to tell the two forms
    // apart. From scott."My.Job" come the parts scott and "My.Job", and the result is SCOTT and
    // My.Job.
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') quoted = !quoted;
        if (c == u'.' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    // An empty part, as in "JOB.", passes this test but is refused by the pattern below, and so is
    // a quote that is never closed.
    if (text.isEmpty() || parts.size() > 2) raiseOra(ora::invalidObjectName, text);
    QStringList names;
    for (const QString& p : parts) {
        const auto m = part.match(p.trimmed());
        if (!m.hasMatch()) raiseOra(ora::invalidObjectName, text);
        // A quoted name keeps its case, an unquoted one is put in upper case; the lookups compare
        // the exact text, so both must be stored in this form.
        names << (m.hasCaptured(1) ? m.captured(1) : m.captured(2).toUpper());
    }
    return names.size() == 2 ? std::pair{names[0], names[1]} : std::pair{s.user(), names[0]};
}

// The job exists and the session may change it.
std::pair<QString, QString> scheduledJob(EmbeddedSession& s, const Value& v) {
    const auto [owner, name] = jobName(s, v);
    Stmt q(s.db(), "SELECT 1 FROM zdb_scheduler_jobs WHERE owner = ? AND job_name = ?");
    q.bind(1, owner).bind(2, name);
    // Existence is tested before rights, so a job of another user gives insufficientPrivileges and
    // a missing one mustBeAJob; ownJob has one error for both cases.
    if (!q.step()) raiseOra(ora::mustBeAJob, owner, name);
    if (owner != s.user() && !isDba(s)) raiseOra(ora::insufficientPrivileges);
    return {owner, name};
}

// Creates a scheduler job. Names, rights, type, action and repeat interval are checked before
// beginWrite; whether the name is taken is checked after it. Arguments past the first three may be
// omitted, yet they are indexed without a look at the size of args, so the vector has to arrive at
// full length with NULL in the gaps.
Value schedulerCreate(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const auto [owner, name] = jobName(s, args[0]);
    if (owner != s.user() && !isDba(s)) raiseOra(ora::insufficientPrivileges);
    if (!s.catalog()->user(owner)) raiseOra(ora::userDoesNotExist, owner);
    const QString type = textOf(args[1]).trimmed().toUpper();
    QString action = textOf(args[2]).trimmed();
    if (type == u"PLSQL_BLOCK") {
        // The translation works for this session's user, so it says nothing reliable about a block
        // that another user will own; that one is stored unchecked. The action goes in as it
        // stands, without the BEGIN and END that checkWhat adds, and must therefore be a complete
        // block.
        if (s.user() == owner) s.translate(action, {});
    } else if (type == u"STORED_PROCEDURE") {
        // Only a name: it becomes the one call of the job's block.
        static const QRegularExpression procedure(
            QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_$#]{0,29}(\.[A-Za-z][A-Za-z0-9_$#]{0,29}){0,2}$)"));
        // One to three unquoted parts are accepted, such as PROC, PKG.PROC or OWNER.PKG.PROC.
        // Parentheses, arguments and a closing semicolon are refused.
        if (!procedure.match(action).hasMatch()) raiseOra(ora::invalidAttributeValue, action, "JOB_ACTION");
        action = action.toUpper();
    } else {
        raiseOra(ora::invalidAttributeValue, type.isEmpty() ? QStringLiteral("NULL") : type, "JOB_TYPE");
    }
    // Jobs with arguments are not supported: NULL and 0 pass, any other count is an error.
    if (!args[3].IsNull() && args[3].AsInteger() != 0)
        raiseOra(ora::invalidAttributeValue, args[3].AsString(), "NUMBER_OF_ARGUMENTS");
    const QString repeat = textOf(args[5]).trimmed();
    // The computed date is dropped; the call is there so that a repeat interval that cannot be
    // understood is refused at creation and not after the first run.
    if (!repeat.isEmpty()) nextScheduled(s, repeat, QDateTime::currentDateTime());
    // The defaults differ: a NULL enabled creates the job disabled, while a NULL auto_drop turns
    // dropping on.
    const bool enabled = !args[8].IsNull() && args[8].AsBoolean();
    const bool autoDrop = args[9].IsNull() || args[9].AsBoolean();
    s.beginWrite();
    {
        // Looked up inside the write transaction, so that no other writer can add the same name
        // between this test and the insert.
        Stmt q(s.db(), "SELECT 1 FROM zdb_scheduler_jobs WHERE owner = ? AND job_name = ?");
        q.bind(1, owner).bind(2, name);
        if (q.step()) raiseOra(ora::jobExists, owner, name);
    }
    // An empty text stands for no start date: it is stored as NULL in start_date, and
    // next_run_date gets the current time instead.
    const QString start = args[4].IsNull() ? QString() : isoDate(args[4].AsDateTime());
    Stmt add(s.db(),
             "INSERT INTO zdb_scheduler_jobs(owner, job_name, job_type, job_action, start_date, "
             "repeat_interval, end_date, enabled, auto_drop, comments, next_run_date, nls_env) VALUES "
             "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    add.bind(1, owner).bind(2, name).bind(3, type).bind(4, action);
    if (start.isEmpty())
        add.bindNull(5);
    else
        add.bind(5, start);
    if (repeat.isEmpty())
        add.bindNull(6);
    else
        add.bind(6, repeat);
    if (args[6].IsNull())
        add.bindNull(7);
    else
        add.bind(7, isoDate(args[6].AsDateTime()));
    add.bind(8, enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    add.bind(9, autoDrop ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    if (args[10].IsNull())
        add.bindNull(10);
    else
        add.bind(10, textOf(args[10]));
    // Set for a disabled job too, so that enabling it later finds a date to run at.
    add.bind(11, start.isEmpty() ? now() : start);
    add.bind(12, QStringLiteral("NLS_LANGUAGE='AMERICAN' NLS_TERRITORY='AMERICA'"));
    add.exec();
    if (enabled) s.instance().jobs().wake();
    return {};
}

// Enables the job and makes sure it has a date: the next_run_date it already holds, else its
// start_date, else now. A job disabled with a date still ahead therefore keeps that date.
Value schedulerEnable(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const auto [owner, name] = scheduledJob(s, args[0]);
    s.beginWrite();
    Stmt set(s.db(),
             "UPDATE zdb_scheduler_jobs SET enabled = 'TRUE', next_run_date = coalesce(next_run_date, "
             "start_date, ?) WHERE owner = ? AND job_name = ?");
    set.bind(1, now()).bind(2, owner).bind(3, name).exec();
    s.instance().jobs().wake();
    return {};
}

// Clears only the flag. next_run_date stays, and schedulerEnable takes it up again.
Value schedulerDisable(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const auto [owner, name] = scheduledJob(s, args[0]);
    s.beginWrite();
    Stmt set(s.db(), "UPDATE zdb_scheduler_jobs SET enabled = 'FALSE' WHERE owner = ? AND job_name = ?");
    set.bind(1, owner).bind(2, name).exec();
    return {};
}

// Runs the job at once. The rights are checked first, then the caller's work is committed, so a
// refused call commits nothing. An error of the job reaches the caller with its whole text, and
// the code is taken from that text; jobRun instead wraps it in an error of its own.
Value schedulerRun(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const auto [owner, name] = scheduledJob(s, args[0]);
    s.commit();
    const QString error = runSchedulerJob(s.instance(), owner, name, true);
    if (!error.isEmpty()) throw EOracleError(EOracleError::codeOf(error), error);
    return {};
}

Value schedulerDrop(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const auto [owner, name] = scheduledJob(s, args[0]);
    const bool force = !args[1].IsNull() && args[1].AsBoolean();
    s.beginWrite();
    Stmt running(s.db(),
                 "SELECT run_sid, run_serial FROM zdb_scheduler_jobs WHERE owner = ? AND job_name = ? AND "
                 "run_sid IS NOT NULL");
    running.bind(1, owner).bind(2, name);
    // Without force a running job is not dropped. The recorded sid alone does not prove that it
    // runs: a live session must match both sid and serial, so a mark left by a session that has
    // ended, or whose sid went to another, does not block the drop.
    if (running.step() && !force) {
        const qint64 sid = running.int64(0), serial = running.int64(1);
        for (const auto& x : s.instance().registry().sessions())
            if (x.sid == sid && x.serial == serial) raiseOra(ora::jobIsRunning, owner, name);
    }
    Stmt del(s.db(), "DELETE FROM zdb_scheduler_jobs WHERE owner = ? AND job_name = ?");
    del.bind(1, owner).bind(2, name).exec();
    return {};
}

// ------------------------------------------------------------------------------------ ARDA_UTIL.KESTOR

struct StatConfig {
    // The period limits stay as text and are read by minuteOfDay when used; a period with a limit
    // that cannot be read counts as not set.
    QString rushFrom, rushTo, normalFrom, normalTo, statistics, days;
    // In minutes; a NULL column gives 0, which nextSample treats as not given.
    qint64 rushMinutes = 0, normalMinutes = 0;
};

// Finds a table in the package owner's schema, not the caller's, following a synonym, and returns
// its SQLite name already quoted for insertion into a statement. Anything but a table, a view
// included, is reported as not existing.
QString tableOf(EmbeddedSession& s, const QString& owner, const char* table) {
    const auto cat = s.catalog();
    const ObjectInfo* t = cat->resolveSynonym(cat->object(owner, QString::fromLatin1(table)));
    if (!t || t->type != u"TABLE") raiseOra(ora::tableOrViewDoesNotExist);
    return quoteName(t->sqliteName());
}

// Reads one row of ARDA_STAT; no value means that there is no such number, and each caller decides
// whether that is an error.
std::optional<StatConfig> statConfig(EmbeddedSession& s, const QString& owner, qint64 number) {
    Stmt q(s.db(),
           QStringLiteral("SELECT URARODX0, URARDOX0, INTMR_X0, URANODX0, URANDOX0, INTMN_X0, STAT__X0, "
                          "DNEVI_X0 FROM %1 WHERE STATNRX0 = ?")
               .arg(tableOf(s, owner, "ARDA_STAT")));
    q.bind(1, number);
    if (!q.step()) return std::nullopt;
    StatConfig c;
    c.rushFrom = q.text(0).trimmed();
    c.rushTo = q.text(1).trimmed();
    c.rushMinutes = q.isNull(2) ? 0 : q.int64(2);
    c.normalFrom = q.text(3).trimmed();
    c.normalTo = q.text(4).trimmed();
    c.normalMinutes = q.isNull(5) ? 0 : q.int64(5);
    c.statistics = q.text(6);
    // In upper case because samplesAt searches it for upper-case day names.
    c.days = q.text(7).toUpper();
    return c;
}

// "HH:MI" (or "HH", "HH.MI") as minutes of the day; -1 when it is none.
int minuteOfDay(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2})(?:[:.](\d{1,2}))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return -1;
    const int h = m.captured(1).toInt(), mi = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
    // "7.30" gives 450 and "22" gives 1320; "24:00" gives -1, since the hours end at 23.
    return h < 24 && mi < 60 ? h * 60 + mi : -1;
}

// The start belongs to the period and the end does not. From 22:00 to 06:00, a is 1320 and b is
// 360, so 23:00 (1380) and 05:00 (300) are inside and 06:00 (360) is outside. Equal limits make an
// empty period, and a limit that cannot be read makes the answer false.
bool within(int minute, const QString& from, const QString& to) {
    const int a = minuteOfDay(from), b = minuteOfDay(to);
    if (a < 0 || b < 0) return false;
    return a <= b ? minute >= a && minute < b : minute >= a || minute < b; // a period may pass midnight
}

// Whether the configuration samples at this time: on its days (the first two letters of the day's name,
// English or Slovenian; none listed: every day), inside its rush or normal period (none set: always).
bool samplesAt(const StatConfig& c, const QDateTime& at) {
    static const char* const english[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    static const char* const slovenian[] = {"PO", "TO", "SR", "ČE", "PE", "SO", "NE"};
    // Qt counts Monday as 1 and Sunday as 7; the arrays start at 0.
    const int day = at.date().dayOfWeek() - 1;
    if (!c.days.trimmed().isEmpty() && !c.days.contains(QLatin1String(english[day])) &&
        !c.days.contains(QString::fromUtf8(slovenian[day])))
        return false;
    // Both limits are needed; a period with only one readable limit counts as not set.
    const bool rushSet = minuteOfDay(c.rushFrom) >= 0 && minuteOfDay(c.rushTo) >= 0;
    const bool normalSet = minuteOfDay(c.normalFrom) >= 0 && minuteOfDay(c.normalTo) >= 0;
    if (!rushSet && !normalSet) return true;
    const int minute = at.time().hour() * 60 + at.time().minute();
    return within(minute, c.rushFrom, c.rushTo) || within(minute, c.normalFrom, c.normalTo);
}

// The next sample: the rush interval inside the rush period, else the normal one (at least a minute).
QDateTime nextSample(const StatConfig& c, const QDateTime& from) {
    const int minute = from.time().hour() * 60 + from.time().minute();
    // Outside the rush period a normal interval of 0 falls back to the rush interval, and if that
    // is 0 too, the minimum below makes it one minute. With a rush period of 08:00 to 12:00 at 5
    // minutes and a normal interval of 30, 10:00 leads to 10:05 and 13:00 to 13:30.
    const qint64 step = within(minute, c.rushFrom, c.rushTo) ? c.rushMinutes
                        : c.normalMinutes > 0                ? c.normalMinutes
                                                             : c.rushMinutes;
    return from.addSecs(60 * std::max<qint64>(1, step));
}

// The semicolon belongs to the text, as a WHAT is placed between BEGIN and END. Owner ZU and
// number 3 give "ZU.KESTOR.GET_STATISTIC(3);".
QString jobWhatFor(const QString& owner, qint64 number) {
    return QStringLiteral("%1.KESTOR.GET_STATISTIC(%2);").arg(owner).arg(number);
}

// The sample text: per session "sid#v1#v2#...#" CR LF, values in the order of the list "n,n,".
QString sampleText(EmbeddedSession& s, const QString& list) {
    // Entries that are not numbers are left out; the others keep their order and any repeats,
    // since a reader can tell the values apart by position alone.
    std::vector<int> numbers;
    for (const QString& n : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = n.trimmed().toInt(&ok);
        if (ok) numbers.push_back(v);
    }
    // The view is queried in the engine's Oracle dialect, so the statement goes through translate
    // and the resulting SQL is what SQLite runs.
    const auto t = s.translate(QStringLiteral("SELECT sid, statistic#, value FROM v$sesstat"), {});
    Stmt q(s.db(), t->sql);
    // Grouping first makes the output independent of the order of the rows: one line per session,
    // in rising order of sid.
    std::map<qint64, std::map<int, qint64>> values;
    while (q.step())
        values[q.int64(0)][static_cast<int>(q.int64(1))] = q.int64(2);
    QString out;
    for (const auto& [sid, stats] : values) {
        out += QString::number(sid) + u'#';
        for (int n : numbers) {
            const auto it = stats.find(n);
            // A statistic the session lacks is written as 0 to keep the positions. For the list
            // "4,12", session 9 with only statistic 4 at 250 gives "9#250#0#" and the line end.
            out += QString::number(it == stats.end() ? 0 : it->second) + u'#';
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

// The body of the sampling job: stores one sample when the configuration asks for one at this
// time, then notes when the next is due. A NULL or unknown number is an error here.
Value getStatistic(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    if (args[0].IsNull()) raiseOra(ora::numericOrValueError);
    const qint64 number = args[0].AsInteger();
    const auto c = statConfig(s, owner, number);
    if (!c) raiseOra(ora::noDataFound);
    // Read once, so that the test, the stored sample and the next date all start from the same
    // moment.
    const QDateTime at = QDateTime::currentDateTime();
    s.beginWrite();
    if (samplesAt(*c, at)) {
        Stmt add(s.db(), QStringLiteral("INSERT INTO %1(STATNRX0, DATUM_X1, REZULTX1) VALUES (?, ?, ?)")
                             .arg(tableOf(s, owner, "ARDA_STAT_REZ")));
        add.bind(1, number).bind(2, isoDate(at)).bind(3, sampleText(s, c->statistics)).exec();
    }
    // Done even when no sample was taken: outside its days and periods the job goes on at its
    // interval and merely stores nothing.
    Stmt next(
        s.db(),
        QStringLiteral("UPDATE %1 SET NASL__X0 = ? WHERE STATNRX0 = ?").arg(tableOf(s, owner, "ARDA_STAT")));
    next.bind(1, isoDate(nextSample(*c, at))).bind(2, number).exec();
    return {};
}

// NEXT_SAMPLE(statnr): the sampling job's interval.
Value nextSampleOf(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    // NULL or an unknown number gives NULL instead of an error, as this is evaluated as an
    // interval expression.
    if (args[0].IsNull()) return {};
    const auto c = statConfig(s, owner, args[0].AsInteger());
    if (!c) return {};
    return Value(nextSample(*c, QDateTime::currentDateTime()));
}

// Submits the sampling job for a configuration, due now, and links the two. The configuration must
// exist, which is checked before anything is written. The message goes back through args[1], the
// OUT parameter.
Value startMonitor(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    if (args[0].IsNull()) raiseOra(ora::numericOrValueError);
    const qint64 number = args[0].AsInteger();
    if (!statConfig(s, owner, number)) raiseOra(ora::noDataFound);
    // The job belongs to the package's owner, as a definer's-rights package would submit it.
    const qint64 job = submit(s, owner, jobWhatFor(owner, number), QDateTime::currentDateTime(),
                              QStringLiteral("%1.KESTOR.NEXT_SAMPLE(%2)").arg(owner).arg(number), false);
    // Runs in the write transaction that submit began. The job number kept here is what
    // changeJobStatNext later finds the configuration by.
    Stmt set(s.db(), QStringLiteral("UPDATE %1 SET JOBNR_X0 = ?, NASL__X0 = ? WHERE STATNRX0 = ?")
                         .arg(tableOf(s, owner, "ARDA_STAT")));
    set.bind(1, job).bind(2, now()).bind(3, number).exec();
    args[1] = Value(QStringLiteral("JOB %1 STARTED").arg(job));
    return {};
}

// CHANGE_JOB_STAT_NEXT(job): the sampling job runs again from now, mended if it was broken.
Value changeJobStatNext(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    const qint64 job = ownJob(s, args[0]);
    s.beginWrite();
    // One value for both updates, so that the queue and ARDA_STAT show the same time.
    const QString at = now();
    Stmt set(s.db(), "UPDATE zdb_jobs SET next_date = ?, broken = 'N', failures = 0 WHERE job = ?");
    set.bind(1, at).bind(2, job).exec();
    Stmt stat(
        s.db(),
        QStringLiteral("UPDATE %1 SET NASL__X0 = ? WHERE JOBNR_X0 = ?").arg(tableOf(s, owner, "ARDA_STAT")));
    stat.bind(1, at).bind(2, job).exec();
    s.instance().jobs().wake();
    return {};
}

} // namespace

// Builds the entries that nativeRoutines() appends to its own table. After the parameters come
// minArgs and writes. RUN and RUN_JOB have writes off although they run jobs: their handlers
// commit the caller's work themselves before the job starts. A handler may read arguments beyond
// minArgs, so omitted ones must reach it as NULL.
std::vector<NativeRoutine> jobRoutines() {
    const auto N = DataType::Number, V = DataType::Varchar2, D = DataType::Date, B = DataType::Boolean;
    const auto U = DataType::Unknown;
    return {
        routine("DBMS_JOB", "SUBMIT", false, U,
                {{Mode::Out, N}, {Mode::In, V}, {Mode::In, D}, {Mode::In, V}, {Mode::In, B}}, 2, true,
                jobSubmit),
        routine("DBMS_JOB", "REMOVE", false, U, {{Mode::In, N}}, -1, true, jobRemove),
        routine("DBMS_JOB", "BROKEN", false, U, {{Mode::In, N}, {Mode::In, B}, {Mode::In, D}}, 2, true,
                jobBroken),
        routine("DBMS_JOB", "RUN", false, U, {{Mode::In, N}, {Mode::In, B}}, 1, false, jobRun),
        routine("DBMS_JOB", "NEXT_DATE", false, U, {{Mode::In, N}, {Mode::In, D}}, -1, true, jobNextDate),
        routine("DBMS_JOB", "INTERVAL", false, U, {{Mode::In, N}, {Mode::In, V}}, -1, true, jobInterval),
        routine("DBMS_JOB", "WHAT", false, U, {{Mode::In, N}, {Mode::In, V}}, -1, true, jobWhat),
        routine("DBMS_JOB", "CHANGE", false, U, {{Mode::In, N}, {Mode::In, V}, {Mode::In, D}, {Mode::In, V}},
                -1, true, jobChange),
        routine("DBMS_LOCK", "SLEEP", false, U, {{Mode::In, N}}, -1, false, lockSleep),
        routine("DBMS_SCHEDULER", "CREATE_JOB", false, U,
                {{Mode::In, V},
                 {Mode::In, V},
                 {Mode::In, V},
                 {Mode::In, N},
                 {Mode::In, D},
                 {Mode::In, V},
                 {Mode::In, D},
                 {Mode::In, V},
                 {Mode::In, B},
                 {Mode::In, B},
                 {Mode::In, V}},
                3, true, schedulerCreate),
        routine("DBMS_SCHEDULER", "ENABLE", false, U, {{Mode::In, V}}, -1, true, schedulerEnable),
        routine("DBMS_SCHEDULER", "DISABLE", false, U, {{Mode::In, V}, {Mode::In, B}}, 1, true,
                schedulerDisable),
        routine("DBMS_SCHEDULER", "RUN_JOB", false, U, {{Mode::In, V}, {Mode::In, B}}, 1, false,
                schedulerRun),
        routine("DBMS_SCHEDULER", "DROP_JOB", false, U, {{Mode::In, V}, {Mode::In, B}}, 1, true,
                schedulerDrop),
        routine("KESTOR", "START_MONITOR", false, U, {{Mode::In, N}, {Mode::Out, V}}, -1, true, startMonitor),
        routine("KESTOR", "CHANGE_JOB_STAT_NEXT", false, U, {{Mode::In, N}}, -1, true, changeJobStatNext),
        routine("KESTOR", "GET_STATISTIC", false, U, {{Mode::In, N}}, -1, true, getStatistic),
        routine("KESTOR", "NEXT_SAMPLE", true, D, {{Mode::In, N}}, -1, false, nextSampleOf),
    };
}

} // namespace zu::db::embedded
