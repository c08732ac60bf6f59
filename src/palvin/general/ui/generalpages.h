#pragma once

#include "palvin/general/generalrefresh.h"

#include <QObject>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zu::palvin {

class TfmDEZ;

// The main window's pages of the general tables: "Priprava splošnih tabel" (tabPrSplosne) and
// "Osveževanje splošnih tabel" (tabOsSplosno), and the menu items of the structure editors. Each page
// works on the structure file it shows.
class GeneralPages : public QObject {
    Q_OBJECT
public:
    explicit GeneralPages(TfmDEZ& window);

    // Preparation page.
    QLineEdit* edSplFile;
    QToolButton* spGetStr;
    QLineEdit* edSplosnoFilter;
    QGroupBox* gbSplosni;
    QLineEdit* edKljuc;
    QLineEdit* edAutoPolje;
    QLineEdit* edPrStevec;
    QPushButton* btPrSplosno;
    QPushButton* btPrekini;
    QPushButton* btDBFPregled;
    QCheckBox* cbDetail;

    // Refresh page.
    QLineEdit* edOsvFile;
    QToolButton* sbOsvGetStr;
    QPushButton* btOsSplosno;
    QCheckBox* cbSamoPregled;
    QPushButton* btOsvPrekini;
    QGroupBox* gbOsvOst;
    QLineEdit* edOsvKljuc;
    QLineEdit* edOsvAuto;
    QLineEdit* edOsSplStevec;
    QLineEdit* edOsSplNovih;
    QLineEdit* edOsSplInsert;
    QLineEdit* edOsSplPopr;
    QLineEdit* edOsSplUpdate;
    QLineEdit* edOsSplError;
    QLineEdit* edOsSplPreskok;

    void spGetStrClick();
    void btPrSplosnoClick();
    void btDBFPregledClick();
    void sbOsvGetStrClick();
    void preberiStrukturo();
    void btOsSplosnoClick();
    void mnPrStrukturaClick();
    void mnPrMDStrukturaClick();

private:
    void buildPreparationPage();
    void buildRefreshPage();
    void connectMenus();
    void showCounters(const RefreshCounters& c);
    // A structure file chosen in odGetStr (empty when cancelled); the save folder follows it.
    QString chooseStructureFile();

    TfmDEZ& m_window;
    DezContext& m_context;
    Struktura m_prepared;
    Struktura m_refreshed;
    QString m_filter = QStringLiteral("Strukture (*.str)");
};

} // namespace zu::palvin
