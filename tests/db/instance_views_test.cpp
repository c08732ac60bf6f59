// What the instance says of itself: its settings (V$PARAMETER), its memory (V$PGASTAT) and the pages of
// its objects (V$BH), each read against what the files and the library really hold.
#include "db/dbtest.h"
#include "db/embedded/instance.h"
#include "db/embedded/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using namespace zu::db;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// The path lets the tests read the instance's file directly, beside what a session reports.
QString instancePath(const TestInstance& db) {
    return zu::db::embedded::instanceFile(TestInstance::folder(), db.name());
}

QString parameter(TOracleSession& s, const char* name) {
    TOracleDataSet ds(&s);
    ds.SQL = QStringList{QStringLiteral("select value from v$parameter where name = :n")};
    ds.DeclareVariable(QStringLiteral("n"), otString);
    ds.SetVariable(QStringLiteral("n"), QString::fromLatin1(name));
    ds.Open();
    if (ds.Eof()) return QStringLiteral("<none>");
    return ds.Fields(0).AsString();
}

// A number PRAGMA as SQLite answers it on a connection of its own to the file.
qint64 pragmaOf(const QString& path, const char* pragma) {
    sqlite3* raw = nullptr;
    // Stays 0 if the file does not open or the statement gives no row, so a failure shows up as a
    // mismatch in the caller.
    qint64 out = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_int64(st, 0);
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        // The statement must go before the connection is closed.
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return out;
}

// The expected page size and cache size are worked out from the file and from SQLite, not through
// the session, so a fixed number in the view would show up as a difference.
TEST(InstanceViews, ParametersAreTheInstancesRealSettings) {
    TestInstance db;
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The page size as the file's header states it (bytes 16-17, big-endian; 1 stands for 65536).
    QFile file(instancePath(db));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A SQLite database starts with a header of 100 bytes.
    const QByteArray header = file.read(100);
    ASSERT_EQ(header.size(), 100);
    // The casts matter because char may be signed: a page of 32768 bytes is stored as 0x80 0x00,
    // and the first byte would otherwise turn negative. For 0x10 0x00 the result is 16 * 256 =
    // 4096.
    int pageSize = (static_cast<uchar>(header[16]) << 8) | static_cast<uchar>(header[17]);
    if (pageSize == 1) pageSize = 65536;
    const qint64 cache = pragmaOf(instancePath(db), "PRAGMA cache_size");
    // SQLite gives a negative cache size in KiB and a positive one in pages: -2000 means 2,048,000
    // bytes, while 2000 pages of 4096 bytes are 8,192,000.
    const qint64 cacheBytes = cache < 0 ? -cache * 1024 : cache * pageSize;
    // Processes and sessions both report the number of slots in the registry, so a change of
    // kSlots carries over to this test.
    const QString slotCount = QString::number(zu::db::embedded::SessionRegistry::kSlots);
    const struct {
        const char* name;
        QString value;
    } cases[] = {
        {"db_block_size", QString::number(pageSize)},
        {"db_cache_size", QString::number(cacheBytes)},
        {"db_block_buffers", QStringLiteral("0")},
        {"processes", slotCount},
        {"sessions", slotCount},
        {"open_cursors", QStringLiteral("300")},
        {"job_queue_processes", QStringLiteral("10")},
        {"compatible", QStringLiteral("10.2.0")},
        {"undo_management", QStringLiteral("MANUAL")},
        {"db_name", db.name().toUpper()},
        {"nls_date_format", QStringLiteral("DD.MM.YYYY")},
        {"sql_trace", QStringLiteral("FALSE")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parameter(*system, c.name), c.value) << c.name;
    // The trace folder beside the instance, there and a folder.
    const QString dump = parameter(*system, "user_dump_dest");
    EXPECT_TRUE(QFileInfo(dump).isAbsolute()) << dump.toStdString();
    EXPECT_TRUE(QFileInfo(dump).isDir()) << dump.toStdString();
    // Canonical paths are compared because the two sides may spell the same folder differently,
    // for example through a symbolic link. They are empty for a path that does not exist, which
    // the folder check above rules out for the reported one.
    EXPECT_EQ(
        QFileInfo(dump).canonicalFilePath(),
        QFileInfo(QFileInfo(instancePath(db)).dir().filePath(db.name().toUpper() + QStringLiteral("_udump")))
            .canonicalFilePath());
    // A name appears once; VALUE is text, as the buffer-cache page multiplies it.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) - count(distinct name) from v$parameter")),
              QStringList{"0"});
    // Multiplying VALUE relies on the engine turning the text into a number, and to_number must
    // then accept the product.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select to_number(value*2) from v$parameter where name = "
                                                "'db_block_size'")),
              QStringList{QString::number(pageSize * 2)});
}

// Returns one memory figure and checks on the way that its unit is bytes. A missing row is
// recorded as a failure and gives -1, which also fails the lower bounds the callers set.
qint64 pga(TOracleSession& s, const char* name) {
    TOracleDataSet ds(&s);
    ds.SQL = QStringList{QStringLiteral("select value, unit from v$pgastat where name = :n")};
    ds.DeclareVariable(QStringLiteral("n"), otString);
    ds.SetVariable(QStringLiteral("n"), QString::fromLatin1(name));
    ds.Open();
    if (ds.Eof()) {
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("bytes")) << name;
    return ds.Fields(0).AsString().toLongLong();
}

TEST(InstanceViews, PgaFiguresAreTheMemoryInUseAndRiseWithWork) {
    TestInstance db;
    auto system = db.logOn(QStringLiteral("SYSTEM")); // a reader of the catalog
    for (const char* name : {"aggregate PGA target parameter", "aggregate PGA auto target"})
        EXPECT_GE(pga(*system, name), 0) << name;
    // Taken before any table is filled, as the base for the comparison below. The maximum is read
    // afterwards, so it can't be lower than this.
    const qint64 before = pga(*system, "total PGA allocated");
    EXPECT_GT(before, 0);
    EXPECT_GE(pga(*system, "maximum PGA allocated"), before);
    // Work that holds memory: a second session that reads a table of some megabytes into its cache.
    execute(*system, QStringLiteral("create table zula.big (a number, b varchar2(2000))"));
    execute(*system, QStringLiteral("insert into zula.big values (1, rpad('x', 1500, 'y'))"));
    // Each pass doubles the table: 1 row becomes 2 to the power of 11, or 2048 rows, of 1500
    // characters each, about 3 MB.
    for (int i = 0; i < 11; ++i)
        execute(*system, QStringLiteral("insert into zula.big select a + 1, b from zula.big"));
    execute(*system, QStringLiteral("commit"));
    // This session has to stay open until the figures are read again, since the memory it holds is
    // what should raise the total.
    auto other = db.logOn();
    // The condition on length(b) makes the query look at the text of the rows and not just count
    // them.
    EXPECT_EQ(queryRows(*other, QStringLiteral("select count(*) from zula.big where length(b) = 1500")),
              QStringList{"2048"});
    const qint64 after = pga(*system, "total PGA allocated");
    EXPECT_GT(after, before);
    EXPECT_GE(pga(*system, "total PGA inuse"), 0);
    EXPECT_GE(pga(*system, "maximum PGA allocated"), after);
}

TEST(InstanceViews, CachedPagesBelongToTheDictionarysObjects) {
    TestInstance db;
    auto zula = db.logOn();
    execute(*zula, QStringLiteral("create table zula.pages (a number primary key, b varchar2(2000))"));
    execute(*zula, QStringLiteral("create index zula.pages_b on zula.pages (b)"));
    execute(*zula, QStringLiteral("insert into zula.pages values (1, rpad('x', 1500, 'y'))"));
    // Each pass doubles the rows, 32 after five. Adding the highest key keeps the primary key
    // unique: 1 and 2 give 3 and 4.
    for (int i = 0; i < 5; ++i)
        execute(*zula, QStringLiteral("insert into zula.pages select a + (select max(a) from zula.pages), b "
                                      "from zula.pages"));
    execute(*zula, QStringLiteral("commit"));
    // The catalog is read from a second session, while the one that wrote the rows stays logged
    // on.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Every page names an object of the dictionary, each page once.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) from v$bh b where not exists (select 1 from "
                                                "dba_objects o where o.object_id = b.objd)")),
              QStringList{"0"});
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) - count(distinct block#) from v$bh")),
              QStringList{"0"});
    // The buffer-cache page: blocks per object above a share of db_block_buffers.
    TOracleDataSet ds(system.get());
    // The threshold is VALUE times :faktor. Since db_block_buffers is 0, it comes to 0 * 0.5 = 0,
    // and each object with at least one cached page passes the HAVING clause.
    ds.SQL
        << QStringLiteral("select o.object_type, o.object_name object, count(b.objd) blocks,")
        << QStringLiteral("  count(b.objd)*100/:vseh percent") << QStringLiteral("from v$bh b, dba_objects o")
        << QStringLiteral("where b.objd = o.object_id and o.owner = 'ZULA' and o.object_name like 'PAGES%'")
        << QStringLiteral("group by o.owner, o.object_type, o.object_name")
        << QStringLiteral("having count (b.objd) > (select to_number(value*:faktor) from v$parameter where "
                          "name = 'db_block_buffers')")
        << QStringLiteral("order by 1");
    // The variables have different types on purpose: :vseh is an integer in the select list,
    // :faktor a float multiplied with a text column in the subquery.
    ds.DeclareVariable(QStringLiteral("vseh"), otInteger);
    ds.SetVariable(QStringLiteral("vseh"), 100);
    ds.DeclareVariable(QStringLiteral("faktor"), otFloat);
    ds.SetVariable(QStringLiteral("faktor"), 0.5);
    ds.Open();
    QStringList seen;
    for (; !ds.Eof(); ds.Next()) {
        seen << ds.FieldByName(QStringLiteral("OBJECT_TYPE")).AsString() + u' ' +
                    ds.FieldByName(QStringLiteral("OBJECT")).AsString();
        // 32 rows of 1500 characters take more than a few pages, in the table and in the index on b.
        EXPECT_GT(ds.FieldByName(QStringLiteral("BLOCKS")).AsString().toInt(), 5)
            << seen.last().toStdString();
    }
    // The rows are sorted by object type, so the index comes first. The list is compared whole:
    // another object of ZULA whose name starts with PAGES would fail the test if it had cached
    // pages.
    EXPECT_EQ(seen, (QStringList{"INDEX PAGES_B", "TABLE PAGES"}));
}

// Puts the file into an older state and checks that the settings seen after logging on are the
// real ones and not the stored rows.
TEST(InstanceViews, AnInstanceWithStoredParametersShowsTheRealOnesWhenOpened) {
    TestInstance db;
    // An earlier engine kept V$PARAMETER as a view over the stored rows.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_meta SET value = '3' WHERE key = 'dictionary_version';"
                      "CREATE VIEW \"SYS.V$PARAMETER\" (NUM, NAME, TYPE, VALUE, DISPLAY_VALUE, ISDEFAULT, "
                      "DESCRIPTION) AS SELECT num, name, type, value, value, isdefault, description FROM "
                      "zdb_parameters;"),
              "");
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The same value as in an instance that was not rewritten.
    EXPECT_EQ(parameter(*system, "db_block_buffers"), QStringLiteral("0"));
    // SQLite itself states the page size here, so the value can't simply come from the stored rows
    // and still pass unless it agrees with the file.
    EXPECT_EQ(parameter(*system, "db_block_size"),
              QString::number(pragmaOf(instancePath(db), "PRAGMA page_size")));
}

} // namespace
