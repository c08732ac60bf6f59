#pragma once

#include "palvin/datasets/fixedrun.h"

#include <QObject>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zu::palvin {

class TfmDEZ;

// The main window's pages of the parameters: "Priprava parametrov" (tabPripravaParametri) and
// "Osveževanje parametrov" (tabOsveziParametri).
class ParameterPages : public QObject {
    Q_OBJECT
public:
    explicit ParameterPages(TfmDEZ& window);

    // Preparation page.
    QLineEdit* edFilterPar;
    QLineEdit* edFIlter107;
    QCheckBox* cbSamoDef;
    QLineEdit* ed007PrPar;
    QLineEdit* ed107PrPar;
    QLineEdit* ed207PrPar;
    QPushButton* btPripravaPar;

    // Refresh page: per table "Števec", "Novih", "Napak" (no updates).
    QCheckBox* cbOsveziParametri;
    std::array<QLineEdit*, 4> ed007{}; // edSt007, edIns007, -, edErr007
    std::array<QLineEdit*, 4> ed107{};
    std::array<QLineEdit*, 4> ed207{};
    QPushButton* btOsveziParam;
    QPushButton* btParPrekini;

    void btPripravaParClick();
    void btOsveziParamClick();

private:
    void buildPreparationPage();
    void buildRefreshPage();

    TfmDEZ& m_window;
    DezContext& m_context;
};

} // namespace zu::palvin
