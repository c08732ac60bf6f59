// Kestor's main window and its shell windows, offscreen, against real embedded instances, with scripted
// messages: start-up and log-on, menus by connection, caption and version, log-on again and log-off,
// the settings window, "Gesla", About, the SQL display switch, the areas' registered windows, and the
// screenshot.
#include "db/oracle.h"
#include "ground/fileinfo.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "kestor/core/menus.h"
#include "kestor/core/rules.h"
#include "kestor/shell/fmabout.h"
#include "kestor/shell/fmactive.h"
#include "kestor/shell/fmgesla.h"
#include "kestor/shell/kestortest.h"
#include "kestor/shell/windowregistry.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace zu::kestor;
using zu::IniFile;
using zu::TKript;
using zu::test::onConnectDialog;
using zu::test::ScopedDialogs;
using zu::test::ScopedSettingsFile;
using zu::test::startMonitor;
using zu::test::TestInstance;
using zu::test::typeLogOn;

namespace {

// Runs the main window against a live instance and checks what the user gets: enabled items,
// caption, child windows, stored settings and messages. A test makes a TfmMonitor and calls
// startMonitor, which answers the modal log-on dialog from a timer and returns once start-up is
// over, whether or not the log-on succeeded. Later steps trigger menu items or click buttons and
// read back the session, the settings file or the collected dialog texts. The instance is shared
// by the suite; settings file and dialogs are fresh for each test. Windows that free themselves
// vanish only after the posted deferred deletes are sent.
class MonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts()
                                            << "resources/demo.sql"
                                            << "tests/fixtures/shared/logon.sql");
    }
    static void TearDownTestSuite() { db.reset(); }

    // Opens the file anew at each call, so a test that saves twice can compare what is stored
    // after each save.
    IniFile ini() const { return IniFile(settings.path()); }

    static std::unique_ptr<TestInstance> db;
    ScopedSettingsFile settings;
    ScopedDialogs dialogs;
};
std::unique_ptr<TestInstance> MonitorTest::db;

// A window of an area: it reads a user name on the session it was given at each activation, and the
// registry's test counts how often it was made.
class TfmProbe : public TKestorChild {
public:
    // The SQL is set before applySqlDisplay, which passes the session's display switch on to the
    // data set. The window keeps the state it was opened with, as the registry test checks.
    TfmProbe(KestorSession& session, const OpenWindow& openWindow, QWidget* parent = nullptr)
        : TKestorChild(session, openWindow, parent), quUsers(&session.osOracle) {
        setObjectName(QStringLiteral("fmProbe"));
        quUsers.SQL = {QStringLiteral("select username from dba_users where username = 'ZULA'")};
        applySqlDisplay({&quUsers});
        ++made;
    }
    // Closing first makes every activation run the query again, and the result is read into `user`
    // before the data set is closed. An empty `user` would mean that the window was never
    // activated or the query found nothing.
    void FormActivate() override {
        quUsers.Close();
        quUsers.Open();
        user = quUsers.Fields(0).AsString();
        quUsers.Close();
    }

    zu::db::TOracleDataSet quUsers;
    QString user;
    // Static, so it counts over all probes in the process; a test that uses it sets it to 0 first.
    static inline int made = 0;
};

// subWindowList returns the windows in creation order by default, so index 0 is the oldest probe.
// Frames around other widgets give a null cast and are left out.
QList<TfmProbe*> probes(const TfmMonitor& m) {
    QList<TfmProbe*> found;
    for (QMdiSubWindow* frame : m.mdiArea->subWindowList())
        if (auto* probe = dynamic_cast<TfmProbe*>(frame->widget())) found << probe;
    return found;
}

// Enabled states of the items and buttons that follow the connection.
QStringList enabledItems(const TfmMonitor& m) {
    QStringList names;
    for (const TMenuItemDef& def : monitorMenuItems())
        if (m.menuItem(def.name)->isEnabled()) names << def.name;
    for (const TToolButtonDef& def : monitorToolButtons())
        if (m.toolButton(def.name)->isEnabled()) names << def.name;
    return names;
}

} // namespace

TEST_F(MonitorTest, AnAdministratorGetsInAndTheMenusFollowTheConnection) {
    TfmMonitor m({"kestor"});
    EXPECT_EQ(m.windowTitle(), QStringLiteral("SQL ZURODUD/ADMINISTRATOR"));
    // These six items and two buttons work without a connection; the same list must come back
    // after the log-off.
    const QStringList offline = {"mnPrijavaNastavitve", "mnPrijava", "mnNastavitve", "mnSQLDebug",
                                 "mnOProgramu",         "mnIzhod",   "tbConnect",    "tbExit"};
    EXPECT_EQ(enabledItems(m), offline);
    // The items that only open a submenu have no window of their own and are left out of the
    // check.
    for (const TMenuItemDef& def : monitorMenuItems())
        if (!def.subMenu && !m.isAvailable(def.name)) {
            EXPECT_FALSE(m.menuItem(def.name)->isEnabled()) << def.name.toStdString();
            EXPECT_EQ(m.menuItem(def.name)->toolTip(), kNotYetAvailable) << def.name.toStdString();
        }
    EXPECT_TRUE(m.menuItem("mnSistem")->isVisible());
    for (const char* hidden : {"mnMonitoring", "mnAnalizaSistema", "mnBloki", "mnGesla", "mnShranjevanje"})
        EXPECT_FALSE(m.menuItem(hidden)->isVisible()) << hidden;

    ASSERT_TRUE(startMonitor(m, typeLogOn("Adminko", "geslo", db->name())));
    EXPECT_TRUE(m.session().osOracle.Connected());
    const QString date = zu::TIFileInfo(QCoreApplication::applicationFilePath()).aiFileDateString();
    // The caption is the fixed title, then version and file date, then user and database. User and
    // database appear only after the log-on, and the user name keeps the case it was typed in.
    EXPECT_EQ(m.windowTitle(), "SQL ZURODUD/ADMINISTRATOR     Ver." ZU_PROJECT_VERSION " (" + date +
                                   ")     (Adminko@" + db->name() + ")");
    EXPECT_EQ(m.session().current.currUser, QStringLiteral("Adminko"));
    EXPECT_EQ(m.session().current.logUser, QStringLiteral("Adminko"));
    EXPECT_EQ(m.session().current.oracleVersionDod, QStringLiteral("."))
        << "third character of the instance's 10.2.0";
    // Compared with the offline list the connection adds mnOdjava, mnPravice, mnAnalize and
    // mnSplosno. Items still without a window stay disabled even now.
    const QStringList online = {"mnPrijavaNastavitve", "mnPrijava", "mnOdjava",  "mnNastavitve",
                                "mnSQLDebug",          "mnPravice", "mnAnalize", "mnSplosno",
                                "mnOProgramu",         "mnIzhod",   "tbConnect", "tbExit"};
    EXPECT_EQ(enabledItems(m), online);
    EXPECT_FALSE(m.menuItem("mnGesla")->isVisible()) << "Adminko is no piece of ZULA,ARDA_UTIL";

    m.menuItem("mnOdjava")->trigger();
    EXPECT_FALSE(m.session().osOracle.Connected());
    EXPECT_EQ(enabledItems(m), offline);

    // Log on again: the dialog opens with an empty password; a failed attempt leaves no connection.
    m.session().current.currPassword = QStringLiteral("geslo");
    // The starting text differs from an empty string, so the check below also fails if the dialog
    // never appeared.
    QString shownPassword = QStringLiteral("not seen");
    // The answer has to be prepared before the click: the dialog is modal, so the click returns
    // only after it has closed. The wrong password leaves it open, and onConnectDialog then leaves
    // it through its exit button.
    onConnectDialog([&](zu::TfmConnectOn& d) {
        shownPassword = d.edPassword->text();
        typeLogOn("adminko", "wrong", db->name())(d);
    });
    m.toolButton("tbConnect")->click();
    EXPECT_EQ(shownPassword, QString());
    EXPECT_FALSE(m.session().osOracle.Connected());
    EXPECT_EQ(m.session().current.oracleVersionDod, QStringLiteral("0"));
    EXPECT_TRUE(m.windowTitle().endsWith("(Adminko@" + db->name() + ")"));
    // Comparing the whole list shows that the first log-on and the log-off gave no message either.
    EXPECT_EQ(dialogs->texts(),
              QStringList{"NEDOVOLJEN DOSTOP\n\nORA-01017: invalid username/password; logon denied"});

    // Performance is enabled also without a connection once it has its window.
    const auto& items = monitorMenuItems();
    const auto performance = std::find_if(items.begin(), items.end(),
                                          [](const TMenuItemDef& d) { return d.name == "mnPerformance"; });
    ASSERT_NE(performance, items.end());
    EXPECT_FALSE(performance->needsConnection);
}

TEST_F(MonitorTest, ARefusedUserEndsTheProgramLoggedOff) {
    TfmMonitor m({"kestor"});
    // startMonitor returns true here as well: start-up counts as over when the refused log-on has
    // ended, so the outcome has to be read from the session.
    ASSERT_TRUE(startMonitor(m, typeLogOn("navaden", "geslo", db->name())));
    EXPECT_FALSE(m.session().osOracle.Connected());
    EXPECT_FALSE(m.isVisible()) << "no connection after the first log-on: the main window closes";
    EXPECT_EQ(dialogs->texts(),
              QStringList{"NEDOVOLJEN DOSTOP\n\nUporabnik navaden nima pravice za dostop."});
}

// The first main window lives in an inner block, so it is gone before the file is read and the
// second one starts. What the second one knows can then only come from the settings file.
TEST_F(MonitorTest, SavedSettingsAndPasswordAreUsedAtTheNextStart) {
    {
        TfmMonitor m({"kestor"});
        ASSERT_TRUE(startMonitor(m, typeLogOn("zula", "test", db->name())));
        EXPECT_TRUE(m.menuItem("mnGesla")->isVisible());
        TfmActive* active = m.mnNastavitveClick();
        EXPECT_EQ(active->windowTitle(), QStringLiteral("Active Parameters"));
        EXPECT_EQ(active->cbUsers->currentText(), QStringLiteral("zula"));
        QStringList users;
        for (int i = 0; i < active->cbUsers->count(); ++i)
            users << active->cbUsers->itemText(i);
        EXPECT_TRUE(users.contains("ZULA") && users.contains("ADMINKO")) << users.join(",").toStdString();
        QStringList sorted = users;
        sorted.sort();
        EXPECT_EQ(users, sorted);
        EXPECT_EQ(active->cbBaseUser->count(), users.size());
        EXPECT_GE(active->cbRoles->findText("DBA"), 0);
        EXPECT_EQ(active->edServer->text(), db->name());
        EXPECT_EQ(active->edOrder->text(), QStringLiteral("SID"));
        EXPECT_FALSE(active->cbShraniGeslo->isChecked());

        // QPointer turns null when the window is deleted, which a raw pointer could not show.
        QPointer<TfmActive> alive = active;
        active->edServer->clear();
        // The text is typed key by key because the change to capitals is expected of typed input;
        // the field must end up with the same name as before.
        QTest::keyClicks(active->edServer, db->name().toLower());
        EXPECT_EQ(active->edServer->text(), db->name()) << "typed letters become capitals";
        active->edTraceDisk->clear();
        // Two letters go in and one capital stays, so the field takes a single character.
        QTest::keyClicks(active->edTraceDisk, "ef");
        EXPECT_EQ(active->edTraceDisk->text(), QStringLiteral("E"));
        active->edOrder->setText("USERNAME DESC, SID");
        active->cbShraniGeslo->setChecked(true);
        // The counter is made right before the click so that it sees only this save. Where
        // counting is not available the check is skipped.
        zu::test::FileRewriteCounter rewrites(settings.path());
        active->btSave->click();
        if (rewrites.available()) {
            EXPECT_EQ(rewrites.count(), 1) << "the settings and the password in one rewrite";
        }
        // No event loop runs here that would handle a deleteLater, so the pending deletes are sent
        // by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "the window closes and frees itself";
        EXPECT_EQ(m.session().current.currShrani, QStringLiteral("NIB9"));
        EXPECT_EQ(m.session().current.currTraceDisk, QStringLiteral("E"));
    }
    // CURR_PASSWORD holds only a filler. The password itself is read back through TKript under the
    // server and user name, and comes out in capitals although "test" was typed.
    EXPECT_EQ(ini().readString("ZURODUD", "CURR_PASSWORD"), QStringLiteral("xxxxx"));
    EXPECT_EQ(ini().readString("ZURODUD", "CURR_SERVER"), db->name());
    EXPECT_EQ(ini().readString("ZURODUD", "CURR_SESSION_ORDER"), QStringLiteral("USERNAME DESC, SID"));
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ZULA"), QStringLiteral("TEST"));

    TfmMonitor next({"kestor"});
    // Checked before any dialog is shown: the constructor alone has loaded the saved values.
    EXPECT_EQ(next.session().current.currPassword, QStringLiteral("TEST"));
    EXPECT_EQ(next.session().current.currSessionOrder, QStringLiteral("USERNAME DESC, SID"));
    QString shown;
    // Nothing is typed this time, so the log-on succeeds only if the dialog was filled from the
    // saved settings. Capturing `shown` by reference works because startMonitor waits until the
    // dialog has been answered.
    ASSERT_TRUE(startMonitor(next, [&](zu::TfmConnectOn& d) {
        shown = d.edUser->text() + "/" + d.edPassword->text() + "@" + d.cbDatabases->currentText();
        d.btConnect->click();
    }));
    EXPECT_EQ(shown, "zula/TEST@" + db->name());
    EXPECT_TRUE(next.session().osOracle.Connected());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join("|").toStdString();
}

TEST_F(MonitorTest, SavingAnotherUserDoesNotStoreTheSessionsPasswordUnderItsName) {
    TfmMonitor m({"kestor"});
    ASSERT_TRUE(startMonitor(m, typeLogOn("zula", "test", db->name())));
    TfmActive* active = m.mnNastavitveClick();
    active->cbUsers->setCurrentText("RARIVE");
    // The order text ends up in a query, so only a plain order is accepted. This one is refused
    // with one message that quotes it, and SID is used in the session and in the file.
    active->edOrder->setText("SID; drop user zula");
    active->cbShraniGeslo->setChecked(true);
    active->btSave->click();
    EXPECT_EQ(m.session().current.currUser, QStringLiteral("RARIVE"));
    EXPECT_EQ(ini().readString("ZURODUD", "CURR_USER"), QStringLiteral("RARIVE"));
    // The password of the session belongs to zula, so it is stored under ZULA even though RARIVE
    // is the user being saved; RARIVE gets no entry.
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "RARIVE"), QString());
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ZULA"), QStringLiteral("TEST"));
    EXPECT_EQ(m.session().current.currSessionOrder, QStringLiteral("SID"));
    EXPECT_EQ(ini().readString("ZURODUD", "CURR_SESSION_ORDER"), QStringLiteral("SID"));
    ASSERT_EQ(dialogs->texts().size(), 1);
    EXPECT_TRUE(dialogs->texts()[0].contains("SID; drop user zula"));
}

TEST_F(MonitorTest, SqlDisplayReachesTheWindowsOpenedAfterwards) {
    TfmMonitor m({"kestor"});
    ASSERT_TRUE(startMonitor(m, typeLogOn("zula", "test", db->name())));
    m.menuItem("mnSQLDebug")->trigger();
    EXPECT_TRUE(m.session().current.debugFlag);
    TfmActive* shown = m.mnNastavitveClick();
    // Both list queries are shown with their line breaks, as the window runs them while it opens.
    EXPECT_TRUE(dialogs->saw("select username from dba_users\n order by username"));
    EXPECT_TRUE(dialogs->saw("select role from dba_roles\n  order by role"));

    m.menuItem("mnSQLDebug")->trigger();
    EXPECT_FALSE(m.session().current.debugFlag);
    // Emptied so that the check below covers only the window opened with the display off. Its user
    // list is still filled, so its queries ran without being shown.
    dialogs->clear();
    TfmActive* quiet = m.mnNastavitveClick();
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_TRUE(quiet->cbUsers->count() > 0);
    // The window opened with the display on keeps it when it becomes active again.
    m.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(shown->parentWidget()));
    EXPECT_TRUE(dialogs->saw("select username from dba_users"));
}

TEST_F(MonitorTest, GeslaSetsTheThreeSchemaPasswords) {
    // Stored before the main window is made: ZULA gets a password, ARDA_UTIL none, and "*" for
    // RARIVE keeps what is there, which is nothing.
    TKript::shraniGesla(db->name(), "zula-geslo", "", "*");
    TfmMonitor m({"kestor"});
    ASSERT_TRUE(startMonitor(m, typeLogOn("Zula", "test", db->name())));
    ASSERT_TRUE(m.menuItem("mnGesla")->isVisible());
    TfmGesla* gesla = m.mnGeslaClick();
    EXPECT_TRUE(gesla->isWindow());
    EXPECT_TRUE(gesla->isVisible());
    EXPECT_EQ(gesla->windowTitle(), QStringLiteral("Gesla"));
    EXPECT_EQ(gesla->instance(), db->name());
    // A stored password is shown only as "*", an absent one as an empty field, so the real text
    // never reaches the window.
    EXPECT_EQ(gesla->edZula->text(), QStringLiteral("*"));
    EXPECT_EQ(gesla->edArdautil->text(), QString());
    EXPECT_EQ(gesla->edRarive->text(), QString());
    EXPECT_EQ(gesla->edZula->echoMode(), QLineEdit::Password);
    gesla->edArdautil->setText("novo");
    // Saving treats the fields one by one: "*" leaves ZULA alone, "novo" is stored in capitals as
    // NOVO, and the empty field leaves RARIVE without a password.
    gesla->BitBtn1->click();
    EXPECT_FALSE(gesla->isVisible());
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ZULA"), QStringLiteral("ZULA-GESLO")) << "'*' keeps it";
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ARDA_UTIL"), QStringLiteral("NOVO"));
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "RARIVE"), QString());

    TfmGesla* again = m.mnGeslaClick();
    EXPECT_NE(again, gesla);
    // An emptied field is different from an untouched one: it removes the stored password, while
    // ARDA_UTIL keeps its own.
    again->edZula->clear();
    again->BitBtn1->click();
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ZULA"), QString()) << "emptied: cleared";
    EXPECT_EQ(TKript::vzemiGeslo(ini(), db->name(), "ARDA_UTIL"), QStringLiteral("NOVO"));
}

TEST_F(MonitorTest, TwoAboutWindowsLiveIndependently) {
    TfmMonitor m({"kestor"});
    // SYS logs on as SYSDBA, hence the last argument. It gets no mnGesla item, just like Adminko.
    ASSERT_TRUE(startMonitor(m, typeLogOn("sys", "test", db->name(), true)));
    EXPECT_EQ(m.session().osOracle.UserName(), QStringLiteral("SYS"));
    EXPECT_FALSE(m.menuItem("mnGesla")->isVisible());
    m.menuItem("mnOProgramu")->trigger();
    m.menuItem("mnOProgramu")->trigger();
    // This list is a copy of raw pointers and does not notice deletions, so the two windows are
    // followed through QPointers.
    const auto about = m.mdiArea->subWindowList();
    ASSERT_EQ(about.size(), 2);
    QPointer<TfmAbout> first = qobject_cast<TfmAbout*>(about[0]->widget());
    QPointer<TfmAbout> second = qobject_cast<TfmAbout*>(about[1]->widget());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(first->laTitle->text(), QStringLiteral("DUZ ARODODIRARADU/ZERIZEZ "));
    EXPECT_EQ(first->laTitle->font().pixelSize(), 16);
    EXPECT_EQ(first->btZapri->text(), QStringLiteral("&Zapri"));
    first->btZapri->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(m.mdiArea->subWindowList().size(), 1);

    // Closing the main window takes the children along and asks nothing.
    m.mnNastavitveClick();
    m.menuItem("mnIzhod")->trigger();
    EXPECT_FALSE(m.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The second About window was never closed by itself, so its deletion shows that leaving the
    // program takes it along.
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(m.mdiArea->subWindowList().isEmpty());
}

TEST_F(MonitorTest, BackupParameterEndsTheProgramAfterTheLogOn) {
    // The parameter is read in the constructor, so the flag is set before the log-on. No backup
    // window is registered here, and the program still ends by itself afterwards.
    TfmMonitor m({"kestor", "-b"});
    EXPECT_TRUE(m.session().current.lBackupForce);
    ASSERT_TRUE(startMonitor(m, typeLogOn("system", "test", db->name())));
    EXPECT_FALSE(m.isVisible());
}

TEST_F(MonitorTest, AnAreasRegisteredWindowsOpenFromTheirItemsAndTheOthersStayUnavailable) {
    // The two items differ in their connection rule: mnSistem needs a connection, mnPerformance
    // does not. Using the same window class for both leaves that rule as the only difference.
    WindowRegistry windows;
    windows.add<TfmProbe>("mnSistem");
    windows.add<TfmProbe>("mnPerformance");
    TfmProbe::made = 0;
    TfmMonitor m({"kestor"}, windows);

    // Registered: available, enabled as its item's connection rule says. Not registered: disabled
    // with "Ni še na voljo", also its tool button.
    for (const char* name : {"mnSistem", "mnPerformance"}) {
        EXPECT_TRUE(m.isAvailable(name)) << name;
        EXPECT_NE(m.menuItem(name)->toolTip(), kNotYetAvailable) << name;
    }
    EXPECT_FALSE(m.menuItem("mnSistem")->isEnabled()) << "needs a connection";
    EXPECT_FALSE(m.toolButton("tbSistem")->isEnabled());
    EXPECT_TRUE(m.menuItem("mnPerformance")->isEnabled()) << "also without a connection";
    // Items without a registered window keep the tooltip and stay disabled after the log-on too,
    // whatever their connection rule says.
    for (const char* name : {"mnUporabniki", "mnStorage", "mnInstalacija", "mnTabele", "mnShranjevanje"}) {
        EXPECT_FALSE(m.isAvailable(name)) << name;
        EXPECT_EQ(m.menuItem(name)->toolTip(), kNotYetAvailable) << name;
    }

    ASSERT_TRUE(startMonitor(m, typeLogOn("zula", "test", db->name())));
    EXPECT_TRUE(m.menuItem("mnSistem")->isEnabled());
    EXPECT_TRUE(m.toolButton("tbSistem")->isEnabled());
    for (const char* name : {"mnUporabniki", "mnStorage", "mnTabele"})
        EXPECT_FALSE(m.menuItem(name)->isEnabled()) << name;
    EXPECT_FALSE(m.toolButton("tbUserRoles")->isEnabled());
    EXPECT_FALSE(m.toolButton("tbStorage")->isEnabled());

    // The tool button opens the window on the main window's session, with the SQL display switch as it
    // stands; the item again gives a second window.
    m.menuItem("mnSQLDebug")->trigger();
    m.toolButton("tbSistem")->click();
    ASSERT_EQ(probes(m).size(), 1);
    TfmProbe* first = probes(m)[0];
    // Comparing addresses proves that the child works on the main window's own session and not on
    // a copy.
    EXPECT_EQ(&first->session(), &m.session());
    EXPECT_TRUE(first->sqlDisplay());
    EXPECT_EQ(first->user, QStringLiteral("ZULA")) << "its data set ran on the connected session";
    EXPECT_TRUE(dialogs->saw("select username from dba_users where username = 'ZULA'"));
    m.menuItem("mnSQLDebug")->trigger();
    m.menuItem("mnSistem")->trigger();
    ASSERT_EQ(probes(m).size(), 2);
    EXPECT_FALSE(probes(m)[1]->sqlDisplay());
    EXPECT_TRUE(first->sqlDisplay());

    // A window opens another one beside it through the callback it was given.
    TfmProbe* opened = first->openChild<TfmProbe>();
    ASSERT_EQ(probes(m).size(), 3);
    EXPECT_TRUE(probes(m).contains(opened));
    EXPECT_EQ(m.mdiArea->activeSubWindow()->widget(), opened);
    // Three windows are open and three were made, so no probe was created and thrown away on the
    // way.
    EXPECT_EQ(TfmProbe::made, 3);

    // Logging off disables the item; the open windows stay.
    m.menuItem("mnOdjava")->trigger();
    EXPECT_FALSE(m.menuItem("mnSistem")->isEnabled());
    EXPECT_TRUE(m.menuItem("mnPerformance")->isEnabled());
    EXPECT_EQ(probes(m).size(), 3);
}

TEST_F(MonitorTest, TheBackupParameterOpensTheRegisteredBackupWindowThenEndsTheProgram) {
    // The registry and the captured variables are declared before the main window, so they outlive
    // it and the references in the factory stay valid.
    WindowRegistry windows;
    QPointer<TKestorChild> backup;
    bool connectedWhenMade = false;
    // The factory notes the connection at the moment the window is made, because after start-up
    // the program has already ended and the order could no longer be seen.
    windows.add("mnShranjevanje", [&](KestorSession& session, const OpenWindow& open) -> TKestorChild* {
        connectedWhenMade = session.osOracle.Connected();
        backup = new TfmProbe(session, open);
        return backup;
    });
    // A capital B works like the small one in the test before.
    TfmMonitor m({"kestor", "-B"}, windows);
    ASSERT_TRUE(startMonitor(m, typeLogOn("system", "test", db->name())));
    EXPECT_TRUE(connectedWhenMade);
    EXPECT_FALSE(m.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(backup.isNull()) << "closed with the main window";
    // The item stays hidden even with a window registered, so here the parameter is what opens it.
    EXPECT_FALSE(m.menuItem("mnShranjevanje")->isVisible());
}

// The picture for the issue: the main window with the About and Active Parameters children, written
// to build/screenshots/kestor-main.png.
TEST_F(MonitorTest, Screenshot) {
    TfmMonitor m({"kestor"});
    ASSERT_TRUE(startMonitor(m, typeLogOn("zula", "test", db->name())));
    m.resize(1000, 640);
    TfmActive* active = m.mnNastavitveClick();
    qobject_cast<QMdiSubWindow*>(active->parentWidget())->move(10, 10);
    TfmAbout* about = m.mnOProgramuClick();
    qobject_cast<QMdiSubWindow*>(about->parentWidget())->setGeometry(480, 120, 440, 360);
    // Gives the event loop time to lay out and paint the moved children before the picture is
    // taken.
    QTest::qWait(50);
    // The folder lies beside the binary directory. Without ZU_BIN_DIR the current directory is the
    // starting point, and mkpath creates missing levels.
    const QString folder =
        QDir(qEnvironmentVariable("ZU_BIN_DIR", QDir::currentPath())).filePath("../screenshots");
    QDir().mkpath(folder);
    // The offscreen platform draws no frame: the caption goes on a band above the window's picture.
    const QImage window = m.grab().toImage();
    ASSERT_FALSE(window.isNull());
    const int band = m.fontMetrics().height() + 10;
    QImage image(window.width(), window.height() + band, QImage::Format_RGB32);
    image.fill(QColor(40, 70, 120));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, image.width() - 16, band), Qt::AlignVCenter | Qt::AlignLeft,
                     m.windowTitle());
    painter.drawImage(0, band, window);
    // The painter has to finish before the image is saved, as it still holds the image until then.
    painter.end();
    EXPECT_TRUE(image.save(QDir(folder).filePath("kestor-main.png")));
}
