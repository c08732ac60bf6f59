// The session list's variables, orders and the statements that act on a session.
#include "ground/error.h"
#include "kestor/sessions/sessionrules.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace zu::kestor;

// An empty filter becomes the word ALL, not a bare percent sign. Filled ones are put in upper
// case: the two user filters match the beginning, the program matches anywhere.
TEST(SessionRules, FiltersBecomeVariablesWithAllForAnEmptyFilter) {
    struct Case {
        SessionFilters filters;
        SessionBinds binds;
    };
    // In the fourth case "zu" becomes "ZU%" and "sqlplus" becomes "%SQLPLUS%", while the flag
    // turns ALL into ACTIVE.
    const Case cases[] = {
        {{"", "", "", false}, {"ALL", "ALL", "ALL", "ALL"}},
        {{"SC", "", "", false}, {"ALL", "SC%", "ALL", "ALL"}},
        {{"", "", "SQL", false}, {"ALL", "ALL", "ALL", "%SQL%"}},
        {{"zu", "ad", "sqlplus", true}, {"ACTIVE", "ZU%", "AD%", "%SQLPLUS%"}},
        // What is typed stays a value: a quote cannot reach the statement.
        {{"X' OR '1'='1", "", "", false}, {"ALL", "X' OR '1'='1%", "ALL", "ALL"}},
    };
    for (const Case& c : cases) {
        const SessionBinds b = sessionBinds(c.filters);
        EXPECT_EQ(b.active, c.binds.active) << c.filters.upor.toStdString();
        EXPECT_EQ(b.upor, c.binds.upor) << c.filters.upor.toStdString();
        EXPECT_EQ(b.osUpor, c.binds.osUpor) << c.filters.upor.toStdString();
        EXPECT_EQ(b.prog, c.binds.prog) << c.filters.upor.toStdString();
    }
}

// A leading I_ is dropped in either case and the rest is put in upper case, so "i_program" orders
// by PROGRAM. A blank, a semicolon or an empty title gives no order at all, since the result
// becomes part of the statement.
TEST(SessionRules, ATitleOrdersOnlyByAColumnName) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"I_USERNAME", "USERNAME"},
        {"i_program", "PROGRAM"},
        {"SERIAL#", "SERIAL#"},
        {"LAST_CALL_ET", "LAST_CALL_ET"},
        {"Statistic Name", std::nullopt},
        {"SID; DROP TABLE X", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [title, order] : cases)
        EXPECT_EQ(titleOrder(title), order) << title.toStdString();
}

TEST(SessionRules, TheSessionListOrdersOnlyByAValidOrderList) {
    EXPECT_EQ(sessionSql(false, "USERNAME").last(), "ORDER BY USERNAME");
    EXPECT_EQ(sessionSql(false, "LOGON_TIME DESC, SID ASC").last(), "ORDER BY LOGON_TIME DESC, SID ASC");
    EXPECT_EQ(sessionSql(false, "").last(), "");
    // An order list cannot be bound as a variable, so anything beyond column names with ASC or
    // DESC has to throw.
    EXPECT_THROW(sessionSql(false, "SID; delete from zula.t"), zu::Error);
    EXPECT_THROW(sessionSql(false, "(select 1 from dual)"), zu::Error);
    EXPECT_EQ(sessionSql(true, "SID").at(12).trimmed().left(15), "left outer join");
    EXPECT_EQ(sessionSql(false, "SID").at(12), "");
}

// Both numbers are written into the statement as text, so they have to be plain digits; a sign, a
// name or an empty text throws.
TEST(SessionRules, KillAndTraceTakeSessionNumbersOnly) {
    EXPECT_EQ(killStatement("12", "345", true), "ALTER SYSTEM KILL SESSION '12,345' IMMEDIATE");
    EXPECT_EQ(killStatement("12", "345", false), "ALTER SYSTEM KILL SESSION '12,345'");
    EXPECT_EQ(traceBlock("7", "9", true).join('\n'),
              "begin\nsys.dbms_system.set_sql_trace_in_session(7,9,TRUE);\nend;");
    // Each bad value is tried as the serial number of the kill and as the session number of the
    // trace, so between them both positions are covered.
    for (const QString& bad : {QString("SCOTT"), QString("1' immediate --"), QString(""), QString("-1")}) {
        EXPECT_THROW(killStatement("12", bad, true), zu::Error) << bad.toStdString();
        EXPECT_THROW(traceBlock(bad, "1", false), zu::Error) << bad.toStdString();
    }
}

// Without a filter the bound value is ALL, as in the session list; otherwise the text is put in
// upper case and matches from the start.
TEST(SessionRules, TheOpenCursorsFilterMatchesTheBeginningInAnyCase) {
    EXPECT_EQ(openCursorFilter(""), "ALL");
    EXPECT_EQ(openCursorFilter("select"), "SELECT%");
}

// The first number is all the sessions tried and the second those that failed, so 3 and 1 mean
// that two were killed.
TEST(SessionRules, TheReportOfSeveralKillsCountsTheFailures) {
    EXPECT_EQ(multiKillReport(3, 0), "SESSIONS WERE KILLED.");
    EXPECT_EQ(multiKillReport(3, 1), "1 OF 3 SESSIONS WERE NOT KILLED.");
}

// Fields are parted by #* and each record is closed by ##. A record has eight fields: missing ones
// are filled with empty text, further ones are dropped and blanks at the end of a field are
// trimmed.
TEST(LockRules, TheLockTextIsParsedWhole) {
    // Each record takes 320 characters with its end mark, so the 200 records make a text of 64000,
    // well beyond both lengths named below.
    const QString longTable(300, u'T');
    const QString longText =
        QStringList(QList<QString>(200, "U#*" + longTable + "#*1#*2#*R#*O#*3")).join("##") + "##";
    struct Case {
        QString text;
        QList<QStringList> records;
    };
    // In "A#*B##C##" the first ## closes a record with two fields and the second one with a single
    // field, each filled up to eight. "no end" has no closing mark and gives no record.
    const Case cases[] = {
        {"", {}},
        {"no end", {}},
        // An earlier utility schema sends seven fields, without the serial#.
        {"SCOTT  #*EMP#*12#*5#*AAA#*ZULA#*99##", {{"SCOTT", "EMP", "12", "5", "AAA", "ZULA", "99", ""}}},
        {"SCOTT#*EMP#*12#*5#*AAA#*ZULA#*99#*4711##",
         {{"SCOTT", "EMP", "12", "5", "AAA", "ZULA", "99", "4711"}}},
        {"A#*B##C##", {{"A", "B", "", "", "", "", "", ""}, {"C", "", "", "", "", "", "", ""}}},
        {"1#*2#*3#*4#*5#*6#*7#*8#*9##", {{"1", "2", "3", "4", "5", "6", "7", "8"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLockText(c.text), c.records) << c.text.toStdString();
    // Long fields and long texts keep everything (no cut at 100 or 20000 characters).
    const QList<QStringList> records = parseLockText(longText);
    // An assertion that stops the test, because last() on an empty list is not allowed.
    ASSERT_EQ(records.size(), 200);
    EXPECT_EQ(records.last().at(lkTable), longTable);
    // The 3 is the seventh field, so it also shows that the long table name did not shift the
    // fields after it.
    EXPECT_EQ(records.last().at(lkSqlTextId), "3");
}

// Owner and table cannot be bound, so a name that is no plain identifier is put in quotes and
// stays a single name. The row id goes in as :rid. An empty owner leaves out the prefix, but an
// empty table throws.
TEST(LockRules, TheLockedRowIsReadByQuotedNamesAndABoundRowid) {
    EXPECT_EQ(lockedRowSql("ZULA", "ISEC_USERS"), "SELECT * FROM ZULA.ISEC_USERS WHERE ROWID=:rid");
    EXPECT_EQ(lockedRowSql("ZULA", "X WHERE 1=1 --"),
              "SELECT * FROM ZULA.\"X WHERE 1=1 --\" WHERE ROWID=:rid");
    EXPECT_EQ(lockedRowSql("", "T"), "SELECT * FROM T WHERE ROWID=:rid");
    EXPECT_THROW(lockedRowSql("ZULA", ""), zu::Error);
}

// An empty filter does not mean the same on every page: it becomes a percent sign for cursors and
// parameters, CEL_TEXT for the SQL area and NIL for the object cache's owner. These values are
// part of what the pages' statements expect, so they are not interchangeable.
TEST(ListRules, EachPageBindsItsFiltersByItsRule) {
    using B = Binds;
    struct Case {
        const char* what;
        Binds binds, expected;
    };
    // In the SQL area exec is at least 1, so 0, -5 and "x" all become 1. For proc a 0 is kept,
    // while -1 and "y" become 10. The dictionary's flag decides which variable gets the filter;
    // the other is bound empty.
    const Case cases[] = {
        {"cursors, empty", cursorBinds("", ""), B{{"tekst", "%"}, {"upor", "%"}}},
        {"cursors", cursorBinds("ZU", "sel"), B{{"tekst", "sel%"}, {"upor", "ZU%"}}},
        {"sql area, defaults", sqlAreaBinds("", "1000", "0"),
         B{{"exec", "1000"}, {"proc", "0"}, {"text", "CEL_TEXT"}}},
        {"sql area, exec 0", sqlAreaBinds("", "0", "0"),
         B{{"exec", "1"}, {"proc", "0"}, {"text", "CEL_TEXT"}}},
        {"sql area, exec -5", sqlAreaBinds("", "-5", "5"),
         B{{"exec", "1"}, {"proc", "5"}, {"text", "CEL_TEXT"}}},
        {"sql area, proc -1", sqlAreaBinds("SEL", "3", "-1"),
         B{{"exec", "3"}, {"proc", "10"}, {"text", "SEL%"}}},
        {"sql area, no numbers", sqlAreaBinds("", "x", "y"),
         B{{"exec", "1"}, {"proc", "10"}, {"text", "CEL_TEXT"}}},
        {"hit ratio", hitRatioBinds("ZULA", ""), B{{"shema", "ZULA%"}, {"program", "%"}}},
        {"object cache, all", objectCacheBinds("", "", "ALL"),
         B{{"upor", "NIL"}, {"imeTabele", ""}, {"tip", ""}}},
        {"object cache", objectCacheBinds("ZULA", "ISEC", "TABLE"),
         B{{"upor", "ZULA%"}, {"imeTabele", "ISEC%"}, {"tip", "TABLE"}}},
        {"dictionary, by name", dictionaryBinds("V$S", true), B{{"cTable", "V$S%"}, {"cComm", ""}}},
        {"dictionary, by comment", dictionaryBinds("sess", false), B{{"cTable", ""}, {"cComm", "sess%"}}},
        {"parameters", parameterBinds("user_d", ""), B{{"isciIme", "user_d%"}, {"isciVred", "%"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.binds, c.expected) << c.what;
}

// The job number and the view name stand in the text of the statement itself. Only digits pass for
// the job, and a view name may hold a dollar sign but no semicolon.
TEST(ListRules, JobRemovalAndPreviewTakeOnlyNumbersAndNames) {
    EXPECT_EQ(jobRemoveBlock("42"), "begin dbms_job.broken(42,true); dbms_job.remove(42); end;");
    EXPECT_THROW(jobRemoveBlock("42); drop table x; --"), zu::Error);
    EXPECT_EQ(previewSql("V$SESSION"), "select * from V$SESSION");
    EXPECT_THROW(previewSql("DUAL; delete from zula.t"), zu::Error);
}

// A rate needs an earlier reading of the same session, named by SID and serial number together.
// Without one, or when the counter has gone down, the text is empty rather than 0.0.
TEST(SessionRules, RatesAreTakenBetweenTwoReadingsOfTheSameSession) {
    StatisticRates rates;
    struct Step {
        const char* session;
        qint64 msecs;
        double value;
        QString rate;
    };
    // One millisecond past the forget time after the reading at 4100, and so past it for the older
    // reading of 6,1 at 3000 as well.
    const qint64 late = 4100 + StatisticRates::kForget + 1;
    // At 2100 the last reading is only 100 ms old, so the one at 0 is used: 300 in 2.1 s gives
    // 142.9. At 4100 the reading at 2100 is old enough, and 400 against 400 gives 0.0. The final
    // step gives 10 in 1 s.
    const Step steps[] = {
        {"5,1", 0, 100, ""},         // first reading of the session
        {"5,1", 2000, 300, "100.0"}, // 200 in 2 s
        {"5,1", 2100, 400, "142.9"}, // too close: still since the reading at 0
        {"6,1", 3000, 50, ""},       // another session
        {"5,1", 4100, 400, "0.0"},   // since the reading at 2100
        {"5,2", 4200, 10, ""},       // a new session on the same SID
        {"5,1", 6100, 100, ""},      // the counter went down
        {"6,1", late, 60, ""},       // its reading at 3000 is forgotten
        {"6,1", late + 1000, 70, "10.0"},
    };
    // All steps go through one object and build on each other's readings, so their order is part
    // of the test.
    for (const Step& s : steps) {
        // rate() answers for the session read last, so it is asked directly after each read.
        rates.read(QString::fromLatin1(s.session), s.msecs, {{QStringLiteral("consistent gets"), s.value}});
        EXPECT_EQ(StatisticRates::text(rates.rate(QStringLiteral("consistent gets"))), s.rate)
            << s.session << " at " << s.msecs;
        // A statistic that was not in the reading has no rate, whatever the session.
        EXPECT_EQ(rates.rate(QStringLiteral("no such statistic")), std::nullopt);
    }
}
