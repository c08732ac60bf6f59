#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

// Tablespaces and their data files. The instance's own file is SYSTEM's data file (and holds the
// tablespaces made with the instance: USERS, RBS, TEMP); every data file a CREATE TABLESPACE or ADD DATAFILE
// makes is a SQLite database of its own, attached to every connection of every process, which holds the
// tables placed in it with their indexes and LOBs.
namespace zu::db::embedded {

class Catalog;
struct ObjectInfo;
class EmbeddedSession;
struct Translation;

// The dictionary's tables of tablespaces and data files (idempotent).
void createStorageTables(sqlite3* db);
// The SQLite schema a data file is attached as ("zdb_file_5"); "main" for the instance's own file (0, 1).
QString fileSchema(int fileId);
// A CREATE TABLE / INDEX / TRIGGER text written for the instance's file, made in the given data file.
QString inDataFile(const QString& createSql, int fileId);

// The data files as one connection has them: attached, with their size limits and state.
class DataFiles {
public:
    // Attaches what the dictionary lists and detaches what it no longer lists; sets each file's page limit
    // and growth step; checks reads and writes of files off line or read only. Attaching waits for the end
    // of an open transaction (pending() until then).
    void sync(sqlite3* db, bool inTransaction);
    bool pending() const { return m_pending; }
    // When SQLite's error comes from a data file (full, off line, read only, missing), raises its Oracle
    // error; returns otherwise.
    void raiseFor(sqlite3* db, int primary, const QString& message, const Translation* t,
                  const Catalog* catalog);
    // DDL: a file it made (removed again unless the dictionary lists it when the DDL has ended), a file
    // it dropped (removed once the dictionary no longer lists it), and the checks left off meanwhile.
    void made(const QString& path) { m_made << path; }
    void dropped(const QString& path) { m_dropped << path; }
    void suspendChecks() { m_suspended = true; }
    // The DDL failed: the files it made go again.
    void abandon();
    // The SQLite limit on attached files of a connection.
    static int attachLimit(sqlite3* db);
    // The most pages a data file may hold (0: no limit): its size, or its MAXSIZE when it grows.
    qint64 limitPages(int fileId) const;
    // ORA-01653 when the file holds more pages than it may (a statement that made it so is undone first
    // by its caller).
    void checkRoom(sqlite3* db, int fileId, const QString& owner, const QString& table) const;

    struct File {
        int id = 0;
        QString path;
        QString tablespace;
        QString state; // ONLINE, OFFLINE, READ ONLY
        qint64 bytes = 0, increment = 0, maxBytes = 0;
        bool autoextend = false;
        bool attached = false;
        qint64 pageSize = 0;
    };

private:
    static int authorize(void* self, int action, const char* a1, const char* a2, const char* db,
                         const char* trigger);
    const File* file(int id) const;
    void removeFiles(const QStringList& paths, const QStringList& keep);

    std::vector<File> m_files;
    // Tables the instance's own file holds for a tablespace off line or read only: SQLite name -> state.
    QHash<QByteArray, QString> m_mainTables;
    bool m_pending = false;
    bool m_checking = false;
    bool m_suspended = false;
    int m_deniedFile = 0;
    bool m_deniedWrite = false;
    QStringList m_made, m_dropped;
};

// A DML statement on a table of a data file of limited size: the statement runs inside a savepoint and is
// undone with ORA-01653 when it made the file hold more than its size. (SQLite's own page limit would roll
// back the whole transaction, where Oracle takes back only the statement.)
class ExtentGuard {
public:
    // fresh: the statement opened the session's transaction.
    ExtentGuard(EmbeddedSession& session, const ObjectInfo* target, char dml, bool fresh);
    ~ExtentGuard();
    ExtentGuard(const ExtentGuard&) = delete;
    ExtentGuard& operator=(const ExtentGuard&) = delete;
    // After the statement ran.
    void check();

private:
    bool run(const char* sql);

    EmbeddedSession& m_session;
    const ObjectInfo* m_target = nullptr;
    qint64 m_limit = 0;
    bool m_savepoint = false;
};

} // namespace zu::db::embedded
