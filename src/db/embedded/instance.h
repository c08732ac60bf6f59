#pragma once

#include "db/embedded/catalog.h"
#include "db/embedded/jobs.h"
#include "db/embedded/registry.h"
#include "db/embedded/sqlarea.h"
#include "db/embedded/translator.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace zu::db::embedded {

class EmbeddedSession;

// The instances folder of this process, given by its caller (the program from its settings, a test its
// own); empty until then. The engine reads no settings of its own.
void setInstancesFolder(const QString& folder);
QString instancesFolder();
// Net service names of the instances in a folder, sorted; none in an empty folder name.
QStringList instanceNames(const QString& folder);
// The file of an instance ("DEMO" -> folder/DEMO.zdb); empty when the name is not a valid one or no
// folder is given.
QString instanceFile(const QString& folder, const QString& name);

// Creates an instance with the built-in users SYS, SYSTEM, ZULA, ARDA_UTIL, RARIVE and ARDA_SERVIS, all
// with the given password. Raises zu::Error when the name is invalid, the instance exists or the file
// cannot be written.
void createInstance(const QString& folder, const QString& name, const QString& password);

// Passwords are stored as salted hashes of their upper-case form (log-on compares without regard to case).
QString newSalt();
QString passwordHash(const QString& salt, const QString& password);

// A connection to an instance file: WAL journal, a busy timeout, synchronous=NORMAL (see README).
sqlite3* openConnection(const QString& path, bool create = false);

// What all sessions of this process share about one instance file: the current catalog snapshot and the
// translations made against it.
class Instance : public std::enable_shared_from_this<Instance> {
public:
    ~Instance();
    static std::shared_ptr<Instance> open(const QString& path, const QString& serviceName);

    const QString& path() const { return m_path; }
    const QString& serviceName() const { return m_name; }

    std::shared_ptr<const Catalog> catalog();
    // Loads the catalog again when its version differs from the given one (another process's DDL, or
    // this process's own).
    std::shared_ptr<const Catalog> refresh(sqlite3* db, qint64 version);

    std::shared_ptr<const Translation> cachedTranslation(const QString& key);
    void cacheTranslation(const QString& key, std::shared_ptr<const Translation> t, qint64 catalogVersion);

    // The live sessions of every process on this instance.
    SessionRegistry& registry() { return *m_registry; }
    // The statements run on this instance by every process.
    SqlArea& sqlArea() { return *m_sqlArea; }
    // Sessions of this process by SID, so that a kill from here takes effect at once. The job queue
    // takes part while the process has sessions of its own here (job sessions do not count).
    void attach(int sid, EmbeddedSession* session);
    void detach(int sid);
    EmbeddedSession* local(int sid);
    // A session of this process was killed by another thread: roll it back now rather than at the next
    // look.
    void killedElsewhere();
    JobQueue& jobs() { return *m_jobs; }

private:
    Instance(QString path, QString name);
    // Starts or stops the job queue as the count of this process's sessions says.
    void followSessions();
    // While the process has sessions here: a session killed by another process (or thread) while idle
    // is rolled back and ended from this thread, so that its writer lock goes at once as on a server,
    // not at the program's next call. Job sessions are left to notice it at their next call.
    void watchKills();

    QString m_path;
    QString m_name;
    std::mutex m_mutex;
    std::shared_ptr<const Catalog> m_catalog;
    QHash<QString, std::shared_ptr<const Translation>> m_translations;
    std::unique_ptr<SessionRegistry> m_registry;
    std::unique_ptr<SqlArea> m_sqlArea;
    struct Local {
        EmbeddedSession* session = nullptr;
        int slot = -1; // in the registry
    };
    QHash<int, Local> m_local;
    std::thread m_watcher;
    std::condition_variable m_watcherWake;
    bool m_watcherStop = false;
    int m_userSessions = 0;
    std::mutex m_jobsControl;
    std::unique_ptr<JobQueue> m_jobs;
};

} // namespace zu::db::embedded
