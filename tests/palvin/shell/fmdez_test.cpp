/*
 * Drives the main window TfmDEZ through its widgets, found by object name, and checks pages,
 * settings, log-on and runs that end by themselves. Showing the window starts the log-on or the
 * command list from the event loop, so those tests call show() and then wait with waitFor(). A
 * modal dialog blocks the code that opened it; what is to happen inside is therefore queued on a
 * timer beforehand. Stub transfers are put into the registry before the window is built, and the
 * settings file lies in a temporary folder named by ZURODUD_INI.
 */
#include "ground/inifile.h"
#include "ground/kript.h"
#include "palvin/shell/dezsettings.h"
#include "palvin/shell/helptexts.h"
#include "palvin/shell/paths.h"
#include "palvin/shell/ui/fmdez.h"
#include "shared/connecton.h"
#include "shared/qtdialogs.h"
#include "support/qtprinters.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zu::palvin;
using zu::test::TestInstance;

namespace {

// The registry belongs to the fixture and not to the test body, so it outlives each window that
// was given a reference to it.
class Window : public ::testing::Test {
protected:
    Window() { qputenv("ZURODUD_INI", QDir(dir.path()).filePath("ZURODUD.INI").toLocal8Bit()); }
    // Reports a missing widget by its name. It has to return a value, so it cannot use an ASSERT,
    // and the caller gets the null pointer.
    template <typename T> T* find(TfmDEZ& w, const char* name) {
        T* child = w.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QTemporaryDir dir;
    DatasetRegistry registry;
};

} // namespace

TEST_F(Window, MenusPagesAndHelp) {
    // Only the refresh is given and the preparation is left empty, so of the two SKS menu items
    // just mnOsvSKS may become available.
    registry.add("SKS", [](DezContext&, const DatasetItem&) { return TransferResult{}; }, {});
    TfmDEZ w(CallParameters{}, registry);
    EXPECT_TRUE(w.windowTitle().startsWith("OSVEŽEVANJE TABEL"));
    QStringList menus;
    for (QAction* a : find<QMenuBar>(w, "MainMenu1")->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"Prijava/Nastavitev", "Osveževanje", "Priprava", "Pomoč", "Konec"}));
    EXPECT_FALSE(find<QMenu>(w, "mnOsvezevanje")->isEnabled()) << "until logged on";
    EXPECT_FALSE(find<QMenu>(w, "mnPriprava")->isEnabled());
    // Stands in for a log-on, which would open the two menus; no database is needed for this test.
    w.enableTransferMenus(true);
    EXPECT_TRUE(find<QMenu>(w, "mnOsvezevanje")->isEnabled());

    EXPECT_TRUE(find<QAction>(w, "mnOsvSKS")->isEnabled());
    EXPECT_EQ(find<QAction>(w, "mnOsvSKS")->text(), "Skupni šifranti");
    // The menus are open by now, so these items are disabled for a reason of their own: nothing is
    // registered for them. The tool tip tells the user so.
    for (const char* name : {"mnPrSKS", "mnOsvSplosne", "mnPrStruktura", "mnOsv023"}) {
        EXPECT_FALSE(find<QAction>(w, name)->isEnabled()) << name;
        EXPECT_EQ(find<QAction>(w, name)->toolTip(), "Ni še na voljo") << name;
    }
    EXPECT_FALSE(find<QAction>(w, "mnPrMasterDetail")->isVisible());

    auto* pages = find<QTabWidget>(w, "pcDEZ");
    // Asked relative to the window, because the window is never shown here and plain isVisible()
    // would be false in any case.
    EXPECT_FALSE(pages->tabBar()->isVisibleTo(&w)) << "tabs hidden";
    EXPECT_EQ(w.currentPageName(), "TabNull");
    find<QAction>(w, "mnOsvSKS")->trigger();
    EXPECT_EQ(w.currentPageName(), "tabOsveziSKS");
    find<QAction>(w, "mnPomoc")->trigger();
    EXPECT_EQ(w.currentPageName(), "tabHelp");
    // The limit only separates a loaded help text from an empty or broken one; the words that
    // matter are looked for below.
    for (const char* memo : {"meKlic", "mePriprava", "meOsvezi"})
        EXPECT_GT(find<QPlainTextEdit>(w, memo)->toPlainText().size(), 300) << memo;
    const QString klic = find<QPlainTextEdit>(w, "meKlic")->toPlainText();
    for (const char* part : {"IZHODNE KODE", "XXXXXS", "/OZNAKA_UKAZ", "REPLIKACIJA", "LARGERB"})
        EXPECT_TRUE(klic.contains(QString::fromUtf8(part))) << part;
    // The pages exist even for transfers that are not available yet.
    for (const char* page :
         {"tabOsSplosno", "tabOsveziParametri", "TabOsvezi023", "tabPrSplosne", "tabPripr023"})
        EXPECT_NE(w.page(page), nullptr) << page;
}

// "Po&moč" of the message dialog opens the help texts over the dialog; the question is answered after.
TEST_F(Window, TheMessageDialogsHelpButtonShowsTheHelp) {
    TfmDEZ w(CallParameters{}, registry);
    // Puts the real Qt dialogs in place. The previous ones are kept and put back before the
    // checks, so that later tests are not affected.
    std::unique_ptr<zu::Dialogs> previous = zu::installDialogs(std::make_unique<zu::QtDialogs>());
    QString shown;
    // Fires once messageDialog() below runs its own event loop; without the timer nobody could
    // press a button while that call blocks.
    QTimer::singleShot(0, [&shown] {
        auto* form = qobject_cast<zu::TMessageForm*>(QApplication::activeModalWidget());
        if (!form) return;
        // Queued before the click on Help, because that click does not return until the help
        // window is closed. The inner timer then runs inside the loop of the help window.
        QTimer::singleShot(0, [&shown] {
            QWidget* help = QApplication::activeModalWidget();
            if (!help || help->objectName() != "fmPomoc") return;
            shown = help->findChild<QPlainTextEdit*>("meOsvezi")->toPlainText();
            help->close();
        });
        // Button 8 opens the help and button 0 is Yes. The second click is reached only after the
        // help has closed, which shows that the question was still waiting for its answer.
        form->button(8)->click();
        form->button(0)->click();
    });
    const int answer = zu::messageDialog("Nadaljujem?", zu::DlgKind::Warning, zu::mbYesNo | zu::mbHelp);
    zu::installDialogs(std::move(previous));
    EXPECT_EQ(answer, zu::mrYes);
    EXPECT_EQ(shown, helpOsvezevanje());
}

TEST_F(Window, SettingsPageSavesFoldersAndPasswords) {
    TfmDEZ w(CallParameters{}, registry);
    find<QAction>(w, "mnNastavitev")->trigger();
    ASSERT_EQ(w.currentPageName(), "tabNastavi");
    // Without a settings file the page proposes the default folder.
    EXPECT_EQ(find<QLineEdit>(w, "edNPot")->text(), defaultSaveDir());

    // The two folders end in different separators. Both forms must be accepted, and neither folder
    // exists yet, so saving has to ask.
    const QString save = dir.filePath("dez/"), log = dir.filePath("log\\");
    find<QLineEdit>(w, "edNPot")->setText(save);
    find<QLineEdit>(w, "edNPotLog")->setText(log);
    find<QLineEdit>(w, "edOwner")->setText("ZULA");
    find<QLineEdit>(w, "edNGeslo2")->setText("nocni24");
    zu::test::ScopedDialogs dialogs;
    // Refusing the first folder ends the saving as a whole: no settings file appears and the page
    // stays open for a correction.
    dialogs->answer(zu::mrNo);
    find<QPushButton>(w, "btNShrani")->click();
    EXPECT_FALSE(QFile::exists(zu::settingsFilePath())) << "no folder, nothing saved";
    EXPECT_EQ(w.currentPageName(), "tabNastavi");

    // One answer for each missing folder.
    dialogs->answer(zu::mrYes).answer(zu::mrYes);
    find<QPushButton>(w, "btNShrani")->click();
    EXPECT_TRUE(QDir(save).exists());
    EXPECT_TRUE(QDir(dir.filePath("log")).exists());
    EXPECT_EQ(w.currentPageName(), "TabNull");
    const zu::IniFile ini = zu::settingsFile();
    EXPECT_EQ(ini.readString("DEZ", "CURR_SAVE_DIR"), save);
    EXPECT_EQ(ini.readString("DEZ", "CURR_OWNER"), "ZULA");
    // The plain entry holds only a filler. The password itself is read back through
    // builtInPassword(), which returns it in upper case: nocni24 comes back as NOCNI24.
    EXPECT_EQ(ini.readString("DEZ", "CURR_PASSWORD"), "xxxxx");
    EXPECT_EQ(builtInPassword(ini, 2), "NOCNI24");
    EXPECT_EQ(w.context().folders.currSaveDir, save);

    // "*" keeps a saved password, an emptied edit clears it.
    find<QAction>(w, "mnNastavitev")->trigger();
    // The edit shows a star in place of the saved password, so saving the page without touching it
    // must not store the star as the new password.
    EXPECT_EQ(find<QLineEdit>(w, "edNGeslo2")->text(), "*");
    EXPECT_EQ(find<QLineEdit>(w, "edNGeslo1")->text(), "");
    find<QLineEdit>(w, "edNGeslo1")->setText("prvo");
    find<QPushButton>(w, "btNShrani")->click();
    // The same ini object is asked again after further saves, so it has to give the present
    // content of the file and not that of its creation.
    EXPECT_EQ(builtInPassword(ini, 1), "PRVO");
    EXPECT_EQ(builtInPassword(ini, 2), "NOCNI24");
    find<QAction>(w, "mnNastavitev")->trigger();
    find<QLineEdit>(w, "edNGeslo2")->clear();
    find<QPushButton>(w, "btNShrani")->click();
    EXPECT_EQ(builtInPassword(ini, 2), "");
}

namespace {

// A run state whose folders exist and whose log-on values name an instance.
void writeSettings(const QTemporaryDir& dir, const TestInstance& instance, const QString& user) {
    // Save and log folder are the temporary folder, which exists, so no question about creating
    // them gets in the way. No password is written: a test that needs one saves it itself.
    zu::IniFile ini = zu::settingsFile();
    ini.writeString("DEZ", "CURR_USER", user);
    ini.writeString("DEZ", "CURR_SERVER", instance.name());
    ini.writeString("DEZ", "CURR_SAVE_DIR", dir.path() + "/");
    ini.writeString("DEZ", "CURR_DIR_LOG", dir.path() + "/");
}

// Runs act once the modal log-on dialog is up.
void whenLogOnDialogShows(std::function<void(zu::TfmConnectOn&)> act) {
    // Call it before the window is shown. As long as another window or none is modal, it tries
    // again every 10 ms. The action is copied into each timer, but what it refers to must live
    // until it has run.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<zu::TfmConnectOn*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, [act] { whenLogOnDialogShows(act); });
            return;
        }
        act(*dialog);
    });
}

// Keeps the event loop going while it waits, since the window does its work there. After 20
// seconds it gives up; the condition is asked once more at the end, so the result is the current
// state.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QTest::qWait(20);
    return done();
}

} // namespace

TEST_F(Window, InteractiveStartLogsOnThroughTheDialog) {
    TestInstance instance(TestInstance::standardScripts());
    writeSettings(dir, instance, "zula");
    zu::test::ScopedDialogs dialogs;
    TfmDEZ w(CallParameters{}, registry);
    whenLogOnDialogShows([&](zu::TfmConnectOn& d) {
        // User and database come filled in from the settings; only the password is left to type.
        EXPECT_EQ(d.windowTitle(), "Connect");
        EXPECT_EQ(d.edUser->text(), "zula");
        EXPECT_EQ(d.cbDatabases->currentText(), instance.name());
        d.edPassword->setText(instance.password());
        d.btConnect->click();
    });
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.context().connection.connected(); }));
    EXPECT_TRUE(find<QMenu>(w, "mnOsvezevanje")->isEnabled());
    EXPECT_TRUE(w.windowTitle().endsWith("       " + instance.name())) << w.windowTitle().toStdString();
    // The dialog path makes the same probe for the bookkeeping table as an unattended log-on.
    EXPECT_TRUE(w.context().record.p_dezShrani) << "the bookkeeping table was found";
    EXPECT_EQ(w.context().scope.currUserAsZula, "ZULA");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(Window, ClosingTheLogOnDialogEndsTheProgram) {
    TestInstance instance(TestInstance::standardScripts());
    writeSettings(dir, instance, "zula");
    TfmDEZ w(CallParameters{}, registry);
    whenLogOnDialogShows([](zu::TfmConnectOn& d) { d.btExit->click(); });
    // The log-on starts only now, so the action on the dialog had to be queued first.
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    // Leaving the dialog is a decision of the user and no failure, unlike the exit code 2 of an
    // unattended run that cannot log on.
    EXPECT_EQ(w.exitCode(), 0);
}

TEST_F(Window, SingleCommandWithoutADisplayLogsOnWithTheSavedPassword) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    writeSettings(dir, instance, "ZULA");
    zu::IniFile ini = zu::settingsFile();
    ini.writeString("ZURODUD", "CURR_SHRANI", "NIB9");
    // Saved under the same database and user that writeSettings() put into the settings, as the
    // log-on looks the password up by them.
    zu::TKript::shraniGeslo(ini, instance.name(), "ZULA", "ZULA", instance.password());
    QStringList refreshed;
    TfmDEZ* running = nullptr;
    std::vector<bool> logOnEnabled;
    registry.setGeneral(
        [&](DezContext& c, const DatasetItem& i) {
            refreshed << i.name + "@" + c.connection.currServer;
            // Looks at the menu in the middle of the run, when a new log-on would take the session
            // away from the list. The pointer is set only after the window is built.
            if (running) logOnEnabled.push_back(running->findChild<QAction*>("mnPrijava")->isEnabled());
            return TransferResult{};
        },
        {});
    // The command stands directly in the call parameters and not in a file. personPresent = false
    // means that no dialog may be opened to ask for something.
    TfmDEZ w(CallParameters(QStringList{"REFRESH", "KA100,KA200"}), registry, {.personPresent = false});
    running = &w;
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); })) << "the run ends by itself";
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_EQ(refreshed, (QStringList{"KA100@" + instance.name(), "KA200@" + instance.name()}));
    EXPECT_EQ(logOnEnabled, (std::vector<bool>{false, false})) << "no log-on while the list runs";
    // From here the handler must not look into the first window, as the next run belongs to
    // another one.
    running = nullptr;

    // Without a saved password there is nobody to ask: the run ends with the log-on's exit code.
    zu::TKript::shraniGeslo(ini, instance.name(), "ZULA", "ZULA", "");
    refreshed.clear();
    TfmDEZ again(CallParameters(QStringList{"REFRESH", "KA100"}), registry, {.personPresent = false});
    again.show();
    ASSERT_TRUE(waitFor([&] { return !again.isVisible(); }));
    // The same exit code as for a failed CONNECT in a command file, and the list is not started:
    // nothing was refreshed.
    EXPECT_EQ(again.exitCode(), 2);
    EXPECT_TRUE(refreshed.isEmpty());
    EXPECT_TRUE(QString::fromLocal8Bit(zu::test::readFileBytes(dir.filePath("ARDA_SYS.LOG")))
                    .contains("NEDOVOLJEN DOSTOP"));
}

TEST_F(Window, MultiInstallationRunServesEveryInstallation) {
    TestInstance instance(TestInstance::standardScripts());
    // The second installation is inserted first, so the order of the run can come only from the
    // index column: 1 before 2.
    instance.run(QStringLiteral("CREATE USER ZULA_1 IDENTIFIED BY z1;\nCREATE USER ZULA_2 IDENTIFIED BY z2;\n"
                                "GRANT CONNECT TO ZULA_1, ZULA_2;\n"
                                "INSERT INTO ARDA_UTIL.ARDA_INSTALATIONS VALUES "
                                "('I2','ZULA_2','z2','RARIVE_2','r2','%1',2,'OK');\n"
                                "INSERT INTO ARDA_UTIL.ARDA_INSTALATIONS VALUES "
                                "('I1','ZULA_1','z1','RARIVE_1','r1','%1',1,'OK');\n"
                                "COMMIT;\n")
                     .arg(instance.name()));
    zu::IniFile ini = zu::settingsFile();
    setBuiltInPassword(ini, 2, instance.password());
    // Lists databases that hold several installations. The entry with the name of this instance
    // switches the mode on; TRUE may be written in either case.
    zu::test::writeFileBytes(dir.filePath("vecInstalacij"),
                             "DRUGA=TRUE\n" + instance.name().toUtf8() + "=true\n");
    // CONNECT names saved password 2 and the database of the first call parameter. The passwords
    // of ZULA_1 and ZULA_2 come from the table of installations and are not in the file.
    zu::test::writeFileBytes(dir.filePath("MU_ukazi.txt"),
                             "# vse instalacije\nCONNECT ZULA 2 XXXXXS\nREFRESH T\n");
    QStringList seen;
    registry.setGeneral(
        [&](DezContext& c, const DatasetItem& i) {
            // User, replaced schema and log file name in one text, so a pass that mixes two
            // installations would show at once.
            seen << c.connection.currUser + " " + c.scope.zamenjave("from zula." + i.name) + " " +
                        QFileInfo(c.log.logFile()).fileName();
            return TransferResult{};
        },
        {});
    TfmDEZ w(CallParameters(
                 QStringList{"@" + dir.filePath("MU_ukazi.txt"), instance.name(), "", "", dir.path() + "/"}),
             registry, {.personPresent = false});
    w.show();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.exitCode(), 0);
    // One REFRESH line gives two entries, since the whole list runs once for each installation.
    EXPECT_EQ(seen,
              (QStringList{"ZULA_1 from ZULA_1.T DEZ_ZULA_1.LOG", "ZULA_2 from ZULA_2.T DEZ_ZULA_2.LOG"}));
}
