// The access layer against real embedded instances: log-on, data sets, statements, variables, PL/SQL
// blocks, CLOB locators, transactions, the statement display and the grid model.
#include "db/dbtest.h"
#include "support/scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <functional>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// Tries one log-on with a session of its own and returns the server's message, or an empty text
// when it succeeded, so a case that expects success simply expects an empty error. On both paths
// it also checks that Connected() agrees with the outcome. The instance is passed in but not read;
// the service name alone decides where the log-on goes.
QString logOnError(const TestInstance& db, const QString& user, const QString& password,
                   const QString& service, TConnectAs as = caNormal) {
    TOracleSession s;
    s.LogonUsername = user;
    s.LogonPassword = password;
    s.LogonDatabase = service;
    s.ConnectAs = as;
    Q_UNUSED(db);
    try {
        s.SetConnected(true);
    } catch (const EOracleError& e) {
        EXPECT_FALSE(s.Connected());
        return e.message();
    }
    EXPECT_TRUE(s.Connected());
    return {};
}

TEST(Session, LogOnLogOffAndTheServersErrors) {
    TestInstance db;
    // One log-on attempt and the message it must give. An empty error means that the log-on must
    // succeed.
    struct Case {
        QString user, password, service;
        TConnectAs as;
        QString error;
    };
    // The same users recur with one thing changed, so each message is tied to one cause: a wrong
    // password and an unknown user give the same ORA-01017, an empty password gives its own error,
    // SYS is refused as caNormal but accepted as caSYSDBA, and SYSTEM is refused as caSYSDBA.
    const Case cases[] = {
        {"zula", "test", db.name(), caNormal, {}},
        {"ZULA", "TEST", db.name().toLower(), caNormal, {}}, // passwords and names without regard to case
        {"zula", "wrong", db.name(), caNormal, "ORA-01017: invalid username/password; logon denied"},
        {"nobody", "test", db.name(), caNormal, "ORA-01017: invalid username/password; logon denied"},
        {"zula", "", db.name(), caNormal, "ORA-01005: null password given; logon denied"},
        {"zula", "test", "NO_SUCH_DB", caNormal,
         "ORA-12154: TNS:could not resolve the connect identifier specified"},
        {"sys", "test", db.name(), caNormal, "ORA-28009: connection as SYS should be as SYSDBA or SYSOPER"},
        {"sys", "test", db.name(), caSYSDBA, {}},
        {"system", "test", db.name(), caSYSDBA, "ORA-01031: insufficient privileges"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logOnError(db, c.user, c.password, c.service, c.as), c.error)
            << c.user.toStdString() << "/" << c.password.toStdString();

    // This session is reused for the failing log-on further down, because the check there is that
    // an existing connection is gone after a failed LogOn, which a new session could not show.
    TOracleSession s;
    s.LogonUsername = QStringLiteral("sys");
    s.LogonPassword = QStringLiteral("test");
    s.LogonDatabase = db.name();
    s.ConnectAs = caSYSDBA;
    s.LogOn();
    // The name was given in lower case; the session reports it in upper case, as the server's own
    // "user" does.
    EXPECT_EQ(s.UserName(), QStringLiteral("SYS"));
    EXPECT_EQ(queryRows(s, QStringLiteral("select user from dual")), QStringList{"SYS"});
    // A failed log-on leaves the session without a connection, whatever it had before.
    s.LogonPassword = QStringLiteral("bad");
    EXPECT_THROW(s.LogOn(), EOracleError);
    EXPECT_FALSE(s.Connected());
    EXPECT_EQ(errorOf(s, QStringLiteral("select 1 from dual")),
              QStringLiteral("ORA-03114: not connected to ORACLE"));
    EXPECT_TRUE(TOracleSession::NetServiceNames().contains(db.name()));
}

// Fixture of the tests below. The embedded instance is built once for the whole suite, since
// loading the scripts for each test would be repeated work, while each test gets its own session.
// Whatever a test commits is therefore seen by the tests after it, so a test must roll back,
// restore the rows or drop its tables when others rely on them.
class Access : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Numbers are compared as text in these tests, for example "X1=12.5", so the decimal
        // separator is fixed here and not left to the settings of the machine.
        formatSettings().decimalSeparator = u'.';
        instance = std::make_unique<TestInstance>(QStringList{
            QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("resources/demo.sql"), QStringLiteral("tests/fixtures/db/access.sql")});
    }
    // The instance is released here and not at program exit. By then the fixture object of the
    // last test, and with it its session, has already been destroyed, so no session outlives the
    // instance it is logged on to.
    static void TearDownTestSuite() { instance.reset(); }
    void SetUp() override { zula = instance->logOn(); }
    static std::unique_ptr<TestInstance> instance;
    std::unique_ptr<TOracleSession> zula;
};

std::unique_ptr<TestInstance> Access::instance;

TEST_F(Access, DataSetWalksRowsAndReadsFieldsByName) {
    TOracleDataSet ds(zula.get());
    ds.SQL << QStringLiteral("select code_1, naziv, sifra2, cena, datumipl") << QStringLiteral("from zula.t1")
           << QStringLiteral("where code_1 like :kod") << QStringLiteral("order by code_1");
    // The variable is declared as KOD, set as kod and written :kod in the text; all three must
    // meet in the same variable, whatever the case.
    ds.DeclareVariable(QStringLiteral("KOD"), otString);
    ds.SetVariable(QStringLiteral("kod"), QStringLiteral("X%"));
    ds.Open();
    EXPECT_EQ(ds.FieldNames(), (QStringList{"CODE_1", "NAZIV", "SIFRA2", "CENA", "DATUMIPL"}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("sifra2")).DataType(), ftInteger);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CENA")).DataType(), ftFloat);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATUMIPL")).DataType(), ftDateTime);
    QStringList seen;
    // The usual walk: First, then Next until Eof. The order by in the statement makes the sequence
    // of rows, and so the expected list, definite.
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName(QStringLiteral("CODE_1")).AsString() + u'=' +
                    ds.FieldByName(QStringLiteral("CENA")).AsString();
    EXPECT_EQ(seen, (QStringList{"X1=12.5", "X2=100", "X3=0.5"}));
    // Locate moves the data set to the row it finds, and the reads that follow depend on that
    // position, so a miss has to end the test here.
    ASSERT_TRUE(ds.Locate(QStringLiteral("CODE_1"), QStringLiteral("X2")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SIFRA2")).AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATUMIPL")).AsDateTime().date(), QDate(2024, 3, 15));
    // The search text is only the beginning of the value and may differ in case, so both options
    // are needed. Its first letter is outside ASCII, which also checks that case is ignored for
    // such letters.
    ASSERT_TRUE(ds.Locate(QStringLiteral("NAZIV"), QStringLiteral("šum"), loPartialKey | loCaseInsensitive));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CODE_1")).AsString(), QStringLiteral("X3"));
    // A null field reads as 0 through AsInteger, so only IsNull can tell a missing number from a
    // real zero.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("SIFRA2")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SIFRA2")).AsInteger(), 0);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("NOPE")), zu::Error);
    // One line replaced, the data set opened again.
    ds.Close();
    // Index 3 is the fourth line added above, the order by. The variable is neither declared nor
    // set again, so its value X% must survive Close and the changed text; with the order reversed,
    // X3 is now the first row.
    ds.SQL[3] = QStringLiteral("order by code_1 desc");
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CODE_1")).AsString(), QStringLiteral("X3"));
}

TEST_F(Access, RowsAreFetchedAsNeededWithoutQueryAllRecords) {
    TOracleDataSet ds(zula.get());
    // With 25 rows in the table and a fetch size of 10, Open reads only the first batch.
    // RecordCount therefore says 10, the rows fetched so far and not the rows of the query, until
    // the walk has reached the end.
    ds.QueryAllRecords = false;
    ds.FetchSize = 10;
    ds.SQL = QStringList{QStringLiteral("select n from zula.numbers order by n")};
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_FALSE(ds.AllFetched());
    int count = 0;
    // There is no call of First: Open already stands on the first row. Next has to fetch further
    // batches by itself, otherwise the count would stop at 10.
    for (; !ds.Eof(); ds.Next())
        ++count;
    EXPECT_EQ(count, 25);
    EXPECT_TRUE(ds.AllFetched());
    // Changes and a commit while the cursor is open neither cut it short nor show up in it: it keeps the
    // rows of the moment it was opened.
    ds.Close();
    ds.Open();
    // These changes touch rows the data set has not fetched yet: 21 to 25 go and 26 comes. A
    // cursor reading the current table would end at 26 with 21 rows in all.
    execute(*zula, QStringLiteral("delete from zula.numbers where n > 20"));
    execute(*zula, QStringLiteral("insert into zula.numbers values (26)"));
    zula->Commit();
    // Last has to fetch everything that remains before it can stand on the final row, so the count
    // afterwards is the full 25 of the moment of opening.
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 25);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N")).AsInteger(), 25);
    // Puts the shared table back for the other tests: 26 is removed, and 1 to 5 plus 20 give 21 to
    // 25 again. The check follows from 25 rows whose sum is 25 * 26 / 2 = 325.
    execute(*zula, QStringLiteral("delete from zula.numbers where n = 26"));
    execute(*zula, QStringLiteral("insert into zula.numbers select n + 20 from zula.numbers where n <= 5"));
    zula->Commit();
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select count(*), sum(n) from zula.numbers")),
              QStringList{"25|325"});
}

TEST_F(Access, StatementsBindByNameAndEmptyTextBindsNull) {
    TOracleQuery q(zula.get());
    q.SQL << QStringLiteral("insert into zula.t1 (code_1, naziv, sifra2, cena, datumipl)")
          << QStringLiteral("values (:code_1, :NAZIV, :sifra2, :cena, :datumipl)");
    q.DeclareVariable(QStringLiteral("CODE_1"), otString);
    q.DeclareVariable(QStringLiteral("naziv"), otString);
    q.DeclareVariable(QStringLiteral("sifra2"), otInteger);
    q.DeclareVariable(QStringLiteral("cena"), otFloat);
    q.DeclareVariable(QStringLiteral("datumipl"), otDate);
    q.DeclareVariable(QStringLiteral("unused"), otString); // declared but not in the text: fine
    q.SetVariable(QStringLiteral("code_1"), QStringLiteral("B1"));
    // An empty text is bound as NULL, as Oracle treats empty strings; the query below makes this
    // visible through nvl.
    q.SetVariable(QStringLiteral("naziv"), QString());
    // A text given to an integer variable is accepted and read back as the number 7.
    q.SetVariable(QStringLiteral("sifra2"), QStringLiteral("7"));
    q.SetVariable(QStringLiteral("cena"), 19.999);
    q.SetVariable(QStringLiteral("datumipl"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    q.Execute();
    EXPECT_EQ(q.RowsProcessed(), 1);
    // The price 19.999 comes back as 20, and the hour of 07:08:09 is shown without its leading
    // zero.
    EXPECT_EQ(
        queryRows(*zula,
                  QStringLiteral(
                      "select nvl(naziv,'NULL'), sifra2, cena, datumipl from zula.t1 where code_1='B1'")),
        QStringList{"NULL|7|20|06.05.2024 7:08:09"});
    // An update that matches nothing is no error.
    TOracleQuery u(zula.get());
    u.SQL = QStringList{QStringLiteral("update zula.t1 set naziv = :n where code_1 = :c")};
    u.DeclareVariable(QStringLiteral("n"), otString);
    u.DeclareVariable(QStringLiteral("c"), otString);
    // Only c gets a value. The variable n is declared but never set, and that is enough for the
    // statement to run; ORA-01008 below is for a variable that was not declared at all.
    u.SetVariable(QStringLiteral("c"), QStringLiteral("none"));
    u.Execute();
    EXPECT_EQ(u.RowsProcessed(), 0);
    // A variable the text uses but nobody declared.
    TOracleQuery bad(zula.get());
    bad.SQL = QStringList{QStringLiteral("delete from zula.t1 where code_1 = :missing")};
    // The message itself is compared, so the exception is caught by hand. ADD_FAILURE is needed
    // because a statement that wrongly succeeds would otherwise pass without a word.
    try {
        bad.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-01008: not all variables bound"));
    }
    // Setting a name that was never declared fails at once in SetVariable, before any statement is
    // run.
    EXPECT_THROW(q.SetVariable(QStringLiteral("nope"), 1), zu::Error);
    // Takes the inserted row back so that the tests sharing this instance find zula.t1 as it was
    // loaded; the check after it proves that the insert was still uncommitted.
    zula->Rollback();
    EXPECT_TRUE(queryRows(*zula, QStringLiteral("select 1 from zula.t1 where code_1='B1'")).isEmpty());
}

TEST_F(Access, ConstraintsAndColumnLimitsGiveOraclesErrors) {
    struct Case {
        const char* sql;
        const char* error;
    };
    // Each statement breaks exactly one rule. The numbers in the length error can be counted:
    // ABCDEFGHIJKL has 12 characters and the column holds 10. Errors in the shape of the
    // statement, such as too few or too many values, must be reported in the same way as those in
    // the data.
    const Case cases[] = {
        {"insert into zula.t1 (code_1) values ('X1')", "ORA-00001: unique constraint (ZULA.PK_T1) violated"},
        {"insert into zula.t1 (naziv) values ('x')",
         "ORA-01400: cannot insert NULL into (\"ZULA\".\"T1\".\"CODE_1\")"},
        {"update zula.t1 set code_1 = null where code_1 = 'X1'",
         "ORA-01407: cannot update (\"ZULA\".\"T1\".\"CODE_1\") to NULL"},
        {"insert into zula.t1 (code_1) values ('ABCDEFGHIJKL')",
         "ORA-12899: value too large for column \"ZULA\".\"T1\".\"CODE_1\" (actual: 12, maximum: 10)"},
        {"insert into zula.t1 (code_1, sifra2) values ('Q', 1234567)",
         "ORA-01438: value larger than specified precision allowed for this column"},
        {"insert into zula.t1 (code_1, sifra2) values ('Q', 'abc')", "ORA-01722: invalid number"},
        {"insert into zula.t1 (code_1, naziv) values ('Q')", "ORA-00947: not enough values"},
        {"insert into zula.t1 (code_1) values ('Q', 'R')", "ORA-00913: too many values"},
        {"insert into zula.t1 (code_1) values (code_1)", "ORA-00984: column not allowed here"},
    };
    for (const Case& c : cases) {
        try {
            execute(*zula, QString::fromUtf8(c.sql));
            ADD_FAILURE() << c.sql << ": no error";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error)) << c.sql;
        }
    }
    // A failed statement undoes only itself.
    execute(*zula, QStringLiteral("insert into zula.t2 (sifra2, code_2) values (50, 'K')"));
    // The second insert repeats key 50 and fails, while the first is still uncommitted. Row K must
    // remain, which shows that the failure did not roll back the whole transaction.
    EXPECT_THROW(execute(*zula, QStringLiteral("insert into zula.t2 (sifra2, code_2) values (50, 'L')")),
                 EOracleError);
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select code_2 from zula.t2 where sifra2 = 50")),
              QStringList{"K"});
    zula->Rollback();
}

TEST_F(Access, AnonymousBlocksDispatchToServerRoutines) {
    // A block opened as a data set runs; its out variable is read afterwards.
    TOracleDataSet seq(zula.get());
    // The odd spacing is part of the test: no blank after BEGIN and several after the assignment.
    // The second block differs in case and spacing, and both must be understood as the same call.
    seq.SQL = QStringList{QStringLiteral("BEGIN:NASLEDNJI:=   ZULA.GETSEQUENCE('KA_SEQ');END;")};
    seq.DeclareVariable(QStringLiteral("naslednji"), otInteger);
    seq.Open();
    // The block returns no rows to read; the number arrives in the variable, which has to be
    // fetched by GetVariable after Open.
    const qint64 first = seq.GetVariable(QStringLiteral("NASLEDNJI")).AsInteger();
    seq.Close();
    EXPECT_EQ(first, 101); // above the highest key already in the table
    seq.SQL = QStringList{QStringLiteral("begin :naslednji:=zula.getSequence('KA_SEQ'); end; ")};
    seq.Open();
    // The number 101 was never written to the table, yet the next call gives 102: a number once
    // handed out is not given again. The variable declared for the first block is still there for
    // the second.
    EXPECT_EQ(seq.GetVariable(QStringLiteral("naslednji")).AsInteger(), 102);
    seq.Close();

    // getSequence inside an INSERT: a fresh number for every row.
    execute(*zula,
            QStringLiteral("insert into zula.ka_seq (id, code) values (zula.getSequence('KA_SEQ'), 'a')"));
    execute(*zula,
            QStringLiteral("insert into zula.ka_seq (code, id) values ('b', zula.getSequence('KA_SEQ'))"));
    zula->Commit();
    EXPECT_EQ(queryRows(*zula, QStringLiteral(
                                   "select id, code from zula.ka_seq where code in ('a','b') order by id")),
              (QStringList{"103|a", "104|b"}));

    // Several calls in one block, a procedure, TRUE/FALSE literals are accepted by the parser.
    TOracleQuery q(zula.get());
    q.SQL << QStringLiteral("begin ") << QStringLiteral(" zula.pckLogParam.initParam('TAV'); ")
          << QStringLiteral(" :u := zula.pckLogParam.getUser; :n := 2 * 21; ") << QStringLiteral("end; ");
    q.DeclareVariable(QStringLiteral("u"), otString);
    q.DeclareVariable(QStringLiteral("n"), otInteger);
    // The procedure call, the function call and the calculation run in one Execute, and both
    // variables are filled from the same run.
    q.Execute();
    EXPECT_EQ(q.GetVariable(QStringLiteral("u")).AsString(), QStringLiteral("ZULA"));
    EXPECT_EQ(q.GetVariable(QStringLiteral("n")).AsInteger(), 42);

    // A routine that does not exist: PL/SQL's message with the position.
    q.SQL = QStringList{QStringLiteral("begin"), QStringLiteral("  :result:=arda_util.nosuch(:samowait);"),
                        QStringLiteral("end;")};
    // The variables u and n belong to the earlier block; they are removed before those of the new
    // text are declared.
    q.DeleteVariables();
    q.DeclareVariable(QStringLiteral("result"), otString);
    q.DeclareVariable(QStringLiteral("samowait"), otString);
    try {
        q.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("ORA-06550: line 2, column 12:\nPLS-00201: identifier 'ARDA_UTIL.NOSUCH' must be "
                           "declared\nORA-06550: line 2, column 12:\nPL/SQL: Statement ignored"));
    }
}

TEST_F(Access, GetSequenceFollowsTheSchemaItIsCalledIn) {
    // Another installation's schema with its own copy of the function and table.
    instance->run(QStringLiteral("CREATE USER USR7 IDENTIFIED BY test;\n"
                                 "CREATE TABLE USR7.KA_SEQ (ID NUMBER(10) PRIMARY KEY, CODE VARCHAR2(10));\n"
                                 "INSERT INTO USR7.KA_SEQ VALUES (500, 'x');\n"
                                 "COMMIT;\n"
                                 "CREATE OR REPLACE FUNCTION USR7.GETSEQUENCE (P_TABLE IN VARCHAR2) RETURN "
                                 "NUMBER IS BEGIN RETURN NULL; END;\n/\n"
                                 "GRANT EXECUTE ON USR7.GETSEQUENCE TO ZULA;\n"));
    TOracleQuery q(zula.get());
    q.SQL = QStringList{QStringLiteral("begin :n := USR7.getSequence('KA_SEQ'); end;")};
    q.DeclareVariable(QStringLiteral("n"), otInteger);
    q.Execute();
    EXPECT_EQ(q.GetVariable(QStringLiteral("n")).AsInteger(), 501);
}

TEST_F(Access, GetSequenceGivesAFreeKeyWithoutReadingTheWholeTableAtEveryCall) {
    // SEQ_PLAIN allows one decimal so that a fractional key can be tried. SEQ_BIG joins the
    // numbers 1 to 10 five times, which gives 10 to the power of 5, or 100,000 rows with different
    // keys. The highest is 10 + 100 + 1000 + 10000 + 100000 = 111110.
    instance->run(QStringLiteral(
        "CREATE TABLE ZULA.SEQ_PLAIN (ID NUMBER(10,1), CODE VARCHAR2(10));\n"
        "INSERT INTO ZULA.SEQ_PLAIN VALUES (100, 'a');\n"
        "CREATE TABLE ZULA.SEQ_ROLLED (ID NUMBER(10), CODE VARCHAR2(10));\n"
        "CREATE TABLE ZULA.SEQ_VALUES (ID NUMBER(10), CODE VARCHAR2(10));\n"
        "CREATE TABLE ZULA.SEQ_SMALL (ID NUMBER(10), CODE VARCHAR2(10));\n"
        "INSERT INTO ZULA.SEQ_SMALL VALUES (1, 'a');\n"
        "CREATE TABLE ZULA.SEQ_BIG (ID NUMBER(10), CODE VARCHAR2(10));\n"
        "INSERT INTO ZULA.SEQ_BIG SELECT a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n, 'x' FROM "
        "zula.numbers a, zula.numbers b, zula.numbers c, zula.numbers d, zula.numbers e WHERE a.n <= 10 AND "
        "b.n <= 10 AND c.n <= 10 AND d.n <= 10 AND e.n <= 10;\n"
        "COMMIT;\n"));
    auto other = instance->logOn(QStringLiteral("ARDA_UTIL"));
    TOracleQuery q(zula.get());
    q.SQL = QStringList{QStringLiteral("begin :n := zula.getSequence(:t); end;")};
    q.DeclareVariable(QStringLiteral("n"), otInteger);
    q.DeclareVariable(QStringLiteral("t"), otString);
    // Asks for the next number of a table through the one prepared block; only the variable with
    // the table name changes between calls.
    auto next = [&](const QString& table) {
        q.SetVariable(QStringLiteral("t"), table);
        q.Execute();
        return q.GetVariable(QStringLiteral("n")).AsInteger();
    };
    // Rows changed by any session in any way between calls: never a number a row uses or one given before.
    enum Who { Mine, MineOpen, Other }; // this session (leaving its transaction open), another session
    // One change and the number expected after it. An empty statement changes nothing, and an
    // empty table name means that no number is asked for after the step.
    struct Step {
        Who who;
        const char* sql;
        const char* table;
        qint64 next;
    };
    // The steps build on each other and must stay in this order. After 950.5 the next whole number
    // is 951; deleting those rows does not bring the count down, so 952 follows. The insert of the
    // next step uses 953 itself, which leaves 954. After 3001 the table is dropped and created
    // again with a single row 5, and the answer is still 3002, not 6. A larger key written by
    // another session is noticed each time, as with 8000 and 8001.
    const Step steps[] = {
        {Mine, "", "SEQ_PLAIN", 101},
        {Other, "insert into zula.seq_plain values (500, 'b')", "SEQ_PLAIN", 501},
        {Other, "update zula.seq_plain set id = 900 where id = 100", "SEQ_PLAIN", 901},
        {Mine, "insert into zula.seq_plain values (950.5, 'c')", "SEQ_PLAIN", 951},
        {Mine, "delete from zula.seq_plain where id > 900", "SEQ_PLAIN", 952},
        {Other, "insert into zula.seq_plain values (zula.getSequence('SEQ_PLAIN'), 'd')", "SEQ_PLAIN", 954},
        {Other, "alter table zula.seq_plain modify (code varchar2(20))", "", 0},
        {Other, "insert into zula.seq_plain values (3000, 'e')", "SEQ_PLAIN", 3001},
        {Other, "drop table zula.seq_plain", "", 0},
        {Other, "create table zula.seq_plain (id number(10), code varchar2(10))", "", 0},
        {Other, "insert into zula.seq_plain values (5, 'f')", "SEQ_PLAIN", 3002},
        {Other, "create index zula.seq_plain_id on zula.seq_plain (id)", "", 0},
        {Other, "insert into zula.seq_plain values (8000, 'g')", "SEQ_PLAIN", 8001},
        // A first call inside a transaction that is rolled back.
        {MineOpen, "insert into zula.seq_rolled values (20, 'a')", "SEQ_ROLLED", 21},
        {Mine, "rollback", "", 0},
        {Other, "insert into zula.seq_rolled values (700, 'b')", "SEQ_ROLLED", 701},
        // Inside the statement that writes the row, then directly.
        {Other, "insert into zula.seq_values values (zula.getSequence('SEQ_VALUES'), 'a')", "", 0},
        {Other, "insert into zula.seq_values (code, id) values ('b', zula.getSequence('SEQ_VALUES'))", "", 0},
        {Other, "insert into zula.seq_values values (60, 'c')", "SEQ_VALUES", 61},
        {Other, "insert into zula.seq_values values (70, 'd')", "SEQ_VALUES", 71},
    };
    for (const Step& step : steps) {
        const QString sql = QString::fromUtf8(step.sql);
        if (!sql.isEmpty()) execute(step.who == Other ? *other : *zula, sql);
        // The other session commits before the number is asked for, because its row would
        // otherwise be invisible to this session.
        if (step.who == Other) other->Commit();
        if (*step.table) {
            EXPECT_EQ(next(QString::fromLatin1(step.table)), step.next) << step.sql;
        }
        // This session commits only after the call, so next() had to take its own uncommitted row
        // into account. MineOpen skips the commit so that the following step can roll the insert
        // back.
        if (step.who == Mine) zula->Commit();
    }
    zula->Commit();
    // The table was empty when the first insert called the function, so numbering began at 1, and
    // the second insert got 2.
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select id, code from zula.seq_values order by id")),
              (QStringList{"1|a", "2|b", "60|c", "70|d"}));

    // 100,000 rows without an index cost no more per call than one row.
    auto time = [&](const QString& table) {
        next(table); // the first call may read the table once
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100; ++i)
            next(table);
        return t.elapsed();
    };
    const qint64 small = time(QStringLiteral("SEQ_SMALL"));
    const qint64 big = time(QStringLiteral("SEQ_BIG"));
    // The fixed 100 ms keep the limit usable when the small table takes next to no time: with 0 ms
    // for it, the big one still has 100 ms for its 100 calls.
    EXPECT_LT(big, 5 * small + 100) << "100 calls: " << big << " ms on 100,000 rows, " << small
                                    << " ms on one";
    // Counts the calls made so far: the untimed one gave 111111, the 100 timed ones gave 111112 to
    // 111211, so this one gives 111212. A skipped or repeated number would show here.
    EXPECT_EQ(next(QStringLiteral("SEQ_BIG")), 111111 + 101);
}

TEST_F(Access, ClobWrittenThroughReturningIntoAndReadBack) {
    TOracleQuery q(zula.get());
    q.SQL << QStringLiteral("insert into zula.docs (id, xml__003) values (:id, empty_clob())")
          << QStringLiteral("returning XML__003 into :XML__003");
    q.DeclareVariable(QStringLiteral("id"), otInteger);
    q.DeclareVariable(QStringLiteral("XML__003"), otCLOB);
    // The locator is handed to the query by address and is filled by Execute, so it has to live as
    // long as the query is executed with it. It is used again for the update at the end.
    TLOBLocator lob(zula.get(), otCLOB);
    q.SetComplexVariable(QStringLiteral("XML__003"), &lob);
    q.SetVariable(QStringLiteral("id"), 1);
    q.Execute();
    // Execute must have put the locator of the new row's CLOB here. Without it there is nothing to
    // write to, so the test stops.
    ASSERT_FALSE(lob.IsNull());
    // The 5000 letters outside ASCII take two bytes each in UTF-8, so a mistake between characters
    // and bytes, or a cut at the 4000 bytes of a plain VARCHAR2, would change the text.
    const QString xml =
        QStringLiteral("<analiza koda=\"POR\">") + QString(5000, u'ž') + QStringLiteral("</analiza>");
    lob.SetAsString(xml);
    zula->Commit();
    // Reading from a second session shows that the text written through the locator after the
    // insert was part of the transaction and was committed with it.
    auto other = instance->logOn();
    TOracleDataSet ds(other.get());
    ds.SQL = QStringList{QStringLiteral("select xml__003 from zula.docs where id = 1")};
    ds.Open();
    EXPECT_EQ(ds.Fields(0).DataType(), ftMemo);
    EXPECT_EQ(ds.Fields(0).AsString(), xml);
    // An update with empty_clob() and a new text.
    q.SQL = QStringList{QStringLiteral(
        "update zula.docs set xml__003 = empty_clob() where id = :id returning xml__003 into :XML__003")};
    // Neither variable is set again: id is still 1 and the same locator receives the CLOB of the
    // updated row. The short text written next must not be followed by remains of the long one.
    q.Execute();
    lob.SetAsString(QStringLiteral("<b/>"));
    EXPECT_EQ(lob.AsString(), QStringLiteral("<b/>"));
    zula->Commit();
}

TEST_F(Access, TransactionsCommitRollBackAndDdlCommits) {
    auto other = instance->logOn(QStringLiteral("ARDA_UTIL"));
    // Counts only keys from 90 up, the range this test uses, so rows loaded by the fixtures do not
    // matter.
    const QString count = QStringLiteral("select count(*) from zula.t2 where sifra2 >= 90");
    execute(*zula, QStringLiteral("insert into zula.t2 values (90, 'R')"));
    EXPECT_EQ(queryRows(*other, count), QStringList{"0"}); // not committed: invisible to others
    EXPECT_EQ(queryRows(*zula, count), QStringList{"1"});
    zula->Rollback();
    EXPECT_EQ(queryRows(*zula, count), QStringList{"0"});
    execute(*zula, QStringLiteral("insert into zula.t2 values (91, 'C')"));
    execute(*zula, QStringLiteral("create table zula.ddl_commits (a number)")); // DDL commits the insert
    // There is nothing left to undo at this point, so the other session finds one row.
    zula->Rollback();
    EXPECT_EQ(queryRows(*other, count), QStringList{"1"});
    execute(*zula, QStringLiteral("insert into zula.t2 values (92, 'L')"));
    zula->LogOff(); // a normal log-off commits
    EXPECT_EQ(queryRows(*other, count), QStringList{"2"});
    // ZULA has logged off, so the other session clears up. Its delete is committed by the DROP
    // TABLE that follows; in the opposite order it would be left uncommitted.
    execute(*other, QStringLiteral("delete from zula.t2 where sifra2 >= 90"));
    execute(*other, QStringLiteral("drop table zula.ddl_commits"));
}

TEST_F(Access, SavepointsUndoWhatFollowedThemAndKeepTheTransaction) {
    auto other = instance->logOn(QStringLiteral("ARDA_UTIL"));
    // Only the keys 80 to 89 belong to this test; other rows of the table are left out of the
    // comparison.
    const QString mine =
        QStringLiteral("select sifra2 from zula.t2 where sifra2 between 80 and 89 order by 1");
    // Each statement in turn, its error (empty: none) and this session's rows after it.
    struct Step {
        const char* sql;
        const char* error;
        std::vector<const char*> rows;
    };
    // The place mark is filled with the savepoint name by the loop below, since the server puts
    // that name into its message.
    const char* const never = "ORA-01086: savepoint '%1' never established in this session or is invalid";
    // All steps run in one session and depend on what came before. Going back to A drops row 80
    // and also savepoint B, so B is unknown afterwards. Setting A again moves it behind row 83, so
    // the next return to A keeps 83. The long name has 31 characters, one more than the 30
    // allowed.
    const Step steps[] = {
        {"rollback to savepoint a", never, {}},
        {"savepoint a", "", {}},
        {"insert into zula.t2 values (80, 'A')", "", {"80"}},
        {"savepoint b", "", {"80"}},
        {"insert into zula.t2 values (81, 'B')", "", {"80", "81"}},
        {"rollback to savepoint b", "", {"80"}},
        {"insert into zula.t2 values (82, 'C')", "", {"80", "82"}},
        {"rollback work to b", "", {"80"}}, // B stays after a rollback to it
        {"rollback to a", "", {}},
        {"rollback to b", never, {}}, // set after A: gone with it
        {"insert into zula.t2 values (83, 'D')", "", {"83"}},
        {"savepoint a", "", {"83"}}, // the name moves
        {"insert into zula.t2 values (84, 'E')", "", {"83", "84"}},
        {"savepoint \"a; commit\"", "", {"83", "84"}}, // a quoted name is only a name
        {"insert into zula.t2 values (85, 'F')", "", {"83", "84", "85"}},
        {"rollback to \"a; commit\"", "", {"83", "84"}},
        {"rollback to a", "", {"83"}},
        {"insert into zula.t2 values (80, 'G')", "", {"80", "83"}},
        {"insert into zula.t2 values (80, 'H')", "ORA-00001", {"80", "83"}}, // a failed statement keeps A
        {"rollback to a", "", {"83"}},
        {"commit", "", {"83"}},
        {"rollback to a", never, {"83"}}, // a commit forgets the savepoints
        {"savepoint", "ORA-00921: unexpected end of SQL command", {"83"}},
        {"savepoint 1a", "ORA-00931: missing identifier", {"83"}},
        {"savepoint select", "ORA-00931: missing identifier", {"83"}},
        {"savepoint a b", "ORA-00933: SQL command not properly ended", {"83"}},
        {"savepoint a; commit", "ORA-00911: invalid character", {"83"}},
        {"savepoint abcdefghijabcdefghijabcdefghijx", "ORA-00972: identifier is too long", {"83"}},
        {"rollback to savepoint", "ORA-00921: unexpected end of SQL command", {"83"}},
    };
    for (const Step& step : steps) {
        const QString sql = QString::fromUtf8(step.sql);
        QString error;
        try {
            execute(*zula, sql);
        } catch (const EOracleError& e) {
            error = e.message();
        }
        QString want = QString::fromUtf8(step.error);
        // The name is the last word of the statement in upper case: "rollback to savepoint a"
        // gives A. Errors without the place mark are left as they stand.
        if (want.contains(u'%')) want = want.arg(sql.section(u' ', -1).toUpper());
        // The expected error is only the beginning of the message, so "ORA-00001" is enough for
        // the duplicate key. An empty text would be the beginning of any message, which is why a
        // step without an error is tested separately.
        EXPECT_TRUE(want.isEmpty() ? error.isEmpty() : error.startsWith(want))
            << step.sql << ": " << error.toStdString();
        QStringList rows;
        for (const char* r : step.rows)
            rows << QString::fromUtf8(r);
        // The rows are compared after failed steps too, so an error that also undid or kept the
        // wrong changes is noticed.
        EXPECT_EQ(queryRows(*zula, mine), rows) << step.sql;
    }
    // A savepoint opens the transaction; a rollback to one keeps it open and its changes unseen by others.
    execute(*zula, QStringLiteral("savepoint s"));
    execute(*zula, QStringLiteral("insert into zula.t2 values (86, 'I')"));
    execute(*zula, QStringLiteral("savepoint t"));
    execute(*zula, QStringLiteral("insert into zula.t2 values (87, 'J')"));
    execute(*zula, QStringLiteral("rollback to t"));
    // A session with an open transaction has a transaction address in v$session. Finding exactly
    // one for ZULA shows that the rollback to T did not end the transaction.
    EXPECT_EQ(queryRows(*other, QStringLiteral("select count(*) from v$session where username = 'ZULA' and "
                                               "taddr is not null")),
              QStringList{"1"});
    // Row 86 survived the rollback to T but is still uncommitted, so the other session sees only
    // row 83 from the commit inside the steps.
    EXPECT_EQ(queryRows(*other, mine), QStringList{"83"});
    zula->Rollback();
    EXPECT_EQ(queryRows(*zula, mine), QStringList{"83"});
    execute(*zula, QStringLiteral("delete from zula.t2 where sifra2 = 83"));
    zula->Commit();
}

TEST_F(Access, StatementDisplayShowsTextAndValuesButNoPassword) {
    QList<StatementDisplay> shown;
    // The hook collects what would be displayed. It refers to the local list, so the previous hook
    // must be put back before that list goes out of scope.
    const StatementDisplayHook previous =
        setStatementDisplayHook([&](const StatementDisplay& d) { shown << d; });
    TOracleQuery q(zula.get());
    // The display is asked for on each query separately; the statement for SYS below sets it again
    // on its own query.
    q.Debug = true;
    q.SQL =
        QStringList{QStringLiteral("select count(*) from zula.t1 where code_1 = :kod and naziv = :USERPSWD")};
    q.DeclareVariable(QStringLiteral("kod"), otString);
    q.DeclareVariable(QStringLiteral("USERPSWD"), otString);
    q.SetVariable(QStringLiteral("kod"), QStringLiteral("X1"));
    q.SetVariable(QStringLiteral("USERPSWD"), QStringLiteral("secret"));
    q.Execute();
    {
        // Changing a user needs more rights than ZULA is given here, so a SYS session does it. The
        // inner block ends that session before the results are examined.
        const auto sys = instance->logOn(QStringLiteral("SYS"));
        TOracleQuery ddl(sys.get());
        ddl.Debug = true;
        ddl.SQL = QStringList{QStringLiteral("ALTER USER RARIVE IDENTIFIED BY \"S3cret\"")};
        ddl.Execute();
    }
    setStatementDisplayHook(previous);
    ASSERT_EQ(shown.size(), 2);
    // An ordinary value is shown in quotes, while the value of the variable named USERPSWD is
    // replaced by asterisks. Its name remains visible.
    EXPECT_EQ(shown[0].variables,
              (QList<QPair<QString, QString>>{{"kod", "'X1'"}, {"USERPSWD", "********"}}));
    // In DDL the password is part of the statement itself, so it has to be masked in the text and
    // not only among the variables.
    EXPECT_EQ(shown[1].sql, QStringLiteral("ALTER USER RARIVE IDENTIFIED BY ********"));
    EXPECT_FALSE(statementDisplayText(shown[0]).contains(QLatin1String("secret")));
    // The default display goes through the dialog seam.
    zu::test::ScopedDialogs dialogs;
    q.Execute();
    EXPECT_TRUE(dialogs->saw(QStringLiteral(":kod = 'X1'")));
    EXPECT_FALSE(dialogs->saw(QStringLiteral("secret")));
}

TEST_F(Access, DataSetEditsPostsAndDeletesByRowid) {
    // Reads the table itself and not the data set, so the tests below can tell a change held in
    // the cache from one that was written. A missing DNEVI_X0 is shown as a dash.
    auto rows = [&] {
        return queryRows(
            *zula, QStringLiteral(
                       "select statnrx0, jobnr_x0, nvl(dnevi_x0,'-') from arda_util.arda_stat order by 1"));
    };
    instance->run(
        QStringLiteral("INSERT INTO ARDA_UTIL.ARDA_STAT (STATNRX0, JOBNR_X0) VALUES (1, 7);\n"
                       "INSERT INTO ARDA_UTIL.ARDA_STAT (STATNRX0, JOBNR_X0) VALUES (2, NULL);\nCOMMIT;\n"));
    // Edit and Post on a data set without cached updates: the update by ROWID commits at once.
    TOracleDataSet job(zula.get());
    // The rowid is selected with the columns because it identifies the row for the update. The
    // variable is used twice in the text but declared and set once.
    job.SQL << QStringLiteral("select rowid,st.* from arda_util.arda_stat st")
            << QStringLiteral("  where :job=-1 or jobNr_x0=:job");
    job.DeclareVariable(QStringLiteral("job"), otInteger);
    job.SetVariable(QStringLiteral("job"), 7);
    job.Open();
    ASSERT_EQ(job.RecordCount(), 1);
    job.Edit();
    job.FieldByName(QStringLiteral("JOBNR_X0")).SetAsInteger(0);
    // The new value can be read from the field before Post has written it.
    EXPECT_EQ(job.FieldByName(QStringLiteral("JOBNR_X0")).AsInteger(), 0);
    job.Post();
    EXPECT_EQ(rows(), (QStringList{"1|0|-", "2||-"}));
    // Cached updates: nothing reaches the table before ApplyUpdates; then the session commits.
    TOracleDataSet config(zula.get());
    config.CachedUpdates = true;
    config.SQL << QStringLiteral("select rowid,st.* from arda_util.arda_stat st")
               << QStringLiteral("  where (:zadnji='N' or not jobNr_X0 is null)")
               << QStringLiteral("order by statnrx0");
    config.DeclareVariable(QStringLiteral("zadnji"), otString);
    config.SetVariable(QStringLiteral("zadnji"), QStringLiteral("N"));
    // The model is attached before the data set opens, and the tester watches it through every
    // change that follows. A model signal that does not fit the rows ends the program at once, as
    // the mode is Fatal.
    TOracleDataSetModel model(&config);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    config.Open();
    config.Edit();
    config.FieldByName(QStringLiteral("DNEVI_X0")).SetAsString(QStringLiteral("PO,TO"));
    config.Post();
    config.Append();
    config.FieldByName(QStringLiteral("STATNRX0")).SetAsInteger(3);
    config.FieldByName(QStringLiteral("DNEVI_X0")).SetAsString(QStringLiteral("SR"));
    config.Post();
    // The appended row counts in the model although the table does not have it yet; the deleted
    // one disappears from the model just as early.
    EXPECT_EQ(model.rowCount(), 3);
    config.First();
    config.Next(); // row 2
    config.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(config.UpdatesPending());
    EXPECT_EQ(rows(), (QStringList{"1|0|-", "2||-"}));
    // One call writes all three cached changes: row 1 is updated, row 3 inserted and row 2
    // deleted.
    zula->ApplyUpdates({&config}, true);
    EXPECT_FALSE(config.UpdatesPending());
    EXPECT_EQ(rows(), (QStringList{"1|0|PO,TO", "3||SR"}));
    // The new row got its ROWID: it can be changed again.
    config.Last();
    config.Edit();
    config.FieldByName(QStringLiteral("JOBNR_X0")).SetAsInteger(9);
    config.Post();
    // The Post before this went only to the cache. Cancelling brings back the row as it was last
    // applied, with an empty JOBNR_X0, and the table was not touched.
    config.CancelUpdates();
    EXPECT_EQ(config.FieldByName(QStringLiteral("JOBNR_X0")).AsString(), QString());
    EXPECT_EQ(rows(), (QStringList{"1|0|PO,TO", "3||SR"}));
    // Read again by ROWID after another session changed the row.
    auto other = instance->logOn(QStringLiteral("ARDA_UTIL"));
    execute(*other, QStringLiteral("update arda_util.arda_stat set jobnr_x0 = 5 where statnrx0 = 3"));
    other->Commit();
    config.RefreshRecord();
    EXPECT_EQ(config.FieldByName(QStringLiteral("JOBNR_X0")).AsInteger(), 5);
    TOracleDataSet readOnly(zula.get());
    readOnly.ReadOnly = true;
    readOnly.SQL = QStringList{QStringLiteral("select statnrx0 from arda_util.arda_stat")};
    readOnly.Open();
    // A read-only data set refuses both ways of changing it: Edit itself, and setting a field
    // without Edit.
    EXPECT_THROW(readOnly.Edit(), zu::Error);
    EXPECT_THROW(readOnly.FieldByName(QStringLiteral("STATNRX0")).SetAsInteger(1), zu::Error);
    execute(*zula, QStringLiteral("delete from arda_util.arda_stat"));
    zula->Commit();
}

// Leaving a row that is being edited or inserted posts it first, whichever way the data set moves; a post
// that fails keeps the edit and the row, and says why.
TEST_F(Access, MovingOffAnEditedOrInsertedRowPostsItFirst) {
    instance->run(
        QStringLiteral("CREATE TABLE ZULA.MOVES (ID NUMBER(10) NOT NULL, NAZIV VARCHAR2(10), CONSTRAINT "
                       "PK_MOVES PRIMARY KEY (ID));\n"
                       "INSERT INTO ZULA.MOVES VALUES (1, 'a');\nINSERT INTO ZULA.MOVES VALUES (2, 'b');\n"
                       "INSERT INTO ZULA.MOVES VALUES (3, 'c');\nCOMMIT;\n"));
    auto rows = [&] {
        return queryRows(*zula, QStringLiteral("select id, naziv from zula.moves order by id"));
    };
    // Returns the table to its three starting rows, so that each move begins from the same state.
    // The decode gives a to 1, b to 2 and c to the rest, which is row 3 once the higher keys are
    // gone.
    auto restore = [&] {
        execute(*zula, QStringLiteral("delete from zula.moves where id > 3"));
        execute(*zula, QStringLiteral("update zula.moves set naziv = decode(id, 1, 'a', 2, 'b', 'c')"));
        zula->Commit();
    };
    TOracleDataSet ds(zula.get());
    ds.SQL = QStringList{QStringLiteral("select rowid, id, naziv from zula.moves order by id")};
    TOracleDataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // One way of leaving the row, started from row 2 of three.
    struct Move {
        const char* name;
        std::function<void(TOracleDataSet&)> move;
        int recNo; // where the data set stands afterwards
    };
    // Two entries do not really leave the row: SetRecNo to the same row and Refresh both end on
    // row 2, yet they must post the edit as the others do.
    const Move moves[] = {
        {"Next", [](TOracleDataSet& d) { d.Next(); }, 3},
        {"Prior", [](TOracleDataSet& d) { d.Prior(); }, 1},
        {"First", [](TOracleDataSet& d) { d.First(); }, 1},
        {"Last", [](TOracleDataSet& d) { d.Last(); }, 3},
        {"SetRecNo", [](TOracleDataSet& d) { d.SetRecNo(3); }, 3},
        {"SetRecNo same row", [](TOracleDataSet& d) { d.SetRecNo(2); }, 2},
        {"Locate", [](TOracleDataSet& d) { d.Locate(QStringLiteral("ID"), 1); }, 1},
        {"Refresh", [](TOracleDataSet& d) { d.Refresh(); }, 2},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        ds.Open();
        ds.SetRecNo(2);
        ds.Edit();
        ds.FieldByName(QStringLiteral("NAZIV")).SetAsString(QStringLiteral("changed"));
        m.move(ds);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(ds.RecNo(), m.recNo);
        // The data set is already browsing, so this Post must do nothing. If the edit were still
        // pending, "changed" would end up in the row the move arrived at.
        ds.Post(); // nothing left to write onto the row it moved to
        EXPECT_EQ(rows(), (QStringList{"1|a", "2|changed", "3|c"}));
        ds.Close();
        restore();

        // A new row is posted by the same moves.
        ds.Open();
        ds.SetRecNo(2);
        ds.Append();
        ds.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
        ds.FieldByName(QStringLiteral("NAZIV")).SetAsString(QStringLiteral("new"));
        // The record number is not compared here, because the new row shifts the positions. What
        // counts is that the row with key 4 was written.
        m.move(ds);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(rows(), (QStringList{"1|a", "2|b", "3|c", "4|new"}));
        EXPECT_EQ(model.rowCount(), 4);
        ds.Close();
        restore();
    }

    ds.Open();
    // Starting a new row posts the edit of the current one.
    ds.SetRecNo(1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NAZIV")).SetAsString(QStringLiteral("kept"));
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(rows(), (QStringList{"1|kept", "2|b", "3|c"}));
    // Deleting a row that is being inserted drops only the new row.
    ds.Delete();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(rows(), (QStringList{"1|kept", "2|b", "3|c"}));
    EXPECT_EQ(ds.RecordCount(), 3);
    // A new row left empty is dropped by a move, not written.
    ds.Append();
    ds.First();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 3);

    // A move whose post fails moves nowhere: the edit stays for the caller to correct or cancel.
    ds.SetRecNo(2);
    ds.Edit();
    // Key 3 is already taken by the third row, so posting breaks the primary key and the Next
    // below has to fail.
    ds.FieldByName(QStringLiteral("ID")).SetAsInteger(3);
    try {
        ds.Next();
        ADD_FAILURE() << "the post broke no constraint";
    } catch (const EOracleError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ORA-00001"))) << e.message().toStdString();
    }
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    // Once the edit is given up there is nothing to post, and the same Next that failed before now
    // reaches row 3.
    ds.Cancel();
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(rows(), (QStringList{"1|kept", "2|b", "3|c"}));
    ds.Close();
    execute(*zula, QStringLiteral("drop table zula.moves"));
}

TEST_F(Access, RowsDeletedThroughAForUpdateJoinWhileItStaysOpen) {
    instance->run(
        QStringLiteral("CREATE TABLE ZULA.LINKS (K NUMBER, G NUMBER);\n"
                       "INSERT INTO ZULA.LINKS VALUES (1, 1);\nINSERT INTO ZULA.LINKS VALUES (2, 2);\n"
                       "INSERT INTO ZULA.LINKS VALUES (3, 1);\nCOMMIT;\n"));
    TOracleDataSet stale(zula.get());
    // The rowid is that of the LINKS row, so Delete removes from that table and not from T2. Keys
    // 1 and 3 have G = 1 and join to the row with code A; key 2 does not and must be left over.
    stale.SQL << QStringLiteral("select grp.rowid, grp.k, t.code_2 from zula.links grp, zula.t2 t")
              << QStringLiteral(" where t.sifra2 = grp.g and t.code_2 = 'A' for update");
    stale.Open();
    int deleted = 0;
    // The loop has no Next on purpose: Delete leaves the data set on the row that followed, and
    // moving on as well would skip it. The loop ends because each pass removes one row.
    for (stale.First(); !stale.Eof();) {
        stale.Delete(); // commits each delete, as the transfer does, while the data set stays open
        ++deleted;
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select k from zula.links")), QStringList{"2"});
    execute(*zula, QStringLiteral("drop table zula.links"));
}

TEST_F(Access, ModelShowsFieldsAndFetchesAsTheViewScrolls) {
    TOracleDataSet ds(zula.get());
    ds.QueryAllRecords = false;
    ds.FetchSize = 10;
    ds.SQL = QStringList{
        QStringLiteral("select n, to_date('01.01.2024','DD.MM.YYYY') + n d from zula.numbers order by n")};
    // The model is created on a closed data set and has to report no rows until Open, then follow
    // it without being set up again.
    TOracleDataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    ds.Open();
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("N"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("D"));
    EXPECT_EQ(model.rowCount(), 10);
    // Index 1 is the second row, where n is 2, and the first of January plus two days is the
    // third. A date without a time is shown without one.
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("03.01.2024"));
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    // One call takes the model from 10 rows to all 25, not merely to a second batch of ten, so
    // nothing more can be fetched afterwards.
    EXPECT_EQ(model.rowCount(), 25);
    EXPECT_FALSE(model.canFetchMore({}));
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
