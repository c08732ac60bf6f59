// The start-up's decisions without the window: how the log-on is done and with what, whether the command
// list runs, and the exit code. The log-on itself is real, on an instance of the test.
#include "ground/codepage.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "palvin/shell/datasetregistry.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/startup.h"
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
#include <optional>

using namespace zu::palvin;
using zu::test::TestInstance;

namespace {

// One start: its folder holds the settings file, the command files, "vecInstalacij" and the log.
struct Start {
    zu::test::ScopedSettingsFile settingsFile;
    QString dir = QFileInfo(settingsFile.path()).absolutePath() + u'/';

    Start(const TestInstance& instance, const QString& saveDir) {
        zu::IniFile ini = zu::settingsFile();
        ini.writeValues({{"DEZ", "CURR_USER", "ZULA"},
                         {"DEZ", "CURR_SERVER", instance.name()},
                         {"DEZ", "CURR_SAVE_DIR", dir + saveDir},
                         {"DEZ", "CURR_DIR_LOG", dir}});
        setBuiltInPassword(ini, 2, instance.password());
    }
    // The log file's text; empty when there is none.
    QString log(const QString& name = QStringLiteral("ARDA_SYS.LOG")) const {
        QFile file(dir + name);
        return file.open(QIODevice::ReadOnly) ? zu::CodePage().decode(file.readAll()) : QString();
    }
};

// What the window would show: "dialog" or "at once", the user and database, whether the dialog logs on by
// itself, whether a password is there.
QString logOnText(LogOnWay way, const DezConnection& c) {
    return (way == LogOnWay::Dialog ? QStringLiteral("dialog ") : QStringLiteral("at once ")) + c.currUser +
           u'@' + c.currServer + (c.p_autoConnect ? QStringLiteral(" auto") : QString()) +
           (c.currPassword.isEmpty() ? QString() : QStringLiteral(" with password"));
}

QString afterText(const StartUp::AfterLogOn& after, const DezContext& c) {
    if (after.exitCode) return QStringLiteral("ends %1").arg(*after.exitCode);
    QString text = after.runList ? QStringLiteral("runs the list") : QStringLiteral("interactive");
    if (after.multiUser) text += QStringLiteral(", several installations");
    if (!after.runList && c.connection.p_autoConnect && !c.flags.pAutomatika)
        text += QStringLiteral(", later log-ons by themselves");
    return text;
}

} // namespace

TEST(StartUp, HowItLogsOnAndWhetherItRunsTheList) {
    TestInstance instance(TestInstance::standardScripts());
    const QString db = instance.name();
    // parameters: "@" + a name is a command file in the start's folder, "DB" the instance. setup: "display"
    // (a person can answer), "saved" (CURR_SHRANI=NIB9 and ZULA's password in the vault), "several"
    // ("vecInstalacij" marks the instance), "connects" (the person at the dialog types the password).
    // expected: the log-on, as logOnText says, and what follows it; "DB" stands for the instance.
    const struct {
        const char* what;
        QStringList parameters;
        const char* commandFile;
        const char* setup;
        const char* expected;
    } cases[] = {
        {"no parameters",
         {},
         nullptr,
         "display connects",
         "dialog ZULA@DB; interactive, later log-ons by themselves"},
        {"no parameters, the dialog closed", {}, nullptr, "display", "dialog ZULA@DB; ends 0"},
        {"no parameters, saved password",
         {},
         nullptr,
         "display saved connects",
         "dialog ZULA@DB with password; interactive, later log-ons by themselves"},
        {"single command with a display",
         {"REFRESH", "KA100"},
         nullptr,
         "display saved connects",
         "dialog ZULA@DB with password; runs the list"},
        {"single command without a display",
         {"REFRESH", "KA100"},
         nullptr,
         "saved",
         "at once ZULA@DB with password; runs the list"},
        {"single command, no display, no password",
         {"REFRESH", "KA100"},
         nullptr,
         "",
         "at once ZULA@DB; ends 2"},
        {"command file",
         {"@ukazi.txt", "DB", "NULL"},
         "# nočno\n\nCONNECT zula 2 XXXXXS\nREFRESH KA100\n",
         "display",
         "at once ZULA@DB auto with password; runs the list"},
        {"command file without a CONNECT first",
         {"@ukazi.txt", "DB"},
         "REFRESH KA100\n",
         "display",
         "at once ZULA@DB; ends 2"},
        {"unreadable command file", {"@ni.txt", "DB"}, nullptr, "", "ends 3"},
        {"MU_ command file",
         {"@MU_ukazi.txt", "DB"},
         "CONNECT ZULA 2 XXXXXS\n",
         "several",
         "at once ZULA@DB auto with password; runs the list, several installations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList setup = QString::fromUtf8(c.setup).split(u' ', Qt::SkipEmptyParts);
        Start start(instance, QString());
        zu::IniFile ini = zu::settingsFile();
        if (setup.contains("saved")) {
            ini.writeString("ZURODUD", "CURR_SHRANI", "NIB9");
            zu::TKript::shraniGeslo(ini, db, "ZULA", "ZULA", instance.password());
        }
        if (setup.contains("several"))
            zu::test::writeFileBytes(start.dir + "vecInstalacij", db.toUtf8() + "=TRUE\n");
        QStringList parameters;
        for (const QString& p : c.parameters)
            parameters << (p == u"DB" ? db : p.startsWith(u'@') ? u'@' + start.dir + p.mid(1) : p);
        if (c.commandFile) zu::test::writeFileBytes(start.dir + c.parameters[0].mid(1), c.commandFile);

        zu::test::ScopedDialogs dialogs;
        DezContext context{CallParameters(parameters)};
        DatasetRegistry registry;
        StartUp step(context, registry, setup.contains("display"));
        std::optional<RunLog::UnattendedScope> unattended;
        if (step.unattended()) unattended.emplace(context.log);

        QStringList story;
        const StartUp::BeforeLogOn before = step.beforeLogOn();
        EXPECT_FALSE(before.foldersMissing);
        if (before.exitCode) {
            story << QStringLiteral("ends %1").arg(*before.exitCode);
        } else {
            DezConnection& connection = context.connection;
            story << logOnText(before.logOn, connection);
            // The window's part: the dialog's log-on at once, or the person at the dialog.
            if (before.logOn == LogOnWay::AtOnce)
                context.logOnAtOnce(connection.currUser, connection.currPassword, connection.currServer);
            else if (setup.contains("connects"))
                context.logOnAtOnce(connection.currUser, instance.password(), connection.currServer);
            story << afterText(step.afterLogOn(), context);
            EXPECT_EQ(context.flags.pAutomatika, c.commandFile != nullptr)
                << "a command file runs unattended";
        }
        EXPECT_EQ(story.join("; "), QString::fromUtf8(c.expected).replace("DB", db));
        const bool failedLogOn = story.last() == u"ends 2";
        EXPECT_EQ(start.log().contains("Prijava ZULA@" + db + " ni uspela"), failedLogOn)
            << start.log().toStdString();
        EXPECT_TRUE(dialogs->calls().empty()) << dialogs->texts().join(" | ").toStdString();
    }
}

// A missing save folder: a person is asked and may decline (the settings page then shows, the start-up goes
// on); an unattended start creates it.
TEST(StartUp, AMissingFolderIsCreatedOrLeftToTheSettingsPage) {
    TestInstance instance(TestInstance::standardScripts());
    {
        Start start(instance, "ni/");
        zu::test::ScopedDialogs dialogs;
        dialogs->answer(zu::mrNo);
        DezContext context;
        DatasetRegistry registry;
        StartUp step(context, registry, true);
        const StartUp::BeforeLogOn before = step.beforeLogOn();
        EXPECT_TRUE(before.foldersMissing);
        EXPECT_FALSE(before.exitCode.has_value());
        EXPECT_EQ(before.logOn, LogOnWay::Dialog);
        EXPECT_TRUE(dialogs->saw("Direktorij " + start.dir + "ni/ ne obstaja!"));
        EXPECT_FALSE(QDir(start.dir + "ni").exists());
    }
    {
        Start start(instance, "ni/");
        DezContext context{CallParameters({"REFRESH", "KA100"})};
        DatasetRegistry registry;
        StartUp step(context, registry, false);
        RunLog::UnattendedScope unattended(context.log);
        const StartUp::BeforeLogOn before = step.beforeLogOn();
        EXPECT_FALSE(before.foldersMissing);
        EXPECT_EQ(before.logOn, LogOnWay::AtOnce);
        EXPECT_TRUE(QDir(start.dir + "ni").exists());
    }
}

// The unattended run serves every installation; one whose schema names cannot be used fails the run, and
// the exit code says so although every line went well.
TEST(StartUp, AnInstallationThatCannotBeServedFailsTheRun) {
    TestInstance instance(TestInstance::standardScripts());
    instance.run(QStringLiteral("CREATE USER ZULA_1 IDENTIFIED BY z1;\n"
                                "GRANT CONNECT TO ZULA_1;\n"
                                "INSERT INTO ARDA_UTIL.ARDA_INSTALATIONS VALUES "
                                "('I1','ZULA_1','z1','RARIVE_1','r1','%1',1,'OK');\n"
                                "INSERT INTO ARDA_UTIL.ARDA_INSTALATIONS VALUES "
                                "('I2','ZULA 2','z2','RARIVE_2','r2','%1',2,'OK');\n"
                                "COMMIT;\n")
                     .arg(instance.name()));
    Start start(instance, QString());
    zu::test::writeFileBytes(start.dir + "vecInstalacij", instance.name().toUtf8() + "=TRUE\n");
    zu::test::writeFileBytes(start.dir + "MU_ukazi.txt", "CONNECT ZULA 2 XXXXXS\nREFRESH T\n");
    QStringList served;
    DatasetRegistry registry;
    registry.setGeneral(
        [&served](DezContext& c, const DatasetItem& item) {
            served << c.connection.currUser + u' ' + item.name;
            return TransferResult{};
        },
        {});
    DezContext context{CallParameters({u'@' + start.dir + "MU_ukazi.txt", instance.name()})};
    StartUp step(context, registry, false);
    RunLog::UnattendedScope unattended(context.log);
    ASSERT_EQ(step.beforeLogOn().logOn, LogOnWay::AtOnce);
    ASSERT_TRUE(context.logOnAtOnce(context.connection.currUser, context.connection.currPassword,
                                    context.connection.currServer));
    ASSERT_TRUE(step.afterLogOn().runList);
    std::vector<bool> connects;
    EXPECT_EQ(step.runList([&connects](bool connected) { connects.push_back(connected); }), 1);
    EXPECT_EQ(served, QStringList{"ZULA_1 T"});
    EXPECT_EQ(connects, std::vector<bool>{true});
    EXPECT_TRUE(start.log("DEZ_ZULA.LOG").contains("Instalacija 2 je izpuščena"))
        << "the log of ZULA's installation";
}
