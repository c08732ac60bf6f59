// The source tree's own rules: every include points down the layers, and every folder is in the build.
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <map>

namespace {

// Each folder of src/ and the folders it uses directly; what those use, it may use too. A new folder gets
// its line here, under the ones it stands on.
const std::map<QString, QStringList>& layers() {
    // Built on the first call and shared by later ones. A list holds direct neighbours and the
    // rest follows from them: kestor/sessions/ui names kestor/sessions and kestor/shell, and
    // through those reaches kestor/core, shared, logon, db and ground. The root of src/ has no
    // line, so a source file lying directly in it is reported.
    static const std::map<QString, QStringList> table = {
        {"ground", {}},
        {"db/core", {"ground"}},
        {"db/embedded", {"db/core"}},
        {"db/oci", {"db/core"}},
        {"db", {"db/embedded", "db/oci"}},
        {"logon", {"db"}},
        {"shared", {"logon"}},
        {"palvin/dbf", {"ground"}},
        {"palvin/shell", {"logon", "palvin/dbf"}},
        {"palvin/shell/ui", {"palvin/shell", "shared"}},
        {"palvin/general", {"palvin/shell"}},
        {"palvin/general/ui", {"palvin/general", "palvin/shell/ui"}},
        {"palvin/datasets", {"palvin/general"}},
        {"palvin/datasets/ui", {"palvin/datasets", "palvin/general/ui"}},
        {"palvin", {"palvin/general/ui", "palvin/datasets/ui"}},
        {"kestor/core", {"logon"}},
        {"kestor/shell", {"kestor/core", "shared"}},
        {"kestor/sessions", {"kestor/core"}},
        {"kestor/sessions/ui", {"kestor/sessions", "kestor/shell"}},
        {"kestor", {"kestor/shell", "kestor/sessions/ui"}},
        {"tools/zdb", {"db"}},
        {"tools/zdbf", {"palvin/dbf"}},
    };
    return table;
}

// The folders a folder may include from: itself and everything below it.
QSet<QString> reachable(const QString& folder) {
    // The folder itself is in the set from the start, so a file may name its own folder in an
    // include. For db/oci the result is db/oci, db/core and ground.
    QSet<QString> seen{folder};
    QStringList todo{folder};
    while (!todo.isEmpty()) {
        const auto it = layers().find(todo.takeLast());
        // A name that stands in a list but has no line of its own still counts as reachable; it
        // just leads no further.
        if (it == layers().end()) continue;
        for (const QString& below : it->second)
            if (!seen.contains(below)) {
                // Marked before it is queued, so a folder reached by two ways, such as db/core
                // through db/embedded and db/oci, is expanded once. The walk would also end if the
                // table ever held a cycle.
                seen.insert(below);
                todo << below;
            }
    }
    return seen;
}

// "db/core/value.h" gives "db/core" and "value.h" gives an empty string, which the callers read as
// "no folder named".
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// What breaks the rule in one source tree: "file:line: text" for each include of a folder that is not
// below the file's own folder, and for each folder that has no line in the table.
QStringList upwardIncludes(const QString& srcRoot) {
    // Blanks are allowed before and after the #, and group 1 is the path between the quotes.
    // Includes in angle brackets do not match, so system and Qt headers are left out of the check.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    QStringList problems;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.inc")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Relative to the root and with forward slashes, so that the folder part has the same form
        // as the keys of the table.
        const QString file = root.relativeFilePath(it.next());
        const QString folder = folderOf(file);
        // The match is exact: a line for db does not cover db/odbc. The entry is made for each
        // file in such a folder, and its includes are not looked at.
        if (layers().find(folder) == layers().end()) {
            problems << QStringLiteral("%1: its folder %2 has no place in the layer table").arg(file, folder);
            continue;
        }
        const QSet<QString> allowed = reachable(folder);
        QFile f(root.filePath(file));
        // A file that cannot be opened becomes a problem itself; skipped silently, it would pass
        // as a file without wrong includes.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            problems << QStringLiteral("%1: cannot be read").arg(file);
            continue;
        }
        QTextStream in(&f);
        for (int line = 1; !in.atEnd(); ++line) {
            const QRegularExpressionMatch m = include.match(in.readLine());
            if (!m.hasMatch()) continue;
            // The folder is taken as written and not resolved, so an include through "../" yields
            // ".." or a path starting with it. No such name is in the table, and the include is
            // reported.
            const QString target = folderOf(m.captured(1));
            // Headers beside the file, and generated ones, are found without a folder.
            if (target.isEmpty() || allowed.contains(target)) continue;
            // The path and the folder go in with one call, which replaces %3 and %4 together; a
            // percent sign in the included path is therefore not taken for a place marker.
            problems << QStringLiteral("%1:%2: includes \"%3\", which is not below %4")
                            .arg(file)
                            .arg(line)
                            .arg(m.captured(1), folder);
        }
    }
    // The directory walk promises no order. Sorting gives the tests a list they can compare as a
    // whole.
    problems.sort();
    return problems;
}

// Folders with a CMakeLists.txt that no add_subdirectory names, and add_subdirectory lines the check
// cannot follow (a variable instead of a folder name).
QStringList foldersOutsideTheBuild(const QString& sourceRoot) {
    // With the multiline option ^ matches at the start of each line, so a call behind a # is not
    // found. The capture ends at a blank or the closing bracket: "add_subdirectory( db/core )"
    // gives db/core, and further arguments are dropped.
    static const QRegularExpression addSub(QStringLiteral(R"re(^\s*add_subdirectory\s*\(\s*([^\s)]+))re"),
                                           QRegularExpression::MultilineOption);
    const QDir root(sourceRoot);
    QSet<QString> present;
    // Build files elsewhere in the source tree are not asked for. A top folder that does not exist
    // adds nothing, which lets the test below work with a tree that has just src.
    for (const QString& top :
         {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz")}) {
        QDirIterator it(root.filePath(top), {QStringLiteral("CMakeLists.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            present << folderOf(root.relativeFilePath(it.next()));
    }
    QStringList problems;
    QSet<QString> named;
    // The empty name stands for the source root. Its list file is read like the others, but it is
    // not in the set of present folders, so nothing has to name it.
    QStringList lists{QString()};
    for (const QString& folder : present)
        lists << folder;
    for (const QString& folder : lists) {
        QFile f(root.filePath(folder.isEmpty() ? QStringLiteral("CMakeLists.txt")
                                               : folder + QStringLiteral("/CMakeLists.txt")));
        // A list file that cannot be opened names no folders; those it should have added then
        // appear in the result as unnamed.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = addSub.globalMatch(text); m.hasNext();) {
            const QString sub = m.next().captured(1);
            // The value of a variable is not known from the text, so the line is reported and no
            // folder is marked as named by it.
            if (sub.contains(u'$')) {
                problems << QStringLiteral("%1/CMakeLists.txt: add_subdirectory(%2) names no folder")
                                .arg(folder.isEmpty() ? QStringLiteral(".") : folder, sub);
                continue;
            }
            // CMake takes the name relative to the list file's own folder. Joined, "db/core" in
            // src/CMakeLists.txt becomes "src/db/core", the form used in the set of present
            // folders.
            named << (folder.isEmpty() ? sub : folder + u'/' + sub);
        }
    }
    for (const QString& folder : present)
        if (!named.contains(folder))
            problems
                << QStringLiteral("%1/CMakeLists.txt: no add_subdirectory names this folder").arg(folder);
    // The set of present folders has no fixed order either, so the list is sorted before it is
    // compared.
    problems.sort();
    return problems;
}

} // namespace

TEST(Layers, EveryIncludePointsDown) {
    EXPECT_EQ(upwardIncludes(zu::test::sourcePath(QStringLiteral("src"))), QStringList());
}

TEST(Layers, TheCheckFindsAnIncludeThatPointsUp) {
    const QString tree = zu::test::sourcePath(QStringLiteral("src"));
    ASSERT_TRUE(upwardIncludes(tree).isEmpty());
    QTemporaryDir dir;
    const QDir copy(dir.path());
    struct Case {
        QString file, text, problem;
    };
    const Case cases[] = {
        {"db/core/value.cpp", "#include \"ground/error.h\"\n#include \"shared/qtdialogs.h\"\n",
         "db/core/value.cpp:2: includes \"shared/qtdialogs.h\", which is not below db/core"},
        {"ground/error.h", "#pragma once\n  #  include \"db/core/error.h\"\n",
         "ground/error.h:2: includes \"db/core/error.h\", which is not below ground"},
        {"kestor/core/rules.cpp", "#include \"kestor/shell/fmmonitor.h\"\n",
         "kestor/core/rules.cpp:1: includes \"kestor/shell/fmmonitor.h\", which is not below kestor/core"},
        {"palvin/shell/dezcontext.cpp", "#include \"kestor/core/current.h\"\n",
         "palvin/shell/dezcontext.cpp:1: includes \"kestor/core/current.h\", which is not below "
         "palvin/shell"},
        {"db/odbc/driver.cpp", "#include \"db/core/driver.h\"\n",
         "db/odbc/driver.cpp: its folder db/odbc has no place in the layer table"},
        {"kestor/shell/fmmonitor.cpp", "#include \"kestor/core/rules.h\"\n#include \"shared/connecton.h\"\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(copy.mkpath(folderOf(c.file)));
        QFile f(copy.filePath(c.file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text.toUtf8());
        // Closed before the check opens the same file by its path, so that the text is on disk and
        // not in the buffer.
        f.close();
        EXPECT_EQ(upwardIncludes(dir.path()), c.problem.isEmpty() ? QStringList() : QStringList{c.problem});
        // Each case must see its own file alone. The empty folders that stay behind do no harm,
        // because the check walks over files.
        QFile::remove(copy.filePath(c.file));
    }
}

TEST(Layers, EveryFolderWithABuildFileIsInTheBuild) {
    EXPECT_EQ(foldersOutsideTheBuild(zu::test::sourcePath(QString())), QStringList());

    QTemporaryDir dir;
    const QDir tree(dir.path());
    // An ASSERT that fails in here leaves the lambda and not the test. The file is closed when the
    // lambda ends, so the next check reads the full text.
    auto write = [&](const QString& file, const QByteArray& text) {
        ASSERT_TRUE(tree.mkpath(folderOf(file).isEmpty() ? QStringLiteral(".") : folderOf(file)));
        QFile f(tree.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("CMakeLists.txt", "add_subdirectory(src)\n");
    // src/db gets no list file of its own, so it need not be named: src names db/core directly.
    // The blanks inside the brackets belong to the test.
    write("src/CMakeLists.txt", "add_subdirectory(ground)\nadd_subdirectory( db/core )\n");
    write("src/ground/CMakeLists.txt", "");
    write("src/db/core/CMakeLists.txt", "");
    EXPECT_EQ(foldersOutsideTheBuild(dir.path()), QStringList());
    write("src/logon/CMakeLists.txt", "");
    // This overwrites the empty file written above. The loop variable cannot be followed, while
    // nothing names src/logon, so one problem of each kind is expected.
    write("src/db/core/CMakeLists.txt", "foreach(dir a b)\n  add_subdirectory(${dir})\nendforeach()\n");
    EXPECT_EQ(foldersOutsideTheBuild(dir.path()),
              (QStringList{"src/db/core/CMakeLists.txt: add_subdirectory(${dir}) names no folder",
                           "src/logon/CMakeLists.txt: no add_subdirectory names this folder"}));
}
