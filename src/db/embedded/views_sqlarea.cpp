/*
 * Computes the rows of these views from the instance's live state each time one is read, and keeps
 * no figures between reads. Each view made in sqlAreaViews pairs a column list with a row
 * function, which gets a LiveState and adds cells to LiveRows under their column names. The row
 * functions reach the SqlArea through areaOf and join its statements with the sessions' present
 * use of them, gathered by usesOf. The statement hash is the key of that join and also goes into
 * the addresses shown, so rows of different views can be matched on it. The two cache views go one
 * step further and spread the statements' counters over the dictionary objects they use, in
 * objectUses.
 */
#include "db/embedded/formats.h"
#include "db/embedded/instance.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <QHash>
#include <map>

// The views of the shared SQL area: the statements every process ran on the instance with their counts,
// their texts in pieces, the sessions' open cursors, and the library cache as the statements use it.
namespace zu::db::embedded {

namespace {

// Makes a view that has a row function in place of a FROM text. It takes a plain function pointer,
// so a row function can capture nothing and must get all it needs from the LiveState.
SystemView live(const char* name, int since, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, since, std::move(columns), nullptr, rows};
}

// Writes the tag into the first four bytes and the index into the last four, both with the highest
// byte first. For example, tag 0x5a1 with index 0x01020304 gives 00 00 05 A1 01 02 03 04. The tag
// keeps statement and session addresses apart even when a hash equals a session number.
QByteArray address(quint32 tag, quint32 index) {
    // As V$SESSION shows its addresses: SQL_ADDRESS and SADDR lead here.
    QByteArray a(8, '\0');
    // The shifts run 24, 16, 8, 0, so the byte order doesn't depend on the machine.
    for (int i = 0; i < 4; ++i) {
        a[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xff);
        a[4 + i] = static_cast<char>((index >> (24 - 8 * i)) & 0xff);
    }
    return a;
}

// Each view that shows a statement must take its address from here, or joins on ADDRESS between
// the views would find nothing.
Value sqlAddress(quint32 hash) {
    return Value::fromRaw(address(0x5a1, hash));
}

// Local wall-clock time from the offset of now: converting each time through the time zone costs more
// than the rest of a row.
QDateTime wallClock(qint64 ms, qint64 offsetMs) {
    // The offset is already added, so the result is labelled UTC to keep Qt from shifting it a
    // second time. With an offset of two hours, 0 ms reads 02:00 on 1 January 1970.
    return QDateTime::fromMSecsSinceEpoch(ms + offsetMs, Qt::UTC);
}

// Gives a null string when isoDateUtf8 can't write the time.
QString loadTime(qint64 ms, qint64 offsetMs) {
    // There is no room for a closing zero, which is why the length of 19 is passed on below. The
    // date takes indexes 0 to 9, so index 10 holds the separator.
    char text[19]; // 'YYYY-MM-DD/HH24:MI:SS': the stored date form with another separator
    if (!isoDateUtf8(wallClock(ms, offsetMs), text)) return {};
    text[10] = '/';
    return QString::fromLatin1(text, 19);
}

// Adding one less than a chunk before the whole-number division rounds the text up to full chunks.
// If a chunk were 64 bytes, a text of 65 would count as 128, giving 640 in all; an empty text
// leaves just the 512.
qint64 sharableMem(const SqlArea::Statement& s) {
    // The entry and the chunks its text takes.
    return 512 + (s.textBytes + SqlArea::kChunkBytes - 1) / SqlArea::kChunkBytes * SqlArea::kChunkBytes;
}

// What the sessions do with each statement now: cursors open on it, calls running it.
struct Use {
    // Both start at zero, so usesOf can count up from a fresh entry, and a statement that no
    // session uses reads as zeros.
    qint64 opening = 0, executing = 0;
};

// Goes through the sessions once and collects by statement hash, so the row functions look a
// statement up instead of searching the sessions for each row. Several sessions with the same
// statement open add up in one entry.
QHash<quint32, Use> usesOf(const LiveState& state, SqlArea& area) {
    QHash<quint32, Use> out;
    for (const SessionRegistry::Session& s : state.sessions) {
        for (quint32 h : area.openCursors(s.slot, s.serial))
            ++out[h].opening;
        // The session reading the view counts as running its statement even if it isn't marked
        // active. A hash of zero means there is no statement to count.
        if ((s.active || s.sid == state.selfSid) && s.sqlHash) ++out[s.sqlHash].executing;
    }
    return out;
}

SqlArea& areaOf(const LiveState& state) {
    return state.session.instance().sqlArea();
}

// Serves both V$SQL and V$SQLAREA. The flag picks the name of the version column and adds the
// child cells, so it must be the same as the one given to statementColumns for that view.
void statementRows(const LiveState& state, LiveRows& out, bool children) {
    // Texts every row shares, made once.
    static const QString kChoose = QStringLiteral("CHOOSE"), kNo = QStringLiteral("N");
    SqlArea& area = areaOf(state);
    const QHash<quint32, Use> uses = usesOf(state, area);
    // Qt gives the offset in seconds. It is taken once, at the time of the read, and used for all
    // the rows.
    const qint64 offsetMs = QDateTime::fromMSecsSinceEpoch(state.nowMs).offsetFromUtc() * qint64(1000);
    for (const SqlArea::Statement& s : area.statements()) {
        // value() returns a zeroed Use for a hash that isn't there and, unlike operator[], adds
        // nothing to the table.
        const Use use = uses.value(s.hash);
        const auto& c = s.counters;
        const qint64 userId = s.userId;
        const Value addr = sqlAddress(s.hash);
        const QString module = s.module;
        // An empty module gets hash 0 and an empty Value in MODULE, rather than the hash of an
        // empty text.
        const qint64 moduleHash = module.isEmpty() ? 0 : qint64(SessionRegistry::hashOf(module));
        std::vector<LiveRows::Cell> cells = {
            {"SQL_TEXT", s.text.left(1000)},
            {"SHARABLE_MEM", sharableMem(s)},
            {"PERSISTENT_MEM", c[SqlArea::PersistentMem]},
            {"SORTS", c[SqlArea::Sorts]},
            {children ? "LOADED_VERSIONS" : "VERSION_COUNT", 1},
            {"OPEN_VERSIONS", use.opening ? 1 : 0},
            {"USERS_OPENING", use.opening},
            {"FETCHES", c[SqlArea::Fetches]},
            {"EXECUTIONS", c[SqlArea::Executions]},
            {"USERS_EXECUTING", use.executing},
            {"LOADS", c[SqlArea::Loads]},
            {"FIRST_LOAD_TIME", loadTime(s.firstLoadMs, offsetMs)},
            {"INVALIDATIONS", c[SqlArea::Invalidations]},
            {"PARSE_CALLS", c[SqlArea::ParseCalls]},
            {"DISK_READS", c[SqlArea::DiskReads]},
            {"BUFFER_GETS", c[SqlArea::BufferGets]},
            {"ROWS_PROCESSED", c[SqlArea::Rows]},
            {"COMMAND_TYPE", s.command},
            {"OPTIMIZER_MODE", kChoose},
            {"PARSING_USER_ID", userId},
            {"PARSING_SCHEMA_ID", userId},
            {"KEPT_VERSIONS", 0},
            {"ADDRESS", addr},
            {"HASH_VALUE", qint64(s.hash)},
            {"MODULE", module.isEmpty() ? Value() : Value(module)},
            {"MODULE_HASH", moduleHash},
            {"ACTION_HASH", 0},
            {"CPU_TIME", c[SqlArea::CpuUs]},
            {"ELAPSED_TIME", c[SqlArea::ElapsedUs]},
            {"IS_OBSOLETE", kNo},
            {"LAST_LOAD_TIME", loadTime(s.lastLoadMs, offsetMs)},
            {"LAST_ACTIVE_TIME",
             [&] {
                 const QDateTime t = wallClock(s.lastActiveMs, offsetMs);
                 return Value::fromDateTime(t.date(), t.time());
             }()},
        };
        if (children) {
            // One child per statement, its numbers those of its parent.
            cells.emplace_back("CHILD_NUMBER", 0);
            cells.emplace_back("CHILD_ADDRESS", addr);
        }
        out.add(std::move(cells));
    }
}

// This function and the next exist to fix the flag, as live accepts only a function of two
// parameters.
void sqlRows(const LiveState& state, LiveRows& out) {
    statementRows(state, out, true);
}

void sqlAreaRows(const LiveState& state, LiveRows& out) {
    statementRows(state, out, false);
}

// Cuts each text into rows of up to 64 UTF-16 units, numbered from 0. Joining the pieces in PIECE
// order gives the whole text back, and an empty text gives no row.
void textRows(const LiveState& state, LiveRows& out, bool newlines) {
    for (const SqlArea::Statement& s : areaOf(state).statements()) {
        const Value addr = sqlAddress(s.hash);
        QString text = s.text;
        if (!newlines) {
            // Each character is replaced by exactly one space, so the length and the cuts are the
            // same in both text views; a CR LF pair becomes two spaces.
            text.replace(u'\r', u' ');
            text.replace(u'\n', u' ');
        }
        // The step is a fixed 64, and the end of the body takes back what the piece didn't use. A
        // text of 100 units gives pieces of 64 and 36: after the second, at goes from 64 back to
        // 36, and the step brings it to 100, which ends the loop.
        for (qsizetype at = 0, piece = 0; at < text.size(); at += 64, ++piece) {
            // A piece never ends inside a character of two UTF-16 units.
            qsizetype n = std::min<qsizetype>(64, text.size() - at);
            // Only a full piece can cut a pair in two here, since a shorter one runs to the end of
            // the text. If unit 63 is the first half of a pair, the piece takes 63 units and the
            // next one starts at 63.
            if (n == 64 && text.at(at + n - 1).isHighSurrogate()) --n;
            out.add({{"ADDRESS", addr},
                     {"HASH_VALUE", qint64(s.hash)},
                     {"COMMAND_TYPE", s.command},
                     {"PIECE", piece},
                     {"SQL_TEXT", text.mid(at, n)}});
            // On a first piece of 63 units this makes at -1 for a moment, and the step then sets
            // it to 63. The type must therefore stay signed.
            at -= 64 - n;
        }
    }
}

void sqlTextRows(const LiveState& state, LiveRows& out) {
    textRows(state, out, false);
}

void sqlTextNewlineRows(const LiveState& state, LiveRows& out) {
    textRows(state, out, true);
}

// Gives one row for each open cursor of each session. A cursor whose statement isn't among those
// the area returns still gets its row, with a null text.
void cursorRows(const LiveState& state, LiveRows& out, bool global) {
    SqlArea& area = areaOf(state);
    QHash<quint32, QString> texts;
    // Texts are read at the first session that has a cursor open, so a read that finds none never
    // walks the statements. A flag is used because an empty table could also mean that the area
    // held no statements.
    bool loaded = false;
    for (const SessionRegistry::Session& s : state.sessions) {
        const std::vector<quint32> open = area.openCursors(s.slot, s.serial);
        if (open.empty()) continue;
        if (!loaded) {
            for (const SqlArea::Statement& st : area.statements())
                texts.insert(st.hash, st.text.left(60));
            loaded = true;
        }
        for (quint32 h : open) {
            if (global)
                out.add({{"INST_ID", 1},
                         {"SADDR", Value::fromRaw(address(0x5e55, quint32(s.sid)))},
                         {"SID", s.sid},
                         {"USER_NAME", s.username},
                         {"ADDRESS", sqlAddress(h)},
                         {"HASH_VALUE", qint64(h)},
                         {"SQL_TEXT", texts.value(h)}});
            else
                out.add({{"SADDR", Value::fromRaw(address(0x5e55, quint32(s.sid)))},
                         {"SID", s.sid},
                         {"USER_NAME", s.username},
                         {"ADDRESS", sqlAddress(h)},
                         {"HASH_VALUE", qint64(h)},
                         {"SQL_TEXT", texts.value(h)}});
        }
    }
}

void openCursorRows(const LiveState& state, LiveRows& out) {
    cursorRows(state, out, false);
}

void globalOpenCursorRows(const LiveState& state, LiveRows& out) {
    cursorRows(state, out, true);
}

// ---------------------------------------------------------------------------- the library cache

// How the statements use one object of the dictionary.
struct ObjectUse {
    // Set as soon as an entry is made in objectUses, so the readers of the map use it without a
    // null check.
    const ObjectInfo* object = nullptr;
    // These figures are sums over the statements that use the object and feed V$LIBRARYCACHE;
    // V$DB_OBJECT_CACHE takes only the invalidations from them.
    qint64 gets = 0, getMisses = 0, pins = 0, pinMisses = 0, reloads = 0, invalidations = 0;
    // Here loads is the highest count of a single statement, not a sum. The last two come from
    // what sessions do now, and running is what V$DB_OBJECT_CACHE shows as PINS, not the pins
    // above.
    qint64 loads = 0, executions = 0, locks = 0, running = 0;
};

// All types but the two named fall under the last return, packages included. A name returned here
// must also be in the list in libraryCacheRows, or its totals would be gathered but never shown.
const char* namespaceOf(const QString& type) {
    if (type == u"PACKAGE BODY") return "BODY";
    if (type == u"TRIGGER") return "TRIGGER";
    return "TABLE/PROCEDURE";
}

// Each object the statements in the area use, with what the statements counted; a package brings its
// body, a table that a DML statement changes its triggers.
std::map<qint64, ObjectUse> objectUses(const LiveState& state, const std::vector<SqlArea::Statement>& all,
                                       const QHash<quint32, Use>& uses) {
    const auto catalog = state.session.catalog();
    // Ordered by object id, so the rows of V$DB_OBJECT_CACHE come out in that order.
    std::map<qint64, ObjectUse> out;
    for (const SqlArea::Statement& s : all) {
        const auto& c = s.counters;
        const Use use = uses.value(s.hash);
        auto count = [&](const ObjectInfo* o) {
            // Lets callers pass a lookup result straight in, such as the body of a package that
            // has none.
            if (!o) return;
            ObjectUse& u = out[o->id];
            u.object = o;
            u.gets += c[SqlArea::ParseCalls];
            // A statement can have more loads than parse calls or executions, so misses are capped
            // and the hits worked out later can't go below zero. With 3 loads, 10 parse calls and
            // 2 executions, this adds 10 gets with 3 misses and 2 pins with 2 misses.
            u.getMisses += std::min(c[SqlArea::Loads], c[SqlArea::ParseCalls]);
            u.pins += c[SqlArea::Executions];
            u.pinMisses += std::min(c[SqlArea::Loads], c[SqlArea::Executions]);
            // The first load isn't a reload: 3 loads add 2, while 0 or 1 add nothing.
            u.reloads += std::max<qint64>(0, c[SqlArea::Loads] - 1);
            u.invalidations += c[SqlArea::Invalidations];
            u.loads = std::max(u.loads, c[SqlArea::Loads]);
            u.executions += c[SqlArea::Executions];
            u.locks += use.opening;
            u.running += use.executing;
        };
        // Only statements with one of these command numbers bring in the triggers of their tables.
        const bool changes = s.command == 2 || s.command == 6 || s.command == 7 || s.command == 189;
        for (qint64 id : s.objects) {
            // An id the catalog doesn't find is skipped, and so are indexes, which leaves the
            // INDEX row of V$LIBRARYCACHE at zero.
            const ObjectInfo* o = catalog->byId(id);
            if (!o || o->type == u"INDEX") continue;
            count(o);
            if (o->type == u"PACKAGE")
                count(catalog->object(o->owner, o->name, QStringLiteral("PACKAGE BODY")));
            if (changes && o->type == u"TABLE")
                for (const ObjectInfo* t : catalog->triggersOf(*o))
                    count(t);
        }
    }
    return out;
}

// Adds up SQL AREA from the statements themselves and the other namespaces from the objects they
// use. One statement therefore counts in several rows: in its own and in that of each object it
// touches.
void libraryCacheRows(const LiveState& state, LiveRows& out) {
    SqlArea& area = areaOf(state);
    const std::vector<SqlArea::Statement> all = area.statements(false);
    struct Totals {
        qint64 gets = 0, getMisses = 0, pins = 0, pinMisses = 0, reloads = 0, invalidations = 0;
    };
    std::map<QString, Totals> spaces;
    // The reference stays good while the loop over the objects adds further namespaces, because a
    // std::map doesn't move its entries. A QHash in its place would not promise that.
    Totals& sql = spaces[QStringLiteral("SQL AREA")];
    // Statements that left the area count too.
    const SqlArea::Counters gone = area.evictedTotals();
    // The totals start from the evicted statements, and the loop below adds the present ones.
    // Reloads start at zero, since a sum of loads doesn't tell how many of them were first loads.
    sql.gets = gone[SqlArea::ParseCalls];
    sql.getMisses = std::min(gone[SqlArea::Loads], gone[SqlArea::ParseCalls]);
    sql.pins = gone[SqlArea::Executions];
    sql.pinMisses = std::min(gone[SqlArea::Loads], gone[SqlArea::Executions]);
    sql.invalidations = gone[SqlArea::Invalidations];
    for (const SqlArea::Statement& s : all) {
        const auto& c = s.counters;
        sql.gets += c[SqlArea::ParseCalls];
        sql.getMisses += std::min(c[SqlArea::Loads], c[SqlArea::ParseCalls]);
        sql.pins += c[SqlArea::Executions];
        sql.pinMisses += std::min(c[SqlArea::Loads], c[SqlArea::Executions]);
        sql.reloads += std::max<qint64>(0, c[SqlArea::Loads] - 1);
        sql.invalidations += c[SqlArea::Invalidations];
    }
    // The map that objectUses returns lives until the loop ends, so the entries can be bound by
    // reference.
    for (const auto& [id, u] : objectUses(state, all, usesOf(state, area))) {
        Totals& t = spaces[QLatin1String(namespaceOf(u.object->type))];
        t.gets += u.gets;
        t.getMisses += u.getMisses;
        t.pins += u.pins;
        t.pinMisses += u.pinMisses;
        t.reloads += u.reloads;
        t.invalidations += u.invalidations;
    }
    // These names fix which rows appear and in what order, whatever the statements use.
    static const char* const names[] = {"SQL AREA",    "TABLE/PROCEDURE", "BODY",     "TRIGGER",
                                        "INDEX",       "CLUSTER",         "OBJECT",   "PIPE",
                                        "JAVA SOURCE", "JAVA RESOURCE",   "JAVA DATA"};
    // A namespace without any gets or pins shows a ratio of 1, which also avoids dividing by zero.
    // With 10 gets and 3 misses the ratio is 0.7.
    auto ratio = [](qint64 hits, qint64 all) { return all ? double(hits) / double(all) : 1.0; };
    for (const char* name : names) {
        // Looking up a name that gathered nothing makes an entry of zeros, so each name still gets
        // a full row.
        const Totals t = spaces[QLatin1String(name)];
        const qint64 getHits = t.gets - t.getMisses, pinHits = t.pins - t.pinMisses;
        out.add({{"NAMESPACE", name},
                 {"GETS", t.gets},
                 {"GETHITS", getHits},
                 {"GETHITRATIO", ratio(getHits, t.gets)},
                 {"PINS", t.pins},
                 {"PINHITS", pinHits},
                 {"PINHITRATIO", ratio(pinHits, t.pins)},
                 {"RELOADS", t.reloads},
                 {"INVALIDATIONS", t.invalidations},
                 {"DLM_LOCK_REQUESTS", 0},
                 {"DLM_PIN_REQUESTS", 0},
                 {"DLM_PIN_RELEASES", 0},
                 {"DLM_INVALIDATION_REQUESTS", 0},
                 {"DLM_INVALIDATIONS", 0}});
    }
}

// Adds the dictionary objects first, then one CURSOR row for each statement. Both parts use the
// same list of statements and the same uses, so their figures belong together.
void objectCacheRows(const LiveState& state, LiveRows& out) {
    SqlArea& area = areaOf(state);
    const std::vector<SqlArea::Statement> all = area.statements();
    const QHash<quint32, Use> uses = usesOf(state, area);
    for (const auto& [id, u] : objectUses(state, all, uses)) {
        // SHARABLE_MEM below is worked out from the column count: a table of 5 columns shows 1024
        // + 128 * 5 = 1664.
        const ObjectInfo& o = *u.object;
        out.add({{"OWNER", o.owner},
                 {"NAME", o.name},
                 {"NAMESPACE", namespaceOf(o.type)},
                 {"TYPE", o.type},
                 {"SHARABLE_MEM", qint64(1024 + 128 * o.columns.size())},
                 {"LOADS", u.loads},
                 {"EXECUTIONS", u.executions},
                 {"LOCKS", u.locks},
                 {"PINS", u.running},
                 {"KEPT", "NO"},
                 {"CHILD_LATCH", 0},
                 {"INVALIDATIONS", u.invalidations}});
    }
    // The statements themselves, owned by the user that parsed them.
    QHash<qint64, QString> users;
    {
        // The block ends the query's life before the statement rows are built.
        Stmt s(state.session.db(), "SELECT user_id, username FROM zdb_users");
        // SYS is entered under 0 whatever its stored id, so statements with user id 0 show SYS as
        // their owner.
        while (s.step())
            users.insert(s.text(1) == u"SYS" ? 0 : s.int64(0), s.text(1));
    }
    for (const SqlArea::Statement& s : all) {
        // An owner whose id isn't in the table of users comes out as a null string; the statement
        // keeps its row.
        const Use use = uses.value(s.hash);
        const auto& c = s.counters;
        out.add({{"OWNER", users.value(s.userId)},
                 {"NAME", s.text.left(1000)},
                 {"NAMESPACE", "CURSOR"},
                 {"TYPE", "CURSOR"},
                 {"SHARABLE_MEM", sharableMem(s)},
                 {"LOADS", c[SqlArea::Loads]},
                 {"EXECUTIONS", c[SqlArea::Executions]},
                 {"LOCKS", use.opening},
                 {"PINS", use.executing},
                 {"KEPT", "NO"},
                 {"CHILD_LATCH", 0},
                 {"INVALIDATIONS", c[SqlArea::Invalidations]}});
    }
}

// The expressions are null because statementRows supplies the values by column name. A column
// renamed here must be renamed there too.
std::vector<ViewColumn> statementColumns(bool children) {
    std::vector<ViewColumn> out = {
        {"SQL_TEXT", "VARCHAR2(1000)", nullptr},
        {"SHARABLE_MEM", "NUMBER", nullptr},
        {"PERSISTENT_MEM", "NUMBER", nullptr},
        {"SORTS", "NUMBER", nullptr},
        {children ? "LOADED_VERSIONS" : "VERSION_COUNT", "NUMBER", nullptr},
        {"OPEN_VERSIONS", "NUMBER", nullptr},
        {"USERS_OPENING", "NUMBER", nullptr},
        {"FETCHES", "NUMBER", nullptr},
        {"EXECUTIONS", "NUMBER", nullptr},
        {"USERS_EXECUTING", "NUMBER", nullptr},
        {"LOADS", "NUMBER", nullptr},
        {"FIRST_LOAD_TIME", "VARCHAR2(19)", nullptr},
        {"INVALIDATIONS", "NUMBER", nullptr},
        {"PARSE_CALLS", "NUMBER", nullptr},
        {"DISK_READS", "NUMBER", nullptr},
        {"BUFFER_GETS", "NUMBER", nullptr},
        {"ROWS_PROCESSED", "NUMBER", nullptr},
        {"COMMAND_TYPE", "NUMBER", nullptr},
        {"OPTIMIZER_MODE", "VARCHAR2(10)", nullptr},
        {"PARSING_USER_ID", "NUMBER", nullptr},
        {"PARSING_SCHEMA_ID", "NUMBER", nullptr},
        {"KEPT_VERSIONS", "NUMBER", nullptr},
        {"ADDRESS", "RAW(8)", nullptr},
        {"HASH_VALUE", "NUMBER", nullptr},
        {"MODULE", "VARCHAR2(64)", nullptr},
        {"MODULE_HASH", "NUMBER", nullptr},
        {"ACTION", "VARCHAR2(64)", nullptr},
        {"ACTION_HASH", "NUMBER", nullptr},
        {"CPU_TIME", "NUMBER", nullptr},
        {"ELAPSED_TIME", "NUMBER", nullptr},
        {"IS_OBSOLETE", "VARCHAR2(1)", nullptr},
        {"LAST_LOAD_TIME", "VARCHAR2(19)", nullptr},
        {"LAST_ACTIVE_TIME", "DATE", nullptr},
    };
    // Placed last, so the two views have their other columns at the same positions.
    if (children) {
        out.push_back({"CHILD_NUMBER", "NUMBER", nullptr});
        out.push_back({"CHILD_ADDRESS", "RAW(8)", nullptr});
    }
    return out;
}

// Shared by both text views. The 64 of SQL_TEXT is the piece length that textRows cuts to, so the
// two must change together.
std::vector<ViewColumn> textColumns() {
    return {
        {"ADDRESS", "RAW(8)", nullptr},        {"HASH_VALUE", "NUMBER", nullptr},
        {"COMMAND_TYPE", "NUMBER", nullptr},   {"PIECE", "NUMBER", nullptr},
        {"SQL_TEXT", "VARCHAR2(64)", nullptr},
    };
}

// The flag must match the one that the view's row function passes to cursorRows, which fills
// INST_ID only for the global view.
std::vector<ViewColumn> cursorColumns(bool global) {
    std::vector<ViewColumn> out;
    if (global) out.push_back({"INST_ID", "NUMBER", nullptr});
    // SQL_TEXT is 60 wide here because cursorRows keeps the first 60 units of each text.
    for (ViewColumn c : std::initializer_list<ViewColumn>{
             {"SADDR", "RAW(8)", nullptr},
             {"SID", "NUMBER", nullptr},
             {"USER_NAME", "VARCHAR2(30)", nullptr},
             {"ADDRESS", "RAW(8)", nullptr},
             {"HASH_VALUE", "NUMBER", nullptr},
             {"SQL_TEXT", "VARCHAR2(60)", nullptr},
         })
        out.push_back(c);
    return out;
}

} // namespace

// Each entry must pair a column list with the row function made for it: true goes with sqlRows and
// globalOpenCursorRows, false with sqlAreaRows and openCursorRows. The compiler can't check this,
// as all the row functions have the same type.
std::vector<SystemView> sqlAreaViews() {
    return {
        live("V$SQL", 19, statementColumns(true), sqlRows),
        live("V$SQLAREA", 19, statementColumns(false), sqlAreaRows),
        live("V$SQLTEXT", 13, textColumns(), sqlTextRows),
        live("V$SQLTEXT_WITH_NEWLINES", 13, textColumns(), sqlTextNewlineRows),
        live("V$OPEN_CURSOR", 13, cursorColumns(false), openCursorRows),
        live("GV$OPEN_CURSOR", 13, cursorColumns(true), globalOpenCursorRows),
        live("V$LIBRARYCACHE", 13,
             {
                 {"NAMESPACE", "VARCHAR2(15)", nullptr},
                 {"GETS", "NUMBER", nullptr},
                 {"GETHITS", "NUMBER", nullptr},
                 {"GETHITRATIO", "NUMBER", nullptr},
                 {"PINS", "NUMBER", nullptr},
                 {"PINHITS", "NUMBER", nullptr},
                 {"PINHITRATIO", "NUMBER", nullptr},
                 {"RELOADS", "NUMBER", nullptr},
                 {"INVALIDATIONS", "NUMBER", nullptr},
                 {"DLM_LOCK_REQUESTS", "NUMBER", nullptr},
                 {"DLM_PIN_REQUESTS", "NUMBER", nullptr},
                 {"DLM_PIN_RELEASES", "NUMBER", nullptr},
                 {"DLM_INVALIDATION_REQUESTS", "NUMBER", nullptr},
                 {"DLM_INVALIDATIONS", "NUMBER", nullptr},
             },
             libraryCacheRows),
        live("V$DB_OBJECT_CACHE", 13,
             {
                 {"OWNER", "VARCHAR2(64)", nullptr},
                 {"NAME", "VARCHAR2(1000)", nullptr},
                 {"DB_LINK", "VARCHAR2(64)", nullptr},
                 {"NAMESPACE", "VARCHAR2(28)", nullptr},
                 {"TYPE", "VARCHAR2(28)", nullptr},
                 {"SHARABLE_MEM", "NUMBER", nullptr},
                 {"LOADS", "NUMBER", nullptr},
                 {"EXECUTIONS", "NUMBER", nullptr},
                 {"LOCKS", "NUMBER", nullptr},
                 {"PINS", "NUMBER", nullptr},
                 {"KEPT", "VARCHAR2(3)", nullptr},
                 {"CHILD_LATCH", "NUMBER", nullptr},
                 {"INVALIDATIONS", "NUMBER", nullptr},
             },
             objectCacheRows),
    };
}

} // namespace zu::db::embedded
