/*
 * Holds the definitions of the system views and serves the live ones to SQLite as virtual tables.
 * registry() gathers the definitions once, on first use, and the lookups read from it.
 * registerLiveViews() gives a connection one module per live view; from then on SQLite drives the
 * callbacks: liveConnect declares the columns, liveOpen makes a cursor, liveFilter fetches the
 * rows from the session, and liveEof, liveColumn and liveNext step through them. LiveRows::add()
 * puts the cells of a row in the order of the view's columns, the same order that liveConnect
 * declares.
 */
#include "db/embedded/views.h"

#include "db/embedded/cursor.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"

#include <QHash>
#include <QRegularExpression>
#include <cstring>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

struct Registry {
    std::vector<SystemView> all;
    QHash<QString, const SystemView*> byName;
    int version = 0;
};

const Registry& registry() {
    static const Registry r = [] {
        Registry out;
        for (std::vector<SystemView> part :
             {dictionaryViews(), liveViews(), catalogViews(), lockViews(), sqlAreaViews(), jobViews(),
              securityViews(), storageViews(), adminViews(), privilegeViews()})
            for (SystemView& v : part)
                out.all.push_back(std::move(v));
        // A second pass, because push_back in the first may move the elements and leave earlier
        // pointers dangling. Returning out keeps the pointers valid, since a moved vector keeps
        // its buffer; a copied one would not.
        for (const SystemView& v : out.all) {
            if (out.byName.contains(QLatin1String(v.name)))
                throw zu::Error(QStringLiteral("The view %1 is defined twice").arg(QLatin1String(v.name)));
            out.byName.insert(QLatin1String(v.name), &v);
            out.version = std::max(out.version, v.since);
        }
        return out;
    }();
    return r;
}

// "VARCHAR2(30)" -> VARCHAR2, 30; "NUMBER(10,2)" -> NUMBER, 22, 10, 2.
SqlType typeOf(const char* text) {
    // A text that does not match leaves the name empty and ends in the last branch with length
    // 4000. NUMBER without parentheses keeps precision and scale at -1.
    static const QRegularExpression re(QStringLiteral(R"(^([A-Z0-9 ]+?)(?:\((\d+)(?:,(\d+))?\))?$)"));
    const auto m = re.match(QLatin1String(text));
    const QString name = m.captured(1);
    int length = 0, precision = -1, scale = -1;
    if (name == u"NUMBER") {
        length = 22;
        if (m.hasCaptured(2)) precision = m.captured(2).toInt();
        if (m.hasCaptured(3)) scale = m.captured(3).toInt();
    } else if (name == u"DATE") {
        length = 7;
    } else if (name == u"LONG") {
        length = 0;
    } else {
        length = m.hasCaptured(2) ? m.captured(2).toInt() : 4000;
    }
    return sqlTypeFromDictionary(name, length, precision, scale);
}

// ---------------------------------------------------------------------------- live views as virtual tables

// A live view on one connection. SQLite knows it by the name the translator writes ("SYS.V$SESSION") as
// an eponymous virtual table, so nothing is created in the instance for it.
struct LiveModule {
    const SystemView* view;
    // Not owned; liveFilter calls it, so it must stay alive while the connection can run queries.
    EmbeddedSession* session;
};

struct LiveTable : sqlite3_vtab {
    LiveModule* module = nullptr;
};

struct LiveCursor : sqlite3_vtab_cursor {
    // Shared, so the rows stay alive while this cursor reads them; null until liveFilter has
    // succeeded.
    std::shared_ptr<const LiveRows> rows;
    size_t at = 0;
};

// A text handed to SQLite in a buffer SQLite then owns: neither side copies it again. Marked as ending in
// a zero (length -1) unless it holds one, so that reading it as text does not copy it either.
void resultText(sqlite3_context* ctx, QStringView text) {
    const qsizetype n = text.size();
    // A UTF-16 unit takes at most 3 bytes of UTF-8, and a surrogate pair takes 4 for its two
    // units, so 3n + 1 holds any text and the final zero: for "é€" 7 bytes are allocated and 6
    // written.
    auto* out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(n) * 3 + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    char* p = out;
    bool zero = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            zero = zero || c == 0;
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // Takes both units of the pair and skips the second: D83D DE00 becomes U+1F600,
            // written as F0 9F 98 80.
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            if (QChar::isSurrogate(c)) c = QChar::ReplacementCharacter; // as QString::toUtf8
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *p = 0;
    // With length -1 SQLite measures up to the first zero, which would cut a text holding one, so
    // such a text is passed with its byte count.
    if (zero)
        sqlite3_result_text64(ctx, out, static_cast<sqlite3_uint64>(p - out), sqlite3_free, SQLITE_UTF8);
    else
        sqlite3_result_text(ctx, out, -1, sqlite3_free);
}

// A column's value as the engine stores values, so that the view reads as a table filled with them would.
void resultStored(sqlite3_context* ctx, const Value& v) {
    if (v.kind() == Value::Kind::Text && !v.text().isEmpty()) {
        resultText(ctx, v.text());
        return;
    }
    struct Result {
        sqlite3_context* ctx;
        void null() { sqlite3_result_null(ctx); }
        void integer(qint64 i) { sqlite3_result_int64(ctx, i); }
        void real(double d) { sqlite3_result_double(ctx, d); }
        void text(const QByteArray& t) {
            sqlite3_result_text(ctx, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        void blob(const QByteArray& b) {
            sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
    } out{ctx};
    storeValue(v, out);
}

int liveConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    auto* module = static_cast<LiveModule*>(aux);
    QStringList columns;
    for (const ViewColumn& c : module->view->columns)
        columns << quoteName(QLatin1String(c.name));
    const QByteArray ddl = (QStringLiteral("CREATE TABLE x(") + columns.join(u", ") + u')').toUtf8();
    if (const int rc = sqlite3_declare_vtab(db, ddl.constData()); rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto table = std::make_unique<LiveTable>();
    table->module = module;
    *out = table.release(); // SQLite owns it until liveDisconnect
    return SQLITE_OK;
}

int liveDisconnect(sqlite3_vtab* table) {
    // The temporary owner deletes the table at the end of this statement; the cast comes first
    // because sqlite3_vtab has no virtual destructor.
    std::unique_ptr<LiveTable>(static_cast<LiveTable*>(table));
    return SQLITE_OK;
}

int liveBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Every scan reads the rows made for the statement; SQLite applies the conditions itself.
    info->estimatedCost = 1000;
    info->estimatedRows = 100;
    return SQLITE_OK;
}

int liveOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = std::make_unique<LiveCursor>().release(); // SQLite owns it until liveClose
    return SQLITE_OK;
}

int liveClose(sqlite3_vtab_cursor* cursor) {
    std::unique_ptr<LiveCursor>(static_cast<LiveCursor*>(cursor));
    return SQLITE_OK;
}

// Starts a scan, and may run again on the same cursor, for instance when the view is the inner
// side of a join; it therefore replaces the rows and returns to the first.
int liveFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
    auto* cursor = static_cast<LiveCursor*>(c);
    LiveModule* module = static_cast<LiveTable*>(c->pVtab)->module;
    // An exception must not unwind through SQLite's C frames, so it becomes an error code with a
    // message.
    try {
        cursor->rows = module->session->liveRows(*module->view);
    } catch (const std::exception& e) {
        const QByteArray text = dynamic_cast<const zu::Error*>(&e)
                                    ? static_cast<const zu::Error&>(e).message().toUtf8()
                                    : QByteArray(e.what());
        // Frees an earlier message before it is overwritten; SQLite frees the new one, so that has
        // to come from sqlite3_mprintf.
        sqlite3_free(c->pVtab->zErrMsg);
        c->pVtab->zErrMsg = sqlite3_mprintf("%s", text.constData());
        return SQLITE_ERROR;
    }
    cursor->at = 0;
    return SQLITE_OK;
}

int liveNext(sqlite3_vtab_cursor* c) {
    ++static_cast<LiveCursor*>(c)->at;
    return SQLITE_OK;
}

int liveEof(sqlite3_vtab_cursor* c) {
    const auto* cursor = static_cast<LiveCursor*>(c);
    // No rows object counts as the end, so SQLite does not go on to liveColumn with a null
    // pointer.
    return !cursor->rows || cursor->at >= cursor->rows->size();
}

int liveColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int column) {
    const auto* cursor = static_cast<LiveCursor*>(c);
    resultStored(ctx, cursor->rows->cell(cursor->at, static_cast<size_t>(column)));
    return SQLITE_OK;
}

int liveRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<LiveCursor*>(c)->at) + 1;
    return SQLITE_OK;
}

const sqlite3_module& liveModule() {
    // SQLite keeps the pointer it is given, so the struct has static lifetime. It starts zeroed,
    // and with no xUpdate the tables are read-only.
    static const sqlite3_module m = [] {
        sqlite3_module x{};
        x.xCreate = nullptr; // eponymous only: CREATE VIRTUAL TABLE cannot use it
        x.xConnect = liveConnect;
        x.xBestIndex = liveBestIndex;
        x.xDisconnect = liveDisconnect;
        x.xOpen = liveOpen;
        x.xClose = liveClose;
        x.xFilter = liveFilter;
        x.xNext = liveNext;
        x.xEof = liveEof;
        x.xColumn = liveColumn;
        x.xRowid = liveRowid;
        return x;
    }();
    return m;
}

} // namespace

std::vector<ColumnInfo> SystemView::columnInfos() const {
    std::vector<ColumnInfo> out;
    for (const ViewColumn& c : columns)
        out.push_back({QString::fromLatin1(c.name), typeOf(c.type), true, {}});
    return out;
}

QString SystemView::selectSql() const {
    QStringList exprs;
    for (const ViewColumn& c : columns)
        exprs << QString::fromLatin1(c.sql);
    return QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           QString::fromLatin1(from);
}

void LiveRows::add(std::initializer_list<Cell> cells) {
    // Elements of an initializer_list are const, so they are copied once into a vector, and that
    // temporary takes the moving overload.
    add(std::vector<Cell>(cells));
}

void LiveRows::add(const std::vector<Cell>& cells) {
    addRow(cells);
}

void LiveRows::add(std::vector<Cell>&& cells) {
    addRow(std::move(cells));
}

// Cells are stored row after row in one vector, n per row. A column that is not named keeps a
// default Value, and of two cells with the same name the later wins.
template <typename Cells> void LiveRows::addRow(Cells&& cells) {
    const size_t n = m_view.columns.size();
    const size_t base = m_cells.size();
    m_cells.resize(base + n);
    size_t next = 0; // rows usually name their columns in the view's order
    for (auto& cell : cells) {
        const char* name = cell.first;
        // Tries the column after the last match before searching from the start. With columns A,
        // B, C and cells A, C: A is found at 0, B is tried for C and fails, the search finds 2,
        // and next becomes 3.
        size_t i = next;
        if (i >= n || std::strcmp(m_view.columns[i].name, name) != 0) {
            i = 0;
            while (i < n && std::strcmp(m_view.columns[i].name, name) != 0)
                ++i;
            if (i == n) {
                // Drops the half-filled row, so that m_cells still holds whole rows if the caller
                // catches the error.
                m_cells.resize(base);
                raiseOra(ora::internalView, QLatin1String(m_view.name), QLatin1String(name));
            }
        }
        // The const overload arrives with const cells, which are copied; the rvalue overload gives
        // mutable cells, which are moved from.
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(cell)>>)
            m_cells[base + i] = cell.second;
        else
            m_cells[base + i] = std::move(cell.second);
        next = i + 1;
    }
    ++m_size;
}

const std::vector<SystemView>& systemViews() {
    return registry().all;
}

const SystemView* systemView(const QString& name) {
    return registry().byName.value(name);
}

// True for a defined view with one of these prefixes: an undefined DBA_ name and a defined view
// with another prefix both give false.
bool isCatalogView(const QString& name) {
    return (name.startsWith(QLatin1String("V$")) || name.startsWith(QLatin1String("GV$")) ||
            name.startsWith(QLatin1String("DBA_"))) &&
           systemView(name);
}

int dictionaryVersion() {
    return registry().version;
}

void registerLiveViews(sqlite3* db, EmbeddedSession* session) {
    for (const SystemView& v : systemViews()) {
        if (!v.live()) continue;
        const QByteArray name = (QStringLiteral("SYS.") + QLatin1String(v.name)).toUtf8();
        // SQLite owns the module's data from here (also when registering fails) and frees it with the
        // connection.
        auto* module = std::make_unique<LiveModule>(LiveModule{&v, session}).release();
        // The lambda captures nothing, so it converts to the C callback SQLite expects.
        const int rc = sqlite3_create_module_v2(db, name.constData(), &liveModule(), module, [](void* p) {
            std::unique_ptr<LiveModule>(static_cast<LiveModule*>(p));
        });
        if (rc != SQLITE_OK) throw zu::Error(sqliteError(db));
    }
}

} // namespace zu::db::embedded
