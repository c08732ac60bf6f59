#pragma once

#include "palvin/datasets/fixedrun.h"

#include <QObject>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zu::palvin {

class TfmDEZ;

// The main window's pages of the medical analysis definitions: "Priprava analiz medicinskih podatkov"
// (tabPrAnaMedHC) and "Osveževanje analiz medicinskih podatkov" (tabOsveziAnaMedHC).
class AnalysisPages : public QObject {
    Q_OBJECT
public:
    explicit AnalysisPages(TfmDEZ& window);

    // Preparation page.
    QLineEdit* edAHCFilter;
    QCheckBox* cbAHCUpdate;
    QLineEdit* edAHC908;
    QLineEdit* edAHCXML;
    QPushButton* btAHCPriprava;

    // Refresh page.
    QCheckBox* cbAHCTest;
    std::array<QLineEdit*, 4> ed908{}; // ed908Vseh, ed908Novih, ed908Popr, ed908Nap
    std::array<QLineEdit*, 4> edXML{}; // edXMLVseh, edXMLNovih, edXMLPopr, edXMLNap
    QPushButton* btAHCOsvezi;
    QPushButton* btAHCPrekini;

    void btAHCPripravaClick();
    void btAHCOsveziClick();

private:
    void buildPreparationPage();
    void buildRefreshPage();

    TfmDEZ& m_window;
    DezContext& m_context;
};

} // namespace zu::palvin
