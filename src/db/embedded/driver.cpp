#include "db/embedded/driver.h"

#include "db/embedded/connection.h"
#include "db/embedded/instance.h"
#include "db/error.h"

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
    if (file.isEmpty() || !QFileInfo::exists(file))
        throw EOracleError::ora(12154,
                                QStringLiteral("TNS:could not resolve the connect identifier specified"));
    if (p.password.isEmpty())
        throw EOracleError::ora(1005, QStringLiteral("null password given; logon denied"));
    std::shared_ptr<Instance> inst;
    try {
        inst = Instance::open(file, p.service.trimmed().toUpper());
    } catch (const EOracleError&) {
        throw;
    } catch (const zu::Error& e) {
        throw EOracleError::ora(1034, QStringLiteral("ORACLE not available (%1)").arg(e.message()));
    }
    const QString user = p.user.trimmed().toUpper();
    const bool sysdba = p.mode == driver::ConnectMode::SysDba;
    auto session = std::make_shared<EmbeddedSession>(inst, sysdba ? QStringLiteral("SYS") : user);
    const std::shared_ptr<const Catalog> cat = session->catalog();
    const UserInfo* u = cat->user(user);
    if (!u || passwordHash(u->salt, p.password) != u->hash) {
        session->logOff(false);
        throw EOracleError::ora(1017, QStringLiteral("invalid username/password; logon denied"));
    }
    if (u->locked) {
        session->logOff(false);
        throw EOracleError::ora(28000, QStringLiteral("the account is locked"));
    }
    if (sysdba && !u->sysdba) {
        session->logOff(false);
        throw EOracleError::ora(1031, QStringLiteral("insufficient privileges"));
    }
    if (!sysdba && user == u"SYS") {
        session->logOff(false);
        throw EOracleError::ora(28009, QStringLiteral("connection as SYS should be as SYSDBA or SYSOPER"));
    }
    session->start(*u);
    return std::make_unique<EmbeddedConnection>(std::move(session));
}

} // namespace zu::db::embedded
