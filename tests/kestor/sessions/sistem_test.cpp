// "SQL ZURODUD" as a real window (offscreen) on a real embedded instance, with other programs' sessions
// to list, order and kill.
#include "db/oracle.h"
#include "ground/error.h"
#include "kestor/core/kestorsession.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/sessions/ui/fmopencur.h"
#include "kestor/sessions/ui/fmpregled.h"
#include "kestor/sessions/ui/fmsistem.h"
#include "kestor/shell/themeddbgrid.h"
#include "kestor/shell/windowregistry.h"
#include "support/qtprinters.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace zu::kestor;
using zu::test::ScopedDialogs;
using zu::test::TestInstance;

namespace {

// Another program with one session on the instance, driven line by line.
class Probe {
public:
    // Blocks until the program reports READY, so a test may look its session up as soon as the
    // constructor returns. A program that does not start gives an empty line, which fails the
    // expectation but does not end the test.
    Probe(const TestInstance& db, const QString& user) {
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
    }
    // Runs when a test leaves early too, so a failed assertion leaves no program with an open
    // session behind.
    ~Probe() { quit(); }
    // The first line of the answer that ends a command (DONE ... or ERROR ...).
    QString ask(const QString& command) {
        send(command);
        return answer();
    }
    // Kept apart from answer() so that a test can post a statement that will block on a lock, go
    // on working, and collect its answer later. With ask() the test would wait for the lock
    // itself.
    void send(const QString& command) {
        m_p.write((command + u'\n').toUtf8());
        // QProcess only buffers what is written. As the tests do not return to the event loop
        // here, the wait is what pushes the command out to the program.
        m_p.waitForBytesWritten(5000);
    }
    // Skips whatever the program prints before the closing line. An empty line ends the loop as
    // well: line() returns one on a timeout or when the program has ended, and without that test
    // the loop would go on for ever.
    QString answer() {
        for (;;) {
            const QString l = line();
            if (l.isEmpty() || l.startsWith(QLatin1String("DONE")) || l.startsWith(QLatin1String("ERROR")))
                return l;
        }
    }
    // May be called twice: a test that ends the program itself leaves nothing for the destructor
    // to do. A program that does not react within ten seconds, for instance because its statement
    // still waits for a lock, is killed.
    void quit() {
        if (m_p.state() != QProcess::Running) return;
        m_p.write("EXIT\n");
        if (!m_p.waitForFinished(10000)) m_p.kill();
    }

private:
    // Returns the next full line without its line end, or an empty string after about 20 seconds
    // or once the program has ended.
    QString line() {
        QElapsedTimer t;
        t.start();
        // Waits in slices of one second. A slice without data is not yet a failure: only the total
        // time or the end of the program gives up, so a slow statement has its full 20 seconds.
        while (!m_p.canReadLine())
            if (t.elapsed() > 20000 || !m_p.waitForReadyRead(1000)) {
                if (t.elapsed() > 20000 || m_p.state() != QProcess::Running) return {};
            }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
};

// The instance is shared by the whole suite, while the SYSTEM session and the window are made anew
// for each test. What a test commits is therefore seen by those that run after it, which is why
// writers of LOCKT are rolled back or killed.
class SistemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts());
        // SCOTT and SCHMIDT share their first two letters, which the filter cases use. LOCKT has
        // one committed row, 'prvi', which the lock page must still show while another session
        // changes it. LOCKT2 gives a transaction a second table to write to.
        db->run("create user SCOTT identified by test;\ngrant connect to SCOTT;\n"
                "create user SCHMIDT identified by test;\ngrant connect to SCHMIDT;\n"
                "create table zula.lockt (id number, naziv varchar2(20));\n"
                "create table zula.lockt2 (id number);\n"
                "insert into zula.lockt values (1, 'prvi');\ncommit;\n");
    }
    // Ends the instance with the suite instead of leaving it to the destruction of static objects
    // at program exit.
    static void TearDownTestSuite() { db.reset(); }

    void SetUp() override {
        session.osOracle.LogonDatabase = db->name();
        session.osOracle.LogonUsername = QStringLiteral("SYSTEM");
        session.osOracle.LogonPassword = db->password();
        session.osOracle.ConnectAs = zu::db::caNormal;
        session.osOracle.LogOn();
        // The window hands child windows to this function. Here it drops them, so a test that
        // looks at a child has to build its own window with another function.
        window = std::make_unique<TfmSistem>(session, [](TKestorChild*) { return nullptr; });
        window->show();
        // Loads the first page: the tests find the session list open without having clicked a
        // button.
        window->FormActivate();
    }
    // The window works on the session, so it has to go first. The order of the members below would
    // give the same result.
    void TearDown() override { window.reset(); }

    // The session number of the only session of a user.
    QString sidOf(const QString& user) {
        // Holds only while the user has exactly one session; with two, the expectation fails and
        // the number returned is just that of the first row. Tests with two ZULA sessions get the
        // number from elsewhere. The name must be in capitals, as the dictionary stores it.
        zu::db::TOracleDataSet ds(&session.osOracle);
        ds.SQL = QStringList{"select sid from v$session where username = :u"};
        ds.DeclareVariable("u", zu::db::otString);
        ds.SetVariable("u", user);
        ds.Open();
        EXPECT_EQ(ds.RecordCount(), 1) << user.toStdString();
        return ds.Fields(0).AsString();
    }
    // The listed values of a column, in list order.
    QStringList column(const QString& name) {
        QStringList out;
        auto& ds = window->quSession;
        // Last() makes the data set read to its end, since RecordCount() counts only the rows read
        // so far. It also moves the current row, so a test that needs a certain row has to locate
        // it after this call.
        ds.Last();
        for (int r = 1; r <= ds.RecordCount(); ++r)
            out << ds.value(r - 1, ds.FieldByName(name).Index()).AsString();
        return out;
    }
    // Makes the row of a session current; its row number (0-based).
    int locateSid(const QString& sid) {
        // RecNo() counts from 1 and the grid's model from 0, hence the subtraction. The number
        // holds until the next refresh, which may shift the rows. If the session is not listed,
        // the expectation fails and the result is the row that happens to be current.
        auto& ds = window->quSession;
        EXPECT_TRUE(ds.Locate("SID", zu::db::Value(sid.toLongLong()))) << sid.toStdString();
        return ds.RecNo() - 1;
    }
    // Selects these rows (as Ctrl+click does), and no others.
    void selectRows(const QList<int>& rows) {
        auto* sel = window->sbgSession->selectionModel();
        // Clearing the selection leaves the current row as it is. An empty list thus gives the
        // state "a current row, but nothing selected".
        sel->clearSelection();
        for (int row : rows)
            sel->select(window->sbgSession->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static std::unique_ptr<TestInstance> db;
    // Declared before the window so that it is destroyed after it.
    KestorSession session;
    std::unique_ptr<TfmSistem> window;
};
std::unique_ptr<TestInstance> SistemTest::db;

TEST_F(SistemTest, ActivationShowsTheSessionsPageWithTheDetailsOfTheCurrentSession) {
    EXPECT_EQ(window->windowTitle(), "SQL ZURODUD");
    EXPECT_EQ(window->pcSistem->currentWidget(), window->tsSeje);
    EXPECT_TRUE(window->quSession.Active());
    EXPECT_FALSE(window->btAnalyze->isEnabled());
    EXPECT_EQ(window->btAnalyze->toolTip(), "Ni še na voljo");
    EXPECT_TRUE(column("I_USERNAME").contains("SYSTEM"));
    EXPECT_TRUE(window->quAllSessInfo.Active());
    EXPECT_FALSE(window->edBlockGets->text().isEmpty());
    EXPECT_TRUE(window->dbgSessInfo->isVisible());
    EXPECT_FALSE(window->mePrikaziSQL->isVisible());
    // Without the check box the query does not have this column at all, rather than an empty one.
    EXPECT_EQ(window->quSession.FindField("LOG_IPLUSER"), nullptr);

    // "Prikaz userja" joins the application's log-on record; "Aktivni" swaps the statistics for the memo.
    ScopedDialogs dialogs;
    // The box reloads the list by itself; no refresh button is clicked between this line and the
    // checks.
    window->cbLOG_IPLUSER->setChecked(true);
    EXPECT_NE(window->quSession.FindField("LOG_IPLUSER"), nullptr);
    // The join must not drop sessions from the list: the window's own must still be there.
    EXPECT_TRUE(column("I_USERNAME").contains("SYSTEM"));
    window->cbActive->setChecked(true);
    EXPECT_FALSE(window->dbgSessInfo->isVisible());
    EXPECT_TRUE(window->mePrikaziSQL->isVisible());
    EXPECT_TRUE(window->quSession.Active());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(" | ").toStdString();
}

TEST_F(SistemTest, TheFiltersListWhatTheySay) {
    // With the window's own SYSTEM session these are all the users expected. The first case has no
    // empty name among them, so sessions without a user, such as the background processes, must
    // not be listed.
    Probe scott(*db, "SCOTT"), schmidt(*db, "SCHMIDT"), zula(*db, "ZULA");
    struct Case {
        QString upor, osUpor, prog;
        QStringList users; // the distinct users listed, sorted
    };
    // Case is ignored in both directions: "sco" finds SCOTT, and "probe" and "PROBE" find the same
    // program. The program filter also matches inside the name, as "probe" stands at the end of
    // db_session_probe. Filled filters apply together, and one that matches nothing gives an empty
    // list, not an error.
    const Case cases[] = {
        {"", "", "", {"SCHMIDT", "SCOTT", "SYSTEM", "ZULA"}},
        {"SC", "", "", {"SCHMIDT", "SCOTT"}},
        {"sco", "", "", {"SCOTT"}},
        {"", "", "probe", {"SCHMIDT", "SCOTT", "ZULA"}},
        {"Z", "", "PROBE", {"ZULA"}},
        {"", "NOBODY", "", {}},
    };
    for (const Case& c : cases) {
        window->edUpor->setText(c.upor);
        window->edOSUpor->setText(c.osUpor);
        window->edProg->setText(c.prog);
        window->btSession->click();
        QStringList users = column("I_USERNAME");
        // A user may have several sessions, and the order of the list is not the point here, so
        // both are taken out before comparing.
        users.removeDuplicates();
        users.sort();
        EXPECT_EQ(users, c.users) << (c.upor + "/" + c.osUpor + "/" + c.prog).toStdString();
    }
}

TEST_F(SistemTest, ATitleClickOrdersTheListAndTheOrderHoldsForLaterRefreshes) {
    // Started in an order that is not alphabetical, so that an unsorted list will hardly pass for
    // a sorted one.
    Probe scott(*db, "SCOTT"), zula(*db, "ZULA"), schmidt(*db, "SCHMIDT");
    // A known order other than the one expected later, so USERNAME can only come from the click.
    session.current.currSessionOrder = "SID";
    window->btSession->click();
    emit window->sbgSession->titleClick(window->quSession.FieldByName("I_USERNAME").Index());
    // The clicked field is I_USERNAME, but the order names the column USERNAME. It is kept in the
    // session's settings and not in the window, which is how a later refresh finds it.
    EXPECT_EQ(session.current.currSessionOrder, "USERNAME");
    window->btSession->click();
    const QStringList users = column("I_USERNAME");
    QStringList sorted = users;
    sorted.sort();
    EXPECT_EQ(users, sorted);
    // The order clause is the last line of the statement. Without an order that line stays but is
    // empty, as the end of this test checks, so code that replaces the last line does not cut into
    // the query.
    EXPECT_EQ(window->quSession.SQL.last(), "ORDER BY USERNAME");

    // A title that is no column name leaves the order as it was.
    emit window->sbgSession->titleClick(-1);
    EXPECT_EQ(session.current.currSessionOrder, "USERNAME");
    // No order at all.
    session.current.currSessionOrder.clear();
    window->btSession->click();
    EXPECT_EQ(window->quSession.SQL.last(), "");
}

TEST_F(SistemTest, ARefreshKeepsTheCurrentSession) {
    Probe a(*db, "SCOTT"), b(*db, "ZULA");
    const QString sid = sidOf("ZULA");
    window->btSession->click();
    locateSid(sid);
    Probe c(*db, "SCHMIDT"); // a new row before or after it
    // The current session has to be found again by its SID. A refresh that kept only the row
    // number would land on a neighbour as soon as the new session is listed before it.
    window->btSession->click();
    EXPECT_EQ(window->quSession.FieldByName("SID").AsString(), sid);
}

TEST_F(SistemTest, KillingTheCurrentSessionOfAnotherProgramWithoutASelection) {
    Probe victim(*db, "SCOTT");
    const QString sid = sidOf("SCOTT");
    window->btSession->click();
    locateSid(sid);
    // Locating may have selected the row. With the selection emptied, the button has to fall back
    // on the current row.
    selectRows({});
    ScopedDialogs dialogs;
    // Answers are queued before the click and used up in order, because the click returns only
    // after its dialogs are done. The closing message takes no answer but is recorded like the
    // question.
    dialogs->answer(zu::mrYes);
    window->btSessKillSess->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    // The killed program learns of it only at its next call, so it has to run something to show
    // ORA-00028.
    EXPECT_TRUE(victim.ask("Q select 1 from dual").contains("ORA-00028"));
}

TEST_F(SistemTest, KillingThreeSessionsWithOneFailingSaysSo) {
    Probe a(*db, "SCOTT"), b(*db, "SCHMIDT"), c(*db, "ZULA");
    const QString sa = sidOf("SCOTT"), sb = sidOf("SCHMIDT"), sc = sidOf("ZULA");
    window->btSession->click();
    // All three row numbers come from the same loaded list. A refresh between the calls could
    // shift the rows and select the wrong sessions.
    selectRows({locateSid(sa), locateSid(sb), locateSid(sc)});
    // Ended after the list was loaded, so its row is still there and still selected, but its kill
    // must fail.
    b.quit(); // its session is gone before the kill
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->cbImmediate->setChecked(false);
    window->btSessKillSess->click();
    // One question covers the whole selection, and one closing message counts the failures: 3
    // selected, 1 already gone, so "1 OF 3".
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL 3 SESSIONS?", "KILLING SESSION NOT COMPLETED",
                                             "1 OF 3 SESSIONS WERE NOT KILLED."}));
    // The failure of one kill must not stop the others, wherever it came in the order.
    EXPECT_TRUE(a.ask("Q select 1 from dual").contains("ORA-00028"));
    EXPECT_TRUE(c.ask("Q select 1 from dual").contains("ORA-00028"));
}

// Tells by the size of the server's trace file whether the session is traced, rather than trusting
// the window's messages.
TEST_F(SistemTest, TraceSwitchesOnAndOffForTheCurrentSession) {
    Probe a(*db, "ZULA");
    const QString sid = sidOf("ZULA");
    // The server writes the trace of a dedicated process into user_dump_dest under the instance
    // name and the number of the operating system process. With instance ABC and process 1234 the
    // file is abc_ora_1234.trc.
    zu::db::TOracleDataSet where(&session.osOracle);
    where.SQL = QStringList{"select p.spid, (select value from v$parameter where name='user_dump_dest') "
                            "from v$session s, v$process p where s.paddr = p.addr and s.sid = " +
                            sid};
    where.Open();
    const QString file =
        QDir(where.Fields(1).AsString())
            .absoluteFilePath(QString("%1_ora_%2.trc").arg(db->name().toLower(), where.Fields(0).AsString()));
    where.Close();
    window->btSession->click();
    locateSid(sid);
    ScopedDialogs dialogs;
    // Yes to switching on, Yes to switching off, and No to the second switching on.
    dialogs->answer(zu::mrYes).answer(zu::mrYes).answer(zu::mrNo);
    window->btTraceON->click();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt"), "DONE");
    // QFileInfo gives size 0 for a file that does not exist, so a size above 0 also shows that the
    // path was put together correctly. A new object is made for each reading, because one object
    // may keep the size it read first.
    const qint64 traced = QFileInfo(file).size();
    EXPECT_GT(traced, 0) << file.toStdString();
    window->btTraceOff->click();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt where id > 0"), "DONE");
    // Measured after one more statement and not right after the switch, so whatever the session
    // still writes at its first call is not counted. Only the statement after that has to leave
    // the size unchanged.
    const qint64 afterOff = QFileInfo(file).size();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt where id > 1"), "DONE");
    EXPECT_EQ(QFileInfo(file).size(), afterOff) << "still traced after off";
    window->btTraceON->click(); // answered No: nothing runs
    // The last question stands alone: after No there is no second "TRACE ACTIVATED".
    EXPECT_EQ(dialogs->texts(), (QStringList{"Vklop SLEDENJA?", "TRACE ACTIVATED", "Izklop SLEDENJA ?",
                                             "TRACE STOPED", "Vklop SLEDENJA?"}));
}

} // namespace

namespace {

TEST_F(SistemTest, TheLockPageShowsTheBlockerOfAWaitingWriterAndItsKillFreesTheWaiter) {
    // The holder is a session of this process: a killed session of another process lets its locks go only
    // at that program's next call.
    auto holder = db->logOn("ZULA");
    // The update stays uncommitted, and this session therefore holds the lock on row 1 until it is
    // killed.
    zu::db::TOracleQuery update(holder.get());
    update.SQL = QStringList{"update zula.lockt set naziv = 'drugi' where id = 1"};
    update.Execute();
    Probe waiter(*db, "ZULA");
    // Nobody waits yet: the heading row and one empty row.
    window->pcSistem->setCurrentWidget(window->tsLock);
    // The empty row has no items, and the loop below takes a missing item as the sign that nobody
    // waits.
    EXPECT_EQ(window->sgLock->rowCount(), 1);
    // Sent without waiting for the answer, as the statement blocks until the holder is killed. The
    // answer is read near the end of the test.
    waiter.send("X update zula.lockt set naziv = 'tretji' where id = 1");
    QElapsedTimer t;
    t.start();
    // The update needs some time to reach the server and block, so the page is refreshed until the
    // row fills or eight seconds have passed.
    while (window->sgLock->item(0, lkTable) == nullptr && t.elapsed() < 8000) {
        QTest::qWait(100);
        window->btLockRefresh->click();
    }
    // Has to end the test on failure, because cell() reads the items without checking for null.
    ASSERT_NE(window->sgLock->item(0, lkTable), nullptr) << "no waiting writer listed";
    auto cell = [&](int column) { return window->sgLock->item(0, column)->text(); };
    EXPECT_EQ(cell(lkUser), "ZULA");
    EXPECT_EQ(cell(lkTable), "LOCKT");
    EXPECT_EQ(cell(lkOwner), "ZULA");
    // The page gives the number of the holder, not of the waiter: killing it below is what lets
    // the waiter go on. sidOf() is no help here, as ZULA has two sessions.
    const QString sid = cell(lkConn);

    // The locked row as the monitor's session sees it (the holder's change is not committed).
    emit window->sgLock->cellClicked(0, 0);
    EXPECT_TRUE(window->paLock->isVisible());
    ASSERT_EQ(window->quShowLock.RecordCount(), 1);
    EXPECT_EQ(window->quShowLock.FieldByName("NAZIV").AsString(), "prvi");

    // Emitting cellClicked() by hand does not move the current cell, and the kill button needs one
    // to know which row is meant.
    window->sgLock->setCurrentCell(0, 0);
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->btLockKillSession->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    // The answer to the update sent above: one row changed, now that the lock is free.
    EXPECT_EQ(waiter.answer(), "DONE 1");
    // The holder's connection object still exists, but its session is dead, so its next statement
    // must raise an error.
    EXPECT_THROW(update.Execute(), zu::Error);
    // Takes the waiter's change back so that the row still reads 'prvi' for other tests.
    waiter.ask("ROLLBACK");
}

TEST_F(SistemTest, ARefreshThatFailsUnderItsTimerStopsItAfterOneMessage) {
    // The monitor's own session ends: every refresh fails from now on.
    auto other = db->logOn("SYSTEM");
    zu::db::TOracleDataSet own(&session.osOracle);
    // While this query runs its own session is ACTIVE, whereas the other SYSTEM session is idle.
    // The status therefore picks the window's session out of the two.
    own.SQL = QStringList{
        "select sid || ',' || serial# from v$session where username = 'SYSTEM' and status = 'ACTIVE'"};
    own.Open();
    const QString id = own.Fields(0).AsString();
    own.Close();
    zu::db::TOracleQuery kill(other.get());
    // The server wants the number and the serial number together, such as '12,345', which is the
    // form the query above builds.
    kill.SQL = QStringList{"ALTER SYSTEM KILL SESSION '" + id + "' IMMEDIATE"};
    kill.Execute();

    struct Case {
        QWidget* page;
        QCheckBox* autoRefresh;
        QSlider* interval;
        QTimer* timer;
    };
    const Case cases[] = {
        {window->tsLock, window->cbLock, window->trbarLock, window->tiLock},
        {window->tsAktTranSeje, window->pgAktTranSeje.autoRefresh, window->pgAktTranSeje.interval,
         window->pgAktTranSeje.timer},
        {window->tsAktTran, window->pgAktTran.autoRefresh, window->pgAktTran.interval,
         window->pgAktTran.timer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoRefresh->objectName().toStdString());
        ScopedDialogs dialogs;
        window->pcSistem->setCurrentWidget(c.page); // fails once, on entering
        c.interval->setValue(1);
        // Drops the message from entering the page, so that only those of the timer are counted.
        dialogs->clear();
        c.autoRefresh->setChecked(true);
        QTest::qWait(2500);
        // One message in two and a half seconds, not one per tick: the first failure has to stop
        // the timer.
        EXPECT_EQ(dialogs->calls().size(), 1u) << dialogs->texts().join(" | ").toStdString();
        // Both have to change: a box left checked over a stopped timer would tell the user that
        // the page still refreshes.
        EXPECT_FALSE(c.autoRefresh->isChecked());
        EXPECT_FALSE(c.timer->isActive());
    }
}

TEST_F(SistemTest, ADoubleClickOpensTheOpenCursorsOfTheSessionWithACaptionWrittenOnce) {
    // Takes ownership of each child the window hands out. It is declared before the window, so the
    // children outlive it.
    std::vector<std::unique_ptr<TKestorChild>> opened;
    TfmSistem sistem(session, [&](TKestorChild* child) {
        opened.emplace_back(child);
        return nullptr;
    });
    sistem.FormActivate();
    Probe zula(*db, "ZULA");
    sistem.btSession->click();
    const QString sid = sidOf("ZULA");
    ASSERT_TRUE(sistem.quSession.Locate("SID", zu::db::Value(sid.toLongLong())));
    // The signal carries an index of the model, so the row is the data set's record number less
    // one.
    emit sistem.sbgSession->doubleClicked(sistem.sbgSession->model()->index(sistem.quSession.RecNo() - 1, 0));
    // The next line reads the first element, so the test must stop if no child was opened.
    ASSERT_EQ(opened.size(), 1u);
    auto* cursors = qobject_cast<TfmOpenCur*>(opened[0].get());
    ASSERT_NE(cursors, nullptr);
    EXPECT_EQ(cursors->currSID, sid.toInt());
    EXPECT_EQ(cursors->currType, "OPEN");
    ScopedDialogs dialogs; // the list's own errors are not the point here
    cursors->FormActivate();
    // The second activation must not add the session to the caption again.
    cursors->FormActivate();
    EXPECT_EQ(cursors->windowTitle(), "Odprti kazalci    Session:" + sid);
    EXPECT_EQ(cursors->pages->currentWidget(), cursors->tsSession);

    // With "ALL" the session number plays no part: 0 is passed, the caption stays without a
    // session, and the page of all sessions is shown.
    TfmOpenCur all(session, {}, 0, "ALL");
    all.FormActivate();
    EXPECT_EQ(all.windowTitle(), "Open Cursors");
    EXPECT_EQ(all.pages->currentWidget(), all.tsAll);
}

TEST_F(SistemTest, TheListPagesShowTheLiveInstanceByTheirFilters) {
    Probe zula(*db, "ZULA");
    ScopedDialogs dialogs;
    struct Case {
        QWidget* page;
        std::function<void()> filter;
        zu::db::TOracleDataSet* list;
        QString column, expected; // every listed row's column begins with expected
    };
    const Case cases[] = {
        {window->tsHitRatio, [&] { window->edHitUser->setText("syst"); }, &window->quHitRatio, "USERNAME",
         "SYSTEM"},
        {window->tsParam, [&] { window->edParamIme->setText("user_dump"); }, &window->quParam, "NAME",
         "user_dump_dest"},
        {window->tsDict, [&] { window->edDict->setText("v$sess"); }, &window->quDict, "TABLENAME", "V$SESS"},
    };
    for (const Case& c : cases) {
        // Set before the page is entered, because entering it opens the list with the filter in
        // force; no refresh button is clicked.
        c.filter();
        window->pcSistem->setCurrentWidget(c.page);
        ASSERT_TRUE(c.list->Active()) << c.column.toStdString();
        // Without this check an empty list would pass the loop below without a single comparison.
        EXPECT_GT(c.list->RecordCount(), 0) << c.column.toStdString();
        for (c.list->First(); !c.list->Eof(); c.list->Next())
            EXPECT_TRUE(c.list->FieldByName(c.column).AsString().startsWith(c.expected))
                << c.list->FieldByName(c.column).AsString().toStdString();
        window->pcSistem->setCurrentWidget(window->tsSeje);
        EXPECT_FALSE(c.list->Active()) << "closed when the page is left";
    }
    // The dictionary's columns follow its current row.
    window->pcSistem->setCurrentWidget(window->tsDict);
    EXPECT_TRUE(window->quCol.Active());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(" | ").toStdString();
}

TEST_F(SistemTest, LeavingAUserFilterCopiesItToTheOtherTwo) {
    window->edHitUser->setText("ZULA");
    // Setting the text from code does not emit this signal, so the test emits it as leaving the
    // field would.
    emit window->edHitUser->editingFinished();
    EXPECT_EQ(window->edCursorsUpor->text(), "ZULA");
    EXPECT_EQ(window->edObjCacheUpor->text(), "ZULA");
}

TEST_F(SistemTest, ThePreviewOfADictionaryViewFetchesAsTheGridScrolls) {
    zu::db::TOracleDataSet count(&session.osOracle);
    count.SQL = QStringList{"select count(*) from dba_tab_columns"};
    count.Open();
    const int all = count.Fields(0).AsInteger();
    // The comparison below says something only if the view is large enough not to arrive in the
    // first fetch.
    ASSERT_GT(all, 100);
    TfmPregled preview(session);
    preview.openView("DBA_TAB_COLUMNS");
    EXPECT_EQ(preview.windowTitle(), "PREGLED");
    EXPECT_GT(preview.quPregled.RecordCount(), 0);
    // RecordCount() counts the rows fetched so far, so it stays below the full count until the
    // grid scrolls on.
    EXPECT_LT(preview.quPregled.RecordCount(), all) << "read at once";
    // Text that goes beyond a plain view name must be refused with an error and not opened as a
    // query.
    EXPECT_THROW(preview.openView("DICT where 1=1"), zu::Error);
}

TEST_F(SistemTest, TheSystemItemOpensTheWindow) {
    WindowRegistry windows;
    registerSessionWindows(windows);
    const WindowRegistry::Factory* make = windows.find("mnSistem");
    // An unknown name gives a null pointer, which must not be called.
    ASSERT_NE(make, nullptr);
    // The factory returns a plain pointer that now belongs to the caller.
    std::unique_ptr<TKestorChild> made((*make)(session, [](TKestorChild*) { return nullptr; }));
    EXPECT_NE(qobject_cast<TfmSistem*>(made.get()), nullptr);
}

// The values of a column of a grid's model, as shown, in row order.
QStringList shown(QAbstractItemModel* model, const QString& column) {
    // Looks the column up by its heading, ignoring case. If there is no such heading, the index
    // reaches the column count and the result is an empty list.
    int c = 0;
    while (c < model->columnCount() &&
           model->headerData(c, Qt::Horizontal).toString().compare(column, Qt::CaseInsensitive) != 0)
        ++c;
    QStringList out;
    if (c == model->columnCount()) return out;
    // The model loads its rows in portions as a view scrolls, so the rest has to be fetched before
    // rowCount() covers the whole list.
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString().trimmed();
    return out;
}

// Every value of a column of a data set, in list order.
QStringList values(zu::db::TOracleDataSet& ds, const QString& column) {
    // A closed data set gives an empty list. On an open one the current row ends up on the last
    // record, so callers go back with First() or Locate() before using it.
    QStringList out;
    if (!ds.Active()) return out;
    ds.Last();
    const int c = ds.FieldByName(column).Index();
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.value(r, c).AsString().trimmed();
    return out;
}

// Calls the condition at least once and then about every 50 ms, so it may have side effects such
// as clicking a refresh button. The wait runs the event loop, and the window's timers keep working
// meanwhile.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(50);
    }
    return true;
}

TEST_F(SistemTest, TheTransactionPagesShowAnotherProgramsTransactionWithItsStatementAndItsObjects) {
    Probe holder(*db, "ZULA"), waiter(*db, "ZULA");
    // A transaction that has ended leaves nothing behind.
    EXPECT_EQ(waiter.ask("X insert into zula.lockt2 values (1)"), "DONE 1");
    EXPECT_EQ(waiter.ask("ROLLBACK"), "DONE");
    // Compared literally with the memo. It is the holder's second statement, so the page has to
    // show the latest one and not the update before it.
    const QString statement = "insert into zula.lockt2 values (2)";
    EXPECT_EQ(holder.ask("X update zula.lockt set naziv = 'drugi' where id = 1"), "DONE 1");
    EXPECT_EQ(holder.ask("X " + statement), "DONE 1");
    waiter.send("X update zula.lockt set naziv = 'tretji' where id = 1");
    zu::db::TOracleDataSet who(&session.osOracle);
    // Asks for the session that owns the only open transaction, as sidOf() would find two sessions
    // of ZULA. The assertion on one row also confirms that the rolled back insert left none.
    who.SQL = QStringList{"select se.sid from v$session se, v$transaction tr where se.saddr = tr.ses_addr"};
    who.Open();
    ASSERT_EQ(who.RecordCount(), 1);
    const QString sid = who.Fields(0).AsString();
    who.Close();
    who.SQL = QStringList{"select count(*) from v$session where lockwait is not null"};
    // The data set keeps the rows it has read, so it is closed and opened again for each try.
    // Without this wait the pages could be checked before the second writer is blocked, and would
    // prove nothing about it.
    ASSERT_TRUE(waitUntil([&] {
        who.Close();
        who.Open();
        return who.Fields(0).AsInteger() == 1;
    })) << "the second writer does not wait";

    // By session: the holder, and its statement when its row is clicked.
    auto& bySession = window->pgAktTranSeje;
    window->pcSistem->setCurrentWidget(window->tsAktTranSeje);
    EXPECT_EQ(shown(bySession.grid->model(), "CONN"), QStringList{sid});
    EXPECT_EQ(shown(bySession.grid->model(), "USERNAME"), QStringList{"ZULA"});
    // Switched on first so that the check after the click can see that choosing a row switches it
    // off.
    bySession.autoRefresh->setChecked(true);
    emit bySession.grid->clicked(bySession.grid->model()->index(0, 0));
    EXPECT_TRUE(bySession.memo->isVisible());
    EXPECT_EQ(bySession.memo->toPlainText(), statement);
    EXPECT_FALSE(bySession.autoRefresh->isChecked());

    // By object: both tables it wrote, each the holder's; nothing of the waiter or of the ended transaction.
    auto& byObject = window->pgAktTran;
    window->pcSistem->setCurrentWidget(window->tsAktTran);
    QStringList objects = shown(byObject.grid->model(), "OBJECTNAME");
    objects.sort();
    EXPECT_EQ(objects, (QStringList{"LOCKT", "LOCKT2"}));
    // Two rows for one session, one per table written.
    EXPECT_EQ(shown(byObject.grid->model(), "CONN"), (QStringList{sid, sid}));
    emit byObject.grid->clicked(byObject.grid->model()->index(1, 0));
    EXPECT_EQ(byObject.memo->toPlainText(), statement);

    // Its kill frees the waiter once the holder's program calls again.
    byObject.grid->setCurrentIndex(byObject.grid->model()->index(0, 0));
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    byObject.kill->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    // The holder has to call before the waiter's answer is read, because its lock goes only with
    // this call. The other way round, answer() would run into its timeout.
    EXPECT_TRUE(holder.ask("Q select 1 from dual").contains("ORA-00028"));
    EXPECT_EQ(waiter.answer(), "DONE 1");
    EXPECT_EQ(waiter.ask("ROLLBACK"), "DONE");
}

TEST_F(SistemTest, TheOpenCursorsWindowListsTheStatementsThatBeginWithTheFilter) {
    auto zula = db->logOn("ZULA");
    // A mix of cases and a leading comment, to show that the filter compares from the first
    // character and ignores case. Sorted by character code, "/" comes before "S" and "S" before
    // "s", hence the reversed order in the expected lists.
    const QStringList texts = {"select 1 a from dual", "SELECT 2 b FROM dual",
                               "/* kazalec */ select 3 c from dual"};
    // The data sets are kept alive because destroying one would close its cursor, and the window
    // lists open cursors.
    std::vector<std::unique_ptr<zu::db::TOracleDataSet>> open;
    for (const QString& text : texts) {
        open.push_back(std::make_unique<zu::db::TOracleDataSet>(zula.get()));
        open.back()->SQL = QStringList{text};
        open.back()->Open();
    }
    const QString sid = sidOf("ZULA");
    TfmOpenCur cursors(session, {}, sid.toInt(), "OPEN");
    cursors.FormActivate();
    struct Case {
        QString filter;
        QStringList listed; // sorted
    };
    // "dual" occurs in all three statements but begins none of them, so nothing may be listed.
    const Case cases[] = {
        {"", {texts[2], texts[1], texts[0]}},
        {"sel", {texts[1], texts[0]}},
        {"SELECT 2", {texts[1]}},
        {"/* Kazalec", {texts[2]}},
        {"dual", {}},
    };
    for (const Case& c : cases) {
        cursors.edFilter->setText(c.filter);
        cursors.btRefresh->click();
        QStringList listed = values(cursors.quOpenCur, "SQL_TEXT");
        listed.sort();
        EXPECT_EQ(listed, c.listed) << c.filter.toStdString();
    }

    // All sessions: the counts per session add up to the total.
    TfmOpenCur all(session, {}, 0, "ALL");
    all.FormActivate();
    // Starts at -1, so that a session missing from the list can be told from one with a count of
    // 0.
    int sum = 0, ofZula = -1;
    // Both lists come from the same open data set without a refresh between them, so equal
    // positions belong to the same session.
    const QStringList sids = values(all.quAllOpen, "SID"), counts = values(all.quAllOpen, "COUNT(*)");
    for (int i = 0; i < sids.size(); ++i) {
        sum += counts[i].toInt();
        if (sids[i] == sid) ofZula = counts[i].toInt();
    }
    // Two statements, each of which may see the other's cursor or not.
    EXPECT_NEAR(all.edStevec->text().toInt(), sum, 1);
    EXPECT_EQ(ofZula, 3);
}

TEST_F(SistemTest, RemovingAJobAsksNamingItThenRunsOneBlock) {
    auto zula = db->logOn("ZULA");
    zu::db::TOracleQuery submit(zula.get());
    submit.SQL =
        QStringList{"begin dbms_job.submit(:job, 'null;', sysdate + 1, 'sysdate + 1'); commit; end;"};
    submit.DeclareVariable("job", zu::db::otInteger);
    submit.Execute();
    const QString job = submit.GetVariable("job").AsString();
    window->pcSistem->setCurrentWidget(window->tsJobs);
    EXPECT_EQ(window->btKillJob->text(), "&Končaj opravilo(REMOVE)");
    ASSERT_TRUE(window->quJobs.Locate("JOB", zu::db::Value(job.toLongLong())));

    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo).answer(zu::mrYes);
    window->btKillJob->click(); // No: the job stays
    EXPECT_TRUE(values(window->quJobs, "JOB").contains(job));
    // values() has moved to the last row, and the button removes the current job, so the job has
    // to be located again.
    ASSERT_TRUE(window->quJobs.Locate("JOB", zu::db::Value(job.toLongLong())));
    window->btKillJob->click();
    const QString question = "Odstranim opravilo " + job + " (null;)?";
    // The No leaves only its question behind, while the Yes is followed by the message.
    EXPECT_EQ(dialogs->texts(), (QStringList{question, question, job + " IS DELETED"}));
    EXPECT_FALSE(values(window->quJobs, "JOB").contains(job));

    // Both calls ran in one block, once.
    zu::db::TOracleDataSet area(&session.osOracle);
    area.SQL = QStringList{"select executions from v$sqlarea where sql_text = :t"};
    area.DeclareVariable("t", zu::db::otString);
    // Has to match the text sent by the window to the character. As the job's number is part of
    // it, no other job's block is found, and one execution shows that the No did not run it.
    area.SetVariable("t", "begin dbms_job.broken(" + job + ",true); dbms_job.remove(" + job + "); end;");
    area.Open();
    ASSERT_EQ(area.RecordCount(), 1);
    EXPECT_EQ(area.Fields(0).AsInteger(), 1);
}

TEST_F(SistemTest, TheJobsPageKillsTheSessionOfARunningJob) {
    auto zula = db->logOn("ZULA");
    zu::db::TOracleQuery submit(zula.get());
    submit.SQL = QStringList{
        "begin dbms_job.submit(:job, 'dbms_lock.sleep(20);', sysdate, 'sysdate + 1'); commit; end;"};
    submit.DeclareVariable("job", zu::db::otInteger);
    submit.Execute();
    const QString job = submit.GetVariable("job").AsString();
    window->pcSistem->setCurrentWidget(window->tsJobs);
    // The server starts a due job in its own time, so the page is refreshed until the grid of
    // running jobs appears. isHidden() asks for the grid's own state, whatever the state of its
    // parents.
    ASSERT_TRUE(waitUntil([&] {
        window->btRefreshJobs->click();
        return !window->dbgJobsRunning->isHidden();
    })) << "the job does not run";
    EXPECT_EQ(values(window->quJobsRunning, "JOB"), QStringList{job});
    window->quJobsRunning.First();
    const QString sid = window->quJobsRunning.FieldByName("SID").AsString();

    // The click decides what the button does: after one in the running jobs it kills the session,
    // after one in the job list below it removes the job again.
    emit window->dbgJobsRunning->clicked(window->dbgJobsRunning->model()->index(0, 0));
    EXPECT_EQ(window->btKillJob->text(), "Zaustavi delujoči process (KILL SESSION)");
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->btKillJob->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    // The session may stay listed for a while after its kill, so this too is polled.
    EXPECT_TRUE(waitUntil([&] {
        window->btRefreshJobs->click();
        return window->dbgJobsRunning->isHidden();
    })) << "the job's session still runs";
    emit window->DBGrid6->clicked(window->DBGrid6->model()->index(0, 0));
    EXPECT_EQ(window->btKillJob->text(), "&Končaj opravilo(REMOVE)");

    // Killing the session ends the run, not the job, which stays in the queue and would be started
    // again.
    zu::db::TOracleQuery remove(zula.get());
    remove.SQL = QStringList{"begin dbms_job.remove(" + job + "); commit; end;"};
    remove.Execute();
}

TEST_F(SistemTest, TheSqlAreaListsAnotherProgramsStatementByItsFilters) {
    Probe zula(*db, "ZULA");
    // The literal 42 is not used by the other tests, so no statement of theirs begins with this
    // text or adds to its executions.
    const QString text = "select count(*) from zula.lockt where id = 42";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zula.ask("Q " + text), "DONE");
    window->pcSistem->setCurrentWidget(window->tsSQLArea);
    // Both numbers are lower limits. Three executions pass a limit of 3 but not 4. One load in
    // three executions is 33 %, which passes 33 but not 34. Negative or unreadable input falls
    // back to 1 execution and 10 %, and both let the statement through.
    struct Case {
        QString text, exec, proc;
        bool listed;
    };
    // Loaded once, run three times: loads are 33 % of the executions.
    const Case cases[] = {
        {text, "3", "0", true},
        {text, "4", "0", false},
        {text, "-5", "0", true},  // 1
        {text, "abc", "0", true}, // 1
        {text, "3", "33", true},
        {text, "3", "34", false},
        {text, "3", "-1", true},  // 10 %
        {text, "3", "xyz", true}, // 10 %
        {"SELECT COUNT(*) FROM ZULA.LOCKT WHERE ID = 4", "3", "0", true},
        {"count(*)", "3", "0", false}, // from the beginning only
    };
    for (const Case& c : cases) {
        const std::string what = (c.text + " / " + c.exec + " / " + c.proc).toStdString();
        window->edSqlAreaText->setText(c.text);
        window->exSqlAreaExec->setText(c.exec);
        window->edSqlAreaProc->setText(c.proc);
        window->findChild<QPushButton*>("btSqlAreaRefresh")->click();
        const QStringList listed = values(window->quSQLArea, "SQL_TEXT_CEL");
        EXPECT_EQ(listed, c.listed ? QStringList{text} : QStringList{}) << what;
        if (!c.listed || listed.isEmpty()) continue;
        // The memo follows the current row, and values() has left the data set on its last one.
        window->quSQLArea.First();
        EXPECT_EQ(window->quSQLArea.FieldByName("EXEC").AsString().trimmed(), "3") << what;
        EXPECT_EQ(window->quSQLArea.FieldByName("LOADS").AsString().trimmed(), "1") << what;
        EXPECT_EQ(window->meSqlAreaText->toPlainText(), text) << what;
    }
}

TEST_F(SistemTest, TheCachePagesAndTheSchedulerShowTheLiveInstance) {
    auto system = db->logOn("SYSTEM");
    zu::db::TOracleQuery q(system.get());
    // The two FALSE values create the job disabled and keep it from being dropped after a run, so
    // it starts only through run_job below and is still listed afterwards.
    q.SQL =
        QStringList{"begin dbms_scheduler.create_job('SISTEM_PROBA', 'PLSQL_BLOCK', 'begin null; end;', 0, "
                    "null, 'FREQ=DAILY;INTERVAL=1', null, null, FALSE, FALSE, 'Preizkus'); end;"};
    q.Execute();
    q.SQL = QStringList{"begin dbms_scheduler.run_job('SISTEM_PROBA'); end;"};
    q.Execute();
    Probe zula(*db, "ZULA");
    // Brings LOCKT into the object cache for the second case.
    EXPECT_EQ(zula.ask("Q select count(*) from zula.lockt"), "DONE");
    ScopedDialogs dialogs;

    window->pcSistem->setCurrentWidget(window->tsCache);
    EXPECT_TRUE(values(window->quCache, "NAMESPACE").contains("SQL AREA"));

    window->pcSistem->setCurrentWidget(window->tsObjCache);
    struct Case {
        QString user, object, type;
        std::function<bool(const QString& owner, const QString& name, const QString& type)> row;
    };
    const Case cases[] = {
        {"", "", "ALL", [](const QString& owner, const QString&, const QString&) { return owner != "SYS"; }},
        {"ZULA", "LOCKT", "TABLE",
         [](const QString& owner, const QString& name, const QString& type) {
             return owner == "ZULA" && name.startsWith("LOCKT") && type == "TABLE";
         }},
    };
    for (const Case& c : cases) {
        window->edObjCacheUpor->setText(c.user);
        window->edObjCacheObjekt->setText(c.object);
        window->cbObjCache->setCurrentText(c.type);
        window->findChild<QPushButton*>("btObjCacheRefresh")->click();
        // Three passes over the same loaded list, so equal positions belong to the same object.
        const QStringList owners = values(window->quObjCache, "OWNER"),
                          names = values(window->quObjCache, "NAME"),
                          types = values(window->quObjCache, "TYPE");
        EXPECT_FALSE(owners.isEmpty()) << c.user.toStdString();
        for (int i = 0; i < owners.size(); ++i)
            EXPECT_TRUE(c.row(owners[i], names[i], types[i]))
                << (owners[i] + "." + names[i] + " " + types[i]).toStdString();
    }

    window->pcSistem->setCurrentWidget(window->tsScheduler);
    EXPECT_TRUE(values(window->quOpravila, "JOB_NAME").contains("SISTEM_PROBA"));
    ASSERT_TRUE(window->quOpravila.Locate("JOB_NAME", zu::db::Value(QString("SISTEM_PROBA"))));
    // The log follows the job located above. value(0) gives an empty string for an empty log, so a
    // missing entry fails the check without reading past the end.
    EXPECT_EQ(values(window->quOpravilaLog, "JOB_NAME").value(0), "SISTEM_PROBA");
    EXPECT_TRUE(window->quOpravilaVIzvajanju.Active());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(" | ").toStdString();
    // The instance is shared, so the job must not stay for other tests.
    q.SQL = QStringList{"begin dbms_scheduler.drop_job('SISTEM_PROBA'); end;"};
    q.Execute();
}

TEST_F(SistemTest, TheDetailsShowRatesPerSecondBetweenTwoRefreshes) {
    Probe zula(*db, "ZULA");
    const QString sid = sidOf("ZULA");
    window->btSession->click();
    locateSid(sid);
    auto* rate = window->findChild<QLineEdit*>("edConsistentGetsRate");
    ASSERT_NE(rate, nullptr);
    // A rate needs two readings of the same session; the one taken when the window opened, for
    // another session, must not serve as the first.
    EXPECT_EQ(rate->text(), "") << "no reading of this session before";
    const QStringList first = shown(window->dbgSessInfo->model(), "Session /s");
    // Joining an empty list would also give "", so the next check needs at least one row.
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.join(""), "");
    const double before = window->edConsistentGets->text().toDouble();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(zula.ask("Q select count(*) from zula.lockt where id > " + QString::number(i)), "DONE");
    // Sets a lower limit for the interval between the two readings, which the upper limit of the
    // rate relies on.
    QTest::qWait(300);
    window->btSession->click();
    const double seconds = t.elapsed() / 1000.0;
    EXPECT_EQ(window->quSession.FieldByName("SID").AsString(), sid);
    const double gets = window->edConsistentGets->text().toDouble() - before;
    ASSERT_GT(gets, 0);
    const double perSecond = rate->text().toDouble();
    // The reading's own interval lies within what the test measured around it.
    EXPECT_GE(perSecond, gets / (seconds + 0.5));
    EXPECT_LE(perSecond, gets / 0.3);
    const QStringList second = shown(window->dbgSessInfo->model(), "Session /s");
    EXPECT_FALSE(second.contains("")) << "a statistic without its rate";
    // All rates could be 0 and still be filled in; at least one has to show the work done in
    // between.
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const QString& r) { return r.toDouble() > 0; }));
}

TEST_F(SistemTest, ARefreshKeepsTheCurrentRowAtItsHeightAndTheScroll) {
    // Forty sessions make the list longer than the window, so there is something to scroll.
    std::vector<std::unique_ptr<zu::db::TOracleSession>> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(db->logOn("SCOTT"));
    window->resize(900, 600);
    // Ordered by SID, so that a refresh without new or ended sessions gives the same rows in the
    // same places.
    session.current.currSessionOrder = "SID";
    struct Case {
        QWidget* page;
        QTableView* grid;
        QPushButton* refresh;
        QString key;
    };
    const Case cases[] = {
        {window->tsSeje, window->sbgSession, window->btSession, "SID"},
        {window->tsDict, window->dbgDict, window->findChild<QPushButton*>("btDictRefresh"), "TABLENAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        window->pcSistem->setCurrentWidget(c.page);
        c.refresh->click();
        QAbstractItemModel* model = c.grid->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        const int visible = c.grid->viewport()->height() / c.grid->rowHeight(0);
        // Row 20 can stand at the top only if enough rows follow it to fill the view.
        ASSERT_GT(model->rowCount(), 20 + visible);
        c.grid->doItemsLayout(); // as shown on the screen by now
        c.grid->scrollTo(model->index(20, 0), QAbstractItemView::PositionAtTop);
        c.grid->setCurrentIndex(model->index(22, 0));
        const int top = c.grid->rowAt(0);
        ASSERT_GT(top, 0);
        // Kept along with the row number: the refresh has to restore the same record, not just the
        // same position.
        const QString key = shown(model, c.key).value(22);
        c.refresh->click();
        EXPECT_EQ(shown(c.grid->model(), c.key).value(c.grid->currentIndex().row()), key);
        EXPECT_EQ(c.grid->currentIndex().row(), 22);
        EXPECT_EQ(c.grid->rowAt(0), top);
    }
    // A session listed before the current one ends: the current one moves up a row and stays at its height.
    window->pcSistem->setCurrentWidget(window->tsSeje);
    window->btSession->click();
    const QAbstractItemModel* model = window->sbgSession->model();
    window->sbgSession->doItemsLayout();
    window->sbgSession->scrollTo(model->index(20, 0), QAbstractItemView::PositionAtTop);
    window->sbgSession->setCurrentIndex(model->index(22, 0));
    const int top = window->sbgSession->rowAt(0);
    const QString current = window->quSession.FieldByName("SID").AsString();
    // Ends one session above the current one, so the following rows move up by one. With row 20 at
    // the top and 22 current, the refresh must give 19 and 21: the same record, still two rows
    // below the top.
    many.front().reset();
    window->btSession->click();
    EXPECT_EQ(window->quSession.FieldByName("SID").AsString(), current);
    EXPECT_EQ(window->sbgSession->currentIndex().row(), 21);
    EXPECT_EQ(window->sbgSession->rowAt(0), top - 1);
}

} // namespace
