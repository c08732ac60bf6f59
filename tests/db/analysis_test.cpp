// Rollback segments and ANALYZE on the embedded instance: what the storage manager and the analysis
// windows change, read back through the dictionary, and a structure check that finds damage made on purpose.
#include "db/dbtest.h"

#include <QFile>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::rewriteInstanceFile;
using zu::test::TestInstance;

namespace {

// Cuts the message at its first colon, so "ORA-01535: ..." becomes "ORA-01535" and the tests don't
// depend on the wording. An empty error, from a statement that ran, stays empty and so fails a
// comparison with an expected code.
QString code(const QString& error) {
    return error.section(u':', 0, 0);
}

} // namespace

// Takes one segment, KRB1, through its life: created off line, put on line, given a transaction,
// altered, taken off line and dropped. The steps build on each other, because the refusals in the
// middle expect KRB1 to exist and to be on line at that point.
TEST(RollbackSegments, CreateAlterDropKeepTheDictionaryAndTheTransactions) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    execute(*system, QStringLiteral("CREATE ROLLBACK SEGMENT KRB1 TABLESPACE \"RBS\" STORAGE ( INITIAL 100 K "
                                    "NEXT 200 K OPTIMAL 1 M MINEXTENTS 2 MAXEXTENTS 100)"));
    // Joins the columns into one text per row, so a single comparison covers the whole definition.
    // The query is kept because it is read again after the ALTER and after the DROP.
    const QString row =
        QStringLiteral("select owner||'|'||tablespace_name||'|'||status||'|'||initial_extent||'|'||"
                       "next_extent||'|'||min_extents||'|'||max_extents from dba_rollback_segs "
                       "where segment_name = 'KRB1'");
    // Sizes come back in bytes: 100 K is 100 * 1024 = 102400 and 200 K is 204800. The segment
    // starts OFFLINE, and its owner is SYS although SYSTEM created it.
    EXPECT_EQ(queryRows(*system, row), QStringList{"SYS|RBS|OFFLINE|102400|204800|2|100"});
    // The dictionary already lists the segment, but v$rollname does not until it is on line.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) from v$rollname where name = 'KRB1'")),
              QStringList{"0"});

    // On line, and the only segment besides SYSTEM: the next transaction is given it.
    for (const char* other : {"RBS01", "RBS02", "RBS03"})
        execute(*system, QStringLiteral("ALTER ROLLBACK SEGMENT %1 OFFLINE").arg(QLatin1String(other)));
    // The name is quoted here and bare in the CREATE; both must reach the same segment, as the
    // unquoted name is stored in capitals.
    execute(*system, QStringLiteral("ALTER ROLLBACK SEGMENT \"KRB1\" ONLINE"));
    // The number is kept as text: it is compared with the transaction's xidusn and put into the
    // v$rollstat queries below.
    const QStringList usn =
        queryRows(*system, QStringLiteral("select usn from v$rollname where name = 'KRB1'"));
    // Stops the test here if the segment is not on line, since usn[0] is read further down.
    ASSERT_EQ(usn.size(), 1);
    execute(*system, QStringLiteral("CREATE TABLE ZULA.KT (ID NUMBER)"));
    auto zula = db.logOn(QStringLiteral("ZULA"));
    // Left uncommitted on purpose: the open transaction is what the next two checks look for.
    execute(*zula, QStringLiteral("insert into zula.kt values (1)"));
    // Equal lists mean exactly one open transaction, and that it sits in KRB1. The DDL that SYSTEM
    // ran before must therefore have left none open.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select xidusn from v$transaction")), usn);
    // OPTIMAL 1 M reads back as 1024 * 1024 = 1048576, and the 1 after it is ZULA's insert.
    EXPECT_EQ(
        queryRows(*system,
                  QStringLiteral("select optsize||'|'||xacts from v$rollstat where usn = %1").arg(usn[0])),
        QStringList{"1048576|1"});
    // Ends the only transaction in KRB1, so that none is left in it when the segment is taken off
    // line and dropped at the end.
    zula->Rollback();

    // NEXT, OPTIMAL and MAXEXTENTS change; OPTIMAL NULL takes the optimal size away.
    execute(*system,
            QStringLiteral("ALTER ROLLBACK SEGMENT KRB1 STORAGE ( NEXT 300 K OPTIMAL NULL  MAXEXTENTS 200)"));
    // NEXT is now 300 * 1024 = 307200 and MAXEXTENTS 200. INITIAL and MINEXTENTS were not named in
    // the ALTER and keep 102400 and 2.
    EXPECT_EQ(queryRows(*system, row), QStringList{"SYS|RBS|ONLINE|102400|307200|2|200"});
    // The nvl turns a NULL optimal size into a visible word, because queryRows would show NULL as
    // an empty text.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select nvl(to_char(optsize), 'none') from v$rollstat where "
                                                "usn = %1")
                                     .arg(usn[0])),
              QStringList{"none"});

    // The expected codes depend on the state reached so far: the CREATE of KRB1 fails because it
    // exists, its DROP because it is still on line, and LARGERB cannot go off line because it is
    // off line already. The two ORA-00922 cases are an INITIAL in an ALTER and a size with the
    // unknown unit X.
    const struct {
        const char* statement;
        const char* error;
    } refused[] = {
        {"CREATE ROLLBACK SEGMENT KRB1 TABLESPACE \"RBS\"", "ORA-01535"},
        {"CREATE ROLLBACK SEGMENT KRB2 TABLESPACE \"NOSUCH\"", "ORA-00959"},
        {"ALTER ROLLBACK SEGMENT \"NOSUCH\" ONLINE", "ORA-01534"},
        {"ALTER ROLLBACK SEGMENT KRB1 STORAGE (INITIAL 1 M)", "ORA-00922"},
        {"DROP ROLLBACK SEGMENT KRB1", "ORA-01545"},
        {"DROP ROLLBACK SEGMENT NOSUCH", "ORA-01534"},
        {"ALTER ROLLBACK SEGMENT \"LARGERB\" OFFLINE", "ORA-01598"},
        {"CREATE ROLLBACK SEGMENT KRB2 TABLESPACE \"RBS\" STORAGE (INITIAL 1 X)", "ORA-00922"},
    };
    // None of these may leave anything behind: KRB2 must still be missing and KRB1 still on line
    // for the checks that follow.
    for (const auto& c : refused)
        EXPECT_EQ(code(errorOf(*system, QLatin1String(c.statement))), QLatin1String(c.error)) << c.statement;
    // ZULA lacks the right to any of the three. KRB1 is on line here, so its DROP would give
    // SYSTEM ORA-01545; ORA-01031 shows that the right is checked before the segment's state.
    for (const char* statement : {"CREATE ROLLBACK SEGMENT KRB2 TABLESPACE \"RBS\"",
                                  "ALTER ROLLBACK SEGMENT KRB1 OFFLINE", "DROP ROLLBACK SEGMENT KRB1"})
        EXPECT_EQ(code(errorOf(*zula, QLatin1String(statement))), QStringLiteral("ORA-01031")) << statement;

    // Has to come before the DROP, which is refused with ORA-01545 while the segment is on line.
    execute(*system, QStringLiteral("ALTER ROLLBACK SEGMENT \"KRB1\" OFFLINE"));
    execute(*system, QStringLiteral("DROP ROLLBACK SEGMENT KRB1"));
    // No row at all, as opposed to a row with another status.
    EXPECT_TRUE(queryRows(*system, row).isEmpty());
}

// The application's large segment comes with its scripts; an instance without them has none.
TEST(RollbackSegments, TheLargeSegmentComesWithTheApplicationsScripts) {
    // Two instances side by side, one made without scripts and one with the standard ones, answer
    // the same query.
    TestInstance bare;
    TestInstance installed(TestInstance::standardScripts());
    const QString sql = QStringLiteral("select status||'|'||initial_extent from dba_rollback_segs where "
                                       "segment_name = 'LARGERB'");
    EXPECT_TRUE(queryRows(*bare.logOn(QStringLiteral("SYSTEM")), sql).isEmpty());
    // The segment is there but off line, with an initial extent of 10 * 1024 * 1024 = 10485760
    // bytes.
    EXPECT_EQ(queryRows(*installed.logOn(QStringLiteral("SYSTEM")), sql), QStringList{"OFFLINE|10485760"});
}

// Follows the statistics of three kinds of table: a small one, one with rows longer than a page,
// and an empty one. It then clears them and ends with the statements that must be refused.
TEST(Analyze, StatisticsAreSetFromTheTableAndCleared) {
    TestInstance db(TestInstance::standardScripts() << "resources/demo.sql");
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Gives seven fields for the table put in as %1. The first four are compared as numbers; for
    // the average lengths and the date, nvl2 only tells whether a value is there, since these vary
    // with storage and time. A table without statistics gives seven NULLs, which is six bare bars.
    const QString stats = QStringLiteral(
        "select "
        "num_rows||'|'||blocks||'|'||empty_blocks||'|'||chain_cnt||'|'||nvl2(avg_row_len,'len','')||'|'||"
        "nvl2(avg_space,'space','')||'|'||nvl2(last_analyzed,'date','') from dba_tables where owner = 'ZULA' "
        "and table_name = '%1'");
    // count(last_analyzed) skips NULLs, so the text reads "analyzed columns/all columns": 7/7
    // after an ANALYZE and 0/7 without statistics.
    const QString columns = QStringLiteral(
        "select count(last_analyzed)||'/'||count(*) from dba_tab_columns where owner = 'ZULA' and "
        "table_name = '%1'");
    // The table starts without statistics, so what is read after the ANALYZE must come from it.
    EXPECT_EQ(queryRows(*system, stats.arg("T1")), QStringList{"||||||"});
    execute(*system, QStringLiteral("ANALYZE TABLE ZULA.T1 ESTIMATE STATISTICS"));
    // Three rows in one block, with no empty block and no chained row. ESTIMATE gives the exact
    // row count here too.
    EXPECT_EQ(queryRows(*system, stats.arg("T1")), QStringList{"3|1|0|0|len|space|date"});
    // Analyzing the table marks its columns as well, all seven of them.
    EXPECT_EQ(queryRows(*system, columns.arg("T1")), QStringList{"7/7"});
    // The average row is the rows' stored bytes over their number.
    const QStringList len = queryRows(
        *system,
        QStringLiteral("select avg_row_len from dba_tables where owner = 'ZULA' and table_name = 'T1'"));
    // Guards the reads of len[0] below.
    ASSERT_EQ(len.size(), 1);
    // Loose limits on purpose: the exact length depends on how the engine stores a row, and the
    // test only needs a believable average.
    EXPECT_GT(len[0].toInt(), 10);
    EXPECT_LT(len[0].toInt(), 80);

    // Rows longer than a page run over into overflow pages: chained rows, more blocks.
    execute(*system,
            QStringLiteral("CREATE TABLE ZULA.DOLGA (ID NUMBER, A VARCHAR2(4000), B VARCHAR2(4000), C "
                           "VARCHAR2(4000))"));
    // The three rows differ in size: the first has 12000 characters of text, the second three, the
    // third 8001. The first and third are meant to outgrow a page, the second is not.
    execute(*system, QStringLiteral("INSERT INTO ZULA.DOLGA VALUES (1, rpad('a', 4000, 'a'), rpad('b', 4000, "
                                    "'b'), rpad('c', 4000, 'c'))"));
    execute(*system, QStringLiteral("INSERT INTO ZULA.DOLGA VALUES (2, 'x', 'y', 'z')"));
    execute(*system, QStringLiteral("INSERT INTO ZULA.DOLGA VALUES (3, rpad('a', 4000, 'a'), 'y', rpad('c', "
                                    "4000, 'c'))"));
    system->Commit();
    execute(*system, QStringLiteral("ANALYZE TABLE ZULA.DOLGA COMPUTE STATISTICS"));
    const QStringList dolga = queryRows(
        *system,
        QStringLiteral("select num_rows||'|'||chain_cnt||'|'||blocks||'|'||avg_row_len from dba_tables "
                       "where owner = 'ZULA' and table_name = 'DOLGA'"));
    ASSERT_EQ(dolga.size(), 1);
    // The order is that of the query: rows, chained rows, blocks, average length.
    const QStringList f = dolga[0].split(u'|');
    EXPECT_EQ(f[0], QStringLiteral("3"));
    // Rows 1 and 3 are chained; the short row 2 must not be counted.
    EXPECT_EQ(f[1], QStringLiteral("2"));
    // A lower limit only, as the exact number of pages depends on the page size and on how full
    // the pages are.
    EXPECT_GE(f[2].toInt(), 5);
    // The text alone averages (12000 + 3 + 8001) / 3 = 6668 bytes, so a result under 6000 would
    // mean that the overflow pages were left out.
    EXPECT_GT(f[3].toInt(), 6000);

    // An empty table: no rows, its one page empty.
    execute(*system, QStringLiteral("CREATE TABLE ZULA.PRAZNA (ID NUMBER)"));
    execute(*system, QStringLiteral("ANALYZE TABLE ZULA.PRAZNA COMPUTE STATISTICS"));
    // With no rows there is nothing to divide by, yet the average length must be a value and not
    // NULL, and the date must be set.
    EXPECT_EQ(queryRows(*system, stats.arg("PRAZNA")), QStringList{"0|0|1|0|len|space|date"});

    execute(*system, QStringLiteral("ANALYZE TABLE ZULA.T1 DELETE STATISTICS"));
    EXPECT_EQ(queryRows(*system, stats.arg("T1")), QStringList{"||||||"});
    // The seven columns are still listed, but none of them has a date any more.
    EXPECT_EQ(queryRows(*system, columns.arg("T1")), QStringList{"0/7"});

    // A table made again under an old number does not inherit the statistics of the dropped one.
    execute(*system, QStringLiteral("DROP TABLE ZULA.PRAZNA"));
    // PRAZNA was analyzed before it was dropped; without that the check below would prove nothing.
    // The new table is never analyzed.
    execute(*system, QStringLiteral("CREATE TABLE ZULA.PRAZNA2 (ID NUMBER)"));
    EXPECT_EQ(queryRows(*system, stats.arg("PRAZNA2")), QStringList{"||||||"});

    // A view is refused like a missing table, COMPUTE without STATISTICS is an unfinished
    // statement, and analyzing an index is not supported. RARIVE lacks the right both to set
    // statistics and to validate the structure.
    const struct {
        const char* user;
        const char* statement;
        const char* error;
    } refused[] = {
        {"SYSTEM", "ANALYZE TABLE ZULA.NOSUCH COMPUTE STATISTICS", "ORA-00942"},
        {"SYSTEM", "ANALYZE TABLE SYS.DBA_USERS COMPUTE STATISTICS", "ORA-00942"},
        {"SYSTEM", "ANALYZE TABLE ZULA.T1 COMPUTE", "ORA-00921"},
        {"SYSTEM", "ANALYZE INDEX ZULA.PK_T1 COMPUTE STATISTICS", "ORA-03001"},
        {"RARIVE", "ANALYZE TABLE ZULA.T1 COMPUTE STATISTICS", "ORA-01031"},
        {"RARIVE", "ANALYZE TABLE ZULA.T1 VALIDATE STRUCTURE", "ORA-01031"},
    };
    // RARIVE can now read the table, so ORA-01031 is a refusal of ANALYZE itself and not the
    // answer for a table the user cannot see.
    execute(*system, QStringLiteral("GRANT SELECT ON ZULA.T1 TO RARIVE"));
    for (const auto& c : refused) {
        auto s = db.logOn(QLatin1String(c.user));
        EXPECT_EQ(code(errorOf(*s, QLatin1String(c.statement))), QLatin1String(c.error)) << c.statement;
    }
}

// An instance of an earlier engine has neither the statistics table nor the optimal size: opening it adds
// them.
TEST(Analyze, AnInstanceOfAnEarlierEngineGetsTheStatistics) {
    TestInstance db(TestInstance::standardScripts() << "resources/demo.sql");
    // Sets the file back by hand: the column and the table go, and the version number is lowered
    // with them so that the file looks consistently old. It must run before the logon below,
    // because the missing parts are added on opening.
    ASSERT_EQ(rewriteInstanceFile(
                  db, "ALTER TABLE zdb_rollback_segs DROP COLUMN optimal; DROP TABLE "
                      "zdb_table_stats; UPDATE zdb_meta SET value = '16' WHERE key = 'dictionary_version';"),
              "");
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Needs the statistics table that was dropped above, so it works only if opening the instance
    // has put it back.
    execute(*system, QStringLiteral("ANALYZE TABLE ZULA.T1 COMPUTE STATISTICS"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select num_rows from dba_tables where owner = 'ZULA' and "
                                                "table_name = 'T1'")),
              QStringList{"3"});
    // Does the same for the dropped column: the optimal size of 2 M has to be stored and read back
    // as 2 * 1024 * 1024 = 2097152.
    execute(*system, QStringLiteral("CREATE ROLLBACK SEGMENT KRB1 STORAGE (OPTIMAL 2 M)"));
    // Without this the join below finds nothing, as v$rollname does not list segments that are off
    // line.
    execute(*system, QStringLiteral("ALTER ROLLBACK SEGMENT KRB1 ONLINE"));
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select optsize from v$rollstat r, v$rollname n where r.usn = "
                                          "n.usn and n.name = 'KRB1'")),
        QStringList{"2097152"});
}

namespace {

// A copy of the instance's file under another name, with the bytes `from` replaced by `to` in the pages of
// one b-tree (the first page of the table or index the dictionary names); the copy's service name.
QString damagedCopy(const TestInstance& db, const QString& object, const QByteArray& from,
                    const QByteArray& to) {
    // Gives each copy a name of its own, DAMAGED1, then DAMAGED2, so that one never meets the
    // files of another.
    static int n = 0;
    const QString name = QStringLiteral("DAMAGED%1").arg(++n);
    // Moves what is still in the write-ahead log into the main file. Only the main file is copied,
    // so rows left in the log would be missing from the copy.
    EXPECT_EQ(rewriteInstanceFile(db, "PRAGMA wal_checkpoint(TRUNCATE)"), "");
    const QString source = embedded::instanceFile(TestInstance::folder(), db.name());
    const QString target = embedded::instanceFile(TestInstance::folder(), name);
    EXPECT_TRUE(QFile::copy(source, target));
    sqlite3* raw = nullptr;
    qint64 page = 0, size = 0;
    if (sqlite3_open(target.toUtf8().constData(), &raw) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Fetches the two numbers needed to find the page in the file: the b-tree's first page and
        // the size of a page.
        const QByteArray sql =
            "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema WHERE name = '" +
            object.toUtf8() + "'";
        if (sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            page = sqlite3_column_int64(st, 0);
            size = sqlite3_column_int64(st, 1);
        }
        // Must come before the close: SQLite refuses to close a connection that still has a
        // statement.
        sqlite3_finalize(st);
    }
    // The connection is gone before the file is changed below, so SQLite has neither a lock nor a
    // cached page of it.
    sqlite3_close(raw);
    // The page stays 0 when the file could not be opened or the object was not found; page numbers
    // start at 1.
    EXPECT_GT(page, 0);
    QFile f(target);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // Page 1 starts at byte 0, hence the minus one: with pages of 4096 bytes, page 3 starts at
    // byte 8192.
    f.seek((page - 1) * size);
    QByteArray bytes = f.read(size);
    // An empty `from` asks for the other sort of damage: the byte that tells what kind of b-tree
    // page this is gets overwritten. On page 1 that byte comes after the 100-byte file header, on
    // other pages it is the first.
    if (from.isEmpty()) {
        bytes[page == 1 ? 100 : 0] = to[0]; // the page's kind
    } else {
        // Only the first page is searched, so the value has to lie there. An index grown over
        // several pages could keep it elsewhere, and the check below would then fail.
        const qsizetype at = bytes.indexOf(from);
        EXPECT_GE(at, 0);
        // `from` and `to` have to be equally long. Otherwise the bytes behind them would shift,
        // which damages far more than the one value, and the page written back would no longer fit
        // its place.
        bytes.replace(at, from.size(), to);
    }
    // Reading moved the position to the end of the page, so it is set back before writing.
    f.seek((page - 1) * size);
    f.write(bytes);
    f.close();
    return name;
}

// Logs on as SYSTEM to a copy that has no TestInstance of its own. The password comes from the
// instance copied, whose users the copy shares. The caller owns the session and must let it go
// before removing the files.
std::unique_ptr<TOracleSession> logOnTo(const QString& service, const QString& password) {
    auto s = std::make_unique<TOracleSession>();
    s->LogonUsername = QStringLiteral("SYSTEM");
    s->LogonPassword = password;
    s->LogonDatabase = service;
    s->LogOn();
    return s;
}

// Deletes a copy by hand, as no TestInstance does it. Call it after the last session on the copy
// has ended. Files that were never made are no error, since the result of the removal is ignored.
void removeInstance(const QString& name) {
    const QString file = embedded::instanceFile(TestInstance::folder(), name);
    // The empty suffix stands for the main file; the other two are SQLite's log and its
    // shared-memory index.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    // These names replace the ending .zdb and are not added after it.
    for (const char* beside : {".sessions", ".sqlarea", ".jobs"})
        QFile::remove(QString(file).replace(QLatin1String(".zdb"), QLatin1String(beside)));
}

} // namespace

// Damages two copies of one instance in different places and checks that each fault gives its own
// code: ORA-01499 for an index that disagrees with the table, ORA-01498 for the table itself. The
// original is never damaged, so it serves for both copies.
TEST(Analyze, ValidateStructureFindsDamageMadeOnPurpose) {
    TestInstance db(TestInstance::standardScripts());
    {
        // The block ends this session before the file is copied.
        auto system = db.logOn(QStringLiteral("SYSTEM"));
        execute(*system, QStringLiteral("CREATE TABLE ZULA.DMG (ID NUMBER PRIMARY KEY, NAZIV VARCHAR2(30))"));
        execute(*system, QStringLiteral("CREATE INDEX ZULA.IX_DMG ON ZULA.DMG (NAZIV)"));
        // The number is padded to three digits, VREDNOST_001 to VREDNOST_050, so all values have
        // the same length and one can overwrite another in place.
        for (int i = 1; i <= 50; ++i)
            execute(*system, QStringLiteral("INSERT INTO ZULA.DMG VALUES (%1, 'VREDNOST_%2')")
                                 .arg(i)
                                 .arg(i, 3, 10, QChar(u'0')));
        system->Commit();
        // Both forms pass on the undamaged table, so the errors found later come from the damage.
        for (const char* statement : {"ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE ",
                                      "ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE  CASCADE"})
            EXPECT_EQ(errorOf(*system, QLatin1String(statement)), QString()) << statement;
    }

    // An index entry whose key no longer matches its row: only the check with the indexes sees it.
    const QString index = damagedCopy(db, QStringLiteral("ZULA.IX_DMG"), "VREDNOST_025", "VREDNOST_026");
    {
        // The check without CASCADE must still pass, because only the index was changed and the
        // table's own pages are as before.
        auto s = logOnTo(index, db.password());
        EXPECT_EQ(errorOf(*s, QStringLiteral("ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE ")), QString());
        const QString error =
            errorOf(*s, QStringLiteral("ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE  CASCADE"));
        // The row still says VREDNOST_025 while the index entry says VREDNOST_026. The message
        // must also name the index, so that the user knows which one to rebuild.
        EXPECT_EQ(code(error), QStringLiteral("ORA-01499")) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("IX_DMG"))) << error.toStdString();
        // Another table of the same file is sound.
        EXPECT_EQ(errorOf(*s, QStringLiteral("ANALYZE TABLE ZULA.ISEC_USERS VALIDATE STRUCTURE  CASCADE")),
                  QString());
    }
    removeInstance(index);

    // A page of the table that is no b-tree page any more.
    const QString table = damagedCopy(db, QStringLiteral("ZULA.DMG"), QByteArray(), QByteArray(1, '\x00'));
    {
        // Logging on must still work, as the damaged page belongs to ZULA.DMG alone.
        auto s = logOnTo(table, db.password());
        for (const char* statement : {"ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE ",
                                      "ANALYZE TABLE ZULA.DMG VALIDATE STRUCTURE  CASCADE"}) {
            // Both forms give the table's code: with CASCADE too, the damaged table is reported
            // and not its index.
            const QString error = errorOf(*s, QLatin1String(statement));
            EXPECT_EQ(code(error), QStringLiteral("ORA-01498")) << statement << ": " << error.toStdString();
        }
        // The damage in one table must not be blamed on another in the same file.
        EXPECT_EQ(errorOf(*s, QStringLiteral("ANALYZE TABLE ZULA.ISEC_USERS VALIDATE STRUCTURE ")),
                  QString());
    }
    removeInstance(table);
}
