#include "db/embedded/sqlarea.h"

#include "db/embedded/platform.h"
#include "ground/error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>

namespace zu::db::embedded {

namespace {

constexpr char kMagic[8] = {'Z', 'D', 'B', 'S', 'Q', 'L', 'A', 0};
constexpr quint32 kVersion = 2; // 2: fetches and the statements' memory counted
constexpr quint32 kFree = 0, kLoading = 1, kLoaded = 2;
constexpr quint32 kChunksPerStatement = 3; // the pool of text chunks: about 768 bytes a statement
constexpr quint32 kMaxStatements = 1u << 20;
constexpr quint32 kNone = UINT32_MAX;

template <typename T> std::atomic_ref<T> at(T& v) {
    return std::atomic_ref<T>(v);
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

struct SqlArea::Header {
    char magic[8];
    qint64 lockPid; // the process changing the lists now, 0 when none
    quint32 version, capacity, chunks, sessions, openPerSession, entrySize;
    quint64 clock;      // ticks of executions, for the least recently used
    quint64 lockCount;  // how many times the lock was taken
    quint32 freeEntry;  // slot + 1, 0 when none
    quint32 freeChunk;  // chunk + 1
    quint32 freeChunks; // how many
    quint32 ghostNext;  // where the next statement that leaves is kept
    quint32 ghostCount; // how many are kept
    quint32 reserved0;
    qint64 evicted[CounterCount];
    qint64 reserved[8];
};

struct SqlArea::Entry {
    quint32 seq; // odd while the entry changes
    quint32 state;
    quint32 generation; // changes whenever the slot gets another statement
    quint32 hash;
    quint32 next; // the hash chain (slot + 1) or, free, the free list
    quint32 textBytes;
    quint32 chunkCount;
    quint32 command;
    quint32 invalid;
    quint32 objectCount;
    qint64 userId;
    qint64 firstLoadMs, lastLoadMs, lastActiveMs;
    quint64 lastTick;
    qint64 counters[CounterCount];
    qint64 objects[kMaxObjects];
    char module[kModuleBytes];
    quint32 chunks[kMaxChunks];
};

// What a statement that left the area had counted, for when it comes back.
struct SqlArea::Ghost {
    quint32 hash;
    quint32 used;
    qint64 firstLoadMs;
    qint64 counters[CounterCount];
};

struct SqlArea::Session {
    quint32 serial;
    quint32 reserved;
    quint32 hashes[kOpenPerSession]; // 0 for a free place
};

namespace {

struct Layout {
    size_t entries, buckets, chunkNext, ghosts, sessions, chunkData, total;
};

template <typename H, typename E, typename G, typename S> Layout layoutFor(quint32 capacity, quint32 chunks) {
    auto align = [](size_t n) { return (n + 63) & ~size_t(63); };
    Layout l{};
    l.entries = align(sizeof(H));
    l.buckets = align(l.entries + sizeof(E) * capacity);
    l.chunkNext = align(l.buckets + sizeof(quint32) * capacity);
    l.ghosts = align(l.chunkNext + sizeof(quint32) * chunks);
    l.sessions = align(l.ghosts + sizeof(G) * capacity);
    l.chunkData = align(l.sessions + sizeof(S) * SqlArea::kSessions);
    l.total = l.chunkData + size_t(SqlArea::kChunkBytes) * chunks;
    return l;
}

} // namespace

#define ZU_LAYOUT(capacity, chunks) layoutFor<Header, Entry, Ghost, Session>(capacity, chunks)

void SqlArea::place(quint32 capacity) {
    const Layout l = ZU_LAYOUT(capacity, capacity * kChunksPerStatement);
    m_at = {l.entries, l.buckets, l.chunkNext, l.ghosts, l.sessions, l.chunkData};
}

std::function<void()>& SqlArea::onLoading() {
    static std::function<void()> hook;
    return hook;
}

SqlArea::SqlArea(const QString& instancePath, quint32 statements) {
    statements = std::clamp<quint32>(statements, 1, kMaxStatements);
    QString path = instancePath;
    if (path.endsWith(QLatin1String(".zdb"), Qt::CaseInsensitive)) path.chop(4);
    m_file.setFileName(path + QStringLiteral(".sqlarea"));
    auto fail = [&] {
        throw zu::Error(QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    };
    // Statement texts are in here: readable by the owner only.
    if (!m_file.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) fail();
    platform::restrictToOwner(m_file.fileName());
    const auto wanted = static_cast<qint64>(ZU_LAYOUT(statements, statements * kChunksPerStatement).total);
    auto mapAll = [&](qint64 size) {
        if (m_map) m_file.unmap(m_map);
        m_map = nullptr;
        if (m_file.size() < size) {
            // Reopened after growing it, so that the mapping sees the new size.
            if (!m_file.resize(size)) fail();
            m_file.close();
            if (!m_file.open(QIODevice::ReadWrite)) fail();
        }
        m_size = m_file.size();
        m_map = m_file.map(0, m_size);
        if (!m_map) fail();
    };
    const bool fresh = m_file.size() < qint64(sizeof(Header)); // all zeros as it is made
    mapAll(fresh ? wanted : qint64(sizeof(Header)));
    lock();
    Header* h = header();
    bool valid = std::memcmp(h->magic, kMagic, sizeof kMagic) == 0 && h->version == kVersion &&
                 h->entrySize == sizeof(Entry) && h->capacity >= 1 && h->capacity <= kMaxStatements &&
                 h->chunks == h->capacity * kChunksPerStatement && h->sessions == kSessions &&
                 h->openPerSession == kOpenPerSession;
    if (valid) {
        const auto size = static_cast<qint64>(ZU_LAYOUT(h->capacity, h->chunks).total);
        valid = m_file.size() >= size;
        if (valid) {
            mapAll(size);
            place(header()->capacity);
        }
    }
    if (!valid) {
        // A new file, or one of another engine version: made afresh.
        mapAll(wanted);
        place(statements);
        format(statements, fresh);
    }
    unlock();
}

SqlArea::~SqlArea() {
    if (m_map) m_file.unmap(m_map);
}

quint32 SqlArea::capacity() const {
    return header()->capacity;
}

SqlArea::Header* SqlArea::header() const {
    return reinterpret_cast<Header*>(m_map);
}

SqlArea::Entry* SqlArea::entry(quint32 i) const {
    return reinterpret_cast<Entry*>(m_map + m_at.entries) + i;
}

quint32* SqlArea::buckets() const {
    return reinterpret_cast<quint32*>(m_map + m_at.buckets);
}

quint32* SqlArea::chunkNext() const {
    return reinterpret_cast<quint32*>(m_map + m_at.chunkNext);
}

char* SqlArea::chunk(quint32 i) const {
    return reinterpret_cast<char*>(m_map + m_at.chunkData) + size_t(i) * kChunkBytes;
}

SqlArea::Ghost* SqlArea::ghost(quint32 i) const {
    return reinterpret_cast<Ghost*>(m_map + m_at.ghosts) + i;
}

SqlArea::Session* SqlArea::session(int i) const {
    return reinterpret_cast<Session*>(m_map + m_at.sessions) + i;
}

void SqlArea::format(quint32 statements, bool zeros) {
    // The caller holds the lock, which lives in the header and stays. A new file is zeros already:
    // writing them would make every page of it real.
    Header* h = header();
    const qint64 owner = h->lockPid;
    if (!zeros) std::memset(m_map, 0, size_t(m_size));
    h->lockPid = owner;
    h->version = kVersion;
    h->capacity = statements;
    h->chunks = statements * kChunksPerStatement;
    h->sessions = kSessions;
    h->openPerSession = kOpenPerSession;
    h->entrySize = sizeof(Entry);
    repair(); // builds the free lists
    std::memcpy(h->magic, kMagic, sizeof kMagic);
}

void SqlArea::lock() {
    const qint64 me = QCoreApplication::applicationPid();
    qint64* word = &header()->lockPid;
    quint64* count = &header()->lockCount;
    quint64 seen = 0;
    std::chrono::steady_clock::time_point seenSince;
    for (int n = 0;; ++n) {
        qint64 owner = 0;
        if (at(*word).compare_exchange_strong(owner, me, std::memory_order_acquire)) {
            at(*count).fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (n % 16 != 15) {
            n < 64 ? QThread::yieldCurrentThread() : QThread::usleep(200);
            continue;
        }
        // The owner died holding it (killed), or has held it for seconds without a change (its process
        // id went to another program): the first to notice takes it over and mends the lists.
        const auto now = std::chrono::steady_clock::now();
        const quint64 taken = at(*count).load(std::memory_order_relaxed);
        if (n == 15 || taken != seen) {
            seen = taken;
            seenSince = now;
        }
        const bool stuck = now - seenSince > std::chrono::seconds(10);
        if (owner != me && (stuck || !platform::processAlive(owner))) {
            if (at(*word).compare_exchange_strong(owner, me, std::memory_order_acquire)) {
                at(*count).fetch_add(1, std::memory_order_relaxed);
                repair();
                return;
            }
            continue;
        }
        if (n < 64)
            QThread::yieldCurrentThread();
        else
            QThread::usleep(200);
    }
}

void SqlArea::unlock() {
    at(header()->lockPid).store(0, std::memory_order_release);
}

namespace {

class Locked {
public:
    Locked(std::function<void()> lock, std::function<void()> unlock) : m_unlock(std::move(unlock)) { lock(); }
    ~Locked() { m_unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    std::function<void()> m_unlock;
};

} // namespace

void SqlArea::repair() {
    // With the lock held. What a dead process left half written goes; the lists are made again from the
    // entries that are whole.
    Header* h = header();
    const quint32 n = h->capacity, chunks = h->chunks;
    std::vector<char> used(chunks, 0);
    std::memset(buckets(), 0, sizeof(quint32) * n);
    h->freeEntry = 0;
    for (quint32 i = n; i-- > 0;) {
        Entry* e = entry(i);
        const quint32 seq = at(e->seq).load();
        bool whole = (seq & 1) == 0 && e->state == kLoaded && e->chunkCount <= kMaxChunks &&
                     e->textBytes <= e->chunkCount * kChunkBytes && e->objectCount <= kMaxObjects;
        for (quint32 k = 0; whole && k < e->chunkCount; ++k)
            whole = e->chunks[k] < chunks && !used[e->chunks[k]];
        if (whole) {
            for (quint32 k = 0; k < e->chunkCount; ++k)
                used[e->chunks[k]] = 1;
            quint32& head = buckets()[e->hash % n];
            e->next = head;
            head = i + 1;
            continue;
        }
        if (!(seq & 1)) at(e->seq).fetch_add(1, std::memory_order_acq_rel);
        const quint32 generation = e->generation + 1;
        std::memset(reinterpret_cast<char*>(e) + sizeof(quint32), 0, sizeof(Entry) - sizeof(quint32));
        e->generation = generation;
        e->next = h->freeEntry;
        h->freeEntry = i + 1;
        at(e->seq).fetch_add(1, std::memory_order_release);
    }
    h->freeChunk = 0;
    h->freeChunks = 0;
    for (quint32 c = chunks; c-- > 0;) {
        if (used[c]) continue;
        chunkNext()[c] = h->freeChunk;
        h->freeChunk = c + 1;
        ++h->freeChunks;
    }
    if (h->ghostNext >= n) h->ghostNext = 0;
    h->ghostCount = std::min(h->ghostCount, n);
}

QByteArray SqlArea::textOf(const Entry& e, quint32 bytes) const {
    QByteArray out;
    const quint32 total = std::min<quint32>(e.textBytes, kMaxChunks * kChunkBytes);
    bytes = std::min(bytes, total);
    out.reserve(bytes);
    const quint32 chunks = header()->chunks;
    for (quint32 k = 0; k < e.chunkCount && k < kMaxChunks && quint32(out.size()) < bytes; ++k) {
        if (e.chunks[k] >= chunks) break; // a copy taken while the entry changed: the caller reads again
        out.append(chunk(e.chunks[k]), std::min<qsizetype>(kChunkBytes, bytes - out.size()));
    }
    return out;
}

bool SqlArea::sameText(const Entry& e, const QByteArray& utf8) const {
    if (e.textBytes != quint32(utf8.size())) return false;
    for (quint32 k = 0, done = 0; done < e.textBytes; ++k) {
        const quint32 n = std::min<quint32>(kChunkBytes, e.textBytes - done);
        if (std::memcmp(chunk(e.chunks[k]), utf8.constData() + done, n) != 0) return false;
        done += n;
    }
    return true;
}

void SqlArea::touch(Entry& e) {
    at(e.counters[Executions]).fetch_add(1, std::memory_order_relaxed);
    at(e.lastTick)
        .store(at(header()->clock).fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    at(e.lastActiveMs).store(nowMs(), std::memory_order_relaxed);
}

SqlArea::Ref SqlArea::executed(const QString& text, quint32 hash, Ref hint, const Load& load) {
    if (hint.valid() && quint32(hint.slot) < header()->capacity) {
        Entry* e = entry(quint32(hint.slot));
        if (at(e->generation).load(std::memory_order_acquire) == hint.generation &&
            at(e->state).load(std::memory_order_acquire) == kLoaded && at(e->hash).load() == hash &&
            at(e->invalid).load(std::memory_order_relaxed) == 0) {
            touch(*e);
            return hint;
        }
    }
    Locked locked([this] { lock(); }, [this] { unlock(); });
    return loadLocked(text, hash, load);
}

quint32 SqlArea::lru() const {
    quint32 best = kNone;
    quint64 oldest = UINT64_MAX;
    for (quint32 i = 0, n = header()->capacity; i < n; ++i) {
        const Entry* e = entry(i);
        if (e->state != kLoaded) continue;
        const quint64 tick = at(const_cast<Entry*>(e)->lastTick).load(std::memory_order_relaxed);
        if (tick < oldest) {
            oldest = tick;
            best = i;
        }
    }
    return best;
}

void SqlArea::evict(quint32 i) {
    Header* h = header();
    Entry* e = entry(i);
    quint32 steps = 0;
    for (quint32* link = &buckets()[e->hash % h->capacity];
         *link && *link <= h->capacity && ++steps <= h->capacity; link = &entry(*link - 1)->next)
        if (*link == i + 1) {
            *link = e->next;
            break;
        }
    Ghost* g = ghost(h->ghostNext);
    g->used = 0;
    g->hash = e->hash;
    g->firstLoadMs = e->firstLoadMs;
    for (int k = 0; k < CounterCount; ++k) {
        g->counters[k] = at(e->counters[k]).load(std::memory_order_relaxed);
        at(h->evicted[k]).fetch_add(g->counters[k], std::memory_order_relaxed);
    }
    g->used = 1;
    h->ghostNext = (h->ghostNext + 1) % h->capacity;
    h->ghostCount = std::min(h->ghostCount + 1, h->capacity);
    at(e->seq).fetch_add(1, std::memory_order_acq_rel);
    for (quint32 k = 0; k < e->chunkCount; ++k) {
        chunkNext()[e->chunks[k]] = h->freeChunk;
        h->freeChunk = e->chunks[k] + 1;
        ++h->freeChunks;
    }
    const quint32 generation = e->generation + 1;
    std::memset(reinterpret_cast<char*>(e) + sizeof(quint32), 0, sizeof(Entry) - sizeof(quint32));
    e->generation = generation;
    e->next = h->freeEntry;
    h->freeEntry = i + 1;
    at(e->seq).fetch_add(1, std::memory_order_release);
}

SqlArea::Ref SqlArea::loadLocked(const QString& text, quint32 hash, const Load& load) {
    Header* h = header();
    const quint32 n = h->capacity;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxChunks * kChunkBytes) {
        // Cut at a character's start.
        qsizetype cut = kMaxChunks * kChunkBytes;
        while (cut > 0 && (uchar(utf8[cut]) & 0xc0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    quint32 steps = 0;
    for (quint32 s = buckets()[hash % n]; s; s = entry(s - 1)->next) {
        if (s > n || ++steps > n) {
            // A chain that leaves the area or goes round: made again from the entries.
            repair();
            return loadLocked(text, hash, load);
        }
        Entry* e = entry(s - 1);
        if (e->state != kLoaded || e->hash != hash || !sameText(*e, utf8)) continue;
        if (at(e->invalid).load()) {
            // DDL invalidated it: loaded again.
            at(e->seq).fetch_add(1, std::memory_order_acq_rel);
            e->invalid = 0;
            e->lastLoadMs = nowMs();
            ++e->counters[Loads];
            at(e->seq).fetch_add(1, std::memory_order_release);
        }
        touch(*e);
        return {int(s - 1), e->generation};
    }
    const quint32 need = quint32((utf8.size() + kChunkBytes - 1) / kChunkBytes);
    while (!h->freeEntry || h->freeChunks < need) {
        const quint32 victim = lru();
        if (victim == kNone) return {};
        evict(victim);
    }
    std::vector<qint64> objects;
    if (load.objects) {
        try {
            objects = load.objects();
        } catch (...) {
            objects.clear(); // a statement that cannot be resolved uses no object we know of
        }
    }
    const quint32 slot = h->freeEntry - 1;
    Entry* e = entry(slot);
    at(e->seq).fetch_add(1, std::memory_order_acq_rel);
    h->freeEntry = e->next;
    e->state = kLoading;
    e->hash = hash;
    e->next = 0;
    e->textBytes = quint32(utf8.size());
    e->chunkCount = need;
    for (quint32 k = 0; k < need; ++k) {
        const quint32 c = h->freeChunk - 1;
        h->freeChunk = chunkNext()[c];
        --h->freeChunks;
        e->chunks[k] = c;
        std::memcpy(chunk(c), utf8.constData() + k * kChunkBytes,
                    std::min<qsizetype>(kChunkBytes, utf8.size() - k * kChunkBytes));
    }
    if (const auto& hook = onLoading()) hook();
    e->command = quint32(load.command);
    e->invalid = 0;
    e->userId = load.userId;
    e->objectCount = quint32(std::min<size_t>(objects.size(), kMaxObjects));
    std::copy_n(objects.begin(), e->objectCount, e->objects);
    QByteArray module;
    if (load.module) module = load.module().toUtf8().left(kModuleBytes - 1);
    std::memset(e->module, 0, sizeof e->module);
    std::memcpy(e->module, module.constData(), size_t(module.size()));
    const qint64 now = nowMs();
    e->firstLoadMs = e->lastLoadMs = now;
    std::memset(e->counters, 0, sizeof e->counters);
    // A statement that left the area and comes back: loaded once more, its counts go on.
    for (quint32 g = 0; g < h->ghostCount; ++g) {
        Ghost* old = ghost(g);
        if (!old->used || old->hash != hash) continue;
        old->used = 0;
        e->firstLoadMs = old->firstLoadMs;
        for (int k = 0; k < CounterCount; ++k) {
            e->counters[k] = old->counters[k];
            at(h->evicted[k]).fetch_sub(old->counters[k], std::memory_order_relaxed);
        }
        break;
    }
    ++e->counters[Loads];
    quint32& head = buckets()[hash % n];
    e->next = head;
    head = slot + 1;
    e->state = kLoaded;
    at(e->seq).fetch_add(1, std::memory_order_release);
    touch(*e);
    return {int(slot), e->generation};
}

void SqlArea::add(Ref ref, Counter counter, qint64 n) {
    if (!ref.valid() || !n || quint32(ref.slot) >= header()->capacity) return;
    Entry* e = entry(quint32(ref.slot));
    if (at(e->generation).load(std::memory_order_acquire) != ref.generation) return;
    at(e->counters[counter]).fetch_add(n, std::memory_order_relaxed);
}

void SqlArea::add(Ref ref, const Counters& counters) {
    if (!ref.valid() || quint32(ref.slot) >= header()->capacity) return;
    Entry* e = entry(quint32(ref.slot));
    if (at(e->generation).load(std::memory_order_acquire) != ref.generation) return;
    for (int k = 0; k < CounterCount; ++k)
        if (counters[size_t(k)]) at(e->counters[k]).fetch_add(counters[size_t(k)], std::memory_order_relaxed);
}

void SqlArea::atLeast(Ref ref, Counter counter, qint64 n) {
    if (!ref.valid() || quint32(ref.slot) >= header()->capacity) return;
    Entry* e = entry(quint32(ref.slot));
    if (at(e->generation).load(std::memory_order_acquire) != ref.generation) return;
    auto value = at(e->counters[counter]);
    for (qint64 now = value.load(std::memory_order_relaxed);
         now < n && !value.compare_exchange_weak(now, n, std::memory_order_relaxed);)
        ;
}

void SqlArea::invalidate(qint64 objectId) {
    if (!objectId) return;
    Locked locked([this] { lock(); }, [this] { unlock(); });
    for (quint32 i = 0, n = header()->capacity; i < n; ++i) {
        Entry* e = entry(i);
        if (e->state != kLoaded ||
            std::find(e->objects, e->objects + e->objectCount, objectId) == e->objects + e->objectCount)
            continue;
        at(e->seq).fetch_add(1, std::memory_order_acq_rel);
        at(e->invalid).store(1);
        ++e->counters[Invalidations];
        at(e->seq).fetch_add(1, std::memory_order_release);
    }
}

std::vector<SqlArea::Statement> SqlArea::statements(bool withText) const {
    std::vector<Statement> out;
    const quint32 n = header()->capacity;
    for (quint32 i = 0; i < n; ++i) {
        Entry* e = entry(i);
        if (at(e->state).load(std::memory_order_relaxed) == kFree) continue;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const quint32 before = at(e->seq).load(std::memory_order_acquire);
            if (before & 1) {
                QThread::yieldCurrentThread();
                continue;
            }
            Entry copy;
            std::memcpy(&copy, e, sizeof copy);
            QByteArray text;
            if (withText && copy.state == kLoaded) text = textOf(copy, copy.textBytes);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (at(e->seq).load(std::memory_order_acquire) != before) continue;
            if (copy.state != kLoaded) break;
            Statement s;
            s.slot = int(i);
            s.hash = copy.hash;
            s.userId = copy.userId;
            s.command = int(copy.command);
            s.invalid = copy.invalid != 0;
            s.text = QString::fromUtf8(text);
            s.textBytes = int(copy.textBytes);
            s.module = QString::fromUtf8(copy.module, qsizetype(strnlen(copy.module, sizeof copy.module)));
            s.firstLoadMs = copy.firstLoadMs;
            s.lastLoadMs = copy.lastLoadMs;
            s.lastActiveMs = copy.lastActiveMs;
            std::copy(std::begin(copy.counters), std::end(copy.counters), s.counters.begin());
            s.objects.assign(copy.objects, copy.objects + std::min<quint32>(copy.objectCount, kMaxObjects));
            out.push_back(std::move(s));
            break;
        }
    }
    return out;
}

SqlArea::Counters SqlArea::evictedTotals() const {
    Counters out{};
    for (int k = 0; k < CounterCount; ++k)
        out[size_t(k)] = at(header()->evicted[k]).load(std::memory_order_relaxed);
    return out;
}

void SqlArea::sessionStarted(int i, int serial) {
    if (i < 0 || i >= kSessions) return;
    Session* s = session(i);
    for (quint32& h : s->hashes)
        at(h).store(0, std::memory_order_relaxed);
    at(s->serial).store(quint32(serial), std::memory_order_release);
}

int SqlArea::cursorOpened(int i, quint32 hash) {
    if (i < 0 || i >= kSessions) return -1;
    // Only the session itself writes its list; a zero marks a free place.
    Session* s = session(i);
    for (int k = 0; k < kOpenPerSession; ++k)
        if (!at(s->hashes[k]).load(std::memory_order_relaxed)) {
            at(s->hashes[k]).store(hash ? hash : 1, std::memory_order_release);
            return k;
        }
    return -1;
}

void SqlArea::cursorClosed(int i, int place) {
    if (i < 0 || i >= kSessions || place < 0 || place >= kOpenPerSession) return;
    at(session(i)->hashes[place]).store(0, std::memory_order_release);
}

std::vector<quint32> SqlArea::openCursors(int i, int serial) const {
    std::vector<quint32> out;
    if (i < 0 || i >= kSessions) return out;
    Session* s = session(i);
    if (at(s->serial).load(std::memory_order_acquire) != quint32(serial)) return out;
    for (quint32& h : s->hashes)
        if (const quint32 v = at(h).load(std::memory_order_acquire)) out.push_back(v);
    return out;
}

} // namespace zu::db::embedded
