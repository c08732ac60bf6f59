#pragma once

#include "palvin/datasets/fixedrun.h"

#include <QObject>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zu::palvin {

class TfmDEZ;

// The main window's pages of the common code lists: "Priprava skupnih šifrantov" (tabPripravaSKS) and
// "Osveževanje skupnih šifrantov" (tabOsveziSKS).
class CodeListPages : public QObject {
    Q_OBJECT
public:
    explicit CodeListPages(TfmDEZ& window);

    // Preparation page.
    QLineEdit* edFilterSKS;
    QLineEdit* edGlav;
    QLineEdit* edVred;
    QPushButton* btPripravaSKS;

    // Refresh page.
    QLineEdit* edPotSKS;
    QCheckBox* cbSKSsamoPreverjanje;
    QCheckBox* cbBrez;
    QLineEdit* edStGlSKS;
    QLineEdit* edInsGlSKS;
    QLineEdit* edUpdGlSKS;
    QLineEdit* edErrGlSKS;
    QLineEdit* edStVrSKS;
    QLineEdit* edInsVrSKS;
    QLineEdit* edUpdVrSKS;
    QLineEdit* edErrVrSKS;
    QPushButton* btOsveziSKS;
    QPushButton* btSKSPrekini;

    void btPripravaSKSClick();
    void btOsveziSKSClick();

protected:
    // The path box follows the save folder whenever the page is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPreparationPage();
    void buildRefreshPage();
    void showCounters(const std::vector<FixedCounter>& counters);

    TfmDEZ& m_window;
    DezContext& m_context;
};

} // namespace zu::palvin
