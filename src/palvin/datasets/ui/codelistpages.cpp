/*
 * Fills the two main-window pages for common code lists and starts their preparation and refresh.
 * Preparation sends the typed filter to the dataset code and shows running totals of heads and
 * entries. Refresh works with the save folder, shown in a path box, and feeds two groups of four
 * counters through hooks. Both run synchronously in the click handler, so the screen and the
 * cancel button depend on the event processing done in the callbacks.
 */
#include "palvin/datasets/ui/codelistpages.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/datasets/codelists.h"
#include "palvin/datasets/ui/datasetpage.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/general/ui/fmresult.h"
#include "palvin/shell/ui/fmdez.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::palvin {

using datasetpage::box;

// The window owns this object through the QObject parent link. The control pointers have no
// initial values and are set by the two builders, so both must run before a handler can use them.
CodeListPages::CodeListPages(TfmDEZ& window)
    : QObject(&window), m_window(window), m_context(window.context()) {
    buildPreparationPage();
    buildRefreshPage();
}

void CodeListPages::buildPreparationPage() {
    QWidget* page = m_window.page(QStringLiteral("tabPripravaSKS"));
    auto* form = new QFormLayout;
    edFilterSKS = box(page, "edFilterSKS", false);
    // The filter starts as "%"; the label below shows the comma-separated form, and the text is
    // passed on unparsed.
    edFilterSKS->setText(QStringLiteral("%"));
    form->addRow(QStringLiteral("Filter:"), edFilterSKS);
    form->addRow(QString(), new QLabel(QStringLiteral("primer:    Z%,P1%,G34"), page));
    edGlav = box(page, "edGlav");
    edVred = box(page, "edVred");
    form->addRow(QStringLiteral("Glav šifrantov: "), edGlav);
    form->addRow(QStringLiteral("Vrednosti:"), edVred);
    btPripravaSKS = new QPushButton(QStringLiteral("PripravaSKS"), page);
    btPripravaSKS->setObjectName(QStringLiteral("btPripravaSKS"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPripravaSKS);
    buttons->addStretch();
    // Relies on the page having been created with a QVBoxLayout, since the cast result is used
    // unchecked.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btPripravaSKS, &QPushButton::clicked, this, &CodeListPages::btPripravaSKSClick);
}

void CodeListPages::buildRefreshPage() {
    QWidget* page = m_window.page(QStringLiteral("tabOsveziSKS"));
    auto* form = new QFormLayout;
    // The files are read, and the results written, in the save folder: the box shows which.
    edPotSKS = box(page, "edPotSKS");
    form->addRow(QStringLiteral("Pot:"), edPotSKS);
    cbSKSsamoPreverjanje = new QCheckBox(QStringLiteral("samo pregled"), page);
    cbSKSsamoPreverjanje->setObjectName(QStringLiteral("cbSKSsamoPreverjanje"));
    cbBrez = new QCheckBox(QStringLiteral("brez sporočil"), page);
    cbBrez->setObjectName(QStringLiteral("cbBrez"));
    form->addRow(QString(), cbSKSsamoPreverjanje);
    form->addRow(QString(), cbBrez);
    // counterGroup fills arrays, while this class keeps one pointer per box, so the results are
    // copied out by index afterwards: 0 read, 1 new, 2 updated, 3 errors.
    std::array<QLineEdit*, 4> heads{}, entries{};
    const std::array<const char*, 4> labels = {"Števec: ", "Novih:", "Popravkov", "Napak:"};
    auto* gHeads =
        datasetpage::counterGroup(page, QStringLiteral("Glave šifrantov"),
                                  {"edStGlSKS", "edInsGlSKS", "edUpdGlSKS", "edErrGlSKS"}, labels, heads);
    auto* gEntries =
        datasetpage::counterGroup(page, QStringLiteral("Vrednosti"),
                                  {"edStVrSKS", "edInsVrSKS", "edUpdVrSKS", "edErrVrSKS"}, labels, entries);
    edStGlSKS = heads[0];
    edInsGlSKS = heads[1];
    edUpdGlSKS = heads[2];
    edErrGlSKS = heads[3];
    edStVrSKS = entries[0];
    edInsVrSKS = entries[1];
    edUpdVrSKS = entries[2];
    edErrVrSKS = entries[3];
    btOsveziSKS = new QPushButton(QStringLiteral("Osveži"), page);
    btOsveziSKS->setObjectName(QStringLiteral("btOsveziSKS"));
    btSKSPrekini = new QPushButton(QStringLiteral("Prekini"), page);
    btSKSPrekini->setObjectName(QStringLiteral("btSKSPrekini"));
    auto* groups = new QHBoxLayout;
    groups->addWidget(gHeads);
    groups->addWidget(gEntries);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOsveziSKS);
    buttons->addWidget(btSKSPrekini);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btOsveziSKS, &QPushButton::clicked, this, &CodeListPages::btOsveziSKSClick);
    // Sets the shared stop flag and returns at once; nothing here interrupts the refresh directly.
    connect(btSKSPrekini, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
    // Installed last, when edPotSKS already exists, because the filter writes to it on the first
    // show event.
    page->installEventFilter(this);
}

// Show events are observed, not consumed: the base implementation returns false, so the page still
// handles them itself.
bool CodeListPages::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) edPotSKS->setText(m_context.folders.currSaveDir);
    return QObject::eventFilter(watched, event);
}

// Expects the heads at index 0 and the entries at index 1. For example, heads with read 12,
// inserted 3, updated 2 and errors 1 put 12, 3, 2 and 1 into the St, Ins, Upd and Err boxes. The
// closing processEvents call repaints them while the refresh is still on the stack.
void CodeListPages::showCounters(const std::vector<FixedCounter>& counters) {
    datasetpage::showCounter({edStGlSKS, edInsGlSKS, edUpdGlSKS, edErrGlSKS}, counters.at(0));
    datasetpage::showCounter({edStVrSKS, edInsVrSKS, edUpdVrSKS, edErrVrSKS}, counters.at(1));
    datasetpage::processEvents();
}

void CodeListPages::btPripravaSKSClick() {
    edGlav->clear();
    edVred->clear();
    try {
        const TfmDEZ::RunGuard guard(m_window);
        prepareCodeLists(m_context, edFilterSKS->text(), [this](int heads, int entries) {
            // Totals are written with QString::number, so a zero appears as "0" here, unlike the
            // refresh counters that go through counterText.
            edGlav->setText(QString::number(heads));
            edVred->setText(QString::number(entries));
            datasetpage::processEvents();
        });
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btPripravaSKS->setEnabled(true);
}

void CodeListPages::btOsveziSKSClick() {
    // Read again here because the save folder may have changed since the page was last shown.
    edPotSKS->setText(m_context.folders.currSaveDir);
    FixedRunHooks hooks;
    hooks.onProgress = [this](const std::vector<FixedCounter>& c) { showCounters(c); };
    // The check box is read each time the hook is called, so ticking it during a run affects later
    // calls; checkOnly below is read once before the refresh starts.
    hooks.noMessages = [this] { return cbBrez->isChecked(); };
    hooks.showResults = [this](const QString& path) { showResultsFile(path, &m_window); };
    try {
        // Scoped to the try block: stack unwinding releases it before the Error message appears.
        const TfmDEZ::RunGuard guard(m_window);
        const bool checkOnly = cbSKSsamoPreverjanje->isChecked();
        refreshCodeLists(m_context, checkOnly, hooks);
        m_window.showPage(QStringLiteral("TabNull"));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btOsveziSKS->setEnabled(true);
}

} // namespace zu::palvin
