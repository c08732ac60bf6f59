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
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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
    Probe(const TestInstance& db, const QString& user) {
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
    }
    ~Probe() { quit(); }
    // The first line of the answer that ends a command (DONE ... or ERROR ...).
    QString ask(const QString& command) {
        send(command);
        return answer();
    }
    void send(const QString& command) {
        m_p.write((command + u'\n').toUtf8());
        m_p.waitForBytesWritten(5000);
    }
    QString answer() {
        for (;;) {
            const QString l = line();
            if (l.isEmpty() || l.startsWith(QLatin1String("DONE")) || l.startsWith(QLatin1String("ERROR")))
                return l;
        }
    }
    void quit() {
        if (m_p.state() != QProcess::Running) return;
        m_p.write("EXIT\n");
        if (!m_p.waitForFinished(10000)) m_p.kill();
    }

private:
    QString line() {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine())
            if (t.elapsed() > 20000 || !m_p.waitForReadyRead(1000)) {
                if (t.elapsed() > 20000 || m_p.state() != QProcess::Running) return {};
            }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
};

class SistemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts());
        db->run("create user SCOTT identified by test;\ngrant connect to SCOTT;\n"
                "create user SCHMIDT identified by test;\ngrant connect to SCHMIDT;\n"
                "create table zula.lockt (id number, naziv varchar2(20));\n"
                "insert into zula.lockt values (1, 'prvi');\ncommit;\n");
    }
    static void TearDownTestSuite() { db.reset(); }

    void SetUp() override {
        session.osOracle.LogonDatabase = db->name();
        session.osOracle.LogonUsername = QStringLiteral("SYSTEM");
        session.osOracle.LogonPassword = db->password();
        session.osOracle.ConnectAs = zu::db::caNormal;
        session.osOracle.LogOn();
        window = std::make_unique<TfmSistem>(session, [](TKestorChild*) { return nullptr; });
        window->show();
        window->FormActivate();
    }
    void TearDown() override { window.reset(); }

    // The session number of the only session of a user.
    QString sidOf(const QString& user) {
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
        ds.Last();
        for (int r = 1; r <= ds.RecordCount(); ++r)
            out << ds.value(r - 1, ds.FieldByName(name).Index()).AsString();
        return out;
    }
    // Makes the row of a session current; its row number (0-based).
    int locateSid(const QString& sid) {
        auto& ds = window->quSession;
        EXPECT_TRUE(ds.Locate("SID", zu::db::Value(sid.toLongLong()))) << sid.toStdString();
        return ds.RecNo() - 1;
    }
    // Selects these rows (as Ctrl+click does), and no others.
    void selectRows(const QList<int>& rows) {
        auto* sel = window->sbgSession->selectionModel();
        sel->clearSelection();
        for (int row : rows)
            sel->select(window->sbgSession->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static std::unique_ptr<TestInstance> db;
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
    EXPECT_EQ(window->quSession.FindField("LOG_IPLUSER"), nullptr);

    // "Prikaz userja" joins the application's log-on record; "Aktivni" swaps the statistics for the memo.
    ScopedDialogs dialogs;
    window->cbLOG_IPLUSER->setChecked(true);
    EXPECT_NE(window->quSession.FindField("LOG_IPLUSER"), nullptr);
    EXPECT_TRUE(column("I_USERNAME").contains("SYSTEM"));
    window->cbActive->setChecked(true);
    EXPECT_FALSE(window->dbgSessInfo->isVisible());
    EXPECT_TRUE(window->mePrikaziSQL->isVisible());
    EXPECT_TRUE(window->quSession.Active());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(" | ").toStdString();
}

TEST_F(SistemTest, TheFiltersListWhatTheySay) {
    Probe scott(*db, "SCOTT"), schmidt(*db, "SCHMIDT"), zula(*db, "ZULA");
    struct Case {
        QString upor, osUpor, prog;
        QStringList users; // the distinct users listed, sorted
    };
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
        users.removeDuplicates();
        users.sort();
        EXPECT_EQ(users, c.users) << (c.upor + "/" + c.osUpor + "/" + c.prog).toStdString();
    }
}

TEST_F(SistemTest, ATitleClickOrdersTheListAndTheOrderHoldsForLaterRefreshes) {
    Probe scott(*db, "SCOTT"), zula(*db, "ZULA"), schmidt(*db, "SCHMIDT");
    session.current.currSessionOrder = "SID";
    window->btSession->click();
    emit window->sbgSession->titleClick(window->quSession.FieldByName("I_USERNAME").Index());
    EXPECT_EQ(session.current.currSessionOrder, "USERNAME");
    window->btSession->click();
    const QStringList users = column("I_USERNAME");
    QStringList sorted = users;
    sorted.sort();
    EXPECT_EQ(users, sorted);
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
    window->btSession->click();
    EXPECT_EQ(window->quSession.FieldByName("SID").AsString(), sid);
}

TEST_F(SistemTest, KillingTheCurrentSessionOfAnotherProgramWithoutASelection) {
    Probe victim(*db, "SCOTT");
    const QString sid = sidOf("SCOTT");
    window->btSession->click();
    locateSid(sid);
    selectRows({});
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->btSessKillSess->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    EXPECT_TRUE(victim.ask("Q select 1 from dual").contains("ORA-00028"));
}

TEST_F(SistemTest, KillingThreeSessionsWithOneFailingSaysSo) {
    Probe a(*db, "SCOTT"), b(*db, "SCHMIDT"), c(*db, "ZULA");
    const QString sa = sidOf("SCOTT"), sb = sidOf("SCHMIDT"), sc = sidOf("ZULA");
    window->btSession->click();
    selectRows({locateSid(sa), locateSid(sb), locateSid(sc)});
    b.quit(); // its session is gone before the kill
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->cbImmediate->setChecked(false);
    window->btSessKillSess->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL 3 SESSIONS?", "KILLING SESSION NOT COMPLETED",
                                             "1 OF 3 SESSIONS WERE NOT KILLED."}));
    EXPECT_TRUE(a.ask("Q select 1 from dual").contains("ORA-00028"));
    EXPECT_TRUE(c.ask("Q select 1 from dual").contains("ORA-00028"));
}

TEST_F(SistemTest, TraceSwitchesOnAndOffForTheCurrentSession) {
    Probe a(*db, "ZULA");
    const QString sid = sidOf("ZULA");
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
    dialogs->answer(zu::mrYes).answer(zu::mrYes).answer(zu::mrNo);
    window->btTraceON->click();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt"), "DONE");
    const qint64 traced = QFileInfo(file).size();
    EXPECT_GT(traced, 0) << file.toStdString();
    window->btTraceOff->click();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt where id > 0"), "DONE");
    const qint64 afterOff = QFileInfo(file).size();
    EXPECT_EQ(a.ask("Q select count(*) from zula.lockt where id > 1"), "DONE");
    EXPECT_EQ(QFileInfo(file).size(), afterOff) << "still traced after off";
    window->btTraceON->click(); // answered No: nothing runs
    EXPECT_EQ(dialogs->texts(), (QStringList{"Vklop SLEDENJA?", "TRACE ACTIVATED", "Izklop SLEDENJA ?",
                                             "TRACE STOPED", "Vklop SLEDENJA?"}));
}

} // namespace

namespace {

TEST_F(SistemTest, TheLockPageShowsTheBlockerOfAWaitingWriterAndItsKillFreesTheWaiter) {
    // The holder is a session of this process: a killed session of another process lets its locks go only
    // at that program's next call.
    auto holder = db->logOn("ZULA");
    zu::db::TOracleQuery update(holder.get());
    update.SQL = QStringList{"update zula.lockt set naziv = 'drugi' where id = 1"};
    update.Execute();
    Probe waiter(*db, "ZULA");
    waiter.send("X update zula.lockt set naziv = 'tretji' where id = 1");
    window->pcSistem->setCurrentWidget(window->tsLock);
    EXPECT_EQ(window->sgLock->rowCount(), 1);
    QElapsedTimer t;
    t.start();
    while (window->sgLock->item(0, lkTable) == nullptr && t.elapsed() < 8000) {
        QTest::qWait(100);
        window->btLockRefresh->click();
    }
    ASSERT_NE(window->sgLock->item(0, lkTable), nullptr) << "no waiting writer listed";
    auto cell = [&](int column) { return window->sgLock->item(0, column)->text(); };
    EXPECT_EQ(cell(lkUser), "ZULA");
    EXPECT_EQ(cell(lkTable), "LOCKT");
    EXPECT_EQ(cell(lkOwner), "ZULA");
    const QString sid = cell(lkConn);

    // The locked row as the monitor's session sees it (the holder's change is not committed).
    emit window->sgLock->cellClicked(0, 0);
    EXPECT_TRUE(window->paLock->isVisible());
    ASSERT_EQ(window->quShowLock.RecordCount(), 1);
    EXPECT_EQ(window->quShowLock.FieldByName("NAZIV").AsString(), "prvi");

    window->sgLock->setCurrentCell(0, 0);
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrYes);
    window->btLockKillSession->click();
    EXPECT_EQ(dialogs->texts(), (QStringList{"KILL SESSION :" + sid, "SESSION WAS KILLED"}));
    EXPECT_EQ(waiter.answer(), "DONE 1");
    EXPECT_THROW(update.Execute(), zu::Error);
    waiter.ask("ROLLBACK");
}

TEST_F(SistemTest, ARefreshThatFailsUnderItsTimerStopsItAfterOneMessage) {
    window->pcSistem->setCurrentWidget(window->tsLock);
    window->trbarLock->setValue(1);
    // The monitor's own session ends: every refresh fails from now on.
    auto other = db->logOn("SYSTEM");
    zu::db::TOracleDataSet own(&session.osOracle);
    own.SQL = QStringList{
        "select sid || ',' || serial# from v$session where username = 'SYSTEM' and status = 'ACTIVE'"};
    own.Open();
    const QString id = own.Fields(0).AsString();
    own.Close();
    zu::db::TOracleQuery kill(other.get());
    kill.SQL = QStringList{"ALTER SYSTEM KILL SESSION '" + id + "' IMMEDIATE"};
    kill.Execute();

    ScopedDialogs dialogs;
    window->cbLock->setChecked(true);
    QTest::qWait(2500);
    EXPECT_EQ(dialogs->calls().size(), 1u) << dialogs->texts().join(" | ").toStdString();
    EXPECT_FALSE(window->cbLock->isChecked());
    EXPECT_FALSE(window->tiLock->isActive());
}

TEST_F(SistemTest, ADoubleClickOpensTheOpenCursorsOfTheSessionWithACaptionWrittenOnce) {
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
    emit sistem.sbgSession->doubleClicked(sistem.sbgSession->model()->index(sistem.quSession.RecNo() - 1, 0));
    ASSERT_EQ(opened.size(), 1u);
    auto* cursors = qobject_cast<TfmOpenCur*>(opened[0].get());
    ASSERT_NE(cursors, nullptr);
    EXPECT_EQ(cursors->currSID, sid.toInt());
    EXPECT_EQ(cursors->currType, "OPEN");
    ScopedDialogs dialogs; // the list's own errors are not the point here
    cursors->FormActivate();
    cursors->FormActivate();
    EXPECT_EQ(cursors->windowTitle(), "Odprti kazalci    Session:" + sid);
    EXPECT_EQ(cursors->pages->currentWidget(), cursors->tsSession);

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
        c.filter();
        window->pcSistem->setCurrentWidget(c.page);
        ASSERT_TRUE(c.list->Active()) << c.column.toStdString();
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
    emit window->edHitUser->editingFinished();
    EXPECT_EQ(window->edCursorsUpor->text(), "ZULA");
    EXPECT_EQ(window->edObjCacheUpor->text(), "ZULA");
}

TEST_F(SistemTest, ThePreviewOfADictionaryViewFetchesAsTheGridScrolls) {
    zu::db::TOracleDataSet count(&session.osOracle);
    count.SQL = QStringList{"select count(*) from dba_tab_columns"};
    count.Open();
    const int all = count.Fields(0).AsInteger();
    ASSERT_GT(all, 100);
    TfmPregled preview(session);
    preview.openView("DBA_TAB_COLUMNS");
    EXPECT_EQ(preview.windowTitle(), "PREGLED");
    EXPECT_GT(preview.quPregled.RecordCount(), 0);
    EXPECT_LT(preview.quPregled.RecordCount(), all) << "read at once";
    EXPECT_THROW(preview.openView("DICT where 1=1"), zu::Error);
}

TEST_F(SistemTest, TheSystemItemOpensTheWindow) {
    WindowRegistry windows;
    registerSessionWindows(windows);
    const WindowRegistry::Factory* make = windows.find("mnSistem");
    ASSERT_NE(make, nullptr);
    std::unique_ptr<TKestorChild> made((*make)(session, [](TKestorChild*) { return nullptr; }));
    EXPECT_NE(qobject_cast<TfmSistem*>(made.get()), nullptr);
}

} // namespace
