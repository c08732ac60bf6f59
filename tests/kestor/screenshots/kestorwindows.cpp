// Kestor's windows for the screenshots: one line per window (or page), each showing the live instance.
#include "db/dataset.h"
#include "ground/error.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/sessions/ui/fmopencur.h"
#include "kestor/sessions/ui/fmpregled.h"
#include "kestor/sessions/ui/fmsistem.h"
#include "kestor/shell/fmactive.h"
#include "kestor/shell/fmmonitor.h"
#include "kestor/shell/themeddbgrid.h"
#include "kestor/shell/windowregistry.h"
#include "screenshots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableWidget>

namespace zu::test {

using kestor::TfmMonitor;
using kestor::TfmSistem;

namespace {

// An MDI child fills the main window, which is grabbed with its menu and caption.
ShotView maximized(TfmMonitor& monitor, QWidget* child) {
    // A child whose parent is no MDI frame keeps its size; the main window is grabbed all the
    // same.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget())) frame->showMaximized();
    ShotView view;
    // The row function stays unset here. The caller has to set it, since writeAll reports a view
    // without one as "nothing to grab".
    view.grab = &monitor;
    return view;
}

// One page of "SQL ZURODUD": the page, its main grid (by name), and what a person would set first.
OpenShot sistemPage(QWidget* TfmSistem::*page, const char* grid, std::function<void(TfmSistem&)> prepare = {},
                    std::function<void(TfmSistem&)> beforeGrab = {}) {
    // Everything is captured by copy because writeAll runs the opener long after sistemPage has
    // returned. The grid name is copied only as a pointer, so it has to be a string literal or
    // live as long as the opener.
    return [=](TfmMonitor& monitor) {
        auto* w = qobject_cast<TfmSistem*>(monitor.openWindow(QStringLiteral("mnSistem")));
        if (!w) throw zu::Error(QStringLiteral("the program has no window for \"Sistem\""));
        ShotView view = maximized(monitor, w);
        // The page is a pointer to member, so it is looked up in the window opened just now.
        QWidget* p = w->*page;
        // What a person would set goes in before the page becomes current, because that change
        // reads the page; set afterwards, it would count only from the next refresh.
        if (prepare) prepare(*w);
        w->pcSistem->setCurrentWidget(p); // reads the page
        // A name that matches no grid gives null. rowsOf counts that as 0, so the shot ends with
        // "shows no rows" instead of a crash.
        const auto* g = p->findChild<QAbstractItemView*>(QLatin1String(grid));
        view.rows = [g] { return rowsOf(g); };
        // Four pages have a read method of their own; the rest go through refreshListPage. The two
        // transaction pages share a method, and its flag is true for tsAktTran.
        view.refresh = [w, p] {
            if (p == w->tsSeje)
                w->refreshSessions();
            else if (p == w->tsAktTranSeje || p == w->tsAktTran)
                w->refreshTransactions(p == w->tsAktTran);
            else if (p == w->tsLock)
                w->refreshLocks();
            else
                w->refreshListPage(p);
        };
        // It is wrapped only when given: a lambda around an empty function would look set to
        // writeAll and throw when called.
        if (beforeGrab) view.beforeGrab = [w, beforeGrab] { beforeGrab(*w); };
        return view;
    };
}

// The first lock record that names a changed row: its row and the statement are shown below the list.
void showFirstLockedRow(TfmSistem& w) {
    // Cells without an item or without text are passed over. When no lock names a row, nothing is
    // selected and the page is grabbed as it is.
    for (int r = 0; r < w.sgLock->rowCount(); ++r)
        if (const QTableWidgetItem* rowid = w.sgLock->item(r, kestor::lkRowid);
            rowid && !rowid->text().isEmpty()) {
            w.sgLock->selectRow(r);
            w.showLockedRow(r);
            return;
        }
}

// A session of the workload that has cursors open.
int cursorSession(TfmMonitor& monitor) {
    // The sessions are ordered by their number of cursors, the highest first, so the first record
    // is the busiest session. Without a match the result is 0, and the refresh in openCursors
    // looks again.
    db::TOracleDataSet ds(&monitor.session().osOracle);
    ds.SQL = QStringList{QStringLiteral("select sid, count(*) n from v$open_cursor where user_name = 'ZULA' "
                                        "group by sid order by 2 desc")};
    ds.Open();
    return ds.IsEmpty() ? 0 : static_cast<int>(ds.Fields(0).AsInteger());
}

// The type decides three things together: "OPEN" starts with a session of the workload and counts
// dbgOpenCur, any other type starts with session 0 and counts dbgAllOpen.
OpenShot openCursors(const QString& type) {
    return [type](TfmMonitor& monitor) {
        auto* w = new kestor::TfmOpenCur(
            monitor.session(), [&monitor](kestor::TKestorChild* c) { return monitor.addChild(c); },
            type == u"OPEN" ? cursorSession(monitor) : 0, type);
        // maximized() finds the MDI frame through the child's parent, so the window has to be
        // added before it is called.
        monitor.addChild(w);
        ShotView view = maximized(monitor, w);
        kestor::TThemedDBGrid* grid = type == u"OPEN" ? w->dbgOpenCur : w->dbgAllOpen;
        view.rows = [grid] { return rowsOf(grid); };
        // The session is picked anew at each refresh, as the one found on opening may have closed
        // its cursors or ended by now.
        view.refresh = [w, &monitor] {
            if (w->currType != u"OPEN") return w->refreshAll();
            w->currSID = cursorSession(monitor);
            w->refreshSession();
        };
        return view;
    };
}

// This view grabs its own widget instead of the main window. It sets no refresh, so writeAll only
// counts the rows again while it waits.
ShotView preview(TfmMonitor& monitor) {
    auto* w = new kestor::TfmPregled(monitor.session(), &monitor);
    // closeShot only calls close() on a grabbed window; this attribute makes that close delete it
    // too.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(1000, 500);
    w->show();
    w->openView(QStringLiteral("V$SESSION"));
    ShotView view;
    view.grab = w;
    view.rows = [w] { return rowsOf(w->dbgPregled); };
    return view;
}

// This window is judged by its list of users, not by a grid: one entry in the combo box is enough
// for the grab.
ShotView settings(TfmMonitor& monitor) {
    kestor::TfmActive* w = monitor.mnNastavitveClick();
    ShotView view;
    view.grab = &monitor;
    view.rows = [w] { return w->cbUsers->count(); };
    return view;
}

} // namespace

// The caller moves the filled registry into the main window's constructor, so this has to run
// before the window is made. sistemPage then asks that window for "mnSistem" by name.
void registerProgramWindows(kestor::WindowRegistry& windows) {
    // As src/kestor/main.cpp does.
    kestor::registerSessionWindows(windows);
}

// Each name becomes the name of a PNG, so two equal names would overwrite one file. The order here
// is the order in which the windows are opened and written.
void addKestorWindows(Screenshots& shots) {
    // "SQL ZURODUD", page by page.
    shots.add(QStringLiteral("sistem-01-seje"), sistemPage(&TfmSistem::tsSeje, "sbgSession"));
    // The empty braces stand for no preparation. The statement of row 0 is asked for only before
    // the grab, when the grid is known to show rows.
    shots.add(QStringLiteral("sistem-02-transakcije-seje"),
              sistemPage(&TfmSistem::tsAktTranSeje, "grAktTranSeje", {},
                         [](TfmSistem& w) { w.showTransactionStatement(false, 0); }));
    shots.add(QStringLiteral("sistem-03-transakcije-objekti"),
              sistemPage(&TfmSistem::tsAktTran, "grAktTran"));
    shots.add(QStringLiteral("sistem-04-zaklenjeno"),
              sistemPage(&TfmSistem::tsLock, "sgLock", {}, showFirstLockedRow));
    shots.add(QStringLiteral("sistem-05-kazalci"), sistemPage(&TfmSistem::tsCursors, "dbgCursors"));
    shots.add(QStringLiteral("sistem-06-opravila"), sistemPage(&TfmSistem::tsJobs, "DBGrid6"));
    // The 10 is entered as preparation, so the first read of the page already uses it.
    shots.add(QStringLiteral("sistem-07-sql-podrocje"),
              sistemPage(&TfmSistem::tsSQLArea, "dbgSqlArea",
                         [](TfmSistem& w) { w.exSqlAreaExec->setText(QStringLiteral("10")); }));
    shots.add(QStringLiteral("sistem-08-predpomnenje"), sistemPage(&TfmSistem::tsCache, "dbgCache"));
    shots.add(QStringLiteral("sistem-09-hitrazmerje"), sistemPage(&TfmSistem::tsHitRatio, "dbgHitRatio"));
    shots.add(QStringLiteral("sistem-10-predpomnjenje-obj"),
              sistemPage(&TfmSistem::tsObjCache, "dbgObjCache"));
    shots.add(QStringLiteral("sistem-11-slovar"), sistemPage(&TfmSistem::tsDict, "dbgDict"));
    shots.add(QStringLiteral("sistem-12-parameteri"), sistemPage(&TfmSistem::tsParam, "dbgParam"));
    shots.add(QStringLiteral("sistem-13-opravila-scheduler"),
              sistemPage(&TfmSistem::tsScheduler, "dbgOpravila"));
    shots.add(QStringLiteral("odprti-kazalci-seje"), openCursors(QStringLiteral("OPEN")));
    shots.add(QStringLiteral("odprti-kazalci-vsi"), openCursors(QStringLiteral("ALL")));
    shots.add(QStringLiteral("pregled"), preview);
    shots.add(QStringLiteral("nastavitve"), settings);
}

} // namespace zu::test
