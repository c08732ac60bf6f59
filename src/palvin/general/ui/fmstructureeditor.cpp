/*
 * Carries a table structure from the Oracle dictionary or an existing file through an editable
 * grid to a saved text and its DBF file. Choosing a user fills the table list; choosing a table
 * fills the grid with a proposal; "Pripravi" composes the text on the second page from the grid;
 * "Shrani" parses that text again and writes both files. Subclasses supply compose and may fill
 * their own controls in proposed and opened. The user must be set before the table, since a new
 * user empties the table box.
 */
#include "palvin/general/ui/fmstructureeditor.h"

#include "db/dataset.h"
#include "db/identifier.h"
#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/shell/texthelpers.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu::palvin {

namespace {

// The order is the grid's column numbering. rows(), setRows(), the click handler and the range
// hidden for the master editor all rely on it, and it follows the member order of EditorRow.
const QStringList kHeadings = {
    QStringLiteral("PR"),   QStringLiteral("UPD"),        QStringLiteral("Kolona"),
    QStringLiteral("Tip"),  QStringLiteral("Dol"),        QStringLiteral("Dec"),
    QStringLiteral("Null"), QStringLiteral("odv-kolona"), QStringLiteral("odv-tabela")};

// A table widget has no item for a cell that was never filled, so a missing item reads as empty
// text.
QString cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().trimmed() : QString();
}

// Creates the item on first use; the grid takes ownership of it.
void setCell(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) grid->setItem(row, column, item = new QTableWidgetItem);
    item->setText(text);
}

// Runs a statement, given as lines, and collects the first field of every row. Errors are left to
// the callers, which show them.
QStringList queryColumn(db::TOracleSession& session, const QStringList& sql, const QString& owner = {}) {
    db::TOracleDataSet ds(&session);
    ds.ReadOnly = true;
    ds.SQL = sql;
    // A null owner, the default, stands for a statement without :upor; the variable is declared
    // just for one that binds it.
    if (!owner.isNull()) {
        ds.DeclareVariable(QStringLiteral("upor"), db::otString);
        ds.SetVariable(QStringLiteral("upor"), owner);
    }
    QStringList values;
    for (ds.Open(); !ds.Eof(); ds.Next())
        values << ds.Fields(0).AsString();
    return values;
}

// Reading a text to be saved checks nothing against the dictionary: "Pripravi" composed it from there.
class NoColumnCheck : public ColumnCheck {
public:
    // Answers that every column exists, so readStructureFile can parse the text without a
    // dictionary lookup.
    void prepare(const QString&, const QString&) override {}
    bool exists(const QString&) override { return true; }
    QString missingText(const QString&) const override { return {}; }
};

} // namespace

// Builds both pages and connects what the two editors have in common. cbUpor and spOpenFile are
// left to the subclasses, which react to them differently. m_master must be set before the grid is
// built, as it decides which columns are hidden.
TfmStructureEditor::TfmStructureEditor(DezContext& context, bool master, QWidget* parent)
    : QDialog(parent), m_context(context), m_master(master) {
    resize(820, 620);
    pcNastavi = new QTabWidget(this);
    pcNastavi->setObjectName(QStringLiteral("pcNastavi"));

    tabNastavi = new QWidget;
    tabNastavi->setObjectName(QStringLiteral("tabNastavi"));
    auto* first = new QVBoxLayout(tabNastavi);
    auto* form = new QFormLayout;
    edStrFile = new QLineEdit(tabNastavi);
    edStrFile->setObjectName(QStringLiteral("edStrFile"));
    edStrFile->setReadOnly(true);
    spOpenFile = new QToolButton(tabNastavi);
    spOpenFile->setObjectName(QStringLiteral("spOpenFile"));
    spOpenFile->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edStrFile);
    fileRow->addWidget(spOpenFile);
    form->addRow(QStringLiteral("Strukturna datoteka:"), fileRow);
    cbUpor = new QComboBox(tabNastavi);
    cbUpor->setObjectName(QStringLiteral("cbUpor"));
    cbUpor->setEditable(true);
    form->addRow(QStringLiteral("Uporabnik:"), cbUpor);
    cbTabele = new QComboBox(tabNastavi);
    cbTabele->setObjectName(QStringLiteral("cbTabele"));
    cbTabele->setEditable(true);
    form->addRow(QStringLiteral("Tabela:"), cbTabele);
    first->addLayout(form);
    sgCol = new QTableWidget(100, int(kHeadings.size()), tabNastavi);
    sgCol->setObjectName(QStringLiteral("sgCol"));
    sgCol->setHorizontalHeaderLabels(kHeadings);
    sgCol->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Hides columns 5 to 8, that is Dec, Null, odv-kolona and odv-tabela. They stay in the grid,
    // so rows() still reads them and setRows() still fills them.
    if (m_master)
        for (int column = 5; column < int(kHeadings.size()); ++column)
            sgCol->setColumnHidden(column, true);
    first->addWidget(sgCol, 1);
    m_extra = new QWidget(tabNastavi);
    first->addWidget(m_extra);
    btPripravi = new QPushButton(QStringLiteral("Pripravi"), tabNastavi);
    btPripravi->setObjectName(QStringLiteral("btPripravi"));
    btIzhod1 = new QPushButton(QStringLiteral("Izhod"), tabNastavi);
    btIzhod1->setObjectName(QStringLiteral("btIzhod1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btPripravi);
    buttons->addWidget(btIzhod1);
    first->addLayout(buttons);

    tabPregled = new QWidget;
    tabPregled->setObjectName(QStringLiteral("tabPregled"));
    auto* second = new QVBoxLayout(tabPregled);
    meStr = new QPlainTextEdit(tabPregled);
    meStr->setObjectName(QStringLiteral("meStr"));
    second->addWidget(meStr);
    btShrani = new QPushButton(QStringLiteral("Shrani"), tabPregled);
    btShrani->setObjectName(QStringLiteral("btShrani"));
    btIzhod = new QPushButton(QStringLiteral("Izhod"), tabPregled);
    btIzhod->setObjectName(QStringLiteral("btIzhod"));
    auto* saveButtons = new QHBoxLayout;
    saveButtons->addStretch();
    saveButtons->addWidget(btShrani);
    saveButtons->addWidget(btIzhod);
    second->addLayout(saveButtons);

    pcNastavi->addTab(tabNastavi, QStringLiteral("Kreiranje strukture"));
    pcNastavi->addTab(tabPregled, QStringLiteral("Pregled strukturne datoteke"));
    (new QVBoxLayout(this))->addWidget(pcNastavi);

    connect(btPripravi, &QPushButton::clicked, this, &TfmStructureEditor::btPripraviClick);
    connect(btShrani, &QPushButton::clicked, this, &TfmStructureEditor::btShraniClick);
    connect(btIzhod, &QPushButton::clicked, this, &QDialog::reject);
    connect(btIzhod1, &QPushButton::clicked, this, &QDialog::reject);
    connect(sgCol, &QTableWidget::cellClicked, this, &TfmStructureEditor::cellClicked);
    // A pick from the list and a typed name take the same path, both in upper case. Leaving the
    // box without a change runs it again and proposes the grid afresh.
    connect(cbTabele, &QComboBox::activated, this,
            [this] { tableChosen(cbTabele->currentText().toUpper()); });
    connect(cbTabele->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { tableChosen(cbTabele->currentText().toUpper()); });
    fillUsers();
}

// Runs inside the constructor. A failed query is reported and leaves an empty list, and since the
// box is editable a user can still be typed.
void TfmStructureEditor::fillUsers() {
    try {
        cbUpor->addItems(
            queryColumn(m_context.connection.osOracle, {QStringLiteral("select username from all_users"),
                                                        QStringLiteral("order by userName")}));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    // Adding entries to an empty combo box selects the first one; this removes the selection so
    // that no user appears chosen.
    cbUpor->setCurrentIndex(-1);
}

// Normalises the user to trimmed upper case, writes it back into the box and reloads the table
// list if the user differs from the one the list belongs to. For example " sklad " becomes
// "SKLAD", and a second call with "sklad" stops at the comparison.
void TfmStructureEditor::setUser(const QString& user) {
    trenUser = user.trimmed().toUpper();
    {
        // The master editor calls this method on every text change of cbUpor; without the block,
        // writing the text back would enter it again.
        const QSignalBlocker block(cbUpor);
        cbUpor->setEditText(trenUser);
    }
    // A finished edit with the same user must stop here, or the reload below would wipe the table
    // already chosen.
    if (trenUser == trenTabeleUser) return;
    // Recorded before the query, so a list that failed to load is not asked for again until
    // another user is set.
    trenTabeleUser = trenUser;
    const QSignalBlocker block(cbTabele);
    cbTabele->clear();
    try {
        cbTabele->addItems(queryColumn(m_context.connection.osOracle,
                                       {QStringLiteral("select table_name from all_tables where owner=:upor"),
                                        QStringLiteral("order by table_name")},
                                       trenUser));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    cbTabele->setCurrentIndex(-1);
}

// Reads the table's columns for the current trenUser and turns them into a proposal. On a
// dictionary error the grid and the subclass's controls stay as they were.
void TfmStructureEditor::tableChosen(const QString& table) {
    if (table.isEmpty()) return;
    cbTabele->setEditText(table);
    std::vector<DictColumn> columns;
    try {
        columns = dictionaryColumns(m_context.connection.osOracle, trenUser, table);
    } catch (const Error& e) {
        showMessage(e.message());
        return;
    }
    const Proposal p = m_master ? proposeMasterStructure(table, columns)
                                : proposeStructure(table, columns, m_context.folders.replicationOn());
    // A proposal without rows leaves the present grid in place, while the subclass is still told
    // of the proposal.
    if (!p.rows.empty()) setRows(p.rows);
    proposed(p);
}

// Reads the cells as trimmed text and skips rows without a Kolona, so the 100 blank rows of a new
// grid give an empty result. The initialiser depends on the member order of EditorRow.
std::vector<EditorRow> TfmStructureEditor::rows() const {
    std::vector<EditorRow> out;
    for (int r = 0; r < sgCol->rowCount(); ++r) {
        EditorRow row{cell(sgCol, r, 0), cell(sgCol, r, 1), cell(sgCol, r, 2),
                      cell(sgCol, r, 3), cell(sgCol, r, 4), cell(sgCol, r, 5),
                      cell(sgCol, r, 6), cell(sgCol, r, 7), cell(sgCol, r, 8)};
        if (!row.kolona.isEmpty()) out.push_back(row);
    }
    return out;
}

// Replaces the whole grid and sizes it to exactly the given rows: three rows leave a grid of
// three, with no blank lines after them. Clearing the contents keeps the headings.
void TfmStructureEditor::setRows(const std::vector<EditorRow>& rows) {
    sgCol->clearContents();
    sgCol->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const EditorRow& row = rows[size_t(r)];
        const QString cells[] = {row.pr,  row.upd,  row.kolona,    row.tip,      row.dol,
                                 row.dec, row.null, row.odvKolona, row.odvTabela};
        for (int c = 0; c < int(std::size(cells)); ++c)
            setCell(sgCol, r, c, cells[c]);
    }
}

// Clicks count just in the two mark columns. toggleMark works on both marks together, so both
// cells are read before it and written after it, whichever was clicked.
void TfmStructureEditor::cellClicked(int row, int column) {
    if (column > 1) return;
    EditorRow r;
    r.pr = cell(sgCol, row, 0);
    r.upd = cell(sgCol, row, 1);
    toggleMark(r, column);
    setCell(sgCol, row, 0, r.pr);
    setCell(sgCol, row, 1, r.upd);
}

void TfmStructureEditor::btPripraviClick() {
    // compose changes this copy, not the grid, so when it throws the grid, the text page and
    // m_composed keep their former state.
    std::vector<EditorRow> current = rows();
    try {
        m_composed = compose(current);
    } catch (const Error& e) {
        showMessage(e.message());
        return;
    }
    // Shows the marks compose may have set. As rows() dropped the lines without a column name, the
    // grid is also closed up here.
    setRows(current);
    meStr->setPlainText(m_composed.text);
    pcNastavi->setCurrentWidget(tabPregled);
    // With replication on, saving follows at once, without a separate press of "Shrani".
    if (m_context.folders.replicationOn()) btShraniClick();
}

// Parses the text, warns of master tables without a DBF file, asks for a name, then writes the
// structure file and after it the DBF file. Each early return leaves the dialog open with its
// text, so the user can correct it and save again.
void TfmStructureEditor::btShraniClick() {
    // The DBF file is made from the very text that is saved, so the two always agree, also when the text
    // comes from an opened file and "Pripravi" was not pressed.
    Struktura saved;
    try {
        NoColumnCheck check;
        // The text is taken as it stands in the memo, hand edits included; the callback returns
        // its argument unchanged.
        readStructureFile(
            meStr->toPlainText(), check, [](const QString& text) { return text; },
            m_context.connection.currUser, saved);
    } catch (const Error& e) {
        showMessage(e.message());
        return;
    }
    // Checked before the file dialog, so a text that parses but holds no columns never replaces an
    // existing file.
    if (saved.aKolone.empty()) {
        showMessage(QStringLiteral("Struktura nima nobenega stolpca; shranjeno ni nič."));
        return;
    }
    QString missing;
    // Collects the lookup tables whose DBF file is not in the current folder. A column without a
    // master is passed over, and a table used by two columns is listed twice. The result is a
    // warning and does not stop the save.
    for (const tipKolone& c : saved.aKolone) {
        const QString master = c.mTabela.trimmed();
        // The same file a refresh opens for the lookup: the table's own name, in any letter case.
        if (!master.isEmpty() &&
            findFileIgnoringCase(TXBase::StandardDBFName(joinPath(m_context.folders.currSaveDir,
                                                                  db::ObjectName::parse(master).name)))
                .isEmpty())
            missing += master + QStringLiteral("\r\n\r\n");
    }
    if (!missing.isEmpty())
        showMessage(QStringLiteral("OPOZORILO :\r\n\r\nPotrebno je kreirati Master/Detail tabele :\r\n\r\n") +
                    missing);

    const QString table = cbTabele->currentText().trimmed();
    // Proposes the table's name in the current folder, so for table KUPCI the general editor
    // offers KUPCI.str and the master editor KUPCI.mst.
    QString file = dialogs().saveFileName(QStringLiteral("Shrani strukturo"),
                                          joinPath(m_context.folders.currSaveDir, table + u'.' + extension()),
                                          m_master ? QStringLiteral("Strukture Master/Detail (*.mst)")
                                                   : QStringLiteral("Strukture (*.str)"));
    // A cancelled save leaves the structure file and its DBF file as they are.
    if (file.isEmpty()) return;
    // A name typed without a suffix gets the editor's own; any other suffix is kept.
    if (QFileInfo(file).suffix().isEmpty()) file += u'.' + extension();
    m_context.folders.currSaveDir = splitPath(file).folder;
    try {
        // The text goes first: if it cannot be written, the method returns before the DBF file is
        // touched.
        saveStructureText(file, meStr->toPlainText());
    } catch (const Error& e) {
        showMessage(e.message());
        return;
    }
    m_context.tables.createTableFromColumns(dbfPathOf(file), dbfFieldsOf(saved, !m_master));
    accept();
}

// Loads a structure file into both pages and returns its name, or an empty string on cancel or a
// read error. The grid is filled from the file and not from the dictionary, so tableChosen is not
// involved.
QString TfmStructureEditor::spOpenFileClick() {
    const QString file = dialogs().openFileName(
        QStringLiteral("Odpri strukturo"), m_context.folders.currSaveDir,
        m_master ? QStringLiteral("Strukture Master/Detail (*.mst)") : QStringLiteral("Strukture (*.str)"));
    if (file.isEmpty()) return {};
    m_context.folders.currSaveDir = splitPath(file).folder;
    edStrFile->setText(file);
    Struktura s;
    try {
        // The raw text is shown before it is parsed, so a file whose structure cannot be read can
        // still be looked at on the second page, while the grid stays as it was.
        meStr->setPlainText(loadStructureText(file));
        s = preberiStrukturo(m_context, file);
    } catch (const Error& e) {
        showMessage(e.message());
        return {};
    }
    // Splits the name at its first dot: "SKLAD.KUPCI" gives user SKLAD and table KUPCI. Without a
    // dot the user becomes empty and the whole name is the table.
    const qsizetype dot = s.tabela.indexOf(u'.');
    // Must come before the table name is set, because a change of user clears cbTabele.
    setUser(dot < 0 ? QString() : s.tabela.left(dot).trimmed());
    {
        const QSignalBlocker block(cbTabele);
        cbTabele->setEditText(dot < 0 ? s.tabela : s.tabela.mid(dot + 1).trimmed());
    }
    setRows(rowsOfStructure(s));
    // Last, so the subclass fills its own controls when the user, the table and the grid already
    // match the file.
    opened(s);
    return file;
}

} // namespace zu::palvin
