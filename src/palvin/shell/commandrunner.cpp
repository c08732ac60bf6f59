#include "palvin/shell/commandrunner.h"

#include "db/display.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/paths.h"
#include "shared/error.h"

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
    m_context.note(message);
}

void CommandRunner::stop(const QString& message) {
    m_outcome.stopped = true;
    m_context.note(message);
}

RunOutcome CommandRunner::runUnattended() {
    const QString user = m_context.currUser, server = m_context.currServer, password = m_context.currPassword;
    RunOutcome total;
    if (m_context.currMoreInstall) {
        for (const Installation& installation : m_context.installations) {
            m_context.serveInstallation(installation);
            total.add(runCommandList());
            if (total.stopped || total.listUnreadable) break;
        }
    } else {
        total = runCommandList();
    }
    m_context.currUser = user;
    m_context.currServer = server;
    m_context.currPassword = password;
    return total;
}

RunOutcome CommandRunner::runCommandList() {
    m_outcome = {};
    m_largeRBSwitchedOn = false;
    m_context.p_replikacija = false;
    const CallParameters& params = m_context.parameters();
    QStringList list;
    if ((m_context.connected() || params.any()) && !params.at(1).isEmpty()) {
        if (!params.isCommandFile()) {
            list << params.singleLine();
        } else {
            try {
                list = readCommandFile(localPath(params.commandFileName()));
            } catch (const Error& e) {
                m_outcome.listUnreadable = true;
                m_context.note(e.message());
                return m_outcome;
            }
            m_context.p_sourceBase = params.sourceBase();
            m_context.p_destBase = params.destBase();
            m_context.currInclude = params.include();
        }
    }
    for (const QString& text : list) {
        m_context.pAutomatika = true;
        const std::optional<CommandLine> line = commandOf(text, m_context.currInclude);
        if (!line) continue;
        if (!line->refused.isEmpty()) {
            fail(QStringLiteral("Ukaz ni izveden, %1: %2").arg(line->refused, db::maskPasswords(text)));
            continue;
        }
        try {
            execute(*line);
        } catch (const Error& e) {
            stop(QStringLiteral("Izvajanje prekinjeno (%1): %2").arg(db::maskPasswords(text), e.message()));
        } catch (const std::exception& e) {
            stop(QStringLiteral("Izvajanje prekinjeno (%1): %2")
                     .arg(db::maskPasswords(text), QString::fromLocal8Bit(e.what())));
        }
        if (m_outcome.stopped) break;
    }
    if (m_largeRBSwitchedOn && !m_context.activateLargeRB(false))
        fail(QStringLiteral("Velikega rollback segmenta ni bilo mogoče izklopiti."));
    return m_outcome;
}

void CommandRunner::execute(const CommandLine& line) {
    const QString& c = line.command;
    if (c == u"CONNECT") {
        connectCommand(line);
    } else if (c == u"LARGERB") {
        const bool online = line.user != u"OFF";
        if (!m_context.activateLargeRB(online))
            ++m_outcome.failures;
        else
            m_largeRBSwitchedOn = online;
    } else if (c == u"REFRESH") {
        transferList(TransferKind::Refresh, line);
    } else if (c == u"PREPARE") {
        m_context.p_autoPrepare = true;
        transferList(TransferKind::Prepare, line);
    } else if (c == u"SQL") {
        if (!m_context.runSql(line.user.mid(1, line.user.size() - 2))) ++m_outcome.failures;
    } else if (c == u"REPLIKACIJA") {
        m_context.startReplication();
    } else if (!c.isEmpty() && !c.startsWith(u'/')) {
        m_context.note(QStringLiteral("Neznan ukaz: ") + c);
    }
}

void CommandRunner::connectCommand(const CommandLine& line) {
    QString database = line.database;
    if (isPlaceholder(database)) {
        database = replacePlaceholder(database, m_context.p_sourceBase, m_context.p_destBase);
        if (database.isEmpty()) {
            stop(QStringLiteral("CONNECT: za %1 ni podane baze (klicni parameter %2).")
                     .arg(line.database,
                          line.database == u"XXXXXS" ? QStringLiteral("2") : QStringLiteral("3")));
            return;
        }
    }
    m_context.currPassword = m_context.connectGeslo(database, line.user, line.password).geslo;
    if (!line.user.isEmpty()) m_context.currUser = line.user;
    if (!database.isEmpty()) m_context.currServer = database.toUpper();
    if (m_context.currMoreInstall) {
        m_context.currServer = m_context.currInstanceAs;
        if (m_context.currUser == u"ZULA") {
            m_context.currUser = m_context.currUserAsZula;
            m_context.currPassword = m_context.currPassAsZula;
        } else if (m_context.currUser == u"RARIVE") {
            m_context.currUser = m_context.currUserAsRarive;
            m_context.currPassword = m_context.currPassAsRarive;
        }
    }
    const bool connected = m_logOn(m_context.currUser, m_context.currPassword, m_context.currServer);
    if (afterConnect) afterConnect(connected);
    if (!connected)
        stop(QStringLiteral("CONNECT %1@%2 ni uspel; izvajanje je končano.")
                 .arg(m_context.currUser, m_context.currServer));
}

void CommandRunner::transferList(TransferKind kind, const CommandLine& line) {
    QString lost;
    std::vector<DatasetItem> items;
    if (kind == TransferKind::Refresh) {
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
    for (const DatasetItem& item : items)
        runTransfer(kind, item);
}

void CommandRunner::runTransfer(TransferKind kind, const DatasetItem& item) {
    if (m_outcome.stopped) return;
    const TransferOperation* operation = m_registry.find(kind, item.name);
    const QString what =
        (kind == TransferKind::Refresh ? QStringLiteral("REFRESH ") : QStringLiteral("PREPARE ")) + item.name;
    if (!operation) {
        fail(what + QStringLiteral(": prenos ni na voljo."));
        return;
    }
    m_context.pAutomatika = true;
    const TransferResult result = (*operation)(m_context, item);
    // A transfer that could not do its work ends the run, as an error escaping it does: later lines may
    // rely on it (a refresh on the files a preparation was to write).
    if (!result.completed)
        stop(what + QStringLiteral(": prenos ni bil končan; izvajanje je končano."));
    else if (result.errors > 0)
        fail(what + QStringLiteral(": napak: %1.").arg(result.errors));
}

} // namespace zu::palvin
