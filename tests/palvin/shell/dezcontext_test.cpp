/*
 * Checks the parts of DezContext, the state that a whole run shares: refresh records, log,
 * connection, DBF tables, folders and installation scope. The fixture builds the context on a
 * temporary folder without connecting; a test that needs the database starts an instance and logs
 * on first, and rows() then reads through the same session. Mode flags such as pAutomatika,
 * currReplikacija and currMoreInstall are switched directly between steps, because the same call
 * must act differently under each. Messages to the user are caught by ScopedDialogs, which has to
 * exist before the call that may raise them.
 */
#include "db/oracle.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/triggersoff.h"
#include "support/qtprinters.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;
using zu::test::TestInstance;

namespace {

// A run state on a fresh instance, with its own settings file and save and log folders.
class Context : public ::testing::Test {
protected:
    Context() {
        // Comes before the context is built, so that the context does not start from settings
        // outside the temporary folder.
        qputenv("ZURODUD_INI", QDir(dir.path()).filePath("ZURODUD.INI").toLocal8Bit());
        context = std::make_unique<DezContext>(
            CallParameters(QStringList{"@x", "NULL", "NULL", "", dir.path() + "/"}));
    }
    // Logs on the session directly and skips the probe for the bookkeeping table that
    // logOnAtOnce() makes. The user name and the recording switch, which the context would
    // otherwise lack, are therefore set by hand.
    void logOn(const TestInstance& instance, bool recording = true) {
        zu::db::TOracleSession& s = context->connection.osOracle;
        s.LogonUsername = "ZULA";
        s.LogonPassword = instance.password();
        s.LogonDatabase = instance.name();
        s.LogOn();
        context->connection.currUser = "ZULA";
        context->record.p_dezShrani = recording;
    }
    // The rows of a query, cells separated by '|', rows by new lines.
    std::string rows(const QString& sql) {
        // Uses the session of the context, so it needs a log-on first and also sees work that is
        // not committed yet. A query without rows gives an empty text.
        zu::db::TOracleDataSet ds(&context->connection.osOracle);
        ds.SQL = QStringList{sql};
        QStringList out;
        for (ds.Open(); !ds.Eof(); ds.Next()) {
            QStringList cells;
            for (int i = 0; i < ds.FieldCount(); ++i)
                cells << ds.Fields(i).AsString();
            out << cells.join(u'|');
        }
        return out.join(u'\n').toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<DezContext> context;
};

// The fixture script comes last because scripts run in the order of the list and it can build on
// the standard ones.
QStringList standardAnd(const char* fixture) {
    return TestInstance::standardScripts() << QString::fromUtf8(fixture);
}

} // namespace

TEST_F(Context, RefreshRecordRowsAndTheLastErrorFreeRefresh) {
    TestInstance instance(standardAnd("tests/fixtures/palvin/shell.sql"));
    logOn(instance);
    context->record.uraStart();
    context->record.shranivPALVIN("SKS", "N");
    context->record.shranivPALVIN("SKS", "N");
    // Grouped by all the recorded columns, equal rows fall together: one line with count 2 means
    // that both calls stored the same values. The leading 00 is the seconds part of the time.
    const std::string recorded =
        rows("select to_char(datumrfs,'SS'), user_dez, vrstarfs, napakerfs, izvajarfs, "
             "count(*) from arda_util.palvin group by datumrfs, user_dez, vrstarfs, "
             "napakerfs, izvajarfs");
    EXPECT_EQ(recorded, "00|ZULA|SKS|N|0|2") << "two rows of one minute, cut to the minute";

    // N marks a refresh without errors, D one with errors. SKS has its newest row on 05.02. with
    // D, so the answer must be the older 03.02. 11:30; OBR has nothing but a D row.
    instance.run("DELETE FROM ARDA_UTIL.PALVIN;\n"
                 "INSERT INTO ARDA_UTIL.PALVIN VALUES (TO_DATE('01.02.2024 10:00','DD.MM.YYYY "
                 "HH24:MI'),'Z','SKS','N',1);\n"
                 "INSERT INTO ARDA_UTIL.PALVIN VALUES (TO_DATE('03.02.2024 11:30','DD.MM.YYYY "
                 "HH24:MI'),'Z','SKS','N',1);\n"
                 "INSERT INTO ARDA_UTIL.PALVIN VALUES (TO_DATE('05.02.2024 09:00','DD.MM.YYYY "
                 "HH24:MI'),'Z','SKS','D',1);\n"
                 "INSERT INTO ARDA_UTIL.PALVIN VALUES (TO_DATE('04.02.2024 08:00','DD.MM.YYYY "
                 "HH24:MI'),'Z','OBR','D',1);\n"
                 "INSERT INTO ARDA_UTIL.PALVIN VALUES (TO_DATE('02.02.2024 07:05','DD.MM.YYYY "
                 "HH24:MI'),'Z','KA100','N',1);\n"
                 "COMMIT;\n");
    context->startReplication();
    context->record.loadLastRefreshes(); // a second REPLIKACIJA does not add the rows again
    // SKS and KA100; OBR does not count, as it has no refresh without errors.
    EXPECT_EQ(context->record.lastRefreshes.count(), 2);
    EXPECT_EQ(context->record.najdizadnjiRefresh("SKS"), "03.02.2024 11:30");
    EXPECT_EQ(context->record.najdizadnjiRefresh("KA100"), "02.02.2024 07:05");
    EXPECT_EQ(context->record.najdizadnjiRefresh("OBR"), "1.1.1900") << "only refreshes with errors";
    // Starting the replication also moves the save folder to the one kept for replication.
    EXPECT_EQ(context->folders.currSaveDir, context->folders.settings.currReplSaveDir);
    EXPECT_TRUE(context->folders.replicationOn());
}

TEST_F(Context, RecordingOffWithoutTheTable) {
    // Only the basic script is run, so the instance has no ARDA_UTIL.PALVIN for the log-on to
    // find.
    TestInstance instance({"resources/zula.sql"});
    zu::test::ScopedDialogs dialogs;
    ASSERT_TRUE(context->logOnAtOnce("ZULA", instance.password(), instance.name()));
    EXPECT_FALSE(context->record.p_dezShrani) << "the log-on found no bookkeeping table";
    // With recording off neither call touches the missing table. The same insert throws further
    // down, as soon as the switch is on.
    context->record.shranivPALVIN("SKS", "N");
    context->record.loadLastRefreshes();
    EXPECT_EQ(context->record.najdizadnjiRefresh("SKS"), "1.1.1900");
    EXPECT_TRUE(dialogs->calls().empty());
    context->record.p_dezShrani = true; // a failing insert reaches the transfer
    EXPECT_THROW(context->record.shranivPALVIN("SKS", "N"), zu::db::EOracleError);
}

TEST_F(Context, NoticesAndTheLargeRollbackSegmentWithoutAConnection) {
    zu::test::ScopedDialogs dialogs;
    context->log.infoMessage("Osveževanje končano.");
    EXPECT_TRUE(dialogs->saw("Osveževanje končano."));
    // From here a notice goes to the log file alone, since nobody would be there to close a
    // window.
    context->flags.pAutomatika = true;
    context->log.infoMessage("Brez okna.");
    EXPECT_FALSE(dialogs->saw("Brez okna."));
    EXPECT_TRUE(QString::fromLocal8Bit(zu::test::readFileBytes(dir.filePath("ARDA_SYS.LOG")))
                    .contains("  Brez okna."));

    // The switch cannot reach a database, so it reports the failure and leaves the flag as it was:
    // the flag must not claim a segment that is not on line.
    EXPECT_FALSE(context->activateLargeRB(true));
    EXPECT_TRUE(dialogs->saw("ERROR ON PUTING LARGE RB ONLINE"));
    EXPECT_FALSE(context->connection.largeRBOnline);

    // One column more than the 128 fields a dBASE table can have. The refusal has to come before
    // anything is written, so that no partial file stays behind.
    std::vector<tipDBFStruktura> wide(129, {"F", "C", 1, 0});
    EXPECT_FALSE(context->tables.createTableFromColumns(dir.filePath("SIROKA"), wide));
    EXPECT_TRUE(dialogs->saw("Neuspešno kreiranje tabele:" + dir.filePath("SIROKA")));
    EXPECT_FALSE(QFile::exists(dir.filePath("SIROKA.DBF")));
}

TEST_F(Context, StatementsLogParametersAndTheLogFile) {
    TestInstance instance(standardAnd("tests/fixtures/palvin/shell.sql"));
    logOn(instance);
    zu::test::ScopedDialogs dialogs;
    context->initLogParameters();
    EXPECT_TRUE(context->connection.runSql("insert into zula.cilj (sifra) values ('A')"));
    EXPECT_FALSE(context->connection.runSql("insert into zula.ni_tabele values (1)"));
    // One message for two statements: the successful one is silent, the failed one shows its text
    // followed by the server's reason.
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(
        "NAPAKA pri izvajanju: insert into zula.ni_tabele values (1)\nORA-00942"))
        << dialogs->texts()[0].toStdString();

    // The log goes to the folder of call parameter 5; a log that cannot be written is reported.
    context->log.meDyn = QStringList{"vrstica"};
    EXPECT_TRUE(context->log.DajVLog());
    EXPECT_TRUE(QFile::exists(dir.filePath("ARDA_SYS.LOG")));
    // The folder is looked up at the time of writing, so a change in the middle of a run moves the
    // log. This one does not exist, and the write is reported instead of creating it.
    context->folders.currDirLog = dir.filePath("ni/mape/");
    EXPECT_FALSE(context->log.DajVLog());
    EXPECT_TRUE(dialogs->saw("Napaka pri pisanju v: " + dir.filePath("ni/mape/ARDA_SYS.LOG")));
}

TEST_F(Context, TriggersAreSwitchedOnAgainAlsoWhenTheRefreshFails) {
    TestInstance instance(standardAnd("tests/fixtures/palvin/shell.sql"));
    logOn(instance);
    const QString status =
        "select trigger_name, status from dba_triggers where table_name='SPROZI' order by 1";
    {
        // Outside replication mode the object does nothing, neither now nor when it goes out of
        // scope.
        TriggersOff off(*context, "ZULA", "SPROZI");
        EXPECT_TRUE(off.disabled().isEmpty()) << "only in replication mode";
    }
    context->folders.settings.currReplikacija = true;
    // The exception leaves the block, so the destructor of off switches the triggers on before the
    // handler is entered. The handler stays empty because the test looks only at the state left
    // behind.
    try {
        TriggersOff off(*context, "zula", "sprozi");
        // Names given in lower case are found, and the list carries the schema so that each
        // trigger can be addressed again later.
        EXPECT_EQ(off.disabled(), (QStringList{"ZULA.TR_SPROZI_1", "ZULA.TR_SPROZI_2"}));
        EXPECT_EQ(rows(status), "TR_SPROZI_1|DISABLED\nTR_SPROZI_2|DISABLED");
        throw zu::Error("the refresh failed");
    } catch (const zu::Error&) {
    }
    EXPECT_EQ(rows(status), "TR_SPROZI_1|ENABLED\nTR_SPROZI_2|ENABLED");
    // A name that is not a plain identifier is refused with an exception before any trigger is
    // touched.
    EXPECT_THROW(TriggersOff(*context, "ZULA", "SPROZI' or '1'='1"), zu::Error);
}

TEST_F(Context, GeneratedDbfCarriesNegativeNumbersAndLongTexts) {
    TestInstance instance(standardAnd("tests/fixtures/palvin/shell.sql"));
    logOn(instance);
    ASSERT_TRUE(context->tables.generirajDBF("ZULA", "TIPI"));
    zu::TXBase& t = context->tables.taDBF(1);
    zu::test::ScopedDialogs dialogs;
    ASSERT_TRUE(context->tables.openDatasetTable(t, "TIPI"));
    QStringList fields;
    for (int i = 1; i <= t.FieldCount(); ++i)
        fields << QStringLiteral("%1=%2%3")
                      .arg(QString::fromStdString(t.GetFieldName(i)))
                      .arg(t.GetFieldTypeChar(i))
                      .arg(t.GetFieldSize(i));
    // Numbers are stored as text with room for the sign and the decimal point: NUMBER(3) needs 4
    // characters, and 10 digits with 2 decimals need 12, as in -12345678.99. A text of 300
    // characters does not fit a character field, so V300 is a memo whose field has the usual 10
    // characters.
    EXPECT_EQ(fields,
              (QStringList{"POPRAVI=C1", "N10_2=C12", "N3=C4", "NN=C40", "D=C19", "V300=M10", "C5=C5"}));

    // A whole negative NUMBER(3) and a 300-character text make the round trip to the database.
    const QString longText = QString(291, u'x') + "ČŠŽ konec";
    zu::XBaseText text(t);
    t.AppendBlank();
    text.setField("N3", "-123");
    text.setField("N10_2", "-12345678.99");
    text.setMemo("V300", longText);
    t.Post();
    zu::db::TOracleQuery insert(&context->connection.osOracle);
    insert.SQL = QStringList{"insert into zula.tipi (n3, n10_2, v300, c5) values (:N3, :N10_2, :V300, :C5)"};
    // The variables carry the names of the fields, so one name serves both sides. C5 was never
    // filled and has to arrive as NULL.
    for (const char* v : {"N3", "N10_2", "V300", "C5"}) {
        insert.DeclareVariable(v, zu::db::otString);
        DbfTables::bindFieldOrNull(insert, t, v);
    }
    insert.Execute();
    t.Close();
    // substr from 292 returns the last 9 characters, exactly the part after the row of x.
    EXPECT_EQ(rows("select n3, n10_2, length(v300), substr(v300, 292), nvl(c5, 'NULL') from zula.tipi"),
              "-123|-12345678.99|300|ČŠŽ konec|NULL");

    ASSERT_TRUE(context->tables.generirajDBF("ZULA", "PR908CXR"));
    // The file name is accepted with or without its extension. The third argument names the index
    // field: it is found in lower case, and the table stands on the first record afterwards.
    ASSERT_TRUE(context->tables.openDatasetTable(t, "PR908CXR.DBF", "sifra"));
    EXPECT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.GetFieldName(4), "CODE_055");
    EXPECT_EQ(t.Recno(), 1);
    EXPECT_EQ(t.SearchField(), "SIFRA");
    // A table the database does not know is no error here: the file is still made, with the one
    // field that does not come from the database.
    ASSERT_TRUE(context->tables.generirajDBF("ZULA", "NI_TABELE"));
    ASSERT_TRUE(context->tables.openDatasetTable(t, "NI_TABELE"));
    EXPECT_EQ(t.FieldCount(), 1) << "only POPRAVI";
    EXPECT_TRUE(dialogs->calls().empty());

    // A missing file and an unknown index field give different messages, so the user can tell
    // which of the two steps failed.
    EXPECT_FALSE(context->tables.openDatasetTable(t, "NI_DATOTEKE"));
    EXPECT_TRUE(dialogs->saw("NE MOREM ODPRETI tabele: NI_DATOTEKE"));
    EXPECT_FALSE(context->tables.openDatasetTable(t, "TIPI", "NI_POLJA"));
    EXPECT_TRUE(dialogs->saw("NE MOREM KREIRATI indeksa: TIPI (NI_POLJA)"));
    t.Close();
}

TEST_F(Context, InstallationsAndTheSchemasThatStandForZula) {
    TestInstance instance(standardAnd("tests/fixtures/palvin/shell.sql"));
    logOn(instance);
    context->scope.readInstallations(context->log);
    // The entry with an invalid schema name is left out and only counted; it does not stop the
    // others from being read.
    ASSERT_EQ(context->scope.installations.size(), 2u);
    EXPECT_EQ(context->scope.installations[0].userZula, "ZULA_1") << "in the order of userIndex";
    EXPECT_EQ(context->scope.installations[1].instance, "ORA2");
    EXPECT_EQ(context->scope.skippedInstallations, 1) << "a schema name that is not an identifier";

    context->connection.currServer = "ORA9";
    context->connection.currUser = "INST2";
    // The first call shows that the same user and server mean plain ZULA as long as the mode is
    // off. The names are worked out inside this call, so it has to be repeated after the mode
    // changes.
    context->scope.NapolniMUuser();
    EXPECT_EQ(context->scope.currUserAsZula, "ZULA") << "outside multi-installation mode";
    context->scope.currMoreInstall = true;
    context->scope.NapolniMUuser();
    EXPECT_EQ(context->scope.currInstanceAs, "ORA2");
    // Both schema prefixes are replaced in one pass, and the table names behind them stay as they
    // are.
    EXPECT_EQ(context->scope.zamenjave("select * from zula.t, rarive.r"),
              "select * from ZULA_2.t, RARIVE_2.r");
    // The log follows the schema that stands for ZULA, which keeps the logs of the installations
    // apart.
    EXPECT_EQ(context->log.logFile(), dir.filePath("DEZ_ZULA_2.LOG"));
}
