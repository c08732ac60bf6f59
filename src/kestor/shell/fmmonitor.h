#pragma once

#include "kestor/core/kestorsession.h"
#include "kestor/shell/windowregistry.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace zu::kestor {

class TfmAbout;
class TfmActive;
class TfmGesla;

// Kestor's main window "SQL ZURODUD/ADMINISTRATOR": the MDI frame that has the program's session (the
// one connection osOracle and the "current" values), asks for the log-on and opens the working windows
// as children. Its own items are the log-on, the settings, the SQL display switch, "Gesla", About and
// the end; every other item opens the window registered for it and stays disabled without one.
class TfmMonitor : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program's call parameters, the program itself first. windows: the areas' windows.
    explicit TfmMonitor(const QStringList& arguments = {}, WindowRegistry windows = {},
                        QWidget* parent = nullptr);
    ~TfmMonitor() override;

    KestorSession& session() { return m_session; }
    const KestorSession& session() const { return m_session; }

    QMdiArea* mdiArea;
    QToolBar* ToolBar1;

    // Menu items and sub-menus by component name (mnPrijava, mnSistem ...), tool buttons (tbConnect ...).
    QAction* menuItem(const QString& name) const;
    QToolButton* toolButton(const QString& name) const;
    // The menu items whose windows the program has; the others stay disabled.
    bool isAvailable(const QString& name) const { return m_actions.count(name) > 0; }

    // Enables the menus and tool buttons that need a connection exactly while the session is connected.
    void openButtons();

    // The actions of the menu items.
    void mnPrijavaClick();
    void mnOdjavaClick();
    TfmActive* mnNastavitveClick();
    void mnSQLDebugClick(bool on);
    TfmGesla* mnGeslaClick();
    TfmAbout* mnOProgramuClick();
    void mnShranjevanjeClick();

    // Opens a new instance of the window registered for a menu item; null when there is none.
    TKestorChild* openWindow(const QString& menuItem);
    // Shows a new MDI child; it frees itself when closed.
    QMdiSubWindow* addChild(TKestorChild* child);

signals:
    // The first activation (log-on, caption, version) is over; the window may have closed itself.
    void started();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void FormActivate();
    void showConnectDialog();
    void setConnectedCaption();
    void offerGesla();
    void childActivated(QMdiSubWindow* window);
    OpenWindow childOpener();

    KestorSession m_session;
    KestorLogOnOpener m_logOnOpener;
    const WindowRegistry m_windows;
    std::map<QString, QAction*> m_items;
    std::map<QString, QToolButton*> m_buttons;
    std::map<QString, std::function<void()>> m_actions;
    QPointer<TfmGesla> m_geslaAtStart;
    QPointer<QMdiSubWindow> m_lastActive;
    QStringList m_startProblems;
    bool prvicNaFormi = true;
};

} // namespace zu::kestor
