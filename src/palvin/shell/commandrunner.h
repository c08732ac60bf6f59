#pragma once

#include "palvin/shell/commandlist.h"
#include "palvin/shell/datasetregistry.h"

#include <QString>
#include <functional>

namespace zu::palvin {

class DezContext;

// How an unattended run ended; exitCode() is the process's exit code. A failed record or statement, a
// refused line or a transfer this build lacks is counted and the list goes on; a transfer that could not
// do its work (its files, the connection, its structure, "Prekini") ends the run, as a failed log-on does.
struct RunOutcome {
    int failures = 0;            // commands that failed or transfers that counted errors; the run went on
    bool stopped = false;        // the run ended early: a log-on or a transfer failed, or an error escaped
    bool listUnreadable = false; // the command file could not be read: nothing ran

    int exitCode() const { return listUnreadable ? 3 : stopped ? 2 : failures > 0 ? 1 : 0; }
    void add(const RunOutcome& other);
};

// Executes the command list of an unattended run (runCommandList): CONNECT, LARGERB, REFRESH, PREPARE,
// SQL and REPLIKACIJA, the transfers through the dataset registry. Every message goes to the log; no
// line waits for a person.
class CommandRunner {
public:
    // The log-on of the connection dialog, run without showing it; true when connected afterwards.
    using LogOn = std::function<bool(const QString& user, const QString& password, const QString& database)>;

    CommandRunner(DezContext& context, const DatasetRegistry& registry, LogOn logOn);

    // Called after every CONNECT with the connected state (menus, caption).
    std::function<void(bool connected)> afterConnect;

    // One pass over the list (one installation).
    RunOutcome runCommandList();
    // The whole run: every installation in multi-installation mode, else one pass; the log-on fields are
    // restored afterwards.
    RunOutcome runUnattended();

private:
    void execute(const CommandLine& line);
    void connectCommand(const CommandLine& line);
    void transferList(TransferKind kind, const CommandLine& line);
    void runTransfer(TransferKind kind, const DatasetItem& item);
    void fail(const QString& message);
    void stop(const QString& message);

    DezContext& m_context;
    const DatasetRegistry& m_registry;
    LogOn m_logOn;
    RunOutcome m_outcome;
    bool m_largeRBSwitchedOn = false;
    // A command file's databases of the placeholders and its include list of conditional lines.
    QString p_sourceBase;
    QString p_destBase;
    QString currInclude;
};

} // namespace zu::palvin
