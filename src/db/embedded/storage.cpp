/*
 * Keeps one connection's attached data files in step with the dictionary and turns their limits
 * and states into Oracle errors. DataFiles::sync compares the dictionary's rows with m_files,
 * detaches and attaches, deletes files DDL left over, and installs an authorizer while something
 * is not online. The authorizer only notes which file it refused; raiseFor turns that note into an
 * error after SQLite has reported the failure. ExtentGuard works around a single DML statement: it
 * reads the page limit before, and check() compares the page count afterwards and undoes the
 * statement if it went over.
 */
#include "db/embedded/storage.h"

#include "db/embedded/catalog.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/translator.h"
#include "ground/error.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace zu::db::embedded {

void createStorageTables(sqlite3* db) {
    execSql(db, QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS zdb_data_files(
    file_id INTEGER PRIMARY KEY, file_name TEXT NOT NULL UNIQUE, tablespace_name TEXT NOT NULL,
    bytes INTEGER NOT NULL, autoextensible TEXT NOT NULL DEFAULT 'NO', increment_bytes INTEGER NOT NULL DEFAULT 0,
    max_bytes INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'ONLINE',
    kind TEXT NOT NULL DEFAULT 'DATAFILE', created TEXT);
CREATE TABLE IF NOT EXISTS zdb_ts_storage(
    tablespace_name TEXT PRIMARY KEY, status TEXT NOT NULL DEFAULT 'ONLINE', initial_extent INTEGER,
    next_extent INTEGER, min_extents INTEGER, max_extents INTEGER, pct_increase INTEGER);
CREATE TABLE IF NOT EXISTS zdb_segment_files(object_id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL);
)"));
}

QString fileSchema(int fileId) {
    return fileId <= 1 ? QStringLiteral("main") : QStringLiteral("zdb_file_%1").arg(fileId);
}

QString inDataFile(const QString& createSql, int fileId) {
    if (fileId <= 1) return createSql;
    // "CREATE [UNIQUE] INDEX|TABLE|TRIGGER name": the schema goes before the name.
    static const QRegularExpression head(
        QStringLiteral(R"(^(\s*CREATE\s+(?:UNIQUE\s+)?(?:TABLE|INDEX|TRIGGER)\s+(?:IF\s+NOT\s+EXISTS\s+)?))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(createSql);
    // A text the pattern does not recognise comes back unchanged, so it names no data file.
    if (!m.hasMatch()) return createSql;
    // For file 5, CREATE INDEX "A.I" ON ... becomes CREATE INDEX "zdb_file_5"."A.I" ON ...; the
    // captured head keeps its trailing space.
    return m.captured(1) + u'"' + fileSchema(fileId) + QStringLiteral("\".") +
           createSql.mid(m.capturedEnd(1));
}

qint64 DataFiles::limitPages(int fileId) const {
    const File* f = file(fileId);
    if (!f || !f->attached || f->pageSize <= 0) return 0;
    // A growing file is bound by maxBytes, a fixed one by its present size. With 1048576 bytes and
    // pages of 4096 the limit is 256 pages.
    const qint64 bytes = f->autoextend ? f->maxBytes : f->bytes;
    return bytes > 0 ? bytes / f->pageSize : 0;
}

void DataFiles::checkRoom(sqlite3* db, int fileId, const QString& owner, const QString& table) const {
    const qint64 limit = limitPages(fileId);
    if (!limit) return;
    Stmt count(db, QStringLiteral("PRAGMA \"%1\".page_count").arg(fileSchema(fileId)));
    if (!count.step() || count.int64(0) <= limit) return;
    // A limit other than 0 already proves that the file is known and its page size positive, so
    // neither is checked again.
    const File* f = file(fileId);
    // The step is reported in pages: without an increment, 65536 bytes on pages of 4096 give 16,
    // and the result is raised to at least 1.
    const qint64 step = f->autoextend && f->increment > 0 ? f->increment : 65536;
    raiseOra(ora::tableCannotExtend, owner, table, std::max<qint64>(1, step / f->pageSize), f->tablespace);
}

ExtentGuard::ExtentGuard(EmbeddedSession& session, const ObjectInfo* target, char dml, bool fresh)
    : m_session(session), m_target(target) {
    // For a delete, or a target in the main file, m_limit stays 0 and check() returns at once.
    if (!target || target->fileId <= 1 || dml == 'D') return;
    m_limit = session.dataFiles().limitPages(target->fileId);
    if (!m_limit) return;
    // A statement that opened the transaction is undone by ending it; another one needs a savepoint.
    if (!fresh) m_savepoint = run("SAVEPOINT zdb_extent");
}

ExtentGuard::~ExtentGuard() {
    // ROLLBACK TO undoes the work but leaves the savepoint in place, so the release is needed
    // after a failed check too.
    if (m_savepoint) run("RELEASE zdb_extent");
}

// Reports failure by its result instead of throwing, because the destructor also calls it and must
// not let an exception out.
bool ExtentGuard::run(const char* sql) {
    try {
        sqlite3_stmt* st = m_session.acquire(QLatin1String(sql));
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        m_session.release(st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    } catch (const zu::Error&) {
        return false;
    }
}

void ExtentGuard::check() {
    if (!m_limit) return;
    qint64 pages = 0;
    {
        sqlite3_stmt* st =
            m_session.acquire(QStringLiteral("PRAGMA \"%1\".page_count").arg(fileSchema(m_target->fileId)));
        // The count comes from the session's own connection, so it includes pages the statement
        // has just added and not yet committed.
        if (sqlite3_step(st) == SQLITE_ROW) pages = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        m_session.release(st);
    }
    if (pages <= m_limit) return;
    try {
        // checkRoom measures again and builds the error. The handler undoes the work before
        // passing that error on, so the caller sees it with the statement's changes already gone.
        m_session.dataFiles().checkRoom(m_session.db(), m_target->fileId, m_target->owner, m_target->name);
    } catch (...) {
        if (m_savepoint)
            run("ROLLBACK TO zdb_extent");
        else
            m_session.rollback();
        throw;
    }
}

int DataFiles::attachLimit(sqlite3* db) {
    // A new limit of -1 asks SQLite for the present value without changing it.
    return sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1);
}

const DataFiles::File* DataFiles::file(int id) const {
    for (const File& f : m_files)
        if (f.id == id) return &f;
    return nullptr;
}

void DataFiles::removeFiles(const QStringList& paths, const QStringList& keep) {
    for (const QString& p : paths) {
        if (keep.contains(p)) continue;
        // The empty suffix is the database file itself; the others are the companion files SQLite
        // keeps beside it. They need not exist, so the result of each removal is ignored.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(p + QLatin1String(suffix));
    }
}

void DataFiles::abandon() {
    m_suspended = false;
    // The dictionary still lists what the failed DDL meant to drop; what it made is listed nowhere.
    QStringList listed;
    for (const File& f : m_files)
        listed << f.path;
    removeFiles(m_made, listed);
    m_made.clear();
    m_dropped.clear();
}

// The order matters: detaching comes before attaching, so that a file listed under a new path
// finds its schema name free. Whatever cannot be done yet sets m_pending and is left for a later
// call.
void DataFiles::sync(sqlite3* db, bool inTransaction) {
    std::vector<File> want;
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT f.file_id, f.file_name, f.tablespace_name, f.bytes, f.autoextensible, "
                               "f.increment_bytes, f.max_bytes, f.status, coalesce(t.status, 'ONLINE') "
                               "FROM zdb_data_files f LEFT JOIN zdb_ts_storage t "
                               "ON t.tablespace_name = f.tablespace_name ORDER BY f.file_id",
                               -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return; // an instance being made has no such table yet
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            File f;
            f.id = sqlite3_column_int(s, 0);
            f.path = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            f.tablespace = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            f.bytes = sqlite3_column_int64(s, 3);
            // The text columns read here are declared NOT NULL or go through coalesce, which
            // strcmp relies on.
            f.autoextend = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 4)), "YES") == 0;
            f.increment = sqlite3_column_int64(s, 5);
            f.maxBytes = sqlite3_column_int64(s, 6);
            const QString fileStatus =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 7)));
            const QString tsStatus =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 8)));
            // OFFLINE wins from either side, otherwise the tablespace decides: an ONLINE file in a
            // READ ONLY tablespace is READ ONLY, an OFFLINE file there stays OFFLINE.
            f.state =
                fileStatus == u"OFFLINE" || tsStatus == u"OFFLINE" ? QStringLiteral("OFFLINE") : tsStatus;
            want.push_back(f);
        }
        sqlite3_finalize(s);
    }
    m_pending = false;
    // Files the dictionary no longer lists (or lists under another name) are detached first.
    for (auto it = m_files.begin(); it != m_files.end();) {
        const auto w = std::find_if(want.begin(), want.end(),
                                    [&](const File& f) { return f.id == it->id && f.path == it->path; });
        if (w != want.end()) {
            ++it;
            continue;
        }
        if (it->attached) {
            if (inTransaction) {
                m_pending = true;
                ++it;
                continue;
            }
            const QByteArray sql = "DETACH DATABASE \"" + fileSchema(it->id).toUtf8() + '"';
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                m_pending = true; // a statement still reads it
                ++it;
                continue;
            }
        }
        // erase returns the following entry, so the iterator is advanced by hand only where an
        // entry is kept.
        it = m_files.erase(it);
    }
    for (const File& w : want) {
        File* have = nullptr;
        for (File& f : m_files)
            if (f.id == w.id) have = &f;
        if (!have) {
            if (inTransaction) {
                m_pending = true;
                continue;
            }
            File f = w;
            Stmt attach(db, QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(fileSchema(w.id)));
            attach.bind(1, w.path);
            try {
                attach.exec();
                f.attached = true;
                execSql(db, QStringLiteral("PRAGMA \"%1\".synchronous=NORMAL").arg(fileSchema(w.id)));
            } catch (const zu::Error&) {
                // A file gone from the disk: its tables cannot be read (ORA-00376).
                f.attached = false;
            }
            m_files.push_back(f);
            // Taken after push_back, which may have moved the elements and made earlier pointers
            // invalid.
            have = &m_files.back();
        } else {
            // Whether a file is attached is known to this connection and not to the dictionary, so
            // the flag is carried over the copy. The copy also clears pageSize, which is set again
            // below.
            const bool attached = have->attached;
            *have = w;
            have->attached = attached;
        }
        if (!have->attached) continue;
        // The page limit makes a full file fail as Oracle's does; the growth step keeps the file on the
        // disk at its size (SQLite rounds the file's length up to it).
        const QString schema = fileSchema(have->id);
        qint64 pageSize = 4096;
        {
            Stmt ps(db, QStringLiteral("PRAGMA \"%1\".page_size").arg(schema));
            // 512 is SQLite's smallest page size; the floor also keeps limitPages from dividing by
            // zero.
            if (ps.step()) pageSize = std::max<qint64>(512, ps.int64(0));
        }
        have->pageSize = pageSize;
        qint64 chunk = have->autoextend && have->increment > 0 ? have->increment : have->bytes;
        // A growing file uses its increment, a fixed one its whole size. The value is held to at
        // most 1073741824 because SQLite takes it as an int.
        int chunkSize = static_cast<int>(std::clamp<qint64>(chunk, 0, qint64(1) << 30));
        sqlite3_file_control(db, schema.toUtf8().constData(), SQLITE_FCNTL_CHUNK_SIZE, &chunkSize);
    }
    // What a DDL dropped goes from the disk once no file of the dictionary is it.
    QStringList listed;
    for (const File& f : want)
        listed << f.path;
    // While an attach or detach is outstanding, a dropped file may still be open here, so
    // m_dropped is kept until a later sync.
    if (!m_pending) {
        removeFiles(m_dropped, listed);
        m_dropped.clear();
    }
    removeFiles(m_made, listed);
    m_made.clear();
    m_suspended = false;
    m_mainTables.clear();
    bool anyNotOnline = false;
    {
        // This short probe spares the join below when no tablespace is off line or read only.
        Stmt any(db, "SELECT 1 FROM zdb_ts_storage WHERE status <> 'ONLINE' LIMIT 1");
        anyNotOnline = any.step();
    }
    if (anyNotOnline) {
        // A table without a zdb_segment_files row lives in the main file. If it names no
        // tablespace it counts as SYSTEM for owner SYS and as USERS for others. The keys are
        // OWNER.NAME, the form in which the authorizer looks them up.
        Stmt t(db,
               "SELECT o.owner || '.' || o.object_name, s.status FROM zdb_objects o JOIN zdb_ts_storage s "
               "ON s.tablespace_name = coalesce(o.tablespace_name, CASE WHEN o.owner = 'SYS' THEN 'SYSTEM' "
               "ELSE 'USERS' END) WHERE o.object_type = 'TABLE' AND s.status <> 'ONLINE' AND NOT EXISTS "
               "(SELECT 1 FROM zdb_segment_files f WHERE f.object_id = o.object_id)");
        while (t.step())
            m_mainTables.insert(t.text(0).toUtf8(), t.text(1));
    }
    // Reads and writes are checked only while a file is off line, read only or missing. Setting the
    // authorizer makes the connection prepare its statements again, so a change counts at once.
    const bool check = !m_mainTables.isEmpty() ||
                       std::any_of(m_files.begin(), m_files.end(),
                                   [](const File& f) { return !f.attached || f.state != u"ONLINE"; });
    if (check)
        sqlite3_set_authorizer(db, &DataFiles::authorize, this);
    else if (m_checking)
        sqlite3_set_authorizer(db, nullptr, nullptr);
    m_checking = check;
}

// SQLite calls this while it prepares a statement, when the callback must not change the
// connection. It therefore answers from memory alone and leaves the refused file's number for
// raiseFor.
int DataFiles::authorize(void* self, int action, const char* a1, const char*, const char* db, const char*) {
    if (action != SQLITE_READ && action != SQLITE_INSERT && action != SQLITE_UPDATE &&
        action != SQLITE_DELETE)
        return SQLITE_OK;
    if (!db || !a1 || std::strncmp(a1, "sqlite_", 7) == 0) return SQLITE_OK; // a file's own schema (DROP)
    auto* files = static_cast<DataFiles*>(self);
    if (files->m_suspended) return SQLITE_OK;
    int id = 0;
    QString state;
    if (std::strcmp(db, "main") == 0) {
        if (files->m_mainTables.isEmpty()) return SQLITE_OK;
        const auto it = files->m_mainTables.constFind(QByteArray(a1));
        if (it == files->m_mainTables.cend()) return SQLITE_OK;
        id = 1;
        state = *it;
    } else if (std::strncmp(db, "zdb_file_", 9) == 0) {
        // The digits follow the nine characters of the prefix, so "zdb_file_5" gives 5. A number
        // not in m_files is let through.
        const File* f = files->file(std::atoi(db + 9));
        if (!f) return SQLITE_OK;
        id = f->id;
        state = f->state;
    } else {
        return SQLITE_OK;
    }
    if (state == u"OFFLINE" || (state == u"READ ONLY" && action != SQLITE_READ)) {
        files->m_deniedFile = id;
        // Reads of a READ ONLY file never get here, so this flag tells a refused write from a file
        // that is off line.
        files->m_deniedWrite = state == u"READ ONLY";
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

void DataFiles::raiseFor(sqlite3* db, int primary, const QString& message, const Translation*,
                         const Catalog* catalog) {
    if (primary == SQLITE_AUTH && m_deniedFile) {
        const int id = m_deniedFile;
        // Cleared before raising, so that an old refusal is not blamed for a later error.
        m_deniedFile = 0;
        const File* f = file(id);
        // An id with no entry in m_files falls back to the path of the main database, which is
        // what authorize reports as file 1.
        const QString path = f ? f->path : QString::fromUtf8(sqlite3_db_filename(db, "main"));
        if (m_deniedWrite) raiseOra(ora::fileCannotBeModified, id, path);
        raiseOra(ora::fileCannotBeRead, id, path);
    }
    if (message.startsWith(QLatin1String("no such table: ")) && catalog) {
        // A table of a data file that could not be attached (gone from the disk).
        const QString table = message.mid(15).section(u'.', -2);
        const int dot = table.indexOf(u'.');
        if (dot > 0)
            if (const ObjectInfo* o = catalog->object(table.left(dot), table.mid(dot + 1)))
                if (const File* f = file(o->fileId); f && !f->attached)
                    raiseOra(ora::fileCannotBeRead, f->id, f->path);
    }
}

} // namespace zu::db::embedded
