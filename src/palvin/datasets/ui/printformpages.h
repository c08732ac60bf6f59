#pragma once

#include "palvin/datasets/fixedrun.h"

#include <QObject>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zu::palvin {

class TfmDEZ;

// The main window's pages of the print forms: "Priprava izpisnih obrazcev" (tabPripravaObr) and
// "Osveževanje obrazcev" (tabOsveziOBR).
class PrintFormPages : public QObject {
    Q_OBJECT
public:
    explicit PrintFormPages(TfmDEZ& window);

    // Preparation page.
    QLineEdit* edFilterObr;
    QLineEdit* ed900PrObr;
    QLineEdit* ed901PrObr;
    QLineEdit* ed902PrObr;
    QPushButton* btPripraviObr;

    // Refresh page.
    QCheckBox* cbOBRsamoPreverjanje;
    std::array<QLineEdit*, 4> ed900{}; // edSt900, edIns900, edUp900, edErr900
    std::array<QLineEdit*, 4> ed901{};
    std::array<QLineEdit*, 4> ed902{};
    QPushButton* btOsveziOBR;
    QPushButton* btPrekiniObr;

    void btPripraviObrClick();
    void btOsveziOBRClick();

private:
    void buildPreparationPage();
    void buildRefreshPage();

    TfmDEZ& m_window;
    DezContext& m_context;
};

} // namespace zu::palvin
