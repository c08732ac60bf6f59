/*
 * Places new tables in tablespaces and carries out the statements on tablespaces and data files. A
 * data file is itself an SQLite database; the dictionary rows hold its tablespace, size, growth
 * and status, while DataFiles is told which files were made or are to go. File id 1 stands for the
 * instance's own file in ALTER DATABASE, and listed files are numbered from 2. The storage
 * function builds its branches from local helpers that share the statement, the tablespace name
 * and the page size. placeTable later reads the rows these branches write, so the status words
 * must match in both.
 */
#include "db/embedded/ddl_p.h"
#include "db/embedded/privileges.h"
#include "db/embedded/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// CREATE / ALTER / DROP TABLESPACE and ALTER DATABASE DATAFILE. A data file is made on the disk before the
// dictionary lists it; the session removes it again when the DDL fails, and removes a dropped one only once
// the drop is committed.
namespace zu::db::embedded {

namespace {

// The unlimited MAXSIZE as Oracle shows it: the largest small file, in blocks.
constexpr qint64 kUnlimitedBlocks = 4194302;

bool tablespaceKnown(sqlite3* db, const QString& name) {
    return tablespaceExists(db, name);
}

// Puts the Oracle file error in front of a reason, for use as the detail of createFileFailed.
QString reasonCreate(const QString& text) {
    return QStringLiteral("ORA-27040: file create error, unable to create file\n") + text;
}

// The page size of the instance's main file, to which data file sizes are rounded and with which
// new files are made.
qint64 pageSizeOf(sqlite3* db) {
    Stmt s(db, "PRAGMA main.page_size");
    return s.step() ? s.int64(0) : 4096;
}

// The instance's own files and those of any other instance: never a data file.
bool reservedName(const QString& fileName) {
    // Only the end of the name counts, in any case: "A.JOBS" and "a.dbf-WAL" are reserved,
    // "jobs.dbf" is not.
    for (const char* suffix : {".zdb", ".zdb-wal", ".zdb-shm", ".zdb-journal", ".sessions", ".sqlarea",
                               ".jobs", "-wal", "-shm", "-journal"})
        if (fileName.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// Compares the 16 bytes that open an SQLite database: 15 characters and the closing zero byte,
// which is why the length is given. An empty, shorter or unreadable file gives false, so REUSE
// refuses it.
bool isSqliteFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(16);
    return head.size() == 16 && head == QByteArray("SQLite format 3", 16);
}

} // namespace

// Settles the tablespace first, from the clause or else the owner's default, then its state, then
// the file and the owner's quota. The tests are on the owner, who need not be the user running the
// statement. File 0 in the result means the instance's own file.
std::pair<int, QString> Ddl::placeTable(const QString& owner, const std::optional<Ident>& tablespace) {
    QString ts;
    if (tablespace) {
        ts = tablespace->name;
    } else {
        Stmt u(m_db, "SELECT coalesce(default_tablespace, 'USERS') FROM zdb_users WHERE username = ?");
        u.bind(1, owner);
        ts = u.step() ? u.text(0) : QStringLiteral("USERS");
    }
    Stmt t(m_db,
           "SELECT t.contents, coalesce(s.status, 'ONLINE') FROM zdb_tablespaces t "
           "LEFT JOIN zdb_ts_storage s ON s.tablespace_name = t.tablespace_name WHERE t.tablespace_name = ?");
    // A tablespace without a storage row counts as ONLINE through the left join.
    t.bind(1, ts);
    if (!t.step()) {
        // A default tablespace an earlier engine let a user have: the instance's own file.
        if (!tablespace) return {0, ts};
        raiseOra(ora::tablespaceNotFound, ts);
    }
    if (t.text(0) == u"TEMPORARY") raiseOra(ora::permanentInTemporary);
    if (t.text(1) == u"OFFLINE") raiseOra(ora::tablespaceOfflineNoSpace, ts);
    if (t.text(1) == u"READ ONLY") raiseOra(ora::tablespaceReadOnlyNoSpace, ts);
    // The tablespace's on-line data file with the most room; none of its own: the instance's file.
    Stmt f(m_db, "SELECT file_id FROM zdb_data_files WHERE tablespace_name = ? AND status = 'ONLINE' "
                 "ORDER BY CASE WHEN autoextensible = 'YES' THEN 1 ELSE 0 END DESC, bytes DESC, file_id");
    // Files that can grow come before larger fixed ones: with file 2 fixed at 100 MB and file 3
    // extensible at 10 MB, file 3 is taken. Equal files go by the lower id.
    f.bind(1, ts);
    const int file = f.step() ? static_cast<int>(f.int64(0)) : 0;
    // A table goes where the owner may put it: a quota on the tablespace or UNLIMITED TABLESPACE. The
    // tablespaces the instance was made with (in its own file) ask for none, as they never did.
    if (file && !m_cat->hasSystemPrivilege(owner, QStringLiteral("UNLIMITED TABLESPACE"))) {
        Stmt q(m_db, "SELECT max_bytes FROM zdb_ts_quotas WHERE username = ? AND tablespace_name = ?");
        // No quota row and a quota of 0 are both refused. Any other value passes, as the space
        // already used is not weighed here.
        q.bind(1, owner).bind(2, ts);
        if (!q.step() || q.int64(0) == 0) raiseOra(ora::noQuotaOnTablespace, ts);
    }
    return {file, ts};
}

// Runs one storage statement. The lambdas come first because creating and altering a tablespace
// share them; they capture by reference and are used only within this call. Failures are raised as
// Oracle errors, some of them after a file was made or rows were written, so the caller has to
// undo both.
void Ddl::storage(const StorageStmt& s) {
    using K = StorageStmt::K;
    DataFiles& files = m_s.dataFiles();
    const QString ts = s.name.name;
    const QString instancePath = m_s.instance().path();
    const QDir folder = QFileInfo(instancePath).absoluteDir();
    const qint64 pageSize = pageSizeOf(m_db);

    // A data file's full name: a relative one lies in the instance's folder.
    auto fullPath = [&](const QString& name) {
        // Cleaning the path takes out "." and ".." parts, so that one file spelled in such ways
        // compares equal to the name in the dictionary.
        return QDir::cleanPath(folder.absoluteFilePath(name.trimmed()));
    };
    // The id of a listed file, or 0 if the path is not listed; 0 is free for this because listed
    // ids start at 2.
    auto listedFile = [&](const QString& path) -> qint64 {
        Stmt f(m_db, "SELECT file_id FROM zdb_data_files WHERE file_name = ?");
        f.bind(1, path);
        return f.step() ? f.int64(0) : 0;
    };
    // A file the instance names: NAME_TABLESPACE_n.dbf beside the instance's file and spelled as it is,
    // never a file that is on the disk or in the dictionary. Instances that share a folder thus never meet.
    auto freeName = [&] {
        // With an instance file shop.zdb and a tablespace named MY DATA, the first name tried is
        // shop_MY_DATA_1.dbf, then shop_MY_DATA_2.dbf.
        QString stem = ts;
        for (QChar& c : stem)
            if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                  c == u'_' || c == u'$' || c == u'#'))
                c = u'_'; // a quoted name's other characters have no place in a file name
        const QString prefix = QFileInfo(instancePath).completeBaseName() + u'_' + stem + u'_';
        for (int n = 1;; ++n) {
            const QString path =
                folder.absoluteFilePath(prefix + QString::number(n) + QStringLiteral(".dbf"));
            bool taken = listedFile(path) != 0;
            // The side files count too, because SQLite pairs them with a database by name alone.
            // isSymLink catches a link whose target is gone, for which exists() is false.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                const QFileInfo beside(path + QLatin1String(suffix));
                taken = taken || beside.exists() || beside.isSymLink();
            }
            if (!taken) return path;
        }
    };
    // Makes one data file on the disk and lists it under the tablespace.
    auto addFile = [&](const FileSpec& given) {
        QString path = given.name.isEmpty() ? freeName() : fullPath(given.name);
        const QFileInfo info(path);
        // The canonical path follows links, so the instance's file is recognized under another
        // name as well. A path that does not exist yet has an empty canonical path.
        if (listedFile(path) || info.canonicalFilePath() == QFileInfo(instancePath).canonicalFilePath())
            raiseOra(ora::fileInDatabase, path);
        if (reservedName(info.fileName()))
            raiseOra(ora::createFileFailed, path,
                     reasonCreate(QStringLiteral("the name is one of an instance's own files")));
        Stmt count(m_db, "SELECT count(*) FROM zdb_data_files");
        count.step();
        // Earlier files of the same statement are already listed and so counted. The test comes
        // before the disk is touched.
        if (count.int64(0) + 1 > DataFiles::attachLimit(m_db)) raiseOra(ora::tooManyDataFiles);
        qint64 size = given.size;
        if (info.exists()) {
            if (!given.reuse)
                raiseOra(ora::createFileFailed, path,
                         QStringLiteral("ORA-27038: created file already exists"));
            // REUSE takes back a data file (one dropped with its tablespace), never any other file.
            if (!info.isFile() || !isSqliteFile(path))
                raiseOra(ora::createFileFailed, path,
                         reasonCreate(QStringLiteral("the file is no data file")));
            // A negative size means that none was given; with REUSE the old file's length then
            // stands in for it.
            if (size < 0) size = info.size();
            // The old side files go with the database, or SQLite would find them beside the new
            // file of the same name.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
        }
        if (size < 0)
            raiseOra(ora::createFileFailed, path,
                     QStringLiteral("ORA-17610: file '%1' does not exist and no size specified").arg(path));
        // Rounds up to whole pages: at 4096 bytes a page, 100000 becomes 25 pages or 102400 bytes.
        // The least size is 8 pages, here 32768, tested on the rounded value.
        size = (size + pageSize - 1) / pageSize * pageSize;
        if (size < 8 * pageSize) raiseOra(ora::fileTooSmall);
        for (;;) {
            QFile file(path);
            // NewOnly makes the open fail if the file has appeared since the checks, so nothing is
            // overwritten. Only a name chosen here is tried again; a name the user gave raises the
            // error.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                break;
            // Another program took the chosen name first: the next free one.
            if (given.name.isEmpty() && QFileInfo(path).exists()) {
                path = freeName();
                continue;
            }
            raiseOra(ora::createFileFailed, path, reasonCreate(file.errorString()));
        }
        // Reported only now that the file is this statement's own, and before the steps that can
        // fail, so that the session can remove it again.
        files.made(path);
        // The file takes its whole size at once, as Oracle's does, in the instance's block size.
        sqlite3* raw = nullptr;
        // Failures are gathered here instead of raised at once, so that the connection is closed
        // first. SQLite may hand back a handle even when opening fails, and closing a null one
        // does nothing.
        QString error;
        if (sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            error = raw ? sqliteError(raw) : QStringLiteral("out of memory");
        } else {
            try {
                // The order matters: the page size must be set while the database is empty, as it
                // cannot be changed in WAL mode. The chunk size must be known before user_version
                // writes the first page, because that write makes the file grow.
                execSql(raw, QStringLiteral("PRAGMA page_size = %1").arg(pageSize));
                // The chunk size is an int, so it is capped at 1 GB; a larger file grows in steps
                // of that size.
                int chunk = static_cast<int>(std::min<qint64>(size, qint64(1) << 30));
                sqlite3_file_control(raw, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
                execSql(raw, QStringLiteral("PRAGMA user_version = 1; PRAGMA journal_mode = WAL;"));
            } catch (const zu::Error& e) {
                error = e.message();
            }
        }
        sqlite3_close(raw);
        if (!error.isEmpty()) raiseOra(ora::createFileFailed, path, reasonCreate(error));
        const bool autoextend = given.autoextend.value_or(false);
        // An empty table gives 2, since 1 belongs to the instance's file.
        Stmt next(m_db, "SELECT max(coalesce(max(file_id), 1), 1) + 1 FROM zdb_data_files");
        next.step();
        Stmt i(m_db, "INSERT INTO zdb_data_files(file_id, file_name, tablespace_name, bytes, autoextensible, "
                     "increment_bytes, max_bytes, kind, created) VALUES (?,?,?,?,?,?,?,?,?)");
        i.bind(1, next.int64(0)).bind(2, path).bind(3, ts).bind(4, size);
        i.bind(5, autoextend ? QStringLiteral("YES") : QStringLiteral("NO"));
        // Growth without a NEXT size is one page at a time.
        i.bind(6, autoextend ? (given.next > 0 ? given.next : pageSize) : 0);
        // A max_bytes of 0 means that no limit is stored, either because none was given or because
        // the file does not grow. A limit below the size is lifted to it: MAXSIZE 50000 on a file
        // of 102400 stores 102400.
        i.bind(7, autoextend && given.maxSize >= 0 ? std::max(given.maxSize, size) : 0);
        i.bind(8, s.tempfile ? QStringLiteral("TEMPFILE") : QStringLiteral("DATAFILE")).bind(9, m_now);
        i.exec();
    };
    auto requireTablespace = [&] {
        if (!tablespaceKnown(m_db, ts)) raiseOra(ora::tablespaceNotFound, ts);
    };
    // Makes sure the tablespace has a storage row, then overwrites only the values the statement
    // gave. An existing row is kept as it is, and the updates of status elsewhere need the row to
    // be there.
    auto writeStorage = [&] {
        execSql(m_db, QStringLiteral("INSERT OR IGNORE INTO zdb_ts_storage(tablespace_name, initial_extent, "
                                     "next_extent, min_extents, max_extents, pct_increase) VALUES "
                                     "(%1, 65536, 65536, 1, 2147483645, 0)")
                          .arg(quoteLiteral(ts)));
        if (!s.storage) return;
        // The column name is put into the SQL text since it cannot be bound; it comes from the
        // literals below, never from the statement.
        const auto set = [&](const char* column, const std::optional<qint64>& v) {
            if (!v) return;
            Stmt u(m_db, QStringLiteral("UPDATE zdb_ts_storage SET %1 = ? WHERE tablespace_name = ?")
                             .arg(QLatin1String(column)));
            u.bind(1, *v).bind(2, ts).exec();
        };
        set("initial_extent", s.storage->initial);
        set("next_extent", s.storage->next);
        set("min_extents", s.storage->minExtents);
        set("max_extents", s.storage->maxExtents);
        set("pct_increase", s.storage->pctIncrease);
    };

    switch (s.k) {
    case K::CreateTablespace: {
        requirePrivilege("CREATE TABLESPACE");
        if (tablespaceKnown(m_db, ts)) raiseOra(ora::tablespaceExists, ts);
        Stmt t(m_db, "INSERT INTO zdb_tablespaces(tablespace_name, contents) VALUES (?, ?)");
        // The tablespace row comes first, then its storage row, then the status written into that
        // row, and the files last.
        t.bind(1, ts).bind(2, s.contents.value_or(QStringLiteral("PERMANENT"))).exec();
        writeStorage();
        if (s.status == u"OFFLINE") {
            Stmt u(m_db, "UPDATE zdb_ts_storage SET status = 'OFFLINE' WHERE tablespace_name = ?");
            u.bind(1, ts).exec();
        }
        for (const FileSpec& f : s.files)
            addFile(f);
        return;
    }
    case K::AlterTablespace: {
        requireTablespace();
        // A change of status alone can be made with MANAGE TABLESPACE; with a storage clause,
        // contents or files in the statement, ALTER TABLESPACE is needed.
        const bool statusOnly = !s.status.isEmpty() && !s.storage && !s.contents && s.files.empty();
        if (!(statusOnly && m_cat->hasSystemPrivilege(m_user, QStringLiteral("MANAGE TABLESPACE"))))
            requirePrivilege("ALTER TABLESPACE");
        // Called even without a storage clause, because the status update below changes nothing if
        // the row is missing.
        writeStorage();
        if (s.contents) {
            Stmt u(m_db, "UPDATE zdb_tablespaces SET contents = ? WHERE tablespace_name = ?");
            u.bind(1, *s.contents).bind(2, ts).exec();
        }
        for (const FileSpec& f : s.files)
            addFile(f);
        if (!s.status.isEmpty()) {
            if (ts == u"SYSTEM" && s.status == u"OFFLINE") raiseOra(ora::systemCannotGoOffline);
            if (ts == u"SYSTEM" && s.status == u"READ ONLY") raiseOra(ora::systemCannotBeReadOnly);
            Stmt cur(m_db, "SELECT status FROM zdb_ts_storage WHERE tablespace_name = ?");
            cur.bind(1, ts);
            const QString now = cur.step() ? cur.text(0) : QStringLiteral("ONLINE");
            // An offline tablespace must be brought ONLINE before it can be made READ ONLY or READ
            // WRITE.
            if ((s.status == u"READ ONLY" || s.status == u"READ WRITE") && now == u"OFFLINE")
                raiseOra(ora::tablespaceNotOnline, ts);
            // READ WRITE is stored as ONLINE, so the column keeps a single word for the normal
            // state.
            const QString status = s.status == u"READ WRITE" ? QStringLiteral("ONLINE") : s.status;
            Stmt u(m_db, "UPDATE zdb_ts_storage SET status = ? WHERE tablespace_name = ?");
            u.bind(1, status).bind(2, ts).exec();
        }
        return;
    }
    case K::DropTablespace: {
        requirePrivilege("DROP TABLESPACE");
        requireTablespace();
        if (ts == u"SYSTEM") raiseOra(ora::cannotDropSystemTablespace);
        // Its tables: those in its data files, and those the instance's file holds for it.
        Stmt objects(m_db, "SELECT o.object_id FROM zdb_objects o LEFT JOIN zdb_segment_files s "
                           "ON s.object_id = o.object_id LEFT JOIN zdb_data_files f ON f.file_id = s.file_id "
                           "WHERE o.object_type = 'TABLE' AND coalesce(f.tablespace_name, "
                           "CASE WHEN s.file_id IS NULL THEN o.tablespace_name END) = ?");
        // A table with a segment row counts by the tablespace of its file, one without by the
        // tablespace noted on the object.
        objects.bind(1, ts);
        std::vector<qint64> ids;
        // The ids are collected before any table is dropped, as dropping deletes rows from the
        // tables this query is reading.
        while (objects.step())
            ids.push_back(objects.int64(0));
        if (!ids.empty() && !s.includingContents) raiseOra(ora::tablespaceNotEmpty);
        files.suspendChecks();
        for (qint64 id : ids)
            if (const ObjectInfo* table = m_cat->byId(id)) dropTable(*table, true);
        // The names must be read before the loop below deletes their rows. Without AND DATAFILES
        // the files stay on the disk, where REUSE can take them back later.
        if (s.andDatafiles) {
            Stmt f(m_db, "SELECT file_name FROM zdb_data_files WHERE tablespace_name = ?");
            f.bind(1, ts);
            while (f.step())
                files.dropped(f.text(0));
        }
        for (const char* table : {"zdb_data_files", "zdb_ts_storage", "zdb_ts_quotas", "zdb_tablespaces"}) {
            Stmt d(m_db,
                   QStringLiteral("DELETE FROM %1 WHERE tablespace_name = ?").arg(QLatin1String(table)));
            d.bind(1, ts).exec();
        }
        return;
    }
    case K::AlterDatafile: {
        requirePrivilege("ALTER DATABASE");
        const FileSpec& given = s.files.front();
        const QString path = fullPath(given.name);
        // The instance's file is not looked up in the dictionary but recognized by its canonical
        // path, and then stands as id 1.
        const bool own = QFileInfo(path).canonicalFilePath() == QFileInfo(instancePath).canonicalFilePath();
        const qint64 id = own ? 1 : listedFile(path);
        if (!id) raiseOra(ora::noSuchDataFile, given.name);
        if (own) {
            // The instance's file grows by itself and cannot go off line; a size below its content fails.
            if (s.status == u"OFFLINE") raiseOra(ora::systemCannotGoOffline);
            if (s.resize && given.size < QFileInfo(instancePath).size()) raiseOra(ora::usedBeyondResize);
            // Other clauses for the instance's file are accepted without effect.
            return;
        }
        const QString schema = fileSchema(static_cast<int>(id));
        if (s.resize) {
            // Free pages do not count as used: 100 pages with 30 free at 4096 bytes are 286720
            // bytes. A resize to 280000 rounds up to 282624 and is refused. For a file that is not
            // attached, used stays 0 and only the least size applies.
            qint64 used = 0;
            try {
                Stmt pages(m_db, QStringLiteral("PRAGMA \"%1\".page_count").arg(schema));
                Stmt free(m_db, QStringLiteral("PRAGMA \"%1\".freelist_count").arg(schema));
                if (pages.step() && free.step()) used = (pages.int64(0) - free.int64(0)) * pageSize;
            } catch (const zu::Error&) {
                // not attached here (missing): only the dictionary changes
            }
            const qint64 size = (given.size + pageSize - 1) / pageSize * pageSize;
            if (size < used) raiseOra(ora::usedBeyondResize);
            if (size < 8 * pageSize) raiseOra(ora::fileTooSmall);
            // A stored limit below the new size is raised to it, while 0 stays 0.
            Stmt u(m_db, "UPDATE zdb_data_files SET bytes = ?, max_bytes = CASE WHEN max_bytes > 0 AND "
                         "max_bytes < ? THEN ? ELSE max_bytes END WHERE file_id = ?");
            u.bind(1, size).bind(2, size).bind(3, size).bind(4, id).exec();
        }
        if (given.autoextend) {
            // Read after the resize above, so that in a statement with both clauses the limit is
            // held against the new size.
            Stmt cur(m_db, "SELECT bytes FROM zdb_data_files WHERE file_id = ?");
            cur.bind(1, id);
            cur.step();
            const qint64 bytes = cur.int64(0);
            Stmt u(m_db, "UPDATE zdb_data_files SET autoextensible = ?, increment_bytes = ?, max_bytes = ? "
                         "WHERE file_id = ?");
            // The three growth columns are written together: turning growth off clears the step
            // and the limit, and turning it on without them sets one page and no limit.
            u.bind(1, *given.autoextend ? QStringLiteral("YES") : QStringLiteral("NO"));
            u.bind(2, *given.autoextend ? (given.next > 0 ? given.next : pageSize) : 0);
            u.bind(3, *given.autoextend && given.maxSize >= 0 ? std::max(given.maxSize, bytes) : 0);
            u.bind(4, id).exec();
        }
        if (!s.status.isEmpty()) {
            // placeTable picks only files whose status is ONLINE, so with any other word here the
            // file gets no new tables.
            Stmt u(m_db, "UPDATE zdb_data_files SET status = ? WHERE file_id = ?");
            u.bind(1, s.status).bind(2, id).exec();
        }
        return;
    }
    }
}

} // namespace zu::db::embedded
