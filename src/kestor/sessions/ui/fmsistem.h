#pragma once

#include "db/dataset.h"
#include "db/query.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/shell/kestorchild.h"

#include <QElapsedTimer>
#include <functional>
#include <map>
#include <vector>

class QAbstractProxyModel;
class QCheckBox;
class QComboBox;
class QSlider;
class QTableView;
class QTableWidget;
class QTimer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace zu::kestor {

class TThemedDBGrid;
class WindowRegistry;

// "SQL ZURODUD": what the instance is doing, page by page, on the main window's session.
class TfmSistem : public TKestorChild {
    Q_OBJECT
public:
    TfmSistem(KestorSession& session, const OpenWindow& openWindow, QWidget* parent = nullptr);
    ~TfmSistem() override;

    void FormActivate() override;

    // Kills a session; the numbers are texts as the lists give them. Empty sid: nothing happens. With
    // confirm the person is asked first and told of the success. True when the session was killed.
    bool killSession(const QString& sid, const QString& serial, bool confirm);

    // Page "Seje".
    void refreshSessions();
    void orderByTitle(int column);
    void killSelectedSessions();
    void traceSession(bool on);

    // Pages "Transakcije - seje", "Transakcije - objekti" and "Zaklenjeno".
    void refreshTransactions(bool objects);
    void showTransactionStatement(bool objects, int row);
    void killTransactionSession(bool objects);
    void refreshLocks();
    void showLockedRow(int row);
    void killLockSession();
    // The text of a statement (V$SQLTEXT_WITH_NEWLINES), its pieces joined in order.
    QString statementText(const QString& hashValue);

    // The list pages: each is read when it becomes current and by its "&Osveži".
    void refreshListPage(QWidget* page);
    void killJob();
    // The three user filters take the text of the one just left.
    void setUserFilters(const QString& user);
    void showPreview(const QString& view);

    QTabWidget* pcSistem;
    QWidget* tsSeje;
    QWidget* tsEmpty;
    QWidget* tsAktTranSeje;
    QWidget* tsAktTran;
    QWidget* tsLock;

    db::TOracleDataSet quSession;
    db::TOracleDataSet quSessInfo;
    db::TOracleDataSet quAllSessInfo;
    db::TOracleDataSet quActSQL;
    db::TOracleDataSet quProcess;
    db::TOracleQuery quDyn;
    db::TOracleDataSet quTransakcijeSeje;
    db::TOracleDataSet quAktTran;
    db::TOracleDataSet quCurrSQL;
    db::TOracleQuery spShowLock;
    db::TOracleDataSet quShowLock;
    db::TOracleDataSet quLockSerial;
    db::TOracleDataSet quCursors, quJobs, quJobsRunning, quSQLArea, quCache, quHitRatio, quObjCache, quDict,
        quCol, quParam, quOpravila, quOpravilaLog, quOpravilaVIzvajanju;

    QWidget *tsCursors, *tsJobs, *tsSQLArea, *tsCache, *tsHitRatio, *tsObjCache, *tsDict, *tsParam,
        *tsScheduler;
    QLineEdit *edCursorsUpor, *edCursorsTekst, *edSqlAreaText, *exSqlAreaExec, *edSqlAreaProc, *edHitUser,
        *edHitProg, *edObjCacheUpor, *edObjCacheObjekt, *edDict, *edParamIme, *edParamVred;
    QComboBox* cbObjCache;
    QCheckBox *cbTabela, *cbKolone;
    QPushButton *Button1, *btRefreshJobs, *btKillJob;
    TThemedDBGrid *DBGrid6, *dbgJobsRunning, *dbgDict, *dbgCol;
    QPlainTextEdit* meSqlAreaText;
    bool p_killJob = false;

    // One transactions page.
    struct TransactionPage {
        QTableView* grid = nullptr;
        QPlainTextEdit* memo = nullptr;
        QPushButton* refresh = nullptr;
        QPushButton* kill = nullptr;
        QCheckBox* autoRefresh = nullptr;
        QSlider* interval = nullptr;
        QTimer* timer = nullptr;
    };
    TransactionPage
        pgAktTranSeje;         // meSQLTextSeje, btAktTranSejeRefresh, btKillSejeSession, cbAktTranSeje ...
    TransactionPage pgAktTran; // meSQLText, btAktTranRefresh, btKillSession, cbAktTran ...

    QTableWidget* sgLock;
    QWidget* paLock;
    TThemedDBGrid* dbgShowLock;
    TThemedDBGrid* dbgCurrSQL;
    QPushButton* btLockRefresh;
    QPushButton* btLockKillSession;
    QCheckBox* cbLock;
    QCheckBox* cbWait;
    QSlider* trbarLock;
    QTimer* tiLock;

    TThemedDBGrid* sbgSession;
    QLineEdit* edBlockGets;
    QLineEdit* edConsistentGets;
    QLineEdit* edPhysicalReads;
    QLineEdit* edBlockChanges;
    QLineEdit* edConsistentChanges;
    TThemedDBGrid* dbgSessInfo;
    QPlainTextEdit* mePrikaziSQL;
    QLineEdit* edUpor;
    QLineEdit* edOSUpor;
    QLineEdit* edProg;
    QPushButton* btSession;
    QCheckBox* cbActive;
    QCheckBox* cbLOG_IPLUSER;
    QPushButton* btSessKillSess;
    QCheckBox* cbImmediate;
    QPushButton* btTraceON;
    QPushButton* btTraceOff;
    QPushButton* btAnalyze;

private:
    QWidget* buildSessionsPage();
    QWidget* buildTransactionPage(bool objects);
    QWidget* buildLockPage();
    void buildListPages();
    struct ListPage {
        db::TOracleDataSet* main = nullptr; // closed when the page is left (none: kept open)
        std::function<void()> refresh;
        QTableView* grid = nullptr; // whose current row and scroll a refresh keeps
        QStringList keys;           // the columns that tell its rows apart
    };
    std::map<QWidget*, ListPage> m_lists;
    TransactionPage& transactionPage(bool objects) { return objects ? pgAktTran : pgAktTranSeje; }
    // A refresh run by a timer: a failure stops the automatic refresh after its one message.
    void timedRefresh(QCheckBox* autoRefresh, QTimer* timer, const std::function<void()>& refresh);
    void pageChanged(int index);
    void sessionRowChanged();
    void showSessionDetails(const QString& sid);
    void showCurrentStatement();
    void activeToggled();
    QString sessionValue(const QString& field) const;

    int m_lastPage = -1;
    bool m_refreshingSessions = false;
    // Rates of the session's statistics between two readings of its details.
    StatisticRates m_rates;
    QElapsedTimer m_clock;
    std::vector<QLineEdit*> m_rateEdits; // beside the five totals, in their order
    QAbstractProxyModel* m_rateColumn = nullptr;
};

void registerSessionWindows(WindowRegistry& windows);

} // namespace zu::kestor
