/*
 * Checks the message dialog in steps: first the choice of default and cancel button from a button
 * set alone, then a built form with its captions, order and results, then forms run modally and
 * ended by clicks, keys or closing. The last test covers the unattended replacement, which shows
 * nothing, logs each message and answers by itself. The button sets and the table from
 * dialogButtons() are shared by these tests, and an index means the same button in both the table
 * and the form.
 */
#include "ground/dialogs.h"
#include "shared/qtdialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zu;

TEST(MessageDialog, DefaultAndCancelButtons) {
    struct Case {
        DlgButtons buttons;
        // A null name stands for a set that has no such button.
        const char* enter;
        const char* esc;
    };
    const Case cases[] = {
        {mbYes | mbNo, "Yes", "No"},
        {mbOK, "OK", "OK"},
        {mbOK | mbCancel, "OK", "Cancel"},
        {mbYes | mbNo | mbCancel, "Yes", "Cancel"},
        {mbAbort | mbRetry | mbIgnore, "Retry", "Ignore"},
        {mbAll | mbPopravi, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A negative index means no button qualifies. EXPECT_STREQ takes two null pointers as
        // equal, so the last case, with index -1 or lower on both sides, passes without touching
        // the table.
        const int d = defaultButtonIndex(c.buttons), e = cancelButtonIndex(c.buttons);
        EXPECT_STREQ(d < 0 ? nullptr : dialogButtons()[size_t(d)].name, c.enter);
        EXPECT_STREQ(e < 0 ? nullptr : dialogButtons()[size_t(e)].name, c.esc);
    }
}

TEST(MessageDialog, ButtonsCaptionsAndResults) {
    TMessageForm form(
        QStringLiteral("Nadaljujem?"), DlgKind::Confirmation,
        mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore | mbAll | mbHelp | mbPopravi, 0);
    const char* captions[] = {"&Da",     "&Ne",     "&OK",  "&Prekliči", "Pre&kini",
                              "Po&novi", "Prez&ri", "&Vse", "Po&moč",    "&Popravi"};
    // Results are not unique: the last button gives 4 just as the sixth does, so a caller offering
    // both could not tell them apart.
    const int results[] = {6, 7, 1, 2, 3, 4, 5, 12, 0, 4};
    // Starts below zero so that a first button standing at x = 0 still counts as further right.
    int previousX = -1;
    for (int i = 0; i < 10; ++i) {
        QPushButton* b = form.button(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(dialogButtons()[size_t(i)].result, results[i]);
        EXPECT_GT(b->x(), previousX) << "buttons stand in index order";
        previousX = b->x();
    }
    // With every button present, OK at index 2 wins over Yes at index 0 as the default, and Cancel
    // at 3 wins over No at 1 for Escape.
    EXPECT_EQ(form.defaultButton(), form.button(2));
    EXPECT_EQ(form.escapeButton(), form.button(3));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_NE(form.findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    TMessageForm custom(QStringLiteral("x"), DlgKind::Custom, mbOK, 0);
    EXPECT_EQ(custom.findChild<QLabel*>(QStringLiteral("Image")), nullptr);
}

TEST(MessageDialog, PressingButtonsAndClosingGiveTheirResults) {
    auto run = [](DlgButtons buttons, auto action) {
        TMessageForm form(QStringLiteral("?"), DlgKind::Warning, buttons, 0);
        QTimer::singleShot(0, &form, [&] { action(form); });
        const int r = form.exec();
        // Closing the window rejects the dialog and exec() gives 0, which is read as mrCancel
        // here. So closing a yes/no form gives mrCancel, while Escape presses No and gives mrNo.
        return r == 0 ? mrCancel : r;
    };
    EXPECT_EQ(run(mbYesNo, [](TMessageForm& f) { f.button(0)->click(); }), mrYes);
    EXPECT_EQ(run(mbYesNo, [](TMessageForm& f) { f.button(1)->click(); }), mrNo);
    EXPECT_EQ(run(mbYesNo, [](TMessageForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }), mrNo);
    EXPECT_EQ(run(mbYesNo, [](TMessageForm& f) { QTest::keyClick(f.defaultButton(), Qt::Key_Return); }),
              mrYes);
    EXPECT_EQ(run(mbYesNo, [](TMessageForm& f) { f.close(); }), mrCancel);
    EXPECT_EQ(run(mbAll, [](TMessageForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }), mrCancel);
}

TEST(MessageDialog, UnattendedRunsLogAndTakeTheSafeAnswer) {
    QStringList log;
    UnattendedDialogs d([&](const QString& t) { log << t; });
    // An answer passed as the last argument is taken as it is; with 0 the yes/no question below
    // gets No and the OK-only message gets OK.
    EXPECT_EQ(d.message("Napaka. Nadaljujem?", DlgKind::Warning, mbYesNo, 0, mrYes), mrYes);
    EXPECT_EQ(d.message("Zbrišem?", DlgKind::Confirmation, mbYesNo, 0, 0), mrNo);
    EXPECT_EQ(d.message("Konec.", DlgKind::Information, mbOK, 0, 0), mrOk);
    EXPECT_EQ(log, (QStringList{"Napaka. Nadaljujem?", "Zbrišem?", "Konec."}));
    EXPECT_EQ(d.openFileName("Odpri", {}, {}), QString());
}
