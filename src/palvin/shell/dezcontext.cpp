/*
 * Builds the run state from its parts and carries the few operations that need several of them.
 * Settings flow from the file into folders and connection at the start, and the log-on values flow
 * back when they are saved. The log-on itself is left to DezLogOn, which works on this object.
 */
#include "palvin/shell/dezcontext.h"

#include "db/oracle.h"
#include "ground/error.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "palvin/shell/dezlogon.h"

namespace zu::palvin {

// The parts are built in the order of their declaration: scope needs connection, and log needs
// folders, scope and flags. Moving a declaration changes that order.
DezContext::DezContext(CallParameters parameters)
    : scope(connection), log(folders, scope, flags), record(connection), tables(connection, folders),
      m_parameters(std::move(parameters)), m_logOn(std::make_unique<DezLogOn>(*this)) {
    // The settings come first, because the password is looked up by the server and user they
    // supply.
    loadSettings();
    if (folders.settings.savesPasswords())
        connection.currPassword = TKript::vzemiGeslo(connection.currServer, connection.currUser);
    folders.applyParameters(m_parameters);
}

// Defined here because unique_ptr needs the complete DezLogOn to delete it.
DezContext::~DezContext() = default;

void DezContext::loadSettings() {
    folders.load(settingsFile());
    connection.currUser = folders.settings.currUser;
    connection.currServer = folders.settings.currServer;
}

void DezContext::ShraniNastavitev() {
    folders.settings.currUser = connection.currUser;
    folders.settings.currServer = connection.currServer;
    IniFile ini = settingsFile();
    folders.settings.save(ini);
}

bool DezContext::logOnAtOnce(const QString& user, const QString& password, const QString& database) {
    return m_logOn->logOnAtOnce(user, password, database);
}

void DezContext::initLogParameters() {
    if (!connection.connected()) return;
    try {
        db::TOracleDataSet quDyn1(&connection.osOracle);
        quDyn1.SQL = QStringList{QStringLiteral("begin "),
                                 scope.zamenjave(QStringLiteral(" zula.pckLogParam.initParam('TAV'); ")),
                                 QStringLiteral("end; ")};
        quDyn1.Open();
        quDyn1.Close();
    } catch (const Error&) {
        // The application's log parameters are optional: a database without them refreshes as well.
    }
}

bool DezContext::activateLargeRB(bool online) {
    // The new state is announced only when the program was started without call parameters.
    return connection.activateLargeRB(online, folders.settings.currLargeRBName, !declRunParam());
}

void DezContext::startReplication() {
    folders.startReplication();
    record.loadLastRefreshes();
}

} // namespace zu::palvin
