// The results viewer and the DBF viewer as real (offscreen) windows over real files.
#include "generaltest.h"
#include "palvin/general/dbfmodel.h"
#include "palvin/general/ui/fmdbf.h"
#include "palvin/general/ui/fmresult.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace zu::palvin;
using zu::test::readDbf;
using zu::test::ScopedDialogs;
using zu::test::writeDbf;

namespace {

TEST(Windows, ResultsViewerShowsTheFileReadOnly) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("T1.rez"));
    // The bytes 0x8A 0x9A must appear as Šš, and each \r\n must become one line break in the
    // editor, not two.
    zu::test::writeFileBytes(path, QByteArray("TABELA :ZULA.T1\r\nNOVO:  CODE_1  \x8A\x9A\r\n"));
    TfmResult window;
    window.loadFile(path);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Spremembe"));
    EXPECT_EQ(window.meResult->toPlainText(), QStringLiteral("TABELA :ZULA.T1\nNOVO:  CODE_1  Šš\n"));
    EXPECT_TRUE(window.meResult->isReadOnly());
    // Shown first, because a window that was never shown is invisible anyway and the check after
    // the click would prove nothing.
    window.show();
    window.btIzhod->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(Windows, DbfViewerShowsAndCorrectsTheRecords) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("T1"));
    // A field is given as name=type and width: C1 is one character, M a memo. POPRAVI holds the
    // mark "*" of the records that take part in the refresh.
    writeDbf(path, {"POPRAVI=C1", "CODE_1=C10", "OPIS=M"},
             {{"*", "A", "dolg opis"}, {"*", "B", ""}, {" ", "C", ""}});
    {
        // The inner block destroys the window first, then the tester, then the model, so nobody
        // uses a model that is gone. The model is gone too before readDbf opens the same file.
        DbfTableModel model(path);
        // In Fatal mode a broken model rule, such as a wrong index or a missing signal, aborts the
        // run at the place where it happens.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        TfmDBF window(&model);
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Pregled in popravljanje DBF-tabel"));
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("OPIS"));
        EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("dolg opis"));
        // The memo is shown with its text but cannot be edited in the grid.
        EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
        // Taking a record out of the refresh: its mark cleared.
        EXPECT_TRUE(model.setData(model.index(1, 0), QString()));
        // The buttons are found by the object names of their actions, so renaming nbLast or
        // nbPrior breaks this test. From the last row, 2, one step back gives row 1.
        window.dbnDBF->findChild<QAction*>(QStringLiteral("nbLast"))->trigger();
        EXPECT_EQ(window.dbgDBF->currentIndex().row(), 2);
        window.dbnDBF->findChild<QAction*>(QStringLiteral("nbPrior"))->trigger();
        EXPECT_EQ(window.dbgDBF->currentIndex().row(), 1);
        window.btIzhod->click();
    }
    // Only the second record has changed: its "*" is gone, while the first keeps its own. The
    // third was written with a blank as mark, which reads back as an empty string.
    EXPECT_EQ(readDbf(path), (QStringList{"*|A|dolg opis", "|B|", "|C|"}));

    ScopedDialogs dialogs;
    // A table that cannot be opened must end in one message, and the call must return by itself,
    // as nothing here would close a window.
    showDbfViewer(QDir(dir.path()).filePath(QStringLiteral("NI")));
    ASSERT_EQ(dialogs->texts().size(), 1);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("NE MOREM ODPRETI tabele: ")));
}

// A file cut short while the viewer shows it: the error is shown once, the records still there stay
// readable and correctable, and the viewer goes on.
TEST(Windows, DbfViewerShowsTheErrorOfAFileDamagedWhileItIsOpen) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("T1"));
    const QString file = path + QStringLiteral(".DBF");
    // Longer than what the table reads ahead, so that the last records come from the disk.
    std::vector<QStringList> records;
    // Row i holds K(i+1), since rows count from 0: row 1499 holds K1500. The expected values below
    // rest on this.
    for (int i = 1; i <= 2000; ++i)
        records.push_back({QStringLiteral("*"), QStringLiteral("K%1").arg(i)});
    writeDbf(path, {"POPRAVI=C1", "CODE_1=C60"}, records);
    ScopedDialogs dialogs;
    {
        DbfTableModel model(path);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        TfmDBF window(&model);
        window.show();
        // The error is found while painting, so the window has to be on the screen before the file
        // is cut.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // A DBF header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
        // 11, low byte first. The file is cut right after record 1500, while its header still
        // promises 2000.
        const QByteArray header = zu::test::readFileBytes(file).left(12);
        const int headerLen = quint8(header[8]) | quint8(header[9]) << 8;
        const int recordLen = quint8(header[10]) | quint8(header[11]) << 8;
        ASSERT_TRUE(QFile::resize(file, headerLen + 1500 * recordLen));

        window.dbnDBF->findChild<QAction*>(QStringLiteral("nbLast"))->trigger();
        for (int i = 0; i < 3; ++i) { // paints the lost records again and again
            window.dbgDBF->viewport()->grab();
            QCoreApplication::processEvents();
        }
        // Three paints of the lost rows, but one message: without that limit every repaint would
        // open another dialog.
        ASSERT_EQ(dialogs->texts().size(), 1u) << dialogs->texts().join(u'|').toStdString();
        EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("ERROR:53")))
            << dialogs->texts()[0].toStdString();
        EXPECT_TRUE(dialogs->texts()[0].contains(file));
        // Row 1999 is lost and reads as empty text; row 1499 is the last one still in the file, so
        // the two check both sides of the cut.
        EXPECT_EQ(model.index(1999, 1).data().toString(), QString());
        EXPECT_EQ(model.index(1499, 1).data().toString(), QStringLiteral("K1500"));

        // Correcting a lost record says why it failed; one that is there is corrected.
        EXPECT_FALSE(model.setData(model.index(1999, 0), QString()));
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs->texts().size(), 2u);
        EXPECT_TRUE(dialogs->texts()[1].startsWith(QStringLiteral("ERROR:53")));
        EXPECT_TRUE(model.setData(model.index(1499, 0), QString()));
        EXPECT_TRUE(window.isVisible());
        window.btIzhod->click();
    }
    zu::TXBase t;
    zu::XBaseText text(t);
    t.setFilename(file);
    t.Open();
    // Records and fields count from 1 here, unlike the rows of the model: record 1500 is row 1499,
    // the corrected one. Record 1499 before it must still have its mark, which shows that the
    // correction went to the right place.
    t.GotoRecord(1499);
    EXPECT_EQ(text.memo(1), QStringLiteral("*"));
    t.GotoRecord(1500);
    EXPECT_EQ(text.memo(1), QString());
    EXPECT_EQ(text.memo(2), QStringLiteral("K1500"));
    t.Close();
}

} // namespace
