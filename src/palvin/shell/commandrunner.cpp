/*
 * Executes the command list of an unattended run, once or once for each installation, and reports
 * the result as a RunOutcome. runCommandList obtains the lines and hands each one that applies to
 * execute, which logs on, runs a statement or passes a list to transferList and runTransfer. Two
 * kinds of trouble are kept apart: a failure is counted and the next line runs, while a stop ends
 * the list and the remaining installations. The connection fields, the installation scope and the
 * outcome are shared by these steps, so the order of the lines matters.
 */
#include "palvin/shell/commandrunner.h"

#include "db/core/display.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/shell/dezcontext.h"

#include <exception>

namespace zu::palvin {

void RunOutcome::add(const RunOutcome& other) {
    failures += other.failures;
    stopped = stopped || other.stopped;
    listUnreadable = listUnreadable || other.listUnreadable;
}

CommandRunner::CommandRunner(DezContext& context, const DatasetRegistry& registry, LogOn logOn)
    : m_context(context), m_registry(registry), m_logOn(std::move(logOn)) {}

void CommandRunner::fail(const QString& message) {
    ++m_outcome.failures;
    m_context.log.note(message);
}

// Only sets the flag and logs; it does not throw. The caller has to return by itself, and the
// loops check the flag.
void CommandRunner::stop(const QString& message) {
    m_outcome.stopped = true;
    m_context.log.note(message);
}

RunOutcome CommandRunner::runUnattended() {
    DezConnection& connection = m_context.connection;
    // CONNECT lines overwrite these three fields, so they are put back at the end. Only the fields
    // are restored; no new log-on happens here.
    const QString user = connection.currUser, server = connection.currServer,
                  password = connection.currPassword;
    RunOutcome total;
    if (m_context.scope.currMoreInstall) {
        for (const Installation& installation : m_context.scope.installations) {
            // connectCommand takes the server and some of the users from the scope, so the
            // installation has to be chosen before its list runs.
            m_context.scope.serveInstallation(installation);
            total.add(runCommandList());
            // Counted failures do not end the loop: the next installation still gets its turn.
            if (total.stopped || total.listUnreadable) break;
        }
    } else {
        total = runCommandList();
    }
    connection.currUser = user;
    connection.currServer = server;
    connection.currPassword = password;
    return total;
}

RunOutcome CommandRunner::runCommandList() {
    // Each list starts from zero; runUnattended adds up the returned copies.
    m_outcome = {};
    m_largeRBSwitchedOn = false;
    m_context.folders.p_replikacija = false;
    const CallParameters& params = m_context.parameters();
    QStringList list;
    if ((m_context.connection.connected() || params.any()) && !params.at(1).isEmpty()) {
        if (!params.isCommandFile()) {
            list << params.singleLine();
        } else {
            try {
                // An unreadable file returns before any command has run, so there is no rollback
                // segment to switch off on that way out.
                list = readCommandFile(localPath(params.commandFileName()));
            } catch (const Error& e) {
                m_outcome.listUnreadable = true;
                m_context.log.note(e.message());
                return m_outcome;
            }
            p_sourceBase = params.sourceBase();
            p_destBase = params.destBase();
            currInclude = params.include();
        }
    }
    for (const QString& text : list) {
        m_context.flags.pAutomatika = true;
        const std::optional<CommandLine> line = commandOf(text, currInclude);
        // Comments and conditional lines for other tags are passed over without a log entry or a
        // failure.
        if (!line) continue;
        if (!line->refused.isEmpty()) {
            // The line may be a CONNECT with a password, so its text is masked before it reaches
            // the log. A refused line counts as a failure and the list goes on.
            fail(QStringLiteral("Ukaz ni izveden, %1: %2").arg(line->refused, db::maskPasswords(text)));
            continue;
        }
        try {
            // An exception ends the list, whereas a command that merely reports failure is counted
            // and the next line runs.
            execute(*line);
        } catch (const Error& e) {
            stop(QStringLiteral("Izvajanje prekinjeno (%1): %2").arg(db::maskPasswords(text), e.message()));
        } catch (const std::exception& e) {
            stop(QStringLiteral("Izvajanje prekinjeno (%1): %2")
                     .arg(db::maskPasswords(text), QString::fromLocal8Bit(e.what())));
        }
        if (m_outcome.stopped) break;
    }
    // Reached after a stop as well, so a segment switched on by LARGERB does not stay on after the
    // list. The flag changes only when switching succeeded: if LARGERB OFF failed, it is tried
    // once more here.
    if (m_largeRBSwitchedOn && !m_context.activateLargeRB(false))
        fail(QStringLiteral("Velikega rollback segmenta ni bilo mogoče izklopiti."));
    return m_outcome;
}

void CommandRunner::execute(const CommandLine& line) {
    const QString& c = line.command;
    if (c == u"CONNECT") {
        connectCommand(line);
    } else if (c == u"LARGERB") {
        // Any word but OFF switches the segment on, even a missing one.
        const bool online = line.user != u"OFF";
        if (!m_context.activateLargeRB(online))
            ++m_outcome.failures;
        else
            m_largeRBSwitchedOn = online;
    } else if (c == u"REFRESH") {
        transferList(TransferKind::Refresh, line);
    } else if (c == u"PREPARE") {
        m_context.flags.p_autoPrepare = true;
        transferList(TransferKind::Prepare, line);
    } else if (c == u"SQL") {
        // The first and last characters are cut whatever they are, so the statement must stand
        // between quotes: "delete from t" with its quotes has 15 characters, and the 13 between
        // them are run.
        if (!m_context.connection.runSql(line.user.mid(1, line.user.size() - 2))) ++m_outcome.failures;
    } else if (c == u"REPLIKACIJA") {
        m_context.startReplication();
    } else if (!c.isEmpty() && !c.startsWith(u'/')) {
        // An unknown command is only noted and does not count as a failure. Empty commands and
        // those still beginning with '/', as under the include list ALL, pass silently.
        m_context.log.note(QStringLiteral("Neznan ukaz: ") + c);
    }
}

void CommandRunner::connectCommand(const CommandLine& line) {
    QString database = line.database;
    if (isPlaceholder(database)) {
        // A placeholder without a database stops the run before any connection field changes,
        // since later lines would otherwise work on the previous database.
        database = replacePlaceholder(database, p_sourceBase, p_destBase);
        if (database.isEmpty()) {
            stop(QStringLiteral("CONNECT: za %1 ni podane baze (klicni parameter %2).")
                     .arg(line.database,
                          line.database == u"XXXXXS" ? QStringLiteral("2") : QStringLiteral("3")));
            return;
        }
    }
    DezConnection& connection = m_context.connection;
    const InstallationScope& scope = m_context.scope;
    // connectGeslo gets the words of the line itself. A user or database left out then keeps its
    // current value in the fields below.
    connection.currPassword = connection.connectGeslo(database, line.user, line.password).geslo;
    if (!line.user.isEmpty()) connection.currUser = line.user;
    if (!database.isEmpty()) connection.currServer = database.toUpper();
    // With several installations the same list serves each one: the server named in the line gives
    // way to that of the current installation, and ZULA and RARIVE get its user and password.
    // Other users keep the password from connectGeslo.
    if (scope.currMoreInstall) {
        connection.currServer = scope.currInstanceAs;
        if (connection.currUser == u"ZULA") {
            connection.currUser = scope.currUserAsZula;
            connection.currPassword = scope.currPassAsZula;
        } else if (connection.currUser == u"RARIVE") {
            connection.currUser = scope.currUserAsRarive;
            connection.currPassword = scope.currPassAsRarive;
        }
    }
    const bool connected = m_logOn(connection.currUser, connection.currPassword, connection.currServer);
    // Called for a failed log-on too, before the run is stopped.
    if (afterConnect) afterConnect(connected);
    if (!connected)
        stop(QStringLiteral("CONNECT %1@%2 ni uspel; izvajanje je končano.")
                 .arg(connection.currUser, connection.currServer));
}

void CommandRunner::transferList(TransferKind kind, const CommandLine& line) {
    QString lost;
    std::vector<DatasetItem> items;
    if (kind == TransferKind::Refresh) {
        // The third word of the line is the path for every item: "/AB_REFRESH T1,T2 Dir" gives T1
        // and T2, both with "Dir". An unconditional line has no such word, so the path is empty.
        for (const QString& name : splitRefreshList(line.user, &lost))
            items.push_back({name, line.passwordAsTyped, {}});
    } else {
        for (const PrepareItem& item : splitPrepareList(line.user, &lost))
            items.push_back({item.name, line.passwordAsTyped, item.filter});
    }
    // What the cut drops may be a filter's closing quote or whole tables: none of the list runs.
    if (!lost.isEmpty()) {
        fail(QStringLiteral(
                 "%1: seznam je za prvim imenom daljši od 100 znakov; ukaz ni izveden (odvečno: %2)")
                 .arg(line.command, lost));
        return;
    }
    // After a stop the remaining items are still visited, but runTransfer returns at once for
    // them.
    for (const DatasetItem& item : items)
        runTransfer(kind, item);
}

void CommandRunner::runTransfer(TransferKind kind, const DatasetItem& item) {
    if (m_outcome.stopped) return;
    const TransferOperation* operation = m_registry.find(kind, item.name);
    const QString what =
        (kind == TransferKind::Refresh ? QStringLiteral("REFRESH ") : QStringLiteral("PREPARE ")) + item.name;
    // A name without a registered transfer is one failure; the other items of the list still run.
    if (!operation) {
        fail(what + QStringLiteral(": prenos ni na voljo."));
        return;
    }
    m_context.flags.pAutomatika = true;
    // However many errors a completed transfer reports, it adds one failure: with 7 errors,
    // failures grows by 1 and the 7 appears only in the log.
    const TransferResult result = (*operation)(m_context, item);
    // A transfer that could not do its work ends the run, as an error escaping it does: later lines may
    // rely on it (a refresh on the files a preparation was to write).
    if (!result.completed)
        stop(what + QStringLiteral(": prenos ni bil končan; izvajanje je končano."));
    else if (result.errors > 0)
        fail(what + QStringLiteral(": napak: %1.").arg(result.errors));
}

} // namespace zu::palvin
