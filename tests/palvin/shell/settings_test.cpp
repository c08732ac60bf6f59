/*
 * Checks how the shell's settings are read, written and turned into a log-on password. Each test
 * has its own settings file in a temporary folder, so no real configuration is touched. Loading
 * fills gaps with defaults and normalises values, saving writes a fixed set of keys, and the
 * password choice draws on the typed word, the saved passwords and the numbered built-in ones.
 */
#include "ground/inifile.h"
#include "ground/kript.h"
#include "palvin/shell/dezsettings.h"
#include "palvin/shell/paths.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;

TEST(Settings, DefaultsAndWhatIsRead) {
    QTemporaryDir dir;
    zu::IniFile ini(dir.filePath("ZURODUD.INI"));
    // The file does not exist yet, so everything read here is a default.
    DezSettings d = DezSettings::load(ini);
    EXPECT_EQ(d.currSaveDir, defaultSaveDir());
    EXPECT_EQ(d.currDirLog, defaultLogDir());
    EXPECT_EQ(d.currReplSaveDir, defaultReplSaveDir());
    EXPECT_EQ(d.currReplDirLog, defaultReplLogDir());
    EXPECT_EQ(d.currLargeRBName, "LARGERB");
    EXPECT_FALSE(d.currReplikacija);
    EXPECT_FALSE(d.currSamoPreverjanje);
    EXPECT_FALSE(d.savesPasswords());

    // Written behind the back of the ini object made above; the next load through that same object
    // must still see the new content.
    zu::test::writeFileBytes(ini.path(),
                             "[DEZ]\nCURR_SERVER=ora1\nCURR_REPLIKACIJA=x\nCURR_SAMO_PREVERJANJE=N\n"
                             "CURR_SAVE_DIR=/srv/dez/\n[PL/SQL]\nCURR_LARGERB=rbs_big\n"
                             "[ZURODUD]\nCURR_SHRANI=NIB9\n");
    d = DezSettings::load(ini);
    // Database and rollback segment names are raised to upper case, while the folder keeps its
    // spelling.
    EXPECT_EQ(d.currServer, "ORA1");
    // The key counts as on for a value such as x, but a missing key means off, as the defaults
    // above show.
    EXPECT_TRUE(d.currReplikacija) << "any value but N";
    EXPECT_FALSE(d.currSamoPreverjanje);
    EXPECT_EQ(d.currSaveDir, "/srv/dez/");
    EXPECT_EQ(d.currLargeRBName, "RBS_BIG");
    EXPECT_TRUE(d.savesPasswords());
}

TEST(Settings, ShraniNastavitevWritesTheKeysInOrder) {
    QTemporaryDir dir;
    zu::IniFile ini(dir.filePath("ZURODUD.INI"));
    DezSettings d;
    d.currUser = "ZULA";
    d.currServer = "ORA1";
    d.currSaveDir = "/s/";
    d.currDirLog = "/l/";
    d.currReplSaveDir = "/rs/";
    d.currReplDirLog = "/rl/";
    d.currOwner = "ZULA";
    d.currSamoPreverjanje = true;
    // This value is set only to show that saving skips it: the expected text below has no
    // CURR_LARGERB.
    d.currLargeRBName = "NOT_WRITTEN";
    zu::test::FileRewriteCounter rewrites(ini.path());
    d.save(ini);
    // The count is checked only where rewrites can be observed; elsewhere the test rests on the
    // content alone.
    if (rewrites.available()) {
        EXPECT_EQ(rewrites.count(), 1) << "one save, one rewrite of the file";
    }
    // Key order is part of the check. The password line holds a fixed filler although no password
    // was set, and flags are written as D or N. Carriage returns are removed first, so either line
    // ending passes.
    EXPECT_EQ(
        QString::fromUtf8(zu::test::readFileBytes(ini.path())).remove(u'\r'),
        "[DEZ]\nCURR_USER=ZULA\nCURR_SERVER=ORA1\nCURR_PASSWORD=xxxxx\nCURR_SAVE_DIR=/s/\nCURR_DIR_LOG=/l/\n"
        "CURR_REPL_SAVE_DIR=/rs/\nCURR_REPL_DIR_LOG=/rl/\nCURR_OWNER=ZULA\nCURR_SAMO_PREVERJANJE=D\n"
        "CURR_REPLIKACIJA=N\n");
    EXPECT_EQ(DezSettings::load(ini).currSaveDir, "/s/");
}

TEST(Settings, ConnectGeslo) {
    QTemporaryDir dir;
    zu::IniFile ini(dir.filePath("ZURODUD.INI"));
    // Only number 2 is set, which lets the table below tell a set number from an unset one.
    setBuiltInPassword(ini, 2, "NOCNI24");
    EXPECT_FALSE(zu::test::readFileBytes(ini.path()).contains("NOCNI24")) << "stored scrambled";
    EXPECT_EQ(builtInPassword(ini, 2), "NOCNI24");
    // Saved for ARDA only, so the ZULA cases fall through to the typed word. It is stored here in
    // lower case and comes back in upper case.
    zu::TKript::shraniGeslo(ini, "ORA1", "ARDA", "ARDA", "shranjeno");

    const struct {
        const char* user;
        const char* word;
        const char* password;
        bool automatic;
    } cases[] = {
        {"ZULA", "12", "12", true},       // two characters or more: the password itself
        {"ZULA", "2", "NOCNI24", true},   // built-in password 2 from the settings
        {"ZULA", "3", "prej", false},     // built-in password 3 is not set
        {"ZULA", "5", "prej", false},     // no such number: no automatic log-on
        {"ZULA", "", "prej", false},      //
        {"ARDA", "2", "SHRANJENO", true}, // a saved password comes before the number
        {"ARDA", "", "SHRANJENO", true},  //
        {"ARDA", "geslo", "geslo", true}, //
    };
    for (const auto& c : cases) {
        // "prej" is the password held beforehand; it comes back unchanged, with automatic off,
        // when nothing else applies. A word of two or more characters wins even over a saved
        // password, as the last ARDA case shows.
        const PasswordChoice p = connectGeslo(ini, "ORA1", c.user, "prej", c.word);
        EXPECT_EQ(p.geslo.toStdString(), c.password) << c.user << " " << c.word;
        EXPECT_EQ(p.automatic, c.automatic) << c.user << " " << c.word;
    }
    setBuiltInPassword(ini, 2, "");
    EXPECT_EQ(builtInPassword(ini, 2), "");
}
