#pragma once

#include "palvin/shell/commandlist.h"
#include "palvin/shell/dbftables.h"
#include "palvin/shell/dezconnection.h"
#include "palvin/shell/dezfolders.h"
#include "palvin/shell/installationscope.h"
#include "palvin/shell/refreshrecord.h"
#include "palvin/shell/runflags.h"
#include "palvin/shell/runlog.h"

#include <memory>

namespace zu::palvin {

class DezLogOn;

// The run state of palvin: what every transfer receives. The parts each have one job, and a transfer takes
// what it needs of them (context.connection.osOracle, context.tables.openDatasetTable, context.log.note,
// context.record.shranivPALVIN ...); the few operations here cross the parts. The window drives it; the
// command list and the page buttons reach the transfers through it.
class DezContext {
public:
    explicit DezContext(CallParameters parameters = {});
    ~DezContext();
    DezContext(const DezContext&) = delete;
    DezContext& operator=(const DezContext&) = delete;

    DezConnection connection; // the database connection and the log-on values
    DezFolders folders;       // the settings and the folders of this run
    InstallationScope scope;  // multi-installation mode and the schema substitution
    RunFlags flags;           // unattended, stop request, the table in progress
    RunLog log;               // the log file and the notices
    RefreshRecord record;     // ARDA_UTIL.PALVIN, the run clock, the last refreshes
    DbfTables tables;         // taDBF to taDBF9 and the dataset file helpers

    const CallParameters& parameters() const { return m_parameters; }
    // The program was started with call parameters: the run is unattended.
    bool declRunParam() const { return m_parameters.any(); }

    // The settings file's values for the folders and the next log-on (loadSettings), and the settings with
    // the last log-on's user and database written back (ShraniNastavitev).
    void loadSettings();
    void ShraniNastavitev();

    // What the log-on dialog reads and sets.
    DezLogOn& logOn() { return *m_logOn; }
    // The log-on of the dialog, run at once without showing it; true when connected.
    bool logOnAtOnce(const QString& user, const QString& password, const QString& database);

    // The application's log parameters with the tool's code (errors are ignored).
    void initLogParameters();
    // The large rollback segment of the settings switched; false (with the message) when it failed.
    bool activateLargeRB(bool online);
    // REPLIKACIJA: the replication folders and the last error-free refreshes.
    void startReplication();

private:
    CallParameters m_parameters;
    std::unique_ptr<DezLogOn> m_logOn;
};

} // namespace zu::palvin
