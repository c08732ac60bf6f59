/*
 * Sets up the two main-window pages for parameters and runs their preparation and refresh.
 * Preparation takes two filters and a check box and reports totals for three tables; refresh takes
 * a check-only choice and reports one counter per table. Progress callbacks write to the boxes and
 * process events, since the work runs inside the click handler. Errors of type Error are shown as
 * a message, after which the button is enabled.
 */
#include "palvin/datasets/ui/parameterpages.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/datasets/parameters.h"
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

// Parenting to the window ties this object's lifetime to it, and the lambdas connected with this
// as context are disconnected when it is destroyed.
ParameterPages::ParameterPages(TfmDEZ& window)
    : QObject(&window), m_window(window), m_context(window.context()) {
    buildPreparationPage();
    buildRefreshPage();
}

void ParameterPages::buildPreparationPage() {
    QWidget* page = m_window.page(QStringLiteral("tabPripravaParametri"));
    auto* form = new QFormLayout;
    // Both filters are editable and start as "%". They reach prepareParameters as separate texts,
    // the 007 filter first and the 107 filter second, so swapping them would still compile.
    edFilterPar = box(page, "edFilterPar", false);
    edFilterPar->setText(QStringLiteral("%"));
    form->addRow(QStringLiteral("Filter (007):"), edFilterPar);
    form->addRow(
        QString(),
        new QLabel(QStringLiteral("% za VSE, ali številke parametrov: 5,6 ali where sifra007 in (5,6)"),
                   page));
    edFIlter107 = box(page, "edFIlter107", false);
    edFIlter107->setText(QStringLiteral("%"));
    form->addRow(QStringLiteral("Filter(107):"), edFIlter107);
    form->addRow(QString(), new QLabel(QStringLiteral("% za VSE, ali vzorci DEPEN107: 0000,WS%"), page));
    cbSamoDef = new QCheckBox(QStringLiteral("Samo default podatki iz PR107PAR"), page);
    cbSamoDef->setObjectName(QStringLiteral("cbSamoDef"));
    form->addRow(QString(), cbSamoDef);
    ed007PrPar = box(page, "ed007PrPar");
    ed107PrPar = box(page, "ed107PrPar");
    ed207PrPar = box(page, "ed207PrPar");
    form->addRow(QStringLiteral("KA007PAR:"), ed007PrPar);
    form->addRow(QStringLiteral("PR107PAR:"), ed107PrPar);
    form->addRow(QStringLiteral("PR207EXT:"), ed207PrPar);
    btPripravaPar = new QPushButton(QStringLiteral("Priprava"), page);
    btPripravaPar->setObjectName(QStringLiteral("btPripravaPar"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPripravaPar);
    buttons->addStretch();
    // The cast needs a QVBoxLayout on the page; otherwise it yields null and the calls below fail.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btPripravaPar, &QPushButton::clicked, this, &ParameterPages::btPripravaParClick);
}

void ParameterPages::buildRefreshPage() {
    QWidget* page = m_window.page(QStringLiteral("tabOsveziParametri"));
    cbOsveziParametri = new QCheckBox(QStringLiteral("samo preveri"), page);
    cbOsveziParametri->setObjectName(QStringLiteral("cbOsveziParametri"));
    // The third label is empty because the third box name is empty too, so counterGroup makes no
    // updated row. Index 2 of ed007, ed107 and ed207 therefore stays null, and the error box keeps
    // index 3, where showCounter expects it.
    const std::array<const char*, 4> labels = {"Števec:", "Novih:", "", "Napak:"};
    auto* groups = new QHBoxLayout;
    groups->addWidget(datasetpage::counterGroup(page, QStringLiteral("KA007PAR"),
                                                {"edSt007", "edIns007", "", "edErr007"}, labels, ed007));
    groups->addWidget(datasetpage::counterGroup(page, QStringLiteral("PR107PAR"),
                                                {"edSt107", "edIns107", "", "edErr107"}, labels, ed107));
    groups->addWidget(datasetpage::counterGroup(page, QStringLiteral("PR207EXT"),
                                                {"edSt207", "edIns207", "", "edErr207"}, labels, ed207));
    btOsveziParam = new QPushButton(QStringLiteral("Osveži"), page);
    btOsveziParam->setObjectName(QStringLiteral("btOsveziParam"));
    btParPrekini = new QPushButton(QStringLiteral("Prekini"), page);
    btParPrekini->setObjectName(QStringLiteral("btParPrekini"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOsveziParam);
    buttons->addWidget(btParPrekini);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(cbOsveziParametri);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btOsveziParam, &QPushButton::clicked, this, &ParameterPages::btOsveziParamClick);
    // A click during a refresh gets through when events are processed, for instance by the
    // progress hook; it then sets the stop flag in the context that the refresh was given.
    connect(btParPrekini, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
}

void ParameterPages::btPripravaParClick() {
    // Emptied before the try block, so even a run that fails immediately does not leave the
    // previous totals on screen.
    for (QLineEdit* e : {ed007PrPar, ed107PrPar, ed207PrPar})
        e->clear();
    try {
        const TfmDEZ::RunGuard guard(m_window);
        prepareParameters(m_context, edFilterPar->text(), edFIlter107->text(), cbSamoDef->isChecked(),
                          [this](int parameters, int values, int extensions) {
                              // Each call overwrites the boxes, so the callback must receive
                              // running totals, not increments: calls with 5 and then 8 parameters
                              // leave "8".
                              ed007PrPar->setText(QString::number(parameters));
                              ed107PrPar->setText(QString::number(values));
                              ed207PrPar->setText(QString::number(extensions));
                              datasetpage::processEvents();
                          });
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btPripravaPar->setEnabled(true);
}

void ParameterPages::btOsveziParamClick() {
    FixedRunHooks hooks;
    // The counter order is fixed: 0 KA007PAR, 1 PR107PAR, 2 PR207EXT. An update count in any of
    // them is not displayed, because showCounter skips the null box at index 2.
    hooks.onProgress = [this](const std::vector<FixedCounter>& c) {
        datasetpage::showCounter(ed007, c.at(0));
        datasetpage::showCounter(ed107, c.at(1));
        datasetpage::showCounter(ed207, c.at(2));
        datasetpage::processEvents();
    };
    hooks.showResults = [this](const QString& path) { showResultsFile(path, &m_window); };
    try {
        const TfmDEZ::RunGuard guard(m_window);
        // Called inside the try block and ahead of the refresh, so an Error raised here is also
        // shown and the refresh does not start.
        m_context.initLogParameters();
        refreshParameters(m_context, cbOsveziParametri->isChecked(), hooks);
        // Leaves the page after a normal return, whether or not the check-only box was ticked;
        // after an Error this step is skipped.
        m_window.showPage(QStringLiteral("TabNull"));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    // Common end of both outcomes, normal return and caught Error.
    btOsveziParam->setEnabled(true);
}

} // namespace zu::palvin
