// The log-on steps of both programs against real embedded instances: Kestor's access rule (failing
// closed), Palvin's saving and bookkeeping probe, and what the openers are told.
#include "db/core/error.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "logon/logon.h"
#include "logon/logonopeners.h"
#include "palvin/shell/dezsettings.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"
#include "support/scripteddialogs.h"
#include "support/testinstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::TLogOn;
using zu::test::KestorOpener;
using zu::test::PalvinOpener;
using zu::test::ScopedDialogs;
using zu::test::TestInstance;

namespace {

// For the tests that need rows in the user table. An instance made without these scripts has no
// such table, which is a case of its own further down.
QStringList withLogOnUsers() {
    return TestInstance::standardScripts() << QStringLiteral("tests/fixtures/shared/logon.sql");
}

// The save tick, shraniNastavitev, keeps its default here; the test about saving sets it on the
// entry itself.
TLogOn::Entry entry(const QString& user, const QString& password, const QString& database,
                    bool sysdba = false) {
    TLogOn::Entry e;
    e.user = user;
    e.password = password;
    e.database = database;
    e.sysdba = sysdba;
    return e;
}

} // namespace

TEST(KestorLogOn, AccessRuleAdmitsAdministratorsOnly) {
    TestInstance db(withLogOnUsers());
    const QString denied = QStringLiteral("NEDOVOLJEN DOSTOP\n\n");
    struct Case {
        QString user, password;
        bool sysdba;
        bool admitted;
        QString message;
    };
    // Two kinds of refusal are told apart by their text. NAVADEN and Rarive give a right password
    // and are turned away by the access rule, with the name shown as typed. The last two never get
    // a connection, so the message carries the Oracle error. SYS appears twice: admitted as
    // SYSDBA, refused by the database without it.
    const Case cases[] = {
        {"adminko", "geslo", false, true, {}}, // the row says 'Adminko'
        {"NAVADEN", "geslo", false, false, denied + "Uporabnik NAVADEN nima pravice za dostop."},
        {"Rarive", "test", false, false, denied + "Uporabnik Rarive nima pravice za dostop."}, // no row
        {"sYs", "test", true, true, {}},
        {"system", "test", false, true, {}},
        {"Arda_Servis", "test", false, true, {}},
        {"adminko", "wrong", false, false, denied + "ORA-01017: invalid username/password; logon denied"},
        {"sys", "test", false, false, denied + "ORA-28009: connection as SYS should be as SYSDBA or SYSOPER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
        // Dialogs and opener are new for each case, so that texts and call counts do not run on
        // from the case before.
        ScopedDialogs dialogs;
        KestorOpener opener;
        // A marker: a refused log-on has to leave the current user as it was, while logUser stays
        // empty.
        opener.currUser = QStringLiteral("before");
        TLogOn logOn(opener);
        const bool ok = logOn.logOn(entry(c.user, c.password, db.name(), c.sysdba));
        // The returned value, the state kept by the log-on object and the session itself must
        // agree. A refusal by the rule comes after the database has accepted the user, so the
        // session has to be closed again for the third check to hold.
        EXPECT_EQ(ok, c.admitted);
        EXPECT_EQ(logOn.lConnect(), c.admitted);
        EXPECT_EQ(opener.osOracle.Connected(), c.admitted);
        EXPECT_EQ(dialogs->texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // The menus are enabled once for an admitted user and not at all for a refused one.
        EXPECT_EQ(opener.openButtonsCalls, c.admitted ? 1 : 0);
        EXPECT_EQ(opener.currUser, c.admitted ? c.user : QStringLiteral("before"));
        EXPECT_EQ(opener.logUser, c.admitted ? c.user : QString());
        if (c.admitted) {
            EXPECT_EQ(opener.currServer, db.name());
            EXPECT_EQ(opener.currPassword, c.password);
            EXPECT_EQ(opener.osOracle.ConnectAs, c.sysdba ? zu::db::caSYSDBA : zu::db::caNormal);
        }
    }
}

TEST(KestorLogOn, WithoutAReadableUserTableOnlyTheThreeAdministratorsGetIn) {
    TestInstance db; // no ZULA.ISEC_USERS
    for (const char* user : {"SYS", "system", "arda_servis"}) {
        ScopedDialogs dialogs;
        KestorOpener opener;
        TLogOn logOn(opener);
        // The comparison sets the SYSDBA flag for SYS alone, which cannot log on without it; the
        // other two connect normally.
        EXPECT_TRUE(logOn.logOn(entry(user, "test", db.name(), QString(user) == "SYS"))) << user;
        EXPECT_TRUE(dialogs->texts().isEmpty()) << user;
    }
    ScopedDialogs dialogs;
    KestorOpener opener;
    TLogOn logOn(opener);
    // The password is right, so the connection is made, but reading the missing user table fails.
    // That failure counts as a refusal, and its Oracle error is shown in place of the message
    // about missing rights.
    EXPECT_FALSE(logOn.logOn(entry("zula", "test", db.name())));
    EXPECT_FALSE(opener.osOracle.Connected());
    EXPECT_EQ(opener.openButtonsCalls, 0);
    EXPECT_EQ(dialogs->texts(), QStringList{"NEDOVOLJEN DOSTOP\n\nORA-00942: table or view does not exist"});
}

TEST(KestorLogOn, AFailedAttemptEndsTheConnectionThatWasOpen) {
    TestInstance db(withLogOnUsers());
    ScopedDialogs dialogs;
    KestorOpener opener;
    TLogOn logOn(opener);
    ASSERT_TRUE(logOn.logOn(entry("adminko", "geslo", db.name())));
    // Same log-on object, with the first connection still open. The failed attempt must not fall
    // back to that older session.
    EXPECT_FALSE(logOn.logOn(entry("adminko", "wrong", db.name())));
    EXPECT_FALSE(opener.osOracle.Connected());
    EXPECT_EQ(opener.currPassword, QStringLiteral("geslo")) << "only a log-on that worked sets the password";
    // A refused user leaves nothing connected either.
    ASSERT_TRUE(logOn.logOn(entry("adminko", "geslo", db.name())));
    // Here the password is right and the rule refuses, so this covers the other way of failing
    // after a good log-on.
    EXPECT_FALSE(logOn.logOn(entry("navaden", "geslo", db.name())));
    EXPECT_FALSE(opener.osOracle.Connected());
}

TEST(KestorLogOn, ShownValuesAndAutomaticLogOn) {
    TestInstance db;
    KestorOpener opener;
    opener.currUser = QStringLiteral("zula");
    opener.currPassword = QStringLiteral("pw");
    // In lower case on purpose: the entry must still be found in the list, and the name shown is
    // the listed one.
    opener.currServer = db.name().toLower();
    TLogOn logOn(opener);
    const TLogOn::Shown shown = logOn.activate();
    EXPECT_EQ(shown.user, QStringLiteral("zula"));
    EXPECT_EQ(shown.password, QStringLiteral("pw"));
    EXPECT_EQ(shown.databases, zu::db::TOracleSession::NetServiceNames());
    ASSERT_GE(shown.selected, 0);
    EXPECT_EQ(shown.databases[shown.selected], db.name());
    opener.currServer = QStringLiteral("NOT_LISTED");
    // A server that is not in the list selects nothing; no other entry is picked in its place.
    EXPECT_EQ(logOn.activate().selected, -1);

    // Kestor logs on by itself if there is a password and the flag is set. Each of the two lines
    // below takes one of these away.
    EXPECT_TRUE(logOn.wantsAutoLogOn("pw", true));
    EXPECT_FALSE(logOn.wantsAutoLogOn("", true));
    EXPECT_FALSE(logOn.wantsAutoLogOn("pw", false));
}

TEST(PalvinLogOn, NoAccessRuleTerseMessageSavingAndTheBookkeepingProbe) {
    // Declared before the openers and instances, so it is in place before settings are read or
    // saved and is destroyed after them.
    zu::test::ScopedSettingsFile settings;
    TestInstance full(TestInstance::standardScripts());
    TestInstance bare({QStringLiteral("resources/zula.sql")}); // no ARDA_UTIL.PALVIN
    // Loads the file anew at each call, so the checks see what was written and not what the opener
    // holds in memory.
    auto saved = [] { return zu::palvin::DezSettings::load(zu::settingsFile()); };

    ScopedDialogs dialogs;
    PalvinOpener opener;
    TLogOn logOn(opener);
    EXPECT_FALSE(logOn.wantsAutoLogOn("pw", true)) << "Palvin asks its main window, not the dialog";
    opener.p_autoConnect = true;
    // Palvin's answer follows p_autoConnect: the flag passed in was true above with the answer no,
    // and is false here with the answer yes.
    EXPECT_TRUE(logOn.wantsAutoLogOn("pw", false));

    TLogOn::Entry e = entry("rarive", "test", full.name()); // no row in the user table: Palvin has no rule
    e.shraniNastavitev = true;
    ASSERT_TRUE(logOn.logOn(e));
    EXPECT_TRUE(opener.p_dezShrani);
    EXPECT_EQ(saved().currUser, QStringLiteral("rarive"));
    EXPECT_EQ(saved().currServer, full.name());
    // The user name is looked up in upper case, and the password typed as "test" comes back as
    // "TEST".
    EXPECT_EQ(zu::TKript::vzemiGeslo(full.name(), QStringLiteral("RARIVE")), QStringLiteral("TEST"));
    EXPECT_EQ(opener.currUser, QStringLiteral("rarive"));
    EXPECT_EQ(opener.currServer, full.name());
    // The probe's data set has to be closed again once the log-on has its answer.
    EXPECT_FALSE(opener.probe.Active());

    // Without the bookkeeping table the log-on still succeeds, but p_dezShrani goes back from true
    // to false. This entry has no save tick, so the file keeps the values of the first log-on
    // although the connection has moved on.
    ASSERT_TRUE(logOn.logOn(entry("zula", "test", bare.name())));
    EXPECT_FALSE(opener.p_dezShrani);
    EXPECT_EQ(saved().currUser, QStringLiteral("rarive")) << "not ticked: nothing saved";
    EXPECT_EQ(saved().currServer, full.name());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << "the probe fails silently";

    // The bare heading, without the Oracle error that Kestor adds. The connection to the second
    // instance is ended by this attempt as well.
    EXPECT_FALSE(logOn.logOn(entry("zula", "wrong", full.name())));
    EXPECT_FALSE(opener.osOracle.Connected());
    EXPECT_EQ(dialogs->texts(), QStringList{"NEDOVOLJEN DOSTOP"});
}

// Both programs' log-on to a net service name of tnsnames.ora, served through the Oracle client driver by the
// stand-in client library the settings name; without a client, Kestor's message says so.
TEST(KestorLogOn, ANetServiceNameOfTnsnamesThroughTheOracleClient) {
    zu::test::ScopedSettingsFile settings;
    // Written before the first log-on, because the setting decides which client library is used.
    zu::IniFile(settings.path())
        .writeString(QStringLiteral("ORACLE"), QStringLiteral("CLIENT"), QStringLiteral(ZU_STANDIN_DIR));
    TestInstance db(withLogOnUsers());
    QTemporaryDir admin;
    QFile tns(admin.filePath(QStringLiteral("tnsnames.ora")));
    ASSERT_TRUE(tns.open(QIODevice::WriteOnly));
    // The service name is that of the embedded instance, so PRODUKCIJA leads to the same tables
    // and users as a direct log-on to it.
    tns.write(
        QStringLiteral("PRODUKCIJA = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db)(PORT = 1521))\n"
                       "  (CONNECT_DATA = (SERVICE_NAME = %1)))\n")
            .arg(db.name())
            .toUtf8());
    tns.close();
    // The variable belongs to the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const QByteArray oldAdmin = qgetenv("TNS_ADMIN");
    qputenv("TNS_ADMIN", admin.path().toLocal8Bit());

    ScopedDialogs dialogs;
    KestorOpener kestor;
    kestor.currServer = QStringLiteral("produkcija");
    TLogOn kestorLogOn(kestor);
    const TLogOn::Shown shown = kestorLogOn.activate();
    ASSERT_GE(shown.selected, 0);
    EXPECT_EQ(shown.databases[shown.selected], QStringLiteral("PRODUKCIJA"));
    EXPECT_TRUE(kestorLogOn.logOn(entry("adminko", "geslo", QStringLiteral("PRODUKCIJA"))));
    // Logs on again over the open connection of adminko. The user name is then reported in upper
    // case although it was typed as "sys".
    EXPECT_TRUE(kestorLogOn.logOn(entry("sys", "test", QStringLiteral("PRODUKCIJA"), true)));
    EXPECT_EQ(kestor.osOracle.UserName(), QStringLiteral("SYS"));
    // The access rule holds through the client driver too. Of the three attempts so far this one
    // alone leaves a message, as the next check shows.
    EXPECT_FALSE(kestorLogOn.logOn(entry("navaden", "geslo", QStringLiteral("PRODUKCIJA"))));
    EXPECT_EQ(dialogs->texts(),
              QStringList{"NEDOVOLJEN DOSTOP\n\nUporabnik navaden nima pravice za dostop."});

    PalvinOpener palvin;
    TLogOn palvinLogOn(palvin);
    EXPECT_TRUE(palvinLogOn.logOn(entry("zula", "test", QStringLiteral("PRODUKCIJA"))));
    EXPECT_TRUE(palvin.p_dezShrani) << "the bookkeeping table read through the client";

    // An empty folder has no client library in it. Changing the setting takes effect at the next
    // log-on, in the same process and on a log-on object that has already used the other library.
    QTemporaryDir empty;
    zu::IniFile(settings.path())
        .writeString(QStringLiteral("ORACLE"), QStringLiteral("CLIENT"), empty.path());
    // A second recorder, so that the message counted below is the one of this attempt and not the
    // earlier refusal.
    ScopedDialogs noClient;
    EXPECT_FALSE(kestorLogOn.logOn(entry("adminko", "geslo", QStringLiteral("PRODUKCIJA"))));
    ASSERT_EQ(noClient->texts().size(), 1);
    // Just the start of the message is compared; what follows the colon is left open.
    EXPECT_TRUE(
        noClient->texts()[0].startsWith(QStringLiteral("NEDOVOLJEN DOSTOP\n\nOracle client not found: ")))
        << noClient->texts()[0].toStdString();
    qputenv("TNS_ADMIN", oldAdmin);
}
