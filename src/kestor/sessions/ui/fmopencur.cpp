/*
 * Shows open cursors in one of two ways, chosen by currType: the statements of a single session,
 * narrowed by a typed filter, or a count per session together with the grand total. The
 * constructor prepares three read-only queries and a stack of two pages but opens nothing.
 * FormActivate picks the page and does the first read, and the buttons repeat it through
 * refreshSession or refreshAll. Both methods close a query before they open it, so that new
 * variable values and fresh rows take effect.
 */
#include "kestor/sessions/ui/fmopencur.h"

#include "kestor/core/kestorsession.h"
#include "kestor/core/rules.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/shell/themeddbgrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zu::kestor {

TfmOpenCur::TfmOpenCur(KestorSession& session, const OpenWindow& openWindow, int sid, const QString& type,
                       QWidget* parent)
    : TKestorChild(session, openWindow, parent), currSID(sid), currType(type), quOpenCur(&session.osOracle),
      quAllOpen(&session.osOracle), quAll(&session.osOracle) {
    setObjectName(QStringLiteral("fmOpenCur"));
    setWindowTitle(QStringLiteral("Odprti kazalci "));
    for (db::TOracleDataSet* ds : {&quOpenCur, &quAllOpen, &quAll})
        ds->ReadOnly = true;
    // The rows arrive as the grid asks for them. The other two queries return little and keep the
    // default.
    quOpenCur.QueryAllRecords = false;
    // The text is compared in capitals, so tekst has to arrive in capitals and with its own
    // wildcard: "select" typed in edFilter must come as "SELECT%". The value ALL switches the
    // condition off, which lets one statement serve with and without a filter.
    quOpenCur.SQL = {QStringLiteral("select sql_text from GV$OPEN_CURSOR"),
                     QStringLiteral("where sid=:sid and "),
                     QStringLiteral("     (:tekst='ALL' or upper(sql_text) like :tekst)")};
    quOpenCur.DeclareVariable(QStringLiteral("sid"), db::otInteger);
    quOpenCur.DeclareVariable(QStringLiteral("tekst"), db::otString);
    quAllOpen.SQL = {QStringLiteral("select sid,user_name,count(*) from GV$OPEN_CURSOR"),
                     QStringLiteral("group by sid,user_name")};
    quAll.SQL = {QStringLiteral("select count(*) stevec  from GV$OPEN_CURSOR")};

    pages = new QStackedWidget(this);
    tsSession = new QWidget;
    tsSession->setObjectName(QStringLiteral("tsSession"));
    edFilter = new QLineEdit(tsSession);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    btRefresh = new QPushButton(QStringLiteral("&Osveži"), tsSession);
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    btRefresh->setDefault(true);
    btClose = new QPushButton(QStringLiteral("&Zapri"), tsSession);
    btClose->setObjectName(QStringLiteral("btClose"));
    dbgOpenCur = new TThemedDBGrid(tsSession);
    dbgOpenCur->setObjectName(QStringLiteral("dbgOpenCur"));
    dbgOpenCur->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgOpenCur->setDataSet(&quOpenCur);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Filter:"), tsSession));
    bar->addWidget(edFilter, 1);
    bar->addWidget(btRefresh);
    bar->addWidget(btClose);
    auto* one = new QVBoxLayout(tsSession);
    one->addLayout(bar);
    one->addWidget(dbgOpenCur);

    tsAll = new QWidget;
    tsAll->setObjectName(QStringLiteral("tsAll"));
    edStevec = new QLineEdit(tsAll);
    edStevec->setObjectName(QStringLiteral("edStevec"));
    edStevec->setReadOnly(true);
    btAllRefresh = new QPushButton(QStringLiteral("&Osveži"), tsAll);
    btAllRefresh->setObjectName(QStringLiteral("btAllRefresh"));
    btAllClose = new QPushButton(QStringLiteral("&zapri"), tsAll);
    btAllClose->setObjectName(QStringLiteral("btAllClose"));
    dbgAllOpen = new TThemedDBGrid(tsAll);
    dbgAllOpen->setObjectName(QStringLiteral("dbgAllOpen"));
    dbgAllOpen->setDataSet(&quAllOpen);
    auto* allBar = new QHBoxLayout;
    allBar->addWidget(new QLabel(QStringLiteral("Odprti kazalci::"), tsAll));
    allBar->addWidget(edStevec);
    allBar->addWidget(btAllRefresh);
    allBar->addWidget(btAllClose);
    allBar->addStretch();
    auto* all = new QVBoxLayout(tsAll);
    all->addLayout(allBar);
    all->addWidget(dbgAllOpen);

    pages->addWidget(tsSession);
    pages->addWidget(tsAll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    // Enter in the filter does the same as the button, and guarded takes what the refresh throws.
    connect(btRefresh, &QPushButton::clicked, this, [this] { guarded([&] { refreshSession(); }); });
    connect(edFilter, &QLineEdit::returnPressed, this, [this] { guarded([&] { refreshSession(); }); });
    connect(btAllRefresh, &QPushButton::clicked, this, [this] { guarded([&] { refreshAll(); }); });
    connect(btClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btAllClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    resize(600, 400);
}

void TfmOpenCur::FormActivate() {
    applySqlDisplay({&quOpenCur, &quAllOpen, &quAll});
    if (currType == u"OPEN") {
        pages->setCurrentWidget(tsSession);
        // The session number is appended to the title already set, so without the flag a second
        // activation would give "Session:12" twice.
        if (!m_captioned) {
            setWindowTitle(windowTitle() + QStringLiteral("   Session:") + QString::number(currSID));
            m_captioned = true;
        }
        guarded([&] { refreshSession(); });
    } else {
        pages->setCurrentWidget(tsAll);
        setWindowTitle(QStringLiteral("Open Cursors"));
        guarded([&] { refreshAll(); });
    }
}

// Binds the filter as it stands in the edit now, so typing alone changes nothing until a refresh.
// The session is fixed by currSID.
void TfmOpenCur::refreshSession() {
    quOpenCur.Close();
    quOpenCur.SetVariable(QStringLiteral("tekst"), openCursorFilter(edFilter->text()));
    quOpenCur.SetVariable(QStringLiteral("sid"), db::Value(static_cast<qint64>(currSID)));
    quOpenCur.Open();
}

void TfmOpenCur::refreshAll() {
    quAll.Close();
    quAll.Open();
    // count(*) without grouping returns exactly one row, so the first field can be read without
    // testing for an empty result. It must be read before the query is closed.
    edStevec->setText(quAll.Fields(0).AsString());
    quAll.Close();
    quAllOpen.Close();
    quAllOpen.Open();
}

} // namespace zu::kestor
