/*
 * Carries out the rollback segment statements and ANALYZE for the Ddl runner, whose connection,
 * catalog, user and timestamp they share. A rollback segment statement reads its dictionary row
 * once, then the branch for its kind tests the privilege before it uses what was found. ANALYZE
 * first settles which table is meant and whether the user may analyze it; then it turns SQLite's
 * check into an Oracle error, clears the stored statistics, or measures the table and stores the
 * figures. A refusal leaves through raiseOra, so the code after a check relies on its having
 * passed.
 */
#include "db/embedded/ddl_p.h"
#include "db/embedded/privileges.h"

// Rollback segments and ANALYZE. The instance has no undo segments of its own (SQLite keeps a transaction's
// undo in its write-ahead log): a rollback segment is a row of the dictionary whose ONLINE status makes it
// one that transactions are given (V$TRANSACTION, V$ROLLSTAT). ANALYZE reads the table's real pages.
namespace zu::db::embedded {

// Looks the segment up before the switch, so creating, altering and dropping work from the same
// answer. Without a row, status is an empty string, and Alter and Drop test exists before they
// compare it.
void Ddl::rollbackSegment(const RollbackSegmentStmt& s) {
    using K = RollbackSegmentStmt::K;
    const QString name = s.name.name;
    Stmt find(m_db, "SELECT status FROM zdb_rollback_segs WHERE segment_name = ?");
    find.bind(1, name);
    const bool exists = find.step();
    const QString status = exists ? find.text(0) : QString();
    switch (s.k) {
    case K::Create: {
        requirePrivilege("CREATE ROLLBACK SEGMENT");
        if (exists) raiseOra(ora::rollbackSegmentExists, name);
        const QString tablespace = s.tablespace ? s.tablespace->name : QStringLiteral("SYSTEM");
        if (!tablespaceExists(m_db, tablespace)) raiseOra(ora::tablespaceNotFound, tablespace);
        // An empty table gives 1; ids 1, 2 and 5 give 6, so gaps are not filled.
        Stmt id(m_db, "SELECT coalesce(max(segment_id), 0) + 1 FROM zdb_rollback_segs");
        id.step();
        Stmt add(m_db,
                 "INSERT INTO zdb_rollback_segs(segment_id, segment_name, owner, tablespace_name, status, "
                 "initial_extent, next_extent, min_extents, max_extents, pct_increase, optimal) "
                 "VALUES (?, ?, ?, ?, 'OFFLINE', ?, ?, ?, ?, 0, ?)");
        add.bind(1, id.int64(0))
            .bind(2, name)
            .bind(3, s.isPublic ? QStringLiteral("PUBLIC") : QStringLiteral("SYS"));
        add.bind(4, tablespace);
        // NEXT falls back to INITIAL before the fixed default: INITIAL 1048576 alone gives 1048576
        // for both, and neither clause gives 524288 for both.
        add.bind(5, s.initial.value_or(524288)).bind(6, s.next.value_or(s.initial.value_or(524288)));
        add.bind(7, s.minExtents.value_or(2)).bind(8, s.maxExtents.value_or(4096));
        if (s.optimal)
            add.bind(9, *s.optimal);
        else
            add.bindNull(9);
        add.exec();
        return;
    }
    case K::Alter: {
        requirePrivilege("ALTER ROLLBACK SEGMENT");
        if (!exists) raiseOra(ora::noRollbackSegment, name);
        // The first extents of a segment stay as they were made.
        if (s.initial || s.minExtents) raiseOra(ora::invalidOption);
        if (s.next) {
            Stmt u(m_db, "UPDATE zdb_rollback_segs SET next_extent = ? WHERE segment_name = ?");
            u.bind(1, *s.next).bind(2, name).exec();
        }
        if (s.maxExtents) {
            Stmt u(m_db, "UPDATE zdb_rollback_segs SET max_extents = ? WHERE segment_name = ?");
            u.bind(1, *s.maxExtents).bind(2, name).exec();
        }
        // optimalGiven tells that the clause was written, optimal holds its size. Written without
        // a size it sets the column to NULL; not written, the stored value stays.
        if (s.optimalGiven) {
            Stmt u(m_db, "UPDATE zdb_rollback_segs SET optimal = ? WHERE segment_name = ?");
            if (s.optimal)
                u.bind(1, *s.optimal);
            else
                u.bindNull(1);
            u.bind(2, name).exec();
        }
        if (s.online) {
            // Only going off line has conditions. ONLINE for a segment that is on line already
            // just writes the same status again.
            if (!*s.online) {
                if (name == u"SYSTEM") raiseOra(ora::systemCannotGoOffline);
                if (status != u"ONLINE") raiseOra(ora::rollbackSegmentNotOnline, name);
            }
            Stmt u(m_db, "UPDATE zdb_rollback_segs SET status = ? WHERE segment_name = ?");
            u.bind(1, *s.online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")).bind(2, name).exec();
        }
        return;
    }
    case K::Drop: {
        requirePrivilege("DROP ROLLBACK SEGMENT");
        if (!exists) raiseOra(ora::noRollbackSegment, name);
        // An online segment must be altered to OFFLINE before it can be dropped.
        if (status == u"ONLINE") raiseOra(ora::rollbackSegmentNotAvailable, name);
        Stmt d(m_db, "DELETE FROM zdb_rollback_segs WHERE segment_name = ?");
        d.bind(1, name).exec();
        return;
    }
    }
}

namespace {

// SQLite's findings about one table (quick check) or the table and its indexes (integrity check); empty
// when it found nothing. A page SQLite cannot read at all is a finding too.
QStringList integrityFindings(sqlite3* db, const QString& table, bool withIndexes) {
    const QByteArray sql =
        QStringLiteral("PRAGMA %1(%2)")
            .arg(withIndexes ? QStringLiteral("integrity_check") : QStringLiteral("quick_check"),
                 quoteName(table))
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    QStringList out;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    // rc is set back to SQLITE_OK after each row, so the loop ends on SQLITE_DONE or an error; a
    // failed prepare skips it altogether.
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (line != u"ok") out << line;
        rc = SQLITE_OK;
    }
    // The message is read before the statement is finalized, as later SQLite calls may replace it.
    if (rc != SQLITE_DONE && rc != SQLITE_OK) out << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return out;
}

} // namespace

void Ddl::analyze(const AnalyzeStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.table);
    if (!t || t->type != u"TABLE") raiseOra(ora::tableOrViewDoesNotExist);
    if (t->owner != m_user && !m_cat->hasSystemPrivilege(m_user, QStringLiteral("ANALYZE ANY")))
        raiseOra(ora::insufficientPrivileges);
    switch (s.k) {
    case AnalyzeStmt::K::Validate: {
        // CASCADE chooses the integrity check, which also compares the indexes' content with the
        // table; the quick check leaves that out.
        const QStringList findings = integrityFindings(m_db, t->sqliteName(), s.cascade);
        if (findings.isEmpty()) return;
        // Rows an index lacks or has too many of: the table and its index disagree.
        static const QRegularExpression crossReference(
            QStringLiteral("missing from index|wrong # of entries in index|non-unique entry in index"));
        const QString shown = findings.mid(0, 3).join(QStringLiteral("; "));
        // One finding of another kind is enough for the block error: two "missing from index"
        // lines and one damaged page report blockCheckFailure. Only when every finding matches
        // does the cross-reference error follow. Either way the message shows the first three at
        // most.
        for (const QString& f : findings)
            if (!crossReference.match(f).hasMatch()) raiseOra(ora::blockCheckFailure, shown);
        raiseOra(ora::crossReferenceFailure, shown);
    }
    case AnalyzeStmt::K::Delete:
        execSql(m_db, QStringLiteral("DELETE FROM zdb_table_stats WHERE object_id = %1").arg(t->id));
        execSql(
            m_db,
            QStringLiteral("UPDATE zdb_columns SET last_analyzed = NULL WHERE object_id = %1").arg(t->id));
        return;
    case AnalyzeStmt::K::Compute: {
        Stmt count(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(quoteName(t->sqliteName())));
        count.step();
        const qint64 rows = count.int64(0);
        Stmt put(
            m_db,
            "INSERT OR REPLACE INTO zdb_table_stats(object_id, num_rows, blocks, empty_blocks, avg_space, "
            "chain_cnt, avg_row_len, sample_size, last_analyzed) VALUES (?,?,?,?,?,?,?,?,?)");
        // Parameters 3 to 7 are bound below, from the pages or as NULL. m_now is fixed when the
        // Ddl is built, so the table's and its columns' last_analyzed agree.
        put.bind(1, t->id).bind(2, rows).bind(8, rows).bind(9, m_now);
        if (sqlite3_compileoption_used("ENABLE_DBSTAT_VTAB")) {
            // The table's b-tree pages: those without a row are its empty blocks; a row that spills over to
            // overflow pages is a chained row.
            Stmt pages(m_db, "SELECT count(*), coalesce(sum(pagetype = 'leaf' AND ncell = 0), 0), "
                             "coalesce(sum(unused), 0), coalesce(sum(payload), 0), "
                             "coalesce(sum(pagetype = 'overflow' AND path LIKE '%+000000'), 0) "
                             "FROM dbstat WHERE name = ?");
            pages.bind(1, t->sqliteName());
            pages.step();
            const qint64 all = pages.int64(0), empty = pages.int64(1);
            put.bind(3, all - empty).bind(4, empty);
            // Average unused bytes per page, rounded down; a result without pages gives 0 instead
            // of a division by zero.
            put.bind(5, all ? pages.int64(2) / all : 0);
            put.bind(6, pages.int64(4));
            // Adding half the rows rounds to the nearest byte: a payload of 1050 over 100 rows is
            // (1050 + 50) / 100 = 11, while 1049 gives 10.
            put.bind(7, rows ? (pages.int64(3) + rows / 2) / rows : 0);
        } else {
            // SQLite built without dbstat has no such table to query, so the page figures are
            // stored as unknown, not as 0.
            for (int i : {3, 4, 5, 6, 7})
                put.bindNull(i);
        }
        put.exec();
        Stmt columns(m_db, "UPDATE zdb_columns SET last_analyzed = ? WHERE object_id = ?");
        columns.bind(1, m_now).bind(2, t->id).exec();
        return;
    }
    }
}

} // namespace zu::db::embedded
