/*
 * Offers each kind of job in two forms: stored jobs and the run log as SQL over their tables, and
 * the jobs running now as live rows. The running views start from the run_sid and run_serial
 * stored with a job and keep the row only if liveSession finds that session in the statement's
 * snapshot. Durations appear as interval text, made by intervalText for live rows and by printf in
 * SQL for the others.
 */
#include "db/embedded/formats.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QSet>

// The job queue's views: the jobs as the dictionary keeps them, and those running now, which only the
// session registry can tell (a run whose session went away is not running any more).
namespace zu::db::embedded {

namespace {

// For views that SQL alone can answer: there is a FROM text and no row function, so live() is
// false.
SystemView dictionary(const char* name, int since, std::vector<ViewColumn> columns, const char* from) {
    return {name, since, std::move(columns), from, nullptr};
}

// The counterpart for rows made in code. The columns carry no SQL, and their names must cover
// every cell the row function adds, as an unknown name raises ORA-00600.
SystemView live(const char* name, int since, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, since, std::move(columns), nullptr, rows};
}

// Above every view an instance made before the job queue may have.
constexpr int kSince = 14;

// Seconds as Oracle shows an INTERVAL DAY TO SECOND: "+000000000 00:00:05.000000".
QString intervalText(qint64 centiseconds) {
    // The argument is in hundredths of a second, and the whole seconds are split into days, hours,
    // minutes and seconds. 9012345 gives 90123 seconds, which is one day and 3723 seconds over, so
    // the text begins "+000000001 01:02:03".
    const qint64 seconds = centiseconds / 100;
    return QStringLiteral("+%1 %2:%3:%4.%50000")
        .arg(seconds / 86400, 9, 10, QChar(u'0'))
        .arg(seconds % 86400 / 3600, 2, 10, QChar(u'0'))
        .arg(seconds % 3600 / 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'))
        .arg(centiseconds % 100, 2, 10, QChar(u'0'));
}

// The same in SQLite for a column of seconds.
#define ZDB_INTERVAL(x)                                                                                      \
    "CASE WHEN " x " IS NULL THEN NULL ELSE printf('+%09d %02d:%02d:%02d.000000', " x " / 86400, " x         \
    " % 86400 / 3600, " x " % 3600 / 60, " x " % 60) END"

// Both numbers must match: a job stored with sid 12 and serial 5 is not running if session 12 now
// has serial 6. Returns nullptr when no session fits. The result points into state.sessions, so it
// is good only as long as state is.
const SessionRegistry::Session* liveSession(const LiveState& state, qint64 sid, qint64 serial) {
    for (const SessionRegistry::Session& s : state.sessions)
        if (s.sid == sid && s.serial == serial) return &s;
    return nullptr;
}

void jobsRunningRows(const LiveState& state, LiveRows& out) {
    // Read on the connection of the session that runs the statement. The column numbers used below
    // follow the order of this SELECT.
    Stmt q(state.session.db(),
           "SELECT job, run_sid, run_serial, failures, last_date, this_date FROM zdb_jobs "
           "WHERE run_sid IS NOT NULL ORDER BY job");
    while (q.step()) {
        // A filled run_sid alone does not prove a run, as it can outlast the session that set it.
        if (!liveSession(state, q.int64(1), q.int64(2))) continue;
        auto date = [&](int col) { return q.isNull(col) ? Value() : Value(*parseIso(q.text(col))); };
        // Cuts the time out of the stored text: "2024-01-02 03:04:05" gives "03:04:05". mid()
        // counts from 0, so 11 here is the same place as the 12 in DBA_JOBS' substr().
        auto time = [&](int col) { return q.isNull(col) ? Value() : Value(q.text(col).mid(11, 8)); };
        // FAILURES stays NULL when the table has NULL, so that it is not taken for a count of 0.
        out.add({{"SID", q.int64(1)},
                 {"JOB", q.int64(0)},
                 {"FAILURES", q.isNull(3) ? Value() : Value(q.int64(3))},
                 {"LAST_DATE", date(4)},
                 {"LAST_SEC", time(4)},
                 {"THIS_DATE", date(5)},
                 {"THIS_SEC", time(5)},
                 {"INSTANCE", 0}});
    }
}

void schedulerRunningRows(const LiveState& state, LiveRows& out) {
    Stmt q(state.session.db(),
           "SELECT owner, job_name, run_sid, run_serial, run_start FROM zdb_scheduler_jobs "
           "WHERE run_sid IS NOT NULL ORDER BY owner, job_name");
    while (q.step()) {
        // The session itself is kept here, not just the fact that it exists, because its pid and
        // CPU counter go into the row.
        const SessionRegistry::Session* s = liveSession(state, q.int64(2), q.int64(3));
        if (!s) continue;
        const auto started = parseIso(q.text(4));
        // Milliseconds become the hundredths intervalText expects: 12340 ms gives 1234, shown as
        // 12 seconds and a fraction. A start later than nowMs counts as 0 and never as a negative
        // time, and so does a start that cannot be parsed. Every row is measured against the same
        // nowMs.
        const qint64 elapsed =
            started ? std::max<qint64>(0, state.nowMs - started->toMSecsSinceEpoch()) / 10 : 0;
        // SESSION_ID and SLAVE_PROCESS_ID both show the sid. JOB_SUBNAME and
        // RESOURCE_CONSUMER_GROUP are left out and so read as NULL. CPU_USED is the counter of the
        // whole session.
        out.add({{"OWNER", q.text(0)},
                 {"JOB_NAME", q.text(1)},
                 {"SESSION_ID", q.int64(2)},
                 {"SLAVE_PROCESS_ID", q.int64(2)},
                 {"SLAVE_OS_PROCESS_ID", QString::number(s->pid)},
                 {"RUNNING_INSTANCE", 1},
                 {"ELAPSED_TIME", intervalText(elapsed)},
                 {"CPU_USED", intervalText(s->stats[SessionRegistry::CpuUsed])}});
    }
}

} // namespace

// In DBA_SCHEDULER_JOBS the order of the CASE branches matters. SCHEDULE_TYPE is IMMEDIATE with
// neither interval nor start date and ONCE with only a start date; "freq=daily" is CALENDAR thanks
// to upper(), and "SYSDATE+1" is PLSQL. STATE tests run_sid first, so a job disabled during its
// run still shows RUNNING. It is COMPLETED only if it is not enabled, has run and has no next
// date; otherwise a job that is not enabled is DISABLED.
std::vector<SystemView> jobViews() {
    // ZDB_INTERVAL takes whole seconds: 3723 gives "+000000000 01:02:03.000000". CPU_USED in the
    // run details is stored in hundredths, so it has its own expression, where 8640000 is one day:
    // 9012345 gives "+000000001 01:02:03.450000". Both keep NULL as NULL; without that test printf
    // would show a missing duration as zero. NEXT_RUN_DATE is hidden while a job is not enabled,
    // even if a date is stored.
    return {
        dictionary("DBA_JOBS", kSince,
                   {
                       {"JOB", "NUMBER", "job"},
                       {"LOG_USER", "VARCHAR2(30)", "log_user"},
                       {"PRIV_USER", "VARCHAR2(30)", "priv_user"},
                       {"SCHEMA_USER", "VARCHAR2(30)", "schema_user"},
                       {"LAST_DATE", "DATE", "last_date"},
                       {"LAST_SEC", "VARCHAR2(8)", "substr(last_date, 12, 8)"},
                       {"THIS_DATE", "DATE", "this_date"},
                       {"THIS_SEC", "VARCHAR2(8)", "substr(this_date, 12, 8)"},
                       {"NEXT_DATE", "DATE", "next_date"},
                       {"NEXT_SEC", "VARCHAR2(8)", "substr(next_date, 12, 8)"},
                       {"TOTAL_TIME", "NUMBER", "round(total_time)"},
                       {"BROKEN", "VARCHAR2(1)", "broken"},
                       {"INTERVAL", "VARCHAR2(200)", "interval"},
                       {"FAILURES", "NUMBER", "failures"},
                       {"WHAT", "VARCHAR2(4000)", "what"},
                       {"NLS_ENV", "VARCHAR2(4000)", "nls_env"},
                       {"MISC_ENV", "RAW(32)", "NULL"},
                       {"INSTANCE", "NUMBER", "0"},
                   },
                   "zdb_jobs"),
        live("DBA_JOBS_RUNNING", kSince,
             {
                 {"SID", "NUMBER", nullptr},
                 {"JOB", "NUMBER", nullptr},
                 {"FAILURES", "NUMBER", nullptr},
                 {"LAST_DATE", "DATE", nullptr},
                 {"LAST_SEC", "VARCHAR2(8)", nullptr},
                 {"THIS_DATE", "DATE", nullptr},
                 {"THIS_SEC", "VARCHAR2(8)", nullptr},
                 {"INSTANCE", "NUMBER", nullptr},
             },
             jobsRunningRows),
        dictionary(
            "DBA_SCHEDULER_JOBS", kSince,
            {
                {"OWNER", "VARCHAR2(30)", "owner"},
                {"JOB_NAME", "VARCHAR2(30)", "job_name"},
                {"JOB_SUBNAME", "VARCHAR2(30)", "NULL"},
                {"JOB_CREATOR", "VARCHAR2(30)", "owner"},
                {"CLIENT_ID", "VARCHAR2(64)", "NULL"},
                {"PROGRAM_OWNER", "VARCHAR2(4000)", "NULL"},
                {"PROGRAM_NAME", "VARCHAR2(4000)", "NULL"},
                {"JOB_TYPE", "VARCHAR2(16)", "job_type"},
                {"JOB_ACTION", "VARCHAR2(4000)", "job_action"},
                {"NUMBER_OF_ARGUMENTS", "NUMBER", "0"},
                {"SCHEDULE_OWNER", "VARCHAR2(4000)", "NULL"},
                {"SCHEDULE_NAME", "VARCHAR2(4000)", "NULL"},
                {"SCHEDULE_TYPE", "VARCHAR2(12)",
                 "CASE WHEN repeat_interval IS NULL AND start_date IS NULL THEN 'IMMEDIATE' WHEN "
                 "repeat_interval IS "
                 "NULL THEN 'ONCE' WHEN upper(repeat_interval) LIKE 'FREQ%' THEN 'CALENDAR' ELSE 'PLSQL' "
                 "END"},
                {"START_DATE", "DATE", "start_date"},
                {"REPEAT_INTERVAL", "VARCHAR2(4000)", "repeat_interval"},
                {"END_DATE", "DATE", "end_date"},
                {"JOB_CLASS", "VARCHAR2(30)", "'DEFAULT_JOB_CLASS'"},
                {"ENABLED", "VARCHAR2(5)", "enabled"},
                {"AUTO_DROP", "VARCHAR2(5)", "auto_drop"},
                {"RESTARTABLE", "VARCHAR2(5)", "'FALSE'"},
                {"STATE", "VARCHAR2(15)",
                 "CASE WHEN run_sid IS NOT NULL THEN 'RUNNING' WHEN enabled = 'TRUE' THEN 'SCHEDULED' WHEN "
                 "run_count > 0 AND next_run_date IS NULL THEN 'COMPLETED' ELSE 'DISABLED' END"},
                {"JOB_PRIORITY", "NUMBER", "3"},
                {"RUN_COUNT", "NUMBER", "run_count"},
                {"MAX_RUNS", "NUMBER", "NULL"},
                {"FAILURE_COUNT", "NUMBER", "failure_count"},
                {"MAX_FAILURES", "NUMBER", "NULL"},
                {"RETRY_COUNT", "NUMBER", "0"},
                {"LAST_START_DATE", "DATE", "last_start_date"},
                {"LAST_RUN_DURATION", "VARCHAR2(30)", ZDB_INTERVAL("last_run_duration")},
                {"NEXT_RUN_DATE", "DATE", "CASE WHEN enabled = 'TRUE' THEN next_run_date END"},
                {"SCHEDULE_LIMIT", "VARCHAR2(30)", "NULL"},
                {"MAX_RUN_DURATION", "VARCHAR2(30)", "NULL"},
                {"LOGGING_LEVEL", "VARCHAR2(4)", "'RUNS'"},
                {"STOP_ON_WINDOW_CLOSE", "VARCHAR2(5)", "'FALSE'"},
                {"INSTANCE_STICKINESS", "VARCHAR2(5)", "'TRUE'"},
                {"SYSTEM", "VARCHAR2(5)", "'FALSE'"},
                {"JOB_WEIGHT", "NUMBER", "1"},
                {"NLS_ENV", "VARCHAR2(4000)", "nls_env"},
                {"SOURCE", "VARCHAR2(128)", "NULL"},
                {"DESTINATION", "VARCHAR2(128)", "NULL"},
                {"COMMENTS", "VARCHAR2(240)", "comments"},
            },
            "zdb_scheduler_jobs"),
        dictionary("DBA_SCHEDULER_JOB_RUN_DETAILS", kSince,
                   {
                       {"LOG_ID", "NUMBER", "log_id"},
                       {"LOG_DATE", "DATE", "log_date"},
                       {"OWNER", "VARCHAR2(30)", "owner"},
                       {"JOB_NAME", "VARCHAR2(65)", "job_name"},
                       {"JOB_SUBNAME", "VARCHAR2(65)", "NULL"},
                       {"STATUS", "VARCHAR2(30)", "status"},
                       {"ERROR#", "NUMBER", "error"},
                       {"REQ_START_DATE", "DATE", "req_start_date"},
                       {"ACTUAL_START_DATE", "DATE", "actual_start_date"},
                       {"RUN_DURATION", "VARCHAR2(30)", ZDB_INTERVAL("run_duration")},
                       {"INSTANCE_ID", "NUMBER", "1"},
                       {"SESSION_ID", "VARCHAR2(30)", "session_id"},
                       {"SLAVE_PID", "VARCHAR2(30)", "NULL"},
                       {"CPU_USED", "VARCHAR2(30)",
                        "CASE WHEN cpu_used IS NULL THEN NULL ELSE printf('+%09d %02d:%02d:%02d.%02d0000', "
                        "cpu_used / 8640000, cpu_used / 100 % 86400 / 3600, cpu_used / 100 % 3600 / 60, "
                        "cpu_used / 100 % 60, cpu_used % 100) END"},
                       {"ADDITIONAL_INFO", "VARCHAR2(4000)", "additional_info"},
                   },
                   "zdb_scheduler_log"),
        live("DBA_SCHEDULER_RUNNING_JOBS", kSince,
             {
                 {"OWNER", "VARCHAR2(30)", nullptr},
                 {"JOB_NAME", "VARCHAR2(30)", nullptr},
                 {"JOB_SUBNAME", "VARCHAR2(30)", nullptr},
                 {"SESSION_ID", "NUMBER", nullptr},
                 {"SLAVE_PROCESS_ID", "NUMBER", nullptr},
                 {"SLAVE_OS_PROCESS_ID", "VARCHAR2(12)", nullptr},
                 {"RUNNING_INSTANCE", "NUMBER", nullptr},
                 {"RESOURCE_CONSUMER_GROUP", "VARCHAR2(32)", nullptr},
                 {"ELAPSED_TIME", "VARCHAR2(30)", nullptr},
                 {"CPU_USED", "VARCHAR2(30)", nullptr},
             },
             schedulerRunningRows),
    };
}

} // namespace zu::db::embedded
