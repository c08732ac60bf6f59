/*
 * Finds embedded instances by service name and logs users on to them. A logon resolves the name to
 * a file, opens the instance, creates a session and checks the account against that session's
 * catalog. Only a session that passes each check is started and handed to the connection;
 * otherwise it is logged off before the error is raised.
 */
#include "db/embedded/driver.h"

#include "db/embedded/connection.h"
#include "db/embedded/instance.h"
#include "db/embedded/oraerrors.h"

#include <QFileInfo>

namespace zu::db::embedded {

QStringList EmbeddedDriver::serviceNames() {
    return instanceNames(instancesFolder());
}

bool EmbeddedDriver::serves(const QString& service) {
    const QString file = instanceFile(instancesFolder(), service.trimmed());
    return !file.isEmpty() && QFileInfo::exists(file);
}

std::unique_ptr<driver::Connection> EmbeddedDriver::logOn(const driver::LogonParams& p) {
    const QString file = instanceFile(instancesFolder(), p.service.trimmed());
    if (file.isEmpty() || !QFileInfo::exists(file)) raiseOra(ora::cannotResolveService);
    if (p.password.isEmpty()) raiseOra(ora::nullPassword);
    std::shared_ptr<Instance> inst;
    try {
        inst = Instance::open(file, p.service.trimmed().toUpper());
    } catch (const EOracleError&) {
        // Oracle errors pass unchanged; other zu errors become notAvailable with their message.
        throw;
    } catch (const zu::Error& e) {
        raiseOra(ora::notAvailable, e.message());
    }
    const QString user = p.user.trimmed().toUpper();
    const bool sysdba = p.mode == driver::ConnectMode::SysDba;
    // A SYSDBA session runs as SYS, but the password and the sysdba flag checked below belong to
    // the named user.
    auto session = std::make_shared<EmbeddedSession>(inst, sysdba ? QStringLiteral("SYS") : user);
    const std::shared_ptr<const Catalog> cat = session->catalog();
    const UserInfo* u = cat->user(user);
    // An unknown user and a wrong password give the same error, and lock or expiry is reported
    // only after the password matched.
    if (!u || passwordHash(u->salt, p.password) != u->hash) {
        session->logOff(false);
        raiseOra(ora::invalidLogon);
    }
    if (u->locked) {
        session->logOff(false);
        raiseOra(ora::accountLocked);
    }
    if (u->expired && !sysdba) {
        session->logOff(false);
        raiseOra(ora::passwordExpired);
    }
    if (!sysdba && !cat->hasSystemPrivilege(user, QStringLiteral("CREATE SESSION"))) {
        session->logOff(false);
        raiseOra(ora::noCreateSession, user);
    }
    if (sysdba && !u->sysdba) {
        session->logOff(false);
        raiseOra(ora::insufficientPrivileges);
    }
    if (!sysdba && user == u"SYS") {
        session->logOff(false);
        raiseOra(ora::sysNeedsSysdba);
    }
    session->start(*u);
    return std::make_unique<EmbeddedConnection>(std::move(session));
}

} // namespace zu::db::embedded
