/*
 * Builds the statements and bind values behind Kestor's session windows, and digests what comes
 * back: lock records and statistic rates. Filters typed by the user travel as bind values. What
 * has to stand in the statement itself, such as a sort order, a session number or a job number, is
 * checked first, and zu::Error is thrown when it does not fit. The functions keep no state;
 * StatisticRates does, holding readings per session between a call of read and the calls of rate
 * that follow.
 */
#include "kestor/sessions/sessionrules.h"

#include "db/identifier.h"
#include "ground/error.h"

namespace zu::kestor {

namespace {

// Reads columns of the alias log, so it works only together with kLogJoin; sessionSql picks both
// by the same flag.
const QString kUserLineWithLog = QStringLiteral(
    "substr(username,1,25) i_USERNAME,log.log_ipluser, log.log_datefrom,SID,substr(osUser,1,25) "
    "i_OSUSER,");
const QString kUserLine =
    QStringLiteral("substr(username,1,25) i_USERNAME,SID,substr(osUser,1,25) i_OSUSER,");
// The conditions stand in the join and not in the where clause, so a session without an open log
// entry still appears, with empty log columns.
const QString kLogJoin =
    QStringLiteral(" left outer join zula.isec_log log on log.log_station = terminal and "
                   "log.log_conn = sid and log_dateto is null");

} // namespace

// "ALL" is the value that switches a condition off in sessionSql. Typed text is upper-cased
// because the query compares with upper(): user "zu" becomes "ZU%", program "sql" becomes "%SQL%".
// A typed "all" becomes "ALL%" and so is not mistaken for the switch.
SessionBinds sessionBinds(const SessionFilters& f) {
    SessionBinds b;
    b.active = f.active ? QStringLiteral("ACTIVE") : QStringLiteral("ALL");
    b.upor = f.upor.isEmpty() ? QStringLiteral("ALL") : f.upor.toUpper() + u'%';
    b.osUpor = f.osUpor.isEmpty() ? QStringLiteral("ALL") : f.osUpor.toUpper() + u'%';
    b.prog = f.prog.isEmpty() ? QStringLiteral("ALL") : u'%' + f.prog.toUpper() + u'%';
    return b;
}

QString sessionOrderLine(const QString& order) {
    if (order.trimmed().isEmpty()) return {};
    // Unlike usableSessionOrder, which falls back to "SID", this refuses a bad order; a blank one
    // just means no ORDER BY.
    if (!db::isColumnOrderList(order))
        throw Error(QStringLiteral("Zaporedje sej \"%1\" ni veljavno.").arg(order));
    return QStringLiteral("ORDER BY ") + order;
}

QStringList sessionSql(bool withLogUser, const QString& order) {
    // Parts that do not apply stay as empty lines, so the number of lines is the same in each
    // case. Sessions without a user name, such as Oracle's background processes, are left out. The
    // active filter also wants last_call_et other than 0, which drops a session whose call has
    // only just begun.
    return {
        QStringLiteral("select "),
        withLogUser ? kUserLineWithLog : kUserLine,
        QStringLiteral("  LOGON_TIME,TERMINAL,substr(PROGRAM,1,50)  i_PROGRAM ,TADDR,substr(MACHINE,1,20)  "
                       "i_MACHINE,substr(MODULE,1,20)  i_MODULE,STATUS,"),
        QStringLiteral("  rawToHex(SADDR) SADDR,SERIAL#,AUDSID,rawToHex(PADDR) PADDR,"),
        QStringLiteral("  USER#,COMMAND,LOCKWAIT,"),
        QStringLiteral("  SERVER,SCHEMA# ,substr(SCHEMANAME,1,10)  i_SCHEMANAME,  PROCESS,"),
        QStringLiteral("  TYPE,rawToHex(SQL_ADDRESS) SQL_ADDRESS,SQL_HASH_VALUE,"),
        QStringLiteral("  rawToHex(PREV_SQL_ADDR) PREV_SQL_ADDR,PREV_HASH_VALUE ,"),
        QStringLiteral("  MODULE_HASH,"),
        QStringLiteral("  ACTION,ACTION_HASH,CLIENT_INFO,FIXED_TABLE_SEQUENCE,"),
        QStringLiteral("  ROW_WAIT_OBJ#,ROW_WAIT_FILE# ,ROW_WAIT_ROW#  ,LAST_CALL_ET"),
        QStringLiteral(" from v$session"),
        withLogUser ? kLogJoin : QString(),
        QStringLiteral(" where not username is null and"),
        QStringLiteral("           (:active='ALL' or (status='ACTIVE' and last_call_et<>0)) and"),
        QStringLiteral("           (:upor='ALL' or upper(username) like :upor) and"),
        QStringLiteral("            (:OSupor='ALL' or upper(OSUser) like :OSUpor) and"),
        QStringLiteral("            (:prog='ALL' or upper(program) like :prog)"),
        QString(),
        sessionOrderLine(order),
    };
}

std::optional<QString> titleOrder(const QString& title) {
    QString name = title.trimmed().toUpper();
    // "i_USERNAME" is the alias of a shortened column; without the prefix the order goes by the
    // full column USERNAME.
    if (name.startsWith(QLatin1String("I_"))) name = name.mid(2, 50);
    if (!db::isPlainIdentifier(name, db::kLongIdentifier)) return std::nullopt;
    return name;
}

// The gate for numbers joined into statement text: 1 to 12 digits from 0 to 9, so "", "-1" and
// "12a" fail. The plain range test also refuses digits of other scripts.
bool isSessionNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 12) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

namespace {
void checkNumbers(const QString& sid, const QString& serial) {
    if (!isSessionNumber(sid) || !isSessionNumber(serial))
        throw Error(QStringLiteral("Neveljavna številka seje: \"%1,%2\"").arg(sid, serial));
}
} // namespace

// ALTER SYSTEM takes no bind variables, hence the check and the joined text. Session 12 with
// serial 345 gives ALTER SYSTEM KILL SESSION '12,345', followed by IMMEDIATE when asked for.
QString killStatement(const QString& sid, const QString& serial, bool immediate) {
    checkNumbers(sid, serial);
    return QStringLiteral("ALTER SYSTEM KILL SESSION '") + sid + u',' + serial + u'\'' +
           (immediate ? QStringLiteral(" IMMEDIATE") : QString());
}

// For session 12, serial 345 and on, the middle line calls the procedure with (12,345,TRUE); the
// same call with FALSE ends the trace.
QStringList traceBlock(const QString& sid, const QString& serial, bool on) {
    checkNumbers(sid, serial);
    return {QStringLiteral("begin"),
            QStringLiteral("sys.dbms_system.set_sql_trace_in_session(") + sid + u',' + serial + u',' +
                (on ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + QStringLiteral(");"),
            QStringLiteral("end;")};
}

QString multiKillReport(int sessions, int failed) {
    if (failed <= 0) return QStringLiteral("SESSIONS WERE KILLED.");
    // The failed count comes first: 5 sessions with 2 failures read "2 OF 5 SESSIONS WERE NOT
    // KILLED."
    return QStringLiteral("%1 OF %2 SESSIONS WERE NOT KILLED.").arg(failed).arg(sessions);
}

QStringList lockHeadings() {
    return {QStringLiteral("USER"),    QStringLiteral("TABLE"), QStringLiteral("CONN."),
            QStringLiteral("SECONDS"), QStringLiteral("ROWID"), QStringLiteral("OWNER"),
            QStringLiteral("SQLTXTID")};
}

// Records end with "##" and their fields are parted by "#*". "ZU#*TAB  ##" gives one record that
// starts with "ZU" and "TAB", the rest being empty. Text after the last "##" is not a finished
// record and is dropped.
QList<QStringList> parseLockText(const QString& text) {
    QList<QStringList> records;
    const QString end = QStringLiteral("##");
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(end); at >= 0; at = text.indexOf(end, from)) {
        const QStringList parts = text.mid(from, at - from).split(QStringLiteral("#*"));
        // Moves past the end mark before the next search; otherwise the same mark would be found
        // again without end.
        from = at + end.size();
        QStringList fields;
        // Gives each record exactly kLockFields fields: missing ones become empty, surplus ones
        // are ignored, so callers can index without checking.
        for (int i = 0; i < kLockFields; ++i) {
            QString field = i < parts.size() ? parts[i] : QString();
            // Only trailing blanks go; leading ones remain part of the field.
            while (!field.isEmpty() && field.back().isSpace())
                field.chop(1);
            fields << field;
        }
        records << fields;
    }
    return records;
}

QString lockedRowSql(const QString& owner, const QString& table) {
    // The owner may be empty, the table may not. The row id is not part of the text: the caller
    // binds it as :rid.
    if (table.trimmed().isEmpty()) throw Error(QStringLiteral("Zaklenjena vrstica nima tabele."));
    const db::ObjectName name{owner.trimmed(), table.trimmed()};
    return QStringLiteral("SELECT * FROM ") + name.sql() + QStringLiteral(" WHERE ROWID=:rid");
}

QString openCursorFilter(const QString& filter) {
    return filter.isEmpty() ? QStringLiteral("ALL") : filter.toUpper() + u'%';
}

namespace {
// Empty text becomes "%", which matches every value except null. Letter case stays as typed.
QString prefix(const QString& text) {
    return text + u'%';
}
// Text that is no number, or a number below the minimum, gives the fallback. With sqlAreaBinds,
// exec "0" becomes 1, proc "0" stays 0 and proc "abc" becomes 10.
int integerOr(const QString& text, int minimum, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= minimum ? value : fallback;
}
} // namespace

Binds cursorBinds(const QString& upor, const QString& tekst) {
    return {{QStringLiteral("tekst"), prefix(tekst)}, {QStringLiteral("upor"), prefix(upor)}};
}

Binds sqlAreaBinds(const QString& text, const QString& exec, const QString& proc) {
    // The numbers are sent as text, after integerOr has made sure they are numbers.
    return {{QStringLiteral("exec"), QString::number(integerOr(exec, 1, 1))},
            {QStringLiteral("proc"), QString::number(integerOr(proc, 0, 10))},
            {QStringLiteral("text"), text.isEmpty() ? QStringLiteral("CEL_TEXT") : prefix(text)}};
}

Binds hitRatioBinds(const QString& user, const QString& program) {
    return {{QStringLiteral("shema"), prefix(user)}, {QStringLiteral("program"), prefix(program)}};
}

Binds objectCacheBinds(const QString& user, const QString& object, const QString& type) {
    return {{QStringLiteral("upor"), user.isEmpty() ? QStringLiteral("NIL") : prefix(user)},
            {QStringLiteral("imeTabele"), object.isEmpty() ? QString() : prefix(object)},
            {QStringLiteral("tip"), type == u"ALL" ? QString() : type}};
}

// One filter text serves two searches: it goes to the bind that byName chooses, and the other bind
// is left empty.
Binds dictionaryBinds(const QString& filter, bool byName) {
    return {{QStringLiteral("cTable"), byName ? prefix(filter) : QString()},
            {QStringLiteral("cComm"), byName ? QString() : prefix(filter)}};
}

Binds parameterBinds(const QString& name, const QString& value) {
    return {{QStringLiteral("isciIme"), prefix(name)}, {QStringLiteral("isciVred"), prefix(value)}};
}

// Marks the job broken before removing it, so the job queue does not start it in between. Job 42
// appears in both calls, which is why its number is checked first.
QString jobRemoveBlock(const QString& job) {
    if (!isSessionNumber(job)) throw Error(QStringLiteral("Neveljavna številka opravila: \"%1\"").arg(job));
    return QStringLiteral("begin dbms_job.broken(") + job + QStringLiteral(",true); dbms_job.remove(") + job +
           QStringLiteral("); end;");
}

QString previewSql(const QString& view) {
    // A view name cannot be a bind variable, so it passes checkedIdentifier before joining the
    // text.
    return QStringLiteral("select * from ") + db::checkedIdentifier(view, QStringLiteral("pogled"));
}

// One row for each transaction and the session that owns it. start_time is text in v$transaction,
// so it is converted before subtracting; the difference is in days, and 0.01 day times 86400 is
// 864 seconds.
QStringList transactionSessionsSql() {
    return {
        QStringLiteral(" SELECT SUBSTR (se.username, 1, 12)    UserName,"),
        QStringLiteral("        SUBSTR (TO_CHAR (se.sid), 1, 5)       Conn,"),
        QStringLiteral("        (SYSDATE- TO_DATE (tr.start_time, 'MM/DD/YY HH24:MI:SS'))* 86400 Sec,"),
        QStringLiteral("        SUBSTR (tr.start_time, 1, 17)         StartTime,"),
        QStringLiteral("        tr.cr_change                          Changed,"),
        QStringLiteral("        cr_get                                Get,"),
        QStringLiteral("        tr.used_urec                          Used,"),
        QStringLiteral("        se.serial#                               Serial,"),
        QStringLiteral("        se.sql_hash_value                     currSQL"),
        QStringLiteral("    FROM v$transaction tr, v$session se"),
        QStringLiteral("   WHERE se.saddr = tr.ses_addr"),
    };
}

// One row for each locked object, so a transaction that holds locks on three tables appears three
// times with the same figures.
QStringList transactionObjectsSql() {
    return {
        QStringLiteral("SELECT tr.addr addr,"),
        QStringLiteral("       SUBSTR (arda_util.arda_sys.ObjectName (lo.object_id), 1, 15)"),
        QStringLiteral("           ObjectName,"),
        QStringLiteral("       SUBSTR (lo.oracle_username, 1, 12)"),
        QStringLiteral("           UserName,"),
        QStringLiteral("       SUBSTR (TO_CHAR (se.sid), 1, 5)"),
        QStringLiteral("           Conn,"),
        QStringLiteral("       (SYSDATE - TO_DATE (tr.start_time, 'MM/DD/YY HH24:MI:SS'))"),
        QStringLiteral("               * 86400 Sec,"),
        QStringLiteral("       SUBSTR (tr.start_time, 1, 17)"),
        QStringLiteral("           StartTime,"),
        QStringLiteral("       tr.cr_change"),
        QStringLiteral("           Changed,"),
        QStringLiteral("       cr_get"),
        QStringLiteral("           Get,"),
        QStringLiteral("       tr.used_urec"),
        QStringLiteral("           Used,"),
        QStringLiteral("       se.serial# serial,"),
        QStringLiteral("       se.sql_hash_value"),
        QStringLiteral("           currSQL"),
        QStringLiteral("  FROM v$transaction tr, v$locked_object lo, v$session se"),
        // The whole transaction id: the sequence number alone repeats across undo slots.
        QStringLiteral(" WHERE tr.xidusn = lo.xidusn AND tr.xidslot = lo.xidslot AND tr.xidsqn = lo.xidsqn"),
        QStringLiteral("   AND se.saddr = tr.ses_addr"),
        QString(),
    };
}

// Makes session the one that rate answers for, so read has to come first. Sessions whose last
// reading is older than kForget are dropped, this one included, and it then starts again without a
// rate.
void StatisticRates::read(const QString& session, qint64 msecs, const QHash<QString, double>& values) {
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = msecs - it->second.last.msecs > kForget ? m_sessions.erase(it) : std::next(it);
    m_current = session;
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end()) {
        // A first reading has nothing to compare with: base stays empty and rate gives no value.
        m_sessions[session] = {std::nullopt, {msecs, values}};
        return;
    }
    Readings& r = it->second;
    // The previous reading becomes the base only after a gap of kMinGap. A quicker one replaces
    // last and leaves base alone, so hurried refreshes do not shrink the span a rate is measured
    // over. The move has to come before last is filled again.
    if (msecs - r.last.msecs >= kMinGap) r.base = std::move(r.last);
    r.last = {msecs, values};
}

std::optional<double> StatisticRates::rate(const QString& name) const {
    const auto it = m_sessions.find(m_current);
    if (it == m_sessions.end() || !it->second.base) return std::nullopt;
    const Reading& base = *it->second.base;
    const Reading& last = it->second.last;
    const auto before = base.values.constFind(name);
    const auto now = last.values.constFind(name);
    const qint64 elapsed = last.msecs - base.msecs;
    // No rate when the name is missing from either reading, when no time has passed, or when the
    // counter went down, which would give a negative rate.
    if (before == base.values.cend() || now == last.values.cend() || elapsed <= 0 || *now < *before)
        return std::nullopt;
    // Times are in milliseconds, the rate is per second: from 1000 to 1600 within 3000 ms is 600 *
    // 1000 / 3000 = 200.
    return (*now - *before) * 1000.0 / static_cast<double>(elapsed);
}

QString StatisticRates::text(std::optional<double> rate) {
    // An unknown rate shows as an empty text, which keeps it apart from a real "0.0".
    return rate ? QString::number(*rate, 'f', 1) : QString();
}

} // namespace zu::kestor
