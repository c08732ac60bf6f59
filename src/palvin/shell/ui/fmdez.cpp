/*
 * Builds the main window with its menus and pages and carries out what StartUp decides. The first
 * showing queues startUp, which logs on and then ends the program, leaves the window to a person
 * or starts the timer of the unattended run. Menu entries reach their pages by name through
 * m_pages, so the names in the menu tables and in createPages must agree. While a RunGuard lives,
 * most controls are disabled and closing the window merely asks the transfer to stop; the end of
 * the outermost guard then closes it.
 */
#include "palvin/shell/ui/fmdez.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/fileinfo.h"
#include "ground/inifile.h"
#include "palvin/shell/dezlogon.h"
#include "palvin/shell/helptexts.h"
#include "palvin/shell/paths.h"
#include "shared/connecton.h"
#include "shared/qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

namespace zu::palvin {
namespace {

const QString kNotYet = QStringLiteral("Ni še na voljo");

// The help texts, one tab each ("pcHelp"), for the help page and the help window.
QTabWidget* helpTabs(QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName(QStringLiteral("pcHelp"));
    const std::tuple<const char*, const char*, QString> texts[] = {
        {"meKlic", "Klicni parametri", helpKlicniParametri()},
        {"mePriprava", "Priprava podatkov", helpPriprava()},
        {"meOsvezi", "Osveževanje", helpOsvezevanje()},
    };
    for (const auto& [name, caption, text] : texts) {
        // Created without a parent; addTab gives it to the tab widget, which deletes it.
        auto* memo = new QPlainTextEdit(text);
        memo->setObjectName(QString::fromUtf8(name));
        memo->setReadOnly(true);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFont(QFont(QStringLiteral("Monospace")));
        tabs->addTab(memo, QString::fromUtf8(caption));
    }
    return tabs;
}

// The stop buttons of the pages: they must work while their transfer runs.
bool isStopButton(const QString& name) {
    // These must equal the object names of the buttons. A stop button missing here is disabled by
    // beginRun with the others, and its transfer could not be stopped from the page.
    static const QStringList names{QStringLiteral("btSKSPrekini"), QStringLiteral("btPrekiniObr"),
                                   QStringLiteral("btParPrekini"), QStringLiteral("btAHCPrekini"),
                                   QStringLiteral("btPrekini"),    QStringLiteral("btOsvPrekini")};
    return names.contains(name);
}

QAction* addItem(QMenu* menu, const QString& name, const QString& text) {
    QAction* action = menu->addAction(text);
    // The object names are used by the code: beginRun spares "mnKonec", and createMenus finds
    // "mnPrSplosne" and "mnPrMasterDetail" by them.
    action->setObjectName(name);
    return action;
}

QLineEdit* addEdit(QFormLayout* form, const QString& name, const QString& label) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    form->addRow(label, edit);
    return edit;
}

} // namespace

TfmDEZ::TfmDEZ(CallParameters parameters, const DatasetRegistry& registry, Options options)
    : m_context(std::move(parameters)), m_registry(registry),
      m_startUp(m_context, registry, options.personPresent) {
    setObjectName(QStringLiteral("fmDEZ"));
    setWindowTitle(QStringLiteral("OSVEŽEVANJE TABEL"));
    // Two captions are kept: p_nizMain is the bare title, which startUp uses for a database of
    // several installations, and pOrgMainCaption adds the version and file date for the captions
    // after a log-on.
    p_nizMain = windowTitle();
    const TIFileInfo info(QCoreApplication::applicationFilePath());
    pOrgMainCaption = windowTitle() +
                      QStringLiteral("     Ver.%1 (%2) ").arg(info.aiFileVersion(), info.aiFileDateString());

    tiAutoStart.setObjectName(QStringLiteral("tiAutoStart"));
    tiAutoStart.setSingleShot(true);
    tiAutoStart.setInterval(500);
    connect(&tiAutoStart, &QTimer::timeout, this, &TfmDEZ::tiAutoStartTimer);

    // The menu handlers use pages and laSplosne, which createPages makes next; that is in time,
    // because no handler runs before the event loop does. The calls that follow need the menus,
    // pages and edits to exist.
    createMenus();
    createPages();
    // Refreshing and preparing need a connection, so both menus stay off until a log-on succeeds.
    enableTransferMenus(false);
    showPage(QStringLiteral("TabNull"));
    currMainCaption = windowTitle();
    fillSettingsPage();
    resize(760, 520);
    // The message dialog's "Po&moč" opens the help texts over the dialog that asks.
    QtDialogs::setHelpHandler([this](int) { showHelpWindow(QApplication::activeModalWidget()); });
}

TfmDEZ::~TfmDEZ() {
    // The handler holds this window. Left installed, it would call into a destroyed object when a
    // later dialog asks for help.
    QtDialogs::setHelpHandler({});
}

// Ties beginRun and endRun to a block, so the controls come back also when the transfer leaves it
// by an exception.
TfmDEZ::RunGuard::RunGuard(TfmDEZ& window) : m_window(window) {
    m_window.beginRun();
}

TfmDEZ::RunGuard::~RunGuard() {
    m_window.endRun();
}

void TfmDEZ::beginRun() {
    // Guards may be nested: the outermost one disables the controls, inner ones just count.
    if (m_runDepth++ > 0) return;
    QList<QAction*> actions = menuBar()->findChildren<QAction*>();
    for (const QToolBar* bar : findChildren<QToolBar*>())
        actions += bar->actions();
    for (QAction* action : std::as_const(actions)) {
        // "Konec" stays: closing asks to stop the transfer first.
        if (!action->isEnabled() || action->objectName() == u"mnKonec") continue;
        action->setEnabled(false);
        m_runDisabledActions.emplace_back(action);
    }
    // Check boxes and radio buttons are abstract buttons too and are disabled with the push
    // buttons; text fields stay as they are.
    for (QAbstractButton* button : pcDEZ->findChildren<QAbstractButton*>()) {
        if (!button->isEnabled() || isStopButton(button->objectName())) continue;
        button->setEnabled(false);
        m_runDisabledWidgets.emplace_back(button);
    }
}

void TfmDEZ::endRun() {
    // Inner guards only lower the count; the controls come back when it reaches 0.
    if (--m_runDepth > 0) return;
    // The lists hold QPointers, which become null when an action or button is deleted during the
    // run.
    for (const QPointer<QAction>& action : m_runDisabledActions)
        if (action) action->setEnabled(true);
    for (const QPointer<QWidget>& widget : m_runDisabledWidgets)
        if (widget) widget->setEnabled(true);
    m_runDisabledActions.clear();
    m_runDisabledWidgets.clear();
    // A CONNECT during the run may have changed the connection.
    enableTransferMenus(m_context.connection.connected());
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        // Queued, because endRun is called from a guard's destructor while the function that ran
        // the transfer is still on the stack. closeEvent then finds no run in progress and lets
        // the window close.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TfmDEZ::closeEvent(QCloseEvent* event) {
    if (!running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window has to outlive the transfer, so the event is refused before the question,
    // whatever the answer.
    event->ignore();
    // The stop has been agreed to already; a further click on close does not ask again.
    if (m_closeAfterRun) return;
    if (messageDialog(QStringLiteral("Prenos še teče.\r\nGa prekinem? Okno se zapre, ko se prenos ustavi."),
                      DlgKind::Confirmation, mbYesNo, 0, mrNo) == mrYes) {
        // This is a request and stops nothing by itself: the window closes in endRun, after the
        // transfer has returned.
        m_context.flags.pKonec = true;
        m_closeAfterRun = true;
    }
}

void TfmDEZ::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* prijava = bar->addMenu(QStringLiteral("Prijava/Nastavitev"));
    prijava->setObjectName(QStringLiteral("mnPrijavaNastavitev"));
    // Opening a menu puts the start page in front, so that no page of an earlier choice stays
    // visible behind it.
    connect(prijava, &QMenu::aboutToShow, this, [this] { showPage(QStringLiteral("TabNull")); });
    mnPrijava = addItem(prijava, QStringLiteral("mnPrijava"), QStringLiteral("Prijava"));
    connect(mnPrijava, &QAction::triggered, this, &TfmDEZ::showConnectDialog);
    connect(addItem(prijava, QStringLiteral("mnNastavitev"), QStringLiteral("Nastavitev")),
            &QAction::triggered, this, [this] {
                fillSettingsPage();
                showPage(QStringLiteral("tabNastavi"));
            });
    mmActivateLargeRB = addItem(prijava, QStringLiteral("mmActivateLargeRB"), QStringLiteral("LargeRB ON"));
    mmActivateLargeRB->setCheckable(true);
    connect(mmActivateLargeRB, &QAction::triggered, this, &TfmDEZ::mmActivateLargeRBClick);
    // Read at each opening, so the mark shows the state of the connection even when it was changed
    // elsewhere.
    connect(prijava, &QMenu::aboutToShow, this,
            [this] { mmActivateLargeRB->setChecked(m_context.connection.largeRBOnline); });

    mnOsvezevanje = bar->addMenu(QStringLiteral("Osveževanje"));
    mnOsvezevanje->setObjectName(QStringLiteral("mnOsvezevanje"));
    connect(mnOsvezevanje, &QMenu::aboutToShow, this, [this] { showPage(QStringLiteral("TabNull")); });
    // One row of a transfer menu. An empty key and a null key differ: "" asks the registry for the
    // general tables, nullptr means that there is nothing to ask for and the entry stays disabled.
    struct Item {
        const char* name;
        const char* text;
        const char* key; // empty: the general tables
        const char* page;
        bool initLog;
    };
    const Item refreshItems[] = {
        {"mnOsvSplosne", "Splošne tabele", "", "tabOsSplosno", true},
        {"mnOsvSKS", "Skupni šifranti", "SKS", "tabOsveziSKS", true},
        {"mnOsvObrazci", "Obrazci", "OBR", "tabOsveziOBR", true},
        {"mnOsvParametri", "Parametri", "PARAM", "tabOsveziParametri", false},
        {"mnOsvGrupe", "Grupe,Aktivnosti", "GRUPE", "tabOsveziGrupe", false},
        {"mnOsvPalete", "Palete", "PALETE", "tabOsvPal", false},
        {"mnOsvAnalize", "Analize med.podatkov", "ANALIZEHC", "tabOsveziAnaMedHC", false},
        {"mnOsv023", "Grupe 023", "GRUPE023", "TabOsvezi023", false},
    };
    const Item prepareItems[] = {
        {"mnPrSplosne", "Splošne tabele", "", "tabPrSplosne", false},
        {"mnPrMasterDetail", "Master/Detail tabele", "", "tabPrSplosne", false},
        {"mnPrStruktura", "Kreiranje strukture za splošne tabele", nullptr, nullptr, false},
        {"mnPrMDStruktura", "Kreiranje Master/Detail strukture", nullptr, nullptr, false},
        {"mnPrSKS", "Skupni šifranti", "SKS", "tabPripravaSKS", false},
        {"mnPrObrazci", "Obrazci", "OBR", "tabPripravaObr", false},
        {"mnPrParametri", "Parametri", "PARAM", "tabPripravaParametri", false},
        {"mnPrGrupe", "Grupe,aktivnosti", "GRUPE", "tabPrGrupe", false},
        {"mnPrPalete", "Palete", "PALETE", "tabPrPalete", false},
        {"mnPrAnalize", "Analize med.podatkov", "ANALIZEHC", "tabPrAnaMedHC", false},
        {"mnPr023", "Grupe 023", "GRUPE023", "tabPripr023", false},
    };
    // The items come in as a reference to an array of either length; the loop takes its end from
    // the type.
    auto addItems = [this](QMenu* menu, TransferKind kind, const auto& items) {
        for (const Item& i : items) {
            // The structure editors are windows of their own (no key and no page).
            addTransferItem(menu, QString::fromUtf8(i.name), QString::fromUtf8(i.text), kind,
                            i.key ? std::optional(QString::fromUtf8(i.key)) : std::nullopt,
                            QString::fromUtf8(i.page), i.initLog);
        }
    };
    addItems(mnOsvezevanje, TransferKind::Refresh, refreshItems);

    mnPriprava = bar->addMenu(QStringLiteral("Priprava"));
    mnPriprava->setObjectName(QStringLiteral("mnPriprava"));
    connect(mnPriprava, &QMenu::aboutToShow, this, [this] { showPage(QStringLiteral("TabNull")); });
    addItems(mnPriprava, TransferKind::Prepare, prepareItems);
    // This handler is connected after the one of addTransferItem, so the page is shown first and
    // then gets its heading. The general and the Master/Detail entry share tabPrSplosne, and the
    // heading tells them apart.
    connect(findChild<QAction*>(QStringLiteral("mnPrSplosne")), &QAction::triggered, this,
            [this] { laSplosne->setText(QStringLiteral("Priprava splošnih tabel")); });
    QAction* detail = findChild<QAction*>(QStringLiteral("mnPrMasterDetail"));
    // Built and connected like the others but kept out of sight.
    detail->setVisible(false);
    connect(detail, &QAction::triggered, this,
            [this] { laSplosne->setText(QStringLiteral("Priprava Master/Detail tabel")); });

    QAction* pomoc = bar->addAction(QStringLiteral("Pomoč"));
    pomoc->setObjectName(QStringLiteral("mnPomoc"));
    connect(pomoc, &QAction::triggered, this, [this] { showPage(QStringLiteral("tabHelp")); });
    QAction* konec = bar->addAction(QStringLiteral("Konec"));
    konec->setObjectName(QStringLiteral("mnKonec"));
    // Goes through closeEvent like the window's own close button, so a running transfer is asked
    // to stop first.
    connect(konec, &QAction::triggered, this, &QWidget::close);
}

QAction* TfmDEZ::addTransferItem(QMenu* menu, const QString& name, const QString& text, TransferKind kind,
                                 const std::optional<QString>& key, const QString& pageName, bool initLog) {
    QAction* action = addItem(menu, name, text);
    // The registry is asked once, while the menu is built, so operations must be registered before
    // the window is created. enableTransferMenus switches whole menus and does not bring such an
    // entry back.
    if (!key || !m_registry.operation(kind, *key)) {
        action->setEnabled(false);
        action->setToolTip(kNotYet);
        return action;
    }
    // pageName and initLog are captured by value, because the parameters are gone when the entry
    // is chosen.
    connect(action, &QAction::triggered, this, [this, pageName, initLog] {
        if (initLog) m_context.initLogParameters();
        showPage(pageName);
    });
    return action;
}

QWidget* TfmDEZ::addPage(const QString& name, const QString& title) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, page);
        QFont f = label->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        label->setFont(f);
        layout->addWidget(label);
        // The one title that changes later; the handlers in createMenus write to it through
        // laSplosne.
        if (name == u"tabPrSplosne") {
            label->setObjectName(QStringLiteral("laSplosne"));
            laSplosne = label;
        }
    }
    // The name serves as object name, tab text and key of m_pages. showPage looks up the key, and
    // currentPageName returns the object name.
    pcDEZ->addTab(page, name);
    m_pages[name] = page;
    return page;
}

void TfmDEZ::createPages() {
    pcDEZ = new QTabWidget(this);
    pcDEZ->setObjectName(QStringLiteral("pcDEZ"));
    // Without the tab bar a person changes pages through the menus, which are the part that
    // beginRun locks.
    pcDEZ->tabBar()->hide();
    setCentralWidget(pcDEZ);

    QWidget* start = addPage(QStringLiteral("TabNull"));
    auto* picture = new QLabel(QStringLiteral("OSVEŽEVANJE TABEL"), start);
    picture->setObjectName(QStringLiteral("imPalvin"));
    picture->setAlignment(Qt::AlignCenter);
    QFont big = picture->font();
    big.setPointSizeF(big.pointSizeF() * 2.5);
    big.setBold(true);
    picture->setFont(big);
    start->layout()->addWidget(picture);

    // The settings and help pages build their own layouts without addPage, so they are entered in
    // m_pages and in the tabs by hand.
    m_pages[QStringLiteral("tabNastavi")] = createSettingsPage();
    pcDEZ->addTab(m_pages[QStringLiteral("tabNastavi")], QStringLiteral("tabNastavi"));

    const std::pair<const char*, const char*> pages[] = {
        {"tabOsSplosno", "Osveževanje splošnih tabel"},
        {"tabOsveziSKS", "Osveževanje skupnih šifrantov"},
        {"tabOsveziOBR", "Osveževanje obrazcev"},
        {"tabOsveziParametri", "Osveževanje parametrov"},
        {"tabOsveziGrupe", "Osveževanje grup in aktivnosti"},
        {"tabOsvPal", "Osveževanje palet"},
        {"tabOsveziAnaMedHC", "Osveževanje analiz medicinskih podatkov"},
        {"TabOsvezi023", "Osveževanje grup 023"},
        {"tabPrSplosne", "Priprava splošnih tabel"},
        {"tabPripravaSKS", "Priprava skupnih šifrantov"},
        {"tabPripravaObr", "Priprava obrazcev"},
        {"tabPripravaParametri", "Priprava parametrov"},
        {"tabPrGrupe", "Priprava grup in aktivnosti"},
        {"tabPrPalete", "Priprava palet"},
        {"tabPrAnaMedHC", "Priprava analiz medicinskih podatkov"},
        {"tabPripr023", "Priprava grup 023"},
    };
    for (const auto& [name, title] : pages)
        addPage(QString::fromUtf8(name), QString::fromUtf8(title));

    m_pages[QStringLiteral("tabHelp")] = createHelpPage();
    pcDEZ->addTab(m_pages[QStringLiteral("tabHelp")], QStringLiteral("tabHelp"));
}

QWidget* TfmDEZ::createSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabNastavi"));
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edNPot = addEdit(form, QStringLiteral("edNPot"), QStringLiteral("Pot za datoteke:"));
    edNPotLog = addEdit(form, QStringLiteral("edNPotLog"), QStringLiteral("Pot za Log datoteko"));
    cbNSamoPreverjanje = new QCheckBox(QStringLiteral("Samo preverjanje:"));
    cbNSamoPreverjanje->setObjectName(QStringLiteral("cbNSamoPreverjanje"));
    form->addRow(cbNSamoPreverjanje);

    auto* repl = new QGroupBox;
    repl->setObjectName(QStringLiteral("gbReplikacija"));
    auto* replForm = new QFormLayout(repl);
    cbReplikacija = new QCheckBox(QStringLiteral("Replikacija"));
    cbReplikacija->setObjectName(QStringLiteral("cbReplikacija"));
    replForm->addRow(cbReplikacija);
    edNReplPot = addEdit(replForm, QStringLiteral("edNReplPot"), QStringLiteral("Pot za datoteke:"));
    edNReplPotLog =
        addEdit(replForm, QStringLiteral("edNReplPotLog"), QStringLiteral("Pot za Log datoteko:"));
    layout->addWidget(repl);

    auto* ownerForm = new QFormLayout;
    layout->addLayout(ownerForm);
    edOwner = addEdit(ownerForm, QStringLiteral("edOwner"), QStringLiteral("Lastnik tabel:"));

    auto* gesla = new QGroupBox(QStringLiteral("Gesla za CONNECT z geslom 1 do 4"));
    gesla->setObjectName(QStringLiteral("gbGesla"));
    auto* geslaForm = new QFormLayout(gesla);
    // The fields count from 0, the names, labels and stored passwords from 1: edNGeslo[0] is
    // "edNGeslo1".
    for (int i = 0; i < 4; ++i) {
        edNGeslo[size_t(i)] = addEdit(geslaForm, QStringLiteral("edNGeslo%1").arg(i + 1),
                                      QStringLiteral("Geslo %1:").arg(i + 1));
        edNGeslo[size_t(i)]->setEchoMode(QLineEdit::Password);
    }
    auto* hint =
        new QLabel(QStringLiteral("( * pomeni, da se geslo ne spremeni,  prazno pa , da je geslo prazno !)"));
    hint->setObjectName(QStringLiteral("laGeslaNamig"));
    geslaForm->addRow(hint);
    layout->addWidget(gesla);

    auto* shrani = new QPushButton(QStringLiteral("Shrani"));
    shrani->setObjectName(QStringLiteral("btNShrani"));
    connect(shrani, &QPushButton::clicked, this, &TfmDEZ::btNShraniClick);
    layout->addWidget(shrani, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* TfmDEZ::createHelpPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabHelp"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(helpTabs(page));
    return page;
}

void TfmDEZ::showHelpWindow(QWidget* parent) {
    // With a modal dialog open, the help must be its child: a window beside it would get no input.
    // Without one, the main window is the parent.
    QDialog window(parent ? parent : this);
    window.setObjectName(QStringLiteral("fmPomoc"));
    window.setWindowTitle(QStringLiteral("Pomoč"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(helpTabs(&window));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // The Close button has the reject role, so its click arrives as rejected and ends exec.
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    window.resize(760, 520);
    window.exec();
}

QWidget* TfmDEZ::page(const QString& name) const {
    const auto it = m_pages.find(name);
    return it == m_pages.end() ? nullptr : it->second;
}

void TfmDEZ::showPage(const QString& name) {
    // An unknown name changes nothing and gives no message; a misspelt page name in a menu table
    // shows up as an entry without effect.
    if (QWidget* p = page(name)) pcDEZ->setCurrentWidget(p);
}

QString TfmDEZ::currentPageName() const {
    return pcDEZ->currentWidget() ? pcDEZ->currentWidget()->objectName() : QString();
}

void TfmDEZ::enableTransferMenus(bool enable) {
    // Switches the menus and their entries in the bar. The items inside keep their own state, so
    // those that beginRun turned off stay off when a CONNECT during a run comes here.
    mnOsvezevanje->setEnabled(enable);
    mnPriprava->setEnabled(enable);
    mnOsvezevanje->menuAction()->setEnabled(enable);
    mnPriprava->menuAction()->setEnabled(enable);
}

void TfmDEZ::fillSettingsPage() {
    const DezSettings& s = m_context.folders.settings;
    edNPot->setText(s.currSaveDir);
    edNPotLog->setText(s.currDirLog);
    edNReplPot->setText(s.currReplSaveDir);
    edNReplPotLog->setText(s.currReplDirLog);
    edOwner->setText(s.currOwner);
    cbNSamoPreverjanje->setChecked(s.currSamoPreverjanje);
    cbReplikacija->setChecked(s.currReplikacija);
    const IniFile ini = settingsFile();
    // The password itself never enters the field: "*" stands for one that is stored, an empty
    // field for none.
    for (int i = 0; i < 4; ++i)
        edNGeslo[size_t(i)]->setText(builtInPassword(ini, i + 1).isEmpty() ? QString() : QStringLiteral("*"));
}

void TfmDEZ::btNShraniClick() {
    // On false nothing has been changed, and the page stays open with the texts typed in.
    if (!checkDirectories(edNPot->text(), edNPotLog->text())) return;
    DezSettings& s = m_context.folders.settings;
    s.currSaveDir = edNPot->text();
    s.currDirLog = edNPotLog->text();
    s.currReplSaveDir = edNReplPot->text();
    s.currReplDirLog = edNReplPotLog->text();
    s.currSamoPreverjanje = cbNSamoPreverjanje->isChecked();
    s.currReplikacija = cbReplikacija->isChecked();
    s.currOwner = edOwner->text();
    try {
        IniFile ini = settingsFile();
        // A field still showing "*" is skipped and keeps its stored password; an emptied one is
        // stored as an empty password. "*" itself can therefore not be set as a password here.
        for (int i = 0; i < 4; ++i)
            if (edNGeslo[size_t(i)]->text() != u"*")
                setBuiltInPassword(ini, i + 1, edNGeslo[size_t(i)]->text());
        m_context.ShraniNastavitev();
    } catch (const Error& e) {
        showMessage(e.message());
        return;
    }
    // Settings are loaded again and the page refilled from them, which also turns newly typed
    // passwords back into "*".
    m_context.loadSettings();
    fillSettingsPage();
    showPage(QStringLiteral("TabNull"));
}

void TfmDEZ::mmActivateLargeRBClick() {
    m_context.activateLargeRB(!m_context.connection.largeRBOnline);
    // The click has already flipped the mark of the checkable entry; it is set again from the
    // connection, which may not have followed.
    mmActivateLargeRB->setChecked(m_context.connection.largeRBOnline);
}

void TfmDEZ::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up runs once, after the window has been shown.
    if (!p_prvicNaFormi) return;
    p_prvicNaFormi = false;
    // Queued, so that this handler returns before startUp opens a modal log-on dialog.
    QTimer::singleShot(0, this, &TfmDEZ::startUp);
}

// Keeps the exit code and closes by way of the event loop, so the caller can still finish its own
// work.
void TfmDEZ::finish(int exitCode) {
    m_exitCode = exitCode;
    QTimer::singleShot(0, this, &QWidget::close);
}

void TfmDEZ::startUp() {
    // Lives until startUp returns, so messages up to and including afterLogOn go to the log when
    // nobody can answer. The timer fires later, and runList installs a scope of its own.
    std::optional<RunLog::UnattendedScope> scope;
    if (m_startUp.unattended()) scope.emplace(m_context.log);
    const StartUp::BeforeLogOn before = m_startUp.beforeLogOn();
    // Missing folders do not stop the start: the log-on follows with the settings page already in
    // front.
    if (before.foldersMissing) showPage(QStringLiteral("tabNastavi"));
    if (before.exitCode) {
        finish(*before.exitCode);
        return;
    }
    logOn(before.logOn);
    const StartUp::AfterLogOn after = m_startUp.afterLogOn();
    // Replaces the caption that logOn has just set, with user and server after the bare title.
    if (after.multiUser)
        setWindowTitle(p_nizMain + QStringLiteral("  ") + m_context.connection.currUser + u'@' +
                       m_context.connection.currServer + QStringLiteral("  (MULTIUSER) "));
    if (after.exitCode) {
        finish(*after.exitCode);
        return;
    }
    if (after.runList) tiAutoStart.start();
}

void TfmDEZ::showConnectDialog() {
    // prepareLogOn has to run before each log-on, as it decides anew whether the dialog may log on
    // by itself.
    logOn(m_startUp.prepareLogOn());
}

void TfmDEZ::logOn(LogOnWay way) {
    DezContext& c = m_context;
    if (way == LogOnWay::AtOnce) {
        // Nobody to answer the dialog: its log-on runs at once with what the run has.
        c.logOnAtOnce(c.connection.currUser, c.connection.currPassword, c.connection.currServer);
    } else {
        TfmConnectOn dialog(c.logOn(), this);
        dialog.exec();
    }
    // The menus follow the state of the connection and not the way it was reached, so a cancelled
    // dialog and a failed log-on need no handling of their own.
    enableTransferMenus(c.connection.connected());
    setWindowTitle(pOrgMainCaption + QString(7, u' ') + c.connection.currServer.toUpper());
}

void TfmDEZ::setConnectedCaption() {
    const DezConnection& c = m_context.connection;
    // Upper case applies to user and server alone: "abc" on "db1" gives the title, 7 blanks and
    // "ABC@DB1".
    QString caption = pOrgMainCaption + QString(7, u' ') + (c.currUser + u'@' + c.currServer).toUpper();
    if (aliJeVecInstacijNaTrenutniInstanci(c.currServer)) caption += QStringLiteral("  (MULTIUSER) ");
    setWindowTitle(caption);
}

void TfmDEZ::tiAutoStartTimer() {
    tiAutoStart.stop();
    // Must be alive before the list starts, so that no entry or button can begin a second transfer
    // in between.
    RunGuard guard(*this);
    // finish is called while the guard still lives, but its close is queued and arrives after the
    // guard has gone; a direct close would be refused by closeEvent as during a run. The callback
    // keeps menus and caption in step with each CONNECT of the list.
    finish(m_startUp.runList([this](bool connected) {
        enableTransferMenus(connected);
        setConnectedCaption();
    }));
}

} // namespace zu::palvin
