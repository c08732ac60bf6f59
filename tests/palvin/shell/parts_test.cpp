// The parts of the run state, each made alone with only the parts it reads, and the log-on dialog's
// adapter over the whole.
#include "db/oracle.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "palvin/dbf/xbase.h"
#include "palvin/shell/dbftables.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/dezlogon.h"
#include "palvin/shell/refreshrecord.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;
using zu::test::TestInstance;

// Which folders a run uses: the settings', the replication folders, call parameters 5 and 6, REPLIKACIJA.
TEST(RunParts, TheFoldersOfARun) {
    const struct {
        const char* what;
        bool replicationSet;
        QStringList parameters;
        bool replikacija; // the command REPLIKACIJA ran
        const char* folders;
    } cases[] = {
        {"the settings", false, {}, false, "/s/ /l/"},
        {"replication in the settings", true, {}, false, "/rs/ /rl/"},
        {"parameter 5", false, {"@f", "", "", "", "/p5/"}, false, "/p5/ /p5/"},
        {"parameters 5 and 6", true, {"@f", "", "", "", "/p5/", "/p6/"}, false, "/p5/ /p6/"},
        {"REPLIKACIJA after parameter 5", false, {"@f", "", "", "", "/p5/"}, true, "/rs/ /rl/"},
    };
    QTemporaryDir dir;
    zu::IniFile ini(dir.filePath("ZURODUD.INI"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DezSettings s;
        s.currSaveDir = "/s/";
        s.currDirLog = "/l/";
        s.currReplSaveDir = "/rs/";
        s.currReplDirLog = "/rl/";
        s.currReplikacija = c.replicationSet;
        s.save(ini);
        DezFolders folders;
        folders.load(ini);
        folders.applyParameters(CallParameters(c.parameters));
        if (c.replikacija) folders.startReplication();
        EXPECT_EQ(folders.currSaveDir + u' ' + folders.currDirLog, c.folders);
        EXPECT_EQ(folders.replicationOn(), c.replicationSet || c.replikacija);
        EXPECT_EQ(folders.settings.currSaveDir, "/s/") << "the settings stay as configured";
    }
}

// Serving an installation names its schemas in statements and its log file, and the database of the next
// log-on; notices wait for a person only outside unattended runs.
TEST(RunParts, TheLogFollowsTheInstallationServed) {
    QTemporaryDir dir;
    DezConnection connection;
    DezFolders folders;
    folders.currDirLog = dir.path() + u'/';
    InstallationScope scope(connection);
    RunFlags flags;
    RunLog log(folders, scope, flags);
    EXPECT_EQ(scope.zamenjave("select * from zula.t, rarive.r"), "select * from ZULA.t, RARIVE.r");
    EXPECT_EQ(log.logFile(), dir.filePath("ARDA_SYS.LOG"));

    scope.currMoreInstall = true;
    scope.serveInstallation({"ZULA_2", "z2", "RARIVE_2", "r2", "ORA2", 2, "OK"});
    EXPECT_EQ(connection.currServer, "ORA2");
    EXPECT_EQ(scope.currUserIndex, 2);
    EXPECT_EQ(scope.zamenjave("select * from zula.t, rarive.r"), "select * from ZULA_2.t, RARIVE_2.r");
    EXPECT_EQ(log.logFile(), dir.filePath("DEZ_ZULA_2.LOG"));

    zu::test::ScopedDialogs dialogs;
    log.infoMessage("Osveževanje končano.");
    EXPECT_TRUE(dialogs->saw("Osveževanje končano."));
    EXPECT_FALSE(QFile::exists(log.logFile()));
    flags.pAutomatika = true;
    log.infoMessage("Brez okna.");
    EXPECT_FALSE(dialogs->saw("Brez okna."));
    EXPECT_TRUE(QString::fromLocal8Bit(zu::test::readFileBytes(dir.filePath("DEZ_ZULA_2.LOG")))
                    .contains("  Brez okna."));
}

// The record and the tables on a connection of their own: the record takes its user from the connection,
// the tables their folder from the folders.
TEST(RunParts, RecordAndTablesOnAConnection) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    QTemporaryDir dir;
    DezConnection connection;
    connection.osOracle.LogonUsername = "ZULA";
    connection.osOracle.LogonPassword = instance.password();
    connection.osOracle.LogonDatabase = instance.name();
    connection.osOracle.LogOn();
    connection.currUser = "OSVEZEVALEC";

    RefreshRecord record(connection);
    record.shranivPALVIN("SKS", "N");
    record.p_dezShrani = true;
    record.shranivPALVIN("SKS", "N");
    zu::db::TOracleDataSet rows(&connection.osOracle);
    rows.SQL = QStringList{"select user_dez, count(*) from arda_util.palvin group by user_dez"};
    rows.Open();
    EXPECT_EQ(rows.Fields(0).AsString() + u' ' + rows.Fields(1).AsString(), "OSVEZEVALEC 1")
        << "only the row recorded while recording was on";
    rows.Close();

    DezFolders folders;
    folders.currSaveDir = dir.path() + u'/';
    DbfTables tables(connection, folders);
    zu::test::ScopedDialogs dialogs;
    ASSERT_TRUE(tables.generirajDBF("ZULA", "TIPI"));
    EXPECT_TRUE(QFile::exists(dir.filePath("TIPI.DBF")));
    ASSERT_TRUE(tables.openDatasetTable(tables.taDBF(9), "TIPI"));
    EXPECT_EQ(tables.taDBF(9).GetFieldName(1), "POPRAVI");
    tables.taDBF(9).Close();
    EXPECT_TRUE(dialogs->calls().empty());
}

// The log-on dialog's steps reach the run state through its adapter: the log-on values, "Shrani
// nastavitev" (settings with the user and database, the password in the vault) and the probe that
// switches recording.
TEST(DezLogOnAdapter, TheDialogsStepsReachTheRunState) {
    TestInstance instance(TestInstance::standardScripts());
    zu::test::ScopedSettingsFile settings;
    DezContext context;
    context.connection.p_autoConnect = true;
    zu::TLogOn steps(context.logOn());
    EXPECT_TRUE(steps.wantsAutoLogOn("geslo", false)) << "the run state's automatic log-on";

    zu::TLogOn::Entry entry;
    entry.user = "zula";
    entry.password = instance.password();
    entry.database = instance.name();
    entry.shraniNastavitev = true;
    ASSERT_TRUE(steps.logOn(entry));
    EXPECT_TRUE(context.connection.connected());
    EXPECT_EQ(context.connection.currUser, "zula");
    EXPECT_EQ(context.connection.currServer, instance.name());
    EXPECT_EQ(context.connection.currPassword, instance.password());
    EXPECT_TRUE(context.record.p_dezShrani) << "ARDA_UTIL.PALVIN is there";
    const zu::IniFile ini = zu::settingsFile();
    EXPECT_EQ(ini.readString("DEZ", "CURR_USER"), "zula");
    EXPECT_EQ(ini.readString("DEZ", "CURR_SERVER"), instance.name());
    EXPECT_EQ(ini.readString("DEZ", "CURR_PASSWORD"), "xxxxx");
    EXPECT_EQ(zu::TKript::vzemiGeslo(ini, instance.name(), "zula"), instance.password().toUpper());

    // Without the bookkeeping table recording goes off at the next log-on.
    TestInstance bare({"resources/zula.sql"});
    entry.database = bare.name();
    entry.shraniNastavitev = false;
    ASSERT_TRUE(steps.logOn(entry));
    EXPECT_FALSE(context.record.p_dezShrani);
}
