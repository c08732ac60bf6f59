/*
 * Owns the session and leads it from start to end. The constructor builds menus and tool buttons
 * from tables and reads the settings; the first activation then shows the log-on dialog, and from
 * there menu actions open children in the MDI area. Item names tie the parts together: the
 * handlers, the menu actions, the tool buttons and the registered windows are all looked up by
 * them. Handlers must be known before the menus are built, and both before openButtons() runs.
 * Children work on this session, so they have to be destroyed before it.
 */
#include "kestor/shell/fmmonitor.h"

#include "ground/dialogs.h"
#include "ground/fileinfo.h"
#include "ground/inifile.h"
#include "kestor/core/menus.h"
#include "kestor/core/rules.h"
#include "kestor/shell/fmabout.h"
#include "kestor/shell/fmactive.h"
#include "kestor/shell/fmgesla.h"
#include "shared/connecton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace zu::kestor {

// The log-on opener gets the session and a callback to openButtons(), which looks up each item
// with at(); the callback must therefore not run before buildMenus() has filled the maps.
TfmMonitor::TfmMonitor(const QStringList& arguments, WindowRegistry windows, QWidget* parent)
    : QMainWindow(parent), m_logOnOpener(m_session, [this] { openButtons(); }),
      m_windows(std::move(windows)) {
    setObjectName(QStringLiteral("fmMonitor"));
    setWindowTitle(kMonitorCaption);

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfmMonitor::childActivated);
    buildMenus();

    TKestorCurrent& current = m_session.current;
    // Problems are only collected here and shown at the first activation, ahead of the log-on
    // dialog.
    guarded([&] { m_startProblems = current.readSettings(settingsFile()); });
    const TIFileInfo info(QCoreApplication::applicationFilePath());
    // The caption is kept apart from the window title: setConnectedCaption() starts from it at
    // each log-on, so user and server of an earlier log-on do not pile up in the title.
    current.currFormCaption = formCaption(windowTitle(), info.aiFileVersion(), info.aiFileDateString());
    current.lBackupForce = backupForced(arguments);

    m_geslaAtStart = new TfmGesla(current.currServer, this);
    openButtons();
    resize(1024, 720);
}

// C++ destroys the members, m_session among them, before the QWidget base deletes its child
// widgets. Left to Qt, the MDI children would outlive the connection.
TfmMonitor::~TfmMonitor() {
    // The children's data sets run on osOracle: they go first.
    delete mdiArea;
}

void TfmMonitor::buildMenus() {
    // Qt flips the check mark before it emits triggered, so the handler of mnSQLDebug reads the
    // new state.
    m_actions = {
        {QStringLiteral("mnPrijava"), [this] { mnPrijavaClick(); }},
        {QStringLiteral("mnOdjava"), [this] { mnOdjavaClick(); }},
        {QStringLiteral("mnNastavitve"), [this] { mnNastavitveClick(); }},
        {QStringLiteral("mnSQLDebug"),
         [this] { mnSQLDebugClick(menuItem(QStringLiteral("mnSQLDebug"))->isChecked()); }},
        {QStringLiteral("mnBloki"), [] {}},
        {QStringLiteral("mnGesla"), [this] { mnGeslaClick(); }},
        {QStringLiteral("mnOProgramu"), [this] { mnOProgramuClick(); }},
        {QStringLiteral("mnIzhod"), [this] { close(); }},
    };
    // Every other item opens the window registered for it; the backup window is opened by the backup
    // item's own steps.
    for (const QString& name : m_windows.menuItems()) {
        // The handlers above take precedence over a window registered under the same name.
        if (m_actions.count(name)) continue;
        if (name == QLatin1String("mnShranjevanje"))
            m_actions[name] = [this] { mnShranjevanjeClick(); };
        else
            m_actions[name] = [this, name] { openWindow(name); };
    }

    setMenuBar(new QMenuBar(this));
    menuBar()->setObjectName(QStringLiteral("mmGlavni"));
    std::map<QString, QMenu*> menus;
    for (const TMenuItemDef& def : monitorMenuItems()) {
        // at() throws for an unknown parent, so the table must list a sub-menu before the items in
        // it.
        QMenu* parent = def.parent.isEmpty() ? nullptr : menus.at(def.parent);
        QAction* action;
        if (def.subMenu) {
            auto* menu = new QMenu(def.text, this);
            menu->setObjectName(def.name);
            // QMenu hides the tool tips of its actions by default; without this the note on items
            // that have no handler would not appear.
            menu->setToolTipsVisible(true);
            parent ? parent->addMenu(menu) : menuBar()->addMenu(menu);
            menus[def.name] = menu;
            // A sub-menu is entered in m_items by its own action, so that showing and enabling
            // work alike for menus and items.
            action = menu->menuAction();
        } else {
            action = new QAction(def.text, this);
            action->setObjectName(def.name);
            action->setCheckable(def.checkable);
            parent ? parent->addAction(action) : menuBar()->addAction(action);
            // The connection copies the handler, so later changes to m_actions do not reach items
            // already built.
            const auto handler = m_actions.find(def.name);
            if (handler != m_actions.end())
                connect(action, &QAction::triggered, this, [run = handler->second] { guarded(run); });
            else
                action->setToolTip(kNotYetAvailable);
        }
        action->setVisible(!def.hidden);
        m_items[def.name] = action;
    }

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    const std::map<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("tbConnect"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("tbSistem"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("tbUserRoles"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("tbRightsUserRole"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("tbStorage"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("tbExit"), QStyle::SP_DialogCloseButton},
    };
    for (const TToolButtonDef& def : monitorToolButtons()) {
        // m_buttons is still empty at the first button, so separators stand only between buttons.
        if (!m_buttons.empty()) ToolBar1->addSeparator();
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(def.name);
        button->setToolTip(def.hint);
        // at() throws for a name without an icon: a new tool button needs an entry in the map
        // above.
        button->setIcon(style()->standardIcon(icons.at(def.name)));
        button->setAutoRaise(true);
        // The button triggers the menu item instead of calling the handler, so both take the same
        // guarded path.
        connect(button, &QToolButton::clicked, this,
                [this, item = def.menuItem] { m_items.at(item)->trigger(); });
        ToolBar1->addWidget(button);
        m_buttons[def.name] = button;
    }
}

QAction* TfmMonitor::menuItem(const QString& name) const {
    const auto found = m_items.find(name);
    return found == m_items.end() ? nullptr : found->second;
}

QToolButton* TfmMonitor::toolButton(const QString& name) const {
    const auto found = m_buttons.find(name);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Sub-menus have no handler of their own, so they skip the isAvailable test. An item with a
// handler that needs a connection gives true && (false || false) while logged off and is disabled.
void TfmMonitor::openButtons() {
    const bool connected = m_session.osOracle.Connected();
    for (const TMenuItemDef& def : monitorMenuItems())
        m_items.at(def.name)->setEnabled((def.subMenu || isAvailable(def.name)) &&
                                         (!def.needsConnection || connected));
    for (const TToolButtonDef& def : monitorToolButtons())
        m_buttons.at(def.name)->setEnabled(isAvailable(def.menuItem) && (!def.needsConnection || connected));
}

// ActivationChange also arrives when the window loses the focus, hence isActiveWindow(). The flag
// is cleared before the log-on is scheduled, because the dialog itself changes the activation and
// would start it again.
void TfmMonitor::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && prvicNaFormi) {
        prvicNaFormi = false;
        // After the activation has been handled: the log-on dialog is modal.
        QTimer::singleShot(0, this, &TfmMonitor::FormActivate);
    }
}

void TfmMonitor::FormActivate() {
    for (const QString& problem : std::as_const(m_startProblems))
        showMessage(problem);
    m_startProblems.clear();
    showConnectDialog();
    // The state of the connection decides, not the dialog's result. started() is emitted on this
    // path too, so a listener hears of the end of the start in either case.
    if (!m_session.osOracle.Connected()) {
        close();
        emit started();
        return;
    }
    setConnectedCaption();
    m_session.readOracleVersion();
    if (m_session.current.lBackupForce) mnShranjevanjeClick();
    offerGesla();
    emit started();
}

void TfmMonitor::showConnectDialog() {
    TfmConnectOn dialog(m_logOnOpener, this);
    dialog.autoConnect = false;
    dialog.exec();
}

void TfmMonitor::setConnectedCaption() {
    const TKestorCurrent& current = m_session.current;
    setWindowTitle(connectedCaption(current.currFormCaption, current.currUser, current.currServer));
}

void TfmMonitor::offerGesla() {
    if (geslaVisible(m_session.current.currUser)) m_items.at(QStringLiteral("mnGesla"))->setVisible(true);
}

void TfmMonitor::mnPrijavaClick() {
    m_session.current.currPassword.clear();
    showConnectDialog();
    setConnectedCaption();
    openButtons();
    // Without a connection the version goes back to "0", so that the one read at an earlier log-on
    // does not remain.
    if (m_session.osOracle.Connected())
        m_session.readOracleVersion();
    else
        m_session.current.oracleVersionDod = QStringLiteral("0");
    offerGesla();
}

// openButtons() stands outside the guarded call: the menus follow the real state of the connection
// even when logging off fails.
void TfmMonitor::mnOdjavaClick() {
    guarded([&] { m_session.osOracle.LogOff(); });
    openButtons();
}

// Reaches windows opened from now on; those already open keep the value they copied.
void TfmMonitor::mnSQLDebugClick(bool on) {
    m_session.setSqlDisplay(on);
}

TfmActive* TfmMonitor::mnNastavitveClick() {
    auto* window = new TfmActive(m_session, childOpener());
    addChild(window);
    return window;
}

// This window is no MDI child, so no frame frees it and it needs the delete attribute itself.
// Having the main window as parent lets closeEvent() find it.
TfmGesla* TfmMonitor::mnGeslaClick() {
    auto* window = new TfmGesla(m_session.current.currServer, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

TfmAbout* TfmMonitor::mnOProgramuClick() {
    auto* window = new TfmAbout(m_session, childOpener());
    QMdiSubWindow* frame = addChild(window);
    // Possible only after addChild() has shown the frame and given it a size. With an area 1000
    // wide and a frame 440 wide, x is 280.
    frame->move((mdiArea->width() - frame->width()) / 2, (mdiArea->height() - frame->height()) / 2);
    return window;
}

// Reached only by the call parameter "-B": the backup window, then the program ends.
void TfmMonitor::mnShranjevanjeClick() {
    openWindow(QStringLiteral("mnShranjevanje"));
    if (m_session.current.lBackupForce) {
        close();
        return;
    }
    guarded([&] { m_session.osOracle.SetConnected(true); });
}

// Creates a new window at each call, so the same item can be open several times.
TKestorChild* TfmMonitor::openWindow(const QString& menuItem) {
    const WindowRegistry::Factory* create = m_windows.find(menuItem);
    if (!create) return nullptr;
    TKestorChild* window = (*create)(m_session, childOpener());
    addChild(window);
    return window;
}

// The function holds a bare pointer to this window; the children that keep it are destroyed with
// mdiArea, at the start of the destructor.
OpenWindow TfmMonitor::childOpener() {
    return [this](TKestorChild* child) { return addChild(child); };
}

QMdiSubWindow* TfmMonitor::addChild(TKestorChild* child) {
    QMdiSubWindow* frame = mdiArea->addSubWindow(child);
    // The frame owns the child and closeWindow() closes the frame, so the frame needs the
    // attribute as well. Its activation leads through childActivated() to the child's first
    // FormActivate().
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->show();
    mdiArea->setActiveSubWindow(frame);
    return frame;
}

void TfmMonitor::childActivated(QMdiSubWindow* window) {
    // A message box taking the focus and giving it back is not a new activation.
    if (!window || window == m_lastActive) return;
    // A QPointer, so it becomes null when the frame is freed; a new frame at the same address is
    // then not taken for the old one.
    m_lastActive = window;
    if (auto* child = qobject_cast<TKestorChild*>(window->widget()))
        guarded([child] { child->FormActivate(); });
}

// The "Gesla" windows are top-level and would stay open after the MDI children are closed. The one
// created hidden at the start is skipped by the isVisible test. The event is accepted whatever the
// children answered.
void TfmMonitor::closeEvent(QCloseEvent* event) {
    mdiArea->closeAllSubWindows();
    for (TfmGesla* window : findChildren<TfmGesla*>(Qt::FindDirectChildrenOnly))
        if (window->isVisible()) window->close();
    event->accept();
}

} // namespace zu::kestor
