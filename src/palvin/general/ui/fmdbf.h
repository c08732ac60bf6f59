#pragma once

#include <QDialog>

class QAbstractItemModel;
class QPushButton;
class QTableView;
class QToolBar;

namespace zu::palvin {

// "Pregled in popravljanje DBF-tabel": the records of a DBF file in a grid, with a navigator; character
// fields can be corrected in place (the mark POPRAVI among them).
class TfmDBF : public QDialog {
    Q_OBJECT
public:
    explicit TfmDBF(QAbstractItemModel* model, QWidget* parent = nullptr);

    QTableView* dbgDBF;
    QToolBar* dbnDBF;
    QPushButton* btIzhod;

private:
    void moveTo(int row);
};

// btDBFPregledClick: opens the DBF file, shows it modally and closes it again; a file that cannot be
// opened is reported ("NE MOREM ODPRETI tabele: ").
void showDbfViewer(const QString& dbfPath, QWidget* parent = nullptr);

} // namespace zu::palvin
