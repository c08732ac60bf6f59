#pragma once

#include <QFile>
#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace zu::db::embedded {

// The shared SQL area of one instance: every statement text run on it, by any process, with its counters.
// A memory-mapped file beside the instance ("NAME.sqlarea", readable by its owner only; texts are kept
// with their passwords masked). Counters of a loaded statement change by atomic additions; loading and
// evicting a statement take the area's lock, a word holding the owner's process id that the next process
// breaks when the owner has died or has held it for 10 s (and then mends what the owner left half done). Each
// entry has a sequence counter, so that readers copy it without the lock. When the area is full, the least
// recently used statement leaves; its counters stay aside, so that loading it again counts a reload. The open
// cursors of each session are kept here too, by the session's slot in the registry.
class SqlArea {
public:
    static constexpr quint32 kDefaultStatements = 8192;
    static constexpr int kChunkBytes = 256;
    static constexpr int kMaxChunks = 32; // the longest text kept: 8 KiB of UTF-8
    static constexpr int kMaxObjects = 8;
    static constexpr int kSessions = 256; // as many as the registry's slots
    static constexpr int kOpenPerSession = 128;
    static constexpr int kModuleBytes = 48;

    enum Counter {
        Executions,
        ParseCalls,
        Loads,
        Invalidations,
        Rows,
        BufferGets,
        DiskReads,
        Sorts,
        CpuUs,
        ElapsedUs,
        Fetches,
        PersistentMem, // the largest a prepared statement of it took (kept by atLeast, not added)
        CounterCount
    };
    using Counters = std::array<qint64, CounterCount>;

    // A loaded statement as one process knows it: stale once the statement left the area.
    struct Ref {
        int slot = -1;
        quint32 generation = 0;
        bool valid() const { return slot >= 0; }
    };

    // What a statement is loaded with when it is not in the area yet.
    struct Load {
        qint64 userId = 0;
        int command = 0;
        // Asked only when it is loaded: the program's module, the dictionary objects it uses.
        std::function<QString()> module;
        std::function<std::vector<qint64>()> objects;
    };

    // A copy of one entry.
    struct Statement {
        int slot = -1;
        quint32 hash = 0;
        qint64 userId = 0;
        int command = 0;
        bool invalid = false;
        QString text, module;
        int textBytes = 0;
        qint64 firstLoadMs = 0, lastLoadMs = 0, lastActiveMs = 0;
        Counters counters{};
        std::vector<qint64> objects;
    };

    // Opens (creating when missing) the area of the instance file; a new file gets room for the given
    // number of statements. Raises zu::Error when it cannot.
    explicit SqlArea(const QString& instancePath, quint32 statements = kDefaultStatements);
    ~SqlArea();
    SqlArea(const SqlArea&) = delete;
    SqlArea& operator=(const SqlArea&) = delete;

    quint32 capacity() const;

    // One execution of a statement (its text masked already): loads it when it is not there or was
    // invalidated. The hint is what this process found before for the same hash.
    Ref executed(const QString& text, quint32 hash, Ref hint, const Load& load);
    void add(Ref ref, Counter counter, qint64 n);
    void add(Ref ref, const Counters& counters);
    // Raises the counter to n when it is below.
    void atLeast(Ref ref, Counter counter, qint64 n);

    // DDL changed the object: the statements that use it must be loaded again.
    void invalidate(qint64 objectId);

    // The loaded statements in slot order, with or without their texts.
    std::vector<Statement> statements(bool withText = true) const;
    // Counters of statements that left the area, summed.
    Counters evictedTotals() const;

    // A session's open cursors, by its registry slot; a new session's serial# clears what was left there.
    void sessionStarted(int session, int serial);
    // The cursor's place in the session's list, -1 when the list is full.
    int cursorOpened(int session, quint32 hash);
    void cursorClosed(int session, int place);
    // The hashes of the session's open cursors; none when another session holds the slot now.
    std::vector<quint32> openCursors(int session, int serial) const;

    // Called with the lock held while a statement is being loaded (the tests stop a process there).
    static std::function<void()>& onLoading();

private:
    struct Header;
    struct Entry;
    struct Ghost;
    struct Session;
    Header* header() const;
    Entry* entry(quint32 i) const;
    quint32* buckets() const;
    quint32* chunkNext() const;
    char* chunk(quint32 i) const;
    Ghost* ghost(quint32 i) const;
    Session* session(int i) const;
    void lock();
    void unlock();
    // After a process died holding the lock: wipes half-made entries and rebuilds the lists.
    void repair();
    void format(quint32 statements, bool zeros);
    bool sameText(const Entry& e, const QByteArray& utf8) const;
    QByteArray textOf(const Entry& e, quint32 bytes) const;
    void evict(quint32 i);
    quint32 lru() const;
    Ref loadLocked(const QString& text, quint32 hash, const Load& load);
    void touch(Entry& e);
    void place(quint32 capacity);

    QFile m_file;
    uchar* m_map = nullptr;
    qint64 m_size = 0;
    struct Offsets {
        size_t entries, buckets, chunkNext, ghosts, sessions, chunkData;
    } m_at{};
};

// Oracle's command type of a statement text (2 INSERT, 3 SELECT, 6 UPDATE, 7 DELETE, 47 PL/SQL block ...);
// 0 when it is none the engine knows.
int commandType(const QString& sql);

} // namespace zu::db::embedded
