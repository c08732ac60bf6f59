/*
 * Adds the key, the auto-number column and its sequence block to the shared structure editor. The
 * base class drives it through three hooks: proposed fills these controls after a table is chosen,
 * opened fills them from a structure file, and compose hands their text and the grid rows to
 * composeStructure and then checks the master tables on disk. The sequence memo is shown just
 * while an auto column is named.
 */
#include "palvin/general/ui/fmnastavi.h"

#include "ground/dialogs.h"
#include "palvin/dbf/xbase.h"
#include "palvin/shell/dezcontext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace zu::palvin {

TfmNastavi::TfmNastavi(DezContext& context, std::function<void(bool)> setDetail, QWidget* parent)
    : TfmStructureEditor(context, false, parent), m_setDetail(std::move(setDetail)) {
    setObjectName(QStringLiteral("fmNastavi"));
    setWindowTitle(QStringLiteral("Nastavi strukturo prenosa"));
    auto* form = new QFormLayout(m_extra);
    form->setContentsMargins(0, 0, 0, 0);
    meKljuc = new QPlainTextEdit(m_extra);
    meKljuc->setObjectName(QStringLiteral("meKljuc"));
    meKljuc->setMaximumHeight(60);
    form->addRow(QStringLiteral("Ključ:   (polje tip)"), meKljuc);
    form->addRow(new QLabel(QStringLiteral("Auto številčenje :"), m_extra));
    cbAuto = new QComboBox(m_extra);
    cbAuto->setObjectName(QStringLiteral("cbAuto"));
    cbAuto->setEditable(true);
    form->addRow(QStringLiteral("Polje:"), cbAuto);
    laSekvenca = new QLabel(QStringLiteral("Sekvenca"), m_extra);
    laSekvenca->setObjectName(QStringLiteral("laSekvenca"));
    meAuto = new QPlainTextEdit(m_extra);
    meAuto->setObjectName(QStringLiteral("meAuto"));
    meAuto->setMaximumHeight(80);
    form->addRow(laSekvenca, meAuto);

    connect(cbUpor, &QComboBox::activated, this, [this] { setUser(cbUpor->currentText()); });
    connect(cbUpor->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { setUser(cbUpor->currentText()); });
    connect(cbAuto, &QComboBox::activated, this, &TfmNastavi::cbAutoExit);
    connect(cbAuto->lineEdit(), &QLineEdit::editingFinished, this, &TfmNastavi::cbAutoExit);
    // The base reads the file and calls opened, which fills cbAuto without touching visibility, so
    // the sequence controls are brought up to date here, after it returns.
    connect(spOpenFile, &QToolButton::clicked, this, [this] {
        const QString file = spOpenFileClick();
        if (m_setDetail) m_setDetail(file.toUpper().contains(QLatin1String(".MST")));
        showAutoControls();
    });

    // The edit text alone loads nothing, as the box reacts to a choice or a finished edit; the
    // configured owner's tables are therefore fetched by calling setUser directly.
    const QString owner = context.folders.settings.currOwner;
    cbUpor->setEditText(owner);
    if (!owner.isEmpty()) setUser(owner);
    showAutoControls();
}

void TfmNastavi::showAutoControls() {
    const bool visible = !cbAuto->currentText().trimmed().isEmpty();
    laSekvenca->setVisible(visible);
    meAuto->setVisible(visible);
}

// Runs after a choice or a finished edit. A column that the key memo names is refused by emptying
// the box, and the sequence controls then hide because showAutoControls sees no name.
void TfmNastavi::cbAutoExit() {
    const QString column = cbAuto->currentText().trimmed();
    if (!column.isEmpty() && meKljuc->toPlainText().contains(column)) {
        showMessage(QStringLiteral("Polje za automatsko številčenje ne sme biti v ključu !"));
        cbAuto->setEditText(QString());
    }
    showAutoControls();
}

void TfmNastavi::proposed(const Proposal& p) {
    meKljuc->setPlainText(p.keyLine);
    cbAuto->clear();
    cbAuto->addItems(p.autoNames);
    // Set after addItems, because filling an empty combo box selects its first entry and would
    // overwrite the proposed name.
    cbAuto->setEditText(p.autoColumn);
    meAuto->setPlainText(p.autoLines.join(u'\n'));
    showAutoControls();
}

// composeStructure runs first: it may mark rows in place and may throw, which btPripraviClick
// reports. The checks after it just warn; the composed result is returned whatever they find.
Composed TfmNastavi::compose(std::vector<EditorRow>& rows) {
    Composed c =
        composeStructure(cbUpor->currentText().trimmed().toUpper(),
                         cbTabele->currentText().trimmed().toUpper(), meKljuc->toPlainText().split(u'\n'),
                         cbAuto->currentText().trimmed(), meAuto->toPlainText().split(u'\n'), rows);
    int masters = 0;
    TXBase tmpDataSet;
    for (const EditorRow& row : rows) {
        if (row.pr != u"+" || row.odvTabela.isEmpty()) continue;
        // Counted before the table is opened, so a master table that is still to be prepared
        // counts towards the limit of four too.
        ++masters;
        if (!m_context.tables.openDatasetTable(tmpDataSet, row.odvTabela)) {
            showMessage(QStringLiteral("Pripravi tabelo ") + row.odvTabela + QStringLiteral(" s poljem ") +
                        row.odvKolona);
            continue;
        }
        // Both the row's own column and its odv-kolona are looked up in the master's DBF; field
        // number 0 means the name was not found.
        for (const QString& field : {row.kolona, row.odvKolona})
            if (tmpDataSet.GetFieldNumberFromName(field.toUpper().toStdString()) == 0)
                showMessage(QStringLiteral("MASTER/DETAIL    polje ") + field +
                            QStringLiteral(" NE OBSTAJA!"));
        tmpDataSet.Close();
    }
    if (masters > 4) showMessage(QStringLiteral("PREVEČ MASTER/DETAIL polj (>4)"));
    return c;
}

void TfmNastavi::opened(const Struktura& s) {
    QStringList keys;
    for (const tipKljuc& k : s.aKljuc)
        keys << k.imePolja + u' ' + k.tipPolja;
    meKljuc->setPlainText(keys.join(u'\n'));
    cbAuto->setEditText(s.poljeAuto);
    meAuto->setPlainText(s.sekAuto);
}

} // namespace zu::palvin
