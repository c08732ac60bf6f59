/*
 * Builds two pages of the main window and runs the two jobs started from them, the preparation and
 * the refresh of print forms. The constructor fills both pages with widgets and wires the buttons.
 * A click then opens a RunGuard on the window and calls the job with callbacks, through which the
 * counts come back into the read-out fields while the job is still running. Both jobs share the
 * window's context, and that is also where the stop button leaves its request. An Error thrown by
 * a job ends in a message box.
 */
#include "palvin/datasets/ui/printformpages.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/datasets/printforms.h"
#include "palvin/datasets/ui/datasetpage.h"
#include "palvin/general/ui/fmresult.h"
#include "palvin/shell/ui/fmdez.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::palvin {

using datasetpage::box;

// The widget pointers have no initialiser in the class, so both build steps must run before a
// handler can be called. The window becomes the QObject parent and with that the owner.
PrintFormPages::PrintFormPages(TfmDEZ& window)
    : QObject(&window), m_window(window), m_context(window.context()) {
    buildPreparationPage();
    buildRefreshPage();
}

// The page has to arrive with a QVBoxLayout already set, because the form and the button row are
// appended to it.
void PrintFormPages::buildPreparationPage() {
    QWidget* page = m_window.page(QStringLiteral("tabPripravaObr"));
    auto* form = new QFormLayout;
    edFilterObr = box(page, "edFilterObr", false);
    // The hint below the field explains the filter: a comma-separated list such as 40,41,42 or %
    // for all.
    edFilterObr->setText(QStringLiteral("%"));
    form->addRow(QStringLiteral("Filter:"), edFilterObr);
    form->addRow(QString(), new QLabel(QStringLiteral("40,41,42,43,44    ali % za VSE"), page));
    ed900PrObr = box(page, "ed900PrObr");
    ed901PrObr = box(page, "ed901PrObr");
    ed902PrObr = box(page, "ed902PrObr");
    form->addRow(QStringLiteral("KA900REP:"), ed900PrObr);
    form->addRow(QStringLiteral("KA901RAT:"), ed901PrObr);
    form->addRow(QStringLiteral("KA902RPR:"), ed902PrObr);
    btPripraviObr = new QPushButton(QStringLiteral("Priprava"), page);
    btPripraviObr->setObjectName(QStringLiteral("btPripraviObr"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPripraviObr);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btPripraviObr, &QPushButton::clicked, this, &PrintFormPages::btPripraviObrClick);
}

void PrintFormPages::buildRefreshPage() {
    QWidget* page = m_window.page(QStringLiteral("tabOsveziOBR"));
    cbOBRsamoPreverjanje = new QCheckBox(QStringLiteral("samo preveri"), page);
    cbOBRsamoPreverjanje->setObjectName(QStringLiteral("cbOBRsamoPreverjanje"));
    // The order of the labels must match the order of the object names in each group, as the two
    // lists are paired by position.
    const std::array<const char*, 4> labels = {"Števec:", "Novih:", "Popravljenih:", "Napak:"};
    auto* groups = new QHBoxLayout;
    groups->addWidget(datasetpage::counterGroup(
        page, QStringLiteral("tabela 900"), {"edSt900", "edIns900", "edUp900", "edErr900"}, labels, ed900));
    groups->addWidget(datasetpage::counterGroup(
        page, QStringLiteral("tabela 901"), {"edSt901", "edIns901", "edUp901", "edErr901"}, labels, ed901));
    groups->addWidget(datasetpage::counterGroup(
        page, QStringLiteral("tabela 902"), {"edSt902", "edIns902", "edUp902", "edErr902"}, labels, ed902));
    btOsveziOBR = new QPushButton(QStringLiteral("Osveži"), page);
    btOsveziOBR->setObjectName(QStringLiteral("btOsveziOBR"));
    btPrekiniObr = new QPushButton(QStringLiteral("Prekini"), page);
    btPrekiniObr->setObjectName(QStringLiteral("btPrekiniObr"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOsveziOBR);
    buttons->addWidget(btPrekiniObr);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(cbOBRsamoPreverjanje);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btOsveziOBR, &QPushButton::clicked, this, &PrintFormPages::btOsveziOBRClick);
    // Only raises a flag in the shared context and returns; the running job has to look at it.
    // During a refresh the click can arrive while onProgress processes events.
    connect(btPrekiniObr, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
}

// Old counts are cleared first, so a run that fails early does not leave the previous figures
// standing.
void PrintFormPages::btPripraviObrClick() {
    for (QLineEdit* e : {ed900PrObr, ed901PrObr, ed902PrObr})
        e->clear();
    try {
        // The guard lives only inside the try block, so it is already released when the catch
        // branch shows its message.
        const TfmDEZ::RunGuard guard(m_window);
        preparePrintForms(m_context, edFilterObr->text(), [this](int forms, int fields, int parts) {
            ed900PrObr->setText(QString::number(forms));
            ed901PrObr->setText(QString::number(fields));
            ed902PrObr->setText(QString::number(parts));
            datasetpage::processEvents();
        });
    } catch (const Error& e) {
        showMessage(e.message());
    }
    // Reached after a normal end and after a caught Error alike.
    btPripraviObr->setEnabled(true);
}

// The hooks capture this and are handed to a job that runs inside this call.
void PrintFormPages::btOsveziOBRClick() {
    FixedRunHooks hooks;
    // The job must deliver at least three counters in the order 900, 901, 902; at() throws on a
    // shorter list.
    hooks.onProgress = [this](const std::vector<FixedCounter>& c) {
        datasetpage::showCounter(ed900, c.at(0));
        datasetpage::showCounter(ed901, c.at(1));
        datasetpage::showCounter(ed902, c.at(2));
        datasetpage::processEvents();
    };
    hooks.showResults = [this](const QString& path) { showResultsFile(path, &m_window); };
    try {
        const TfmDEZ::RunGuard guard(m_window);
        m_context.initLogParameters();
        refreshPrintForms(m_context, cbOBRsamoPreverjanje->isChecked(), hooks);
        // Only a run that returns normally leaves the page; after an Error the counters stay in
        // view.
        m_window.showPage(QStringLiteral("TabNull"));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btOsveziOBR->setEnabled(true);
}

} // namespace zu::palvin
