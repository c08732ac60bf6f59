/*
 * Edits the session's current values and the settings file behind them. The constructor only
 * builds the two tabs and prepares the queries; reading starts in FormActivate, which fills the
 * lists and then copies the current values into the controls. Since that happens at each
 * activation, entries not yet saved last only until the window is activated anew. Saving takes the
 * opposite path: controls to current values, current values to the file, then the window closes.
 */
#include "kestor/shell/fmactive.h"

#include "ground/dialogs.h"
#include "ground/inifile.h"
#include "kestor/core/kestorsession.h"
#include "kestor/core/rules.h"
#include "shared/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zu::kestor {

TfmActive::TfmActive(KestorSession& session, OpenWindow openWindow, QWidget* parent)
    : TKestorChild(session, std::move(openWindow), parent), quUsers(&session.osOracle),
      quRoles(&session.osOracle) {
    setObjectName(QStringLiteral("fmActive"));
    setWindowTitle(QStringLiteral("Active Parameters"));
    quUsers.setObjectName(QStringLiteral("quUsers"));
    quUsers.SQL = {QStringLiteral("select username from dba_users"), QStringLiteral(" order by username")};
    quRoles.setObjectName(QStringLiteral("quRoles"));
    quRoles.SQL = {QStringLiteral("select role from dba_roles"), QStringLiteral("  order by role")};
    // Has to come before the first Open, which FormActivate causes. The switch is the one copied
    // when the window was created.
    applySqlDisplay({&quUsers, &quRoles});

    // Returns the widget with its own type, so that creating, naming and assigning fit into one
    // expression.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto label = [&](const char* name, const QString& text) { return named(new QLabel(text, this), name); };
    auto list = [&](const char* name) {
        auto* combo = named(new QComboBox(this), name);
        combo->setEditable(true);
        // The box is editable so that a name missing from the list can still be entered; NoInsert
        // keeps Enter from adding that text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    };
    auto edit = [&](const char* name) { return named(new QLineEdit(this), name); };

    pcActive = named(new QTabWidget(this), "pcActive");
    // The pages need no parent here: addTab takes them over, and the form layouts later move the
    // edits from this window onto their page.
    tabSistem = named(new QWidget, "tabSistem");
    tabTkprof = named(new QWidget, "tabTkprof");
    pcActive->addTab(tabSistem, QStringLiteral("siste&M"));
    pcActive->addTab(tabTkprof, QStringLiteral("&Tkprof"));

    cbUsers = list("cbUsers");
    cbRoles = list("cbRoles");
    cbBaseUser = list("cbBaseUser");
    edServer = edit("edServer");
    setUpperCase(edServer);
    edOrder = edit("edOrder");
    cbShraniGeslo = named(new QCheckBox(QStringLiteral("Shrani geslo"), this), "cbShraniGeslo");
    auto* system = new QFormLayout(tabSistem);
    system->addRow(label("laUsers", QStringLiteral("Aktivni uporabnik:")), cbUsers);
    system->addRow(label("laRoles", QStringLiteral("Aktivna grupa:")), cbRoles);
    system->addRow(label("laBaseUser", QStringLiteral("Bazni uporabnik:")), cbBaseUser);
    system->addRow(label("laServer", QString::fromUtf8("Strežnik:")), edServer);
    system->addRow(label("laOrder", QStringLiteral("Zaporedje sej po :")), edOrder);
    system->addRow(QString(), cbShraniGeslo);

    edTraceDisk = edit("edTraceDisk");
    edTraceDisk->setMaxLength(1);
    setUpperCase(edTraceDisk);
    edTraceDir = edit("edTraceDir");
    edTraceTemp = edit("edTraceTemp");
    edRecord = edit("edRecord");
    edEXE = edit("edEXE");
    edSort = edit("edSort");
    setUpperCase(edSort);
    // The tkprof sort dialog comes with the trace windows.
    btSort = named(new QPushButton(QStringLiteral("..."), this), "btSort");
    btSort->setEnabled(false);
    btSort->setToolTip(kNotYetAvailable);
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(edSort, 1);
    sortRow->addWidget(btSort);
    auto* tkprof = new QFormLayout(tabTkprof);
    tkprof->addRow(label("laTraceDisk", QStringLiteral("Disk za sledenje:")), edTraceDisk);
    tkprof->addRow(label("laTraceDir", QStringLiteral("Dir. za sledenje :")), edTraceDir);
    tkprof->addRow(label("laTraceTemp", QString::fromUtf8("Tkprof začasna dat.:")), edTraceTemp);
    tkprof->addRow(label("laRecord", QStringLiteral("Tkprof shr.dat.:")), edRecord);
    tkprof->addRow(label("laEXE", QStringLiteral("Tkprof EXE:")), edEXE);
    tkprof->addRow(label("laSort", QStringLiteral("Tkprof/Sortiranje:")), sortRow);

    btSave = named(new QPushButton(QStringLiteral("&Shrani"), this), "btSave");
    btActClose = named(new QPushButton(QStringLiteral("&Izhod"), this), "btActClose");
    connect(btSave, &QPushButton::clicked, this, &TfmActive::btSaveClick);
    connect(btActClose, &QPushButton::clicked, this, &TKestorChild::closeWindow);
    auto* bar = named(new QWidget(this), "paBottom");
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->addStretch();
    barLayout->addWidget(btSave);
    barLayout->addWidget(btActClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcActive, 1);
    layout->addWidget(bar);
}

// Both queries run in one guarded block, so a failure with the users also leaves the roles unread.
// Names added before a failure stay in the lists.
void TfmActive::fillLists() {
    // The lists are filled again at each activation; without clearing, the names would double.
    cbUsers->clear();
    cbRoles->clear();
    cbBaseUser->clear();
    guarded([&] {
        for (quUsers.Open(); !quUsers.Eof(); quUsers.Next()) {
            const QString user = quUsers.Fields(0).AsString();
            cbUsers->addItem(user);
            cbBaseUser->addItem(user);
        }
        quUsers.Close();
        for (quRoles.Open(); !quRoles.Eof(); quRoles.Next())
            cbRoles->addItem(quRoles.Fields(0).AsString());
        quRoles.Close();
    });
    // After a failure the block above was left before its own Close calls, so the data sets are
    // closed here in any case.
    quUsers.Close();
    quRoles.Close();
}

void TfmActive::FormActivate() {
    fillLists();
    // The controls show the current values also when the lists could not be read, so that "&Shrani"
    // never writes empty values over the settings.
    const TKestorCurrent& c = session().current;
    // Must follow fillLists: clearing empties the edit line, and the first item added to an empty
    // box becomes current. On an editable box setCurrentText also shows a name that is not in the
    // list.
    cbUsers->setCurrentText(c.currUser);
    cbRoles->setCurrentText(c.currRole);
    cbBaseUser->setCurrentText(c.currBaseUser);
    edServer->setText(c.currServer.toUpper());
    edOrder->setText(c.currSessionOrder);
    cbShraniGeslo->setChecked(c.passwordsSaved());
    // Cut to the one character the edit accepts: a stored "d:" is shown as "D".
    edTraceDisk->setText(c.currTraceDisk.left(1).toUpper());
    edTraceDir->setText(c.currTraceDir);
    // This edit belongs to currTkprofDir, not to the trace directory; btSaveClick uses the same
    // pairing, and the two must stay in step.
    edTraceTemp->setText(c.currTkprofDir);
    edRecord->setText(c.currTkprofRecord);
    edEXE->setText(c.currTkprofEXE);
    edSort->setText(c.currTkprofSort.toUpper());
}

void TfmActive::btSaveClick() {
    TKestorCurrent& c = session().current;
    c.currUser = cbUsers->currentText();
    c.currRole = cbRoles->currentText();
    c.currBaseUser = cbBaseUser->currentText();
    c.currServer = edServer->text().toUpper();
    // Stays empty when the typed order is accepted. Otherwise it is shown, the edit gets the order
    // that was stored instead, and saving goes on with that one.
    QString problem;
    c.currSessionOrder = usableSessionOrder(edOrder->text(), &problem);
    if (!problem.isEmpty()) {
        showMessage(problem);
        edOrder->setText(c.currSessionOrder);
    }
    // The current values are changed before the file is written, so they hold for the running
    // session even if the writing fails.
    c.currShrani = cbShraniGeslo->isChecked() ? TKestorCurrent::kPasswordsSaved : QStringLiteral("N");
    c.currTraceDisk = edTraceDisk->text();
    c.currTraceDir = edTraceDir->text();
    c.currTkprofDir = edTraceTemp->text();
    c.currTkprofRecord = edRecord->text();
    c.currTkprofEXE = edEXE->text();
    c.currTkprofSort = edSort->text();
    guarded([&] {
        IniFile ini = settingsFile();
        // Stays empty when the box is not ticked or when sessionPasswordValue returns nothing;
        // otherwise it holds that single entry.
        QList<IniValue> password;
        if (cbShraniGeslo->isChecked())
            if (const auto entry = sessionPasswordValue(session().osOracle)) password.append(*entry);
        c.writeSettings(ini, password);
        // Last step inside the guarded block: an exception while writing leaves the window open
        // with its entries.
        closeWindow();
    });
}

} // namespace zu::kestor
