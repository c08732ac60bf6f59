#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/storage.h"
#include "db/embedded/views.h"
#include "ground/error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>

// The storage views, made from the data files themselves when a statement reads them: their size on the
// disk, their pages (SQLite's page accounting) and the dictionary's tablespaces.
namespace zu::db::embedded {

namespace {

// Above every view an instance made before tablespaces had files may have.
constexpr int kSince = 16;
// An unlimited MAXSIZE as Oracle shows it: the most blocks of a small file.
constexpr qint64 kUnlimitedBlocks = 4194302;

// The row function is a plain function pointer and can carry no state of its own, so whatever it
// needs has to come in through LiveState.
SystemView live(const char* name, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, kSince, std::move(columns), nullptr, rows};
}

// One file with its dictionary settings (path to autoextend) and its measured state (readable to
// disk). The methods divide by pageSize, so they may be called only after dataFiles() has filled
// in the measured part.
struct FileInfo {
    int id = 0;
    QString path, tablespace, kind, status, tsStatus;
    // All three are in bytes. A maxBytes of 0 means that the file has no upper limit.
    qint64 defined = 0, increment = 0, maxBytes = 0;
    bool autoextend = false;
    bool readable = false;
    qint64 pageSize = 0, pages = 0, freePages = 0, disk = 0;

    // The file's size now: its given size, grown in steps of its increment to what its pages need.
    qint64 bytes() const {
        // For example 350 pages of 4096 bytes hold 1433600 bytes. Pages on the free list count
        // too, since the file still contains them.
        const qint64 held = pages * pageSize;
        // The instance's own file has no given size. Its page count can run ahead of the size on
        // the disk while new pages are still in the write-ahead log, so the larger of the two
        // counts.
        if (id == 1) return std::max(disk, held);
        qint64 b = defined;
        if (autoextend && held > b) {
            // A step is at least one page, which also keeps an increment of 0 from becoming a
            // divisor.
            const qint64 step = std::max<qint64>(increment, pageSize);
            // Rounds the shortfall up to whole steps. With 1048576 given, 1433600 held and an
            // increment of 524288, the shortfall of 385024 takes one step, and the size becomes
            // 1572864.
            b += (held - b + step - 1) / step * step;
            if (maxBytes > 0) b = std::min(b, maxBytes);
        }
        // The pages in use win over both the given size and MAXSIZE, so the views never report a
        // file smaller than its contents.
        return std::max(b, held);
    }
    qint64 used() const { return (pages - freePages) * pageSize; }
    qint64 maxBlocks() const {
        // Oracle shows 0 as the maximum of a file that can't grow. The own file grows with SQLite
        // and never takes this way out.
        if (!autoextend && id != 1) return 0;
        // A limit is rounded down to whole pages: 10485760 bytes make 2560 blocks of 4096.
        return maxBytes > 0 ? maxBytes / pageSize : kUnlimitedBlocks;
    }
    QString onlineStatus() const {
        // The order of the tests matters. File 1 is SYSTEM whatever its state, and a file taken
        // offline shows OFFLINE even when it can't be read; only an unreadable file that should be
        // online comes out as RECOVER.
        if (id == 1) return QStringLiteral("SYSTEM");
        if (status == u"OFFLINE" || tsStatus == u"OFFLINE") return QStringLiteral("OFFLINE");
        if (!readable) return QStringLiteral("RECOVER");
        return QStringLiteral("ONLINE");
    }
};

// Asks one number of one attached database. No row and a zu::Error both give -1, so a file that
// isn't attached becomes a value the caller can test instead of ending the whole view.
qint64 pragma(sqlite3* db, const QString& schema, const char* name) {
    try {
        Stmt s(db, QStringLiteral("PRAGMA \"%1\".%2").arg(schema, QLatin1String(name)));
        return s.step() ? s.int64(0) : -1;
    } catch (const zu::Error&) {
        return -1;
    }
}

// Returns the instance's own file first, then the files of zdb_data_files by number. The settings
// are collected first and the measurements are added to all of them in a second pass.
std::vector<FileInfo> dataFiles(EmbeddedSession& session) {
    sqlite3* db = session.db();
    std::vector<FileInfo> out;
    // The own file's settings are fixed here. With autoextend set and maxBytes left at 0 it shows
    // as growing without limit.
    FileInfo own;
    own.id = 1;
    own.path = QDir::toNativeSeparators(session.instance().path());
    own.tablespace = QStringLiteral("SYSTEM");
    own.kind = QStringLiteral("DATAFILE");
    own.status = own.tsStatus = QStringLiteral("ONLINE");
    own.autoextend = true;
    out.push_back(own);
    // The outer join keeps files whose tablespace has no row in zdb_ts_storage; such a tablespace
    // counts as ONLINE.
    Stmt s(db,
           "SELECT f.file_id, f.file_name, f.tablespace_name, f.bytes, f.autoextensible, f.increment_bytes, "
           "f.max_bytes, f.status, coalesce(t.status, 'ONLINE'), f.kind FROM zdb_data_files f "
           "LEFT JOIN zdb_ts_storage t ON t.tablespace_name = f.tablespace_name ORDER BY f.file_id");
    while (s.step()) {
        FileInfo f;
        f.id = static_cast<int>(s.int64(0));
        f.path = QDir::toNativeSeparators(s.text(1));
        f.tablespace = s.text(2);
        f.defined = s.int64(3);
        f.autoextend = s.text(4) == u"YES";
        f.increment = s.int64(5);
        f.maxBytes = s.int64(6);
        f.status = s.text(7);
        f.tsStatus = s.text(8);
        f.kind = s.text(9);
        out.push_back(f);
    }
    for (FileInfo& f : out) {
        const QString schema = fileSchema(f.id);
        f.pageSize = pragma(db, schema, "page_size");
        f.pages = pragma(db, schema, "page_count");
        f.freePages = pragma(db, schema, "freelist_count");
        f.readable = f.pageSize > 0 && f.pages >= 0 && QFileInfo::exists(f.path);
        if (!f.readable) {
            // An unreadable file borrows the page size of the main database, at least 512, so that
            // the divisions by pageSize in the row functions stay valid.
            f.pageSize = std::max<qint64>(512, pragma(db, QStringLiteral("main"), "page_size"));
            // With no pages, bytes() falls back to the given size and used() is 0, so the -1
            // results never get into a sum.
            f.pages = f.freePages = 0;
        }
        // QFileInfo gives a size of 0 for a file that doesn't exist.
        f.disk = QFileInfo(f.path).size();
    }
    return out;
}

qint64 blockSize(EmbeddedSession& session) {
    return std::max<qint64>(512, pragma(session.db(), QStringLiteral("main"), "page_size"));
}

// Serves both file views: temp picks the files of kind TEMPFILE, and every other kind, the own
// file included, goes to DBA_DATA_FILES.
void dataFileRows(const LiveState& state, LiveRows& out, bool temp) {
    for (const FileInfo& f : dataFiles(state.session)) {
        if ((f.kind == u"TEMPFILE") != temp) continue;
        const qint64 bytes = f.bytes(), blocks = bytes / f.pageSize;
        // An increment below one page shows as 1 block, in line with the smallest step in bytes().
        // The USER_ columns leave out one block of the file: 384 blocks leave 383. MAXBYTES is
        // worked out from whole blocks and so can be a little below the stored limit.
        std::vector<LiveRows::Cell> row = {
            {"FILE_NAME", f.path},
            {"FILE_ID", f.id},
            {"TABLESPACE_NAME", f.tablespace},
            {"BYTES", bytes},
            {"BLOCKS", blocks},
            {"STATUS", f.readable ? "AVAILABLE" : "INVALID"},
            {"RELATIVE_FNO", f.id},
            {"AUTOEXTENSIBLE", f.autoextend ? "YES" : "NO"},
            {"MAXBYTES", f.maxBlocks() * f.pageSize},
            {"MAXBLOCKS", f.maxBlocks()},
            {"INCREMENT_BY", f.autoextend ? std::max<qint64>(1, f.increment / f.pageSize) : 0},
            {"USER_BYTES", std::max<qint64>(0, bytes - f.pageSize)},
            {"USER_BLOCKS", std::max<qint64>(0, blocks - 1)}};
        // DBA_TEMP_FILES is declared without this column, see tempColumns in storageViews().
        if (!temp) row.push_back({"ONLINE_STATUS", f.onlineStatus()});
        out.add(row);
    }
}

void dbaDataFiles(const LiveState& state, LiveRows& out) {
    dataFileRows(state, out, false);
}

void dbaTempFiles(const LiveState& state, LiveRows& out) {
    dataFileRows(state, out, true);
}

// The initial values are the defaults for a tablespace without a storage clause. dbaSegments()
// also gets them for a tablespace name that the dictionary doesn't list.
struct TablespaceInfo {
    QString name, contents, status;
    qint64 initial = 65536, next = 65536, minExtents = 1, maxExtents = 2147483645, pctIncrease = 0;
};

// The order by name is relied on: vDatafile() uses a tablespace's position in this list as its
// number.
std::vector<TablespaceInfo> tablespaces(sqlite3* db) {
    std::vector<TablespaceInfo> out;
    Stmt s(db,
           "SELECT t.tablespace_name, t.contents, coalesce(s.status, 'ONLINE'), s.initial_extent, "
           "s.next_extent, s.min_extents, s.max_extents, s.pct_increase FROM zdb_tablespaces t "
           "LEFT JOIN zdb_ts_storage s ON s.tablespace_name = t.tablespace_name ORDER BY t.tablespace_name");
    while (s.step()) {
        TablespaceInfo t;
        t.name = s.text(0);
        t.contents = s.text(1);
        t.status = s.text(2);
        // Each storage column is taken on its own, so a clause that sets only NEXT keeps the
        // defaults for the others. The same tests cover a tablespace with no storage row, where
        // the outer join gives NULL throughout.
        if (!s.isNull(3)) t.initial = s.int64(3);
        if (!s.isNull(4)) t.next = s.int64(4);
        if (!s.isNull(5)) t.minExtents = s.int64(5);
        if (!s.isNull(6)) t.maxExtents = s.int64(6);
        if (!s.isNull(7)) t.pctIncrease = s.int64(7);
        out.push_back(t);
    }
    return out;
}

// Name, contents, status and the extent sizes come from the dictionary. The block size is the main
// database's for every tablespace, and the remaining columns are constants.
void dbaTablespaces(const LiveState& state, LiveRows& out) {
    const qint64 block = blockSize(state.session);
    for (const TablespaceInfo& t : tablespaces(state.session.db()))
        out.add({{"TABLESPACE_NAME", t.name},
                 {"BLOCK_SIZE", block},
                 {"INITIAL_EXTENT", t.initial},
                 {"NEXT_EXTENT", t.next},
                 {"MIN_EXTENTS", t.minExtents},
                 {"MAX_EXTENTS", t.maxExtents},
                 {"PCT_INCREASE", t.pctIncrease},
                 {"MIN_EXTLEN", block},
                 {"STATUS", t.status},
                 {"CONTENTS", t.contents},
                 {"LOGGING", "LOGGING"},
                 {"FORCE_LOGGING", "NO"},
                 {"EXTENT_MANAGEMENT", "DICTIONARY"},
                 {"ALLOCATION_TYPE", "USER"},
                 {"PLUGGED_IN", "NO"},
                 {"SEGMENT_SPACE_MANAGEMENT", "MANUAL"},
                 {"DEF_TAB_COMPRESSION", "DISABLED"},
                 {"RETENTION", "NOT APPLY"},
                 {"BIGFILE", "NO"}});
}

void vDatafile(const LiveState& state, LiveRows& out) {
    std::vector<TablespaceInfo> all = tablespaces(state.session.db());
    // TS# is the place in the name order, counted from 0, and -1 for a tablespace that isn't
    // listed. It isn't stored anywhere, so a new tablespace that sorts earlier moves the numbers
    // after it.
    auto tsNumber = [&](const QString& name) -> qint64 {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name) return static_cast<qint64>(i);
        return -1;
    };
    for (const FileInfo& f : dataFiles(state.session)) {
        if (f.kind == u"TEMPFILE") continue;
        const QString online = f.onlineStatus();
        // Not every file system records a birth time; without one the cell gets an empty Value.
        const QDateTime born = QFileInfo(f.path).birthTime();
        // The file's state is tested before the tablespace's, so an offline file of a read-only
        // tablespace is DISABLED. The own file has the state SYSTEM and a tablespace status fixed
        // to ONLINE, which makes it READ WRITE.
        const char* enabled = online == u"OFFLINE" || online == u"RECOVER" ? "DISABLED"
                              : f.tsStatus == u"READ ONLY"                 ? "READ ONLY"
                                                                           : "READ WRITE";
        out.add({{"FILE#", f.id},
                 {"CREATION_TIME", born.isValid() ? Value(born) : Value()},
                 {"TS#", tsNumber(f.tablespace)},
                 {"RFILE#", f.id},
                 {"STATUS", online},
                 {"ENABLED", enabled},
                 {"CHECKPOINT_CHANGE#", 0},
                 {"BYTES", f.bytes()},
                 {"BLOCKS", f.bytes() / f.pageSize},
                 {"CREATE_BYTES", f.id == 1 ? 0 : f.defined},
                 {"BLOCK_SIZE", f.pageSize},
                 {"NAME", f.path}});
    }
}

// Gives at most one row per file, with all its free room in one piece. Temporary, unreadable and
// offline files have none to show.
void dbaFreeSpace(const LiveState& state, LiveRows& out) {
    for (const FileInfo& f : dataFiles(state.session)) {
        if (f.kind == u"TEMPFILE" || !f.readable || f.onlineStatus() == u"OFFLINE") continue;
        // Free room is the pages on the free list plus the part of the given size that SQLite
        // hasn't written yet. With a size of 1572864 and 350 pages of 4096, 50 of them free,
        // 1228800 bytes are used and 344064 (84 blocks) are free.
        const qint64 free = f.bytes() - f.used();
        if (free <= 0) continue;
        // BLOCK_ID is reckoned as if the used pages lay together at the start: 300 used pages give
        // 301. Free pages can really lie anywhere in the file.
        out.add({{"TABLESPACE_NAME", f.tablespace},
                 {"FILE_ID", f.id},
                 {"BLOCK_ID", f.pages - f.freePages + 1},
                 {"BYTES", free},
                 {"BLOCKS", free / f.pageSize},
                 {"RELATIVE_FNO", f.id}});
    }
}

// The instance's own file also stands in for the control file, so there is always exactly one row.
// Its size is the one on the disk, in whole blocks.
void vControlfile(const LiveState& state, LiveRows& out) {
    const QString path = QDir::toNativeSeparators(state.session.instance().path());
    const qint64 block = blockSize(state.session);
    out.add({{"STATUS", Value()},
             {"NAME", path},
             {"IS_RECOVERY_DEST_FILE", "NO"},
             {"BLOCK_SIZE", block},
             {"FILE_SIZE_BLKS", QFileInfo(path).size() / block}});
}

void vLogfile(const LiveState& state, LiveRows& out) {
    // Each file's write-ahead log is its redo: the instance's own, then one per data file.
    for (const FileInfo& f : dataFiles(state.session)) {
        // SQLite names the log after the database file with "-wal" added. The log may be absent,
        // and its member then shows as STALE.
        const QString member = f.path + QStringLiteral("-wal");
        out.add({{"GROUP#", f.id},
                 {"STATUS", QFileInfo::exists(member) ? Value() : Value("STALE")},
                 {"TYPE", "ONLINE"},
                 {"MEMBER", member},
                 {"IS_RECOVERY_DEST_FILE", "NO"}});
    }
}

// ---------------------------------------------------------------------------- segments

struct Segment {
    QString owner, name, type, tablespace;
    int file = 1;
    qint64 headerBlock = 0, blocks = 0;
};

// Builds the name from the ids alone, zero-padded to fixed widths: object 1234 and column 3 with
// SYS_LOB give SYS_LOB0000001234C00003$$. segments() and dbaLobs() both use it, which is what lets
// their rows be joined by name.
QString lobName(const char* prefix, qint64 objectId, qint64 columnId) {
    return QStringLiteral("%1%2C%3$$")
        .arg(QLatin1String(prefix))
        .arg(objectId, 10, 10, QChar(u'0'))
        .arg(columnId, 5, 10, QChar(u'0'));
}

struct LobColumn {
    qint64 objectId, columnId;
    QString owner, table, column;
};

// Within a table the columns come in the order of their ids; segments() gives the odd pages to the
// first of them.
std::vector<LobColumn> lobColumns(sqlite3* db) {
    std::vector<LobColumn> out;
    Stmt s(db, "SELECT o.object_id, c.column_id, o.owner, o.object_name, c.column_name FROM zdb_objects o "
               "JOIN zdb_columns c ON c.object_id = o.object_id WHERE o.object_type = 'TABLE' "
               "AND c.data_type IN ('CLOB', 'BLOB', 'NCLOB') ORDER BY o.owner, o.object_name, c.column_id");
    while (s.step())
        out.push_back({s.int64(0), s.int64(1), s.text(2), s.text(3), s.text(4)});
    return out;
}

// Every table, index and LOB segment with the pages SQLite's accounting gives it, and the rollback
// segments with their storage clause's size.
std::vector<Segment> segments(EmbeddedSession& session) {
    sqlite3* db = session.db();
    const auto catalog = session.catalog();
    std::vector<Segment> out;
    // A table without a recorded tablespace belongs to SYSTEM when SYS owns it, else to USERS. For
    // tables in other files the file's own tablespace is used instead.
    QHash<qint64, QString> tablespaceOf; // tables in the instance's own file
    {
        Stmt s(db, "SELECT object_id, owner, tablespace_name FROM zdb_objects WHERE object_type = 'TABLE'");
        while (s.step())
            tablespaceOf.insert(s.int64(0), s.isNull(2) ? (s.text(1) == u"SYS" ? QStringLiteral("SYSTEM")
                                                                               : QStringLiteral("USERS"))
                                                        : s.text(2));
    }
    // The lists hold pointers into lobs, so that vector must stay unchanged for as long as they
    // are in use.
    QHash<qint64, std::vector<const LobColumn*>> lobsOf;
    const std::vector<LobColumn> lobs = lobColumns(db);
    for (const LobColumn& l : lobs)
        lobsOf[l.objectId].push_back(&l);
    // The page statistics are an optional part of SQLite, so the library in use is asked at run
    // time whether it has them.
    const bool dbstat = sqlite3_compileoption_used("ENABLE_DBSTAT_VTAB");
    for (const FileInfo& f : dataFiles(session)) {
        if (!f.readable) continue;
        const QString schema = fileSchema(f.id);
        // Without SQLite's page statistics every segment shows its first page only.
        const QString sql =
            dbstat
                ? QStringLiteral("SELECT d.name, m.tbl_name, m.type, count(*), sum(d.pagetype = 'overflow'), "
                                 "min(d.pageno) FROM dbstat('%1') d JOIN \"%1\".sqlite_schema m "
                                 "ON m.name = d.name GROUP BY d.name")
                      .arg(schema)
                : QStringLiteral("SELECT name, tbl_name, type, 1, 0, rootpage FROM \"%1\".sqlite_schema "
                                 "WHERE rootpage > 0")
                      .arg(schema);
        Stmt s(db, sql);
        while (s.step()) {
            const QString name = s.text(0), tableName = s.text(1), kind = s.text(2);
            const qint64 pages = s.int64(3), overflow = s.int64(4), first = s.int64(5);
            const int dot = tableName.indexOf(u'.');
            if (dot <= 0) continue; // the instance's own tables are no segment of the dictionary
            // Stored tables are named OWNER.TABLE and split at the first dot. For an index this is
            // the table it belongs to, and whatever the catalog doesn't know as a table is passed
            // over.
            const ObjectInfo* table =
                catalog->object(tableName.left(dot), tableName.mid(dot + 1), QStringLiteral("TABLE"));
            if (!table) continue;
            const QString ts =
                f.id == 1 ? tablespaceOf.value(table->id, QStringLiteral("USERS")) : f.tablespace;
            if (kind == u"table") {
                const auto lob = lobsOf.constFind(table->id);
                const bool hasLobs = lob != lobsOf.cend() && !lob->empty();
                // Overflow pages count as the table's own only when it has no LOB column. A table
                // of 100 pages, 41 of them overflow, shows 59 with LOB columns and 100 without.
                out.push_back({table->owner, table->name, QStringLiteral("TABLE"), ts, f.id, first,
                               hasLobs ? std::max<qint64>(1, pages - overflow) : pages});
                if (hasLobs) {
                    // SQLite keeps long values on overflow pages of the table: they are shared out among
                    // the LOB columns.
                    const qint64 n = static_cast<qint64>(lob->size());
                    for (qint64 i = 0; i < n; ++i) {
                        const LobColumn* c = (*lob)[static_cast<size_t>(i)];
                        // The first column takes the remainder, so no page is lost: 41 overflow
                        // pages over two columns become 21 and 20.
                        const qint64 share = overflow / n + (i == 0 ? overflow % n : 0);
                        // A LOB has no pages of its own in SQLite, so its segment and index point
                        // to the table's file and first page. The minimum of one block keeps an
                        // empty LOB visible.
                        out.push_back({table->owner, lobName("SYS_LOB", c->objectId, c->columnId),
                                       QStringLiteral("LOBSEGMENT"), ts, f.id, first,
                                       std::max<qint64>(1, share)});
                        out.push_back({table->owner, lobName("SYS_IL", c->objectId, c->columnId),
                                       QStringLiteral("LOBINDEX"), ts, f.id, first, 1});
                    }
                }
            } else if (name.startsWith(QLatin1String("sqlite_autoindex_"))) {
                // The index of the n-th primary key or unique constraint.
                const int n = name.section(u'_', -1).toInt();
                // Counts only primary key and unique constraints. This relies on the catalog
                // listing them in the order in which SQLite numbered their indexes.
                int seen = 0;
                QString constraint;
                for (const ConstraintInfo& k : table->constraints)
                    if ((k.type == 'P' || k.type == 'U') && ++seen == n) constraint = k.name;
                // If no constraint has that number, the segment keeps SQLite's name rather than
                // vanish from the view.
                if (constraint.isEmpty()) constraint = name;
                out.push_back({table->owner, constraint, QStringLiteral("INDEX"), ts, f.id, first, pages});
            } else {
                // Other indexes are stored as OWNER.INDEX. A name without an owner, or one the
                // catalog doesn't know, is left out.
                const int idot = name.indexOf(u'.');
                const ObjectInfo* index =
                    idot > 0 ? catalog->index(name.left(idot), name.mid(idot + 1)) : nullptr;
                if (!index) continue;
                out.push_back({index->owner, index->name, QStringLiteral("INDEX"), ts, f.id, first, pages});
            }
        }
    }
    const qint64 block = blockSize(session);
    // No pages are counted for rollback segments: their size is the initial extent times the
    // minimum number of extents. With 65536 bytes, 2 extents and blocks of 4096 that is 32 blocks.
    // The header block is derived from the id, so segment 3 gets 26. The inner coalesce is needed
    // because SQLite's two-argument max() gives NULL as soon as one argument is NULL.
    Stmt r(db, "SELECT segment_name, owner, tablespace_name, coalesce(initial_extent, 0) * "
               "max(coalesce(min_extents, 1), 1), segment_id FROM zdb_rollback_segs ORDER BY segment_id");
    while (r.step())
        out.push_back({r.text(1), r.text(0), QStringLiteral("ROLLBACK"), r.text(2), 1, r.int64(4) * 8 + 2,
                       std::max<qint64>(1, r.int64(3) / block)});
    return out;
}

// Lets dbaSegments() find a tablespace's defaults by name without searching the list for every
// segment.
QHash<QString, TablespaceInfo> tablespaceMap(sqlite3* db) {
    QHash<QString, TablespaceInfo> out;
    for (const TablespaceInfo& t : tablespaces(db))
        out.insert(t.name, t);
    return out;
}

void dbaSegments(const LiveState& state, LiveRows& out) {
    const qint64 block = blockSize(state.session);
    const auto ts = tablespaceMap(state.session.db());
    for (const Segment& s : segments(state.session)) {
        // An unknown tablespace yields a default-made TablespaceInfo, so the extent sizes below
        // are always set.
        const TablespaceInfo t = ts.value(s.tablespace);
        const qint64 bytes = s.blocks * block;
        // One initial extent, then as many next extents as the rest needs, rounded up. For 200704
        // bytes with both sizes at 65536, the remaining 135168 need three more, four in all.
        // PCT_INCREASE is shown but doesn't enter the count, and a next extent of 0 is divided as
        // 1.
        const qint64 extents =
            1 + (bytes > t.initial ? (bytes - t.initial + t.next - 1) / std::max<qint64>(1, t.next) : 0);
        out.add({{"OWNER", s.owner},
                 {"SEGMENT_NAME", s.name},
                 {"PARTITION_NAME", Value()},
                 {"SEGMENT_TYPE", s.type},
                 {"TABLESPACE_NAME", s.tablespace},
                 {"HEADER_FILE", s.file},
                 {"HEADER_BLOCK", s.headerBlock},
                 {"BYTES", bytes},
                 {"BLOCKS", s.blocks},
                 {"EXTENTS", extents},
                 {"INITIAL_EXTENT", t.initial},
                 {"NEXT_EXTENT", t.next},
                 {"MIN_EXTENTS", t.minExtents},
                 {"MAX_EXTENTS", t.maxExtents},
                 {"PCT_INCREASE", t.pctIncrease},
                 {"FREELISTS", 1},
                 {"FREELIST_GROUPS", 1},
                 {"RELATIVE_FNO", s.file},
                 {"BUFFER_POOL", "DEFAULT"}});
    }
}

void dbaExtents(const LiveState& state, LiveRows& out) {
    // One extent per segment: SQLite gives a table its pages one at a time, wherever the file has room.
    const qint64 block = blockSize(state.session);
    // The sizes come from the same segments() as in DBA_SEGMENTS, so the bytes of the two views
    // add up alike.
    for (const Segment& s : segments(state.session))
        out.add({{"OWNER", s.owner},
                 {"SEGMENT_NAME", s.name},
                 {"PARTITION_NAME", Value()},
                 {"SEGMENT_TYPE", s.type},
                 {"TABLESPACE_NAME", s.tablespace},
                 {"EXTENT_ID", 0},
                 {"FILE_ID", s.file},
                 {"BLOCK_ID", s.headerBlock},
                 {"BYTES", s.blocks * block},
                 {"BLOCKS", s.blocks},
                 {"RELATIVE_FNO", s.file}});
}

void dbaLobs(const LiveState& state, LiveRows& out) {
    sqlite3* db = state.session.db();
    const auto catalog = state.session.catalog();
    // The tablespace of each file, keyed by the file number as text; the lookup below has to build
    // its key the same way.
    QHash<QString, QString> fileTs;
    for (const FileInfo& f : dataFiles(state.session))
        fileTs.insert(QString::number(f.id), f.tablespace);
    const qint64 block = blockSize(state.session);
    for (const LobColumn& c : lobColumns(db)) {
        const ObjectInfo* t = catalog->byId(c.objectId);
        // Only a table in a file other than the instance's own takes its tablespace from the file.
        // A table missing from the catalog is allowed for and leaves the name empty.
        QString ts = t && t->fileId > 1 ? fileTs.value(QString::number(t->fileId)) : QString();
        // Reached for tables in the own file and for files not listed: the dictionary's entry
        // decides, and USERS stands in when there is none.
        if (ts.isEmpty()) {
            Stmt s(db, "SELECT tablespace_name FROM zdb_objects WHERE object_id = ?");
            s.bind(1, c.objectId);
            ts = s.step() && !s.isNull(0) ? s.text(0) : QStringLiteral("USERS");
        }
        out.add({{"OWNER", c.owner},
                 {"TABLE_NAME", c.table},
                 {"COLUMN_NAME", c.column},
                 {"SEGMENT_NAME", lobName("SYS_LOB", c.objectId, c.columnId)},
                 {"TABLESPACE_NAME", ts},
                 {"INDEX_NAME", lobName("SYS_IL", c.objectId, c.columnId)},
                 {"CHUNK", block},
                 {"PCTVERSION", 10},
                 {"RETENTION", Value()},
                 {"FREEPOOLS", Value()},
                 {"CACHE", "NO"},
                 {"LOGGING", "YES"},
                 {"IN_ROW", "YES"},
                 {"FORMAT", "NOT APPLICABLE"},
                 {"PARTITIONED", "NO"}});
    }
}

void dbaTsQuotas(const LiveState& state, LiveRows& out) {
    sqlite3* db = state.session.db();
    const qint64 block = blockSize(state.session);
    QHash<QString, qint64> used; // "USER\nTS" -> blocks
    // Counting the segments can mean walking through every page of every file, so it is put off
    // until there is a quota row to fill and then done once for all rows.
    bool counted = false;
    Stmt s(
        db,
        "SELECT tablespace_name, username, max_bytes FROM zdb_ts_quotas ORDER BY tablespace_name, username");
    while (s.step()) {
        if (!counted) {
            // Adds up tables, indexes, LOBs and rollback segments alike for each owner and
            // tablespace. A new key starts at 0.
            for (const Segment& seg : segments(state.session))
                used[seg.owner + u'\n' + seg.tablespace] += seg.blocks;
            counted = true;
        }
        // A user with a quota but no segment in the tablespace isn't in the hash and gets 0.
        const qint64 blocks = used.value(s.text(1) + u'\n' + s.text(0));
        const qint64 max = s.int64(2);
        // A negative limit means unlimited. It is passed on as stored in bytes but always shown as
        // -1 in blocks, since dividing it would round it to 0.
        out.add({{"TABLESPACE_NAME", s.text(0)},
                 {"USERNAME", s.text(1)},
                 {"BYTES", blocks * block},
                 {"MAX_BYTES", max},
                 {"BLOCKS", blocks},
                 {"MAX_BLOCKS", max < 0 ? -1 : max / block},
                 {"DROPPED", "NO"}});
    }
}

} // namespace

// The column names here and the cell names in the row functions are spelled alike, so a column
// renamed or added in one place has to be changed in the other too.
std::vector<SystemView> storageViews() {
    const std::vector<ViewColumn> fileColumns = {
        {"FILE_NAME", "VARCHAR2(513)", nullptr},
        {"FILE_ID", "NUMBER", nullptr},
        {"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
        {"BYTES", "NUMBER", nullptr},
        {"BLOCKS", "NUMBER", nullptr},
        {"STATUS", "VARCHAR2(9)", nullptr},
        {"RELATIVE_FNO", "NUMBER", nullptr},
        {"AUTOEXTENSIBLE", "VARCHAR2(3)", nullptr},
        {"MAXBYTES", "NUMBER", nullptr},
        {"MAXBLOCKS", "NUMBER", nullptr},
        {"INCREMENT_BY", "NUMBER", nullptr},
        {"USER_BYTES", "NUMBER", nullptr},
        {"USER_BLOCKS", "NUMBER", nullptr},
        {"ONLINE_STATUS", "VARCHAR2(7)", nullptr},
    };
    // Drops the last column, so ONLINE_STATUS has to stay at the end of fileColumns.
    std::vector<ViewColumn> tempColumns(fileColumns.begin(), fileColumns.end() - 1);
    return {
        live("DBA_TABLESPACES",
             {{"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"BLOCK_SIZE", "NUMBER", nullptr},
              {"INITIAL_EXTENT", "NUMBER", nullptr},
              {"NEXT_EXTENT", "NUMBER", nullptr},
              {"MIN_EXTENTS", "NUMBER", nullptr},
              {"MAX_EXTENTS", "NUMBER", nullptr},
              {"PCT_INCREASE", "NUMBER", nullptr},
              {"MIN_EXTLEN", "NUMBER", nullptr},
              {"STATUS", "VARCHAR2(9)", nullptr},
              {"CONTENTS", "VARCHAR2(9)", nullptr},
              {"LOGGING", "VARCHAR2(9)", nullptr},
              {"FORCE_LOGGING", "VARCHAR2(3)", nullptr},
              {"EXTENT_MANAGEMENT", "VARCHAR2(10)", nullptr},
              {"ALLOCATION_TYPE", "VARCHAR2(9)", nullptr},
              {"PLUGGED_IN", "VARCHAR2(3)", nullptr},
              {"SEGMENT_SPACE_MANAGEMENT", "VARCHAR2(6)", nullptr},
              {"DEF_TAB_COMPRESSION", "VARCHAR2(8)", nullptr},
              {"RETENTION", "VARCHAR2(11)", nullptr},
              {"BIGFILE", "VARCHAR2(3)", nullptr}},
             dbaTablespaces),
        live("DBA_DATA_FILES", fileColumns, dbaDataFiles),
        live("DBA_TEMP_FILES", tempColumns, dbaTempFiles),
        live("V$DATAFILE",
             {{"FILE#", "NUMBER", nullptr},
              {"CREATION_TIME", "DATE", nullptr},
              {"TS#", "NUMBER", nullptr},
              {"RFILE#", "NUMBER", nullptr},
              {"STATUS", "VARCHAR2(7)", nullptr},
              {"ENABLED", "VARCHAR2(10)", nullptr},
              {"CHECKPOINT_CHANGE#", "NUMBER", nullptr},
              {"BYTES", "NUMBER", nullptr},
              {"BLOCKS", "NUMBER", nullptr},
              {"CREATE_BYTES", "NUMBER", nullptr},
              {"BLOCK_SIZE", "NUMBER", nullptr},
              {"NAME", "VARCHAR2(513)", nullptr}},
             vDatafile),
        live("DBA_FREE_SPACE",
             {{"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"FILE_ID", "NUMBER", nullptr},
              {"BLOCK_ID", "NUMBER", nullptr},
              {"BYTES", "NUMBER", nullptr},
              {"BLOCKS", "NUMBER", nullptr},
              {"RELATIVE_FNO", "NUMBER", nullptr}},
             dbaFreeSpace),
        live("DBA_SEGMENTS",
             {{"OWNER", "VARCHAR2(30)", nullptr},
              {"SEGMENT_NAME", "VARCHAR2(81)", nullptr},
              {"PARTITION_NAME", "VARCHAR2(30)", nullptr},
              {"SEGMENT_TYPE", "VARCHAR2(18)", nullptr},
              {"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"HEADER_FILE", "NUMBER", nullptr},
              {"HEADER_BLOCK", "NUMBER", nullptr},
              {"BYTES", "NUMBER", nullptr},
              {"BLOCKS", "NUMBER", nullptr},
              {"EXTENTS", "NUMBER", nullptr},
              {"INITIAL_EXTENT", "NUMBER", nullptr},
              {"NEXT_EXTENT", "NUMBER", nullptr},
              {"MIN_EXTENTS", "NUMBER", nullptr},
              {"MAX_EXTENTS", "NUMBER", nullptr},
              {"PCT_INCREASE", "NUMBER", nullptr},
              {"FREELISTS", "NUMBER", nullptr},
              {"FREELIST_GROUPS", "NUMBER", nullptr},
              {"RELATIVE_FNO", "NUMBER", nullptr},
              {"BUFFER_POOL", "VARCHAR2(7)", nullptr}},
             dbaSegments),
        live("DBA_EXTENTS",
             {{"OWNER", "VARCHAR2(30)", nullptr},
              {"SEGMENT_NAME", "VARCHAR2(81)", nullptr},
              {"PARTITION_NAME", "VARCHAR2(30)", nullptr},
              {"SEGMENT_TYPE", "VARCHAR2(18)", nullptr},
              {"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"EXTENT_ID", "NUMBER", nullptr},
              {"FILE_ID", "NUMBER", nullptr},
              {"BLOCK_ID", "NUMBER", nullptr},
              {"BYTES", "NUMBER", nullptr},
              {"BLOCKS", "NUMBER", nullptr},
              {"RELATIVE_FNO", "NUMBER", nullptr}},
             dbaExtents),
        live("DBA_LOBS",
             {{"OWNER", "VARCHAR2(30)", nullptr},
              {"TABLE_NAME", "VARCHAR2(30)", nullptr},
              {"COLUMN_NAME", "VARCHAR2(4000)", nullptr},
              {"SEGMENT_NAME", "VARCHAR2(30)", nullptr},
              {"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"INDEX_NAME", "VARCHAR2(30)", nullptr},
              {"CHUNK", "NUMBER", nullptr},
              {"PCTVERSION", "NUMBER", nullptr},
              {"RETENTION", "NUMBER", nullptr},
              {"FREEPOOLS", "NUMBER", nullptr},
              {"CACHE", "VARCHAR2(10)", nullptr},
              {"LOGGING", "VARCHAR2(7)", nullptr},
              {"IN_ROW", "VARCHAR2(3)", nullptr},
              {"FORMAT", "VARCHAR2(15)", nullptr},
              {"PARTITIONED", "VARCHAR2(3)", nullptr}},
             dbaLobs),
        live("DBA_TS_QUOTAS",
             {{"TABLESPACE_NAME", "VARCHAR2(30)", nullptr},
              {"USERNAME", "VARCHAR2(30)", nullptr},
              {"BYTES", "NUMBER", nullptr},
              {"MAX_BYTES", "NUMBER", nullptr},
              {"BLOCKS", "NUMBER", nullptr},
              {"MAX_BLOCKS", "NUMBER", nullptr},
              {"DROPPED", "VARCHAR2(3)", nullptr}},
             dbaTsQuotas),
        live("V$CONTROLFILE",
             {{"STATUS", "VARCHAR2(7)", nullptr},
              {"NAME", "VARCHAR2(513)", nullptr},
              {"IS_RECOVERY_DEST_FILE", "VARCHAR2(3)", nullptr},
              {"BLOCK_SIZE", "NUMBER", nullptr},
              {"FILE_SIZE_BLKS", "NUMBER", nullptr}},
             vControlfile),
        live("V$LOGFILE",
             {{"GROUP#", "NUMBER", nullptr},
              {"STATUS", "VARCHAR2(7)", nullptr},
              {"TYPE", "VARCHAR2(7)", nullptr},
              {"MEMBER", "VARCHAR2(513)", nullptr},
              {"IS_RECOVERY_DEST_FILE", "VARCHAR2(3)", nullptr}},
             vLogfile),
    };
}

} // namespace zu::db::embedded
