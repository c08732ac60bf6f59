// The general transfers as the command list runs them: the demo's command file through the shell's
// command runner, from a source instance into a target instance.
#include "generaltest.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/shell/commandrunner.h"

using namespace zu::palvin;
using zu::test::queryRows;
using zu::test::readText;
using zu::test::sourcePath;
using zu::test::TestInstance;

namespace {

// Source and target get the same tables and differ only in the last script, which supplies the
// rows.
QStringList demoScripts(const char* rows) {
    return {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("resources/demo/tables.sql"), QString::fromLatin1(rows)};
}

TEST(CommandList, CarriesTheDemoTablesFromSourceToTarget) {
    // The separator is a shared setting, and the prices below are compared as text such as 2.49.
    zu::db::formatSettings().decimalSeparator = u'.';
    QTemporaryDir dir;
    // Points the settings file into the temporary folder before the context is built, so the run
    // does not depend on the user's own settings.
    qputenv("ZURODUD_INI", QDir(dir.path()).filePath(QStringLiteral("ZURODUD.INI")).toLocal8Bit());
    // The structure files go into the folder that the last call parameter hands to the run.
    for (const char* name : {"KA100GR0.str", "KA200AR0.str", "KA300EN0.str"})
        QFile::copy(sourcePath(QStringLiteral("resources/demo/") + QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    const TestInstance source(demoScripts("resources/demo/source.sql"), QStringLiteral("demo"));
    const TestInstance target(demoScripts("resources/demo/target.sql"), QStringLiteral("demo"));

    DatasetRegistry registry;
    registerGeneralTransfers(registry);
    DezContext context(
        CallParameters({QStringLiteral("@") + sourcePath(QStringLiteral("resources/demo/demo.txt")),
                        source.name(), target.name(), QStringLiteral("ALL"), dir.path() + u'/'}));
    // The runner logs on through this callback, and its result tells whether the session is
    // connected. Recording is switched on here, after the logon; the query on arda_util.palvin
    // further down needs it. The callback holds the context by reference, so the context must
    // outlive the runner.
    CommandRunner runner(context, registry, [&context](const QString& u, const QString& p, const QString& d) {
        zu::db::TOracleSession& s = context.osOracle;
        s.LogonUsername = u;
        s.LogonPassword = p;
        s.LogonDatabase = d;
        s.LogOn();
        context.p_dezShrani = true;
        return s.Connected();
    });
    zu::test::ScopedDialogs dialogs;
    const RunOutcome outcome = runner.runUnattended();
    EXPECT_EQ(outcome.exitCode(), 0) << dialogs->texts().join(u'\n').toStdString();

    auto session = target.logOn();
    // The group is compared by its code, reached through sifra100, so the check covers the link
    // between the tables and not the raw number. The outer join keeps VREČKA, which has no group
    // and shows an empty third cell.
    EXPECT_EQ(queryRows(*session, QStringLiteral(
                                      "select a.code_200, a.naziv, g.code_100, a.cena, a.zaloga, a.velja_od, "
                                      "length(a.opis) from zula.ka200ar0 a, zula.ka100gr0 g "
                                      "where a.sifra100 = g.sifra100(+) order by a.code_200")),
              (QStringList{"HRUSKA|Hruška viljamovka|SADJE|2.49|0|01.03.2024|0",
                           "JABOLKO|Jabolko zlati delišes|SADJE|1.89|120|01.03.2024|29",
                           "JOGURT|Tekoči jogurt|MLEKO|0.89|200|01.05.2024|287",
                           "KORENJE|Korenje|ZELENJAVA|0.99|-15|15.04.2024 8:30:00|55",
                           "KRUH|Polbeli kruh|KRUH|2.3|35|01.02.2024|0",
                           "SOK|Jabolčni sok|PIJACE|2.15|48|01.06.2024|0",
                           "VODA|Mineralna voda 1,5 l|PIJACE|0.75|600|01.01.2024|0",
                           "VREČKA|Nakupovalna vrečka||0.1|5000||0"}));
    // The codes keep their padding to three characters, as in "L  ", and the result file below
    // shows the same blanks.
    EXPECT_EQ(queryRows(*session, QStringLiteral("select koda, naziv from zula.ka300en0 order by koda")),
              (QStringList{"KG |kilogram", "KOS|kos", "L  |liter", "PAK|paket"}));
    EXPECT_EQ(queryRows(*session,
                        QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin order by vrstarfs")),
              (QStringList{"ZULA.KA100GR0|N", "ZULA.KA200AR0|N", "ZULA.KA300EN0|N"}));
    // Five inserts and two updates account for seven of the eight articles listed above. The line
    // break straight after ERR: makes the match fail if an error count or text follows.
    const QString log = readText(QDir(dir.path()).filePath(QStringLiteral("ARDA_SYS.LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("  REFRESH: ZULA  ZULA.KA200AR0  INS:5  UPD:2  ERR:\r\n")))
        << log.toStdString();
    // Only the start of the result file is fixed: the table, then the new key L, then the updated
    // key KOS.
    EXPECT_TRUE(
        readText(QDir(dir.path()).filePath(QStringLiteral("rezultati/KA300EN0.rez")))
            .startsWith(QStringLiteral("TABELA :ZULA.KA300EN0\r\nNOVO:  KODA  L  \r\nPOPR:  KODA  KOS\r\n")));
}

} // namespace
