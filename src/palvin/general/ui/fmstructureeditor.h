#pragma once

#include "palvin/general/structureeditor.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace zu::palvin {

class DezContext;

// What the two structure editors share: a table chosen from the dictionary, a grid of its columns, the
// composed structure text, and "Shrani", which writes the structure file and its empty DBF file.
class TfmStructureEditor : public QDialog {
    Q_OBJECT
public:
    // The editor's pages and controls, by their component names.
    QTabWidget* pcNastavi;
    QWidget* tabNastavi;
    QWidget* tabPregled;
    QLineEdit* edStrFile;
    QToolButton* spOpenFile;
    QComboBox* cbUpor;
    QComboBox* cbTabele;
    QTableWidget* sgCol;
    QPushButton* btPripravi;
    QPushButton* btIzhod1;
    QPlainTextEdit* meStr;
    QPushButton* btShrani;
    QPushButton* btIzhod;

    // The grid as rows (with the columns the master/detail editor hides).
    std::vector<EditorRow> rows() const;
    void setRows(const std::vector<EditorRow>& rows);

    void btPripraviClick();
    void btShraniClick();
    // Opens a structure file into the editor; the file name, or empty when none was read.
    QString spOpenFileClick();

protected:
    TfmStructureEditor(DezContext& context, bool master, QWidget* parent);
    void fillUsers();
    void setUser(const QString& user);
    void tableChosen(const QString& table);
    QString extension() const { return m_master ? QStringLiteral("mst") : QStringLiteral("str"); }
    // The editor's own parts of the proposal, of "Pripravi" and of opening a file.
    virtual void proposed(const Proposal&) {}
    virtual Composed compose(std::vector<EditorRow>& rows) = 0;
    virtual void opened(const Struktura&) {}
    // Where the editor's own controls go, below the grid.
    QWidget* m_extra;

    DezContext& m_context;
    bool m_master;
    QString trenUser;
    QString trenTabeleUser;
    Composed m_composed;

private:
    void cellClicked(int row, int column);
};

} // namespace zu::palvin
