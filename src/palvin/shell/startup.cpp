/*
 * Turns the call parameters into the steps of a start: how to log on, whether the command list
 * runs and with which exit code the program ends. The order is beforeLogOn, the window's log-on,
 * afterLogOn and, when that asks for it, runList. The steps hand their results on through the
 * shared DezContext, above all its connection, scope and flags; an exit code set on the way ends
 * the sequence.
 */
#include "palvin/shell/startup.h"

#include "ground/dialogs.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/paths.h"

#include <algorithm>

namespace zu::palvin {

StartUp::StartUp(DezContext& context, const DatasetRegistry& registry, bool personPresent)
    : m_context(context), m_registry(registry), m_personPresent(personPresent) {}

bool StartUp::unattended() const {
    const CallParameters& params = m_context.parameters();
    return params.isCommandFile() || (params.any() && !m_personPresent);
}

LogOnWay StartUp::prepareLogOn() {
    DezConnection& connection = m_context.connection;
    if (!m_context.scope.currMoreInstall) {
        // pautoG is used up here: it moves into p_autoConnect and is cleared, so it counts for one
        // log-on. In multi-installation mode both keep their values.
        connection.p_autoConnect = connection.pautoG;
        connection.pautoG = false;
    }
    return unattended() ? LogOnWay::AtOnce : LogOnWay::Dialog;
}

StartUp::BeforeLogOn StartUp::beforeLogOn() {
    DezContext& c = m_context;
    const CallParameters& params = c.parameters();
    BeforeLogOn before;
    // The folders this run uses: the settings', or those of call parameters 5 and 6.
    before.foldersMissing = !checkDirectories(c.folders.currSaveDir, c.folders.currDirLog);
    if (params.asksMultiInstall()) {
        c.scope.currMoreInstall = true;
        c.connection.p_autoConnect = true;
    }
    if (params.isCommandFile()) {
        // Set before the file is read, so the run already counts as unattended when reading fails.
        c.flags.pAutomatika = true;
        QStringList lines;
        try {
            lines = readCommandFile(localPath(params.commandFileName()));
        } catch (const Error& e) {
            c.log.note(e.message());
            // Exit code 3 stands for a command file that could not be read; 2 is used for failures
            // at or after the log-on.
            before.exitCode = 3;
            return before;
        }
        // The log-on comes from the first line that is not a comment or empty.
        const auto firstLine = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) {
            // A '#' marks a comment only in the first column; blanks are trimmed just for the test
            // for an empty line.
            return !l.trimmed().isEmpty() && !l.startsWith(u'#');
        });
        // A file without a usable line is parsed as an empty text. When the first command is not
        // CONNECT, the log-on uses what the connection already holds.
        const CommandLine first = parseCommandLine(firstLine == lines.cend() ? QString() : *firstLine);
        if (first.command == u"CONNECT") {
            // The placeholders already stand for their databases here, as in the CONNECT command itself.
            const QString database =
                replacePlaceholder(first.database, params.sourceBase(), params.destBase());
            DezConnection& connection = c.connection;
            connection.currUser = first.user;
            connection.currServer = database.toUpper();
            connection.currPassword = first.password;
            connection.p_autoConnect = true;
            connection.currPassword =
                connection.connectGeslo(connection.currServer, connection.currUser, first.password).geslo;
        }
    }
    // Must come after connectGeslo: outside multi-installation mode prepareLogOn replaces the
    // p_autoConnect set above with pautoG.
    before.logOn = prepareLogOn();
    return before;
}

StartUp::AfterLogOn StartUp::afterLogOn() {
    DezContext& c = m_context;
    const CallParameters& params = c.parameters();
    AfterLogOn after;
    if (!c.connection.connected()) {
        if (params.any())
            c.log.note(QStringLiteral("Prijava %1@%2 ni uspela; izvajanje je končano.")
                           .arg(c.connection.currUser, c.connection.currServer));
        // Without parameters a person gave up the first log-on, which is no failure: exit code 0.
        after.exitCode = params.any() ? 2 : 0;
        return after;
    }
    // The connected server now decides about multi-installation mode, whatever the call parameters
    // asked for. The log parameters are set afterwards, since the log's name depends on this mode.
    c.scope.currMoreInstall = aliJeVecInstacijNaTrenutniInstanci(c.connection.currServer);
    after.multiUser = c.scope.currMoreInstall;
    c.initLogParameters();
    if (params.any()) {
        c.scope.currUserIndex = -1;
        if (c.scope.currMoreInstall) {
            try {
                c.scope.readInstallations(c.log);
            } catch (const Error& e) {
                c.log.note(e.message());
                after.exitCode = 2;
                return after;
            }
        }
        after.runList = true;
    } else {
        try {
            c.scope.NapolniMUuser();
        } catch (const Error& e) {
            // In an interactive start this error is shown and the window stays usable.
            showMessage(e.message());
        }
        c.connection.p_autoConnect = true;
        c.flags.pAutomatika = false;
    }
    return after;
}

int StartUp::runList(const std::function<void(bool connected)>& afterConnect) {
    // Installed before the runner exists, so that its messages go to the log even when a person
    // answered the log-on dialog of a single-command call.
    RunLog::UnattendedScope scope(m_context.log);
    CommandRunner runner(m_context, m_registry,
                         [this](const QString& user, const QString& password, const QString& database) {
                             return m_context.logOnAtOnce(user, password, database);
                         });
    runner.afterConnect = afterConnect;
    RunOutcome outcome = runner.runUnattended();
    // An installation that could not be served is a failure of the run as well.
    outcome.failures += m_context.scope.skippedInstallations;
    return outcome.exitCode();
}

} // namespace zu::palvin
