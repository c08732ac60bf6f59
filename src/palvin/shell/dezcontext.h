#pragma once

#include "db/dataset.h"
#include "db/session.h"
#include "palvin/shell/commandlist.h"
#include "palvin/shell/dezsettings.h"
#include "palvin/shell/lastrefresh.h"
#include "palvin/shell/multiinstall.h"
#include "palvin/shell/runlog.h"
#include "palvin/shell/typemap.h"
#include "shared/logon.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zu {
class Dialogs;
class TXBase;
} // namespace zu

namespace zu::palvin {

// The run state of palvin and the operations that every transfer shares: what the main window owns and
// the transfers read and set. The window drives it; the command list and the page buttons reach the
// transfers through it.
class DezContext : public TPalvinConnectOpener {
public:
    explicit DezContext(CallParameters parameters = {});
    ~DezContext() override;
    DezContext(const DezContext&) = delete;
    DezContext& operator=(const DezContext&) = delete;

    // The program's one database connection.
    db::TOracleSession osOracle;
    bool connected() const;
    // Recording of refreshes in ARDA_UTIL.PALVIN: on when the log-on found the table.
    bool p_dezShrani = false;

    // What the log-on dialog reads and sets.
    db::TOracleSession& session() override { return osOracle; }
    QString user() const override { return currUser; }
    QString password() const override { return currPassword; }
    QString server() const override { return currServer; }
    void setUser(const QString& user) override { currUser = user; }
    void setPassword(const QString& password) override { currPassword = password; }
    void setServer(const QString& server) override { currServer = server; }
    bool autoConnect() const override { return p_autoConnect; }
    db::TOracleDataSet& quPALVIN() override { return m_quPALVIN; }
    void setDezShrani(bool on) override { p_dezShrani = on; }
    // The log-on of the connection dialog, run at once without showing it; true when connected.
    bool logOnAtOnce(const QString& user, const QString& password, const QString& database);

    // The ten DBF table objects taDBF (0) and taDBF1 to taDBF9.
    TXBase& taDBF(int index = 0);

    // Settings: the configured values, and the folders this run uses (replication and call parameters
    // change the latter only).
    DezSettings settings;
    QString currSaveDir;
    QString currDirLog;
    void loadSettings();
    void ShraniNastavitev() override;

    // The current or next log-on.
    QString currUser;
    QString currPassword;
    QString currServer;

    const CallParameters& parameters() const { return m_parameters; }
    bool declRunParam() const { return m_parameters.any(); }
    QString p_sourceBase;
    QString p_destBase;
    QString currInclude;
    QString currTabela;

    // Replication: switched on in the settings or by REPLIKACIJA for the rest of the run.
    bool p_replikacija = false;
    bool replicationOn() const { return p_replikacija || settings.currReplikacija; }

    // Multi-installation mode: the installation being served and the schemas that stand for ZULA and
    // RARIVE in every statement (zamenjave).
    bool currMoreInstall = false;
    QString currInstanceAs;
    QString currUserAsZula = QStringLiteral("ZULA");
    QString currPassAsZula;
    QString currUserAsRarive = QStringLiteral("RARIVE");
    QString currPassAsRarive;
    int currUserIndex = -1;
    std::vector<Installation> installations;
    int skippedInstallations = 0;
    void serveInstallation(const Installation& installation);
    // The installations of ARDA_UTIL.ARDA_INSTALATIONS; rows whose schema names are not plain identifiers
    // are reported and skipped.
    void readInstallations();
    // The schemas that stand for ZULA and RARIVE: the log-on user's row of the installations in
    // multi-installation mode, else ZULA and RARIVE.
    void NapolniMUuser();

    // Run flags.
    bool pAutomatika = false; // an unattended run is in progress: no message waits for a person
    bool pautoG = false;      // connectGeslo found a password
    bool p_autoConnect = false;
    bool pKonec = false; // stop request of the running transfer ("Prekini")
    bool p_autoPrepare = false;

    QString zamenjave(const QString& niz) const;

    // The application's log parameters with the tool's code (errors are ignored).
    void initLogParameters();
    // The large rollback segment switch; false (with the message) when it failed.
    bool largeRBOnline = false;
    bool activateLargeRB(bool online);
    // One statement of an SQL line; false (with the message) when it failed.
    bool runSql(const QString& statement);
    // REPLIKACIJA: replication folders and the last error-free refreshes.
    void startReplication();
    void loadLastRefreshes();
    // Records a refresh in ARDA_UTIL.PALVIN when recording is on; errors reach the caller. napaka: "N"
    // error-free (the last-refresh list takes only these), "D" errors or not all rows carried, "P" a check
    // that wrote nothing. datumrfs: the source's time the refreshed rows were read from; without it the
    // server's time now. Cut to the minute.
    void shranivPALVIN(const QString& vrsta, const QString& napaka, const QDateTime& datumrfs = {});

    // The triggers of a table switched off for a refresh in replication mode, and on again when the object
    // goes, also when the refresh failed. Owner and table must be plain identifiers.
    class TriggersOff {
    public:
        TriggersOff(DezContext& context, const QString& owner, const QString& table);
        ~TriggersOff();
        TriggersOff(const TriggersOff&) = delete;
        TriggersOff& operator=(const TriggersOff&) = delete;
        const QStringList& disabled() const { return m_disabled; }

    private:
        void switchTrigger(const QString& name, bool enable);
        void enableAgain();
        DezContext& m_context;
        QStringList m_disabled;
    };

    // Transfer helpers. generirajDBF: an empty DBF file in the save folder with POPRAVI and one field per
    // column of upor.tabela. createTableFromColumns: a DBF file from a column array.
    bool generirajDBF(const QString& upor, const QString& tabela);
    bool createTableFromColumns(const QString& fileName, const std::vector<tipDBFStruktura>& columns);
    // Opens name (".DBF" added without a '.') of the save folder, on its first record, with searchField
    // (when given) as search field; false, with the message, when either fails.
    bool openDatasetTable(TXBase& table, const QString& name, const QString& searchField = {});
    // The statement variable name := the field of the current record (a memo's whole text), NULL when empty.
    static void bindFieldOrNull(db::TOracleStatement& statement, TXBase& table, const QString& name);
    PasswordChoice connectGeslo(const QString& instanca, const QString& upor, const QString& sGeslo);

    // Log and notices. meDyn holds the lines that DajVLog appends to the log file.
    QStringList meDyn;
    QString logFile() const;
    bool DajVLog();
    // A notice: a message box in interactive runs, a line in the log (and on stderr) in unattended ones.
    void infoMessage(const QString& niz);
    // A line "DD.MM.YYYY HH:MM:SS  text" in the log file and on stderr.
    void note(const QString& text);
    // Installs, for its lifetime, the dialog seam of unattended runs: every text goes to note, every
    // question takes its safe answer.
    class UnattendedScope {
    public:
        explicit UnattendedScope(DezContext& context);
        ~UnattendedScope();
        UnattendedScope(const UnattendedScope&) = delete;
        UnattendedScope& operator=(const UnattendedScope&) = delete;

    private:
        std::unique_ptr<Dialogs> m_previous;
    };

    // The run clock and the last error-free refreshes (replication).
    RunClock clock;
    void uraStart() { clock.uraStart(); }
    int uraKonec() const { return clock.uraKonec(); }
    LastRefreshes lastRefreshes;
    QString najdizadnjiRefresh(const QString& vrsta) const { return lastRefreshes.najdizadnjiRefresh(vrsta); }

private:
    CallParameters m_parameters;
    db::TOracleDataSet m_quPALVIN;
    std::vector<std::unique_ptr<TXBase>> m_tables;
};

} // namespace zu::palvin
