/*
 * Runs a tabbed window over an Oracle server: sessions with their statistics, transactions, locks
 * and further lists, with buttons that kill or trace a session. The constructor prepares the
 * queries and pages, but reading waits for FormActivate, which turns to the sessions page. From
 * then on pageChanged closes or stops what the page being left was using and refreshes the one
 * entered. Statement texts and number checks come from sessionrules; the code here binds values,
 * opens data sets and keeps the user's place in the grids. Kills from the session, transaction and
 * lock pages meet in killSession.
 */
#include "kestor/sessions/ui/fmsistem.h"

#include "db/model.h"
#include "ground/dialogs.h"
#include "ground/error.h"
#include "kestor/core/kestorsession.h"
#include "kestor/core/rules.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/sessions/ui/fmopencur.h"
#include "kestor/sessions/ui/gridplace.h"
#include "kestor/shell/themeddbgrid.h"
#include "kestor/shell/windowregistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

namespace zu::kestor {

namespace {

// An edit that turns typed letters into capitals.
QLineEdit* upperCaseEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // The slot hangs on textEdited, which setText does not emit, so writing the capitals back does
    // not call it again. setText moves the cursor to the end, so the position is put back: an x
    // typed after the A of ABC gives AxBC with the cursor at 2, and it is still at 2 in AXBC.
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

// The session's statistics with their rate per second between two readings beside them.
class RateColumn : public QIdentityProxyModel {
public:
    // Holds the rates by reference: a new reading can be read here at once, but the views learn of
    // it through ratesChanged.
    RateColumn(const StatisticRates& rates, QObject* parent) : QIdentityProxyModel(parent), m_rates(rates) {}

    // The rate column follows the source's last one: with the three columns of quAllSessInfo this
    // returns 4 and the rate is column 3. A source without columns stays at 0, so that no lone
    // rate column appears.
    int columnCount(const QModelIndex& parent = {}) const override {
        const int source = QIdentityProxyModel::columnCount(parent);
        return parent.isValid() || source == 0 ? source : source + 1;
    }
    // The rate cell has no counterpart in the source, so its index is made here. The base class
    // would look for the column in the source and find nothing. The row is checked first because
    // createIndex accepts whatever numbers it is given.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (!parent.isValid() && isRate(column) && row >= 0 && row < rowCount())
            return createIndex(row, column);
        return QIdentityProxyModel::index(row, column, parent);
    }
    // Rate cells lie directly under the root. The base class would have to ask the source about a
    // cell it does not have.
    QModelIndex parent(const QModelIndex& child) const override {
        return isRate(child.column()) ? QModelIndex() : QIdentityProxyModel::parent(child);
    }
    // Goes through index() above, because the base class looks for the neighbour in the source
    // model, where the rate column does not exist.
    QModelIndex sibling(int row, int column, const QModelIndex& at) const override {
        return index(row, column, at.parent());
    }
    // Invalid for the rate column, since mapping it by position would hand the source a column
    // past its end.
    QModelIndex mapToSource(const QModelIndex& proxy) const override {
        return proxy.isValid() && isRate(proxy.column()) ? QModelIndex()
                                                         : QIdentityProxyModel::mapToSource(proxy);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return isRate(index.column()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                      : QIdentityProxyModel::flags(index);
    }
    // The statistic's name in column 0 of the same row is the key into the rates, the same text
    // under which showSessionDetails enters the values. A statistic without a rate gives an empty
    // cell.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!isRate(index.column())) return QIdentityProxyModel::data(index, role);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return StatisticRates::text(
            m_rates.rate(QIdentityProxyModel::index(index.row(), 0).data().toString()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && isRate(section))
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("Session /s")) : QVariant();
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    // The rates were read again.
    void ratesChanged() {
        // The rates are computed after the data set has been opened, so the grid may already have
        // drawn the earlier ones; this has the one column drawn again. With no rows there would be
        // no valid index to name.
        if (rowCount() > 0) emit dataChanged(index(0, rateColumn()), index(rowCount() - 1, rateColumn()));
    }

private:
    int rateColumn() const { return sourceModel() ? sourceModel()->columnCount() : 0; }
    // The test for zero columns matters: rateColumn() is 0 then, and column 0 would otherwise pass
    // for the rate.
    bool isRate(int column) const {
        return sourceModel() && sourceModel()->columnCount() > 0 && column == rateColumn();
    }
    const StatisticRates& m_rates;
};

} // namespace

TfmSistem::TfmSistem(KestorSession& session, const OpenWindow& openWindow, QWidget* parent)
    : TKestorChild(session, openWindow, parent), quSession(&session.osOracle), quSessInfo(&session.osOracle),
      quAllSessInfo(&session.osOracle), quActSQL(&session.osOracle), quProcess(&session.osOracle),
      quDyn(&session.osOracle), quTransakcijeSeje(&session.osOracle), quAktTran(&session.osOracle),
      quCurrSQL(&session.osOracle), spShowLock(&session.osOracle), quShowLock(&session.osOracle),
      quLockSerial(&session.osOracle), quCursors(&session.osOracle), quJobs(&session.osOracle),
      quJobsRunning(&session.osOracle), quSQLArea(&session.osOracle), quCache(&session.osOracle),
      quHitRatio(&session.osOracle), quObjCache(&session.osOracle), quDict(&session.osOracle),
      quCol(&session.osOracle), quParam(&session.osOracle), quOpravila(&session.osOracle),
      quOpravilaLog(&session.osOracle), quOpravilaVIzvajanju(&session.osOracle) {
    setObjectName(QStringLiteral("fmSistem"));
    setWindowTitle(QStringLiteral("SQL ZURODUD"));
    setFont(QFont(QStringLiteral("Tahoma")));
    // The readings of the statistics are stamped with this clock, so it has to run before the
    // first one is taken.
    m_clock.start();

    for (db::TOracleDataSet* ds : {&quSession, &quSessInfo, &quAllSessInfo, &quActSQL, &quProcess})
        ds->ReadOnly = true;
    quSession.QueryAllRecords = false;
    // refreshSessions puts its own text here before it opens the query, and orderByTitle then
    // exchanges just the last line. The variables are declared once and have to fit each text that
    // sessionSql returns.
    quSession.SQL = sessionSql(true, QStringLiteral("USERNAME"));
    for (const char* name : {"active", "upor", "OSupor", "prog"})
        quSession.DeclareVariable(QString::fromLatin1(name), db::otString);
    quSessInfo.SQL = {QStringLiteral("select * from v$sess_io"), QStringLiteral("where sid= :sess_sid")};
    quSessInfo.DeclareVariable(QStringLiteral("sess_sid"), db::otInteger);
    // The order of the columns is relied on elsewhere: showSessionDetails takes the name from
    // column 0 and the session's value from column 2, and RateColumn looks up the name in column
    // 0.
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
    for (db::TOracleDataSet* ds : {&quTransakcijeSeje, &quAktTran, &quCurrSQL, &quShowLock, &quLockSerial})
        ds->ReadOnly = true;
    quTransakcijeSeje.SQL = transactionSessionsSql();
    quAktTran.SQL = transactionObjectsSql();
    // The view keeps a statement cut into pieces, so they must come in the order of piece:
    // statementText joins them just as they arrive. The variable is a string because its two users
    // pass it text taken from a grid.
    quCurrSQL.SQL = {QStringLiteral("select sql_text from  v$sqltext_with_newLines"),
                     QStringLiteral("  where  hash_value=:currSQL"), QStringLiteral("order by piece")};
    quCurrSQL.DeclareVariable(QStringLiteral("currSQL"), db::otString);
    spShowLock.SQL = {QStringLiteral("begin"), QStringLiteral("  :result:=arda_util.showlock(:samowait);"),
                      QStringLiteral("end;")};
    spShowLock.DeclareVariable(QStringLiteral("result"), db::otString);
    spShowLock.DeclareVariable(QStringLiteral("samowait"), db::otString);
    // There is no statement yet; showLockedRow writes one for the table of the clicked lock and
    // binds its rowid to this variable.
    quShowLock.DeclareVariable(QStringLiteral("rid"), db::otString);
    // For a lock list without the serial# field: the serial# of the session that has the SID now.
    quLockSerial.SQL = {QStringLiteral("select serial# from v$session where sid = :sid")};
    quLockSerial.DeclareVariable(QStringLiteral("sid"), db::otInteger);

    pcSistem = new QTabWidget(this);
    pcSistem->setObjectName(QStringLiteral("pcSistem"));
    tsSeje = buildSessionsPage();
    pcSistem->addTab(tsSeje, QStringLiteral("Seje"));
    tsAktTranSeje = buildTransactionPage(false);
    pcSistem->addTab(tsAktTranSeje, QStringLiteral("Transakcije - seje"));
    tsAktTran = buildTransactionPage(true);
    pcSistem->addTab(tsAktTran, QStringLiteral("Transakcije - objekti"));
    tsLock = buildLockPage();
    pcSistem->addTab(tsLock, QStringLiteral("Zaklenjeno"));
    buildListPages();
    pcSistem->addTab(tsCursors, QStringLiteral("Kazalci"));
    pcSistem->addTab(tsJobs, QStringLiteral("Opravila"));
    pcSistem->addTab(tsSQLArea, QStringLiteral("SQL-področje"));
    pcSistem->addTab(tsCache, QStringLiteral("Predpomnenje"));
    pcSistem->addTab(tsHitRatio, QStringLiteral("HitRazmerje"));
    pcSistem->addTab(tsObjCache, QStringLiteral("Predpomnjenje OBJ"));
    pcSistem->addTab(tsDict, QStringLiteral("Slovar"));
    pcSistem->addTab(tsParam, QStringLiteral("Parameteri"));
    // Shown before the first activation, so that no page reads anything until then.
    tsEmpty = new QWidget;
    tsEmpty->setObjectName(QStringLiteral("tsEmpty"));
    pcSistem->addTab(tsEmpty, QString());
    pcSistem->setTabVisible(pcSistem->indexOf(tsEmpty), false);
    pcSistem->addTab(tsScheduler, QStringLiteral("Opravila-Scheduler"));
    // Chosen before currentChanged is connected, so that building the window does not set off
    // pageChanged. m_lastPage must hold this page's index by then, because the first change learns
    // from it which page is being left.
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
    connect(sbgSession, &QAbstractItemView::doubleClicked, this, [this] {
        const QString sid = sessionValue(QStringLiteral("SID"));
        if (!sid.isEmpty()) openChild<TfmOpenCur>(sid.toInt(), QStringLiteral("OPEN"));
    });
    // The details hang on the data set and not on the grid, so they also follow a record that is
    // moved by code, as killSelectedSessions does.
    connect(&quSession, &db::TOracleDataSet::currentChanged, this,
            [this] { guarded([&] { sessionRowChanged(); }); });

    auto* figures = new QFormLayout;
    edBlockGets = readOut(QStringLiteral("edBlockGets"), page);
    edConsistentGets = readOut(QStringLiteral("edConsistentGets"), page);
    edPhysicalReads = readOut(QStringLiteral("edPhysicalReads"), page);
    edBlockChanges = readOut(QStringLiteral("edBlockChanges"), page);
    edConsistentChanges = readOut(QStringLiteral("edConsistentChanges"), page);
    // Each total with its rate per second since the refresh before.
    const std::pair<const char*, QLineEdit*> totals[] = {{"Block Gets:", edBlockGets},
                                                         {"Consistent Gets:", edConsistentGets},
                                                         {"Physical Reads:", edPhysicalReads},
                                                         {"Block Changes:", edBlockChanges},
                                                         {"Consistent Changes:", edConsistentChanges}};
    // The rate boxes go into m_rateEdits in the order of totals, and showSessionDetails matches
    // them by position with its own list of figures. Both lists must keep the same order, or a
    // rate would stand beside the wrong total.
    for (const auto& [label, total] : totals) {
        QLineEdit* rate = readOut(total->objectName() + QStringLiteral("Rate"), page);
        rate->setToolTip(QStringLiteral("/s"));
        m_rateEdits.push_back(rate);
        auto* row = new QHBoxLayout;
        row->addWidget(total, 2);
        row->addWidget(rate, 1);
        row->addWidget(new QLabel(QStringLiteral("/s"), page));
        figures->addRow(QString::fromUtf8(label), row);
    }

    dbgSessInfo = new TThemedDBGrid(page);
    dbgSessInfo->setObjectName(QStringLiteral("dbgSessInfo"));
    // The grid gets its model by hand instead of through setDataSet, because RateColumn has to sit
    // between the data set's model and the grid. It is kept in m_rateColumn so that
    // showSessionDetails can announce new rates.
    auto* statistics = new db::TOracleDataSetModel(&quAllSessInfo, dbgSessInfo);
    m_rateColumn = new RateColumn(m_rates, dbgSessInfo);
    m_rateColumn->setSourceModel(statistics);
    dbgSessInfo->setModel(m_rateColumn);
    mePrikaziSQL = new QPlainTextEdit(page);
    mePrikaziSQL->setObjectName(QStringLiteral("mePrikaziSQL"));
    mePrikaziSQL->setReadOnly(true);
    // Shares its place with dbgSessInfo; activeToggled shows one and hides the other.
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
    // The boxes got their first state in checkBox(), before these connections, so setting it
    // starts no refresh.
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
    applySqlDisplay({&quSession, &quSessInfo, &quAllSessInfo, &quActSQL, &quProcess, &quDyn,
                     &quTransakcijeSeje, &quAktTran, &quCurrSQL, &spShowLock, &quShowLock});
    pgAktTranSeje.memo->setVisible(false);
    pgAktTran.memo->setVisible(false);
    pcSistem->setVisible(true);
    guarded([&] {
        // setCurrentWidget emits no change when the page is already current, so in that case the
        // list has to be refreshed directly. Doing so after a real page change as well would read
        // it twice.
        if (pcSistem->currentWidget() != tsSeje)
            pcSistem->setCurrentWidget(tsSeje); // refreshes through the page change
        else
            refreshSessions();
    });
}

// Winds down the page being left, then fills the one entered. m_lastPage is moved on first, so
// that it is right for the next change even if something below throws.
void TfmSistem::pageChanged(int index) {
    const int left = m_lastPage;
    m_lastPage = index;
    QWidget* leaving = pcSistem->widget(left);
    if (leaving == tsSeje) {
        // The two detail queries are closed while the session list stays open. m_rates is not
        // touched, so its readings are still there on the return.
        quAllSessInfo.Close();
        quSessInfo.Close();
    } else if (leaving == tsAktTranSeje || leaving == tsAktTran) {
        TransactionPage& p = transactionPage(leaving == tsAktTran);
        p.timer->stop();
        // The box is cleared along with the timer; otherwise the page would show a ticked box on
        // the return although nothing was ticking.
        p.autoRefresh->setChecked(false);
    } else if (leaving == tsLock) {
        tiLock->stop();
        cbLock->setChecked(false);
    } else if (const auto list = m_lists.find(leaving); list != m_lists.end() && list->second.main) {
        list->second.main->Close();
    }
    QWidget* entering = pcSistem->widget(index);
    guarded([&] {
        if (entering == tsSeje)
            refreshSessions();
        else if (entering == tsAktTranSeje || entering == tsAktTran)
            refreshTransactions(entering == tsAktTran);
        else if (entering == tsLock)
            refreshLocks();
        else
            refreshListPage(entering);
    });
}

// Text of a field of the current session record. A closed or empty list and an unknown field give
// an empty string, which callers take as no session or no value. The cast is needed because this
// method is const and the data set is read through a non-const reference.
QString TfmSistem::sessionValue(const QString& field) const {
    auto& ds = const_cast<db::TOracleDataSet&>(quSession);
    if (!ds.Active() || ds.IsEmpty()) return {};
    db::TField* f = ds.FindField(field);
    return f ? f->AsString() : QString();
}

void TfmSistem::refreshSessions() {
    // The order is the one last chosen by a title click. It is kept in the session object, not in
    // this window.
    const QString order = session().current.currSessionOrder;
    QStringList sql = sessionSql(cbLOG_IPLUSER->isChecked(), order);
    // The user's place is noted while the old rows are still there, with the SID as the key, and
    // looked up again after Open.
    const GridPlace place(sbgSession, {QStringLiteral("SID")});
    // The details are read once, for the row that is current in the end.
    const QScopedValueRollback quiet(m_refreshingSessions, true);
    quSession.Close();
    quSession.SQL = sql;
    const SessionBinds b =
        sessionBinds({edUpor->text(), edOSUpor->text(), edProg->text(), cbActive->isChecked()});
    quSession.SetVariable(QStringLiteral("active"), b.active);
    quSession.SetVariable(QStringLiteral("upor"), b.upor);
    quSession.SetVariable(QStringLiteral("OSupor"), b.osUpor);
    quSession.SetVariable(QStringLiteral("prog"), b.prog);
    quSession.Open();
    place.restore();
    // Lowered by hand, or sessionRowChanged would turn back at its own guard. The rollback object
    // covers the case that Open or restore throws before this line.
    m_refreshingSessions = false;
    sessionRowChanged();
}

void TfmSistem::orderByTitle(int column) {
    if (!quSession.Active() || column < 0 || column >= quSession.FieldCount()) return;
    const auto name = titleOrder(quSession.Fields(column).FieldName());
    if (!name) return;
    quSession.Close();
    // Exchanges the ORDER BY line, which stands last in the text, and binds nothing, so the
    // filters of the last refresh still apply. A field named I_PROGRAM, for example, orders by
    // PROGRAM. The order is remembered after Open has succeeded, so one that the server refuses is
    // not taken up by the next refresh.
    quSession.SQL.last() = sessionOrderLine(*name);
    quSession.Open();
    session().current.currSessionOrder = *name;
    sessionRowChanged();
}

// Reached from the data set's currentChanged and, directly, after a refresh or a new order. The
// guard holds back the moves that happen while the list is being reopened.
void TfmSistem::sessionRowChanged() {
    if (m_refreshingSessions) return;
    const QString sid = sessionValue(QStringLiteral("SID"));
    if (sid.isEmpty()) return;
    showSessionDetails(sid);
}

// Reads both statistics queries for one session into a single map, keyed by column name for
// v$sess_io and by statistic name for v$sesstat, and gives it to m_rates as one reading. The rates
// are asked for after that, since they compare this reading with an earlier one.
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
    QHash<QString, double> reading;
    for (const auto& [edit, field] : figures) {
        db::TField* f = quSessInfo.IsEmpty() ? nullptr : quSessInfo.FindField(QString::fromLatin1(field));
        edit->setText(f ? f->AsString() : QString());
        // A missing or null figure is left out and not entered as 0, so it ends up without a rate
        // instead of showing a jump that did not happen.
        if (f && !f->IsNull()) reading.insert(QString::fromLatin1(field), f->AsFloat());
    }
    quAllSessInfo.Close();
    quAllSessInfo.SetVariable(QStringLiteral("sess_sid"), number);
    quAllSessInfo.Open();
    quAllSessInfo.FetchMore(-1); // every statistic, for the rates
    if (quAllSessInfo.FieldCount() >= 3)
        for (int row = 0; row < quAllSessInfo.RecordCount(); ++row)
            if (const db::Value& v = quAllSessInfo.value(row, 2); !v.IsNull())
                reading.insert(quAllSessInfo.value(row, 0).AsString(), v.AsFloat());
    // The key has the form "12,345" for SID 12 and serial# 345. If BLOCK_GETS was 1000 in the
    // earlier reading and is 1500 two seconds later, its rate box shows 250.0.
    m_rates.read(sid + u',' + sessionValue(QStringLiteral("SERIAL#")), m_clock.elapsed(), reading);
    for (int i = 0; i < static_cast<int>(m_rateEdits.size()); ++i)
        m_rateEdits[i]->setText(StatisticRates::text(m_rates.rate(QString::fromLatin1(figures[i].second))));
    // The cast holds because buildSessionsPage stores a RateColumn in this member.
    static_cast<RateColumn*>(m_rateColumn)->ratesChanged();
}

// The box does two things: it filters the list, hence the refresh, and it swaps the statistics for
// the statement memo. The memo gets its text when a row is clicked, not from the refresh.
void TfmSistem::activeToggled() {
    const bool memo = cbActive->isChecked();
    mePrikaziSQL->setVisible(memo);
    dbgSessInfo->setVisible(!memo);
    refreshSessions();
}

void TfmSistem::showCurrentStatement() {
    if (!mePrikaziSQL->isVisible() && !cbActive->isChecked()) return;
    const QString hash = sessionValue(QStringLiteral("SQL_HASH_VALUE"));
    // Emptied before the hash is tested, so that a session without a statement does not keep the
    // text of the one clicked before.
    mePrikaziSQL->clear();
    if (hash.isEmpty()) return;
    quActSQL.Close();
    quActSQL.SetVariable(QStringLiteral("hashVal"), db::Value(hash.toLongLong()));
    quActSQL.Open();
    // v$sql can hold several rows for one hash, one for each child cursor; the first is enough for
    // the text.
    if (!quActSQL.IsEmpty()) mePrikaziSQL->setPlainText(quActSQL.Fields(0).AsString());
    quActSQL.Close();
}

// Returns true when the server accepted the statement, and false for an empty SID, a refusal by
// the user or a failure. With confirm false the question and the success message are left out, but
// a failure is still reported.
bool TfmSistem::killSession(const QString& sid, const QString& serial, bool confirm) {
    if (sid.isEmpty()) return false;
    try {
        // Built inside the try and before the question, so that an error in building it gives the
        // same message as one from the server, without asking the user first.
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
    // A set keeps the rows in ascending order and free of duplicates.
    std::set<int> rows;
    for (const QModelIndex& index : sbgSession->selectionModel()->selectedRows())
        rows.insert(index.row());
    // Without a selection the button acts on the current row.
    if (rows.empty()) rows.insert(quSession.RecNo() - 1);
    // A single session is confirmed inside killSession. Several are confirmed once here, and
    // killSession is then told not to ask, so the user does not answer once for each session.
    const int n = static_cast<int>(rows.size());
    if (n > 1 &&
        messageDialog(QStringLiteral("KILL %1 SESSIONS?").arg(n), DlgKind::Confirmation, mbYesNo) != mrYes)
        return;
    int failed = 0;
    for (int row : rows) {
        // Grid rows count from 0 and records from 1, so row 4 is record 5. killSession takes its
        // values from the current record, which is why the record is moved first. The list is not
        // read again between the kills, so the collected row numbers keep their meaning.
        quSession.SetRecNo(row + 1);
        if (!killSession(sessionValue(QStringLiteral("SID")), sessionValue(QStringLiteral("SERIAL#")),
                         n == 1))
            ++failed;
    }
    // With three rows and one failure, the user has already seen one error message and now gets a
    // warning with the totals 3 and 1.
    if (n > 1)
        messageDialog(multiKillReport(n, failed), failed ? DlgKind::Warning : DlgKind::Information, mbOK);
}

void TfmSistem::traceSession(bool on) {
    if (messageDialog(on ? QStringLiteral("Vklop SLEDENJA?") : QStringLiteral("Izklop SLEDENJA ?"),
                      DlgKind::Confirmation, mbYesNo) != mrYes)
        return;
    // The block is built inside the try, so a SID or serial# that makes traceBlock throw is
    // reported like a refusal by the server. The return in the handler keeps the success message
    // from following an error.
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

QWidget* TfmSistem::buildTransactionPage(bool objects) {
    auto* page = new QWidget;
    page->setObjectName(objects ? QStringLiteral("tsAktTran") : QStringLiteral("tsAktTranSeje"));
    // One builder serves both transaction pages; objects picks the data set, the object names and
    // the TransactionPage record filled here. The slots capture the flag and look the record up
    // again when they run.
    TransactionPage& p = transactionPage(objects);
    db::TOracleDataSet& ds = objects ? quAktTran : quTransakcijeSeje;
    ds.QueryAllRecords = false;

    p.grid = new QTableView(page);
    p.grid->setObjectName(objects ? QStringLiteral("grAktTran") : QStringLiteral("grAktTranSeje"));
    auto* model = new db::TOracleDataSetModel(&ds, p.grid);
    // The grid sorts through this proxy, so its row numbers are not record numbers of the data
    // set. Values of a clicked row must be read through the grid's model, as gridValue does.
    auto* sorted = new QSortFilterProxyModel(p.grid);
    sorted->setSourceModel(model);
    p.grid->setModel(sorted);
    p.grid->setSortingEnabled(true);
    p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    p.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Longest first; rows of one transaction stay together.
    connect(&ds, &db::TOracleDataSet::opened, p.grid, [this, objects] {
        TransactionPage& page = transactionPage(objects);
        db::TOracleDataSet& set = objects ? quAktTran : quTransakcijeSeje;
        auto* proxy = static_cast<QSortFilterProxyModel*>(page.grid->model());
        // Sorting by ADDR first puts the rows of one transaction side by side, and the sort by SEC
        // that follows has to be stable to leave them so. Rows A, B, A with equal SEC become B, A,
        // A and stay that way. The column is hidden in the view but remains in the model, where
        // refreshTransactions still uses it as a key.
        if (db::TField* addr = set.FindField(QStringLiteral("ADDR"))) {
            page.grid->setColumnHidden(addr->Index(), true);
            proxy->sort(addr->Index(), Qt::DescendingOrder);
        }
        if (db::TField* sec = set.FindField(QStringLiteral("SEC")))
            page.grid->sortByColumn(sec->Index(), Qt::DescendingOrder);
    });

    p.memo = new QPlainTextEdit(page);
    p.memo->setObjectName(objects ? QStringLiteral("meSQLText") : QStringLiteral("meSQLTextSeje"));
    p.memo->setReadOnly(true);
    p.memo->setVisible(false);
    p.refresh = button(objects ? QStringLiteral("btAktTranRefresh") : QStringLiteral("btAktTranSejeRefresh"),
                       QStringLiteral("&Osveži"), {}, page);
    p.refresh->setDefault(true);
    p.kill = button(objects ? QStringLiteral("btKillSession") : QStringLiteral("btKillSejeSession"),
                    QStringLiteral("&Prekini sejo"), {}, page);
    p.autoRefresh = checkBox(objects ? QStringLiteral("cbAktTran") : QStringLiteral("cbAktTranSeje"),
                             QStringLiteral("Osveži"), {}, false, page);
    p.interval = new QSlider(Qt::Horizontal, page);
    p.interval->setObjectName(objects ? QStringLiteral("tbAktTran") : QStringLiteral("tbAktTranSeje"));
    p.interval->setRange(1, 10);
    p.interval->setValue(5);
    p.timer = new QTimer(page);
    p.timer->setObjectName(objects ? QStringLiteral("tiAktTran") : QStringLiteral("tiAktTranSeje"));
    // Agrees with the slider's starting value of 5. It is set by hand because the slider's signal
    // is not connected yet when that value is given.
    p.timer->setInterval(5000);

    connect(p.refresh, &QPushButton::clicked, this,
            [this, objects] { guarded([&] { refreshTransactions(objects); }); });
    connect(p.kill, &QPushButton::clicked, this,
            [this, objects] { guarded([&] { killTransactionSession(objects); }); });
    connect(p.grid, &QAbstractItemView::clicked, this, [this, objects](const QModelIndex& index) {
        guarded([&] { showTransactionStatement(objects, index.row()); });
    });
    connect(p.autoRefresh, &QCheckBox::toggled, this, [this, objects](bool on) {
        TransactionPage& page = transactionPage(objects);
        if (!on) {
            page.timer->stop();
            return;
        }
        // Refreshes at once instead of waiting for the first tick. The timer is not started here,
        // since refreshTransactions does that at its end when the box is ticked.
        timedRefresh(page.autoRefresh, page.timer, [this, objects] { refreshTransactions(objects); });
    });
    // The slider counts seconds and the timer milliseconds, so 3 becomes 3000. A running timer
    // takes the new interval at once; a stopped one stays stopped.
    connect(p.interval, &QSlider::valueChanged, this,
            [this, objects](int seconds) { transactionPage(objects).timer->setInterval(seconds * 1000); });
    connect(p.timer, &QTimer::timeout, this, [this, objects] {
        TransactionPage& page = transactionPage(objects);
        if (page.autoRefresh->isChecked())
            timedRefresh(page.autoRefresh, page.timer, [this, objects] { refreshTransactions(objects); });
    });

    auto* bar = new QHBoxLayout;
    bar->addWidget(p.refresh);
    bar->addWidget(p.kill);
    bar->addWidget(p.autoRefresh);
    bar->addWidget(new QLabel(QStringLiteral("1 sek"), page));
    bar->addWidget(p.interval);
    bar->addWidget(new QLabel(QStringLiteral("10 sek"), page));
    bar->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(p.grid, 3);
    layout->addWidget(p.memo, 1);
    layout->addLayout(bar);
    return page;
}

QWidget* TfmSistem::buildLockPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsLock"));
    // Starts with one blank row, as refreshLocks also leaves it when there are no locks. The
    // serial# has no column of its own and travels with the SID cell.
    sgLock = new QTableWidget(1, kLockColumns, page);
    sgLock->setObjectName(QStringLiteral("sgLock"));
    sgLock->setHorizontalHeaderLabels(lockHeadings());
    sgLock->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgLock->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgLock->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[kLockColumns] = {91, 139, 66, 93, 109, 64, 64};
    for (int c = 0; c < kLockColumns; ++c)
        sgLock->setColumnWidth(c, widths[c]);

    paLock = new QWidget(page);
    paLock->setObjectName(QStringLiteral("paLock"));
    dbgShowLock = new TThemedDBGrid(paLock);
    dbgShowLock->setObjectName(QStringLiteral("dbgShowLock"));
    dbgShowLock->setDataSet(&quShowLock);
    dbgCurrSQL = new TThemedDBGrid(paLock);
    dbgCurrSQL->setObjectName(QStringLiteral("dbgCurrSQL"));
    dbgCurrSQL->setDataSet(&quCurrSQL);
    auto* panel = new QHBoxLayout(paLock);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(dbgShowLock, 1);
    panel->addWidget(dbgCurrSQL, 1);
    paLock->setVisible(false);

    btLockRefresh = button(QStringLiteral("btLockRefresh"), QStringLiteral("&Osveži"), {}, page);
    btLockRefresh->setDefault(true);
    btLockKillSession =
        button(QStringLiteral("btLockKillSession"), QStringLiteral("&Prekini sejo"), {}, page);
    cbLock = checkBox(QStringLiteral("cbLock"), QStringLiteral("Osveži"), {}, false, page);
    cbWait = checkBox(QStringLiteral("cbWait"), QStringLiteral("Samo čakajoči"), {}, true, page);
    trbarLock = new QSlider(Qt::Horizontal, page);
    trbarLock->setObjectName(QStringLiteral("trbarLock"));
    trbarLock->setRange(1, 10);
    trbarLock->setValue(5);
    tiLock = new QTimer(page);
    tiLock->setObjectName(QStringLiteral("tiLock"));
    tiLock->setInterval(10000);
    // A tick does nothing while cbLock is not ticked, as the timeout slot tests the box.
    tiLock->start();

    connect(btLockRefresh, &QPushButton::clicked, this, [this] { guarded([&] { refreshLocks(); }); });
    connect(btLockKillSession, &QPushButton::clicked, this, [this] { guarded([&] { killLockSession(); }); });
    // Not wrapped in guarded here because showLockedRow guards its two queries one by one.
    connect(sgLock, &QTableWidget::cellClicked, this, [this](int row) { showLockedRow(row); });
    connect(cbLock, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            tiLock->stop();
            return;
        }
        // Started before the refresh, because refreshLocks leaves the timer alone, unlike
        // refreshTransactions. A failing refresh can then stop it again in timedRefresh.
        tiLock->start();
        timedRefresh(cbLock, tiLock, [this] { refreshLocks(); });
    });
    connect(trbarLock, &QSlider::valueChanged, this, [this](int seconds) {
        tiLock->setInterval(seconds * 1000);
        // Moving the slider also reads the locks right away, whether or not the box is ticked.
        timedRefresh(cbLock, tiLock, [this] { refreshLocks(); });
    });
    connect(tiLock, &QTimer::timeout, this, [this] {
        if (cbLock->isChecked()) timedRefresh(cbLock, tiLock, [this] { refreshLocks(); });
    });

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{btLockRefresh, btLockKillSession, cbLock, cbWait})
        bar->addWidget(w);
    bar->addWidget(new QLabel(QStringLiteral("1sek"), page));
    bar->addWidget(trbarLock);
    bar->addWidget(new QLabel(QStringLiteral("10 sek"), page));
    bar->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sgLock, 3);
    layout->addWidget(paLock, 2);
    layout->addLayout(bar);
    return page;
}

// Runs a refresh that belongs to an automatic cycle and ends the cycle if it fails, so that a
// broken connection gives one message and not one for each tick.
void TfmSistem::timedRefresh(QCheckBox* autoRefresh, QTimer* timer, const std::function<void()>& refresh) {
    try {
        refresh();
    } catch (const std::exception&) {
        // Stopped before the message, so that no tick repeats it while it is shown.
        const QSignalBlocker quiet(autoRefresh);
        autoRefresh->setChecked(false);
        // The box's signals are blocked, so its toggled slot does not stop the timer; it has to be
        // done here.
        timer->stop();
        // Throws the caught exception again inside guarded, which reports it as it would for a
        // refresh by button. The bare throw works because this is still within the handler.
        guarded([&] { throw; });
    }
}

void TfmSistem::refreshTransactions(bool objects) {
    TransactionPage& p = transactionPage(objects);
    db::TOracleDataSet& ds = objects ? quAktTran : quTransakcijeSeje;
    // A refresh puts the statement memo away, since its text belongs to a row of the old list.
    p.memo->setVisible(false);
    // The timer rests while the query runs and is started again at the end, so the interval counts
    // from the finished read and slow queries do not pile up.
    p.timer->stop();
    // A transaction can appear in several rows of the object list, one for each object, so the
    // object's name is part of the key there. In the session list the address alone serves.
    const GridPlace place(p.grid, objects ? QStringList{QStringLiteral("ADDR"), QStringLiteral("OBJECTNAME")}
                                          : QStringList{QStringLiteral("ADDR")});
    ds.Close();
    ds.Open();
    // The slot on opened has sorted the rows during Open, so the place is looked up in the final
    // order.
    place.restore();
    p.timer->setInterval(p.interval->value() * 1000);
    if (p.autoRefresh->isChecked()) p.timer->start();
}

// Returns the whole statement for a hash value, or an empty string when the server no longer has
// it. It shares quCurrSQL with the lock page's grid and leaves it closed.
QString TfmSistem::statementText(const QString& hashValue) {
    quCurrSQL.Close();
    quCurrSQL.SetVariable(QStringLiteral("currSQL"), hashValue);
    quCurrSQL.Open();
    QString text;
    // The pieces are joined with nothing between them, because a cut can fall inside a word:
    // "select na" and "me from t" have to give "select name from t".
    for (; !quCurrSQL.Eof(); quCurrSQL.Next())
        text += quCurrSQL.Fields(0).AsString();
    quCurrSQL.Close();
    return text;
}

namespace {
// The value of a column of a row as the (sorted) grid shows it.
QString gridValue(QTableView* grid, int row, db::TOracleDataSet& ds, const QString& field) {
    // The field's index serves as the model's column, which also reaches hidden columns. An
    // unknown field or a row outside the grid, such as -1 when nothing is current, gives an empty
    // string.
    db::TField* f = ds.FindField(field);
    if (!f || row < 0 || row >= grid->model()->rowCount()) return {};
    return grid->model()->index(row, f->Index()).data().toString();
}
} // namespace

void TfmSistem::showTransactionStatement(bool objects, int row) {
    TransactionPage& p = transactionPage(objects);
    db::TOracleDataSet& ds = objects ? quAktTran : quTransakcijeSeje;
    const QString text = statementText(gridValue(p.grid, row, ds, QStringLiteral("CURRSQL")));
    p.memo->clear();
    p.memo->setPlainText(text);
    p.memo->setVisible(true);
    // Automatic refresh is switched off because the next tick would hide the memo again through
    // refreshTransactions. Clearing the box also stops the timer through its toggled slot.
    p.autoRefresh->setChecked(false);
}

void TfmSistem::killTransactionSession(bool objects) {
    TransactionPage& p = transactionPage(objects);
    db::TOracleDataSet& ds = objects ? quAktTran : quTransakcijeSeje;
    const int row = p.grid->currentIndex().row();
    // Blanks around CONN are removed because a session number may consist of digits only. Without
    // a current row both values are empty, and killSession returns before it asks anything.
    killSession(gridValue(p.grid, row, ds, QStringLiteral("CONN")).trimmed(),
                gridValue(p.grid, row, ds, QStringLiteral("SERIAL")), true);
}

void TfmSistem::refreshLocks() {
    // The panel under the list shows a row picked from the old list, so it is closed and hidden
    // before the new one is read.
    quShowLock.Close();
    paLock->setVisible(false);
    spShowLock.SetVariable(QStringLiteral("samowait"),
                           cbWait->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    // Runs before the grid is touched, so if the call fails the earlier list stays in view.
    spShowLock.Execute();
    const QList<QStringList> records =
        parseLockText(spShowLock.GetVariable(QStringLiteral("result")).AsString());
    const QStringList headings = lockHeadings();
    // A lock is found again by session, table and rowid together, since one session can hold locks
    // on several tables and rows. The columns are named by their headings, and the place is noted
    // before the cells are cleared.
    const GridPlace place(sgLock, {headings[lkConn], headings[lkTable], headings[lkRowid]});
    sgLock->clearContents();
    // At least one row remains: with no records the grid shows a single blank row without items,
    // which cell() reads as empty text.
    sgLock->setRowCount(std::max<int>(1, static_cast<int>(records.size())));
    for (int r = 0; r < records.size(); ++r) {
        // Indexing without a check relies on parseLockText, which gives each record exactly
        // kLockFields entries, more than there are columns.
        for (int c = 0; c < kLockColumns; ++c)
            sgLock->setItem(r, c, new QTableWidgetItem(records[r][c]));
        // The serial# is hung on the SID cell, where killLockSession picks it up. It is empty when
        // the server's list leaves it out.
        sgLock->item(r, lkConn)->setData(Qt::UserRole, records[r][lkSerial]);
    }
    place.restore();
}

namespace {
QString cell(QTableWidget* grid, int row, int column) {
    // Cells of the blank row, and those of row -1 when nothing is current, have no item, so the
    // pointer must be tested.
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}
} // namespace

void TfmSistem::showLockedRow(int row) {
    const QString table = cell(sgLock, row, lkTable), rowid = cell(sgLock, row, lkRowid);
    // The blank row of an empty list and a lock without a rowid end here, as there is no single
    // row to look up.
    if (table.isEmpty() || rowid.isEmpty()) return;
    // The locked row and the statement are guarded separately, so a table that cannot be read does
    // not keep the statement from being fetched. The panel is shown after Open has succeeded.
    guarded([&] {
        quShowLock.Close();
        quShowLock.SQL = QStringList{lockedRowSql(cell(sgLock, row, lkOwner), table)};
        quShowLock.SetVariable(QStringLiteral("rid"), rowid);
        quShowLock.Open();
        paLock->setVisible(true);
    });
    const QString sqlId = cell(sgLock, row, lkSqlTextId);
    if (!sqlId.isEmpty())
        guarded([&] {
            // The query stays open afterwards because dbgCurrSQL displays it directly, with one
            // grid row for each piece of the text.
            quCurrSQL.Close();
            quCurrSQL.SetVariable(QStringLiteral("currSQL"), sqlId);
            quCurrSQL.Open();
        });
}

void TfmSistem::killLockSession() {
    const int row = sgLock->currentRow();
    const QString sid = cell(sgLock, row, lkConn);
    // A filled SID also proves that the cell has an item, which the line after the next comment
    // uses without testing it.
    if (sid.isEmpty()) return;
    // The record's own serial# names the session that held the lock, even if its SID was taken since; only
    // a list without it asks the session of that SID.
    QString serial = sgLock->item(row, lkConn)->data(Qt::UserRole).toString();
    // The digits are checked first because toLongLong turns other text into 0, which would then be
    // looked up as a SID. If the session has ended, the query returns no row and serial stays
    // empty.
    if (serial.isEmpty() && isSessionNumber(sid)) {
        quLockSerial.Close();
        quLockSerial.SetVariable(QStringLiteral("sid"), db::Value(sid.toLongLong()));
        quLockSerial.Open();
        if (!quLockSerial.IsEmpty()) serial = quLockSerial.Fields(0).AsString();
        quLockSerial.Close();
    }
    killSession(sid, serial, true);
}

void registerSessionWindows(WindowRegistry& windows) {
    // TfmOpenCur is not registered here, because the sessions page opens it itself with the SID of
    // the row that was double-clicked.
    windows.add<TfmSistem>(QStringLiteral("mnSistem"));
}

} // namespace zu::kestor
