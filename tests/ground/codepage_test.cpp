/*
 * Converts between bytes and text through CodePage, with windows-1250 as the default, and checks
 * known letters, a lossless round trip, and names that are aliases or unknown.
 */
#include "ground/codepage.h"

#include <gtest/gtest.h>

using zu::CodePage;

TEST(CodePage, SlovenianLettersInWindows1250) {
    const CodePage cp;
    EXPECT_EQ(cp.name(), QStringLiteral("windows-1250"));
    const QByteArray bytes("\xC8\x8A\x8E\xE8\x9A\x9E\xC6\xE6\xD0\xF0", 10);
    const QString text = QStringLiteral("ČŠŽčšžĆćĐđ");
    EXPECT_EQ(cp.decode(bytes), text);
    EXPECT_EQ(cp.encode(text), bytes);
}

TEST(CodePage, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    for (const QString& name : CodePage::names()) {
        const CodePage cp(name);
        // Bytes that a code page leaves undefined, such as 0x81 in windows-1250, must also decode
        // to something that encodes back to the same byte.
        EXPECT_EQ(cp.encode(cp.decode(all)), all) << name.toStdString();
    }
}

TEST(CodePage, NamesAliasesAndUnmappableCharacters) {
    EXPECT_EQ(CodePage(u"CP1250").name(), QStringLiteral("windows-1250"));
    EXPECT_EQ(CodePage(u"latin2").name(), QStringLiteral("iso-8859-2"));
    EXPECT_THROW(CodePage(u"klingon"), std::invalid_argument);
    EXPECT_EQ(CodePage(u"windows-1250").encode(u"a\u4E2Db"), QByteArray("a?b"));
    // The same byte 0xE8 is "č" in windows-1250.
    EXPECT_EQ(CodePage(u"windows-1252").decode(QByteArray("\xE8")), QStringLiteral("è"));
}
