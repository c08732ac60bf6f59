// What a session gives the shared SQL area: its statements with their counts, its open cursors, and the
// objects its DDL changes.
#include "db/core/display.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlarea.h"

#include <QHash>
#include <chrono>

namespace zu::db::embedded {

namespace {

// Read from the steady clock, so a change of the system time cannot distort an elapsed time. Only
// the difference of two readings means something.
qint64 steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Skips blanks and comments from i.
qsizetype skipBlanks(const QString& s, qsizetype i) {
    // Goes round again after each comment, since blanks or another comment may follow it. The
    // result may be s.size(), so callers check it before they read a character; an unclosed block
    // comment also ends there.
    for (;;) {
        while (i < s.size() && s[i].isSpace())
            ++i;
        if (s.mid(i, 2) == u"--") {
            while (i < s.size() && s[i] != u'\n')
                ++i;
        } else if (s.mid(i, 2) == u"/*") {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
        } else {
            return i;
        }
    }
}

// The first words of a statement, upper-case, blanks, comments and opening parentheses skipped.
QStringList leadingWords(const QString& sql, int count) {
    // May return fewer words than asked for: it stops at the first character that is neither
    // skipped nor part of a word, such as a double quote. Callers therefore read the later words
    // with value(), which gives an empty string for a missing one.
    QStringList out;
    qsizetype i = 0;
    while (out.size() < count) {
        i = skipBlanks(sql, i);
        while (i < sql.size() && sql[i] == u'(')
            i = skipBlanks(sql, i + 1);
        qsizetype j = i;
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
            ++j;
        if (j == i) break;
        out << sql.mid(i, j - i).toUpper();
        i = j;
    }
    return out;
}

bool isIdentStart(QChar c) {
    return c.isLetter();
}
bool isIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// The dictionary objects a statement names: each name, dotted or not, looked up as Oracle resolves it
// (the schema's own object, then a public synonym); a synonym counts with what it names.
std::vector<qint64> objectsNamed(const Catalog& catalog, const QString& user, const QString& sql) {
    // Scans the text without parsing it, so any name that resolves to an object is noted, whatever
    // its role in the statement. Names that resolve to nothing are passed over, and the scan ends
    // once kMaxObjects ids are collected.
    std::vector<qint64> out;
    auto note = [&](const ObjectInfo* o) {
        // Two rounds at most: the object itself, then what it names if it is a synonym. A synonym
        // that leads to another synonym is followed no further, so a cycle cannot hang the loop.
        for (int step = 0; o && step < 2; ++step) {
            if (std::find(out.begin(), out.end(), o->id) == out.end() &&
                out.size() < size_t(SqlArea::kMaxObjects))
                out.push_back(o->id);
            o = o->type == u"SYNONYM" ? catalog.resolveSynonym(o) : nullptr;
        }
    };
    qsizetype i = 0;
    while (i < sql.size() && out.size() < size_t(SqlArea::kMaxObjects)) {
        i = skipBlanks(sql, i);
        if (i >= sql.size()) break;
        const QChar c = sql[i];
        // A doubled quote needs no case of its own: 'it''s' is skipped as two literals side by
        // side.
        if (c == u'\'') {
            const qsizetype end = sql.indexOf(u'\'', i + 1);
            i = end < 0 ? sql.size() : end + 1;
            continue;
        }
        if (!isIdentStart(c) && c != u'"') {
            ++i;
            continue;
        }
        // A dotted name: up to three parts.
        QStringList parts;
        // The dot is taken only when a name follows, so T.* stops after T. Reading the third part
        // of S.T.C here keeps C from being looked up as a name of its own.
        for (;;) {
            QString part;
            if (i < sql.size() && sql[i] == u'"') {
                const qsizetype end = sql.indexOf(u'"', i + 1);
                if (end < 0) {
                    i = sql.size();
                    break;
                }
                part = sql.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype start = i;
                while (i < sql.size() && isIdentPart(sql[i]))
                    ++i;
                part = sql.mid(start, i - start).toUpper();
            }
            parts << part;
            if (parts.size() < 3 && i + 1 < sql.size() && sql[i] == u'.' &&
                (isIdentStart(sql[i + 1]) || sql[i + 1] == u'"')) {
                ++i;
                continue;
            }
            break;
        }
        if (parts.isEmpty() || parts[0].isEmpty()) continue;
        // A dotted name is tried as owner and object first. If EMP.ENAME is no such pair, EMP
        // alone is looked up below, which covers a column qualified by its table.
        if (parts.size() >= 2) {
            if (const ObjectInfo* o = catalog.object(parts[0], parts[1])) {
                note(o);
                continue;
            }
        }
        const ObjectInfo* o = catalog.object(user, parts[0]);
        // PUBLIC comes second, so the user's own object hides a public synonym of the same name.
        if (!o) o = catalog.object(QStringLiteral("PUBLIC"), parts[0]);
        note(o);
    }
    return out;
}

// Resolves a name the parser has already split. Unlike objectsNamed it does not fall back to
// PUBLIC: a single name is sought there only when isPublic says so, and an explicit owner
// overrides that flag. No name gives null.
const ObjectInfo* named(const Catalog& catalog, const QString& user, const std::vector<ast::Ident>& name,
                        bool isPublic = false) {
    if (name.empty()) return nullptr;
    if (name.size() >= 2) return catalog.object(name[0].name, name[1].name);
    return catalog.object(isPublic ? QStringLiteral("PUBLIC") : user, name[0].name);
}

} // namespace

// Gives the command number for a statement text, 0 when it is not recognised. Leading comments and
// parentheses do not count, so a query in parentheses is still 3.
int commandType(const QString& sql) {
    // Every call asks: the first word is compared in place, more words are read only for DDL.
    qsizetype i = skipBlanks(sql, 0);
    while (i < sql.size() && sql[i] == u'(')
        i = skipBlanks(sql, i + 1);
    qsizetype j = i;
    while (j < sql.size() && sql[j].isLetter())
        ++j;
    const QStringView first = QStringView(sql).mid(i, j - i);
    static const struct {
        const char* word;
        int command;
    } simple[] = {
        {"SELECT", 3},    {"INSERT", 2},     {"UPDATE", 6},    {"DELETE", 7},   {"BEGIN", 47},
        {"DECLARE", 47},  {"WITH", 3},       {"MERGE", 189},   {"CALL", 170},   {"COMMIT", 44},
        {"ROLLBACK", 45}, {"SAVEPOINT", 46}, {"GRANT", 17},    {"REVOKE", 18},  {"LOCK", 26},
        {"COMMENT", 29},  {"EXPLAIN", 50},   {"TRUNCATE", 85}, {"ANALYZE", 62},
    };
    // Whole words are compared: first ends at the first character that is not a letter, so
    // select*from matches SELECT but SELECTED does not.
    for (const auto& c : simple)
        if (first.compare(QLatin1String(c.word), Qt::CaseInsensitive) == 0) return c.command;
    // Five words are just enough for CREATE OR REPLACE PACKAGE BODY: k stops at 3 on PACKAGE, the
    // word at 4 is BODY, and the result is 94 + 3 = 97.
    const QStringList w = leadingWords(sql, 5);
    if (w.isEmpty()) return 0;
    if (w[0] == u"SET") return w.value(1) == u"ROLE" ? 55 : 48;
    if (w[0] != u"CREATE" && w[0] != u"DROP" && w[0] != u"ALTER") return 0;
    // The kind of object: after OR REPLACE, PUBLIC, UNIQUE, BITMAP, GLOBAL TEMPORARY.
    qsizetype k = 1;
    static const QStringList skipped = {QStringLiteral("OR"),       QStringLiteral("REPLACE"),
                                        QStringLiteral("PUBLIC"),   QStringLiteral("UNIQUE"),
                                        QStringLiteral("BITMAP"),   QStringLiteral("GLOBAL"),
                                        QStringLiteral("TEMPORARY")};
    // If the words run out here, kind becomes empty, matches no entry and the result is 0.
    while (k < w.size() && skipped.contains(w[k]))
        ++k;
    const QString kind = w.value(k);
    const bool body = kind == u"PACKAGE" && w.value(k + 1) == u"BODY";
    struct Kind {
        const char* name;
        int create, drop, alter;
    };
    // A 0 marks a pair without a number, such as ALTER VIEW; the caller cannot tell it from an
    // unknown statement.
    static const Kind kinds[] = {
        {"TABLE", 1, 12, 15},    {"INDEX", 9, 10, 11},     {"SEQUENCE", 13, 16, 14},
        {"SYNONYM", 19, 20, 0},  {"VIEW", 21, 22, 0},      {"PROCEDURE", 24, 68, 25},
        {"TRIGGER", 59, 61, 60}, {"FUNCTION", 91, 93, 92}, {"PACKAGE", 94, 96, 95},
        {"USER", 51, 53, 43},    {"ROLE", 52, 54, 0},      {"SESSION", 0, 0, 42},
        {"SYSTEM", 0, 0, 49},    {"DATABASE", 0, 0, 35},
    };
    for (const Kind& kd : kinds) {
        if (kind != QLatin1String(kd.name)) continue;
        const int base = w[0] == u"CREATE" ? kd.create : w[0] == u"DROP" ? kd.drop : kd.alter;
        return body && base ? base + 3 : base; // PACKAGE BODY: 97, 99, 98
    }
    return 0;
}

// beginCall must have set m_callShown and m_callHash before this, as the text and its hash go to
// the area together. The start time and the Ref stored here are what statementEnded later works
// with.
void EmbeddedSession::statementStarted(int command) {
    SqlArea& area = m_instance->sqlArea();
    const QString text = m_callShown; // masked: every process reads the area
    SqlArea::Load load;
    load.userId = m_user == u"SYS" ? 0 : m_live.userId; // SYS is user 0 in Oracle's views
    load.command = command;
    // Module and objects are passed as functions, so the registry lookup and the scan of the text
    // happen only if they are called. Both capture by reference, objects even the local text, so
    // they must not be kept after executed returns.
    load.module = [&] {
        const auto live = m_instance->registry().session(m_live.slot);
        return live ? live->module : QString();
    };
    load.objects = [&] { return objectsNamed(*catalog(), m_user, text); };
    m_callStartUs = steadyMicros();
    // The Ref from the last run of this hash goes in, a default one if there is none, and the
    // returned Ref takes its place in m_areaRefs.
    m_callStatement = area.executed(text, m_callHash, m_areaRefs.value(m_callHash), load);
    // Bounds the map for a session that runs ever new texts: it is emptied whole, before the
    // insert, so it never holds more than 4097 entries. Only remembered Refs are lost;
    // m_callStatement keeps the current one.
    if (m_areaRefs.size() > 4096) m_areaRefs.clear();
    m_areaRefs.insert(m_callHash, m_callStatement);
}

// endCall runs gatherStats first, because the page counts of the call reach m_stats only there.
void EmbeddedSession::statementEnded(qint64 rows, qint64 cpuUs) {
    SqlArea::Counters c{};
    c[SqlArea::Rows] = rows;
    // gatherStats books pages under one of the two kinds, depending on whether a transaction is
    // open, so their sum is the total. With 90 cache hits and 10 misses it adds 100 here and 10 to
    // the disk reads.
    c[SqlArea::BufferGets] = m_stats[SessionRegistry::ConsistentGets] + m_stats[SessionRegistry::DbBlockGets];
    c[SqlArea::DiskReads] = m_stats[SessionRegistry::PhysicalReads];
    c[SqlArea::Sorts] = m_stats[SessionRegistry::SortsMemory];
    c[SqlArea::CpuUs] = cpuUs;
    c[SqlArea::ElapsedUs] = steadyMicros() - m_callStartUs;
    m_instance->sqlArea().add(m_callStatement, c);
}

// For a cursor read after its call has ended. publishStats has already added the rows, so they are
// left out here lest they count twice; the time counters stay zero. The statement is a parameter
// because m_callStatement may belong to a later call by now.
void EmbeddedSession::statementRead(SqlArea::Ref statement) {
    SqlArea::Counters c{};
    c[SqlArea::BufferGets] = m_stats[SessionRegistry::ConsistentGets] + m_stats[SessionRegistry::DbBlockGets];
    c[SqlArea::DiskReads] = m_stats[SessionRegistry::PhysicalReads];
    c[SqlArea::Sorts] = m_stats[SessionRegistry::SortsMemory];
    m_instance->sqlArea().add(statement, c);
}

// Files the cursor under m_callHash, so it must run before the next beginCall replaces that hash.
// The result has to be handed back to cursorClosed; -1 means nothing was registered, and
// cursorClosed ignores it.
int EmbeddedSession::cursorOpened() {
    if (m_live.slot < 0) return -1;
    return m_instance->sqlArea().cursorOpened(m_live.slot, m_callHash);
}

void EmbeddedSession::cursorClosed(int place) {
    if (m_live.slot < 0 || place < 0) return;
    m_instance->sqlArea().cursorClosed(m_live.slot, place);
}

// Finds the id of the object a DDL statement touches, 0 for none. Indexes and triggers count as
// their table. The answer depends on the catalog at the time of the call: a dropped object is
// found only while it is still listed there.
qint64 EmbeddedSession::ddlObject(const ast::Statement& statement) {
    const auto cat = catalog();
    const ObjectInfo* o = nullptr;
    // Leads from an index or trigger to its table. Null stays null, an object without a table name
    // is returned itself, and a table that the catalog does not list gives null, hence 0 in the
    // end.
    auto tableOf = [&](const ObjectInfo* x) {
        return x && !x->tableName.isEmpty() ? cat->object(x->tableOwner, x->tableName) : x;
    };
    if (const auto* s = std::get_if<ast::CreateTableStmt>(&statement))
        o = named(*cat, m_user, s->name);
    else if (const auto* s = std::get_if<ast::CreateIndexStmt>(&statement))
        o = named(*cat, m_user, s->table);
    else if (const auto* s = std::get_if<ast::CreateViewStmt>(&statement))
        o = named(*cat, m_user, s->name);
    else if (const auto* s = std::get_if<ast::CreateSequenceStmt>(&statement))
        o = named(*cat, m_user, s->name);
    else if (const auto* s = std::get_if<ast::CreateSynonymStmt>(&statement))
        o = named(*cat, m_user, s->name, s->isPublic);
    else if (const auto* s = std::get_if<ast::CreateStoredStmt>(&statement))
        o = s->table.empty() ? named(*cat, m_user, s->name) : named(*cat, m_user, s->table);
    else if (const auto* s = std::get_if<ast::AlterTableStmt>(&statement))
        o = named(*cat, m_user, s->name);
    else if (const auto* s = std::get_if<ast::TruncateStmt>(&statement))
        o = named(*cat, m_user, s->table);
    else if (const auto* s = std::get_if<ast::GrantStmt>(&statement))
        o = named(*cat, m_user, s->object);
    else if (const auto* s = std::get_if<ast::AlterTriggerStmt>(&statement)) {
        const auto& n = s->name;
        if (!n.empty()) o = tableOf(cat->trigger(n.size() >= 2 ? n[0].name : m_user, n.back().name));
    } else if (const auto* s = std::get_if<ast::DropStmt>(&statement)) {
        const auto& n = s->name;
        // A written owner wins over PUBLIC, and PUBLIC over the current user. Users and roles are
        // not looked up at all below and give 0.
        const QString owner = n.size() >= 2 ? n[0].name : s->isPublic ? QStringLiteral("PUBLIC") : m_user;
        if (n.empty())
            o = nullptr;
        else if (s->type == u"INDEX")
            o = tableOf(cat->index(owner, n.back().name));
        else if (s->type == u"TRIGGER")
            o = tableOf(cat->trigger(owner, n.back().name));
        else if (s->type != u"USER" && s->type != u"ROLE")
            o = cat->object(owner, n.back().name);
    }
    return o ? o->id : 0;
}

} // namespace zu::db::embedded
