/*
 * Checks reading and writing of settings through IniFile against the exact bytes on disk. The
 * fixture gives each test its own temporary directory, and most tests prepare a file, go through
 * IniFile and then compare either the values or the raw content. Together they fix that lookups
 * ignore letter case, that a write disturbs no other line, that any text survives a round trip,
 * and that writers in parallel or a failing write lose nothing.
 */
#include "shared/error.h"
#include "shared/inifile.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using zu::IniFile;
using zu::test::readFileBytes;
using zu::test::writeFileBytes;

namespace {

// GoogleTest builds a new fixture per test, so path() names a file that does not exist until the
// test writes it.
struct IniFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("ZURODUD.INI")); }
};

} // namespace

TEST_F(IniFileTest, NamesIgnoreLetterCaseAndMissingPartsReadAsTheDefault) {
    // The blanks around the equals sign and after the value are there to be dropped: the value
    // must read as scott.
    writeFileBytes(path(), "[ZuroDud]\nCurr_User = scott \n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_USER"), QStringLiteral("scott"));
    EXPECT_EQ(ini.readString("zurodud", "curr_user", "x"), QStringLiteral("scott"));
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_SERVER", "dflt"), QStringLiteral("dflt"));
    // The key exists, but in another section, so the default is returned.
    EXPECT_EQ(ini.readString("DEZ", "CURR_USER", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(IniFile(dir.filePath("missing.ini")).readString("A", "B", "dflt"), QStringLiteral("dflt"));
    // The stored text scott is no number, so the integer read falls back to 7.
    EXPECT_EQ(ini.readInteger("ZURODUD", "CURR_USER", 7), 7);
}

TEST_F(IniFileTest, WritingOneValueKeepsEveryOtherLine) {
    const QByteArray before = "; settings of both programs\r\n"
                              "[DEZ]\r\n"
                              "SaveDir=c:\\kalvora\\dez\\\r\n"
                              "\r\n"
                              "[zurodud]\r\n"
                              "curr_user=A\r\n"
                              "; a comment inside\r\n"
                              "CURR_SERVER=ORCL\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "k=v\r\n";
    writeFileBytes(path(), before);
    IniFile ini(path());
    // The three writes take three routes. An existing key is changed in place and keeps its
    // spelling curr_user; a new key goes after the section's last entry, ahead of the blank line;
    // a new section is added at the end after a blank line. New lines take over the file's CRLF
    // endings.
    ini.writeString("ZURODUD", "CURR_USER", "ZULA");
    ini.writeString("ZURODUD", "CURR_ROLE", "DBA");
    ini.writeString("BAZA_ORCL", "ZULA", "x");
    const QByteArray expected = "; settings of both programs\r\n"
                                "[DEZ]\r\n"
                                "SaveDir=c:\\kalvora\\dez\\\r\n"
                                "\r\n"
                                "[zurodud]\r\n"
                                "curr_user=ZULA\r\n"
                                "; a comment inside\r\n"
                                "CURR_SERVER=ORCL\r\n"
                                "CURR_ROLE=DBA\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "k=v\r\n"
                                "\r\n"
                                "[BAZA_ORCL]\r\n"
                                "ZULA=x\r\n";
    EXPECT_EQ(readFileBytes(path()), expected);
    EXPECT_EQ(ini.readString("DEZ", "SAVEDIR"), QStringLiteral("c:\\kalvora\\dez\\"));
}

TEST_F(IniFileTest, FileAndSectionAreCreatedWhenMissing) {
    // The directory sub does not exist yet, so the first write has to create it along with the
    // file. A new file gets plain LF endings.
    IniFile ini(dir.filePath(QStringLiteral("sub/new.ini")));
    ini.writeString("ZURODUD", "CURR_SHRANI", "NIB9");
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_SHRANI"), QStringLiteral("NIB9"));
    EXPECT_EQ(readFileBytes(ini.path()), QByteArray("[ZURODUD]\nCURR_SHRANI=NIB9\n"));
}

TEST_F(IniFileTest, AnyTextReadsBackExactly) {
    // These values hold what could break a line-based format: outer blanks, quotes, backslashes,
    // line breaks, a zero character and lone surrogates, which UTF-8 cannot encode directly.
    // Eleven values plus the section header must give twelve line ends, so a line break inside a
    // value may not reach the file raw.
    const QString values[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("a=b;c[d]e"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("back\\slash \\u0041 \\\""),
        QStringLiteral("čšž ČŠŽ đ"),
        QString::fromUtf16(u"\u0001\u0009\u000A\u000D\u001F\u007F\u0085"),
        QString::fromUtf16(u"\xD800 lone \xDFFF surrogates \xFFFF\xFFFE"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QString::fromUtf16(u"\u00A0nbsp\u3000"),
    };
    IniFile ini(path());
    int n = 0;
    for (const QString& v : values)
        ini.writeString("S", QStringLiteral("K%1").arg(n++), v);
    n = 0;
    for (const QString& v : values)
        EXPECT_EQ(ini.readString("S", QStringLiteral("K%1").arg(n++), "dflt"), v) << n;
    // The file stays valid UTF-8 text with one line per value.
    EXPECT_EQ(readFileBytes(path()).count('\n'), qsizetype(std::size(values)) + 1);
}

TEST_F(IniFileTest, FileThatIsNotUtf8IsReadAsWindows1250) {
    // The byte C8 opens a two-byte UTF-8 sequence that 61 cannot continue, so the file fails as
    // UTF-8. The letters after the high bytes are written as escapes too, since a plain a or e
    // would be taken as further hex digits.
    writeFileBytes(path(), "[DEZ]\nNaziv=\xC8\x61s \x9A\x65\xE8\n");
    EXPECT_EQ(IniFile(path()).readString("DEZ", "NAZIV"), QStringLiteral("Čas šeč"));
}

TEST_F(IniFileTest, ConcurrentWritersOfDifferentKeysKeepBothValues) {
    constexpr int kWrites = 40;
    // Each thread has its own IniFile, so the two meet only in the file. Were one to write back
    // content read before the other's change, keys would vanish and the final count would fall
    // below 2 * 40 = 80.
    auto writer = [this](const char* prefix) {
        IniFile ini(path());
        for (int i = 0; i < kWrites; ++i)
            ini.writeString("S", QStringLiteral("%1%2").arg(prefix).arg(i), "v");
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    EXPECT_EQ(IniFile(path()).readSectionKeys("S").size(), 2 * kWrites);
}

TEST_F(IniFileTest, FailedWriteReportsAndLeavesTheFile) {
    writeFileBytes(path(), "[A]\nk=1\n");
    // The path treats the existing INI file as a directory, so the write cannot succeed.
    IniFile bad(dir.filePath(QStringLiteral("ZURODUD.INI/not-a-dir/x.ini")));
    EXPECT_THROW(bad.writeString("A", "k", "2"), zu::Error);
    EXPECT_EQ(readFileBytes(path()), QByteArray("[A]\nk=1\n"));
}
