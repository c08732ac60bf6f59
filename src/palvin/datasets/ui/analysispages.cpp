/*
 * Builds the controls of two main-window pages for analysis definitions and runs their transfers.
 * The constructor fills both pages, then button clicks pass the filter or the check boxes to the
 * dataset functions with the shared context. Those functions run inside the click handler and
 * report counts through callbacks, which fill the boxes and let Qt process events. An Error ends a
 * run with a message.
 */
#include "palvin/datasets/ui/analysispages.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/datasets/analyses.h"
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

// The window becomes the QObject parent and deletes this object, so it must be created on the
// heap. Both references are bound before the builders run, because the builders use them.
AnalysisPages::AnalysisPages(TfmDEZ& window)
    : QObject(&window), m_window(window), m_context(window.context()) {
    buildPreparationPage();
    buildRefreshPage();
}

void AnalysisPages::buildPreparationPage() {
    QWidget* page = m_window.page(QStringLiteral("tabPrAnaMedHC"));
    auto* form = new QFormLayout;
    // Passing false makes the filter editable; the count boxes below keep the read-only default.
    edAHCFilter = box(page, "edAHCFilter", false);
    edAHCFilter->setText(QStringLiteral("%"));
    form->addRow(QStringLiteral("Filter:"), edAHCFilter);
    form->addRow(QString(), new QLabel(QStringLiteral("'POR','AND','BOD'    ali % za VSE"), page));
    cbAHCUpdate = new QCheckBox(QStringLiteral("tudi update"), page);
    cbAHCUpdate->setObjectName(QStringLiteral("cbAHCUpdate"));
    cbAHCUpdate->setChecked(true);
    form->addRow(QString(), cbAHCUpdate);
    edAHC908 = box(page, "edAHC908");
    edAHCXML = box(page, "edAHCXML");
    form->addRow(QStringLiteral("PR908CXR : "), edAHC908);
    form->addRow(QStringLiteral("I_XML_X03 :"), edAHCXML);
    btAHCPriprava = new QPushButton(QStringLiteral("Priprava"), page);
    btAHCPriprava->setObjectName(QStringLiteral("btAHCPriprava"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btAHCPriprava);
    buttons->addStretch();
    // The page must already carry a QVBoxLayout: the cast gives null for any other layout, and the
    // next line dereferences it.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btAHCPriprava, &QPushButton::clicked, this, &AnalysisPages::btAHCPripravaClick);
}

void AnalysisPages::buildRefreshPage() {
    QWidget* page = m_window.page(QStringLiteral("tabOsveziAnaMedHC"));
    cbAHCTest = new QCheckBox(QStringLiteral("samo preveri"), page);
    cbAHCTest->setObjectName(QStringLiteral("cbAHCTest"));
    // Same order as the names below and the values in showCounter: read, new, updated, errors.
    const std::array<const char*, 4> labels = {"Števec:", "Novih:", "Popr : ", "Napak:"};
    auto* groups = new QHBoxLayout;
    groups->addWidget(datasetpage::counterGroup(page, QStringLiteral("PR908CXR"),
                                                {"ed908Vseh", "ed908Novih", "ed908Popr", "ed908Nap"}, labels,
                                                ed908));
    groups->addWidget(datasetpage::counterGroup(page, QStringLiteral("I_XML_X03"),
                                                {"edXMLVseh", "edXMLNovih", "edXMLPopr", "edXMLNap"}, labels,
                                                edXML));
    btAHCOsvezi = new QPushButton(QStringLiteral("Osveži"), page);
    btAHCOsvezi->setObjectName(QStringLiteral("btAHCOsvezi"));
    btAHCPrekini = new QPushButton(QStringLiteral("Prekini"), page);
    btAHCPrekini->setObjectName(QStringLiteral("btAHCPrekini"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btAHCOsvezi);
    buttons->addWidget(btAHCPrekini);
    buttons->addStretch();
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(cbAHCTest);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(btAHCOsvezi, &QPushButton::clicked, this, &AnalysisPages::btAHCOsveziClick);
    // The button just raises a flag in the shared context. Its click can arrive during a running
    // refresh because the progress hook processes events.
    connect(btAHCPrekini, &QPushButton::clicked, this, [this] { m_context.flags.pKonec = true; });
}

// Old counts are cleared first, so a run that fails before its first progress call leaves the
// boxes empty instead of showing earlier numbers.
void AnalysisPages::btAHCPripravaClick() {
    edAHC908->clear();
    edAHCXML->clear();
    try {
        // The guard lives as long as the try block, so it is already destroyed when the handler
        // below shows its message.
        const TfmDEZ::RunGuard guard(m_window);
        prepareAnalysisDefinitions(m_context, edAHCFilter->text(), cbAHCUpdate->isChecked(),
                                   [this](int analyses, int xmls) {
                                       edAHC908->setText(QString::number(analyses));
                                       edAHCXML->setText(QString::number(xmls));
                                       datasetpage::processEvents();
                                   });
    } catch (const Error& e) {
        showMessage(e.message());
    }
    btAHCPriprava->setEnabled(true);
}

void AnalysisPages::btAHCOsveziClick() {
    FixedRunHooks hooks;
    // Counter 0 belongs to PR908CXR and counter 1 to I_XML_X03; at() throws if the run reports
    // fewer than two.
    hooks.onProgress = [this](const std::vector<FixedCounter>& c) {
        datasetpage::showCounter(ed908, c.at(0));
        datasetpage::showCounter(edXML, c.at(1));
        datasetpage::processEvents();
    };
    hooks.showResults = [this](const QString& path) { showResultsFile(path, &m_window); };
    try {
        const TfmDEZ::RunGuard guard(m_window);
        m_context.initLogParameters();
        refreshAnalysisDefinitions(m_context, cbAHCTest->isChecked(), hooks);
        // Reached when the refresh returns normally; an Error skips the page change.
        m_window.showPage(QStringLiteral("TabNull"));
    } catch (const Error& e) {
        showMessage(e.message());
    }
    // Stands after the try block so that success and a caught Error both reach it.
    btAHCOsvezi->setEnabled(true);
}

} // namespace zu::palvin
