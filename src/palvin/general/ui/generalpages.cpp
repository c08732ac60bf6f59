/*
 * Builds the preparation and refresh pages for general tables inside the main window and runs both
 * transfers. On each page a structure file is chosen and parsed into its own Struktura, m_prepared
 * or m_refreshed, and the start button is enabled just when that has content. A run works on the
 * calling thread: its progress callback updates the boxes and pumps the event loop, which lets a
 * press of "Prekini" set the shared pKonec flag. The current folder in the context is shared with
 * the structure editors opened from the menu.
 */
#include "palvin/general/ui/generalpages.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/general/ui/fmdbf.h"
#include "palvin/general/ui/fmnastavi.h"
#include "palvin/general/ui/fmnastmast.h"
#include "palvin/general/ui/fmresult.h"
#include "palvin/shell/texthelpers.h"
#include "palvin/shell/ui/fmdez.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu::palvin {

namespace {

// Returns the widget with its own type, so creation, naming and assignment to a typed member fit
// in one expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Read-only unless asked otherwise, since nearly every box here shows results; the filter is the
// one typed by the user.
QLineEdit* box(QWidget* parent, const char* name, bool readOnly = true) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(readOnly);
    return edit;
}

QHBoxLayout* fileRow(QLineEdit* edit, QToolButton* button) {
    button->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

// " KEY1 KEY2" and " AUTO,  STATEMENT" as the pages show them.
QString autoText(const Struktura& s) {
    // Empty when there is neither a column nor a sequence text. With column SIFRA12 and text T it
    // gives " SIFRA12,  T"; if one of the two is missing the comma still stands.
    return s.poljeAuto.isEmpty() && s.sekAuto.isEmpty()
               ? QString()
               : u' ' + s.poljeAuto + QStringLiteral(",  ") + s.sekAuto;
}

// Called from the progress callbacks so that the boxes repaint and clicks are handled while a run
// occupies the thread. Handlers can therefore run in the middle of a transfer, which is why the
// start buttons are disabled first.
void processEvents() {
    QApplication::processEvents();
}

} // namespace

// The window is the QObject parent, so it deletes this object. Its context is held by reference
// and must outlive the pages.
GeneralPages::GeneralPages(TfmDEZ& window) : QObject(&window), m_window(window), m_context(window.context()) {
    buildPreparationPage();
    buildRefreshPage();
    connectMenus();
}

void GeneralPages::buildPreparationPage() {
    QWidget* page = m_window.page(QStringLiteral("tabPrSplosne"));
    auto* form = new QFormLayout;
    edSplFile = box(page, "edSplFile");
    spGetStr = named(new QToolButton(page), "spGetStr");
    form->addRow(QStringLiteral("Strukturna datoteka:"), fileRow(edSplFile, spGetStr));
    edSplosnoFilter = box(page, "edSplosnoFilter", false);
    form->addRow(QStringLiteral("Filter:"), edSplosnoFilter);
    form->addRow(QString(), new QLabel(QStringLiteral("WHERE ....    ORDER BY  ...."), page));
    cbDetail = named(new QCheckBox(QStringLiteral("Detail tabela"), page), "cbDetail");
    form->addRow(QString(), cbDetail);
    gbSplosni = named(new QGroupBox(page), "gbSplosni");
    auto* group = new QFormLayout(gbSplosni);
    edKljuc = box(gbSplosni, "edKljuc");
    edAutoPolje = box(gbSplosni, "edAutoPolje");
    edPrStevec = box(gbSplosni, "edPrStevec");
    group->addRow(QStringLiteral("Ključ:"), edKljuc);
    group->addRow(QStringLiteral("Auto polje"), edAutoPolje);
    group->addRow(QStringLiteral("Zapisov:"), edPrStevec);
    btPrSplosno = named(new QPushButton(QStringLiteral("Priprava"), page), "btPrSplosno");
    // Stays disabled until spGetStrClick has read a structure with content.
    btPrSplosno->setEnabled(false);
    btPrekini = named(new QPushButton(QStringLiteral("Prekini"), page), "btPrekini");
    btDBFPregled = named(new QPushButton(QStringLiteral("Pregled DBF"), page), "btDBFPregled");
    // Hidden until the first preparation has run; btPrSplosnoClick shows it.
    btDBFPregled->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPrSplosno);
    buttons->addWidget(btPrekini);
    buttons->addWidget(btDBFPregled);
    buttons->addStretch();
    // The page must already carry a QVBoxLayout from the window; the controls are appended to it.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addWidget(gbSplosni);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(spGetStr, &QToolButton::clicked, this, &GeneralPages::spGetStrClick);
    connect(btPrSplosno, &QPushButton::clicked, this, &GeneralPages::btPrSplosnoClick);
    // Sets a flag and returns. The click is delivered during a run because the progress callback
    // processes events.
    connect(btPrekini, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
    connect(btDBFPregled, &QPushButton::clicked, this, &GeneralPages::btDBFPregledClick);
}

void GeneralPages::buildRefreshPage() {
    QWidget* page = m_window.page(QStringLiteral("tabOsSplosno"));
    auto* form = new QFormLayout;
    edOsvFile = box(page, "edOsvFile");
    sbOsvGetStr = named(new QToolButton(page), "sbOsvGetStr");
    form->addRow(QStringLiteral("Strukturna datoteka:"), fileRow(edOsvFile, sbOsvGetStr));
    cbSamoPregled = named(new QCheckBox(QStringLiteral("Samo preverjanje"), page), "cbSamoPregled");
    // The configured setting is just the starting state; the box itself is read when a refresh
    // starts.
    cbSamoPregled->setChecked(m_context.folders.settings.currSamoPreverjanje);
    form->addRow(QString(), cbSamoPregled);
    gbOsvOst = named(new QGroupBox(page), "gbOsvOst");
    auto* group = new QFormLayout(gbOsvOst);
    // Holds the addresses of the members, so the loop below can create each box and store it in
    // its member.
    const std::pair<QLineEdit**, const char*> boxes[] = {
        {&edOsvKljuc, "edOsvKljuc"},        {&edOsvAuto, "edOsvAuto"},
        {&edOsSplStevec, "edOsSplStevec"},  {&edOsSplNovih, "edOsSplNovih"},
        {&edOsSplInsert, "edOsSplInsert"},  {&edOsSplPopr, "edOsSplPopr"},
        {&edOsSplUpdate, "edOsSplUpdate"},  {&edOsSplError, "edOsSplError"},
        {&edOsSplPreskok, "edOsSplPreskok"}};
    // Parallel to boxes by index: entry 2 puts "Zapisov:" beside edOsSplStevec. A new counter
    // needs an entry at the same place in both arrays.
    const char* labels[] = {"Ključ:",     "Auto polje",     "Zapisov:", "Novih:",      "Dodanih:",
                            "Različnih:", "Popravljenih :", "Napak:",   "Preskočenih:"};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        *boxes[i].first = box(gbOsvOst, boxes[i].second);
        group->addRow(QString::fromUtf8(labels[i]), *boxes[i].first);
    }
    btOsSplosno = named(new QPushButton(QStringLiteral("Osveži"), page), "btOsSplosno");
    btOsSplosno->setEnabled(false);
    btOsvPrekini = named(new QPushButton(QStringLiteral("Prekini"), page), "btOsvPrekini");
    btOsvPrekini->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOsSplosno);
    buttons->addWidget(btOsvPrekini);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addWidget(gbOsvOst);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(sbOsvGetStr, &QToolButton::clicked, this, &GeneralPages::sbOsvGetStrClick);
    connect(btOsSplosno, &QPushButton::clicked, this, &GeneralPages::btOsSplosnoClick);
    connect(btOsvPrekini, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
}

// Finds the window's menu actions by object name and skips one that does not exist. The two editor
// actions are also enabled and lose their tooltip, while mnPrMasterDetail just gets a further
// effect, ticking "Detail tabela".
void GeneralPages::connectMenus() {
    const std::pair<const char*, void (GeneralPages::*)()> editors[] = {
        {"mnPrStruktura", &GeneralPages::mnPrStrukturaClick},
        {"mnPrMDStruktura", &GeneralPages::mnPrMDStrukturaClick}};
    for (const auto& [name, handler] : editors) {
        if (auto* action = m_window.findChild<QAction*>(QString::fromLatin1(name))) {
            action->setEnabled(true);
            action->setToolTip(QString());
            connect(action, &QAction::triggered, this, handler);
        }
    }
    if (auto* detail = m_window.findChild<QAction*>(QStringLiteral("mnPrMasterDetail")))
        connect(detail, &QAction::triggered, this, [this] { cbDetail->setChecked(true); });
}

// Both pages choose their file through here. The folder of a chosen file becomes the current one
// for later dialogs; a cancel returns an empty string and leaves the folder alone.
QString GeneralPages::chooseStructureFile() {
    const QString file = dialogs().openFileName(QStringLiteral("Strukturna datoteka"),
                                                m_context.folders.currSaveDir, m_filter);
    if (!file.isEmpty()) m_context.folders.currSaveDir = splitPath(file).folder;
    return file;
}

void GeneralPages::spGetStrClick() {
    edKljuc->clear();
    // "Detail tabela" decides which kind of file is offered. The filter is kept in a member, so
    // the refresh page's chooser uses the one last set here.
    m_filter =
        cbDetail->isChecked() ? QStringLiteral("Strukture (*.mst)") : QStringLiteral("Strukture (*.str)");
    const QString file = chooseStructureFile();
    if (!file.isEmpty()) {
        edSplFile->setText(file);
        // Emptied before reading, so after an error the page does not go on with the previous
        // structure: the title goes blank and "Priprava" is disabled.
        m_prepared = {};
        try {
            m_prepared = palvin::preberiStrukturo(m_context, file);
        } catch (const Error& e) {
            showMessage(e.message());
        }
        gbSplosni->setTitle(m_prepared.tabela);
        btPrSplosno->setEnabled(!m_prepared.empty());
        QString keys;
        for (const tipKljuc& k : m_prepared.aKljuc)
            keys += u' ' + k.imePolja;
        edKljuc->setText(keys);
        edAutoPolje->setText(autoText(m_prepared));
    }
    // Filter and count belong to the former preparation and are cleared after a cancel too.
    edSplosnoFilter->clear();
    edPrStevec->clear();
    if (file.isEmpty()) edAutoPolje->clear();
}

// Writes the chosen table's rows to the DBF file named after the structure file. The preparation
// lives for this call alone, so its callback can use the page's boxes directly.
void GeneralPages::btPrSplosnoClick() {
    if (edSplFile->text().isEmpty() || m_prepared.empty()) return;
    edPrStevec->clear();
    // Must precede the run: the callback processes events, and a second click would otherwise
    // start a preparation inside this one.
    btPrSplosno->setEnabled(false);
    GeneralPreparation preparation(m_context, m_prepared);
    preparation.onProgress = [this](int rows) {
        edPrStevec->setText(QString::number(rows));
        processEvents();
    };
    try {
        // Confined to the try block, so it is released before an error message is shown and before
        // the button is enabled again.
        const TfmDEZ::RunGuard guard(m_window);
        const GeneralPreparation::Result r =
            preparation.run(dbfPathOf(edSplFile->text()), edSplosnoFilter->text(), cbDetail->isChecked());
        // The filter comes back from the run and replaces what was typed, so the box shows the
        // returned form.
        edSplosnoFilter->setText(r.filter);
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btPrSplosno->setEnabled(true);
    // Shown after a failed run as well; the viewer itself reports a file it cannot open.
    btDBFPregled->show();
}

void GeneralPages::btDBFPregledClick() {
    showDbfViewer(dbfPathOf(edSplFile->text()), &m_window);
}

// A cancel leaves the page untouched. A new file first clears the key, auto and counter boxes, so
// no numbers of an earlier refresh stand beside it.
void GeneralPages::sbOsvGetStrClick() {
    const QString file = chooseStructureFile();
    if (file.isEmpty()) return;
    edOsvFile->setText(file);
    for (QLineEdit* edit : {edOsvKljuc, edOsvAuto, edOsSplStevec, edOsSplNovih, edOsSplInsert, edOsSplPopr,
                            edOsSplUpdate, edOsSplError, edOsSplPreskok})
        edit->clear();
    preberiStrukturo();
}

// Reads the file named in edOsvFile into m_refreshed and shows its table, keys and auto column.
// After an error the structure is empty, so the title and boxes go blank and "Osveži" is disabled.
void GeneralPages::preberiStrukturo() {
    m_refreshed = {};
    try {
        // The qualifier is needed: inside this class the plain name finds the member function,
        // which hides the namespace function.
        m_refreshed = palvin::preberiStrukturo(m_context, edOsvFile->text());
    } catch (const Error& e) {
        showMessage(e.message());
    }
    gbOsvOst->setTitle(m_refreshed.tabela);
    btOsSplosno->setEnabled(!m_refreshed.empty());
    QStringList keys;
    for (const tipKljuc& k : m_refreshed.aKljuc)
        keys << k.imePolja;
    // Two keys A and B appear here as "A, B", whereas the preparation page writes a blank before
    // each.
    edOsvKljuc->setText(keys.join(QStringLiteral(", ")));
    edOsvAuto->setText(autoText(m_refreshed));
}

void GeneralPages::showCounters(const RefreshCounters& c) {
    edOsSplStevec->setText(QString::number(c.zapisov));
    edOsSplNovih->setText(counterText(c.novih));
    edOsSplInsert->setText(counterText(c.dodanih));
    edOsSplPopr->setText(counterText(c.razlicnih));
    edOsSplUpdate->setText(counterText(c.popravljenih));
    edOsSplError->setText(counterText(c.napak));
    edOsSplPreskok->setText(counterText(c.preskocenih));
}

// Runs a refresh with the structure already read by preberiStrukturo; the file is not parsed again
// here. Both callbacks are set before osveziSplosno receives the refresh object.
void GeneralPages::btOsSplosnoClick() {
    if (edOsvFile->text().isEmpty() || m_refreshed.empty()) {
        showMessage(QStringLiteral("Izberi strukturno datoteko"));
        return;
    }
    // The two buttons trade places for the length of the run: a second start is shut out while
    // events are processed, and "Prekini" becomes usable.
    btOsSplosno->setEnabled(false);
    btOsvPrekini->setEnabled(true);
    GeneralRefresh refresh(m_context, m_refreshed);
    refresh.onProgress = [this](const RefreshCounters& c) {
        showCounters(c);
        processEvents();
    };
    // The results window is modal, so the code that calls this waits until the user closes it.
    refresh.showResults = [this](const QString& path) { showResultsFile(path, &m_window); };
    try {
        const TfmDEZ::RunGuard guard(m_window);
        // "Samo preverjanje" is read once, at the start; ticking it during the run does not affect
        // that run.
        osveziSplosno(m_context, refresh, m_refreshed, edOsvFile->text(), cbSamoPregled->isChecked());
    } catch (const Error& e) {
        showMessage(e.message());
    }
    // Reached after success and after a reported error alike, so the buttons return to their idle
    // state in both cases.
    btOsSplosno->setEnabled(true);
    btOsvPrekini->setEnabled(false);
}

void GeneralPages::mnPrStrukturaClick() {
    // The callback lets the editor set "Detail tabela" on the preparation page according to the
    // file opened there. The editor is modal and local, so it cannot outlive this object's
    // checkbox.
    TfmNastavi editor(
        m_context, [this](bool detail) { cbDetail->setChecked(detail); }, &m_window);
    editor.exec();
}

void GeneralPages::mnPrMDStrukturaClick() {
    TfmNastMast editor(m_context, &m_window);
    editor.exec();
}

} // namespace zu::palvin
