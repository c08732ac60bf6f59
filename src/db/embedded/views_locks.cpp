// Transactions and locks as the instance has them: SQLite lets one session at a time hold the writer lock,
// so there is at most one open write transaction; every other writer waits for it. V$TRANSACTION,
// V$LOCKED_OBJECT, V$LOCK, V$ROLLSTAT and the lock list ARDA_UTIL.SHOWLOCK are made from the session
// registry (each session's transaction id, its counters, whether it waits) and from the open transaction's
// changed rows, which the registry keeps once for the instance.
#include "db/embedded/formats.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <algorithm>

namespace zu::db::embedded {

namespace {

using Session = SessionRegistry::Session;

// Has the same name and form as the helper in views_live.cpp; both stand in an unnamed namespace,
// so they do not clash when linked.
SystemView live(const char* name, int since, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, since, std::move(columns), nullptr, rows};
}

// RAW addresses as V$SESSION makes them (SADDR: tag 0x5e55, TADDR: 0x7a, LOCKWAIT: 0x10c, by SID).
Value address(quint32 tag, qint64 index) {
    // Must lay out the bytes exactly as the function in views_live.cpp does: tag first, then
    // index, high byte first. Otherwise SES_ADDR here would no longer equal SADDR there.
    QByteArray a(8, '\0');
    for (int i = 0; i < 4; ++i)
        a[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xff);
    // Only the low 32 bits of the index are used, although it is passed as 64 bits.
    for (int i = 0; i < 4; ++i)
        a[4 + i] = static_cast<char>((index >> (24 - 8 * i)) & 0xff);
    return Value::fromRaw(a);
}

// The lock rows also use kTxTag + 1 and kTmTag + 1 for KADDR, so 0x10b and 0x10e are taken as
// well. A new tag must avoid these two, or different locks would share an address.
constexpr quint32 kSessionTag = 0x5e55, kTransactionTag = 0x7a, kWaitTag = 0x10c, kTxTag = 0x10a,
                  kTmTag = 0x10d;

// Who holds the writer lock, what it changed, and who waits for it, in one reading.
struct Picture {
    // These pointers, like holder and waiters, refer to elements of state.sessions. The state must
    // outlive the picture and its session list must not change meanwhile.
    std::vector<const Session*> transactions; // sessions with an open write transaction
    // Null exactly when there is no open transaction. If the registry's changes match no session,
    // it is the transaction that began last.
    const Session* holder = nullptr;          // the one whose changes the registry keeps
    // Filled only when its owner matches a session in the list. Code that needs the changes tests
    // for ownerSlot < 0 first.
    SessionRegistry::LockedRows locked;       // its changes (empty when unknown)
    std::vector<const Session*> waiters;
};

// Sorts the sessions into transactions and waiters, then settles which transaction is the holder.
// A session can be in both lists if it has a transaction id and its waiting flag is set.
Picture picture(const LiveState& state) {
    Picture p;
    // The loop variable has to be a reference: its address is kept, and a copy would be gone after
    // each step.
    for (const Session& s : state.sessions) {
        if (s.xid) p.transactions.push_back(&s);
        if (s.waiting) p.waiters.push_back(&s);
    }
    // Waiters may already be filled at this point while holder is null, so users of the picture
    // must check holder on its own.
    if (p.transactions.empty()) return p;
    // Read after the session list was taken, so the two may describe different moments. The
    // comparison below accepts the changes only if they still belong to a listed transaction.
    SessionRegistry::LockedRows locked = state.session.instance().registry().lockedRows();
    // The slot alone is not enough, since a session can begin another transaction in the same
    // slot; the sequence number tells the two apart.
    for (const Session* s : p.transactions)
        if (s->slot == locked.ownerSlot && s->xid.sqn == locked.xid.sqn) {
            p.holder = s;
            p.locked = std::move(locked);
        }
    // A killed process's transaction may still show in a slot until a reader frees it: the holder is the
    // one of the published changes, else the latest to begin.
    if (!p.holder)
        p.holder = *std::max_element(
            p.transactions.begin(), p.transactions.end(),
            [](const Session* a, const Session* b) { return a->transactionStartMs < b->transactionStartMs; });
    // When the holder was chosen by start time, locked is still as constructed, so the holder is
    // known but its changed rows are not.
    return p;
}

// Packs segment and slot in one number as Oracle does for a TX lock: segment 3 with slot 7 gives 3
// * 65536 + 7 = 196615. The cast comes before the multiplication so that it is done in 64 bits.
qint64 idOne(const SessionRegistry::Xid& xid) {
    return static_cast<qint64>(xid.usn) * 65536 + xid.slot;
}

// Whole seconds, rounded down: 2999 ms give 2. A start later than nowMs gives 0, which can happen
// when the times were taken by different processes.
qint64 seconds(qint64 nowMs, qint64 sinceMs) {
    return std::max<qint64>(0, nowMs - sinceMs) / 1000;
}

// Lists every session with a transaction id, not just the holder, and so has no need of picture.
void transactionRows(const LiveState& state, LiveRows& out) {
    for (const Session& s : state.sessions) {
        if (!s.xid) continue;
        // Used twice: as text in START_TIME and as a date in START_DATE.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(s.transactionStartMs);
        const auto& st = s.stats;
        // Session counters run on across transactions, so the values saved at the start are
        // subtracted: 500 block gets now and 420 at the start give LOG_IO 80. For CR_GET the saved
        // value must cover both kinds of read, as the sum does. USED_UBLK rounds up: 33 records
        // make 2 blocks, and 0 records still count as 1. ADDR matches V$SESSION.TADDR, which shows
        // the same bytes as hex text.
        out.add({
            {"ADDR", address(kTransactionTag, s.sid)},
            {"XIDUSN", s.xid.usn},
            {"XIDSLOT", s.xid.slot},
            {"XIDSQN", static_cast<qint64>(s.xid.sqn)},
            {"UBAFIL", 2},
            {"UBABLK", 0},
            {"UBASQN", static_cast<qint64>(s.xid.sqn)},
            {"UBAREC", s.usedUrec},
            {"STATUS", "ACTIVE"},
            {"START_TIME", start.toString(QStringLiteral("MM/dd/yy HH:mm:ss"))},
            {"START_SCNB", static_cast<qint64>(s.xid.sqn)},
            {"START_SCNW", 0},
            {"SES_ADDR", address(kSessionTag, s.sid)},
            {"FLAG", 7683},
            {"SPACE", "NO"},
            {"RECURSIVE", "NO"},
            {"NOUNDO", "NO"},
            {"PTX", "NO"},
            {"LOG_IO", st[SessionRegistry::DbBlockGets] - s.blockGetsAtStart},
            {"PHY_IO", st[SessionRegistry::PhysicalReads] - s.physicalReadsAtStart},
            {"CR_GET",
             st[SessionRegistry::ConsistentGets] + st[SessionRegistry::DbBlockGets] - s.readsAtStart},
            // Readers never undo the transaction's changes to see their snapshot.
            {"CR_CHANGE", 0},
            {"START_DATE", start},
            // An estimate: 32 undo records to a block.
            {"USED_UBLK", std::max<qint64>(1, (s.usedUrec + 31) / 32)},
            {"USED_UREC", s.usedUrec},
        });
    }
}

// One row per object changed by the holder. Other sessions with a transaction id are left out, as
// the registry keeps changes for one transaction only.
void lockedObjectRows(const LiveState& state, LiveRows& out) {
    const Picture p = picture(state);
    // A holder chosen by start time has no known changes, so the view is empty rather than naming
    // objects that may belong to another transaction.
    if (!p.holder || p.locked.ownerSlot < 0) return;
    const Session& s = *p.holder;
    for (qint64 object : p.locked.objects)
        out.add({
            {"XIDUSN", s.xid.usn},
            {"XIDSLOT", s.xid.slot},
            {"XIDSQN", static_cast<qint64>(s.xid.sqn)},
            {"OBJECT_ID", object},
            {"SESSION_ID", s.sid},
            {"ORACLE_USERNAME", s.username},
            {"OS_USER_NAME", s.osuser},
            {"PROCESS", QString::number(s.pid)},
            {"LOCKED_MODE", 3},
        });
}

// Writes a TX row for each transaction, followed by the holder's TM rows, one per changed object,
// and finally a requested TX lock for each waiter. A waiter repeats the holder's ID1 and ID2,
// which is how a query pairs blocker and blocked; without a holder both are 0.
void lockRows(const LiveState& state, LiveRows& out) {
    const Picture p = picture(state);
    for (const Session* s : p.transactions) {
        // The registry gives no time for a single object, so the TM rows show the age of the whole
        // transaction too.
        const qint64 ctime = seconds(state.nowMs, s->transactionStartMs);
        // LMODE 6 is Oracle's exclusive mode. BLOCK is 1 only for the holder, and only while
        // someone waits.
        out.add({
            {"ADDR", address(kTxTag, s->sid)},
            {"KADDR", address(kTxTag + 1, s->sid)},
            {"SID", s->sid},
            {"TYPE", "TX"},
            {"ID1", idOne(s->xid)},
            {"ID2", static_cast<qint64>(s->xid.sqn)},
            {"LMODE", 6},
            {"REQUEST", 0},
            {"CTIME", ctime},
            {"BLOCK", s == p.holder && !p.waiters.empty() ? 1 : 0},
        });
        // The changed objects belong to the holder alone; any other transaction gets just its TX
        // row.
        if (s != p.holder) continue;
        // The index combines session and position: session 5's second object gets 5 * 1024 + 1 =
        // 5121. Addresses stay distinct between sessions as long as one transaction changes at
        // most 1024 objects. LMODE 3 is row exclusive, the mode also shown in V$LOCKED_OBJECT.
        for (size_t k = 0; k < p.locked.objects.size(); ++k)
            out.add({
                {"ADDR", address(kTmTag, s->sid * 1024 + static_cast<qint64>(k))},
                {"KADDR", address(kTmTag + 1, s->sid * 1024 + static_cast<qint64>(k))},
                {"SID", s->sid},
                {"TYPE", "TM"},
                {"ID1", p.locked.objects[k]},
                {"ID2", 0},
                {"LMODE", 3},
                {"REQUEST", 0},
                {"CTIME", ctime},
                {"BLOCK", 0},
            });
    }
    // Every waiting writer asks for the holder's transaction lock; KADDR is its V$SESSION.LOCKWAIT.
    for (const Session* w : p.waiters)
        out.add({
            {"ADDR", address(kWaitTag, w->sid)},
            {"KADDR", address(kWaitTag, w->sid)},
            {"SID", w->sid},
            {"TYPE", "TX"},
            {"ID1", p.holder ? Value(idOne(p.holder->xid)) : Value(0)},
            {"ID2", p.holder ? Value(static_cast<qint64>(p.holder->xid.sqn)) : Value(0)},
            {"LMODE", 0},
            {"REQUEST", 6},
            {"CTIME", seconds(state.nowMs, w->waitSinceMs)},
            {"BLOCK", 0},
        });
}

// Joins three sources by segment number: the online segments stored in the database, the
// registry's counters for each, and the transactions now open in it.
void rollStatRows(const LiveState& state, LiveRows& out) {
    const Picture p = picture(state);
    auto& registry = state.session.instance().registry();
    Stmt s(state.session.db(), "SELECT segment_id, initial_extent, next_extent, min_extents, optimal "
                               "FROM zdb_rollback_segs WHERE status = 'ONLINE' ORDER BY segment_id");
    while (s.step()) {
        const int usn = static_cast<int>(s.int64(0));
        // A missing or zero minimum counts as one extent, so the size below is never less than the
        // initial extent for want of a count.
        const qint64 extents = std::max<qint64>(1, s.int64(3));
        // The first extent has its own size and the rest share another: 100 KB initial, 50 KB next
        // and 3 extents give 100 + 50 * 2 = 200 KB.
        const qint64 size = s.int64(1) + s.int64(2) * (extents - 1);
        const SessionRegistry::SegmentCounters c = registry.segmentCounters(usn);
        // Counted per segment from the picture, so XACTS is 0 for a segment no open transaction
        // uses.
        qint64 open = 0, openUndo = 0;
        for (const Session* t : p.transactions)
            if (t->xid.usn == usn) {
                ++open;
                openUndo += t->usedUrec;
            }
        // WRITES adds the undo records of open transactions to the registry's counter. OPTSIZE
        // keeps a stored NULL as NULL, since 0 would read as a real size. HWMSIZE equals RSSIZE
        // because the size is worked out from the stored settings.
        out.add({
            {"USN", usn},
            {"LATCH", 0},
            {"EXTENTS", extents},
            {"RSSIZE", size},
            {"WRITES", c.writes + openUndo},
            {"XACTS", open},
            {"GETS", c.gets},
            {"WAITS", c.waits},
            {"OPTSIZE", s.isNull(4) ? Value() : Value(s.int64(4))},
            {"HWMSIZE", size},
            {"SHRINKS", 0},
            {"WRAPS", 0},
            {"EXTENDS", 0},
            {"AVESHRINK", 0},
            {"AVEACTIVE", 0},
            {"STATUS", "ONLINE"},
            {"CUREXT", 0},
            {"CURBLK", 0},
        });
    }
}

} // namespace

// Returns the lock list as one string: the holder's changed rows, then the waiters. Every record
// has the same eight fields: user, object, SID, seconds, ROWID, owner, SQL hash and serial.
// Waiters have an empty ROWID field. With onlyWaited set, the result is empty unless some session
// waits.
QString lockListText(EmbeddedSession& session, bool onlyWaited) {
    // Builds the same kind of state a view gets, so picture can be shared. The last member stays
    // empty because picture does not read it.
    LiveState state{session,
                    session.sid(),
                    session.instance().registry().sessions(),
                    QDateTime::currentMSecsSinceEpoch(),
                    {}};
    const Picture p = picture(state);
    // Leaves before the catalog is fetched, so asking when nobody waits stays cheap.
    if (onlyWaited && p.waiters.empty()) return {};
    const auto cat = session.catalog();
    // Fields are parted by "#*" and a record ends with "##", so the fields a, b and c become
    // "a#*b#*c##". An empty field still keeps its place.
    auto record = [](const QStringList& fields) {
        return fields.join(QStringLiteral("#*")) + QStringLiteral("##");
    };
    // Those who wait, each with the object it wants to write.
    QString waiting;
    // A waiter is listed even if its object is unknown; name and owner are then empty.
    for (const Session* w : p.waiters) {
        const ObjectInfo* o = w->waitObject > 0 ? cat->byId(w->waitObject) : nullptr;
        waiting +=
            record({w->username, o ? o->name : QString(), QString::number(w->sid),
                    QString::number(seconds(state.nowMs, w->waitSinceMs)), QString(),
                    o ? o->owner : QString(), QString::number(w->sqlHash), QString::number(w->serial)});
    }
    // The holder's rows, as many as a PL/SQL VARCHAR2 holds beside the waiters and a closing note.
    constexpr qsizetype kLimit = 32767, kNote = 100;
    QString rows;
    // Waiters are added without a limit check of their own, so their size is taken off first.
    // Sizes are in UTF-8 bytes, because a name with accents takes more bytes than characters. With
    // 667 bytes of waiters, 32767 - 667 - 100 = 32000 bytes are left for rows.
    qsizetype bytes = waiting.toUtf8().size() + kNote;
    qint64 shown = 0;
    // Without known changes the result holds the waiters only.
    if (p.holder && p.locked.ownerSlot >= 0) {
        const Session& h = *p.holder;
        // These fields are the same in all the holder's records, so they are formatted once and
        // not for each row.
        const QString serial = QString::number(h.serial), sid = QString::number(h.sid),
                      secs = QString::number(seconds(state.nowMs, h.transactionStartMs)),
                      hash = QString::number(h.sqlHash);
        for (const SessionRegistry::Lock& l : p.locked.rows) {
            const ObjectInfo* o = l.objectId > 0 ? cat->byId(l.objectId) : nullptr;
            // A row whose object the catalog does not know is skipped. It does not raise shown, so
            // it is counted among the rows left out.
            if (!o) continue;
            const QString r = record(
                {h.username, o->name, sid, secs, rowidText(l.objectId, l.rowid), o->owner, hash, serial});
            const qsizetype size = r.toUtf8().size();
            // Stops at the first record that does not fit, so the rows shown are the first ones in
            // the registry's order and not a mix of short ones.
            if (bytes + size > kLimit) break;
            bytes += size;
            rows += r;
            // Compared below with the registry's count of distinct rows: 500 distinct rows with
            // 120 shown give "(380 more rows)". The bytes reserved in kNote are meant for that
            // record.
            ++shown;
        }
        // Rows left out are said in a record of their own (no ROWID: the lock page selects nothing for it).
        if (const qint64 more = p.locked.distinctRows - shown; more > 0)
            rows += record({h.username, QStringLiteral("(%1 more rows)").arg(more), sid, secs, QString(),
                            QString(), hash, serial});
    }
    return rows + waiting;
}

std::vector<SystemView> lockViews() {
    return {
        live("V$TRANSACTION", 12,
             {
                 {"ADDR", "RAW(8)", nullptr},         {"XIDUSN", "NUMBER", nullptr},
                 {"XIDSLOT", "NUMBER", nullptr},      {"XIDSQN", "NUMBER", nullptr},
                 {"UBAFIL", "NUMBER", nullptr},       {"UBABLK", "NUMBER", nullptr},
                 {"UBASQN", "NUMBER", nullptr},       {"UBAREC", "NUMBER", nullptr},
                 {"STATUS", "VARCHAR2(16)", nullptr}, {"START_TIME", "VARCHAR2(20)", nullptr},
                 {"START_SCNB", "NUMBER", nullptr},   {"START_SCNW", "NUMBER", nullptr},
                 {"SES_ADDR", "RAW(8)", nullptr},     {"FLAG", "NUMBER", nullptr},
                 {"SPACE", "VARCHAR2(3)", nullptr},   {"RECURSIVE", "VARCHAR2(3)", nullptr},
                 {"NOUNDO", "VARCHAR2(3)", nullptr},  {"PTX", "VARCHAR2(3)", nullptr},
                 {"NAME", "VARCHAR2(256)", nullptr},  {"LOG_IO", "NUMBER", nullptr},
                 {"PHY_IO", "NUMBER", nullptr},       {"CR_GET", "NUMBER", nullptr},
                 {"CR_CHANGE", "NUMBER", nullptr},    {"START_DATE", "DATE", nullptr},
                 {"USED_UBLK", "NUMBER", nullptr},    {"USED_UREC", "NUMBER", nullptr},
             },
             transactionRows),
        live("V$LOCKED_OBJECT", 12,
             {
                 {"XIDUSN", "NUMBER", nullptr},
                 {"XIDSLOT", "NUMBER", nullptr},
                 {"XIDSQN", "NUMBER", nullptr},
                 {"OBJECT_ID", "NUMBER", nullptr},
                 {"SESSION_ID", "NUMBER", nullptr},
                 {"ORACLE_USERNAME", "VARCHAR2(30)", nullptr},
                 {"OS_USER_NAME", "VARCHAR2(30)", nullptr},
                 {"PROCESS", "VARCHAR2(12)", nullptr},
                 {"LOCKED_MODE", "NUMBER", nullptr},
             },
             lockedObjectRows),
        live("V$LOCK", 12,
             {
                 {"ADDR", "RAW(8)", nullptr},
                 {"KADDR", "RAW(8)", nullptr},
                 {"SID", "NUMBER", nullptr},
                 {"TYPE", "VARCHAR2(2)", nullptr},
                 {"ID1", "NUMBER", nullptr},
                 {"ID2", "NUMBER", nullptr},
                 {"LMODE", "NUMBER", nullptr},
                 {"REQUEST", "NUMBER", nullptr},
                 {"CTIME", "NUMBER", nullptr},
                 {"BLOCK", "NUMBER", nullptr},
             },
             lockRows),
        live("V$ROLLSTAT", 12,
             {
                 {"USN", "NUMBER", nullptr},
                 {"LATCH", "NUMBER", nullptr},
                 {"EXTENTS", "NUMBER", nullptr},
                 {"RSSIZE", "NUMBER", nullptr},
                 {"WRITES", "NUMBER", nullptr},
                 {"XACTS", "NUMBER", nullptr},
                 {"GETS", "NUMBER", nullptr},
                 {"WAITS", "NUMBER", nullptr},
                 {"OPTSIZE", "NUMBER", nullptr},
                 {"HWMSIZE", "NUMBER", nullptr},
                 {"SHRINKS", "NUMBER", nullptr},
                 {"WRAPS", "NUMBER", nullptr},
                 {"EXTENDS", "NUMBER", nullptr},
                 {"AVESHRINK", "NUMBER", nullptr},
                 {"AVEACTIVE", "NUMBER", nullptr},
                 {"STATUS", "VARCHAR2(15)", nullptr},
                 {"CUREXT", "NUMBER", nullptr},
                 {"CURBLK", "NUMBER", nullptr},
             },
             rollStatRows),
    };
}

} // namespace zu::db::embedded
