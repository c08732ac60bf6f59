// The log-on dialog as a window, both variants, shown modally offscreen with scripted messages.
#include "logon/logonopeners.h"
#include "shared/connecton.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"
#include "support/scripteddialogs.h"
#include "support/testinstance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using zu::TfmConnectOn;
using zu::test::KestorOpener;
using zu::test::PalvinOpener;
using zu::test::ScopedDialogs;
using zu::test::TestInstance;

namespace {

// Shows the dialog modally and runs `act` once it is active; the result of exec().
int runModal(TfmConnectOn& dialog, std::function<void()> act) {
    // The timer has to be queued before exec(), which blocks; it fires once the modal event loop
    // runs, so `act` works on a shown dialog. The lambda keeps its own copy of `act` and a
    // reference to the dialog, which the caller owns past the end of exec().
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        act();
        // A dialog that `act` left open is ended here through its own exit button; without this
        // exec() would not return. After a successful log-on the dialog is already hidden and its
        // Accepted result stays untouched.
        if (dialog.isVisible()) dialog.btExit->click();
    });
    return dialog.exec();
}

} // namespace

TEST(TfmConnectOn, KestorVariantShowsTheOpenersValuesAndLogsOn) {
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    KestorOpener opener;
    opener.currUser = QStringLiteral("sys");
    opener.currPassword = QStringLiteral("test");
    // Given in lower case, while the combo box and, after the log-on, currServer are expected in
    // the spelling of db.name().
    opener.currServer = db.name().toLower();
    TfmConnectOn dialog(opener);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Prijava"));
    EXPECT_EQ(dialog.btConnect->text(), QStringLiteral("&Prijava"));
    EXPECT_TRUE(dialog.btConnect->isDefault());
    EXPECT_EQ(dialog.btExit->text(), QStringLiteral("&Izhod"));
    EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
    // A line edit asks its style for the masking character, and the default differs between
    // platforms. Passing the edit itself lets the style answer for this one widget.
    EXPECT_EQ(dialog.edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    dialog.edPassword),
              '*');
    EXPECT_EQ(dialog.findChild<QLabel*>("laUser")->text(), QStringLiteral("Uporabnik:"));
    EXPECT_EQ(dialog.findChild<QLabel*>("laPassword")->text(), QStringLiteral("Geslo:"));
    EXPECT_EQ(dialog.findChild<QLabel*>("laDatabases")->text(), QStringLiteral("Baza:"));
    // ASSERT rather than EXPECT, because the next line dereferences the pointer. The two variants
    // differ in these members: Kestor has cbSysdba and leaves cbShraniNastavitev and tiAuto null,
    // Palvin the other way round.
    ASSERT_NE(dialog.cbSysdba, nullptr);
    EXPECT_EQ(dialog.cbSysdba->text(), QStringLiteral("Sysdba"));
    EXPECT_EQ(dialog.cbShraniNastavitev, nullptr);
    EXPECT_EQ(dialog.tiAuto, nullptr);
    // These lookups go by object name, so renaming a widget's object breaks them even when the
    // member pointer stays valid.
    for (const char* name : {"edUser", "edPassword", "cbDatabases", "btConnect", "btExit", "cbSysdba"})
        EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;

    // The field contents are checked inside the modal run, because the opener's values have to be
    // in place by the time the dialog is active.
    const int result = runModal(dialog, [&] {
        EXPECT_EQ(dialog.edUser->text(), QStringLiteral("sys"));
        EXPECT_EQ(dialog.edPassword->text(), QStringLiteral("test"));
        QStringList listed;
        for (int i = 0; i < dialog.cbDatabases->count(); ++i)
            listed << dialog.cbDatabases->itemText(i);
        // Comparing whole lists fixes the order of the service names as well as their presence.
        EXPECT_EQ(listed, zu::db::TOracleSession::NetServiceNames());
        EXPECT_EQ(dialog.cbDatabases->currentText(), db.name());
        EXPECT_FALSE(dialog.cbSysdba->isChecked());
        // SYS is an account Oracle expects to connect as SYSDBA, so the box is ticked before Enter
        // starts the log-on.
        dialog.cbSysdba->setChecked(true);
        QTest::keyClick(dialog.edPassword, Qt::Key_Return); // Enter presses "&Prijava"
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(opener.osOracle.Connected());
    // The session reports the user in upper case, whereas logUser below keeps the spelling the
    // opener supplied.
    EXPECT_EQ(opener.osOracle.UserName(), QStringLiteral("SYS"));
    EXPECT_EQ(opener.logUser, QStringLiteral("sys"));
    EXPECT_EQ(opener.currServer, db.name());
    EXPECT_EQ(opener.openButtonsCalls, 1);
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

TEST(TfmConnectOn, AfterAFailedAttemptTheFieldsShowTheOpenersValuesAgain) {
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    KestorOpener opener;
    opener.currUser = QStringLiteral("zula");
    opener.currServer = db.name();
    TfmConnectOn dialog(opener);
    // The opener holds a user and a server but no password, so each of the three fields has a
    // known value to return to after the typed ones are refused.
    const int result = runModal(dialog, [&] {
        dialog.edUser->setText(QStringLiteral("typed"));
        dialog.edPassword->setText(QStringLiteral("wrong"));
        // click() runs the button's handler before it returns, so the attempt has already failed
        // when the next lines look at the fields.
        dialog.btConnect->click();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for another try";
        EXPECT_EQ(dialog.edUser->text(), QStringLiteral("zula"));
        EXPECT_EQ(dialog.edPassword->text(), QString());
        EXPECT_EQ(dialog.cbDatabases->currentText(), db.name());
    });
    // The failed attempt does not close the dialog; Rejected comes from runModal pressing the exit
    // button afterwards.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(opener.osOracle.Connected());
    // The list must hold exactly one message. For Kestor the Oracle error follows the heading
    // after an empty line; the Palvin test further down expects the heading alone.
    EXPECT_EQ(dialogs->texts(),
              QStringList{"NEDOVOLJEN DOSTOP\n\nORA-01017: invalid username/password; logon denied"});
}

TEST(TfmConnectOn, KestorAutoConnectLogsOnAtOnce) {
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    KestorOpener opener;
    opener.currUser = QStringLiteral("system");
    opener.currPassword = QStringLiteral("test");
    opener.currServer = db.name();
    TfmConnectOn dialog(opener);
    // Kestor's automatic log-on is switched on at the dialog, after it is built; the Palvin tests
    // set p_autoConnect on the opener before building theirs.
    dialog.autoConnect = true;
    QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); }); // a guard; the log-on closes it first
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(opener.osOracle.Connected());
}

TEST(TfmConnectOn, PalvinVariantLogsOnByItselfBeforeExecReturns) {
    // Declared first and therefore destroyed last, so the scoped settings file outlives the opener
    // and the dialog.
    zu::test::ScopedSettingsFile settings;
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    PalvinOpener opener;
    opener.currUser = QStringLiteral("zula");
    opener.currPassword = QStringLiteral("test");
    opener.currServer = db.name();
    opener.p_autoConnect = true;
    TfmConnectOn dialog(opener);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connect"));
    ASSERT_NE(dialog.cbShraniNastavitev, nullptr);
    EXPECT_EQ(dialog.cbShraniNastavitev->text(), QStringLiteral("Shrani nastavitev"));
    EXPECT_EQ(dialog.cbSysdba, nullptr);
    ASSERT_NE(dialog.tiAuto, nullptr);
    EXPECT_EQ(dialog.tiAuto->interval(), 500);
    // Building the dialog must not start the countdown; the timer may run only once the dialog is
    // executed.
    EXPECT_FALSE(dialog.tiAuto->isActive());

    // The probe at 200 ms falls between the start of exec() and the 500 ms timer, so it sees the
    // dialog hidden and the session not yet connected. The flag starts false, so a probe that
    // never ran fails the test too.
    bool hiddenBeforeLogOn = false;
    QTimer::singleShot(200, &dialog,
                       [&] { hiddenBeforeLogOn = !dialog.isVisible() && !opener.osOracle.Connected(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Qt's default coarse timers may fire up to 5% early, so 500 ms can end at about 475; 450
    // leaves a little room below that.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_TRUE(hiddenBeforeLogOn) << "the dialog disappears at once, the log-on follows";
    EXPECT_TRUE(opener.osOracle.Connected());
    EXPECT_TRUE(opener.p_dezShrani);
    EXPECT_FALSE(QFile::exists(settings.path())) << "not ticked: nothing saved";
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

TEST(TfmConnectOn, AFailedAutomaticLogOnIsNotRepeated) {
    zu::test::ScopedSettingsFile settings; // Palvin's run state reads the settings
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    PalvinOpener opener;
    opener.currUser = QStringLiteral("zula");
    opener.currPassword = QStringLiteral("wrong");
    opener.currServer = db.name();
    opener.p_autoConnect = true;
    TfmConnectOn dialog(opener);
    // exec() is called directly, with nobody to press the exit button, so its return shows that
    // the dialog closes by itself after the failure. A second attempt would add a second text to
    // the list compared below.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(opener.osOracle.Connected());
    EXPECT_EQ(dialogs->texts(), QStringList{"NEDOVOLJEN DOSTOP"});
}

TEST(TfmConnectOn, AnEmptyPasswordNeverLogsOnByItself) {
    zu::test::ScopedSettingsFile settings; // Palvin's run state reads the settings
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    PalvinOpener palvin;
    palvin.currUser = QStringLiteral("zula");
    palvin.currServer = db.name();
    palvin.p_autoConnect = true;
    TfmConnectOn palvinDialog(palvin);
    KestorOpener kestor;
    kestor.currUser = QStringLiteral("system");
    kestor.currServer = db.name();
    TfmConnectOn kestorDialog(kestor);
    kestorDialog.autoConnect = true;
    // Both variants go through the same steps; each was told to log on automatically and lacks
    // only the password.
    for (TfmConnectOn* dialog : {&palvinDialog, &kestorDialog}) {
        bool stayed = false;
        EXPECT_EQ(runModal(*dialog,
                           [&] {
                               // 700 ms is longer than the 500 ms of Palvin's timer, so an
                               // automatic attempt would have begun by now and hidden the dialog.
                               QTest::qWait(700);
                               // Visibility has to be noted here, because runModal presses the
                               // exit button as soon as this lambda returns.
                               stayed = dialog->isVisible();
                           }),
                  QDialog::Rejected);
        EXPECT_TRUE(stayed) << dialog->windowTitle().toStdString();
    }
    EXPECT_FALSE(palvin.osOracle.Connected());
    EXPECT_FALSE(kestor.osOracle.Connected());
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

TEST(TfmConnectOn, SwitchingToAnotherProgramAndBackKeepsWhatWasTyped) {
    zu::test::ScopedSettingsFile settings; // Palvin's run state reads the settings
    TestInstance db(TestInstance::standardScripts());
    ScopedDialogs dialogs;
    PalvinOpener palvin;
    palvin.currUser = QStringLiteral("zula");
    palvin.currServer = db.name();
    TfmConnectOn palvinDialog(palvin);
    KestorOpener kestor;
    kestor.currUser = QStringLiteral("system");
    kestor.currServer = db.name();
    TfmConnectOn kestorDialog(kestor);
    for (TfmConnectOn* dialog : {&palvinDialog, &kestorDialog}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        runModal(*dialog, [&] {
            EXPECT_EQ(dialog->cbDatabases->currentText(), db.name()) << "filled when shown";
            dialog->edUser->setText(QStringLiteral("typed"));
            dialog->edPassword->setText(QStringLiteral("secret"));
            // With no entry selected the box differs from the opener's server, so refilling it on
            // the way back would show.
            dialog->cbDatabases->setCurrentIndex(-1);
            // Another program takes the focus, then the person comes back.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            QApplication::setActiveWindow(nullptr);
            // This check and the one after the return prove that activation really was lost and
            // regained; otherwise the fields would be unchanged for no reason worth testing.
            EXPECT_FALSE(dialog->isActiveWindow());
            QApplication::setActiveWindow(dialog);
            QT_WARNING_POP
            EXPECT_TRUE(dialog->isActiveWindow());
            EXPECT_EQ(dialog->edUser->text(), QStringLiteral("typed"));
            EXPECT_EQ(dialog->edPassword->text(), QStringLiteral("secret"));
            EXPECT_EQ(dialog->cbDatabases->currentIndex(), -1);
        });
    }
    EXPECT_TRUE(dialogs->texts().isEmpty());
}
