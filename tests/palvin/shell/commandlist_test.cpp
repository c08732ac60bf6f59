/*
 * Checks the way of a command from text to transfer without a database. readCommandFile gives the
 * lines, commandOf drops or refuses those that must not run and parseCommandLine cuts the rest
 * into words. splitRefreshList and splitPrepareList then break the argument into items, and
 * DatasetRegistry finds the transfer for each name. CallParameters stands before all this: it
 * holds either a single command or the name of a command file with its bases, include list and
 * folders.
 */
#include "ground/error.h"
#include "palvin/shell/commandlist.h"
#include "palvin/shell/datasetregistry.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;

namespace {

// Always prints four fields, so an empty one shows as two bars side by side or a bar at the end.
std::string show(const CommandLine& c) {
    return QStringList{c.command, c.user, c.password, c.database}.join(u'|').toStdString();
}

} // namespace

TEST(CommandLine, ParsesWordsByTheCommandsRules) {
    // CONNECT is cut into user, password and database, all upper-cased, and further words are
    // dropped. REFRESH, PREPARE and SQL keep the rest of the line whole and as typed in the user
    // field, without the blanks at its end, because lists, filters and statements contain blanks
    // themselves.
    const struct {
        const char* line;
        const char* words;
    } cases[] = {
        {"CONNECT zula geslo ora1", "CONNECT|ZULA|GESLO|ORA1"},
        {"connect   zula   x   y  z", "CONNECT||ZULA|X"}, // a second blank after the command: no user word
        {"CONNECT zula", "CONNECT|ZULA||"},
        {"CONNECT", "CONNECT|||"},
        {"REFRESH SKS, obr ", "REFRESH|SKS, obr||"},
        {"PREPARE SKS,KA100 \"x = 'a b'\"", "PREPARE|SKS,KA100 \"x = 'a b'\"||"},
        {"SQL 'delete from Zula.T where a = 1'", "SQL|'delete from Zula.T where a = 1'||"},
        {"LARGERB off", "LARGERB|OFF||"},
        {"REPLIKACIJA", "REPLIKACIJA|||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseCommandLine(QString::fromUtf8(c.line))), c.words) << c.line;
}

TEST(CommandLine, ConditionalLinesFollowTheIncludeList) {
    // A line runs when its tag occurs in the include list, so "AB" admits both A and AB. A
    // conditional REFRESH is cut into upper-cased words, unlike a plain one. The path therefore
    // lands in the password field as /DATA/SKS/, and only passwordAsTyped still has /Data/Sks/,
    // which matters where file names are case-sensitive.
    const struct {
        const char* line;
        const char* include;
        const char* words; // nullptr: not executed
        const char* path;
    } cases[] = {
        {"# CONNECT a b c", "AB", nullptr, ""},
        {"/A_REFRESH sks /Data/Sks/", "AB", "REFRESH|SKS|/DATA/SKS/|", "/Data/Sks/"},
        {"/AB_PREPARE ka100", "AB", "PREPARE|KA100||", ""},
        {"/C_REFRESH SKS", "AB", nullptr, ""},
        {"/A_REFRESH SKS", "ALL", "/A_REFRESH|SKS||", ""}, // "ALL" executes no conditional line
        {"/A_REFRESH SKS", "", nullptr, ""},
        {"/ABCDEFGHIJKL_REFRESH SKS", "ABCDEFGHIJKL", nullptr, ""}, // tag too long: "XXX"
        {"/B_SQL 'update t set x = 1'", "AB", "SQL|'update t set x = 1'||", ""},
        {"REFRESH SKS", "AB", "REFRESH|SKS||", ""},
    };
    for (const auto& c : cases) {
        const auto command = commandOf(QString::fromUtf8(c.line), QString::fromUtf8(c.include));
        // A line that is skipped gives no command at all, which differs from a refused one: that
        // comes back with a reason.
        if (!c.words) {
            EXPECT_FALSE(command.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(command.has_value()) << c.line;
        EXPECT_EQ(show(*command), c.words) << c.line;
        EXPECT_EQ(command->passwordAsTyped.toStdString(), c.path) << c.line;
    }
}

TEST(CommandLine, LinesThatMustNotRunComeBackRefused) {
    const QString head = "'delete from t where ";
    // Makes exactly 500 characters: 21 of the head, 478 times x and the closing quote. With " and
    // y = 1'" in place of that quote it has 510; cut at 500 it would lose its last condition and
    // could delete more rows, so it is refused and not shortened.
    const QString statement = head + QString(500 - head.size() - 1, u'x') + "'";
    const struct {
        QString line;
        const char* include;
        bool refused;
    } cases[] = {
        {"/_REFRESH SKS", "AB", true}, // an empty tag is in every include list
        {"/_REFRESH SKS", "ALL", true},
        {"/_SQL 'delete from t'", "", true},
        {"/A_REFRESH SKS", "AB", false},
        {"SQL " + statement, "", false},          // the rest of the line is exactly 500 characters
        {"SQL " + statement + "    ", "", false}, // only blanks beyond them
        {"SQL " + statement.chopped(1) + " and y = 1'", "", true},
        {"/A_SQL " + statement.chopped(1) + " and y = 1'", "AB", true},
        {"REFRESH " + QString(600, u'A'), "", true},
    };
    for (const auto& c : cases) {
        const auto command = commandOf(c.line, QString::fromUtf8(c.include));
        // Refused lines must come back with a value, so that the caller can report them instead of
        // passing over them in silence.
        ASSERT_TRUE(command.has_value()) << c.line.left(40).toStdString();
        EXPECT_EQ(!command->refused.isEmpty(), c.refused) << c.line.left(40).toStdString();
    }
}

TEST(CallParameters, SingleCommandAndCommandFile) {
    // Without a leading @ the parameters themselves are the command; singleLine joins them into a
    // line that goes through commandOf like one from a file.
    const CallParameters single(QStringList{"REFRESH", "SKS,OBR"});
    EXPECT_TRUE(single.any());
    EXPECT_FALSE(single.isCommandFile());
    const auto line = commandOf(single.singleLine(), single.include());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->command, "REFRESH");
    EXPECT_EQ(line->user, "SKS,OBR");
    EXPECT_FALSE(single.saveDir());
    EXPECT_FALSE(CallParameters().any());

    // The order is file, source base, destination base, include list and folder. NULL stands for
    // an empty base, and with a single folder the log goes there too.
    const CallParameters file(QStringList{"@nightly.txt", "ORA1", "NULL", "AB", "d:\\data\\"});
    EXPECT_TRUE(file.isCommandFile());
    EXPECT_EQ(file.commandFileName(), "nightly.txt");
    EXPECT_FALSE(file.asksMultiInstall());
    EXPECT_EQ(file.sourceBase(), "ORA1");
    EXPECT_EQ(file.destBase(), "");
    EXPECT_EQ(file.include(), "AB");
    EXPECT_EQ(file.saveDir().value(), "d:\\data\\");
    EXPECT_EQ(file.logDir().value(), "d:\\data\\");

    // With a sixth parameter the log gets its own folder and no longer follows the save folder.
    const CallParameters six(QStringList{"@/srv/cmd/MU_all.txt", "A", "B", "ALL", "/save/", "/log/"});
    EXPECT_TRUE(six.asksMultiInstall());
    EXPECT_EQ(six.saveDir().value(), "/save/");
    EXPECT_EQ(six.logDir().value(), "/log/");
}

TEST(CallParameters, Placeholders) {
    EXPECT_EQ(replacePlaceholder("XXXXXS", "SRC", "DST"), "SRC");
    EXPECT_EQ(replacePlaceholder("XXXXXD", "SRC", "DST"), "DST");
    EXPECT_EQ(replacePlaceholder("XXXXX", "SRC", "DST"), "DST");
    EXPECT_EQ(replacePlaceholder("ORA3", "SRC", "DST"), "ORA3");
    // An empty source base stays empty; the destination does not step in for it.
    EXPECT_EQ(replacePlaceholder("XXXXXS", "", "DST"), "");
}

TEST(CommandLists, RefreshItemsAndTheHundredCharacterCut) {
    EXPECT_EQ(splitRefreshList(" SKS , OBR,PARAM"), (QStringList{"SKS", "OBR", "PARAM"}));
    // Empty items between or after commas are skipped, and blanks around a name are removed.
    EXPECT_EQ(splitRefreshList("SKS,,OBR,"), (QStringList{"SKS", "OBR"}));

    QStringList tables;
    // The names are padded to the same length so that the cut can be calculated: 14 times 7
    // characters make 98, and the 2 left of the 100 are "TA" of TAB014.
    for (int i = 0; i < 20; ++i)
        tables << QStringLiteral("TAB%1").arg(i, 3, 10, QChar(u'0')); // 6 characters + comma each
    QString lost;
    const QStringList items = splitRefreshList("SKS," + tables.join(u','), &lost);
    // After the first item 100 characters remain: 14 whole names and a cut one.
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items[14], "TAB013");
    EXPECT_EQ(items[15], "TA");
    // What was cut off starts right behind the last character kept: "TA" in the list, "B014" here.
    EXPECT_TRUE(lost.startsWith("B014")) << lost.toStdString();
    // Cleared first, so that the rest of the long list cannot be taken for a result of the short
    // one.
    lost.clear();
    splitRefreshList("SKS,OBR", &lost);
    EXPECT_TRUE(lost.isEmpty());
}

TEST(CommandLists, PrepareItemsWithFilters) {
    auto show = [](const std::vector<PrepareItem>& items) {
        QStringList out;
        for (const auto& i : items)
            out << i.name + u'[' + i.filter + u']';
        return out.join(u' ').toStdString();
    };
    // The filter belongs to the name in front of it and loses its quotes and the blanks just
    // inside them.
    EXPECT_EQ(show(splitPrepareList("SKS,KA100 \" datum > sysdate-1 \"")), "SKS[] KA100[datum > sysdate-1]");
    // A comma inside the quotes does not separate items, and the list ends with the filter: the
    // SKS after it is not returned.
    EXPECT_EQ(show(splitPrepareList("KA100 \"a in (1,2)\",SKS")), "KA100[a in (1,2)]");
    EXPECT_EQ(show(splitPrepareList("KA100 \"open")), "KA100[]");
    EXPECT_EQ(show(splitPrepareList("OBR, PARAM")), "OBR[] PARAM[]");
}

TEST(CommandLists, DatasetKeys) {
    DatasetRegistry registry;
    int refreshed = 0, general = 0;
    // The empty last argument leaves out the preparation, so SKS can be refreshed but not
    // prepared.
    registry.add("SKS", [&](DezContext&, const DatasetItem&) { return ++refreshed, TransferResult{}; }, {});
    registry.setGeneral([&](DezContext&, const DatasetItem&) { return ++general, TransferResult{}; }, {});
    // Names are found regardless of case.
    EXPECT_NE(registry.find(TransferKind::Refresh, "sks"), nullptr);
    EXPECT_EQ(registry.find(TransferKind::Prepare, "SKS"), nullptr) << "registered without a preparation";
    // OBR is a known key, so it must not fall through to the general transfer, which would treat
    // it as an ordinary table.
    EXPECT_EQ(registry.find(TransferKind::Refresh, "OBR"), nullptr) << "a key whose transfer is not built";
    EXPECT_NE(registry.find(TransferKind::Refresh, "KA100"), nullptr) << "any other name: general table";
    // ANALIZEHC finds nothing for a refresh even though the general refresh is registered, so it
    // is a key there. For a preparation it counts as an ordinary name.
    EXPECT_EQ(registry.find(TransferKind::Refresh, "ANALIZEHC"), nullptr);
    EXPECT_EQ(registry.find(TransferKind::Prepare, "ANALIZEHC"), nullptr)
        << "general preparation not registered";
    // Whether a name is a key depends on the kind of transfer: GRUPE023 is one for a refresh only.
    EXPECT_FALSE(DatasetRegistry::isKey(TransferKind::Prepare, "GRUPE023"));
    EXPECT_TRUE(DatasetRegistry::isKey(TransferKind::Refresh, "grupe023"));
}

TEST(CommandFile, LinesInUtf8OrWindows1250) {
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("a.txt"), ansi = dir.filePath("b.txt");
    // The bytes C5 A0 are Š in UTF-8. A lone 8A is not valid UTF-8, so the second file is read as
    // Windows-1250, where it is the same letter.
    zu::test::writeFileBytes(utf8, "CONNECT zula x ORA\r\nSQL 'select \xC5\xA0 from dual'\r\n\r\n# end");
    zu::test::writeFileBytes(ansi, "SQL '\x8A'\n");
    // An empty line within the file stays as an empty entry, but the line end that closes the
    // second file adds none.
    EXPECT_EQ(readCommandFile(utf8),
              (QStringList{"CONNECT zula x ORA", "SQL 'select Š from dual'", "", "# end"}));
    EXPECT_EQ(readCommandFile(ansi), (QStringList{"SQL 'Š'"}));
    EXPECT_THROW(readCommandFile(dir.filePath("missing.txt")), zu::Error);
}
