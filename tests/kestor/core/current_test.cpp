// The current values and the section "ZURODUD": defaults, the saved password, the written key order.
#include "ground/inifile.h"
#include "ground/kript.h"
#include "kestor/core/current.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::IniFile;
using zu::TKript;
using zu::kestor::TKestorCurrent;

namespace {

// Empty lines are dropped, which also takes care of the line end that closes the file. The open is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
QStringList fileLines(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(KestorCurrent, DefaultsWhenTheFileIsMissing) {
    QTemporaryDir dir;
    TKestorCurrent c;
    // A marker value: it shows whether readSettings leaves the password alone or overwrites it.
    c.currPassword = QStringLiteral("untouched");
    // The returned list holds the problems found; a missing file is not one of them.
    EXPECT_TRUE(c.readSettings(IniFile(dir.filePath("none.ini"))).isEmpty());
    EXPECT_EQ(c.currServer, QString());
    EXPECT_EQ(c.currShrani, QStringLiteral("N"));
    EXPECT_EQ(c.currPassword, QStringLiteral("untouched")) << "no saved passwords: nothing read";
    EXPECT_EQ(c.currTkprofDir, QStringLiteral("c:\\temp\\tkprof.prf"));
    EXPECT_EQ(c.currTkprofRecord, QStringLiteral("c:\\temp\\tk_rec.prf"));
    EXPECT_EQ(c.currTkprofEXE, QStringLiteral("tkprof80"));
    EXPECT_EQ(c.currSessionOrder, QStringLiteral("SID"));
}

TEST(KestorCurrent, WritesInTheSettingsWindowsOrderAndReadsBack) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("ZURODUD.INI"));
    // Seeded before the save to show two things: an existing line keeps its place at the top, and
    // writeSettings leaves CURR_DIR alone although currDir is set to something else below.
    ini.writeString("ZURODUD", "CURR_DIR", "c:\\stat\\");
    TKestorCurrent c;
    c.currUser = "zula";
    c.currShrani = "NIB9";
    c.currPassword = "secret";
    c.currBaseUser = "ZULA";
    c.currRole = "DBA";
    c.currServer = "DEMO";
    c.currMonInitDir = "d:\\mon\\";
    c.currMonInitFile = "a.MON";
    c.currMonPix = "3";
    c.currTraceDisk = "E";
    c.currTraceDir = "\\oracle\\trace\\";
    c.currTkprofDir = "t.prf";
    c.currTkprofRecord = "r.prf";
    c.currTkprofSort = "EXECPU";
    c.currTkprofEXE = "tkprof";
    c.currSessionOrder = "USERNAME DESC";
    c.currStat = "x.sta";
    c.currDir = "not written";
    // Starts counting after the seeding write, so the expected single rewrite is the one from
    // writeSettings.
    zu::test::FileRewriteCounter rewrites(ini.path());
    c.writeSettings(ini);
    if (rewrites.available()) {
        EXPECT_EQ(rewrites.count(), 1) << "one save, one rewrite of the file";
    }

    // The password "secret" must not reach this section; a fixed row of x stands in its place.
    // CURR_TKPROF_TMP is the key for currTkprofDir, so names of keys and fields do not always
    // match.
    const QStringList expected = {
        "[ZURODUD]",
        "CURR_DIR=c:\\stat\\",
        "CURR_USER=zula",
        "CURR_SHRANI=NIB9",
        "CURR_PASSWORD=xxxxx",
        "CURR_BASE_USER=ZULA",
        "CURR_ROLE=DBA",
        "CURR_SERVER=DEMO",
        "CURR_MON_DIR=d:\\mon\\",
        "CURR_MON_FILE=a.MON",
        "CURR_MON_PIX=3",
        "CURR_TRACE_DISK=E",
        "CURR_TRACE_DIR=\\oracle\\trace\\",
        "CURR_TKPROF_TMP=t.prf",
        "CURR_TKPROF_RECORD=r.prf",
        "CURR_TKPROF_SORT=EXECPU",
        "CURR_TKPROF_EXE=tkprof",
        "CURR_SESSION_ORDER=USERNAME DESC",
        "CURR_STAT=x.sta",
    };
    // Splitting at the line feed would leave a carriage return on each line of a CR LF file;
    // trimming makes the comparison independent of that.
    QStringList lines = fileLines(ini.path());
    for (QString& line : lines)
        line = line.trimmed();
    EXPECT_EQ(lines, expected);

    // writeSettings stored only the x characters, so the real password has to be saved apart.
    // readSettings then fetches it for CURR_SERVER and CURR_USER, and "zula" finds the entry saved
    // for ZULA.
    TKript::shraniGeslo(ini, "DEMO", "ZULA", "ZULA", "secret");
    TKestorCurrent back;
    EXPECT_TRUE(back.readSettings(ini).isEmpty());
    EXPECT_EQ(back.currPassword, QStringLiteral("SECRET")) << "NIB9: the saved password of CURR_USER";
    EXPECT_EQ(back.currDir, QStringLiteral("c:\\stat\\"));
    // Goes through the fields by pointer to member. currPassword and currDir are left out because
    // they come back different from what was set: one in upper case, the other from the seeded
    // line.
    for (auto field :
         {&TKestorCurrent::currUser, &TKestorCurrent::currShrani, &TKestorCurrent::currBaseUser,
          &TKestorCurrent::currRole, &TKestorCurrent::currServer, &TKestorCurrent::currMonInitDir,
          &TKestorCurrent::currMonInitFile, &TKestorCurrent::currMonPix, &TKestorCurrent::currTraceDisk,
          &TKestorCurrent::currTraceDir, &TKestorCurrent::currTkprofDir, &TKestorCurrent::currTkprofRecord,
          &TKestorCurrent::currTkprofSort, &TKestorCurrent::currTkprofEXE, &TKestorCurrent::currSessionOrder,
          &TKestorCurrent::currStat})
        EXPECT_EQ(back.*field, c.*field);

    ini.writeString("ZURODUD", "CURR_SHRANI", "nib9"); // compared exactly
    TKestorCurrent notSaved;
    notSaved.readSettings(ini);
    // The saved password is still in the file, but "nib9" does not ask for it, so the new object's
    // password stays empty.
    EXPECT_EQ(notSaved.currPassword, QString());
}

TEST(KestorCurrent, AnUnusableSessionOrderFallsBackWithAMessage) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("ZURODUD.INI"));
    // The semicolon and the words after it do not fit a list of column names with ASC or DESC.
    ini.writeString("ZURODUD", "CURR_SESSION_ORDER", "SID; delete from zula.isec_users");
    TKestorCurrent c;
    const QStringList problems = c.readSettings(ini);
    EXPECT_EQ(c.currSessionOrder, QStringLiteral("SID"));
    // ASSERT, not EXPECT: the next line takes the first element, which an empty list does not
    // have.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("SID; delete from zula.isec_users"));
}

TEST(KestorCurrent, OnlyTheSessionsOwnPasswordIsSaved) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("ZURODUD.INI"));
    zu::test::TestInstance db;
    zu::db::TOracleSession s;
    // Has to run before LogOn, while the session is not yet connected; the refusal is reported by
    // the return value and not by an exception.
    EXPECT_FALSE(zu::kestor::saveSessionPassword(ini, s)) << "no connection, nothing to save";
    s.LogonUsername = "rarive";
    s.LogonPassword = "test";
    s.LogonDatabase = db.name();
    s.LogOn();
    EXPECT_TRUE(zu::kestor::saveSessionPassword(ini, s));
    EXPECT_EQ(TKript::vzemiGeslo(ini, db.name(), "RARIVE"), QStringLiteral("TEST"));
    // Exactly one key in the instance's section shows that no other user got an entry along the
    // way.
    const QStringList keys = ini.readSectionKeys(TKript::sectionFor(db.name()));
    ASSERT_EQ(keys.size(), 1);
    // Compared in upper case because the spelling of the stored key is not fixed: the logon used
    // "rarive".
    EXPECT_EQ(keys[0].toUpper(), QStringLiteral("RARIVE"));
}
