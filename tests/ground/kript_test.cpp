/*
 * Checks TKript first as a pure function, scrambling and unscrambling in memory, and then as a
 * store that keeps the scrambled text in an IniFile. The instance and user names act as the key,
 * so a password comes back only when the same two names are given, in whatever letter case. The
 * later tests save and fetch through a real file and cover the special passwords, the fallback
 * names and odd characters.
 */
#include "ground/error.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::IniFile;
using zu::TKript;

TEST(TKript, RoundTripGivesUpperCaseCutToFifteenWithoutTrailingBlanks) {
    struct Case {
        const char* password;
        const char* expected;
    };
    // The 26 letters are cut after the fifteenth, O. Blanks at the end do not come back, while the
    // blank inside "with space" does.
    const Case cases[] = {
        {"geslo", "GESLO"},
        {"Tiger", "TIGER"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNO"},
        {"with space  ", "WITH SPACE"},
        {"čšž-ok", "čšž-OK"}, // only a to z change case
        {"123456789012345", "123456789012345"},
    };
    for (const Case& c : cases) {
        // Scrambled under lower case names and unscrambled under upper case ones, so the round
        // trip also needs both sides to fold the names alike. The result has 15 characters even
        // for the five of "geslo".
        const QString stored = TKript::kriptiraj("orcl", "zula", QString::fromUtf8(c.password));
        EXPECT_EQ(stored.size(), 15) << c.password;
        EXPECT_EQ(TKript::deKriptiraj("ORCL", "ZULA", stored), QString::fromUtf8(c.expected)) << c.password;
    }
}

TEST(TKript, LetterCaseOfInstanceAndUserDoesNotChangeTheStoredValue) {
    EXPECT_EQ(TKript::kriptiraj("orcl", "zula", "x"), TKript::kriptiraj("ORCL", "ZULA", "x"));
    EXPECT_EQ(TKript::kriptiraj("Orcl", "Arda_Util", "pw"), TKript::kriptiraj("ORCL", "ARDA_UTIL", "pw"));
    // Instance and user both enter the result: changing either one alone gives other text for the
    // same password.
    EXPECT_NE(TKript::kriptiraj("ORCL", "ZULA", "pw"), TKript::kriptiraj("TEST", "ZULA", "pw"));
    EXPECT_NE(TKript::kriptiraj("ORCL", "ZULA", "pw"), TKript::kriptiraj("ORCL", "RARIVE", "pw"));
}

TEST(TKript, EdgeValues) {
    // An empty password stays empty and is not stretched to fifteen characters.
    EXPECT_EQ(TKript::kriptiraj("ORCL", "ZULA", ""), QString());
    // A one-character user still keys all fifteen positions.
    EXPECT_EQ(TKript::deKriptiraj("ORCL", "Z", TKript::kriptiraj("ORCL", "Z", "secret")),
              QStringLiteral("SECRET"));
    // Only what kriptiraj makes (15 characters) is a saved password.
    EXPECT_EQ(TKript::deKriptiraj("ORCL", "ZULA", "short"), QString());
    // One character too many is turned down just like one too few, with an empty result and no
    // exception.
    EXPECT_EQ(TKript::deKriptiraj("ORCL", "ZULA", QString(16, u'A')), QString());
    EXPECT_THROW(TKript::kriptiraj("", "ZULA", "pw"), zu::Error);
    EXPECT_THROW(TKript::kriptiraj("ORCL", "", "pw"), zu::Error);
}

namespace {

// The order of the members matters: `ini` takes its path from `dir`, and members are initialised
// in the order of declaration.
struct VaultTest : ::testing::Test {
    QTemporaryDir dir;
    IniFile ini{dir.filePath(QStringLiteral("ZURODUD.INI"))};
};

} // namespace

TEST_F(VaultTest, SavedPasswordComesBackThroughTheFile) {
    TKript::shraniGeslo(ini, "orcl", "zula", "other", "tajno");
    EXPECT_EQ(TKript::vzemiGeslo(ini, "ORCL", "ZULA"), QStringLiteral("TAJNO"));
    // The section is BAZA_ plus the instance in upper case, the key is the user, and the value is
    // the scrambled text and not the password.
    EXPECT_EQ(ini.readString("BAZA_ORCL", "zula").size(), 15);
    // The fallback names: the current user, then "*****".
    TKript::shraniGeslo(ini, "orcl", "", "scott", "tiger");
    // The user was empty when saving, so the third argument, scott, became the key.
    EXPECT_EQ(TKript::vzemiGeslo(ini, "orcl", "scott"), QStringLiteral("TIGER"));
    TKript::shraniGeslo(ini, "orcl", "", "", "anon");
    EXPECT_EQ(TKript::vzemiGeslo(ini, "orcl", "*****"), QStringLiteral("ANON"));
    // Reading is lenient: an unknown user or an empty instance gives empty text, whereas saving
    // with an empty instance throws.
    EXPECT_EQ(TKript::vzemiGeslo(ini, "orcl", "nobody"), QString());
    EXPECT_EQ(TKript::vzemiGeslo(ini, "", "zula"), QString());
}

TEST_F(VaultTest, StarLeavesTheFileUntouchedAndEmptyClears) {
    TKript::shraniGeslo(ini, "ORCL", "ZULA", "ZULA", "tajno");
    const QByteArray before = zu::test::readFileBytes(ini.path());
    // A single star means "leave as it is", so the bytes are compared and not just the value.
    TKript::shraniGeslo(ini, "ORCL", "ZULA", "ZULA", "*");
    EXPECT_EQ(zu::test::readFileBytes(ini.path()), before);
    TKript::shraniGeslo(ini, "ORCL", "ZULA", "ZULA", "");
    EXPECT_EQ(TKript::vzemiGeslo(ini, "ORCL", "ZULA"), QString());
    EXPECT_THROW(TKript::shraniGeslo(ini, "", "ZULA", "ZULA", "x"), zu::Error);
}

TEST_F(VaultTest, ShraniGeslaSetsTheThreeSchemaUsers) {
    TKript::shraniGesla(ini, "orcl", "z1", "a1", "r1");
    // One call shows the three choices: the star keeps Z1, the empty text clears A1, and r2
    // replaces R1.
    TKript::shraniGesla(ini, "orcl", "*", "", "r2");
    EXPECT_EQ(TKript::vzemiGeslo(ini, "ORCL", "ZULA"), QStringLiteral("Z1"));
    EXPECT_EQ(TKript::vzemiGeslo(ini, "ORCL", "ARDA_UTIL"), QString());
    EXPECT_EQ(TKript::vzemiGeslo(ini, "ORCL", "RARIVE"), QStringLiteral("R2"));
    EXPECT_TRUE(ini.sectionExists("BAZA_ORCL"));
}

// Scrambled values hold control characters, blanks at either end, '=', quotes and surrogate halves;
// every one must come back from the file exactly.
TEST_F(VaultTest, ScrambledValuesSurviveTheFile) {
    // The fixed seed gives the same samples on every run, so a failure at some i can be repeated.
    QRandomGenerator rng(20261214);
    int withControl = 0;
    for (int i = 0; i < 300; ++i) {
        QString password, instance = QStringLiteral("DB%1").arg(rng.bounded(1000));
        // Lengths run from 1 to 15 and characters from 0x21 to 0x7E (0x21 + 93), so nothing is
        // cut, no blank is trimmed and toUpper changes only a to z.
        const int len = 1 + rng.bounded(15);
        for (int j = 0; j < len; ++j)
            password += QChar(char16_t(0x21 + rng.bounded(0x5E)));
        const QString user = QStringLiteral("U%1").arg(i);
        const QString stored = TKript::kriptiraj(instance, user, password);
        for (QChar c : stored)
            withControl += c.unicode() < 0x20 ? 1 : 0;
        TKript::shraniGeslo(ini, instance, user, user, password);
        // Unscrambling the text held in memory separates the causes: the first assertion fails if
        // the file changed the value, the second if the scrambling itself did.
        const QString expected = TKript::deKriptiraj(instance, user, stored);
        ASSERT_EQ(TKript::vzemiGeslo(ini, instance, user), expected) << i;
        ASSERT_EQ(expected, password.toUpper()) << i;
    }
    EXPECT_GT(withControl, 0) << "the sample should exercise control characters";
}
