// Runs of the general transfers as a whole: the command list with the real transfers (what ends a run,
// what is counted and goes on).
#include "generaltest.h"
#include "palvin/general/generalpages.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/fmdez.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace zu::palvin;
using zu::test::queryRows;
using zu::test::readDbf;
using zu::test::readText;
using zu::test::ScopedDialogs;
using zu::test::TestInstance;
using zu::test::writeDbf;

namespace {

const QString kodStructure = QStringLiteral("TABELA=ZULA.KOD\r\nKLJUC=KODA CHAR\r\nSTRUKTURA\r\n"
                                            "KODA,,CHAR,5,,,,\r\nNAZIV,U,VARCHAR2,20,,,,\r\n");
const QString grpStructure = QStringLiteral("TABELA=ZULA.GRP\r\nKLJUC=SIFRAGRP INTEGER\r\nSTRUKTURA\r\n"
                                            "SIFRAGRP,,INTEGER,6,,,,\r\nCODE_GRP,U,VARCHAR2,10,,,,\r\n");

// An unattended run of a command file with the real general transfers, on one instance.
class CommandList : public ::testing::Test {
protected:
    void SetUp() override {
        zu::db::formatSettings().decimalSeparator = u'.';
        registerGeneralTransfers(registry);
        db.run(QStringLiteral("INSERT INTO ZULA.GRP VALUES (1, 'A');\nINSERT INTO ZULA.GRP VALUES (2, 'B');\n"
                              "INSERT INTO ZULA.GRP VALUES (3, 'C');\nCOMMIT;\n"));
        saveStructureText(path(QStringLiteral("KOD.str")), kodStructure);
        saveStructureText(path(QStringLiteral("GRP.str")), grpStructure);
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    RunOutcome run(const QByteArray& commands) {
        zu::test::writeFileBytes(path(QStringLiteral("ukazi.txt")), "CONNECT ZULA test XXXXXS\n" + commands);
        context = std::make_unique<DezContext>(CallParameters({u'@' + path(QStringLiteral("ukazi.txt")),
                                                               db.name(),
                                                               QStringLiteral("NULL"),
                                                               {},
                                                               dir.path() + u'/'}));
        CommandRunner runner(*context, registry,
                             [this](const QString& u, const QString& p, const QString& d) {
                                 return context->logOnAtOnce(u, p, d);
                             });
        DezContext::UnattendedScope unattended(*context);
        return runner.runUnattended();
    }
    QString log() const { return readText(path(QStringLiteral("ARDA_SYS.LOG"))); }
    QStringList rows(const QString& sql) { return queryRows(*db.logOn(), sql); }

    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    TestInstance db{zu::test::generalScripts()};
    DatasetRegistry registry;
    std::unique_ptr<DezContext> context;
};

} // namespace

// One rule for preparations and refreshes: a record that fails is counted and the list goes on (exit code
// 1); a transfer that cannot do its work ends the run (2), so that no later line works on its files.
TEST_F(CommandList, AFailedRecordIsCountedAFailedTransferEndsTheRun) {
    const QStringList kodFields{"POPRAVI=C1", "KODA=C5", "NAZIV=C30"};
    const struct {
        const char* what;
        const char* command;
        std::function<void()> files;
        int exitCode;
    } cases[] = {
        {"a record the table refuses", "REFRESH KOD",
         [&] {
             writeDbf(path("KOD"), kodFields, {{"*", "A", "prvi"}, {"*", "B", QString(25, u'x')}});
         },
         1},
        {"a refresh without its file", "REFRESH KOD", [&] { QFile::remove(path("KOD.DBF")); }, 2},
        {"a refresh whose file lacks a field", "REFRESH KOD",
         [&] {
             writeDbf(path("KOD"), {"POPRAVI=C1", "KODA=C5"}, {{"*", "A"}});
         },
         2},
        {"a refresh without its structure", "REFRESH NIMA", [] {}, 2},
        {"a preparation without its structure", "PREPARE NIMA", [] {}, 2},
        {"a preparation whose query fails", "PREPARE GRP \"where ni_stolpca = 1\"", [] {}, 2},
    };
    for (const auto& c : cases) {
        db.run(QStringLiteral("DELETE FROM ZULA.KOD;\nDELETE FROM ZULA.GRP WHERE SIFRAGRP = 99;\nCOMMIT;\n"));
        c.files();
        const RunOutcome outcome =
            run(QByteArray(c.command) + "\nSQL 'insert into zula.grp values (99, 'Z')'\nSQL 'commit'\n");
        EXPECT_EQ(outcome.exitCode(), c.exitCode) << c.what;
        EXPECT_EQ(rows("select count(*) from zula.grp where sifragrp = 99"),
                  QStringList{c.exitCode == 1 ? "1" : "0"})
            << c.what << ": the lines after it ran only when the run went on";
    }
    // The refused record's key and the server's reason are in the log of the run.
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("ZULA.KOD  NAPAKA:  KODA  B      ORA-12899")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("REFRESH KOD: prenos ni bil končan; izvajanje je končano.")))
        << text.toStdString();
}

// Cut after 100 characters, a filter loses its closing quote and the whole table would be prepared: the
// command is refused before anything of it runs.
TEST_F(CommandList, APreparationWhoseListIsCutDoesNotRun) {
    QString filter = QStringLiteral("where code_grp = 'A'");
    while (filter.size() < 110)
        filter += QStringLiteral(" and 1 = 1");
    const RunOutcome outcome = run("PREPARE KOD, GRP \"" + filter.toUtf8() + "\"\nPREPARE KOD\n");
    EXPECT_EQ(outcome.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(path("GRP.DBF"))) << "nothing of GRP was prepared";
    EXPECT_TRUE(QFile::exists(path("KOD.DBF"))) << "the list went on";
    EXPECT_TRUE(log().contains(QStringLiteral("PREPARE: seznam je za prvim imenom daljši od 100 znakov")))
        << log().toStdString();

    // Within the limit the filter holds.
    ASSERT_EQ(run("PREPARE KOD, GRP \"where code_grp = 'A'\"\n").exitCode(), 0) << log().toStdString();
    EXPECT_EQ(readDbf(path("GRP")), QStringList{"*|1|A"});
}
