#pragma once

#include <QWidget>
#include <functional>
#include <initializer_list>

class QMdiSubWindow;

namespace zu::db {
class TOracleStatement;
}

namespace zu::kestor {

class KestorSession;
class TKestorChild;

// Shows a new child window in the main window; the child frees itself when closed.
using OpenWindow = std::function<QMdiSubWindow*(TKestorChild*)>;

// An MDI child of the main window: created for each opening, freed when closed. It works on the session
// it was given and keeps the SQL display switch as it was when the window was opened.
class TKestorChild : public QWidget {
    Q_OBJECT
public:
    TKestorChild(KestorSession& session, OpenWindow openWindow, QWidget* parent = nullptr);

    KestorSession& session() const { return m_session; }
    const OpenWindow& openWindow() const { return m_openWindow; }
    bool sqlDisplay() const { return m_sqlDisplay; }

    // Each time the window becomes the active child.
    virtual void FormActivate() {}
    // Closes the window with its MDI frame, which frees it.
    void closeWindow();

    // Creates a child window on the same session and shows it beside this one.
    template <class Window, class... Args> Window* openChild(Args&&... args) const {
        auto* window = new Window(m_session, m_openWindow, std::forward<Args>(args)...);
        m_openWindow(window);
        return window;
    }

protected:
    void applySqlDisplay(std::initializer_list<db::TOracleStatement*> statements) const;

private:
    KestorSession& m_session;
    OpenWindow m_openWindow;
    bool m_sqlDisplay;
};

} // namespace zu::kestor
