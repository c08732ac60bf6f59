/*
 * Checks the path helpers with tables of input and expected result: joining, splitting, turning
 * Windows paths into local ones and finding a file whatever its letter case. All but the last work
 * on text alone; the search needs real files and makes them in a temporary folder. The groups
 * excluded on Windows expect '/' as the separator and drives mapped below the home folder.
 */
#include "ground/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu;

TEST(Paths, JoinNeverDropsOrDoublesASeparator) {
    struct Case {
        QString folder, name, joined;
    };
    // Exactly one separator ends up between the parts, however many the name starts with, and an
    // empty name still leaves the folder with its closing separator. An empty folder adds nothing,
    // so "/c.str" keeps its own.
    const Case cases[] = {
        {"/a/b/", "c.str", "/a/b/c.str"},   {"c:\\a\\", "c.str", "c:\\a\\c.str"}, {"", "c.str", "c.str"},
        {"", "/c.str", "/c.str"}, // no folder: the name as it stands
        {"/a/b/", "//c.str", "/a/b/c.str"},
#ifndef Q_OS_WIN
        {"/a/b", "c.str", "/a/b/c.str"},    {"/a/b", "\\c.str", "/a/b/c.str"},    {"/a/b", "", "/a/b/"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.folder, c.name), c.joined)
            << c.folder.toStdString() << " + " << c.name.toStdString();
}

#ifndef Q_OS_WIN
TEST(Paths, EitherSeparatorAndWindowsDrivesUnderHome) {
    struct Case {
        QString given, local, separators;
    };
    const QString home = QDir::homePath();
    const Case cases[] = {
        {"d:\\kalvora\\dez\\", home + "/kalvora/dez/", "d:/kalvora/dez/"},
        {"D:/kalvora", home + "/kalvora", "D:/kalvora"},
        {"c:", home + "/", "c:"},
        {"sub\\x.str", "sub/x.str", "sub/x.str"},
        {"/srv/dez/", "/srv/dez/", "/srv/dez/"},
        {"1:\\x", "1:/x", "1:/x"}, // not a drive letter
        {"Č:\\x", "Č:/x", "Č:/x"}, // nor is a letter outside ASCII
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localPath(c.given), c.local) << c.given.toStdString();
        EXPECT_EQ(localSeparators(c.given), c.separators) << c.given.toStdString();
    }
}
#endif

TEST(Paths, SplitAtTheLastSeparatorWithAnOptionalCapOnTheName) {
    struct Case {
        QString path;
        qsizetype cap;
        QString folder, name;
    };
    const QString longName(130, u'x');
    // The folder keeps its closing separator, so folder + name gives back the path unless the name
    // was cut. The last separator of either kind decides. The cap counts the name alone: 130
    // characters become 100, the folder stays whole, and 0 means no cap.
    const Case cases[] = {
        {"c:\\stat\\2024\\izbor.sta", 0, "c:\\stat\\2024\\", "izbor.sta"},
        {"/home/x/mon/a.MON", 100, "/home/x/mon/", "a.MON"},
        {"c:\\mixed/dir\\f.txt", 0, "c:\\mixed/dir\\", "f.txt"},
        {"plain.sta", 100, "", "plain.sta"},
        {"c:\\dir\\", 0, "c:\\dir\\", ""},
        {"", 100, "", ""},
        {"d:\\" + longName, 100, "d:\\", QString(100, u'x')},
        {"d:\\" + longName, 0, "d:\\", longName},
    };
    for (const Case& c : cases) {
        const FolderAndName split = splitPath(c.path, c.cap);
        EXPECT_EQ(split.folder, c.folder) << c.path.toStdString() << " cap " << c.cap;
        EXPECT_EQ(split.name, c.name) << c.path.toStdString() << " cap " << c.cap;
    }
}

TEST(Paths, FindsAFileWhoseNameDiffersOnlyInLetterCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"PY.DBF", "lower.str"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Matches "folder.dbf" by name, so the search must also look at what kind of entry it has
    // found.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.DBF"));
    struct Case {
        QString asked, found;
    };
    const Case cases[] = {
        {"PY.DBF", "PY.DBF"},       {"py.dbf", "PY.DBF"}, {"Py.Dbf", "PY.DBF"},
        {"LOWER.STR", "lower.str"}, {"missing.dbf", ""},  {"folder.dbf", ""}, // a folder is not a file
    };
    for (const Case& c : cases) {
        const QString found = findFileIgnoringCase(dir.path() + u'/' + c.asked);
        // An empty result has an empty file name, so the same comparison covers the cases where
        // nothing should be found.
        EXPECT_EQ(QFileInfo(found).fileName(), c.found) << c.asked.toStdString();
        if (!c.found.isEmpty()) {
            EXPECT_TRUE(QFileInfo(found).isFile()) << found.toStdString();
        }
    }
#ifndef Q_OS_WIN
    // Outside Windows a backslash is an ordinary character in a file name, so the search has to
    // turn it into a separator first.
    EXPECT_EQ(QFileInfo(findFileIgnoringCase(dir.path() + "\\py.dbf")).fileName(), "PY.DBF")
        << "either separator";
#endif
}
