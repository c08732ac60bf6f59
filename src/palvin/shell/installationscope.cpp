/*
 * Decides which schemas stand for ZULA and RARIVE and keeps the list of installations to serve.
 * readInstallations fills the list, serveInstallation makes one entry current, and NapolniMUuser
 * instead finds the schemas from the user of the log-on. zamenjave then applies the current pair
 * to a statement, so the schemas must be set before any text is substituted.
 */
#include "palvin/shell/installationscope.h"

#include "db/identifier.h"
#include "db/oracle.h"
#include "palvin/shell/dezconnection.h"
#include "palvin/shell/runlog.h"
#include "palvin/shell/texthelpers.h"

namespace zu::palvin {

// The namespace is spelled out because this method hides the free function of the same name.
QString InstallationScope::zamenjave(const QString& niz) const {
    return palvin::zamenjave(niz, currUserAsZula, currUserAsRarive);
}

void InstallationScope::serveInstallation(const Installation& installation) {
    currUserIndex = installation.userIndex;
    currInstanceAs = installation.instance;
    currUserAsZula = installation.userZula;
    currPassAsZula = installation.passZula;
    currUserAsRarive = installation.userRarive;
    currPassAsRarive = installation.passRarive;
    // Only the server name changes here; a session already open is not moved to the new instance.
    m_connection.currServer = installation.instance;
}

void InstallationScope::NapolniMUuser() {
    // The defaults are set before the query, so a user without a row keeps ZULA and RARIVE instead
    // of the schemas served before.
    currInstanceAs = m_connection.currServer;
    currUserAsZula = QStringLiteral("ZULA");
    currUserAsRarive = QStringLiteral("RARIVE");
    if (!currMoreInstall) return;
    db::TOracleDataSet quDyn(&m_connection.osOracle);
    quDyn.SQL = QStringList{QStringLiteral("select * from ARDA_UTIL.ARDA_INSTALATIONS where userName=:upor")};
    quDyn.DeclareVariable(QStringLiteral("upor"), db::otString);
    quDyn.SetVariable(QStringLiteral("upor"), m_connection.currUser);
    quDyn.Open();
    if (!quDyn.Eof()) {
        currInstanceAs = quDyn.FieldByName(QStringLiteral("INSTANCE")).AsString();
        // Schema names become part of the statement text and cannot be bound as variables, hence
        // the check.
        currUserAsZula = db::checkedIdentifier(quDyn.FieldByName(QStringLiteral("USER_ZULA")).AsString(),
                                               QStringLiteral("USER_ZULA"));
        currUserAsRarive = db::checkedIdentifier(quDyn.FieldByName(QStringLiteral("USER_RARIVE")).AsString(),
                                                 QStringLiteral("USER_RARIVE"));
    }
    quDyn.Close();
}

void InstallationScope::readInstallations(RunLog& log) {
    // List and counter start afresh, so a repeated read does not add the same installations twice.
    installations.clear();
    skippedInstallations = 0;
    db::TOracleDataSet quDyn(&m_connection.osOracle);
    quDyn.SQL = QStringList{QStringLiteral("select * from ARDA_UTIL.ARDA_INSTALATIONS order by userIndex")};
    quDyn.Open();
    for (; !quDyn.Eof(); quDyn.Next()) {
        Installation i;
        i.userZula = quDyn.FieldByName(QStringLiteral("user_Zula")).AsString();
        i.passZula = quDyn.FieldByName(QStringLiteral("pass_Zula")).AsString();
        i.userRarive = quDyn.FieldByName(QStringLiteral("user_Rarive")).AsString();
        i.passRarive = quDyn.FieldByName(QStringLiteral("pass_Rarive")).AsString();
        i.instance = quDyn.FieldByName(QStringLiteral("instance")).AsString();
        i.userIndex = int(quDyn.FieldByName(QStringLiteral("userIndex")).AsInteger());
        i.scriptStatus = quDyn.FieldByName(QStringLiteral("LastScriptStatus")).AsString();
        if (!db::isPlainIdentifier(i.userZula, db::kLongIdentifier) ||
            !db::isPlainIdentifier(i.userRarive, db::kLongIdentifier)) {
            ++skippedInstallations;
            log.note(QStringLiteral("Instalacija %1 je izpuščena: neveljavno ime sheme (%2, %3).")
                         .arg(i.userIndex)
                         .arg(i.userZula, i.userRarive));
            continue;
        }
        installations.push_back(i);
    }
    quDyn.Close();
}

} // namespace zu::palvin
