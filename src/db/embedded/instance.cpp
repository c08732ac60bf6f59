/*
 * Manages database instances kept as single SQLite files: it finds them in a folder, creates them
 * with their users, roles and parameters, and opens them. Instance::open upgrades a file if
 * needed, loads its catalog and shares one Instance per file within the process. Sessions then
 * attach to that Instance, which caches the catalog and the translations made against it, runs the
 * job queue while user sessions exist, and has a watcher thread that ends killed sessions. m_mutex
 * guards the caches and the session list; m_jobsControl is taken before it, never the other way
 * round.
 */
#include "db/embedded/instance.h"

#include "db/embedded/dictionary.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"
#include "ground/error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

const QString kSuffix = QStringLiteral(".zdb");

// The name becomes part of a file name, so it must begin with a letter and cannot contain a path
// separator. Dots are allowed, which is why completeBaseName is used when reading names back.
bool validName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#.-]{0,63}$"));
    return re.match(name).hasMatch();
}

std::mutex folderLock;
// Returns a reference to the shared string, so callers must hold folderLock for as long as they
// use it.
QString& givenFolder() {
    static QString folder;
    return folder;
}

} // namespace

void setInstancesFolder(const QString& folder) {
    const std::lock_guard<std::mutex> lock(folderLock);
    givenFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString instancesFolder() {
    const std::lock_guard<std::mutex> lock(folderLock);
    // The copy for the caller is made while the lock is still held.
    return givenFolder();
}

QStringList instanceNames(const QString& folder) {
    QStringList names;
    if (folder.isEmpty()) return names;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({u'*' + kSuffix}, QDir::Files, QDir::Name)) {
        // NAME.zdb only: SQLite's NAME.zdb-wal and the registry NAME.sessions are not instances.
        const QString name = f.completeBaseName();
        if (validName(name)) names << name.toUpper();
    }
    // Needed where file names are case-sensitive: a.zdb and A.zdb both became A above and count as
    // one instance.
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString instanceFile(const QString& folder, const QString& name) {
    // An empty result means there is no usable path. Any other result may still name a file that
    // does not exist: "test" gives the path of an existing Test.zdb, or else TEST.zdb for a new
    // one.
    if (folder.isEmpty() || !validName(name)) return {};
    const QDir dir(folder);
    // Names compare without regard to case; an existing file keeps its spelling.
    for (const QFileInfo& f : dir.entryInfoList({u'*' + kSuffix}, QDir::Files))
        if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
    return dir.absoluteFilePath(name.toUpper() + kSuffix);
}

QString newSalt() {
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes exactly, giving 32 hex digits. The number of words must
    // follow the size of the array.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    return QString::fromLatin1(salt.toHex());
}

// The password is upper-cased first, so its case does not matter. The result depends on the salt's
// text, the upper-casing and the number of rounds; a change to any of them makes the hashes
// already stored useless.
QString passwordHash(const QString& salt, const QString& password) {
    // Iterated so that a copied instance file does not give the passwords away cheaply.
    QByteArray h = (salt + password.toUpper()).toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    for (int i = 0; i < 4096; ++i)
        h = QCryptographicHash::hash(saltBytes + h, QCryptographicHash::Sha256);
    return QString::fromLatin1(h.toHex());
}

sqlite3* openConnection(const QString& path, bool create) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use the
    // returned handle at the same time.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? sqliteError(db) : QStringLiteral("out of memory");
        // SQLite can hand out a handle even when opening fails, and it must be closed. The message
        // is read before that; closing a null handle does nothing.
        sqlite3_close(db);
        throw zu::Error(QStringLiteral("%1: %2").arg(path, msg));
    }
    sqlite3_extended_result_codes(db, 1);
    // Several processes share the file: wait for another writer rather than fail at once.
    sqlite3_busy_timeout(db, 10000);
    try {
        // Run for every connection, because synchronous and foreign_keys are not stored in the
        // file. The busy timeout is set before, so that it also covers the change to WAL.
        execSql(db, QStringLiteral(
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

void createInstance(const QString& folder, const QString& name, const QString& password) {
    if (!validName(name))
        throw zu::Error(QStringLiteral("\"%1\" is not a valid instance name (a letter, then letters, digits, "
                                       "_ $ # . -)")
                            .arg(name));
    if (password.isEmpty()) throw zu::Error(QStringLiteral("The built-in users need a password."));
    if (folder.isEmpty()) throw zu::Error(QStringLiteral("No instances folder was given."));
    if (!QDir().mkpath(folder)) throw zu::Error(QStringLiteral("Cannot create the folder %1").arg(folder));
    // instanceFile ignores case, so creating "Test" is refused below when test.zdb is there.
    const QString path = instanceFile(folder, name);
    if (QFileInfo::exists(path))
        throw zu::Error(QStringLiteral("The instance %1 already exists in %2").arg(name.toUpper(), folder));
    {
        // Made here, readable by the owner only; SQLite gives its -wal and -shm files the same rights.
        QFile file(path);
        // NewOnly makes opening fail if another process created the file since the check above.
        // From here on the file is this call's own, which is what permits the removal on failure
        // below.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw zu::Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    sqlite3* db = openConnection(path, true);
    try {
        // Tables, users and dictionary are written in one transaction, so another process sees
        // none of the content until COMMIT.
        execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
        createInternalTables(db);
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        {
            // The inner blocks end the life of their statements before COMMIT and before
            // sqlite3_close, which refuses to close a connection that still has unfinalized
            // statements.
            Stmt meta(db, "INSERT INTO zdb_meta(key, value) VALUES (?, ?)");
            // The dictionary version is recorded so that upgrade() leaves a new file alone. The
            // catalog version starts at 1 and is raised when the dictionary is upgraded.
            const std::pair<const char*, QString> rows[] = {
                {"name", name.toUpper()},
                {"created", now},
                {"catalog_version", QStringLiteral("1")},
                {"dictionary_version", QString::number(dictionaryVersion())},
                {"constraint_seq", QStringLiteral("0")},
            };
            for (const auto& [k, v] : rows) {
                meta.bind(1, QString::fromLatin1(k)).bind(2, v).exec();
                meta.reset();
            }
        }
        {
            Stmt u(db, "INSERT INTO zdb_users(username, salt, hash, sysdba, created, default_tablespace, "
                       "temporary_tablespace) VALUES (?, ?, ?, ?, ?, ?, 'TEMP')");
            for (const char* user : {"SYS", "SYSTEM", "ZULA", "ARDA_UTIL", "RARIVE", "ARDA_SERVIS"}) {
                const QString n = QString::fromLatin1(user);
                // Every user gets a salt of its own, so the hashes differ although the password is
                // the same.
                const QString salt = newSalt();
                u.bind(1, n).bind(2, salt).bind(3, passwordHash(salt, password));
                u.bind(4, static_cast<qint64>(n == u"SYS" ? 1 : 0)).bind(5, now);
                u.bind(6, n == u"SYS" || n == u"SYSTEM" ? QStringLiteral("SYSTEM") : QStringLiteral("USERS"));
                u.exec();
                u.reset();
            }
        }
        // Users get their rights through roles: the privilege to create a session, for example, is
        // granted to CONNECT and not to the users that hold it.
        execSql(db,
                QStringLiteral(
                    "INSERT INTO zdb_roles(role) VALUES ('CONNECT'), ('RESOURCE'), ('DBA'), "
                    "('EXP_FULL_DATABASE'), ('IMP_FULL_DATABASE'), ('SNMPAGENT'), ('SELECT_CATALOG_ROLE');"
                    "INSERT INTO zdb_role_privs(grantee, granted_role, admin_option) VALUES "
                    "('SYS', 'DBA', 'YES'), ('SYSTEM', 'DBA', 'YES'), ('ZULA', 'CONNECT', 'NO'), "
                    "('ZULA', 'RESOURCE', 'NO'), ('ARDA_UTIL', 'DBA', 'NO'), ('ARDA_SERVIS', 'DBA', 'NO'), "
                    "('RARIVE', 'CONNECT', 'NO');"
                    "INSERT INTO zdb_sys_privs(grantee, privilege, admin_option) VALUES "
                    "('CONNECT', 'CREATE SESSION', 'NO'), ('RESOURCE', 'CREATE TABLE', 'NO'), "
                    "('RESOURCE', 'CREATE SEQUENCE', 'NO'), ('RESOURCE', 'CREATE PROCEDURE', 'NO'), "
                    "('RESOURCE', 'CREATE TRIGGER', 'NO');"));
        {
            Stmt p(db,
                   "INSERT INTO zdb_parameters(num, name, type, value, description) VALUES (?, ?, ?, ?, ?)");
            const QString dump = QDir(folder).absoluteFilePath(name.toUpper() + QStringLiteral("_udump"));
            // Where trace files go; they hold statement texts.
            QDir().mkpath(dump);
            // Set after mkpath, which also accepts a folder that already exists with wider rights.
            // The owner needs the execute right to enter a directory.
            QFile::setPermissions(dump,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            struct Param {
                int num;
                const char* name;
                int type;
                QString value;
                const char* description;
            };
            const Param params[] = {
                {1, "compatible", 2, QStringLiteral("10.2.0"),
                 "Database will be completely compatible with this software version"},
                {2, "db_block_buffers", 3, QStringLiteral("4096"),
                 "Number of database blocks cached in memory"},
                {3, "db_block_size", 3, QStringLiteral("8192"), "Size of database block in bytes"},
                {4, "user_dump_dest", 2, QDir::toNativeSeparators(dump), "User process dump directory"},
                {5, "db_name", 2, name.toUpper(), "database name specified in CREATE DATABASE"},
                {6, "nls_date_format", 2, QStringLiteral("DD.MM.YYYY"), "NLS Oracle date format"},
                {7, "nls_language", 2, QStringLiteral("AMERICAN"), "NLS language name"},
                {8, "processes", 3, QStringLiteral("150"), "user processes"},
                {9, "sessions", 3, QStringLiteral("170"), "user and system sessions"},
                {10, "open_cursors", 3, QStringLiteral("300"), "max # cursors per session"},
                {11, "undo_management", 2, QStringLiteral("MANUAL"), "instance runs in SMU mode if MANUAL"},
                {12, "sql_trace", 1, QStringLiteral("FALSE"), "enable SQL trace"},
                {13, "timed_statistics", 1, QStringLiteral("TRUE"), "maintain internal timing statistics"},
            };
            for (const Param& row : params) {
                p.bind(1, static_cast<qint64>(row.num)).bind(2, QString::fromLatin1(row.name));
                p.bind(3, static_cast<qint64>(row.type))
                    .bind(4, row.value)
                    .bind(5, QString::fromLatin1(row.description));
                p.exec();
                p.reset();
            }
        }
        installDictionary(db);
        execSql(db, QStringLiteral("COMMIT"));
    } catch (const std::exception&) {
        // Closed before the removal, because an open file cannot be deleted on Windows. Closing
        // also drops the unfinished transaction.
        sqlite3_close(db);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw;
    }
    sqlite3_close(db);
}

namespace {

struct Registry {
    std::mutex mutex;
    // Weak pointers, so the registry does not keep an instance alive: it goes with its last user,
    // and the next open builds a new one.
    QHash<QString, std::weak_ptr<Instance>> open;
};

Registry& openInstances() {
    static Registry r;
    return r;
}

// Brings an instance made by an older engine up to date; true when it did.
bool upgrade(sqlite3* db) {
    Stmt v(db, "SELECT value FROM zdb_meta WHERE key = 'dictionary_version'");
    // A missing row counts as version 0 and so leads to an upgrade. A file with a newer dictionary
    // than this program's is left as it is.
    const int version = v.step() ? static_cast<int>(v.text(0).toInt()) : 0;
    if (version >= dictionaryVersion()) return false;
    execSql(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Here the file already has its tables, unlike in createInstance, so createInternalTables
        // must cope with both cases.
        createInternalTables(db);
        installDictionary(db);
        // Raising the catalog version tells a process with an older catalog in memory that it has
        // to reload, since refresh() compares these numbers.
        execSql(db, QStringLiteral("UPDATE zdb_meta SET value = '%1' WHERE key = 'dictionary_version';"
                                   "UPDATE zdb_meta SET value = value + 1 WHERE key = 'catalog_version';")
                        .arg(dictionaryVersion()));
        execSql(db, QStringLiteral("COMMIT"));
    } catch (...) {
        execSql(db, QStringLiteral("ROLLBACK"));
        throw;
    }
    return true;
}

} // namespace

std::shared_ptr<Instance> Instance::open(const QString& path, const QString& serviceName) {
    // The canonical path makes different spellings and links to one file share one key. The file
    // must exist, because canonicalFilePath is empty for a missing one.
    const QString key = QFileInfo(path).canonicalFilePath();
    Registry& r = openInstances();
    // Held for the whole opening, so that two threads opening the same file cannot both upgrade
    // and load it.
    std::lock_guard lock(r.mutex);
    // An instance already open is returned as it is and keeps the service name of its first
    // opener.
    if (auto existing = r.open.value(key).lock()) return existing;
    std::shared_ptr<Instance> inst(new Instance(key, serviceName));
    platform::restrictToOwner(key);
    sqlite3* db = openConnection(key);
    for (const char* suffix : {"-wal", "-shm"})
        platform::restrictToOwner(key + QLatin1String(suffix));
    try {
        // The upgrade comes before the load, so that the catalog in memory already has the new
        // dictionary and the raised version.
        const bool upgraded = upgrade(db);
        inst->m_catalog = Catalog::load(db);
        inst->m_registry = std::make_unique<SessionRegistry>(key);
        inst->m_sqlArea = std::make_unique<SqlArea>(key);
        // Has to wait until the registry has been created above.
        if (upgraded) inst->m_registry->bumpCatalogStamp();
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    // This connection serves only the upgrade and the first load; refresh() is given a connection
    // by its caller.
    sqlite3_close(db);
    r.open.insert(key, inst);
    return inst;
}

std::shared_ptr<const Catalog> Instance::catalog() {
    std::lock_guard lock(m_mutex);
    return m_catalog;
}

std::shared_ptr<const Catalog> Instance::refresh(sqlite3* db, qint64 version) {
    {
        std::lock_guard lock(m_mutex);
        if (m_catalog && m_catalog->version() == version) return m_catalog;
    }
    // Loaded without the lock, so other sessions can go on using the cached catalog meanwhile. Two
    // threads may load at once, which the comparison below settles.
    auto loaded = Catalog::load(db);
    std::lock_guard lock(m_mutex);
    // A slower load must not replace a newer catalog: if version 8 was cached while this thread
    // loaded 7, the cache keeps 8.
    if (!m_catalog || loaded->version() >= m_catalog->version()) {
        m_catalog = loaded;
        // Translations were made against the previous catalog, so they go together with it.
        m_translations.clear();
    }
    // The caller gets the catalog read through its own connection, even when the cache kept a
    // newer one.
    return loaded;
}

std::shared_ptr<const Translation> Instance::cachedTranslation(const QString& key) {
    std::lock_guard lock(m_mutex);
    return m_translations.value(key);
}

void Instance::cacheTranslation(const QString& key, std::shared_ptr<const Translation> t,
                                qint64 catalogVersion) {
    std::lock_guard lock(m_mutex);
    // A translation made against a catalog replaced in the meantime is dropped; cached, it would
    // be served for a schema it does not match.
    if (!m_catalog || m_catalog->version() != catalogVersion) return;
    // A simple bound: once the cache holds 2001 entries, the next insertion empties it first and
    // starts again with one.
    if (m_translations.size() > 2000) m_translations.clear();
    m_translations.insert(key, std::move(t));
}

Instance::Instance(QString path, QString name)
    : m_path(std::move(path)), m_name(std::move(name)), m_jobs(std::make_unique<JobQueue>(*this)) {}

Instance::~Instance() {
    // Jobs are stopped while the members they may use still exist.
    m_jobs->stop();
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the watcher cannot miss it between testing the flag and
        // starting to wait.
        m_watcherStop = true;
    }
    m_watcherWake.notify_all();
    // The watcher uses this object's members, so it must have ended before they are destroyed. No
    // thread exists if no session ever attached.
    if (m_watcher.joinable()) m_watcher.join();
}

void Instance::attach(int sid, EmbeddedSession* session) {
    {
        std::lock_guard lock(m_mutex);
        m_local.insert(sid, {session, session->liveSlot()});
        // The first session starts the watcher. The new thread waits for m_mutex until this block
        // ends, so it finds the session in the list.
        if (!m_watcher.joinable()) m_watcher = std::thread([this] { watchKills(); });
        // Job sessions are watched but not counted; otherwise a running job would keep the queue
        // going after the last user had left.
        if (session->jobSession()) return;
        ++m_userSessions;
    }
    // Called after m_mutex is released, because followSessions takes m_jobsControl first and
    // m_mutex second; the opposite order could deadlock.
    followSessions();
}

void Instance::detach(int sid) {
    {
        std::lock_guard lock(m_mutex);
        EmbeddedSession* session = m_local.take(sid).session;
        // An unknown sid yields a null session, so detaching twice does not lower the count twice.
        // A job session returns here without touching m_jobsControl, so it can end while
        // followSessions holds that lock to stop the queue.
        if (!session || session->jobSession()) return;
        --m_userSessions;
    }
    followSessions();
}

void Instance::followSessions() {
    // Serialised, so that the last of several sessions opening and closing at once decides.
    std::lock_guard control(m_jobsControl);
    bool any = false;
    {
        std::lock_guard lock(m_mutex);
        // The count is read again under both locks instead of being passed in. If one session
        // leaves while another arrives, whichever thread comes last acts on the current number.
        any = m_userSessions > 0;
    }
    if (any)
        m_jobs->start();
    else
        m_jobs->stop();
}

EmbeddedSession* Instance::local(int sid) {
    std::lock_guard lock(m_mutex);
    // The lock covers the lookup, not the use of the returned pointer. An unknown sid gives null.
    return m_local.value(sid).session;
}

void Instance::killedElsewhere() {
    // Ends the watcher's current wait early; without it the kill would be noticed at the next
    // tenth of a second.
    m_watcherWake.notify_all();
}

void Instance::watchKills() {
    // A look costs one atomic load per session of this process; a tenth of a second keeps a waiter in
    // another program from noticing the wait.
    std::unique_lock lock(m_mutex);
    while (!m_watcherStop) {
        // There is no condition on the wait because a spurious wake-up merely causes one more
        // look. The mutex is free while waiting, so sessions can attach and detach.
        m_watcherWake.wait_for(lock, std::chrono::milliseconds(100));
        if (m_watcherStop) return;
        // Taken only while the program is between calls; one in a call notices the kill itself.
        std::vector<std::pair<EmbeddedSession*, std::unique_lock<std::recursive_mutex>>> idle;
        for (const Local& l : std::as_const(m_local)) {
            if (l.session->jobSession() || !m_registry->killed(l.slot)) continue;
            // A session in use is passed over and looked at again in the next round. The lock of
            // an idle one moves into the list, which keeps its program from starting a call before
            // the session is ended.
            if (auto held = l.session->tryUse(); held.owns_lock())
                idle.emplace_back(l.session, std::move(held));
        }
        if (idle.empty()) continue;
        // Ending a session leaves this list (detach), which takes the lock.
        lock.unlock();
        for (auto& [session, held] : idle) {
            try {
                // One session's failure is caught here, so the others in the list are still ended
                // and the exception does not leave the thread, which would terminate the program.
                session->killedHere();
            } catch (const std::exception&) {
                // Its connection is closed whatever failed on the way.
            }
        }
        // The session locks are released before m_mutex is taken again, so a program waiting for
        // its session does not have to wait for that mutex as well.
        idle.clear();
        lock.lock();
    }
}

} // namespace zu::db::embedded
