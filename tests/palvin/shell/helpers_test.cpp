/*
 * Checks the shell's small building blocks: renaming schemas in SQL text, padding and list
 * splitting, mapping Oracle column types to DBF fields, default folders, folder creation, and the
 * lookups for multi-install databases and last refreshes. The tests share no state, so each can
 * run alone. The folder test works in a temporary directory and scripts the person's answers, so
 * no real dialog has to be answered.
 */
#include "palvin/shell/lastrefresh.h"
#include "palvin/shell/multiinstall.h"
#include "palvin/shell/paths.h"
#include "palvin/shell/texthelpers.h"
#include "palvin/shell/typemap.h"
#include "support/qtprinters.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;

TEST(TransferHelpers, SchemaSubstitution) {
    // The schema prefix matches in either case: zula.a and ZULA.c both end up in ZULA_2, while
    // rarive.b goes to RAR_2.
    EXPECT_EQ(zamenjave("select * from zula.a, rarive.b, ZULA.c", "ZULA_2", "RAR_2"),
              "select * from ZULA_2.a, RAR_2.b, ZULA_2.c");
    // A prefix is rewritten even when it differs from the target only in case; the rest of the
    // statement keeps its case, the quoted text included.
    EXPECT_EQ(zamenjave("begin zula.pckLogParam.initParam('TAV'); end;", "ZULA", "RARIVE"),
              "begin ZULA.pckLogParam.initParam('TAV'); end;");
}

TEST(TransferHelpers, SmallTextRoutines) {
    // Width 30 would take 28 blanks but only 22 are added, so the padding has an upper limit.
    // Width 5 gets its 3 blanks, and a text longer than the width is not cut.
    EXPECT_EQ(padToWidth("AB", 30), "AB" + QString(22, u' '));
    EXPECT_EQ(padToWidth("AB", 5), "AB   ");
    EXPECT_EQ(padToWidth("ABCDEF", 3), "ABCDEF");

    QString list = " A , B";
    // The item is trimmed and its comma removed, and the list is shortened in place. What remains
    // keeps its leading blank until it is taken in turn.
    EXPECT_EQ(takeListItem(list), "A");
    EXPECT_EQ(list, " B");
    EXPECT_EQ(takeListItem(list), "B");
    EXPECT_EQ(list, "");

    EXPECT_EQ(removeAllOccurrences("ab", "xaabbby"), "xby"); // deleting 'ab' makes a new 'ab'
    EXPECT_EQ(removeAllOccurrences("", "abc"), "abc");
}

// Numbers travel as text, so the width counts printed characters: precision 10 with scale 2 needs
// 10 digits, a sign and a point, which makes 12. Character types use the length instead; 255 still
// fits a C field, 256 becomes a memo.
TEST(TransferHelpers, OracleTypeToDbfField) {
    const struct {
        const char* type;
        int precision, length, scale;
        const char* field;
    } cases[] = {
        {"NUMBER", 10, 22, 2, "C12,0"}, // sign and decimal point
        {"NUMBER", 3, 22, 0, "C4,0"},   // -123 keeps its digits
        {"NUMBER", 0, 22, 0, "C40,0"},  // no precision: any number Oracle prints
        {"NUMBER", 2, 22, 4, "C6,0"},   // scale over precision: -.0012
        {"NUMBER", 3, 22, -2, "C6,0"},  // -99900
        {"INTEGER", 0, 22, 0, "C40,0"},   {"DATE", 0, 7, 0, "C19,0"},      {"VARCHAR2", 0, 255, 0, "C255,0"},
        {"VARCHAR2", 0, 256, 0, "M10,0"}, {"CHAR", 0, 2000, 0, "M10,0"},   {"CHAR", 0, 5, 0, "C5,0"},
        {"LONG", 0, 0, 0, "M10,0"},       {"CLOB", 0, 4000, 0, "M10,0"},   {"BLOB", 0, 4000, 0, "M10,0"},
        {"RAW", 0, 16, 0, "C16,0"},       {"FLOAT", 126, 22, 0, "C126,0"},
    };
    for (const auto& c : cases) {
        const tipDBFStruktura f = prirediTip(c.type, c.precision, c.length, c.scale);
        EXPECT_EQ(QStringLiteral("%1%2,%3").arg(f.tip).arg(f.dolzina).arg(f.decimalk).toStdString(), c.field)
            << c.type << " " << c.precision << "," << c.scale;
    }
    // The structure lines leave the decimals out, so 12,2 is written as C12.
    EXPECT_EQ(structureLines({{"POPRAVI", "C", 1, 0}, {"ZNESEK", "C", 12, 2}}),
              (QStringList{"POPRAVI=C1", "ZNESEK=C12"}));
}

TEST(Paths, DefaultFoldersAreWindowsFoldersUnderHome) {
#ifndef Q_OS_WIN
    EXPECT_EQ(defaultSaveDir(), QDir::homePath() + "/kalvora/dez/");
    EXPECT_EQ(defaultReplLogDir(), QDir::homePath() + "/kalvora/repl/log/");
#endif
}

TEST(Paths, EnsureDirectoryAsksAndCreatesLevelByLevel) {
    QTemporaryDir dir;
    zu::test::ScopedDialogs dialogs;
    // The mixed separators are deliberate: the backslash must also split levels where the system
    // itself would take it as part of a name.
    const QString deep = dir.filePath("a\\b/c");
    dialogs->answer(zu::mrNo);
    EXPECT_FALSE(ensureDirectory(deep));
    // After a refusal not even the topmost level may be left behind.
    EXPECT_FALSE(QDir(dir.filePath("a")).exists());

    dialogs->answer(zu::mrYes);
    EXPECT_TRUE(ensureDirectory(deep));
    EXPECT_TRUE(QDir(dir.filePath("a/b/c")).exists());
    // The question quotes the path exactly as it was passed, backslash included.
    EXPECT_TRUE(dialogs->saw("Direktorij " + deep + " ne obstaja!       Generiraj ?"));
    dialogs->clear();
    EXPECT_TRUE(ensureDirectory(deep));
    EXPECT_TRUE(dialogs->calls().empty()) << "an existing folder asks nothing";

    // A file where a folder should be: that level cannot be made.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs->answer(zu::mrYes);
    EXPECT_FALSE(ensureDirectory(dir.filePath("file/sub")));
    // The message names the level that failed, not the whole path that was asked for.
    EXPECT_TRUE(dialogs->saw("Direktorija " + dir.filePath("file") + " NE MOREM KREIRATI!"));
}

TEST(RunState, MultiInstallFileAndLastRefreshes) {
    const QStringList file = {"ORA1=false", "ora2=True", "ORA2=FALSE", "ORA=TRUE"};
    // Database names compare without regard to case, and a database that is not listed counts as a
    // single installation.
    EXPECT_FALSE(isMultiInstallDatabase(file, "ORA1"));
    EXPECT_TRUE(isMultiInstallDatabase(file, "ora2")) << "only the first matching line counts";
    EXPECT_FALSE(isMultiInstallDatabase(file, "ORA3"));
    // The whole name must match: taken as a prefix, ORA would stop at the ORA1 line and give
    // false.
    EXPECT_TRUE(isMultiInstallDatabase(file, "ORA"));

    LastRefreshes last;
    // A kind with no recorded refresh yields this early date instead of an empty text.
    EXPECT_EQ(last.najdizadnjiRefresh("SKS"), "1.1.1900");
    last.add("SKS", "01.02.2024 10:00");
    last.add("OBR", "02.02.2024 11:00");
    EXPECT_EQ(last.najdizadnjiRefresh("OBR"), "02.02.2024 11:00");
    EXPECT_EQ(last.najdizadnjiRefresh("sks"), "1.1.1900") << "kinds compare exactly";
}
