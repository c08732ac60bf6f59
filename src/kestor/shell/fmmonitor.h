#pragma once

#include "db/dataset.h"
#include "db/session.h"
#include "kestor/shell/current.h"
#include "shared/logon.h"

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

class TKestorChild;
class TfmAbout;
class TfmActive;
class TfmGesla;

// Kestor's main window "SQL ZURODUD/ADMINISTRATOR": the MDI frame that owns the program's one session
// osOracle, holds the "current" values, asks for the log-on and opens the working windows as children.
class TfmMonitor : public QMainWindow, public TKestorCurrent, public TKestorConnectOpener {
    Q_OBJECT
public:
    // arguments: the program's call parameters, the program itself first.
    explicit TfmMonitor(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TfmMonitor() override;

    db::TOracleSession osOracle;
    db::TOracleDataSet quVersion;
    QMdiArea* mdiArea;
    QToolBar* ToolBar1;

    // Menu items and sub-menus by component name (mnPrijava, mnSistem ...), tool buttons (tbConnect ...).
    QAction* menuItem(const QString& name) const;
    QToolButton* toolButton(const QString& name) const;
    // The menu items whose windows the program has; the others stay disabled.
    bool isAvailable(const QString& name) const { return m_actions.count(name) > 0; }

    // Enables the menus and tool buttons that need a connection exactly while the session is connected.
    void openButtons() override;
    // oracleVersionDod from the server's "compatible" parameter; "0" when it cannot be read.
    void readOracleVersion();

    // The actions of the menu items.
    void mnPrijavaClick();
    void mnOdjavaClick();
    TfmActive* mnNastavitveClick();
    void mnSQLDebugClick(bool on);
    TfmGesla* mnGeslaClick();
    TfmAbout* mnOProgramuClick();
    void mnShranjevanjeClick();

    // Shows a new MDI child; it frees itself when closed.
    QMdiSubWindow* addChild(TKestorChild* child);

    // What the log-on dialog reads and sets.
    db::TOracleSession& session() override { return osOracle; }
    QString user() const override { return currUser; }
    QString password() const override { return currPassword; }
    QString server() const override { return currServer; }
    void setUser(const QString& value) override { currUser = value; }
    void setPassword(const QString& value) override { currPassword = value; }
    void setServer(const QString& value) override { currServer = value; }
    void setLogUser(const QString& value) override { logUser = value; }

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

    std::map<QString, QAction*> m_items;
    std::map<QString, QToolButton*> m_buttons;
    std::map<QString, std::function<void()>> m_actions;
    QPointer<TfmGesla> m_geslaAtStart;
    QPointer<QMdiSubWindow> m_lastActive;
    QStringList m_startProblems;
    bool prvicNaFormi = true;
};

} // namespace zu::kestor
