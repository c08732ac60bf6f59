/*
 * Shows the records of a DBF file in a modal grid with a four-button navigator. showDbfViewer
 * opens the file as a table model, keeps ownership of it and lends the window a bare pointer. The
 * toolbar actions work out a target row from the current one, and moveTo brings it into range and
 * makes it current. A file that fails to open ends in a message before any window exists.
 */
#include "palvin/general/ui/fmdbf.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/general/dbfmodel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace zu::palvin {

TfmDBF::TfmDBF(QAbstractItemModel* model, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmDBF"));
    setWindowTitle(QStringLiteral("Pregled in popravljanje DBF-tabel"));
    resize(900, 600);
    dbgDBF = new QTableView(this);
    dbgDBF->setObjectName(QStringLiteral("dbgDBF"));
    dbgDBF->setModel(model);
    dbgDBF->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dbnDBF = new QToolBar(this);
    dbnDBF->setObjectName(QStringLiteral("dbnDBF"));
    const std::pair<const char*, const char*> moves[] = {
        {"nbFirst", "|<"}, {"nbPrior", "<"}, {"nbNext", ">"}, {"nbLast", ">|"}};
    for (const auto& [name, text] : moves) {
        QAction* action = dbnDBF->addAction(QString::fromLatin1(text));
        action->setObjectName(QString::fromLatin1(name));
        const QString key = QString::fromLatin1(name);
        connect(action, &QAction::triggered, this, [this, key] {
            // With no current cell the count starts at row 0, so nbPrior stays on the first record
            // and nbNext asks for the second.
            const int current = dbgDBF->currentIndex().isValid() ? dbgDBF->currentIndex().row() : 0;
            const int last = dbgDBF->model()->rowCount() - 1;
            moveTo(key == u"nbFirst"   ? 0
                   : key == u"nbPrior" ? current - 1
                   : key == u"nbNext"  ? current + 1
                                       : last);
        });
    }
    btIzhod = new QPushButton(QStringLiteral("Izhod"), this);
    btIzhod->setObjectName(QStringLiteral("btIzhod"));
    connect(btIzhod, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbnDBF);
    layout->addWidget(dbgDBF);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btIzhod);
    layout->addLayout(buttons);
}

// An empty table returns before the clamp, whose upper bound would be -1. The clamp absorbs steps
// past either end: with 10 records nbNext on row 9 asks for 10 and stays on 9. The current column
// is kept.
void TfmDBF::moveTo(int row) {
    const int count = dbgDBF->model()->rowCount();
    if (count == 0) return;
    row = std::clamp(row, 0, count - 1);
    const int column = dbgDBF->currentIndex().isValid() ? dbgDBF->currentIndex().column() : 0;
    dbgDBF->setCurrentIndex(dbgDBF->model()->index(row, column));
}

void showDbfViewer(const QString& dbfPath, QWidget* parent) {
    // Declared before the window, so it is destroyed after it; the view holds just a pointer to
    // the model.
    std::unique_ptr<DbfTableModel> model;
    try {
        model = std::make_unique<DbfTableModel>(dbfPath);
    } catch (const Error& e) {
        showMessage(QStringLiteral("NE MOREM ODPRETI tabele: ") + dbfPath + QStringLiteral("\r\n") +
                    e.message());
        return;
    }
    TfmDBF window(model.get(), parent);
    window.exec();
}

} // namespace zu::palvin
