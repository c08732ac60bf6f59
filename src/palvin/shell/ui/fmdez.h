#pragma once

#include "palvin/shell/datasetregistry.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/startup.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

namespace zu::palvin {

// The main window of palvin ("OSVEŽEVANJE TABEL"): menus, one page per function (tabs hidden), the
// settings page and the help page. It owns the run state; with call parameters it runs the command list
// unattended and closes itself, leaving the outcome in exitCode().
class TfmDEZ : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        // A person can answer a window (there is a display): the log-on dialog of a single-command call
        // may then wait for them. Command files never wait.
        bool personPresent = true;
    };

    TfmDEZ(CallParameters parameters, const DatasetRegistry& registry, Options options);
    TfmDEZ(CallParameters parameters, const DatasetRegistry& registry)
        : TfmDEZ(std::move(parameters), registry, Options{}) {}
    ~TfmDEZ() override;

    DezContext& context() { return m_context; }
    const DatasetRegistry& registry() const { return m_registry; }
    // The page of a function, by its name ("tabOsveziSKS" ...), for the transfers that put their controls on
    // it.
    QWidget* page(const QString& name) const;
    void showPage(const QString& name);
    QString currentPageName() const;

    // Log-on: the connection dialog, shown to a person or, in an unattended run, its log-on run at once.
    void showConnectDialog();

    void enableTransferMenus(bool enable);
    // Fills the settings page from the run state (on every activation).
    void fillSettingsPage();

    // 0 when the run ended well; see the exit codes of palvin.
    int exitCode() const { return m_exitCode; }

    // A transfer lets the window process events as it goes ("Prekini", progress). While one runs, everything
    // that could start another transfer or change the connection is disabled (menus, actions, the pages'
    // buttons but "Prekini"), and enabled again when the guard goes, also on an error. Guards nest.
    class RunGuard {
    public:
        explicit RunGuard(TfmDEZ& window);
        ~RunGuard();
        RunGuard(const RunGuard&) = delete;
        RunGuard& operator=(const RunGuard&) = delete;

    private:
        TfmDEZ& m_window;
    };
    bool running() const { return m_runDepth > 0; }

    // The help window (the texts of the help page), for the "Po&moč" button of the message dialog.
    void showHelpWindow(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    // During a transfer: asks whether to stop it; the window closes when it has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createPages();
    QWidget* createSettingsPage();
    QWidget* createHelpPage();
    void beginRun();
    void endRun();
    QWidget* addPage(const QString& name, const QString& title = {});
    // A menu item that shows the page of a transfer; disabled ("Ni še na voljo") while the transfer is not
    // registered (no key: a window that is not built yet).
    QAction* addTransferItem(QMenu* menu, const QString& name, const QString& text, TransferKind kind,
                             const std::optional<QString>& key, const QString& pageName, bool initLog);
    void btNShraniClick();
    void mmActivateLargeRBClick();
    // Start-up at the first showing: carries out what m_startUp decides (folders, log-on, unattended run).
    void startUp();
    // The log-on the way m_startUp chose: the dialog, or its log-on run at once.
    void logOn(LogOnWay way);
    void tiAutoStartTimer();
    // Ends the program with the exit code.
    void finish(int exitCode);
    void setConnectedCaption();

    DezContext m_context;
    const DatasetRegistry& m_registry;
    StartUp m_startUp;
    int m_exitCode = 0;
    bool p_prvicNaFormi = true;
    int m_runDepth = 0;
    bool m_closeAfterRun = false;
    std::vector<QPointer<QAction>> m_runDisabledActions;
    std::vector<QPointer<QWidget>> m_runDisabledWidgets;

    QString pOrgMainCaption;
    QString p_nizMain;
    QString currMainCaption;

    QMenu* mnOsvezevanje = nullptr;
    QMenu* mnPriprava = nullptr;
    QAction* mmActivateLargeRB = nullptr;
    QAction* mnPrijava = nullptr;
    QTabWidget* pcDEZ = nullptr;
    std::map<QString, QWidget*> m_pages;
    QTimer tiAutoStart;

    QLineEdit* edNPot = nullptr;
    QLineEdit* edNPotLog = nullptr;
    QCheckBox* cbNSamoPreverjanje = nullptr;
    QCheckBox* cbReplikacija = nullptr;
    QLineEdit* edNReplPot = nullptr;
    QLineEdit* edNReplPotLog = nullptr;
    QLineEdit* edOwner = nullptr;
    std::array<QLineEdit*, 4> edNGeslo{};
    QLabel* laSplosne = nullptr;
};

} // namespace zu::palvin
