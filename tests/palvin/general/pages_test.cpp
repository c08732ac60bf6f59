// The main window's pages of the general tables and the structure editors as real (offscreen) windows on
// real instances and files.
#include "generaltest.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/general/ui/fmnastavi.h"
#include "palvin/general/ui/fmnastmast.h"
#include "palvin/general/ui/fmresult.h"
#include "palvin/general/ui/generalpages.h"
#include "palvin/shell/ui/fmdez.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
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

// Structure text for the ART table: the header names the table, its key and the auto column with
// the statement that draws the next number, and after STRUKTURA comes one line for each carried
// column. Such a line holds the name, the update mark U, type, length and decimals, and ends with
// the master column and master table, both empty here. SIFRAART stands only in AUTO, so its value
// is not carried from source to target.
const QString artStructure = QStringLiteral("TABELA=ZULA.ART\r\n"
                                            "KLJUC=CODE_ART VARCHAR2\r\n"
                                            "AUTO=SIFRAART select zula.sq_art.nextval naslednji from dual\r\n"
                                            "STRUKTURA\r\n"
                                            "CODE_ART,,VARCHAR2,10,,,,\r\n"
                                            "NAZIV,U,VARCHAR2,40,,,,\r\n"
                                            "CENA,U,NUMBER,11,2,,,\r\n");

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        // The decimal separator is a process-wide setting; the tests compare prices as text, such
        // as "1.5", so it is fixed before anything is read.
        zu::db::formatSettings().decimalSeparator = u'.';
        registerGeneralTransfers(registry);
        // Registry, window and pages are built in this order because each is handed the one before
        // it. The members are declared in the same order, so they are destroyed in reverse and no
        // page outlives its window.
        window = std::make_unique<TfmDEZ>(CallParameters{}, registry);
        pages = std::make_unique<GeneralPages>(*window);
        context().folders.currSaveDir = dir.path() + u'/';
        context().folders.currDirLog = dir.path() + u'/';
        // logOn() opens the session directly, without the window's own way of connecting, so the
        // user name in the context is set by hand.
        context().connection.currUser = QStringLiteral("ZULA");
    }
    DezContext& context() { return window->context(); }
    void logOn(const TestInstance& db) {
        // Logging off first lets one test move the same session from one instance to another, as
        // the first test does between preparation and refresh. The new name, password and database
        // are set while the session is closed.
        zu::db::TOracleSession& s = context().connection.osOracle;
        s.LogOff();
        s.LogonUsername = QStringLiteral("ZULA");
        s.LogonPassword = db.password();
        s.LogonDatabase = db.name();
        s.LogOn();
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    DatasetRegistry registry;
    std::unique_ptr<TfmDEZ> window;
    std::unique_ptr<GeneralPages> pages;
    ScopedDialogs dialogs;
};

// Carries two rows through the whole path: structure file, DBF file, target table. A1 exists in
// the target under another name and must be updated; A2 is missing there and must be inserted.
TEST_F(Pages, PrepareInOneDatabaseAndRefreshAnother) {
    TestInstance source(zu::test::generalScripts()), target(zu::test::generalScripts());
    source.run(QStringLiteral(
        "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA) VALUES (1, 'A1', 'Prvi', 1.5);\n"
        "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA) VALUES (2, 'A2', 'Drugi', -2);\n"
        "COMMIT;\n"));
    // The row matches the source's A1 by CODE_ART although its SIFRAART is 7 and not 1. CENA is
    // equal on both sides, so NAZIV is the one difference that the refresh may report.
    target.run(QStringLiteral(
        "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA) VALUES (7, 'A1', 'Star', 1.5);\n"
        "COMMIT;\n"));
    saveStructureText(path(QStringLiteral("ART.str")), artStructure);
    const GeneralPages& p = *pages;

    // Preparation: choose the structure file, prepare with a filter, the viewer button appears.
    logOn(source);
    EXPECT_FALSE(p.btPrSplosno->isEnabled());
    // The click opens its dialogs before it returns, so the answers have to be queued beforehand.
    dialogs->file(path(QStringLiteral("ART.str")));
    p.spGetStr->click();
    EXPECT_EQ(p.edSplFile->text(), path(QStringLiteral("ART.str")));
    EXPECT_EQ(p.gbSplosni->title(), QStringLiteral("ZULA.ART"));
    // The preparation page shows the key with a leading space and the statement in capitals; the
    // refresh page further down shows the same key without the space.
    EXPECT_EQ(p.edKljuc->text(), QStringLiteral(" CODE_ART"));
    EXPECT_EQ(p.edAutoPolje->text(),
              QStringLiteral(" SIFRAART,  SELECT ZULA.SQ_ART.NEXTVAL NASLEDNJI FROM DUAL"));
    EXPECT_TRUE(p.btPrSplosno->isEnabled());
    EXPECT_TRUE(p.btDBFPregled->isHidden());
    // The filter box also takes an ORDER BY clause. It gives the DBF rows a fixed order, which the
    // comparison below relies on.
    p.edSplosnoFilter->setText(QStringLiteral("order by code_art"));
    p.btPrSplosno->click();
    EXPECT_EQ(p.edPrStevec->text(), QStringLiteral("2"));
    EXPECT_FALSE(p.btDBFPregled->isHidden());
    EXPECT_EQ(dialogs->texts().last(), QStringLiteral("PODATKI SO PRIPRAVLJENI"));
    // The first cell of a DBF row is the POPRAVI field, here "*"; the columns of the structure
    // follow in their order.
    EXPECT_EQ(readDbf(path(QStringLiteral("ART"))), (QStringList{"*|A1|Prvi|1.5", "*|A2|Drugi|-2"}));

    // Refresh: the results viewer opens on "Yes" to the review question.
    logOn(target);
    dialogs->clear();
    // Two answers in the order they are asked for: the file dialog of the next click, then the
    // question whether to view the results, which comes at the end of the refresh.
    dialogs->file(path(QStringLiteral("ART.str"))).answer(zu::mrYes);
    p.sbOsvGetStr->click();
    EXPECT_EQ(p.gbOsvOst->title(), QStringLiteral("ZULA.ART"));
    EXPECT_EQ(p.edOsvKljuc->text(), QStringLiteral("CODE_ART"));
    EXPECT_TRUE(p.btOsSplosno->isEnabled());
    EXPECT_FALSE(p.btOsvPrekini->isEnabled());
    QString shown;
    // The results viewer is modal, so the click that starts the refresh does not return while it
    // is open. The timer keeps firing in the viewer's event loop, copies the text and presses its
    // exit button; without it the test would wait forever.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        if (auto* viewer = qobject_cast<TfmResult*>(QApplication::activeModalWidget())) {
            shown = viewer->meResult->toPlainText();
            viewer->btIzhod->click();
        }
    });
    watch.start(10);
    p.btOsSplosno->click();
    EXPECT_EQ(
        shown,
        QStringLiteral("TABELA :ZULA.ART\nPOPR:  CODE_ART  A1\n             NAZIV  staro:Star  novo:Prvi\n\n"
                       "NOVO:  CODE_ART  A2\n"));
    // Boxes in the order of the expected counters: 2 rows read, 1 new, 1 inserted, 1 changed, 1
    // updated. The boxes for errors and skipped rows stay empty instead of showing 0.
    const QLineEdit* boxes[] = {p.edOsSplStevec, p.edOsSplNovih, p.edOsSplInsert, p.edOsSplPopr,
                                p.edOsSplUpdate, p.edOsSplError, p.edOsSplPreskok};
    QStringList counters;
    for (const QLineEdit* box : boxes)
        counters << box->text();
    EXPECT_EQ(counters, (QStringList{"2", "1", "1", "1", "1", "", ""}));
    // A1 keeps its own number 7 and takes the new name. A2 gets 500, drawn in the target through
    // the AUTO statement, and not the 2 it has in the source.
    EXPECT_EQ(queryRows(context().connection.osOracle,
                        QStringLiteral("select sifraart, code_art, naziv, cena from zula.art order by 2")),
              (QStringList{"7|A1|Prvi|1.5", "500|A2|Drugi|-2"}));
    EXPECT_TRUE(p.btOsSplosno->isEnabled());

    // Without a structure file the button only says so.
    dialogs->clear();
    pages->edOsvFile->clear();
    p.btOsSplosno->click();
    EXPECT_EQ(dialogs->texts(), QStringList{"Izberi strukturno datoteko"});
}

TEST_F(Pages, StructureEditorProposesComposesAndSaves) {
    TestInstance db(zu::test::generalScripts());
    logOn(db);
    // The owner is set before the editor is built, because the list of tables checked below is
    // that owner's.
    context().folders.settings.currOwner = QStringLiteral("ZULA");
    // Starts as true so that the false passed to the callback when a ".str" file is opened can be
    // seen. It is declared before the editors, whose callbacks hold a reference to it.
    bool detail = true;
    TfmNastavi editor(context(), [&detail](bool d) { detail = d; });
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Nastavi strukturo prenosa"));
    EXPECT_TRUE(editor.cbTabele->findText(QStringLiteral("KA060AK0")) >= 0)
        << "the owner's tables are listed";

    editor.cbTabele->setEditText(QStringLiteral("ka060ak0"));
    // Setting the text from code does not make Qt emit editingFinished, so the test emits it as if
    // the user had left the box. The name typed in small letters is still found and appears in
    // capitals in the composed text.
    emit editor.cbTabele->lineEdit()->editingFinished();
    // Rows count from 0 without a heading row: SIFRA060, CODE_060, NAZIV, STAT_060, DATUMIPL. So
    // NAZIV is row 2 and DATUMIPL row 4 below.
    EXPECT_EQ(editor.sgCol->rowCount(), 5);
    EXPECT_EQ(editor.meKljuc->toPlainText(), QStringLiteral("CODE_060 VARCHAR2"));
    EXPECT_EQ(editor.cbAuto->currentText(), QStringLiteral("SIFRA060"));
    EXPECT_TRUE(editor.meAuto->isVisibleTo(&editor));
    // DATUMIPL taken along by clicking its UPD cell; the master lookup typed into NAZIV's row.
    emit editor.sgCol->cellClicked(4, 1);
    EXPECT_EQ(editor.sgCol->item(4, 0)->text(), QStringLiteral("+"));
    // Grid columns 7 and 8 hold the master column and master table; they become the last two
    // fields of the structure line.
    editor.sgCol->item(2, 7)->setText(QStringLiteral("CODE_GRP"));
    editor.sgCol->item(2, 8)->setText(QStringLiteral("GRP"));

    // The master file does not exist yet: "Pripravi" and "Shrani" say so.
    editor.btPripravi->click();
    // The messages do not stop the composing: the preview page opens and holds the full text.
    EXPECT_EQ(editor.pcNastavi->currentWidget(), editor.tabPregled);
    EXPECT_EQ(dialogs->texts(),
              (QStringList{"NE MOREM ODPRETI tabele: GRP", "Pripravi tabelo GRP s poljem CODE_GRP"}));
    // SIFRA060 appears in the AUTO line alone and has no column line. The key CODE_060 and
    // STAT_060 carry no U, while DATUMIPL has it because of the click above.
    EXPECT_EQ(
        editor.meStr->toPlainText(),
        QStringLiteral("TABELA=ZULA.KA060AK0\nKLJUC=CODE_060 VARCHAR2\n"
                       "AUTO=SIFRA060 begin:naslednji:=   zula.getSequence('KA060AK0');end;\nSTRUKTURA\n"
                       "CODE_060,,VARCHAR2,10,,,,\nNAZIV,U,VARCHAR2,40,,,CODE_GRP,GRP\nSTAT_060,,CHAR,1,,,,\n"
                       "DATUMIPL,U,DATE,19,,,,\n"));

    // A cancelled save leaves the existing files alone.
    writeDbf(path(QStringLiteral("KA060AK0")), {"POPRAVI=C1", "CODE_060=C10"}, {{"*", "STARO"}});
    dialogs->clear();
    // An empty file name stands for a cancelled dialog. The row STARO written just above would be
    // lost if the save touched the DBF file before the name was known.
    dialogs->file(QString());
    editor.btShrani->click();
    EXPECT_EQ(readDbf(path(QStringLiteral("KA060AK0"))), QStringList{"*|STARO"});
    EXPECT_TRUE(dialogs->texts()[0].startsWith(
        QStringLiteral("OPOZORILO :\r\n\r\nPotrebno je kreirati Master/Detail tabele :")));

    // Saved: the structure file and an empty DBF file of its fields.
    dialogs->file(path(QStringLiteral("KA060AK0")));
    editor.btShrani->click();
    // The text box separates lines with a bare line feed, the file with carriage return and line
    // feed, so the expected text is converted.
    EXPECT_EQ(readText(path(QStringLiteral("KA060AK0.str"))),
              editor.meStr->toPlainText().replace(u'\n', QLatin1String("\r\n")));
    zu::TXBase t;
    t.setFilename(path(QStringLiteral("KA060AK0")));
    t.Open();
    std::vector<std::string> fields;
    t.DBFExtractStruct(fields, false);
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();
    // Every structure column becomes a character field of its structure length, so DATE with
    // length 19 turns into C19. POPRAVI, one character wide, is put in front.
    EXPECT_EQ(fields, (std::vector<std::string>{"POPRAVI=C1,0", "CODE_060=C10,0", "NAZIV=C40,0",
                                                "STAT_060=C1,0", "DATUMIPL=C19,0"}));

    // Opening it again fills the editor; a ".str" file unticks "Detail tabela".
    TfmNastavi again(context(), [&detail](bool d) { detail = d; });
    dialogs->file(path(QStringLiteral("KA060AK0.str")));
    again.spOpenFile->click();
    EXPECT_FALSE(detail);
    EXPECT_EQ(again.cbUpor->currentText(), QStringLiteral("ZULA"));
    EXPECT_EQ(again.cbTabele->currentText(), QStringLiteral("KA060AK0"));
    // One row fewer than in the first editor: the file has no column line for SIFRA060, so NAZIV
    // has moved from row 2 to row 1.
    EXPECT_EQ(again.sgCol->rowCount(), 4);
    EXPECT_EQ(again.sgCol->item(1, 8)->text(), QStringLiteral("GRP"));
    EXPECT_EQ(again.cbAuto->currentText(), QStringLiteral("SIFRA060"));
    EXPECT_EQ(again.meKljuc->toPlainText(), QStringLiteral("CODE_060 VARCHAR2"));
    // "Shrani" straight after opening makes the DBF file of the structure's fields, not of POPRAVI alone.
    writeDbf(path(QStringLiteral("KA060AK0")), {"POPRAVI=C1"}, {});
    dialogs->file(path(QStringLiteral("KA060AK0.str")));
    again.btShrani->click();
    t.setFilename(path(QStringLiteral("KA060AK0")));
    t.Open();
    t.DBFExtractStruct(fields, false);
    t.Close();
    EXPECT_EQ(fields, (std::vector<std::string>{"POPRAVI=C1,0", "CODE_060=C10,0", "NAZIV=C40,0",
                                                "STAT_060=C1,0", "DATUMIPL=C19,0"}));

    // The auto column may not be a key.
    dialogs->clear();
    again.cbAuto->setEditText(QStringLiteral("CODE_060"));
    // Changing the text from code does not move the focus, so the handler for leaving the box is
    // called directly. A refused column is cleared, and the box with its statement is hidden along
    // with it.
    again.cbAutoExit();
    EXPECT_EQ(dialogs->texts(), QStringList{"Polje za automatsko številčenje ne sme biti v ključu !"});
    EXPECT_TRUE(again.cbAuto->currentText().isEmpty());
    EXPECT_FALSE(again.meAuto->isVisibleTo(&again));
}

// Saves a master structure for GRP first, because the second half checks lookups against the
// fields of exactly that DBF file.
TEST_F(Pages, MasterDetailEditorAndTheChecksOfMasterFiles) {
    TestInstance db(zu::test::generalScripts());
    logOn(db);
    TfmNastMast master(context());
    master.cbUpor->setEditText(QStringLiteral("zula"));
    master.cbTabele->setEditText(QStringLiteral("GRP"));
    emit master.cbTabele->lineEdit()->editingFinished();
    EXPECT_EQ(master.sgCol->rowCount(), 2);
    EXPECT_TRUE(master.sgCol->isColumnHidden(5));
    // A master structure has neither a KLJUC nor an AUTO line, and both columns are marked U, the
    // number SIFRAGRP included.
    master.btPripravi->click();
    EXPECT_EQ(
        master.meStr->toPlainText(),
        QStringLiteral("TABELA=ZULA.GRP\nSTRUKTURA\nSIFRAGRP,U,INTEGER,6,,,,\nCODE_GRP,U,VARCHAR2,10,,,,\n"));
    dialogs->file(path(QStringLiteral("GRP.mst")));
    master.btShrani->click();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("GRP.mst"))));
    EXPECT_TRUE(readDbf(path(QStringLiteral("GRP"))).isEmpty());

    // Five master lookups are more than a refresh can take; a master file lacking a field is named.
    context().folders.settings.currOwner = QStringLiteral("ZULA");
    TfmNastavi editor(context(), {});
    editor.cbTabele->setEditText(QStringLiteral("ART"));
    emit editor.cbTabele->lineEdit()->editingFinished();
    // The GRP file saved above has the fields SIFRAGRP and CODE_GRP. It therefore lacks CODE_X,
    // the lookup of row 1, and also NAZIV, an ART column that is given a lookup here. Both are
    // named, and the five lookups exceed the limit of four.
    for (int row = 1; row <= 5; ++row) {
        editor.sgCol->item(row, 7)->setText(row == 1 ? QStringLiteral("CODE_X") : QStringLiteral("CODE_GRP"));
        editor.sgCol->item(row, 8)->setText(QStringLiteral("GRP"));
    }
    dialogs->clear();
    editor.btPripravi->click();
    const QStringList texts = dialogs->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("MASTER/DETAIL    polje CODE_X NE OBSTAJA!")));
    EXPECT_TRUE(texts.contains(QStringLiteral("MASTER/DETAIL    polje NAZIV NE OBSTAJA!")));
    EXPECT_EQ(texts.last(), QStringLiteral("PREVEČ MASTER/DETAIL polj (>4)"));
}

TEST_F(Pages, SaveWarnsOfAMissingMasterFileFoundByItsOwnNameInAnyLetterCase) {
    TestInstance db(zu::test::generalScripts());
    logOn(db);
    const QString warning =
        QStringLiteral("OPOZORILO :\r\n\r\nPotrebno je kreirati Master/Detail tabele :\r\n\r\n");
    struct Case {
        const char* master; // the master table written in the structure
        const char* file;   // the master's DBF file in the save folder, if any
        QStringList texts;  // the messages and the save dialog "Shrani" shows
    };
    const QString save = QStringLiteral("Shrani strukturo");
    // Each case lists everything that appears, in order. The title of the save dialog comes last
    // when saving gets that far; the refused structure shows its message and no dialog at all. The
    // spellings grp.dbf and Grp.Dbf matter where the file system tells letter cases apart.
    const Case cases[] = {
        {"GRP", "GRP.DBF", {save}},
        {"GRP", nullptr, {warning + "GRP\r\n\r\n", save}},
        {"GRP", "grp.dbf", {save}},
        {"GRP", "Grp.Dbf", {save}},
        // The structure file keeps master tables without an owner; one with an owner is refused as it is
        // read.
        {"ZULA.GRP", "GRP.DBF", {"Strukturna datoteka: \"ZULA.GRP\" ni veljavno ime tabele ali stolpca."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.master) + " / " + (c.file ? c.file : "no file"));
        // A fresh folder for each case: a GRP.DBF left by the first would hide the missing file of
        // the second.
        QTemporaryDir folder;
        context().folders.currSaveDir = folder.path() + u'/';
        if (c.file) writeDbf(QDir(folder.path()).filePath(QString::fromLatin1(c.file)), {"CODE_GRP=C10"}, {});
        TfmNastavi editor(context(), {});
        editor.cbTabele->setEditText(QStringLiteral("ART"));
        // The text is put straight into the preview, bypassing the grid and "Pripravi", so the
        // save has to find the master table by reading the text itself.
        editor.meStr->setPlainText(
            QStringLiteral("TABELA=ZULA.ART\r\nSTRUKTURA\r\nNAZIV,U,VARCHAR2,40,,,CODE_GRP,") +
            QString::fromLatin1(c.master) + QStringLiteral("\r\n"));
        dialogs->clear();
        dialogs->file(QString());
        editor.btShrani->click();
        EXPECT_EQ(dialogs->texts(), c.texts);
    }
}

} // namespace
