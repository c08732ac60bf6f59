// The palvin program started unattended on a command file that prepares the fixed datasets in one
// instance and refreshes all four into another, one row failing: nothing waits, exit code 1, each dataset
// its own results file, the log and the run records right.
#include "datasettest.h"
#include "palvin/datasets/analyses.h"

#include <QProcess>

using zu::test::datasetScripts;
using zu::test::queryRows;
using zu::test::readText;
using zu::test::TestContext;
using zu::test::TestInstance;

TEST(FixedDatasets, AnUnattendedRunOfAllFourCountsItsFailureAndGoesOn) {
    // This setting belongs to the test's own process and serves the preparation done here; the
    // palvin process started later does not share it.
    zu::db::formatSettings().decimalSeparator = u'.';
    zu::test::ScopedSettingsFile settings;
    const TestInstance source(
        datasetScripts({"codelists.sql", "printforms.sql", "parameters.sql", "analyses.sql"}));
    const TestInstance target(datasetScripts());
    // The target has the list ZB only inactive: its head cannot go in. It knows the HCs of the analyses.
    target.run(QStringLiteral("INSERT INTO ZULA.KA000HED (SIFRA000, DESC_000, TYPE_000, STAT_000) VALUES "
                              "('ZB', 'Zbirke', 'S', '0');\n"
                              "INSERT INTO ZULA.KA055HC0 (SIFRA055, CODE_055) VALUES (71, 'HC1');\n"
                              "INSERT INTO ZULA.KA055HC0 (SIFRA055, CODE_055) VALUES (72, 'HC2');\n"
                              "COMMIT;\n"));
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The analyses are prepared from their page (a command list only refreshes them).
    {
        // The files have to lie in the folder that palvin is given as its last argument, because
        // its REFRESH reads the analyses from there. The block ends this session before the
        // program starts.
        TestContext at(source);
        at->folders.currSaveDir = folder;
        ASSERT_TRUE(prepareAnalysisDefinitions(*at, QStringLiteral("'POR','AND','BOD'"), true).done);
    }
    // The order matters: the files are prepared while connected to the source, and only then does
    // the second CONNECT move on to the target for the refresh. ANALIZEHC appears only under
    // REFRESH.
    zu::test::writeFileBytes(QDir(dir.path()).filePath("ukazi.txt"),
                             "CONNECT ZULA test XXXXXS\r\nPREPARE SKS\r\nPREPARE OBR,PARAM\r\n"
                             "CONNECT ZULA test XXXXXD\r\nREFRESH SKS,OBR,PARAM,ANALIZEHC\r\n");

    QProcess palvin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the program has no display to open a window on, so the run must
    // manage without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    palvin.setProcessEnvironment(env);
    palvin.setProcessChannelMode(QProcess::ForwardedChannels);
    palvin.start(zu::test::binaryPath(QStringLiteral("palvin")),
                 {u'@' + QDir(dir.path()).filePath("ukazi.txt"), source.name(), target.name(),
                  QStringLiteral("ALL"), folder});
    // A dialog waiting for an answer would show up here, as the program would still be running
    // after a minute. The exit code means something only once the process has ended.
    ASSERT_TRUE(palvin.waitForFinished(60000)) << "palvin did not end by itself";
    EXPECT_EQ(palvin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(palvin.exitCode(), 1);

    auto t = target.logOn();
    // Sorted by dataset and not by time as in runRecords, so the expected list does not depend on
    // the order or the times of the runs. Only SKS has a failure; the three after it end with N.
    EXPECT_EQ(
        queryRows(*t, QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin order by vrstarfs")),
        (QStringList{"MEDANALIZE|N", "OBR|N", "PARAMETRI|N", "SKS|D"}));
    // The failed head must not stop the rest: rows of the list dataset and of the three that
    // follow it have all arrived.
    EXPECT_EQ(queryRows(*t, QStringLiteral("select count(*) from zula.kg000ss0")), QStringList{"7"});
    EXPECT_EQ(queryRows(*t, QStringLiteral("select count(*) from zula.ka900rep")), QStringList{"4"});
    EXPECT_EQ(queryRows(*t, QStringLiteral("select count(*) from zula.pr207ext")), QStringList{"2"});
    EXPECT_EQ(queryRows(*t, QStringLiteral("select count(*) from zula.pr908cxr")), QStringList{"3"});

    const QString log = readText(QDir(dir.path()).filePath(QStringLiteral("ARDA_SYS.LOG")));
    // Where a line ends in "ERR:\r\n", the line break is part of the check: a number after the
    // colon would make it fail. KA000HED must show its one failure beside the four heads inserted.
    for (const char* line :
         {"SKS  NAPAKA: dodajanje glaveZB  ORA-00001", "NAPAKA pri osveževanju SKUPNIH ŠIFRANTOV!",
          "REFRESH SKS: napak: 1.", "  REFRESH: ZULA  ZULA.KA000HED  INS:4  UPD:  ERR:1\r\n",
          "  REFRESH: ZULA  ZULA.KA900REP  INS:4  UPD:  ERR:\r\n",
          "  REFRESH: ZULA  ZULA.KA007PAR  INS:4  ERR:\r\n",
          "  REFRESH: ZULA  ZULA.PR908CXR  INS:3  UPD:  ERR:\r\n"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    const std::pair<const char*, const char*> results[] = {
        {"SKS.rez", "Skupni Šifranti\r\n"},
        {"OBR.rez", "OBRAZCI (KA900REP,KA901RAT,KA902RPR)\r\n"},
        {"PARAMETRI.rez", "PARAMETRI (KA007PAR,PR107PAR,PR207EXT)\r\n"},
        {"MEDANALIZE.rez", "ANALIZE MED.PODATKOV (PR908CXR,I_XML_X03)\r\n"}};
    // The title has to stand at the very start, so a file shared by two datasets or begun by
    // another one would be noticed.
    for (const auto& [file, title] : results)
        EXPECT_TRUE(
            readText(QDir(dir.path()).filePath(QStringLiteral("rezultati/") + QString::fromLatin1(file)))
                .startsWith(QString::fromUtf8(title)))
            << file;
}
