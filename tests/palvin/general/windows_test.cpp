// The results viewer and the DBF viewer as real (offscreen) windows over real files.
#include "generaltest.h"
#include "palvin/general/dbfmodel.h"
#include "palvin/general/fmdbf.h"
#include "palvin/general/fmresult.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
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
    zu::test::writeFileBytes(path, QByteArray("TABELA :ZULA.T1\r\nNOVO:  CODE_1  \x8A\x9A\r\n"));
    TfmResult window;
    window.loadFile(path);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Spremembe"));
    EXPECT_EQ(window.meResult->toPlainText(), QStringLiteral("TABELA :ZULA.T1\nNOVO:  CODE_1  Šš\n"));
    EXPECT_TRUE(window.meResult->isReadOnly());
    window.show();
    window.btIzhod->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(Windows, DbfViewerShowsAndCorrectsTheRecords) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("T1"));
    writeDbf(path, {"POPRAVI=C1", "CODE_1=C10", "OPIS=M"},
             {{"*", "A", "dolg opis"}, {"*", "B", ""}, {" ", "C", ""}});
    {
        DbfTableModel model(path);
        TfmDBF window(&model);
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Pregled in popravljanje DBF-tabel"));
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("OPIS"));
        EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("dolg opis"));
        EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
        // Taking a record out of the refresh: its mark cleared.
        EXPECT_TRUE(model.setData(model.index(1, 0), QString()));
        window.dbnDBF->findChild<QAction*>(QStringLiteral("nbLast"))->trigger();
        EXPECT_EQ(window.dbgDBF->currentIndex().row(), 2);
        window.dbnDBF->findChild<QAction*>(QStringLiteral("nbPrior"))->trigger();
        EXPECT_EQ(window.dbgDBF->currentIndex().row(), 1);
        window.btIzhod->click();
    }
    EXPECT_EQ(readDbf(path), (QStringList{"*|A|dolg opis", "|B|", "|C|"}));

    ScopedDialogs dialogs;
    showDbfViewer(QDir(dir.path()).filePath(QStringLiteral("NI")));
    ASSERT_EQ(dialogs->texts().size(), 1);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("NE MOREM ODPRETI tabele: ")));
}

} // namespace
