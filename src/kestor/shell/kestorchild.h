#pragma once

#include <QWidget>
#include <initializer_list>

namespace zu::db {
class TOracleStatement;
}

namespace zu::kestor {

class TfmMonitor;

// An MDI child of the main window: created for each opening, freed when closed. It keeps the SQL
// display switch as it was when the window was opened.
class TKestorChild : public QWidget {
    Q_OBJECT
public:
    explicit TKestorChild(TfmMonitor& monitor, QWidget* parent = nullptr);

    TfmMonitor& monitor() const { return m_monitor; }
    bool sqlDisplay() const { return m_sqlDisplay; }

    // Each time the window becomes the active child.
    virtual void FormActivate() {}
    // Closes the window with its MDI frame, which frees it.
    void closeWindow();

protected:
    void applySqlDisplay(std::initializer_list<db::TOracleStatement*> statements) const;

private:
    TfmMonitor& m_monitor;
    bool m_sqlDisplay;
};

} // namespace zu::kestor
