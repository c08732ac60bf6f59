/*
 * Shows a dictionary view in a modal-style dialog with one grid and a close button; openView must
 * be called to fill it, since the constructor opens no query.
 */
#include "kestor/sessions/ui/fmpregled.h"

#include "kestor/core/kestorsession.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/shell/themeddbgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::kestor {

TfmPregled::TfmPregled(KestorSession& session, QWidget* parent)
    : QDialog(parent), quPregled(&session.osOracle) {
    setObjectName(QStringLiteral("fmPregled"));
    setWindowTitle(QStringLiteral("PREGLED"));
    quPregled.ReadOnly = true;
    quPregled.QueryAllRecords = false;
    quPregled.FetchSize = 100;
    dbgPregled = new TThemedDBGrid(this);
    dbgPregled->setObjectName(QStringLiteral("dbgPregled"));
    dbgPregled->setDataSet(&quPregled);
    btZapri = new QPushButton(QStringLiteral("&Zapri"), this);
    btZapri->setObjectName(QStringLiteral("btZapri"));
    btZapri->setDefault(true);
    connect(btZapri, &QPushButton::clicked, this, &QDialog::accept);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(btZapri);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgPregled);
    layout->addLayout(bar);
    resize(700, 450);
}

void TfmPregled::openView(const QString& view) {
    // Closed before the name is checked: if previewSql throws, the earlier view is already gone
    // from the grid and nothing new is opened. Otherwise the same data set serves one view after
    // another.
    quPregled.Close();
    quPregled.SQL = QStringList{previewSql(view)};
    quPregled.Open();
}

} // namespace zu::kestor
