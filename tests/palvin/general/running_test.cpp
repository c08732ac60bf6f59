// Runs of the general transfers as a whole: the command list with the real transfers (what ends a run,
// what is counted and goes on) and the main window while a transfer runs in it.
#include "generaltest.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/general/ui/generalpages.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/ui/fmdez.h"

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
        RunLog::UnattendedScope unattended(context->log);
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

// A structure file that names no table or no column (damaged, emptied, only its header) is refused before
// any record is tried: no record errors, no run record, the reason in the log.
TEST_F(CommandList, AStructureWithoutTableOrColumnsIsRefusedBeforeItsRecords) {
    writeDbf(path("KOD"), {"POPRAVI=C1", "KODA=C5", "NAZIV=C30"}, {{"*", "A", "prvi"}, {"*", "B", "drugi"}});
    const struct {
        const char* what;
        const char* text;
    } files[] = {
        {"text without header", "garbage\r\n"},
        {"an empty file", ""},
        {"columns without the table", "KLJUC=KODA CHAR\r\nSTRUKTURA\r\nKODA,,CHAR,5,,,,\r\n"},
        {"the table without columns", "TABELA=ZULA.KOD\r\nKLJUC=KODA CHAR\r\n"},
    };
    for (const char* command : {"REFRESH KOD", "PREPARE KOD"}) {
        for (const auto& f : files) {
            QFile::remove(path(QStringLiteral("ARDA_SYS.LOG")));
            zu::test::writeFileBytes(path(QStringLiteral("KOD.str")), f.text);
            const RunOutcome outcome = run(command);
            const QString text = log();
            EXPECT_EQ(outcome.exitCode(), 2) << command << ": " << f.what;
            EXPECT_TRUE(text.contains(QStringLiteral("ne navaja tabele (TABELA=) ali nobenega stolpca")))
                << command << ": " << f.what << "\n"
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("NAPAKA"))) << command << ": " << f.what;
        }
    }
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"0"});
    EXPECT_EQ(rows("select count(*) from arda_util.palvin"), QStringList{"0"});
    EXPECT_EQ(readDbf(path("KOD.DBF")).size(), 2) << "the file of the last good preparation stays";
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

namespace {

// The main window with the general pages, logged on to an instance, the structures chosen on both pages.
class RunningWindow : public ::testing::Test {
protected:
    void SetUp() override {
        zu::db::formatSettings().decimalSeparator = u'.';
        registerGeneralTransfers(registry);
        window = std::make_unique<TfmDEZ>(CallParameters{}, registry);
        pages = std::make_unique<GeneralPages>(*window);
        DezContext& c = window->context();
        c.folders.currSaveDir = c.folders.currDirLog = dir.path() + u'/';
        c.connection.currUser = QStringLiteral("ZULA");
        zu::db::TOracleSession& s = c.connection.osOracle;
        s.LogonUsername = QStringLiteral("ZULA");
        s.LogonPassword = db.password();
        s.LogonDatabase = db.name();
        s.LogOn();
        window->enableTransferMenus(true);
        saveStructureText(path(QStringLiteral("KOD.str")), kodStructure);
        saveStructureText(path(QStringLiteral("GRP.str")), grpStructure);
        std::vector<QStringList> records;
        for (int i = 0; i < 250; ++i)
            records.push_back({"*", QString::number(i), QStringLiteral("naziv %1").arg(i)});
        writeDbf(path(QStringLiteral("KOD")), {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"}, records);
        dialogs->file(path(QStringLiteral("GRP.str"))).file(path(QStringLiteral("KOD.str")));
        pages->spGetStr->click();
        pages->sbOsvGetStr->click();
        dialogs->clear();
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    template <typename T> T* find(const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Whatever could start another transfer or change the connection, and whether it is enabled.
    std::vector<std::pair<std::string, bool>> startControls() {
        std::vector<std::pair<std::string, bool>> states;
        for (const char* name : {"mnPrijava", "mnNastavitev", "mmActivateLargeRB", "mnOsvSplosne",
                                 "mnPrSplosne", "mnPrStruktura", "mnPomoc"})
            states.emplace_back(name, find<QAction>(name)->isEnabled());
        for (const char* name : {"mnPrijavaNastavitev", "mnOsvezevanje", "mnPriprava"})
            states.emplace_back(name, find<QMenu>(name)->menuAction()->isEnabled());
        for (const char* name : {"btPrSplosno", "spGetStr", "sbOsvGetStr", "btNShrani", "cbSamoPregled"})
            states.emplace_back(name, find<QAbstractButton>(name)->isEnabled());
        return states;
    }
    static std::vector<std::pair<std::string, bool>> all(std::vector<std::pair<std::string, bool>> states,
                                                         bool enabled) {
        for (auto& state : states)
            state.second = enabled;
        return states;
    }
    QStringList rows(const QString& sql) { return queryRows(window->context().connection.osOracle, sql); }

    QTemporaryDir dir;
    zu::test::ScopedSettingsFile settings;
    TestInstance db{zu::test::generalScripts()};
    DatasetRegistry registry;
    std::unique_ptr<TfmDEZ> window;
    std::unique_ptr<GeneralPages> pages;
    ScopedDialogs dialogs;
};

// Lets the events of the next moments through (a close the window put off until now).
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Counts the close requests a window gets.
class CloseCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) ++count;
        return false;
    }
};

} // namespace

TEST_F(RunningWindow, NothingElseStartsWhileATransferRuns) {
    window->showPage(QStringLiteral("tabOsSplosno"));
    const auto before = startControls();
    ASSERT_EQ(before, all(before, true));

    // During the refresh (its first progress event): everything is off but "Prekini" and "Konec", and a
    // click on the other page's button starts nothing.
    bool running = false, prekini = false, konec = false;
    std::vector<std::pair<std::string, bool>> during;
    QTimer::singleShot(0, [&] {
        running = window->running();
        during = startControls();
        prekini = pages->btOsvPrekini->isEnabled();
        konec = find<QAction>("mnKonec")->isEnabled();
        pages->btPrSplosno->click();
        find<QAction>("mnPrSplosne")->trigger();
    });
    dialogs->answer(zu::mrNo); // "PREGLED?"
    pages->btOsSplosno->click();
    EXPECT_TRUE(running);
    EXPECT_EQ(during, all(before, false));
    EXPECT_TRUE(prekini);
    EXPECT_TRUE(konec);
    EXPECT_FALSE(QFile::exists(path("GRP.DBF"))) << "no preparation started inside the refresh";
    EXPECT_EQ(window->currentPageName(), QStringLiteral("tabOsSplosno"));
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"250"});
    EXPECT_FALSE(window->running());
    EXPECT_EQ(startControls(), before) << "all enabled again afterwards";

    // Also when an error ends the transfer (the bookkeeping table went away meanwhile).
    window->context().record.p_dezShrani = true;
    db.run(QStringLiteral("DROP TABLE ARDA_UTIL.PALVIN;\n"));
    dialogs->clear();
    pages->btOsSplosno->click();
    EXPECT_EQ(dialogs->texts().size(), 2u) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs->texts().last().contains(QStringLiteral("ORA-00942")));
    EXPECT_EQ(startControls(), before);
}

TEST_F(RunningWindow, ClosingDuringATransferStopsItFirst) {
    CloseCounter closes;
    window->installEventFilter(&closes);
    // A window that a wrong answer would open must not hold the test up.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watch.start(20);
    bool closedAtOnce = true;
    QTimer::singleShot(0, [&] { closedAtOnce = window->close(); });
    dialogs->answer(zu::mrYes); // stop the transfer
    pages->btOsSplosno->click();
    EXPECT_FALSE(closedAtOnce);
    ASSERT_GE(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].text,
              QStringLiteral("Prenos še teče.\r\nGa prekinem? Okno se zapre, ko se prenos ustavi."));
    EXPECT_EQ(dialogs->calls()[0].buttons, zu::mbYesNo);
    EXPECT_LT(rows("select count(*) from zula.kod").value(0).toInt(), 250) << "the refresh stopped";
    EXPECT_EQ(closes.count, 1);
    settle();
    EXPECT_EQ(closes.count, 2) << "the window closes once the transfer has stopped";

    // "No" lets the transfer run to its end; the window stays.
    dialogs->clear();
    closes.count = 0;
    QTimer::singleShot(0, [&] { window->close(); });
    dialogs->answer(zu::mrNo).answer(zu::mrNo);
    pages->btOsSplosno->click();
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"250"});
    settle();
    EXPECT_EQ(closes.count, 1);
}
