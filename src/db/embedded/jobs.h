#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zu::db::embedded {

class EmbeddedSession;
class Instance;

namespace platform {
class FileLock;
}

// The job queue of one instance as this process takes part in it. While the process has a session open
// on the instance, a thread of it offers to coordinate: the process that holds the instance's job lock
// file (NAME.jobs, released by the system when the process ends, however it ends) runs the due jobs of
// DBMS_JOB and DBMS_SCHEDULER, one at a time, each in a session of its own ("(J000)" in V$SESSION) as
// the job's owner. The others try again every second.
class JobQueue {
public:
    explicit JobQueue(Instance& instance);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void start();
    // Asks a running job to give up at its next step and waits for the thread to end.
    void stop();
    // A job was submitted or changed here: look at the queue now rather than at the next poll.
    void wake();

private:
    void loop();
    // Runs what is due; the milliseconds until the next job is due (at most a second).
    int runDue();

    Instance& m_instance;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_woken = false;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<platform::FileLock> m_lock;
    std::thread m_thread;
};

// Runs a DBMS_JOB job now, in a job session of this thread. manual: DBMS_JOB.RUN (runs whether due or
// broken; a success mends a broken job). The Oracle error text when WHAT failed, empty on success; a
// job that another session is running already, or that went away, is left alone (empty too).
QString runJob(Instance& instance, qint64 job, bool manual, const std::atomic<bool>* cancel = nullptr);
// The same for a scheduler job.
QString runSchedulerJob(Instance& instance, const QString& owner, const QString& name, bool manual,
                        const std::atomic<bool>* cancel = nullptr);

// An Oracle date expression ("sysdate + 1/24") evaluated in the session; an invalid date for NULL.
QDateTime evaluateDate(EmbeddedSession& session, const QString& expression);
// The next run after "from" of a scheduler repeat interval: the calendar form (FREQ=...;INTERVAL=n) or a
// date expression. Invalid for none.
QDateTime nextScheduled(EmbeddedSession& session, const QString& repeat, const QDateTime& from);
// True while the job this thread runs is asked to give up (routines that wait look at it).
bool jobCancelled();

} // namespace zu::db::embedded
