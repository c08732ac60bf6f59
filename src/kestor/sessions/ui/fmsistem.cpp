#include "kestor/sessions/ui/fmsistem.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "kestor/core/kestorsession.h"
#include "kestor/core/rules.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/shell/themeddbgrid.h"
#include "kestor/shell/windowregistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <set>

namespace zu::kestor {

namespace {

// An edit that turns typed letters into capitals.
QLineEdit* upperCaseEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
    return edit;
}

QPushButton* button(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QCheckBox* checkBox(const QString& name, const QString& text, const QString& hint, bool checked,
                    QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    if (!hint.isEmpty()) c->setToolTip(hint);
    c->setChecked(checked);
    return c;
}

QLineEdit* readOut(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

TfmSistem::TfmSistem(KestorSession& session, const OpenWindow& openWindow, QWidget* parent)
    : TKestorChild(session, openWindow, parent), quSession(&session.osOracle), quSessInfo(&session.osOracle),
      quAllSessInfo(&session.osOracle), quActSQL(&session.osOracle), quProcess(&session.osOracle),
      quDyn(&session.osOracle) {
    setObjectName(QStringLiteral("fmSistem"));
    setWindowTitle(QStringLiteral("SQL ZURODUD"));
    setFont(QFont(QStringLiteral("Tahoma")));

    for (db::TOracleDataSet* ds : {&quSession, &quSessInfo, &quAllSessInfo, &quActSQL, &quProcess})
        ds->ReadOnly = true;
    quSession.QueryAllRecords = false;
    quSession.SQL = sessionSql(true, QStringLiteral("USERNAME"));
    for (const char* name : {"active", "upor", "OSupor", "prog"})
        quSession.DeclareVariable(QString::fromLatin1(name), db::otString);
    quSessInfo.SQL = {QStringLiteral("select * from v$sess_io"), QStringLiteral("where sid= :sess_sid")};
    quSessInfo.DeclareVariable(QStringLiteral("sess_sid"), db::otInteger);
    quAllSessInfo.SQL = {
        QStringLiteral("select sys.name \"Statistic Name\",sys.value \"System Value\",sess.value \"Session "
                       "Value\" from v$sesstat sess ,v$sysstat sys"),
        QStringLiteral("where sess.sid=:sess_sid and sys.statistic#=sess.statistic# ")};
    quAllSessInfo.DeclareVariable(QStringLiteral("sess_sid"), db::otInteger);
    quActSQL.SQL = {QStringLiteral("select sql_text from v$sql"),
                    QStringLiteral("where hash_value=:hashVal")};
    quActSQL.DeclareVariable(QStringLiteral("hashVal"), db::otInteger);
    quProcess.SQL = {QStringLiteral("select spid from v$process "), QStringLiteral("where addr=:adresa")};
    quProcess.DeclareVariable(QStringLiteral("adresa"), db::otString);

    pcSistem = new QTabWidget(this);
    pcSistem->setObjectName(QStringLiteral("pcSistem"));
    tsSeje = buildSessionsPage();
    pcSistem->addTab(tsSeje, QStringLiteral("Seje"));
    // Shown before the first activation, so that no page reads anything until then.
    tsEmpty = new QWidget;
    tsEmpty->setObjectName(QStringLiteral("tsEmpty"));
    pcSistem->addTab(tsEmpty, QString());
    pcSistem->setTabVisible(pcSistem->indexOf(tsEmpty), false);
    pcSistem->setCurrentWidget(tsEmpty);
    pcSistem->setVisible(false);
    m_lastPage = pcSistem->currentIndex();
    connect(pcSistem, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcSistem);
    resize(900, 600);
}

TfmSistem::~TfmSistem() = default;

QWidget* TfmSistem::buildSessionsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSeje"));

    sbgSession = new TThemedDBGrid(page);
    sbgSession->setObjectName(QStringLiteral("sbgSession"));
    sbgSession->setToolTip(QStringLiteral("Double Click - Open Cursors"));
    sbgSession->setSelectionBehavior(QAbstractItemView::SelectRows);
    sbgSession->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sbgSession->setDataSet(&quSession);
    connect(sbgSession, &TThemedDBGrid::titleClick, this,
            [this](int column) { guarded([&] { orderByTitle(column); }); });
    connect(sbgSession, &QAbstractItemView::clicked, this,
            [this] { guarded([&] { showCurrentStatement(); }); });
    connect(&quSession, &db::TOracleDataSet::currentChanged, this,
            [this] { guarded([&] { sessionRowChanged(); }); });

    auto* figures = new QFormLayout;
    edBlockGets = readOut(QStringLiteral("edBlockGets"), page);
    edConsistentGets = readOut(QStringLiteral("edConsistentGets"), page);
    edPhysicalReads = readOut(QStringLiteral("edPhysicalReads"), page);
    edBlockChanges = readOut(QStringLiteral("edBlockChanges"), page);
    edConsistentChanges = readOut(QStringLiteral("edConsistentChanges"), page);
    figures->addRow(QStringLiteral("Block Gets:"), edBlockGets);
    figures->addRow(QStringLiteral("Consistent Gets:"), edConsistentGets);
    figures->addRow(QStringLiteral("Physical Reads:"), edPhysicalReads);
    figures->addRow(QStringLiteral("Block Changes:"), edBlockChanges);
    figures->addRow(QStringLiteral("Consistent Changes:"), edConsistentChanges);

    dbgSessInfo = new TThemedDBGrid(page);
    dbgSessInfo->setObjectName(QStringLiteral("dbgSessInfo"));
    dbgSessInfo->setDataSet(&quAllSessInfo);
    mePrikaziSQL = new QPlainTextEdit(page);
    mePrikaziSQL->setObjectName(QStringLiteral("mePrikaziSQL"));
    mePrikaziSQL->setReadOnly(true);
    mePrikaziSQL->setVisible(false);

    auto* lower = new QHBoxLayout;
    lower->addLayout(figures);
    lower->addWidget(dbgSessInfo, 1);
    lower->addWidget(mePrikaziSQL, 1);

    edUpor = upperCaseEdit(QStringLiteral("edUpor"), page);
    edOSUpor = upperCaseEdit(QStringLiteral("edOSUpor"), page);
    edProg = upperCaseEdit(QStringLiteral("edProg"), page);
    btSession =
        button(QStringLiteral("btSession"), QStringLiteral("Refresh"), QStringLiteral("Refresh"), page);
    btSession->setDefault(true);
    cbActive = checkBox(QStringLiteral("cbActive"), QStringLiteral("Aktivni"),
                        QStringLiteral("Only Active Sessions are listed"), false, page);
    cbLOG_IPLUSER = checkBox(QStringLiteral("cbLOG_IPLUSER"), QStringLiteral("Prikaz userja"),
                             QStringLiteral("Podatek 'LOG_IPLUSER' glede na tabelo ISEC_LOG"), false, page);
    btSessKillSess = button(QStringLiteral("btSessKillSess"), QStringLiteral("&Prekini sejo"), {}, page);
    cbImmediate = checkBox(QStringLiteral("cbImmediate"), QStringLiteral("Takoj"), {}, true, page);
    btTraceON = button(QStringLiteral("btTraceON"), QStringLiteral("&Začni"),
                       QStringLiteral("Trace Session ON"), page);
    btTraceOff = button(QStringLiteral("btTraceOff"), QStringLiteral("&Ustavi"),
                        QStringLiteral("Trace Session OFF"), page);
    // The trace files' window is not built yet.
    btAnalyze = button(QStringLiteral("btAnalyze"), QStringLiteral("&Analiziraj"),
                       QStringLiteral("Ni še na voljo"), page);
    btAnalyze->setEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Upor:"), page));
    bar->addWidget(edUpor);
    bar->addWidget(new QLabel(QStringLiteral("UporOS:"), page));
    bar->addWidget(edOSUpor);
    bar->addWidget(new QLabel(QStringLiteral("Prog:"), page));
    bar->addWidget(edProg);
    for (QWidget* w : std::initializer_list<QWidget*>{btSession, cbActive, cbLOG_IPLUSER, btSessKillSess,
                                                      cbImmediate, btTraceON, btTraceOff, btAnalyze})
        bar->addWidget(w);
    bar->addStretch();

    connect(btSession, &QPushButton::clicked, this, [this] { guarded([&] { refreshSessions(); }); });
    for (QLineEdit* e : {edUpor, edOSUpor, edProg})
        connect(e, &QLineEdit::returnPressed, this, [this] { guarded([&] { refreshSessions(); }); });
    connect(cbActive, &QCheckBox::toggled, this, [this] { guarded([&] { activeToggled(); }); });
    connect(cbLOG_IPLUSER, &QCheckBox::toggled, this, [this] { guarded([&] { refreshSessions(); }); });
    connect(btSessKillSess, &QPushButton::clicked, this,
            [this] { guarded([&] { killSelectedSessions(); }); });
    connect(btTraceON, &QPushButton::clicked, this, [this] { guarded([&] { traceSession(true); }); });
    connect(btTraceOff, &QPushButton::clicked, this, [this] { guarded([&] { traceSession(false); }); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sbgSession, 3);
    layout->addLayout(lower, 2);
    layout->addLayout(bar);
    return page;
}

void TfmSistem::FormActivate() {
    applySqlDisplay({&quSession, &quSessInfo, &quAllSessInfo, &quActSQL, &quProcess, &quDyn});
    pcSistem->setVisible(true);
    guarded([&] {
        if (pcSistem->currentWidget() != tsSeje)
            pcSistem->setCurrentWidget(tsSeje); // refreshes through the page change
        else
            refreshSessions();
    });
}

void TfmSistem::pageChanged(int index) {
    const int left = m_lastPage;
    m_lastPage = index;
    if (pcSistem->widget(left) == tsSeje) {
        quAllSessInfo.Close();
        quSessInfo.Close();
    }
    guarded([&] {
        if (pcSistem->widget(index) == tsSeje) refreshSessions();
    });
}

QString TfmSistem::sessionValue(const QString& field) const {
    auto& ds = const_cast<db::TOracleDataSet&>(quSession);
    if (!ds.Active() || ds.IsEmpty()) return {};
    db::TField* f = ds.FindField(field);
    return f ? f->AsString() : QString();
}

void TfmSistem::refreshSessions() {
    const QString order = session().current.currSessionOrder;
    QStringList sql = sessionSql(cbLOG_IPLUSER->isChecked(), order);
    const QString keep = sessionValue(QStringLiteral("SID"));
    quSession.Close();
    quSession.SQL = sql;
    const SessionBinds b =
        sessionBinds({edUpor->text(), edOSUpor->text(), edProg->text(), cbActive->isChecked()});
    quSession.SetVariable(QStringLiteral("active"), b.active);
    quSession.SetVariable(QStringLiteral("upor"), b.upor);
    quSession.SetVariable(QStringLiteral("OSupor"), b.osUpor);
    quSession.SetVariable(QStringLiteral("prog"), b.prog);
    quSession.Open();
    if (!keep.isEmpty()) quSession.Locate(QStringLiteral("SID"), db::Value(keep.toLongLong()));
    if (quSession.RecNo() > 0) sbgSession->scrollTo(sbgSession->model()->index(quSession.RecNo() - 1, 0));
    sessionRowChanged();
}

void TfmSistem::orderByTitle(int column) {
    if (!quSession.Active() || column < 0 || column >= quSession.FieldCount()) return;
    const auto name = titleOrder(quSession.Fields(column).FieldName());
    if (!name) return;
    quSession.Close();
    quSession.SQL.last() = sessionOrderLine(*name);
    quSession.Open();
    session().current.currSessionOrder = *name;
    sessionRowChanged();
}

void TfmSistem::sessionRowChanged() {
    const QString sid = sessionValue(QStringLiteral("SID"));
    if (sid.isEmpty()) return;
    showSessionDetails(sid);
}

void TfmSistem::showSessionDetails(const QString& sid) {
    const db::Value number(sid.toLongLong());
    quSessInfo.Close();
    quSessInfo.SetVariable(QStringLiteral("sess_sid"), number);
    quSessInfo.Open();
    const std::pair<QLineEdit*, const char*> figures[] = {{edBlockGets, "BLOCK_GETS"},
                                                          {edConsistentGets, "CONSISTENT_GETS"},
                                                          {edPhysicalReads, "PHYSICAL_READS"},
                                                          {edBlockChanges, "BLOCK_CHANGES"},
                                                          {edConsistentChanges, "CONSISTENT_CHANGES"}};
    for (const auto& [edit, field] : figures) {
        db::TField* f = quSessInfo.IsEmpty() ? nullptr : quSessInfo.FindField(QString::fromLatin1(field));
        edit->setText(f ? f->AsString() : QString());
    }
    quAllSessInfo.Close();
    quAllSessInfo.SetVariable(QStringLiteral("sess_sid"), number);
    quAllSessInfo.Open();
}

void TfmSistem::activeToggled() {
    const bool memo = cbActive->isChecked();
    mePrikaziSQL->setVisible(memo);
    dbgSessInfo->setVisible(!memo);
    refreshSessions();
}

void TfmSistem::showCurrentStatement() {
    if (!mePrikaziSQL->isVisible() && !cbActive->isChecked()) return;
    const QString hash = sessionValue(QStringLiteral("SQL_HASH_VALUE"));
    mePrikaziSQL->clear();
    if (hash.isEmpty()) return;
    quActSQL.Close();
    quActSQL.SetVariable(QStringLiteral("hashVal"), db::Value(hash.toLongLong()));
    quActSQL.Open();
    if (!quActSQL.IsEmpty()) mePrikaziSQL->setPlainText(quActSQL.Fields(0).AsString());
    quActSQL.Close();
}

bool TfmSistem::killSession(const QString& sid, const QString& serial, bool confirm) {
    if (sid.isEmpty()) return false;
    try {
        const QString statement = killStatement(sid, serial, cbImmediate->isChecked());
        if (confirm &&
            messageDialog(QStringLiteral("KILL SESSION :") + sid, DlgKind::Confirmation, mbYesNo) != mrYes)
            return false;
        quDyn.SQL = QStringList{statement};
        quDyn.Execute();
    } catch (const std::exception&) {
        messageDialog(QStringLiteral("KILLING SESSION NOT COMPLETED"), DlgKind::Error, mbOK);
        return false;
    }
    if (confirm) messageDialog(QStringLiteral("SESSION WAS KILLED"), DlgKind::Information, mbOK);
    return true;
}

void TfmSistem::killSelectedSessions() {
    if (!quSession.Active() || quSession.IsEmpty()) return;
    std::set<int> rows;
    for (const QModelIndex& index : sbgSession->selectionModel()->selectedRows())
        rows.insert(index.row());
    // Without a selection the button acts on the current row.
    if (rows.empty()) rows.insert(quSession.RecNo() - 1);
    const int n = static_cast<int>(rows.size());
    if (n > 1 &&
        messageDialog(QStringLiteral("KILL %1 SESSIONS?").arg(n), DlgKind::Confirmation, mbYesNo) != mrYes)
        return;
    int failed = 0;
    for (int row : rows) {
        quSession.SetRecNo(row + 1);
        if (!killSession(sessionValue(QStringLiteral("SID")), sessionValue(QStringLiteral("SERIAL#")),
                         n == 1))
            ++failed;
    }
    if (n > 1)
        messageDialog(multiKillReport(n, failed), failed ? DlgKind::Warning : DlgKind::Information, mbOK);
}

void TfmSistem::traceSession(bool on) {
    if (messageDialog(on ? QStringLiteral("Vklop SLEDENJA?") : QStringLiteral("Izklop SLEDENJA ?"),
                      DlgKind::Confirmation, mbYesNo) != mrYes)
        return;
    try {
        quDyn.SQL =
            traceBlock(sessionValue(QStringLiteral("SID")), sessionValue(QStringLiteral("SERIAL#")), on);
        quDyn.Execute();
    } catch (const std::exception&) {
        messageDialog((on ? QStringLiteral("BEGIN") : QStringLiteral("END")) +
                          QStringLiteral(" OF TRACING NOT SUCCEDED!"),
                      DlgKind::Error, mbOK);
        return;
    }
    messageDialog(QStringLiteral("TRACE ") + (on ? QStringLiteral("ACTIVATED") : QStringLiteral("STOPED")),
                  DlgKind::Information, mbOK);
}

void registerSessionWindows(WindowRegistry& windows) {
    windows.add<TfmSistem>(QStringLiteral("mnSistem"));
}

} // namespace zu::kestor
