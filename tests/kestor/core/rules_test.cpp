// What the shell computes without a window: captions, the "Gesla" rule, the version letter, the
// session order check, the wheel rule and the row indicator.
#include "kestor/core/gridrules.h"
#include "kestor/core/rules.h"

#include <gtest/gtest.h>

using namespace zu::kestor;

TEST(MonitorRules, Captions) {
    const QString form = formCaption(kMonitorCaption, "6.3.0.0", "14.12.2026");
    // The caption ends in a blank that is easy to lose in an edit. The connected caption below has
    // five blanks before its bracket, and that one counts among them.
    EXPECT_EQ(form, QStringLiteral("SQL ZURODUD/ADMINISTRATOR     Ver.6.3.0.0 (14.12.2026) "));
    EXPECT_EQ(connectedCaption(form, "zula", "DEMO"),
              QStringLiteral("SQL ZURODUD/ADMINISTRATOR     Ver.6.3.0.0 (14.12.2026)     (zula@DEMO)"));
}

TEST(MonitorRules, GeslaIsOfferedToPiecesOfZulaArdaUtil) {
    // The user, in upper case, only has to be a piece of the text "ZULA,ARDA_UTIL". That is why
    // "A,AR", which reaches across the comma, and the single letter L both pass.
    for (const char* user : {"ZULA", "zula", "Arda_Util", "ARDA", "A,AR", "UTIL", "L"})
        EXPECT_TRUE(geslaVisible(user)) << user;
    // Empty text is a piece of any text, so it needs a refusal of its own. ZULAX and the longer
    // list fail because they do not occur inside the shorter text.
    for (const char* user : {"", "RARIVE", "SYS", "ZULA,ARDA_UTIL,X", "ZULAX"})
        EXPECT_FALSE(geslaVisible(user)) << user;
}

TEST(MonitorRules, BackupParameter) {
    // Only the argument right after the program name counts, in either letter case. With "x" in
    // that place a later -B is ignored, and a list too short to have a second entry gives false.
    EXPECT_TRUE(backupForced({"kestor", "-b"}));
    EXPECT_TRUE(backupForced({"kestor", "-B", "x"}));
    EXPECT_FALSE(backupForced({"kestor"}));
    EXPECT_FALSE(backupForced({"kestor", "x", "-B"}));
    EXPECT_FALSE(backupForced({}));
}

TEST(MonitorRules, VersionLetterIsTheThirdCharacterOfCompatible) {
    EXPECT_EQ(oracleVersionDodFrom("8.1.7"), QStringLiteral("1"));
    EXPECT_EQ(oracleVersionDodFrom("9.2.0.1"), QStringLiteral("2"));
    EXPECT_EQ(oracleVersionDodFrom("8.i.5"), QStringLiteral("I"));
    // The rule goes by position, not by meaning: with a two-digit number in front, the third
    // character is the point itself. Text shorter than three characters gives an empty result.
    EXPECT_EQ(oracleVersionDodFrom("10.2.0"), QStringLiteral("."));
    EXPECT_EQ(oracleVersionDodFrom("8"), QString());
}

TEST(MonitorRules, SessionOrderIsColumnNamesWithAscOrDesc) {
    QString problem;
    EXPECT_EQ(usableSessionOrder("USERNAME DESC", &problem), QStringLiteral("USERNAME DESC"));
    EXPECT_TRUE(problem.isEmpty());
    // The refused text is replaced by SID as a whole, not trimmed to its usable start, and is
    // quoted in the message.
    EXPECT_EQ(usableSessionOrder("SID; drop user x", &problem), QStringLiteral("SID"));
    EXPECT_TRUE(problem.contains("\"SID; drop user x\"")) << problem.toStdString();
}

TEST(GridRules, WheelMovesTwoRowsOneWithShiftAPageWithCtrl) {
    const auto none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
               alt = Qt::AltModifier;
    struct Case {
        bool down;
        Qt::KeyboardModifiers modifiers;
        int rows;
    };
    // The page is 10 rows, and Ctrl moves 9, so one row stays in view. The directions treat mixed
    // keys differently: going down, Ctrl wins over anything held with it; going up, it counts only
    // when held alone, so Ctrl with Shift gives -1 and Ctrl with Alt gives -2. Alt by itself
    // changes nothing.
    const Case cases[] = {
        {true, none, 2},       {false, none, -2},       {true, shift, 1},         {false, shift, -1},
        {true, ctrl, 9},       {false, ctrl, -9},       {true, ctrl | shift, 9},  {false, ctrl | shift, -1},
        {true, ctrl | alt, 9}, {false, ctrl | alt, -2}, {false, shift | alt, -1}, {true, alt, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wheelRows(c.down, c.modifiers, 10), c.rows)
            << (c.down ? "down " : "up ") << int(c.modifiers);
    // A page of 1 would give 1 - 1 = 0 and the wheel would stand still, so the step is raised to
    // one row; upwards it keeps its sign.
    EXPECT_EQ(wheelRows(true, ctrl, 1), 1) << "a page is at least one row";
    EXPECT_EQ(wheelRows(false, ctrl, 0), -1);
}

TEST(GridRules, IndicatorMarks) {
    using M = TIndicatorMark;
    using S = TRowState;
    struct Case {
        bool current, selected, multi;
        S state;
        M mark;
    };
    // On the current row, Edit and Insert come before any sign of selection, and a selected row
    // gets the MultiArrow only when several can be selected. Other rows show a mark, the MultiDot,
    // only when they are selected and multi is on.
    const Case cases[] = {
        {true, false, false, S::Browse, M::Arrow},    {true, true, false, S::Browse, M::Arrow},
        {true, true, true, S::Browse, M::MultiArrow}, {true, false, false, S::Edit, M::Edit},
        {true, true, true, S::Insert, M::Insert},     {false, true, true, S::Browse, M::MultiDot},
        {false, true, false, S::Browse, M::None},     {false, false, true, S::Browse, M::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indicatorMark(c.current, c.selected, c.multi, c.state), c.mark)
            << c.current << c.selected << c.multi << int(c.state);
}
