/*
 * Maps one fixed-layout file into every process of an instance: header, session slots, totals of
 * ended sessions, the lock area of the open write transaction and the rollback segments' counters.
 * A session claims a slot in open(), changes it through write(), and gives it back in close(),
 * which adds its counters to the totals before wiping it. Slots of dead processes take the same
 * retire-then-wipe path in sessions(), or are taken over by open(). beginTransaction(),
 * publishChanges() and endTransaction() run in that order; the first two also fill the shared lock
 * area through writeLocks(), so their caller must hold SQLite's writer lock.
 */
#include "db/embedded/registry.h"

#include "db/embedded/oraerrors.h"
#include "db/embedded/platform.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace zu::db::embedded {

namespace {

constexpr char kMagic[8] = {'Z', 'D', 'B', 'R', 'E', 'G', '1', 0};
// A slot goes from kFree to kClaimed to kUsed, perhaps to kKilled, and through kClaimed back to
// kFree. Whoever moved it to kClaimed has it alone: session() and sessions() skip such a slot, and
// open() does not take it.
constexpr quint32 kFree = 0, kClaimed = 1, kUsed = 2, kKilled = 3;

// Its 72 bytes are a multiple of 8, which keeps the 64-bit fields of the slots behind it aligned
// for atomic access. The counters here are shared by all processes and are only ever advanced with
// fetch_add.
struct Header {
    char magic[8];
    quint32 version;
    quint32 slotCount;
    quint32 slotSize;
    quint32 nextSerial;
    quint64 catalogStamp;
    quint64 nextSpid;
    quint64 nextTransaction;
    quint64 reserved[3];
};

// Version 2 added the counters of ended sessions after the slots, version 3 the action and client info,
// version 4 the SQL trace switch and the server process number, version 5 the transaction ids, the
// instance's locked rows and the rollback segments' counters.
constexpr quint32 kVersion = 5;

// Indexed by Stat like a slot's stats; only the entries for which cumulative() holds are ever
// added to.
struct Totals {
    qint64 ended[SessionRegistry::kStats];
};

// The mapped fields are plain integers, so atomicity comes from the access and not from the type.
// Each field that several processes touch outside a sequence counter has to go through here.
template <typename T> std::atomic_ref<T> at(T& v) {
    return std::atomic_ref<T>(v);
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Cuts to N - 1 UTF-16 units, so a char16_t[32] field keeps at most 31 and always ends in a zero.
// Units behind the terminator keep their old content until the slot is wiped.
template <size_t N> void put(char16_t (&dst)[N], const QString& s) {
    const qsizetype n = std::min<qsizetype>(s.size(), N - 1);
    std::memcpy(dst, s.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
    dst[n] = 0;
}

template <size_t N> QString get(const char16_t (&src)[N]) {
    size_t n = 0;
    // The bound matters as well as the zero: a reader may copy while the text is being rewritten
    // and must not run past the array, even if the copy is thrown away afterwards.
    while (n < N && src[n])
        ++n;
    return QString::fromUtf16(src, static_cast<qsizetype>(n));
}

} // namespace

// The open write transaction's changes. Only the session holding SQLite's writer lock writes here, so
// writers never meet; the sequence counter lets readers copy a consistent picture. A writer that died
// half-way leaves the counter odd until the next writer, and readers then see nothing.
struct SessionRegistry::LockArea {
    quint32 seq;
    // Stored plus one so that a zero-filled area means no owner; slot 0 is kept as 1.
    quint32 ownerSlot; // slot + 1; 0: none
    quint32 xidSqn;
    quint32 xidUsn;
    quint32 objectCount;
    quint32 rowCount;
    // Can exceed rowCount, which stops at kMaxLockedRows: with 5000 changed rows this says 5000
    // while 1024 are listed.
    qint64 distinctRows;
    qint64 objects[SessionRegistry::kMaxLockedObjects];
    qint64 rows[SessionRegistry::kMaxLockedRows][2];
};

struct SessionRegistry::SegmentArea {
    qint64 counters[SessionRegistry::kSegments][3]; // gets, writes, waits
};

struct SessionRegistry::Slot {
    // Must stay the first two fields: everything from serial on is cleared and compared as one
    // block, while the counter and the state have to survive that.
    quint32 seq;
    quint32 state;
    quint32 serial;
    quint32 command;
    qint64 pid;
    qint64 userId;
    qint64 logonMs;
    qint64 lastCallMs;
    quint32 active;
    quint32 waiting;
    qint64 waitSinceMs;
    qint64 transactionStartMs;
    quint32 sqlHash;
    quint32 prevHash;
    quint32 xidUsn;
    quint32 xidSlot;
    quint32 xidSqn;
    quint32 padding;
    // Written by whoever switches SQL trace: the serial# it was meant for, shifted, and 1 for on.
    quint32 sqlTrace;
    quint32 spid;
    qint64 usedUrec;
    qint64 waitObject;
    qint64 atStart[3]; // logical reads, db block gets, physical reads when the transaction began
    // A session's usage within its transaction is its current stats minus atStart, so both must be
    // counted on the same basis.
    qint64 stats[kStats];
    char16_t username[32], schema[32], osuser[32], machine[64], terminal[32], program[64];
    // One more than the longest text, for the terminating zero.
    char16_t module[kModuleBytes + 1], action[kActionBytes + 1], clientInfo[kClientInfoBytes + 1];
    char16_t sql[kSqlChars];
};

SessionRegistry::SessionRegistry(const QString& instancePath) {
    QString path = instancePath;
    // For example "X.zdb" gives "X.sessions"; a path without that ending just gets the suffix
    // added.
    if (path.endsWith(QLatin1String(".zdb"), Qt::CaseInsensitive)) path.chop(4);
    m_file.setFileName(path + QStringLiteral(".sessions"));
    // Statement texts are in here: readable by the owner only, also when an earlier engine made it.
    if (!m_file.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw zu::Error(QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    // The permissions passed to open() apply only to a file it creates, so an existing one is
    // restricted here.
    platform::restrictToOwner(m_file.fileName());
    const qint64 size = static_cast<qint64>(sizeof(Header) + sizeof(Slot) * kSlots + sizeof(Totals) +
                                            sizeof(LockArea) + sizeof(SegmentArea));
    // The file is only ever grown. A longer one keeps its length, and just the first size bytes
    // are mapped.
    if (m_file.size() < size) {
        // Reopened after growing it, so that the mapping sees the new size.
        if (!m_file.resize(size))
            throw zu::Error(QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
        m_file.close();
        if (!m_file.open(QIODevice::ReadWrite))
            throw zu::Error(QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    }
    m_map = m_file.map(0, size);
    if (!m_map) throw zu::Error(QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString()));
    auto* h = reinterpret_cast<Header*>(m_map);
    if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->slotSize != sizeof(Slot) ||
        h->version != kVersion) {
        // A new file (all zeros) or one from another engine version: start it afresh.
        std::memset(m_map + sizeof(Header), 0,
                    sizeof(Slot) * kSlots + sizeof(Totals) + sizeof(LockArea) + sizeof(SegmentArea));
        // Written after the areas are cleared, with the magic last: if a process dies while
        // setting up a new file, the next one finds no magic and clears it again. The header's own
        // counters are not reset, so serial numbers, transaction numbers and the catalog stamp
        // carry on from what the file held.
        h->version = kVersion;
        h->slotCount = kSlots;
        h->slotSize = sizeof(Slot);
        std::memcpy(h->magic, kMagic, sizeof kMagic);
    }
    // Free slots that an earlier engine left with their last session's data.
    for (int i = 0; i < kSlots; ++i) {
        quint32 st = kFree;
        // The exchange succeeds only from kFree, so a slot in use, or claimed by another process
        // since the check, is left alone.
        if (!isClear(*slot(i)) && at(slot(i)->state).compare_exchange_strong(st, kClaimed)) wipe(i);
    }
}

// Frees no slot. A session that was not closed keeps its slot until its process has ended and
// sessions() or open() comes across it.
SessionRegistry::~SessionRegistry() {
    if (m_map) m_file.unmap(m_map);
}

// Does no range check: i must be 0 to kSlots - 1. Callers that take a SID or a possibly unset slot
// check it first.
SessionRegistry::Slot* SessionRegistry::slot(int i) const {
    return reinterpret_cast<Slot*>(m_map + sizeof(Header)) + i;
}

namespace {

// Everything of a slot after its sequence counter and state.
constexpr size_t kDataOffset = 2 * sizeof(quint32);

} // namespace

// Compares raw bytes, padding included. That works because wipe() clears with memset over the same
// range and a static object starts out all zero.
bool SessionRegistry::isClear(const Slot& s) {
    static_assert(offsetof(Slot, serial) == kDataOffset);
    static const Slot zero{};
    return std::memcmp(reinterpret_cast<const char*>(&s) + kDataOffset,
                       reinterpret_cast<const char*>(&zero) + kDataOffset, sizeof(Slot) - kDataOffset) == 0;
}

// The four excluded values describe a live session and end with it; adding them to the totals
// would leave, say, cursors open for ever.
bool SessionRegistry::cumulative(Stat stat) {
    return stat != LogonsCurrent && stat != OpenedCursorsCurrent && stat != PgaMemory && stat != PgaMemoryMax;
}

// Has to run before wipe(), and once per session, or its counters are lost or counted twice. The
// additions are atomic because other processes may be retiring other slots at the same moment.
void SessionRegistry::retire(int i) {
    // The caller has claimed the slot: its counters no longer change.
    auto* totals = reinterpret_cast<Totals*>(m_map + sizeof(Header) + sizeof(Slot) * kSlots);
    const Slot* s = slot(i);
    for (int k = 0; k < StatCount; ++k)
        if (cumulative(static_cast<Stat>(k)) && s->stats[k]) at(totals->ended[k]).fetch_add(s->stats[k]);
    // A transaction still open was rolled back: its undo was written all the same.
    if (s->xidSqn && s->xidUsn < static_cast<quint32>(kSegments) && s->usedUrec)
        at(segmentArea()->counters[s->xidUsn][1]).fetch_add(s->usedUrec);
}

SessionRegistry::Stats SessionRegistry::endedTotals() const {
    auto* totals = reinterpret_cast<Totals*>(m_map + sizeof(Header) + sizeof(Slot) * kSlots);
    Stats out{};
    // Each total is loaded on its own, so a session retired meanwhile may show up in some of them
    // and not yet in others.
    for (int k = 0; k < kStats; ++k)
        out[k] = at(totals->ended[k]).load();
    return out;
}

void SessionRegistry::wipe(int i) {
    // The caller has claimed the slot: nobody reads it while it is wiped.
    write(i, [](Slot& w) {
        std::memset(reinterpret_cast<char*>(&w) + kDataOffset, 0, sizeof(Slot) - kDataOffset);
    });
    // Freed only after the data is zero; the other way round a new session could claim the slot
    // and have its fresh data erased. The sequence counter is not reset, so a reader caught in
    // mid-copy notices the change.
    at(slot(i)->state).store(kFree);
}

// The counter goes from 6 to 7 before the change and to 8 after it; a reader that sees an odd
// value, or two different ones, discards its copy. This only works with one writer per slot at a
// time: its own session, or whoever claimed it.
template <typename F> void SessionRegistry::write(int i, F&& change) {
    Slot* s = slot(i);
    at(s->seq).fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    change(*s);
    at(s->seq).fetch_add(1, std::memory_order_release);
}

SessionRegistry::Session SessionRegistry::open(const Session& identity) {
    const qint64 pid = QCoreApplication::applicationPid();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kSlots; ++i) {
            Slot* s = slot(i);
            // Stays kFree in the second pass unless the slot's process is dead. A live session's
            // slot therefore fails the exchange below, while one freed since the first pass can
            // still be taken.
            quint32 expected = kFree;
            if (pass == 1) {
                // Second pass: take over slots whose process has ended.
                quint32 st = at(s->state).load();
                if ((st == kUsed || st == kKilled) && !platform::processAlive(at(s->pid).load()))
                    expected = st;
            }
            if (!at(s->state).compare_exchange_strong(expected, kClaimed)) continue;
            // Counts the dead session before its data is overwritten below. If the slot had been
            // freed in the meantime it is all zeros and adds nothing.
            if (pass == 1) retire(i);
            Session out = identity;
            out.slot = i;
            out.sid = kFirstSid + i;
            out.pid = pid;
            auto* h = reinterpret_cast<Header*>(m_map);
            // Gives 1 to 65535, never 0: a counter of 65534 yields 65535 and the next one yields 1
            // again. A new serial number for each session tells it from an earlier one with the
            // same SID.
            out.serial = static_cast<int>(at(h->nextSerial).fetch_add(1) % 65535 + 1);
            // A server process number of its own, above the background processes' and unique among the
            // live sessions (it names the trace file).
            out.spid = static_cast<qint64>(kFirstSpid + at(h->nextSpid).fetch_add(1) % 900000000);
            out.logonTime = QDateTime::currentDateTime();
            write(i, [&](Slot& w) {
                // A slot taken over in the second pass still holds the dead session's data. This
                // also resets what is not set below, such as the action, the client info and the
                // trace switch.
                std::memset(reinterpret_cast<char*>(&w) + kDataOffset, 0, sizeof(Slot) - kDataOffset);
                w.serial = static_cast<quint32>(out.serial);
                w.spid = static_cast<quint32>(out.spid);
                w.command = 0;
                w.pid = pid;
                w.userId = identity.userId;
                w.logonMs = nowMs();
                w.lastCallMs = w.logonMs;
                w.active = 0;
                w.waiting = 0;
                w.waitSinceMs = 0;
                w.transactionStartMs = 0;
                w.sqlHash = w.prevHash = 0;
                std::memset(w.stats, 0, sizeof w.stats);
                // This one moves into the totals when the session ends, whereas LogonsCurrent
                // simply disappears with the slot.
                w.stats[LogonsCumulative] = 1;
                w.stats[LogonsCurrent] = 1;
                put(w.username, identity.username);
                put(w.schema, identity.schema);
                put(w.osuser, identity.osuser);
                put(w.machine, identity.machine);
                put(w.terminal, identity.terminal);
                put(w.program, identity.program);
                put(w.module, cut(identity.module, kModuleBytes));
                w.sql[0] = 0;
            });
            // Published last: until now readers skipped the slot, so nobody sees a half-filled
            // session.
            at(s->state).store(kUsed);
            return out;
        }
    }
    raiseOra(ora::tooManySessions);
}

void SessionRegistry::close(int i) {
    // Accepts the -1 of a Session that never got a slot.
    if (i < 0 || i >= kSlots) return;
    // Nothing of an ended session stays in the file.
    at(slot(i)->state).store(kClaimed);
    retire(i);
    wipe(i);
}

// Copies without blocking the writer and tries again when the counter was odd or moved during the
// copy. Empty means that the slot holds no session, or that no consistent copy was had in 1000
// attempts. The slot number is not checked.
std::optional<SessionRegistry::Session> SessionRegistry::session(int i) {
    Slot* s = slot(i);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint32 before = at(s->seq).load(std::memory_order_acquire);
        // Read apart from the counter, because kill() changes the state without touching it. It is
        // checked on each attempt, as the session may end between two of them.
        const quint32 state = at(s->state).load();
        if (state != kUsed && state != kKilled) return std::nullopt;
        if (before & 1) continue;
        Session out;
        out.slot = i;
        out.sid = kFirstSid + i;
        out.serial = static_cast<int>(s->serial);
        out.spid = s->spid;
        out.pid = s->pid;
        out.userId = s->userId;
        out.username = get(s->username);
        out.schema = get(s->schema);
        out.osuser = get(s->osuser);
        out.machine = get(s->machine);
        out.terminal = get(s->terminal);
        out.program = get(s->program);
        out.module = get(s->module);
        out.action = get(s->action);
        out.clientInfo = get(s->clientInfo);
        out.logonTime = QDateTime::fromMSecsSinceEpoch(s->logonMs);
        out.lastCallMs = s->lastCallMs;
        out.active = s->active != 0;
        out.killed = state == kKilled;
        out.waiting = s->waiting != 0;
        out.waitSinceMs = s->waitSinceMs;
        out.transactionStartMs = s->transactionStartMs;
        out.xid = {static_cast<int>(s->xidUsn), static_cast<int>(s->xidSlot), s->xidSqn};
        out.usedUrec = s->usedUrec;
        out.waitObject = s->waitObject;
        out.readsAtStart = s->atStart[0];
        out.blockGetsAtStart = s->atStart[1];
        out.physicalReadsAtStart = s->atStart[2];
        out.sqlHash = s->sqlHash;
        out.prevHash = s->prevHash;
        out.command = static_cast<int>(s->command);
        out.sql = get(s->sql);
        std::copy(std::begin(s->stats), std::end(s->stats), out.stats.begin());
        // Keeps the plain reads above from moving past the second load of the counter; without it
        // a torn copy could pass the comparison.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (at(s->seq).load(std::memory_order_acquire) == before) return out;
    }
    return std::nullopt;
}

std::vector<SessionRegistry::Session> SessionRegistry::sessions() {
    std::vector<Session> out;
    for (int i = 0; i < kSlots; ++i) {
        Slot* s = slot(i);
        quint32 st = at(s->state).load();
        if (st != kUsed && st != kKilled) continue;
        if (!platform::processAlive(at(s->pid).load())) {
            // Several processes may find the same dead session; only the one whose exchange
            // succeeds retires it, so its counters are added once.
            if (at(s->state).compare_exchange_strong(st, kClaimed)) {
                retire(i);
                wipe(i);
            }
            continue;
        }
        if (auto one = session(i)) out.push_back(std::move(*one));
    }
    return out;
}

// Only marks the slot; the session has to find out itself through killed(). The SID gives the slot
// (12 is slot 2), and the serial number must match so that a later session in the same slot is not
// hit.
SessionRegistry::KillResult SessionRegistry::kill(int sid, int serial) {
    const int i = sid - kFirstSid;
    if (i < 0 || i >= kSlots) return KillResult::NoSuchSession;
    Slot* s = slot(i);
    quint32 st = at(s->state).load();
    if ((st != kUsed && st != kKilled) || static_cast<int>(at(s->serial).load()) != serial ||
        !platform::processAlive(at(s->pid).load()))
        return KillResult::NoSuchSession;
    if (st == kKilled) return KillResult::AlreadyKilled;
    // A failed exchange means the state changed since it was loaded, by another kill or by the
    // session's end; both are reported as AlreadyKilled.
    return at(s->state).compare_exchange_strong(st, kKilled) ? KillResult::Killed : KillResult::AlreadyKilled;
}

bool SessionRegistry::setSqlTrace(int sid, int serial, bool on) {
    const int i = sid - kFirstSid;
    if (i < 0 || i >= kSlots) return false;
    Slot* s = slot(i);
    const quint32 st = at(s->state).load();
    if ((st != kUsed && st != kKilled) || static_cast<int>(at(s->serial).load()) != serial ||
        !platform::processAlive(at(s->pid).load()))
        return false;
    // Stamped with the serial#: a session that took the slot meanwhile does not take the switch for its own.
    at(s->sqlTrace).store(static_cast<quint32>(serial) << 1 | (on ? 1u : 0u), std::memory_order_relaxed);
    return true;
}

bool SessionRegistry::sqlTrace(int i, int serial) const {
    // One comparison tests both the switch and the serial number: a stamp meant for an earlier
    // session in this slot does not match.
    return i >= 0 &&
           at(slot(i)->sqlTrace).load(std::memory_order_relaxed) == (static_cast<quint32>(serial) << 1 | 1u);
}

quint64 SessionRegistry::catalogStamp() const {
    return at(reinterpret_cast<Header*>(m_map)->catalogStamp).load(std::memory_order_acquire);
}

void SessionRegistry::bumpCatalogStamp() {
    at(reinterpret_cast<Header*>(m_map)->catalogStamp).fetch_add(1, std::memory_order_acq_rel);
}

bool SessionRegistry::killed(int i) const {
    return i >= 0 && at(slot(i)->state).load() == kKilled;
}

void SessionRegistry::callStarted(int i, const QString& sql, quint32 hash, int command) {
    write(i, [&](Slot& w) {
        w.active = 1;
        w.lastCallMs = nowMs();
        w.command = static_cast<quint32>(command);
        // Running the same statement again leaves both hashes alone: after A, B, B the current one
        // is B and the previous one still A.
        if (w.sqlHash != hash) {
            w.prevHash = w.sqlHash;
            w.sqlHash = hash;
            put(w.sql, sql);
        }
    });
}

void SessionRegistry::callEnded(int i, qint64 rows, Stats& more) {
    write(i, [&](Slot& w) {
        w.active = 0;
        w.lastCallMs = nowMs();
        w.stats[ExecuteCount] += 1;
        w.stats[RowsProcessed] += rows;
        for (int k = 0; k < StatCount; ++k)
            w.stats[k] += more[k];
    });
    // Cleared so that the next call does not add the same counts again.
    more.fill(0);
}

void SessionRegistry::setWaiting(int i, bool waiting, qint64 object) {
    write(i, [&](Slot& w) {
        w.waiting = waiting ? 1 : 0;
        w.waitSinceMs = waiting ? nowMs() : 0;
        w.waitObject = waiting ? object : 0;
    });
    // Only the start of a wait is counted, so each setWaiting(true) adds one and ending the wait
    // adds nothing.
    if (!waiting) return;
    // The wait counts for the segment of the transaction that holds the writer lock.
    const LockArea* a = lockArea();
    const quint32 usn = at(a->xidUsn).load(std::memory_order_relaxed);
    if (at(a->ownerSlot).load(std::memory_order_relaxed) && usn < kSegments)
        at(segmentArea()->counters[usn][2]).fetch_add(1);
}

void SessionRegistry::setModule(int i, const QString& module, const QString& action) {
    write(i, [&](Slot& w) {
        // Text of at most 48 UTF-8 bytes has at most 48 UTF-16 units, so it fits the array with
        // its zero and put() cuts nothing more.
        put(w.module, cut(module, kModuleBytes));
        put(w.action, cut(action, kActionBytes));
    });
}

void SessionRegistry::setAction(int i, const QString& action) {
    write(i, [&](Slot& w) { put(w.action, cut(action, kActionBytes)); });
}

void SessionRegistry::setClientInfo(int i, const QString& clientInfo) {
    write(i, [&](Slot& w) { put(w.clientInfo, cut(clientInfo, kClientInfoBytes)); });
}

// Adds up UTF-8 sizes until the next character would not fit. With 5 bytes, "aé€" gives "aé": 1 +
// 2 are used and the 3 of the euro sign would make 6. A surrogate pair counts 4 bytes and is kept
// or dropped whole; a lone surrogate counts 3.
QString SessionRegistry::cut(const QString& text, int bytes) {
    qsizetype n = 0;
    int used = 0;
    while (n < text.size()) {
        const char32_t c =
            text.at(n).isHighSurrogate() && n + 1 < text.size() && text.at(n + 1).isLowSurrogate()
                ? QChar::surrogateToUcs4(text.at(n), text.at(n + 1))
                : text.at(n).unicode();
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + size > bytes) break;
        used += size;
        n += c >= 0x10000 ? 2 : 1;
    }
    return text.left(n);
}

SessionRegistry::LockArea* SessionRegistry::lockArea() const {
    // The order of the areas here must agree with the size and the clearing in the constructor,
    // and with retire() and endedTotals().
    return reinterpret_cast<LockArea*>(m_map + sizeof(Header) + sizeof(Slot) * kSlots + sizeof(Totals));
}

SessionRegistry::SegmentArea* SessionRegistry::segmentArea() const {
    return reinterpret_cast<SegmentArea*>(reinterpret_cast<uchar*>(lockArea()) + sizeof(LockArea));
}

template <typename F> void SessionRegistry::writeLocks(F&& change) {
    // Odd while it changes, also when the last writer died half-way (its counter stayed odd).
    LockArea* a = lockArea();
    const quint32 before = at(a->seq).load(std::memory_order_relaxed);
    // Setting the bit instead of adding one repairs the parity: 6 becomes 7 and then 8, and a 7
    // left by a dead writer stays 7 and then becomes 8. Plain stores are enough since the writer
    // lock admits one writer.
    const quint32 odd = before | 1u;
    at(a->seq).store(odd, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    change(*a);
    at(a->seq).store(odd + 1, std::memory_order_release);
}

SessionRegistry::Xid SessionRegistry::beginTransaction(int i, int usn) {
    auto* h = reinterpret_cast<Header*>(m_map);
    // Sequence numbers are unique among the transactions the registry file has seen, never 0.
    quint32 sqn = 0;
    // The 64-bit counter is cut to 32 bits, so a value whose low half is 0 can come up; it is
    // skipped because 0 means no transaction.
    while (sqn == 0)
        sqn = static_cast<quint32>(at(h->nextTransaction).fetch_add(1) + 1);
    const Xid xid{usn, i, sqn};
    write(i, [&](Slot& w) {
        w.transactionStartMs = nowMs();
        w.xidUsn = static_cast<quint32>(usn);
        w.xidSlot = static_cast<quint32>(i);
        w.xidSqn = sqn;
        w.usedUrec = 0;
        // Logical reads are the consistent gets plus the block gets, taken from what has been
        // added to the slot so far.
        w.atStart[0] = w.stats[ConsistentGets] + w.stats[DbBlockGets];
        w.atStart[1] = w.stats[DbBlockGets];
        w.atStart[2] = w.stats[PhysicalReads];
    });
    writeLocks([&](LockArea& a) {
        a.ownerSlot = static_cast<quint32>(i + 1);
        a.xidSqn = sqn;
        a.xidUsn = static_cast<quint32>(usn);
        // Emptying the counts is enough; old entries behind them are not read.
        a.objectCount = a.rowCount = 0;
        a.distinctRows = 0;
    });
    if (usn >= 0 && usn < kSegments) at(segmentArea()->counters[usn][0]).fetch_add(1);
    return xid;
}

// Replaces the object list as a whole but appends rows: rows[0] goes to index from, so two rows
// with from = 3 fill 3 and 4 and make rowCount 5. On false the lock area is unchanged, though
// usedUrec has already been stored.
bool SessionRegistry::publishChanges(int i, qint64 usedUrec, const std::vector<qint64>& objects,
                                     const std::vector<Lock>& rows, size_t from, qint64 distinctRows) {
    write(i, [&](Slot& w) { w.usedUrec = usedUrec; });
    const quint32 sqn = at(slot(i)->xidSqn).load(std::memory_order_relaxed);
    const quint32 usn = at(slot(i)->xidUsn).load(std::memory_order_relaxed);
    LockArea* a = lockArea();
    const bool ours = a->ownerSlot == static_cast<quint32>(i + 1) && a->xidSqn == sqn;
    // A start above rowCount would leave a gap of stale entries, and appending to another
    // transaction's rows would mix the two. Since from cannot pass rowCount, rowCount never
    // exceeds kMaxLockedRows.
    if (from > 0 && (!ours || from > a->rowCount)) return false;
    writeLocks([&](LockArea& w) {
        w.ownerSlot = static_cast<quint32>(i + 1);
        w.xidSqn = sqn;
        w.xidUsn = usn;
        const size_t nObjects = std::min<size_t>(objects.size(), kMaxLockedObjects);
        std::copy_n(objects.begin(), nObjects, w.objects);
        w.objectCount = static_cast<quint32>(nObjects);
        size_t k = from;
        for (size_t r = 0; r < rows.size() && k < static_cast<size_t>(kMaxLockedRows); ++r, ++k) {
            w.rows[k][0] = rows[r].objectId;
            w.rows[k][1] = rows[r].rowid;
        }
        w.rowCount = static_cast<quint32>(k);
        w.distinctRows = distinctRows;
    });
    return true;
}

void SessionRegistry::endTransaction(int i) {
    Slot* s = slot(i);
    // These must be read before the write below zeroes them. Zeroing usedUrec and the sequence
    // number also keeps retire() from counting the same undo again.
    const quint32 usn = s->xidUsn;
    const qint64 undo = s->usedUrec;
    const bool had = s->xidSqn != 0;
    write(i, [&](Slot& w) {
        w.transactionStartMs = 0;
        w.xidUsn = w.xidSlot = w.xidSqn = 0;
        w.usedUrec = 0;
    });
    // The segment number is unsigned here, so a negative one given to beginTransaction() has
    // become huge and fails this test.
    if (had && usn < kSegments && undo) at(segmentArea()->counters[usn][1]).fetch_add(undo);
}

SessionRegistry::LockedRows SessionRegistry::lockedRows() const {
    const LockArea* a = lockArea();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint32 before = at(a->seq).load(std::memory_order_acquire);
        if (before & 1) {
            // Gives the writer time to finish. If it died half-way the counter stays odd, and
            // after 1000 attempts the result is empty.
            QThread::yieldCurrentThread();
            continue;
        }
        LockedRows out;
        const quint32 owner = a->ownerSlot;
        out.ownerSlot =
            owner >= 1 && owner <= static_cast<quint32>(kSlots) ? static_cast<int>(owner) - 1 : -1;
        out.xid = {static_cast<int>(a->xidUsn), out.ownerSlot, a->xidSqn};
        // The counts may be read in the middle of a change, so they are limited to the array sizes
        // before anything is copied by them.
        const quint32 nObjects = std::min<quint32>(a->objectCount, kMaxLockedObjects);
        out.objects.assign(a->objects, a->objects + nObjects);
        const quint32 nRows = std::min<quint32>(a->rowCount, kMaxLockedRows);
        out.rows.reserve(nRows);
        for (quint32 k = 0; k < nRows; ++k)
            out.rows.push_back({a->rows[k][0], a->rows[k][1]});
        out.distinctRows = a->distinctRows;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (at(a->seq).load(std::memory_order_acquire) == before) {
            if (out.ownerSlot < 0) return {};
            return out;
        }
    }
    return {};
}

SessionRegistry::SegmentCounters SessionRegistry::segmentCounters(int usn) const {
    if (usn < 0 || usn >= kSegments) return {};
    const auto& c = segmentArea()->counters[usn];
    return {at(c[0]).load(), at(c[1]).load(), at(c[2]).load()};
}

// The change is signed, so a current value can also be lowered. It is for the slot's own session,
// as write() allows one writer.
void SessionRegistry::addStat(int i, Stat stat, qint64 delta) {
    write(i, [&](Slot& w) { w.stats[stat] += delta; });
}

// Like callEnded() but without counting an execution or ending the call.
void SessionRegistry::addStats(int i, Stats& more) {
    write(i, [&](Slot& w) {
        for (int k = 0; k < StatCount; ++k)
            w.stats[k] += more[k];
    });
    more.fill(0);
}

quint32 SessionRegistry::hashOf(const QString& sql) {
    // FNV-1a over the UTF-16 text.
    quint32 h = 2166136261u;
    for (QChar c : sql) {
        // Low byte first, then high byte, taken by arithmetic and not from memory, so the
        // machine's byte order does not matter. The unsigned multiplication wraps at 32 bits as
        // the hash requires.
        h ^= c.unicode() & 0xff;
        h *= 16777619u;
        h ^= c.unicode() >> 8;
        h *= 16777619u;
    }
    return h;
}

} // namespace zu::db::embedded
