// The embedded instance's SQL: the dialect the programs send, Oracle's semantics, the dictionary and DDL.
#include "db/dbtest.h"

#include <QDate>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// A query and the rows it must give (see queryRows).
struct Case {
    // Read as UTF-8, which the Slovenian letters in some cases need.
    const char* sql;
    // In the order the query returns them, so a case with several rows needs an ORDER BY or
    // another reason for a fixed order. A NULL cell is empty: "X3|" is X3 followed by NULL.
    std::vector<const char*> rows;
};

// Shares one instance among all the tests, as making it means running four scripts, and gives each
// test a session of its own. What a test commits is seen by the tests after it, so each has to
// undo its changes.
class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Values are compared as text, and expected results such as 3.5 are written with a point,
        // so the separator must not depend on the machine's settings.
        formatSettings().decimalSeparator = u'.';
        instance = std::make_unique<TestInstance>(QStringList{
            QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("resources/demo.sql"), QStringLiteral("tests/fixtures/db/dialect.sql")});
    }
    // Runs after the last test's object, and with it the last session, is gone.
    static void TearDownTestSuite() { instance.reset(); }
    // Without a name the logon is that of ZULA, as the first dialect case shows with "select
    // user".
    void SetUp() override { zula = instance->logOn(); }

    // Runs in the current test's session and so also sees its uncommitted changes.
    QStringList rows(const QString& sql) { return queryRows(*zula, sql); }
    // One case of a table; a case that throws fails alone and the table goes on.
    void expect(const Case& c) {
        // Converted to the type queryRows returns, so that a failed comparison prints both lists
        // in the same form.
        QStringList want;
        for (const char* r : c.rows)
            want << QString::fromUtf8(r);
        // A query that fails throws, and without the catch the remaining cases of the table would
        // not run.
        try {
            EXPECT_EQ(rows(QString::fromUtf8(c.sql)), want) << c.sql;
        } catch (const zu::Error& e) {
            ADD_FAILURE() << c.sql << "\n" << e.message().toStdString();
        }
    }

    // Static because the suite's set-up and tear-down have no test object; the session below
    // belongs to a single test.
    static std::unique_ptr<TestInstance> instance;
    std::unique_ptr<TOracleSession> zula;
};

std::unique_ptr<TestInstance> Engine::instance;

TEST_F(Engine, DialectOfTheProgramsRunsUnchanged) {
    // Some results that are easy to get wrong: decode treats two NULLs as equal, so
    // decode(null,null,'n','x') is n; round goes away from zero, -2.5 to -3; round(1.005,2) is
    // 1.01 only with decimal arithmetic, since a binary fraction lies just under 1.005. The
    // pattern 'user_commits' finds "user commits" because _ also matches the blank.
    const Case cases[] = {
        // dual, user, nvl, decode, upper with Slovenian letters, || with NULL and numbers
        {"select user, nvl(null,'NO_TRANSACTION') t from dual", {"ZULA|NO_TRANSACTION"}},
        {"select decode(0,0,1,0), decode(5,0,0,5*2), decode(null,null,'n','x') from dual", {"1|10|n"}},
        {"select upper('čšž abc'), lower('ČŠŽ') from dual", {"ČŠŽ ABC|čšž"}},
        {"select ','||7 ||','||null||'x' from dual", {",7,x"}},
        {"select to_char(statistic# || ',') from zula.stat_x where statistic# = 4", {"4,"}},
        // odd spacing
        {"select max(sifra900)zadnja from zula.stat_x", {"41"}},
        {"select count (s.statistic#) from zula.stat_x s", {"3"}},
        // decimal division, round, trunc
        {"select 7/2, round(2.5), round(-2.5), round(1.005,2), trunc(7.9), trunc(-7.9) from dual",
         {"3.5|3|-3|1.01|7|-7"}},
        {"select round(decode(0,0,1,0)/decode(4,0,1,4)*100,2) from dual", {"25"}},
        // substr/instr as used
        {"select substr('ABCDEFG',1,3), substr(12345,1,2), instr('a,b,c,',',b,'), instr('x','y') from dual",
         {"ABC|12|2|0"}},
        // LIKE is case-sensitive and _ is a wildcard
        {"select name from zula.stat_x where name like 'ses%' order by 1", {"session logical reads"}},
        {"select count(*) from zula.stat_x where name like 'SES%'", {"0"}},
        {"select count(*) from zula.stat_x where not lower(name) like '%v$%'", {"3"}},
        {"select count(*) from zula.stat_x where name like 'user_commits'", {"1"}},
        {"select count(*) from zula.stat_x where name like 'user_c%'", {"1"}},
        // '' is NULL
        {"select count(*) from zula.stat_x where name like ''", {"0"}},
        {"select nvl('', 'empty'), length(''), decode('', null, 'null', 'not') from dual", {"empty||null"}},
        // IN, EXISTS, scalar and correlated subqueries, inline views, UNION
        {"select count(*) from zula.stat_x where statistic# in (4, 9)", {"2"}},
        {"select name from zula.stat_x s where exists (select 1 from zula.stat_x t where t.statistic# = "
         "s.statistic# "
         "and t.statistic# > 8) order by 1",
         {"session logical reads", "user commits"}},
        {"select x.n from (select statistic#, count(*) n from zula.stat_x group by statistic#) x where "
         "x.statistic# = 4",
         {"1"}},
        {"select 'DataFile' vrsta from dual union select 'ControlFile' from dual union select 'DataFile' "
         "from dual",
         {"ControlFile", "DataFile"}},
        // ORDER BY position and alias; an alias wins over a same-named column
        {"select name, statistic# from zula.stat_x order by 2 desc",
         {"user commits|41", "session logical reads|9", "CPU used|4"}},
        {"select to_char(statistic#,'99') statistic# from zula.stat_x order by statistic# desc",
         {" 41", "  9", "  4"}},
        // GROUP BY / HAVING
        {"select class, count(*) from zula.stat_x group by class having count(*) > 1", {"1|2"}},
        // quoted aliases kept exactly, expression labels by their text
        {"select 1 \"  size (M)\", substr ( name , 1, 2 ) from zula.stat_x where statistic# = 4", {"1|CP"}},
        // rowid
        {"select count(*) from zula.stat_x s where s.rowid = (select rowid from zula.stat_x where statistic# "
         "= 9)",
         {"1"}},
        // package function without parentheses; three-part names
        {"select zula.pckLogParam.getUser from dual", {"ZULA"}},
        {"select zula.pckardalog.userisvalid('x') from dual", {"1"}},
        // implicit conversions: text bind against a number, number against text
        {"select count(*) from zula.stat_x where statistic# = '9'", {"1"}},
        {"select substr(statistic#,1,6) from zula.stat_x where statistic# = 41", {"41"}},
    };
    for (const Case& c : cases)
        expect(c);
    // A bind name written apart from its colon, declared in another letter case.
    TOracleDataSet ds(zula.get());
    // The blanks in "s. name" and ": STAT" are deliberate and must not be tidied away.
    ds.SQL = QStringList{QStringLiteral("select s. name from zula.stat_x s where s.statistic# = : STAT")};
    ds.DeclareVariable(QStringLiteral("stat"), otInteger);
    // Sets the variable declared above as "stat": the two spellings have to mean the same bind.
    ds.SetVariable(QStringLiteral("STAT"), 100);
    ds.Open();
    // No row has the number 100, so the end is reached at once. The point is that the statement is
    // accepted and runs.
    EXPECT_TRUE(ds.Eof());
}

// Checks that conditions marked with (+) become part of the join while the others stay filters,
// and that two forbidden uses are refused.
TEST_F(Engine, OuterJoinsWithThePlusMark) {
    // With c.code_2(+) = 'A' the row X2 stays, with an empty partner, because B is ruled out
    // inside the join. With the unmarked c.code_2 = 'B' only X2 is left, as the filter also drops
    // rows without a partner. In the chain, trunc(65536/65536) = 1 joins usn 1; usn 2 has no
    // match, so the table after it has none either.
    const Case cases[] = {
        // optional table, constant and bind-free conditions on it go into the join
        {"select p.code_1, c.code_2 from zula.t1 p, zula.t2 c where c.sifra2(+) = p.sifra2 order by 1",
         {"X1|A", "X2|B", "X3|"}},
        {"select p.code_1, c.code_2 from zula.t1 p, zula.t2 c where c.sifra2(+) = p.sifra2 and c.code_2(+) = "
         "'A' "
         "order by 1",
         {"X1|A", "X2|", "X3|"}},
        // a chain r <- l <- p and (+) inside an expression
        {"select r.usn, l.id1, p.pid from zula.rs_r r, zula.rs_l l, zula.rs_p p "
         "where trunc(l.id1(+)/65536) = r.usn and l.type(+) = 'TX' and l.sid = p.pid(+) order by 1",
         {"1|65536|7", "2||"}},
        // the inner condition on the optional table stays a filter
        {"select p.code_1 from zula.t1 p, zula.t2 c where c.sifra2(+) = p.sifra2 and c.code_2 = 'B'", {"X2"}},
        // ANSI left outer join with unqualified columns across the join
        {"select code_1, code_2 from zula.t1 left outer join zula.t2 b on b.sifra2 = t1.sifra2 and code_2 = "
         "'A' "
         "order by code_1",
         {"X1|A", "X2|", "X3|"}},
    };
    for (const Case& c : cases)
        expect(c);
    // The mark may stand on one side of a condition only; with it on both, neither table would be
    // the one to keep.
    EXPECT_TRUE(
        errorOf(*zula, QStringLiteral("select 1 from zula.t1 a, zula.t2 b where a.sifra2(+) = b.sifra2(+)"))
            .startsWith(QLatin1String("ORA-01468")));
    // An OR beside a marked condition is refused, even with a term as plain as 1=1.
    EXPECT_TRUE(errorOf(*zula, QStringLiteral(
                                   "select 1 from zula.t1 a, zula.t2 b where a.sifra2(+) = b.sifra2 or 1=1"))
                    .startsWith(QLatin1String("ORA-01719")));
}

// X3 is the row without a sifra2. NULL counts as the largest value, so X3 comes last ascending and
// first descending; NULLS FIRST moves only X3 and leaves X1 before X2.
TEST_F(Engine, NullsSortLastAscendingAndFirstDescending) {
    EXPECT_EQ(rows(QStringLiteral("select code_1 from zula.t1 order by sifra2")),
              (QStringList{"X1", "X2", "X3"}));
    EXPECT_EQ(rows(QStringLiteral("select code_1 from zula.t1 order by sifra2 desc")),
              (QStringList{"X3", "X2", "X1"}));
    EXPECT_EQ(rows(QStringLiteral("select code_1 from zula.t1 order by sifra2 nulls first")),
              (QStringList{"X3", "X1", "X2"}));
}

// Programs find their fields by these labels. A plain alias is put in capitals, a quoted one is
// kept with its blanks, a column loses its table prefix, and an expression is labelled by its text
// in capitals without blanks, so "count (*)" becomes COUNT(*).
TEST_F(Engine, ResultLabelsAreOraclesLabels) {
    EXPECT_EQ(queryRows(*zula,
                        QStringLiteral(
                            "select substr(name,1,25) i_USERNAME, name \"Statistic Name\", count (*), "
                            "s.statistic#, SUBSTR (name, 1, 5) as \"  size (M)\", to_char(class) "
                            "from zula.stat_x s where statistic# = 4 group by name, s.statistic#, class"),
                        true)
                  .front(),
              QStringLiteral("I_USERNAME|Statistic Name|COUNT(*)|STATISTIC#|  size (M)|TO_CHAR(CLASS)"));
}

// Reads dates with one mask and prints them with another, then checks the error code for each sort
// of bad input.
TEST_F(Engine, DatesRoundTripThroughMasks) {
    // A missing time becomes midnight, and separators may be absent or differ from the mask's. HH
    // counts to twelve, so 14:07 prints as 02:07. Noon minus the midnight before the previous
    // day's end is 1.5 days, and a pass through a mask without seconds loses the 59. A date column
    // read directly shows its time only when it is not midnight.
    const Case cases[] = {
        {"select to_char(to_date('05.03.2024 14:07:09','DD.MM.YYYY HH24:MI:SS'),'DD.MM.YYYY HH24:MI:SS') "
         "from dual",
         {"05.03.2024 14:07:09"}},
        {"select to_char(to_date('5.3.2024','DD.MM.YYYY HH24:MI'),'DD.MM.YYYY HH24:MI') from dual",
         {"05.03.2024 00:00"}},
        {"select to_char(to_date('05032024 14:07:09','DD.MM.YYYY HH24:MI:SS'),'DD.MM.YYYY HH:MI') from dual",
         {"05.03.2024 02:07"}},
        {"select to_char(to_date('05.03.2024','DD:MM:YYYY'),'DD.MM.YYYY') from dual", {"05.03.2024"}},
        {"select to_char(to_date('03/05/24 01:02:03','MM/DD/YY HH24:MI:SS'),'DD.MM.YYYY HH24:MI:SS') from "
         "dual",
         {"05.03.2024 01:02:03"}},
        {"select to_char(to_date('1.1.1900','DD.MM.YYYY HH24:MI'),'DD.MM.YYYY HH24:MI') from dual",
         {"01.01.1900 00:00"}},
        {"select to_date('05.03.2024 12:00','DD.MM.YYYY HH24:MI') - to_date('04.03.2024','DD.MM.YYYY') from "
         "dual",
         {"1.5"}},
        {"select to_char(to_date('31.01.2024','DD.MM.YYYY') + 1,'DD.MM.YYYY') from dual", {"01.02.2024"}},
        {"select to_char(to_date(to_char(to_date('05.03.2024 14:07:59','DD.MM.YYYY HH24:MI:SS'),'DD.MM.YYYY "
         "HH24:MI'),"
         "'DD.MM.YYYY HH24:MI'),'DD.MM.YYYY HH24:MI:SS') from dual",
         {"05.03.2024 14:07:00"}},
        {"select datumipl from zula.t1 where code_1 = 'X2'", {"15.03.2024"}},
        {"select datumipl from zula.t1 where code_1 = 'X1'", {"01.02.2024 10:30:00"}},
    };
    for (const Case& c : cases)
        expect(c);
    struct Bad {
        const char* value;
        const char* mask;
        int code;
    };
    // Each value breaks one rule: day 32, month 13, hour 25, text left over after the mask is used
    // up, and letters where digits belong.
    const Bad bad[] = {
        {"32.01.2024", "DD.MM.YYYY", 1847},
        {"01.13.2024", "DD.MM.YYYY", 1843},
        {"01.01.2024 25:00", "DD.MM.YYYY HH24:MI", 1850},
        {"01.01.2024 x", "DD.MM.YYYY", 1830},
        {"ab.01.2024", "DD.MM.YYYY", 1858},
    };
    for (const Bad& b : bad) {
        const QString err = errorOf(*zula, QStringLiteral("select to_date('%1','%2') from dual")
                                               .arg(QLatin1String(b.value), QLatin1String(b.mask)));
        // The code is padded to five digits, so 1847 is looked for as ORA-01847. Only the start is
        // compared, not the wording.
        EXPECT_TRUE(err.startsWith(QStringLiteral("ORA-%1").arg(b.code, 5, 10, QChar(u'0'))))
            << b.value << " " << err.toStdString();
    }
}

// Covers numbers printed with a mask, with to_char alone, and read directly from a column.
TEST_F(Engine, NumbersPrintAsOracleAndMasksKeepTheirWidth) {
    // A mask keeps one place for the sign: '99999999' makes 12345 nine characters wide. 123456
    // does not fit '9999' and gives five # signs instead of a cut number. Without a mask to_char
    // drops the leading zero, .25, while the column cena read directly gives 0.5.
    const Case cases[] = {
        {"select to_char(12345,'99999999'), to_char(1234567,'99,999,999,999'), to_char(12.5,'999,999.99') "
         "from dual",
         {"    12345|      1,234,567|      12.50"}},
        {"select to_char(0.5,'9.9999'), to_char(-3,'9999'), to_char(123456,'9999'), to_char(0,'9999') from "
         "dual",
         {"  .5000|   -3|#####|    0"}},
        {"select to_char(sid), to_char(1/4), to_char(-0.5) from zula.sess_x", {"7|.25|-.5"}},
        {"select cena, kolicina from zula.t1 where code_1 = 'X3'", {"0.5|1000000"}},
    };
    for (const Case& c : cases)
        expect(c);
    // Sorting on the fixed-width text is numeric.
    EXPECT_EQ(rows(QStringLiteral(
                  "select to_char(statistic#,'99999999') exec from zula.stat_x order by exec desc")),
              (QStringList{"       41", "        9", "        4"}));
}

// Column k pads 'ab' with blanks to five characters, and the empty text put into v is stored as
// NULL.
TEST_F(Engine, CharColumnsAreBlankPaddedAndEmptyTextIsNull) {
    // Not committed, so the rollback at the end takes the row away again.
    execute(*zula, QStringLiteral("insert into zula.chars (k, v) values ('ab', '')"));
    EXPECT_EQ(rows(QStringLiteral("select '[' || k || ']', nvl(v, 'NULL') from zula.chars")),
              (QStringList{"[ab   ]|NULL"}));
    // A CHAR column equals a shorter literal, but not a shorter bind (Oracle's two comparison rules).
    EXPECT_EQ(rows(QStringLiteral("select count(*) from zula.chars where k = 'ab'")), (QStringList{"1"}));
    TOracleDataSet ds(zula.get());
    // The tests on v and on rtrim(k) are both true for the row, so the count of 0 can only come
    // from k = :k, where the padded column is compared with a bind of two characters.
    ds.SQL = QStringList{
        QStringLiteral("select count(*) n from zula.chars where k = :k and v is null and rtrim(k) = :k")};
    ds.DeclareVariable(QStringLiteral("k"), otString);
    ds.SetVariable(QStringLiteral("k"), QStringLiteral("ab"));
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N")).AsInteger(), 0);
    ds.Close();
    // With its three blanks the bind is as long as the column, and now the row is found. The
    // declaration of k made above serves the second statement too.
    ds.SetVariable(QStringLiteral("k"), QStringLiteral("ab   "));
    ds.SQL = QStringList{QStringLiteral("select count(*) n from zula.chars where k = :k")};
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    // The instance is shared, so the inserted row must not stay for other tests.
    zula->Rollback();
}

// A selected column that is not grouped gives ORA-00979. In the second query a name that cannot be
// resolved is reported as such, ahead of the grouping rule. An aggregate in WHERE has its own
// code, ORA-00934.
TEST_F(Engine, GroupByIsStrict) {
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select name, count(*) from zula.stat_x group by class"))
                    .startsWith(QLatin1String("ORA-00979")));
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select vrstaDez from arda_util.palvin group by vrstarfs"))
                    .startsWith(QLatin1String("ORA-00904")));
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select name from zula.stat_x where count(*) > 1"))
                    .startsWith(QLatin1String("ORA-00934")));
}

// Compares the whole message, not just the code, because the text with the name in it is what
// users get to see.
TEST_F(Engine, BadStatementsGiveOracleErrors) {
    struct Bad {
        const char* sql;
        const char* error;
    };
    // Names come back quoted and in capitals, with the alias in front if the statement had one.
    // sifra2 is ambiguous because t1 and t2 both have it, and a closing semicolon is an error, as
    // it is no part of the statement.
    const Bad bad[] = {
        {"select * from zula.no_such_table", "ORA-00942: table or view does not exist"},
        {"select nope from zula.t1", "ORA-00904: \"NOPE\": invalid identifier"},
        {"select t.nope from zula.t1 t", "ORA-00904: \"T\".\"NOPE\": invalid identifier"},
        {"select no_such_function(1) from dual", "ORA-00904: \"NO_SUCH_FUNCTION\": invalid identifier"},
        {"select 1 from dual where", "ORA-00936: missing expression"},
        {"select 1 from dual dual2 extra", "ORA-00933: SQL command not properly ended"},
        {"select 1 from dual;", "ORA-00911: invalid character"},
        {"select 1/0 from dual", "ORA-01476: divisor is equal to zero"},
        {"select to_number('1,5') from dual", "ORA-01722: invalid number"},
        {"select sifra2 from zula.t1, zula.t2", "ORA-00918: column ambiguously defined"},
        {"select 'abc from dual", "ORA-01756: quoted string not properly terminated"},
        {"selec 1 from dual", "ORA-00900: invalid SQL statement"},
        {"select 1 x, 2 x from dual order by x", "ORA-00960: ambiguous column naming in select list"},
        {"select 1 from dual order by 2",
         "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(errorOf(*zula, QString::fromUtf8(b.sql)), QString::fromUtf8(b.error)) << b.sql;
}

// Creates a table with one column of each kind and reads its description back, then drops it and
// checks that the description is gone.
TEST_F(Engine, DictionaryReportsOracleTypes) {
    execute(*zula,
            QStringLiteral(
                "create table zula.typed (a number(10,2), b number, c date, d varchar2(300), e char(5), "
                "f clob, g integer not null)"));
    // number(10,2) reports 10 and 2, a plain number leaves both empty, and integer has scale 0 but
    // no precision. Only g is declared NOT NULL, hence its N. Text columns report their declared
    // length.
    EXPECT_EQ(
        rows(QStringLiteral(
            "select column_name, data_type, data_length, data_precision, data_scale, nullable, column_id "
            "from all_tab_columns where owner = 'ZULA' and table_name = 'TYPED' order by column_id")),
        (QStringList{"A|NUMBER|22|10|2|Y|1", "B|NUMBER|22|||Y|2", "C|DATE|7|||Y|3", "D|VARCHAR2|300|||Y|4",
                     "E|CHAR|5|||Y|5", "F|CLOB|4000|||Y|6", "G|NUMBER|22||0|N|7"}));
    EXPECT_EQ(rows(QStringLiteral("select owner, table_name from all_tables where table_name = 'TYPED'")),
              (QStringList{"ZULA|TYPED"}));
    // All six are asked for by name, so other users in the instance do not disturb the count.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from all_users where username in "
                                  "('SYS','SYSTEM','ZULA','ARDA_UTIL','RARIVE','ARDA_SERVIS')")),
              (QStringList{"6"}));
    // select * follows the column order of the dictionary
    TOracleDataSet ds(zula.get());
    ds.SQL = QStringList{QStringLiteral("select * from zula.typed")};
    ds.Open();
    // The table is empty, yet the field names must be known as soon as the query is open.
    EXPECT_EQ(ds.FieldNames(), (QStringList{"A", "B", "C", "D", "E", "F", "G"}));
    // Closed first, so that no open query still reads the table when it is dropped.
    ds.Close();
    // Needed because the instance is shared: the table would otherwise stay for the other tests.
    execute(*zula, QStringLiteral("drop table zula.typed"));
    EXPECT_TRUE(rows(QStringLiteral("select * from all_tab_columns where table_name = 'TYPED'")).isEmpty());
}

// Switches one trigger off and on again and reads the status back each time. It ends as it began,
// enabled, which matters to the other tests on the same instance.
TEST_F(Engine, AlterTriggerSwitchesItsStatus) {
    // Runs the query again on each call, so every check sees the status as it is then.
    auto status = [&] {
        return rows(QStringLiteral(
            "select status from dba_triggers where owner = 'ZULA' and trigger_name = 'BTSTAT_X'"));
    };
    EXPECT_EQ(status(), (QStringList{"ENABLED"}));
    // Given without an owner, the name is looked up in the session's own schema, ZULA; the next
    // ALTER names the owner.
    execute(*zula, QStringLiteral("alter trigger BTSTAT_X DISABLE"));
    EXPECT_EQ(status(), (QStringList{"DISABLED"}));
    execute(*zula, QStringLiteral("ALTER TRIGGER ZULA.BTSTAT_X ENABLE"));
    EXPECT_EQ(status(), (QStringList{"ENABLED"}));
    // The message gives the name in single quotes and without an owner, as the statement had none.
    EXPECT_EQ(errorOf(*zula, QStringLiteral("alter trigger NO_SUCH DISABLE")),
              QStringLiteral("ORA-04080: trigger 'NO_SUCH' does not exist"));
}

} // namespace
