// SQL trace files as Oracle writes them, so that the usual trace formatter reads them: a header naming the
// server process, then per statement PARSING IN CURSOR ... END OF STMT, PARSE, BINDS, EXEC, FETCH, STAT and
// CLOSE lines and XCTEND at each commit or rollback. Times are microseconds (tim= a monotonic clock).
#include "db/embedded/trace.h"

#include "db/core/display.h"
#include "db/embedded/cursor.h"
#include "db/embedded/formats.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <chrono>
#include <climits>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

qint64 monotonicMicros() {
    // steady_clock does not go back when the system time is set, unlike the wall clock behind
    // stamp(), so two values can be subtracted to give an elapsed time.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString instanceName(EmbeddedSession& s) {
    // Without a 'name' row the service name in upper case is used. A missing zdb_meta table is not
    // covered by that: the Stmt constructor raises zu::Error.
    Stmt q(s.db(), "SELECT value FROM zdb_meta WHERE key = 'name'");
    return q.step() ? q.text(0) : s.instance().serviceName().toUpper();
}

// The viewer finds a session's file by the first "id:" of the text, which must be the process line's.
QString beforeProcessLine(QString value) {
    static const QRegularExpression id(QStringLiteral("id:"), QRegularExpression::CaseInsensitiveOption);
    // A host called "Grid:7" is written as "Grid.7". The search ignores case, and the replacement
    // is always in lower case.
    return value.replace(id, QStringLiteral("id."));
}

// Oracle's command type of a statement (V$SQL.COMMAND_TYPE): what oct= says.
int commandType(const Translation& t, const QString& sql) {
    switch (t.kind) {
    case Translation::Kind::Query:
        return 3;
    case Translation::Kind::Dml:
        return t.dml == 'I' ? 2 : t.dml == 'U' ? 6 : 7;
    case Translation::Kind::Block:
        return 47;
    default:
        break;
    }
    // Leading characters that are not part of a word, such as blanks or an opening bracket, are
    // skipped. The second word is optional, so COMMIT alone matches too.
    static const QRegularExpression words(QStringLiteral(R"(^\W*(\w+)(?:\s+(\w+))?)"));
    const auto m = words.match(sql);
    const QString first = m.captured(1).toUpper(), second = m.captured(2).toUpper();
    const struct {
        const char* first;
        const char* second;
        int code;
    } codes[] = {
        {"CREATE", "TABLE", 1},     {"CREATE", "INDEX", 9},     {"CREATE", "VIEW", 21},
        {"CREATE", "SEQUENCE", 13}, {"CREATE", "USER", 51},     {"CREATE", "ROLE", 52},
        {"CREATE", "SYNONYM", 19},  {"CREATE", nullptr, 1},     {"DROP", "TABLE", 12},
        {"DROP", "INDEX", 10},      {"DROP", "VIEW", 22},       {"DROP", "USER", 53},
        {"DROP", nullptr, 12},      {"ALTER", "TABLE", 15},     {"ALTER", "USER", 43},
        {"ALTER", "SESSION", 42},   {"ALTER", "SYSTEM", 49},    {"ALTER", nullptr, 15},
        {"GRANT", nullptr, 17},     {"REVOKE", nullptr, 18},    {"COMMIT", nullptr, 44},
        {"ROLLBACK", nullptr, 45},  {"SAVEPOINT", nullptr, 46}, {"TRUNCATE", nullptr, 85},
        {"ANALYZE", nullptr, 62},   {"COMMENT", nullptr, 29},   {"SET", nullptr, 90},
    };
    // The first match wins, so an entry without a second word must stand after the specific ones
    // for the same first word. ALTER USER gives 43, while ALTER with a word not listed gives 15. A
    // statement that matches nothing gives 0.
    for (const auto& c : codes)
        if (first == QLatin1String(c.first) && (!c.second || second == QLatin1String(c.second)))
            return c.code;
    return 0;
}

// A bind's type as Oracle's trace shows it (oacdty) and its largest length (mxl).
std::pair<int, int> bindType(TVarType t) {
    switch (t) {
    case otInteger:
    case otFloat:
        return {2, 22};
    case otDate:
        return {12, 7};
    case otCLOB:
        return {112, 4000};
    case otBLOB:
        return {113, 4000};
    case otBoolean:
        return {252, 1};
    // Strings share the fallback below with any type that has no case of its own.
    case otString:
        break;
    }
    return {1, 4000};
}

QString bindValue(const driver::Bind& b) {
    // Tested before the value is looked at, so a password is masked whatever type it was bound as.
    // Below, numbers, booleans and raw bytes go out bare, dates and the rest in double quotes.
    if (isPasswordVariable(b.name)) return QStringLiteral("\"********\"");
    const Value& v = b.value;
    switch (v.kind()) {
    case Value::Kind::Integer:
    case Value::Kind::Float:
        return v.AsString();
    case Value::Kind::Boolean:
        return v.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Kind::Date:
        return u'"' + v.dateTime().toString(QStringLiteral("M/d/yyyy H:m:s")) + u'"';
    case Value::Kind::Raw:
        return QString::fromLatin1(v.raw().toHex().toUpper());
    default:
        return u'"' + v.AsString() + u'"';
    }
}

// The privileges a user has directly, through PUBLIC and through roles granted to roles.
bool hasRight(EmbeddedSession& s, const char* systemPrivilege, const char* objectName,
              const char* objectPrivilege) {
    // SYS and users marked sysdba pass without a look at the grant tables.
    if (s.user() == u"SYS") return true;
    const auto cat = s.catalog();
    if (const UserInfo* u = cat->user(s.user()); u && u->sysdba) return true;
    // r starts with the user and PUBLIC and adds each role granted to a name already in it. UNION
    // drops names it has seen, so roles granted to each other in a circle still come to an end.
    // One row from any of the three branches is enough for step() to return true.
    Stmt q(s.db(), "WITH RECURSIVE r(name) AS (SELECT ?1 UNION SELECT 'PUBLIC' UNION "
                   "SELECT p.granted_role FROM zdb_role_privs p JOIN r ON p.grantee = r.name) "
                   "SELECT 1 FROM r WHERE name = 'DBA' "
                   "UNION ALL SELECT 1 FROM zdb_sys_privs p JOIN r ON p.grantee = r.name "
                   "WHERE p.privilege = ?2 "
                   "UNION ALL SELECT 1 FROM zdb_tab_privs t JOIN r ON t.grantee = r.name "
                   "WHERE t.owner = 'SYS' AND t.table_name = ?3 AND t.privilege = ?4");
    q.bind(1, s.user())
        .bind(2, QString::fromLatin1(systemPrivilege))
        .bind(3, QString::fromLatin1(objectName ? objectName : ""))
        .bind(4, QString::fromLatin1(objectPrivilege ? objectPrivilege : ""));
    return q.step();
}

// One row source of a cursor's plan, as a STAT line shows it.
struct PlanLine {
    // The 1-based position of another line in the same plan, or 0 for a line at the top.
    int parent = 0;
    qint64 obj = 0;
    QString op;
};

// The plan SQLite chose for the statement, in Oracle's row-source words: a sort above the tables, nested
// loops above a join, an index below the table it leads to. Empty when SQLite cannot say.
std::vector<PlanLine> planOf(EmbeddedSession& s, const Translation& t) {
    std::vector<PlanLine> out;
    if (t.sql.isEmpty() || (t.kind != Translation::Kind::Query && t.kind != Translation::Kind::Dml))
        return out;
    struct Step {
        int id, parent;
        QString detail;
    };
    std::vector<Step> steps;
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + t.sql).toUtf8();
        // Prepared with the raw calls and not with Stmt, because a statement that cannot be
        // explained should give an empty plan and not an exception.
        if (sqlite3_prepare_v2(s.db(), sql.constData(), static_cast<int>(sql.size()), &st, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(st);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            steps.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                             QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)))});
        sqlite3_finalize(st);
    }
    // Tables appear in the plan by their alias in the statement.
    QHash<QString, QString> tables;
    // For "SCOTT.EMP" AS "e" the map gets e as key and SCOTT.EMP as value.
    static const QRegularExpression from(QStringLiteral(R"re("([^"]+)" AS "([^"]+)")re"));
    for (auto it = from.globalMatch(t.sql); it.hasNext();) {
        const auto m = it.next();
        tables.insert(m.captured(2), m.captured(1));
    }
    const auto cat = s.catalog();
    auto object = [&](const QString& sqliteName, bool index) -> std::pair<QString, qint64> {
        // SCOTT.EMP splits at the first dot into owner and name. An object the catalog does not
        // know keeps its name and gets the id 0.
        const QString owner = sqliteName.section(u'.', 0, 0), name = sqliteName.section(u'.', 1);
        const ObjectInfo* o = index ? cat->index(owner, name) : cat->object(owner, name);
        return {o ? o->name : (name.isEmpty() ? sqliteName : name), o ? o->id : 0};
    };
    auto add = [&](int parent, const QString& op, qint64 obj) {
        out.push_back({parent, obj, op});
        // The new size is the 1-based id of the line just added, ready to be used as the parent of
        // the next.
        return static_cast<int>(out.size());
    };
    int top = 0;
    if (t.kind == Translation::Kind::Dml)
        top = add(0,
                  (t.dml == 'I'   ? QStringLiteral("INSERT  ")
                   : t.dml == 'U' ? QStringLiteral("UPDATE  ")
                                  : QStringLiteral("DELETE  ")) +
                      (t.target ? t.target->name : QString()),
                  t.target ? t.target->id : 0);
    static const QRegularExpression sort(
        QStringLiteral(R"(^USE TEMP B-TREE FOR (?:(ORDER BY)|(GROUP BY)|.*))"));
    // The sort SQLite does last is the top row source.
    int accesses = 0;
    QStringList sorts;
    // This first pass looks only at top-level steps, because the sorts and the join line must be
    // written before the tables that hang below them.
    for (const Step& x : steps) {
        if (x.parent != 0) continue;
        if (const auto m = sort.match(x.detail); m.hasMatch())
            sorts.prepend(m.capturedLength(1)   ? QStringLiteral("SORT ORDER BY")
                          : m.capturedLength(2) ? QStringLiteral("SORT GROUP BY")
                                                : QStringLiteral("SORT UNIQUE"));
        else if (x.detail.startsWith(u"SCAN ") || x.detail.startsWith(u"SEARCH "))
            ++accesses;
    }
    // Each line becomes the parent of the next. A query on two tables with GROUP BY and then ORDER
    // BY gives SORT ORDER BY as 1, SORT GROUP BY as 2 under 1, and NESTED LOOPS as 3 under 2.
    for (const QString& op : sorts)
        top = add(top, op, 0);
    if (accesses > 1) top = add(top, QStringLiteral("NESTED LOOPS"), 0);
    // From "SEARCH e USING INDEX SCOTT.PK_EMP (ID=?)" the groups take SEARCH, e, INDEX and
    // SCOTT.PK_EMP. The last group is filled only for a virtual table.
    static const QRegularExpression access(QStringLiteral(
        R"(^(SCAN|SEARCH) (\S+)(?: USING (COVERING INDEX|INDEX|INTEGER PRIMARY KEY|ROWID|PRIMARY KEY) ?(\S*))?)"
        R"((.*VIRTUAL TABLE)?)"));
    QHash<int, int> lineOf; // plan step id -> line
    for (const Step& x : steps) {
        if (x.parent == 0 && sort.match(x.detail).hasMatch()) continue;
        // Top-level steps hang below the last sort or join line. A nested step hangs below its
        // parent's line, or below top if that parent got no line.
        const int parent = x.parent == 0 ? top : lineOf.value(x.parent, top);
        const auto m = access.match(x.detail);
        if (!m.hasMatch()) {
            // A step that is neither a scan nor a search is shown by SQLite's own text in
            // capitals, and keeps its place so that its children find it.
            lineOf.insert(x.id, add(parent, x.detail.toUpper(), 0));
            continue;
        }
        const auto [table, tableId] = object(tables.value(m.captured(2), m.captured(2)), false);
        const QString how = m.captured(3);
        auto [index, indexId] = object(m.captured(4), true);
        // SQLite makes such an index itself for a primary key or unique constraint, so the catalog
        // has no index of that name. The table's first P or U constraint lends its name instead.
        if (m.captured(4).startsWith(u"sqlite_autoindex_"))
            if (const ObjectInfo* o = cat->byId(tableId))
                for (const ConstraintInfo& k : o->constraints)
                    if (k.type == 'P' || k.type == 'U') {
                        index = k.name;
                        break;
                    }
        const QString scan = m.captured(1) == u"SCAN" ? QStringLiteral("INDEX FULL SCAN ")
                                                      : QStringLiteral("INDEX RANGE SCAN ");
        int line;
        if (m.capturedLength(5))
            line = add(parent, QStringLiteral("FIXED TABLE FULL ") + table, tableId);
        else if (how.isEmpty())
            line = add(parent, QStringLiteral("TABLE ACCESS FULL ") + table, tableId);
        else if (how == u"COVERING INDEX")
            line = add(parent, scan + index, indexId);
        else if (how == u"INDEX") {
            // An index that is not covering needs two lines, the table and below it the index that
            // leads to it. The table's line is the one kept in lineOf, so nested steps hang from
            // the table. A covering index never reads the table and so gets a single line.
            line = add(parent, QStringLiteral("TABLE ACCESS BY INDEX ROWID ") + table, tableId);
            add(line, scan + index, indexId);
        } else
            line = add(parent, QStringLiteral("TABLE ACCESS BY USER ROWID ") + table, tableId);
        lineOf.insert(x.id, line);
    }
    return out;
}

} // namespace

QString userDumpDest(EmbeddedSession& session) {
    // An instance file /data/x.db whose instance is named ORCL gives /data/ORCL_udump, written
    // with the platform's separators.
    return QDir::toNativeSeparators(
        QFileInfo(session.instance().path())
            .absoluteDir()
            .absoluteFilePath(instanceName(session).toUpper() + QStringLiteral("_udump")));
}

QString backgroundDumpDest(EmbeddedSession& session) {
    return QDir::toNativeSeparators(QFileInfo(session.instance().path()).absolutePath());
}

// ---------------------------------------------------------------------------- switching

Tracer::~Tracer() {
    end();
}

// Picks up a switch made from another session. The registry holds what is wanted, m_switched what
// was last applied, and only a difference between them opens or ends the trace. With a negative
// slot the trace stays as it is.
void Tracer::atCall() {
    const int slot = m_session.liveSlot();
    if (slot < 0) return;
    const bool want = m_session.instance().registry().sqlTrace(slot, m_session.serial());
    if (want != m_switched) toggle(want);
}

void Tracer::switchOwn(bool on) {
    // The registry is set first; otherwise the next atCall() would find the old value there and
    // switch back.
    m_session.instance().registry().setSqlTrace(m_session.sid(), m_session.serial(), on);
    if (on != m_switched) toggle(on);
}

void Tracer::toggle(bool on) {
    // Records the wish and not its success. After a failed open it stays set, so atCall() does not
    // try again, and add another notice to the alert log, at each call.
    m_switched = on;
    if (on)
        open();
    else
        end();
}

void Tracer::end() {
    // The file stays; its cursors are forgotten, so that a later switch writes their texts again.
    if (m_file) m_file->flush();
    m_file.reset();
    m_numbers.clear();
    m_free.clear();
    m_next = 1;
}

void Tracer::note(const QString& what, const QString& reason) {
    // Oracle's alert log: a time line, then the messages. It lies beside the instance, where the trace
    // folder's trouble cannot keep it from being written.
    const QString path =
        QDir(QDir::fromNativeSeparators(backgroundDumpDest(m_session)))
            .absoluteFilePath(QStringLiteral("alert_%1.log").arg(instanceName(m_session).toLower()));
    QFile alert(path);
    // If the alert log cannot be opened either, the notice is dropped and no error reaches the
    // caller.
    if (!alert.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const QString when =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    alert.write(QStringLiteral("%1\n%2\nTrace file: %3\nAdditional information: %4\n"
                               "SQL trace of session (%5.%6) is not written.\n")
                    .arg(when, what, QDir::toNativeSeparators(m_path), reason,
                         QString::number(m_session.sid()), QString::number(m_session.serial()))
                    .toUtf8());
}

void Tracer::open() {
    const QString folder = userDumpDest(m_session);
    // Instance ORCL with process 4711 writes orcl_ora_4711.trc, so a later switch in the same
    // process finds the same file.
    m_path = QDir(folder).absoluteFilePath(
        QStringLiteral("%1_ora_%2.trc").arg(instanceName(m_session).toLower()).arg(m_session.spid()));
    // A folder removed since the instance was made comes back, readable by the owner only.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto file = std::make_unique<QFile>(m_path);
    // Statement texts are in it: the owner's only.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // m_file is still null here, so later calls of write() do nothing.
        note(QStringLiteral("ORA-27040: file create error, unable to create file"), file->errorString());
        return;
    }
    // Asked before anything is written. Only an empty file gets the full header; one that is
    // continued gets just the service and session lines.
    const bool fresh = file->size() == 0;
    m_file = std::move(file);
    QString head;
    if (fresh) {
        const QString host = QSysInfo::machineHostName();
        const QString home =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        const QString system = QSysInfo::kernelType();
        head =
            QStringLiteral("Dump file %1\n"
                           "Oracle Database 10g Enterprise Edition Release 10.2.0.1.0 - Production\n"
                           "ORACLE_HOME = %2\n"
                           "System name:\t%3\n"
                           "Node name:\t%4\n"
                           "Release:\t%5\n"
                           "Version:\t%6\n"
                           "Machine:\t%7\n"
                           "Instance name: %8\n"
                           "Redo thread mounted by this instance: 1\n"
                           "Oracle process number: %9\n")
                .arg(beforeProcessLine(QDir::toNativeSeparators(m_path)),
                     beforeProcessLine(QDir::toNativeSeparators(home)),
                     beforeProcessLine(system.left(1).toUpper() + system.mid(1)), beforeProcessLine(host),
                     beforeProcessLine(QSysInfo::kernelVersion()),
                     beforeProcessLine(QSysInfo::prettyProductName()),
                     beforeProcessLine(QSysInfo::currentCpuArchitecture()),
                     beforeProcessLine(instanceName(m_session).toLower()), QString::number(m_session.sid()));
#ifdef Q_OS_WIN
        head += QStringLiteral("Windows process pid: %1, image: ORACLE.EXE\n\n").arg(m_session.spid());
#else
        // The host goes in unchanged here because it stands after the process number, where the
        // viewer has already found its "id:".
        head += QStringLiteral("Unix process pid: %1, image: oracle@%2 (TNS V1-V3)\n\n")
                    .arg(m_session.spid())
                    .arg(host);
#endif
    }
    const QString now = stamp();
    head += QStringLiteral("*** %1\n*** SERVICE NAME:(%2) %1\n*** SESSION ID:(%3.%4) %1\n")
                .arg(now, instanceName(m_session), QString::number(m_session.sid()),
                     QString::number(m_session.serial()));
    write(head);
}

void Tracer::write(const QString& text) {
    if (!m_file) return;
    const QByteArray bytes = text.toUtf8();
    // Flushing each time makes a full disk show up at the write that caused it.
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        // The reason is copied before the file object goes. With m_file reset the trace falls
        // silent, so a lasting fault is noted once and not for each line.
        const QString reason = m_file->errorString();
        m_file.reset();
        note(QStringLiteral("ORA-27072: File I/O error"), reason);
    }
}

// ---------------------------------------------------------------------------- cursors

void Tracer::Measure::start(EmbeddedSession& s) {
    // SQLite's counters run on for the whole connection, and the last argument 0 leaves them
    // uncleared, so the values are stored here for figures() to subtract. The clock is read last,
    // which keeps these calls out of the elapsed time.
    int current = 0, high = 0;
    sqlite3_db_status(s.db(), SQLITE_DBSTATUS_CACHE_HIT, &current, &high, 0);
    hits = current;
    sqlite3_db_status(s.db(), SQLITE_DBSTATUS_CACHE_MISS, &current, &high, 0);
    misses = current;
    cpu = platform::threadCpuMicros();
    tim = monotonicMicros();
}

QString Tracer::Measure::figures(EmbeddedSession& s, int mis, qint64 rows, bool write) const {
    // The session's page counters may have been handed to its statistics (and cleared) meanwhile.
    int current = 0, high = 0;
    sqlite3_db_status(s.db(), SQLITE_DBSTATUS_CACHE_HIT, &current, &high, 0);
    // With 500 stored and 520 now the count is 20. A present value of 12 means the counter was
    // cleared in between, so all 12 are counted.
    const qint64 h = current >= hits ? current - hits : current;
    sqlite3_db_status(s.db(), SQLITE_DBSTATUS_CACHE_MISS, &current, &high, 0);
    const qint64 m = current >= misses ? current - misses : current;
    const qint64 now = monotonicMicros();
    // Hits and misses together are the page gets: 20 hits and 3 misses give p=3 and cr=23, or p=3
    // and cu=23 for a write.
    const qint64 gets = h + m;
    return QStringLiteral("c=%1,e=%2,p=%3,cr=%4,cu=%5,mis=%6,r=%7,dep=0,og=1,tim=%8")
        .arg(std::max<qint64>(0, platform::threadCpuMicros() - cpu))
        .arg(std::max<qint64>(0, now - tim))
        .arg(m)
        .arg(write ? 0 : gets)
        .arg(write ? gets : 0)
        .arg(mis)
        .arg(rows)
        .arg(now);
}

int Tracer::number(const EmbeddedCursor& c, qint64 tim) {
    // The cursor's address is the key, so closeCursor() has to remove the entry before another
    // cursor can be made at the same address.
    if (auto it = m_numbers.constFind(&c); it != m_numbers.cend()) return *it;
    int n;
    // Numbers of closed cursors are used again, the last one freed first, before the counter moves
    // on.
    if (!m_free.empty()) {
        n = m_free.back();
        m_free.pop_back();
    } else {
        n = m_next++;
    }
    m_numbers.insert(&c, n);
    // A new number brings its PARSING IN CURSOR text with it, so a caller must call number()
    // before it writes its own line for the cursor.
    writeText(c, n, tim);
    return n;
}

void Tracer::writeText(const EmbeddedCursor& c, int n, qint64 tim) {
    // Never a password in the file.
    const QString text = maskPasswords(c.m_sql);
    // Length and hash are taken from the masked text, so they agree with what a reader sees in the
    // file. The command type is worked out from the statement as it was given.
    const quint32 hash = SessionRegistry::hashOf(text);
    const int oct = c.m_tr ? commandType(*c.m_tr, c.m_sql) : 0;
    // The statement goes in last, since a later arg call would take a "%1" inside it for a
    // placeholder. ad is the hash in eight hex digits: 255 becomes 000000ff.
    write(QStringLiteral("=====================\n"
                         "PARSING IN CURSOR #%1 len=%2 dep=0 uid=%3 oct=%4 lid=%3 tim=%5 hv=%6 ad='%7'\n"
                         "%8\nEND OF STMT\n")
              .arg(n)
              .arg(text.size())
              .arg(m_session.userId())
              .arg(oct)
              .arg(tim)
              .arg(hash)
              .arg(hash, 8, 16, QChar(u'0'))
              .arg(text));
}

void Tracer::closeCursor(const EmbeddedCursor& c) {
    const auto it = m_numbers.constFind(&c);
    // A cursor that was never numbered left no lines in this trace, so it gets no CLOSE either.
    if (it == m_numbers.cend()) return;
    const int n = *it;
    m_numbers.erase(it);
    m_free.push_back(n);
    if (!on()) return;
    // The plan's row sources, each with the rows of the cursor's last run (SQLite counts no more).
    QString out;
    if (c.m_tr) {
        const std::vector<PlanLine> plan = planOf(m_session, *c.m_tr);
        std::vector<int> children(plan.size() + 1, 0);
        for (size_t i = 0; i < plan.size(); ++i)
            out += QStringLiteral("STAT #%1 id=%2 cnt=%3 pid=%4 pos=%5 obj=%6 op='%7'\n")
                       .arg(n)
                       .arg(i + 1)
                       .arg(c.m_rows)
                       .arg(plan[i].parent)
                       .arg(++children[static_cast<size_t>(plan[i].parent)])
                       .arg(plan[i].obj)
                       .arg(plan[i].op);
    }
    out += QStringLiteral("CLOSE #%1:c=0,e=0,dep=0,type=0,tim=%2\n").arg(n).arg(monotonicMicros());
    write(out);
}

void Tracer::xctend(bool rollback, bool readOnly) {
    write(QStringLiteral("XCTEND rlbk=%1, rd_only=%2, tim=%3\n")
              .arg(rollback ? 1 : 0)
              .arg(readOnly ? 1 : 0)
              .arg(monotonicMicros()));
}

TraceExec::TraceExec(EmbeddedCursor& cursor, const std::vector<driver::Bind>& binds)
    : m_cursor(cursor), m_binds(binds) {
    Tracer& t = cursor.m_session->tracer();
    // With the trace off m_tracer stays null, which makes the other methods and the destructor
    // return at once.
    if (!t.on()) return;
    m_tracer = &t;
    m_measure.start(*cursor.m_session);
    // Kept from before the parse; ready() reports mis=1 if the session's count of hard parses has
    // risen since.
    m_hardBefore = cursor.m_session->counted(SessionRegistry::ParseCountHard);
}

void TraceExec::ready(bool parsed) {
    // Written before the statement runs: what it does meanwhile (a commit) follows in the file.
    if (!m_tracer || !m_tracer->on() || !m_cursor.m_tr) {
        // Also silences failed() and the destructor for the rest of this execution.
        m_tracer = nullptr;
        return;
    }
    EmbeddedSession& s = *m_cursor.m_session;
    Tracer& t = *m_tracer;
    // Must be read before number(), which enters the cursor and writes its text itself. Asking
    // afterwards would show the text of a new cursor twice.
    const bool known = t.m_numbers.contains(&m_cursor);
    const int n = t.number(m_cursor, m_measure.tim);
    // A cursor parsed again shows its text again.
    if (parsed && known) t.writeText(m_cursor, n, m_measure.tim);
    QString out;
    if (parsed) {
        const int mis = s.counted(SessionRegistry::ParseCountHard) > m_hardBefore ? 1 : 0;
        out += QStringLiteral("PARSE #%1:%2\n").arg(n).arg(m_measure.figures(s, mis, 0, false));
    }
    if (!m_binds.empty()) {
        out += QStringLiteral("BINDS #%1:\n").arg(n);
        for (size_t i = 0; i < m_binds.size(); ++i) {
            const driver::Bind& b = m_binds[i];
            const auto [dty, mxl] = bindType(b.type);
            // The type is padded to two digits, so 1 is written as 01. The length fills three
            // places, mxl twice and siz.
            out += QStringLiteral(" Bind#%1\n"
                                  "  oacdty=%2 mxl=%3(%3) mxlc=00 mal=00 scl=00 pre=00\n"
                                  "  oacflg=03 fl2=1000000 frm=01 csi=873 siz=%3 off=0\n")
                       .arg(i)
                       .arg(dty, 2, 10, QChar(u'0'))
                       .arg(mxl);
            out += b.value.IsNull() ? QStringLiteral("  No bind buffers allocated\n")
                                    : QStringLiteral("  value=%1\n").arg(bindValue(b));
        }
    }
    t.write(out);
    // A number of 0 or more means that an EXEC line is still owed; either failed() or the
    // destructor writes it.
    m_number = n;
    // Started anew so that the EXEC figures leave out the parse and the writing of the lines
    // above.
    m_measure.start(s);
}

void TraceExec::failed(const zu::Error& error) {
    if (!m_tracer || !m_tracer->on()) return;
    EmbeddedSession& s = *m_cursor.m_session;
    const auto* ora = dynamic_cast<const EOracleError*>(&error);
    // An EOracleError carries its code; for another error the code is worked out from the message
    // text.
    const int code = ora ? ora->ErrorCode() : EOracleError::codeOf(error.message());
    Tracer& t = *m_tracer;
    if (m_number >= 0) {
        const qint64 rows = m_cursor.m_kind == driver::StatementKind::Dml ? m_cursor.m_rows : 0;
        t.write(QStringLiteral("EXEC #%1:%2\nERROR #%1:err=%3 tim=%4\n")
                    .arg(m_number)
                    .arg(m_measure.figures(s, 0, rows, s.inTransaction()))
                    .arg(code)
                    .arg(monotonicMicros()));
        // Stops the destructor from writing a second EXEC line for the same run.
        m_number = -1;
        return;
    }
    // Not parsed: the cursor gets its number, and its text follows the error line; a later parse that
    // succeeds shows the text again.
    int n = -1;
    // The number is chosen as in number(), which cannot be called here because it would write
    // PARSING IN CURSOR for a statement that was never parsed.
    if (auto it = t.m_numbers.constFind(&m_cursor); it != t.m_numbers.cend()) {
        n = *it;
    } else if (!t.m_free.empty()) {
        n = t.m_free.back();
        t.m_free.pop_back();
    } else {
        n = t.m_next++;
    }
    t.m_numbers.insert(&m_cursor, n);
    const QString text = maskPasswords(m_cursor.m_sql);
    t.write(QStringLiteral("=====================\n"
                           "PARSE ERROR #%1:len=%2 dep=0 uid=%3 oct=%4 lid=%3 tim=%5 err=%6\n%7\n")
                .arg(n)
                .arg(text.size())
                .arg(s.userId())
                .arg(commandType(m_cursor.m_sql))
                .arg(monotonicMicros())
                .arg(code)
                .arg(text));
}

TraceExec::~TraceExec() {
    // Switched off during the call (ALTER SESSION), or the session ended: nothing more.
    if (!m_tracer || !m_tracer->on() || m_number < 0) return;
    EmbeddedSession& s = *m_cursor.m_session;
    // Only DML reports rows here; the rows of a query are counted by its FETCH lines.
    const qint64 rows = m_cursor.m_kind == driver::StatementKind::Dml ? m_cursor.m_rows : 0;
    // Inside an open transaction the page gets are shown as cu, otherwise as cr.
    m_tracer->write(
        QStringLiteral("EXEC #%1:%2\n").arg(m_number).arg(m_measure.figures(s, 0, rows, s.inTransaction())));
}

TraceFetch::TraceFetch(EmbeddedCursor& cursor) : m_cursor(cursor) {
    Tracer& t = cursor.m_session->tracer();
    if (!t.on() || !cursor.m_tr) return;
    m_tracer = &t;
    // The cursor's count runs on from fetch to fetch, so the start value is kept: 10 before and 25
    // after give r=15.
    m_rows = cursor.m_rows;
    m_measure.start(*cursor.m_session);
}

TraceFetch::~TraceFetch() {
    if (!m_tracer || !m_tracer->on()) return;
    EmbeddedSession& s = *m_cursor.m_session;
    // Worked out before number(), which may first have to write the cursor's text if the trace was
    // switched off and on since the execution. That work would otherwise count as fetch time.
    const QString figures = m_measure.figures(s, 0, m_cursor.m_rows - m_rows, false);
    const int n = m_tracer->number(m_cursor, m_measure.tim);
    m_tracer->write(QStringLiteral("FETCH #%1:%2\n").arg(n).arg(figures));
}

// ---------------------------------------------------------------------------- switches

bool mayUseDbmsSystem(EmbeddedSession& session) {
    // Either right is enough: the system privilege for any procedure, or EXECUTE granted on the
    // SYS object itself.
    return hasRight(session, "EXECUTE ANY PROCEDURE", "DBMS_SYSTEM", "EXECUTE");
}

void setSqlTraceInSession(EmbeddedSession& session, qint64 sid, qint64 serial, bool on) {
    if (sid == session.sid() && serial == session.serial()) {
        // The session's own trace switches at once. For another session only the registry is set,
        // and that session follows at its next atCall().
        session.tracer().switchOwn(on);
        return;
    }
    // The range is tested before the casts, since 4294967297 would shrink to 1 as an int and could
    // switch the trace of some other session. An unknown pair raises the same error.
    if (sid < 0 || sid > INT_MAX || serial < 0 || serial > INT_MAX ||
        !session.instance().registry().setSqlTrace(static_cast<int>(sid), static_cast<int>(serial), on))
        raiseOra(ora::noSuchSession);
}

void setOwnSqlTrace(EmbeddedSession& session, bool on) {
    // Checked before anything is switched, so a refused call leaves the trace as it was.
    if (!hasRight(session, "ALTER SESSION", nullptr, nullptr)) raiseOra(ora::insufficientPrivileges);
    session.tracer().switchOwn(on);
}

} // namespace zu::db::embedded
