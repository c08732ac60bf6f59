#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace zu::db::embedded {

// The live sessions of one instance, shared by every process that uses it: a memory-mapped file beside
// the instance ("NAME.sessions") with a fixed slot per session. A session writes only its own slot, with
// a sequence counter around each change so that readers in other processes copy consistent values; slots
// are claimed and freed by compare-and-swap, so no lock is held across processes. A slot whose process
// has ended is freed by the next reader; a freed slot is wiped. The file is readable by its owner only.
// V$SESSION, V$PROCESS, the lock list and ALTER SYSTEM KILL SESSION work from here.
//
// The rows and objects of the open write transaction are kept once for the instance, not per slot: SQLite
// lets one session at a time hold the writer lock, and only that session writes them.
class SessionRegistry {
public:
    static constexpr int kSlots = 256;
    static constexpr int kFirstSid = 10;        // SIDs below belong to the background processes
    static constexpr qint64 kFirstSpid = 10000; // server process numbers below belong to them too
    // The rows of the open transaction that are kept with their ROWID; beyond them only their number.
    static constexpr int kMaxLockedRows = 1024;
    static constexpr int kMaxLockedObjects = 512;
    // Rollback segments with counters (by segment number).
    static constexpr int kSegments = 64;
    static constexpr int kSqlChars = 1000;
    static constexpr int kStats = 32;
    static constexpr int kModuleBytes = 48, kActionBytes = 32, kClientInfoBytes = 64;

    // A session's counters; V$STATNAME gives each its number and name.
    enum Stat {
        UserCommits,
        UserRollbacks,
        ExecuteCount,
        ParseCount,
        RowsProcessed,
        BlockChanges,
        LogonsCumulative,
        LogonsCurrent,
        OpenedCursorsCumulative,
        OpenedCursorsCurrent,
        UserCalls,
        ParseCountHard,
        ConsistentGets,
        DbBlockGets,
        PhysicalReads,
        PhysicalWrites,
        SortsMemory,
        TableScanRowsGotten,
        CpuUsed,
        PgaMemory,
        PgaMemoryMax,
        StatCount
    };
    static_assert(StatCount <= kStats);
    using Stats = std::array<qint64, kStats>;
    // Whether an ended session's value still counts for the instance (not a current state such as
    // its open cursors or memory).
    static bool cumulative(Stat stat);

    struct Lock {
        qint64 objectId = 0;
        qint64 rowid = 0;
    };

    // The open write transaction's identity: its rollback segment (USN), its slot there and its sequence.
    struct Xid {
        int usn = 0;
        int slot = 0;
        quint32 sqn = 0; // 0: no transaction
        explicit operator bool() const { return sqn != 0; }
    };

    // What the open write transaction changed, as its session last published it.
    struct LockedRows {
        int ownerSlot = -1;
        Xid xid;
        std::vector<qint64> objects;
        std::vector<Lock> rows;  // the first kMaxLockedRows rows it changed
        qint64 distinctRows = 0; // all of them
    };

    // A rollback segment's counters since the registry file was made.
    struct SegmentCounters {
        qint64 gets = 0;   // transactions it was given
        qint64 writes = 0; // undo records written (rows changed) by its ended transactions
        qint64 waits = 0;  // times a writer had to wait for one of its transactions
    };

    // A copy of one slot.
    struct Session {
        int slot = -1;
        int sid = 0;
        int serial = 0;
        qint64 spid = 0; // the session's server process number (V$PROCESS.SPID)
        qint64 pid = 0;  // the client program's process
        qint64 userId = 0;
        QString username, schema, osuser, machine, terminal, program, module, action, clientInfo;
        QDateTime logonTime;
        qint64 lastCallMs = 0;
        bool active = false;
        bool killed = false;
        bool waiting = false;
        qint64 waitSinceMs = 0;
        qint64 transactionStartMs = 0;
        Xid xid;
        qint64 usedUrec = 0;   // rows changed by the open transaction
        qint64 waitObject = 0; // the object a waiting session wants to write (0: unknown)
        // The session's logical reads, db block gets and physical reads when its transaction began.
        qint64 readsAtStart = 0, blockGetsAtStart = 0, physicalReadsAtStart = 0;
        quint32 sqlHash = 0;
        quint32 prevHash = 0;
        int command = 0;
        QString sql;
        Stats stats{};
    };

    // Opens (creating when missing) the registry of the instance file; raises zu::Error when it cannot.
    explicit SessionRegistry(const QString& instancePath);
    ~SessionRegistry();
    SessionRegistry(const SessionRegistry&) = delete;
    SessionRegistry& operator=(const SessionRegistry&) = delete;

    // Claims a slot for a new session (SID, serial# and the identity fields filled in);
    // ORA-00018 when every slot is taken.
    Session open(const Session& identity);
    void close(int slot);
    // The live sessions, in SID order; slots of ended processes are freed on the way.
    std::vector<Session> sessions();
    std::optional<Session> session(int slot);

    enum class KillResult { Killed, NoSuchSession, AlreadyKilled };
    KillResult kill(int sid, int serial);
    bool killed(int slot) const;

    // DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION: switches the SQL trace of a session of any process, which
    // notices it at its next call; false when no live session has this SID and serial#.
    bool setSqlTrace(int sid, int serial, bool on);
    // Whether the session's trace is switched on: one relaxed load, made at every call.
    bool sqlTrace(int slot, int serial) const;

    // The session's own slot. The text is kept as given: mask its passwords first.
    void callStarted(int slot, const QString& sql, quint32 hash, int command);
    // The call is over: counts one execution, the rows it processed and the session's other counters
    // gathered meanwhile (added, then cleared).
    void callEnded(int slot, qint64 rows, Stats& more);
    // The session waits for the writer lock (to write the object, when known), or no longer does.
    void setWaiting(int slot, bool waiting, qint64 object = 0);
    // What the program says it is doing; texts longer than Oracle keeps are cut.
    void setModule(int slot, const QString& module, const QString& action);
    void setAction(int slot, const QString& action);
    void setClientInfo(int slot, const QString& clientInfo);
    // The longest start of the text whose UTF-8 form fits the bytes, no character split.
    static QString cut(const QString& text, int bytes);
    // The session has just taken the writer lock: its new transaction gets the next sequence number and
    // the rollback segment usn; the instance's locked rows start empty.
    Xid beginTransaction(int slot, int usn);
    // The session, holding the writer lock, publishes its changes: the rows changed so far, the objects
    // written, and its distinct changed rows from index `from` on (those before are published already).
    // False when the published rows are not this transaction's: publish them all again from 0.
    bool publishChanges(int slot, qint64 usedUrec, const std::vector<qint64>& objects,
                        const std::vector<Lock>& rows, size_t from, qint64 distinctRows);
    // The transaction ended (commit, rollback or lost): its undo counts for its segment.
    void endTransaction(int slot);
    // The open transaction's rows and objects; empty (ownerSlot -1) when none is published or a writer
    // is changing them just now.
    LockedRows lockedRows() const;
    SegmentCounters segmentCounters(int usn) const;
    void addStat(int slot, Stat stat, qint64 delta);
    // Adds the counters, then clears them.
    void addStats(int slot, Stats& more);
    // The counters of the sessions that ended, summed since the registry file was made.
    Stats endedTotals() const;

    // Changes whenever a session of any process changed the dictionary (DDL): sessions load the catalog
    // again only then, without asking the database file at every statement.
    quint64 catalogStamp() const;
    void bumpCatalogStamp();

    // Oracle-like hash of a statement text: the same in every process.
    static quint32 hashOf(const QString& sql);

private:
    struct Slot;
    Slot* slot(int i) const;
    struct LockArea;
    struct SegmentArea;
    LockArea* lockArea() const;
    SegmentArea* segmentArea() const;
    template <typename F> void writeLocks(F&& change);
    static bool isClear(const Slot& s);
    // Wipes a claimed slot and frees it.
    void wipe(int i);
    // Adds a claimed slot's counters to those of the ended sessions.
    void retire(int i);
    template <typename F> void write(int i, F&& change);

    QFile m_file;
    uchar* m_map = nullptr;
};

} // namespace zu::db::embedded
