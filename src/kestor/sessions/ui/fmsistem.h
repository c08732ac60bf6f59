#pragma once

#include "db/dataset.h"
#include "db/query.h"
#include "kestor/shell/kestorchild.h"

class QCheckBox;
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

    QTabWidget* pcSistem;
    QWidget* tsSeje;
    QWidget* tsEmpty;

    db::TOracleDataSet quSession;
    db::TOracleDataSet quSessInfo;
    db::TOracleDataSet quAllSessInfo;
    db::TOracleDataSet quActSQL;
    db::TOracleDataSet quProcess;
    db::TOracleQuery quDyn;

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
    void pageChanged(int index);
    void sessionRowChanged();
    void showSessionDetails(const QString& sid);
    void showCurrentStatement();
    void activeToggled();
    QString sessionValue(const QString& field) const;

    int m_lastPage = -1;
};

void registerSessionWindows(WindowRegistry& windows);

} // namespace zu::kestor
