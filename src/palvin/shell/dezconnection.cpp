/*
 * Runs the log-on and command-list work that needs the one Oracle session: choosing a password,
 * executing a statement and switching the large rollback segment. Statements go through a
 * temporary query on osOracle, and an Error from them becomes a message and false, so a caller can
 * count it and go on.
 */
#include "palvin/shell/dezconnection.h"

#include "db/core/display.h"
#include "db/oracle.h"
#include "ground/dialogs.h"
#include "ground/inifile.h"

namespace zu::palvin {

// The qualified call is needed: inside the class the plain name finds this member, not the free
// function with five parameters.
PasswordChoice DezConnection::connectGeslo(const QString& instanca, const QString& upor,
                                           const QString& sGeslo) {
    const PasswordChoice choice = palvin::connectGeslo(settingsFile(), instanca, upor, currPassword, sGeslo);
    pautoG = choice.automatic;
    return choice;
}

bool DezConnection::runSql(const QString& statement) {
    try {
        db::TOracleQuery quTemporary(&osOracle);
        quTemporary.SQL = QStringList{statement};
        quTemporary.Execute();
        return true;
    } catch (const Error& e) {
        showMessage(QStringLiteral("NAPAKA pri izvajanju: ") + db::maskPasswords(statement) + u'\n' +
                    e.message());
        return false;
    }
}

bool DezConnection::activateLargeRB(bool online, const QString& segment, bool announce) {
    const QString state = online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
    try {
        db::TOracleQuery quTemporary(&osOracle);
        quTemporary.SQL = QStringList{QStringLiteral("begin"),
                                      QStringLiteral("arda_util.activateLARGERB(:segment,:state);"),
                                      QStringLiteral("end;")};
        quTemporary.DeclareVariable(QStringLiteral("segment"), db::otString);
        quTemporary.DeclareVariable(QStringLiteral("state"), db::otString);
        quTemporary.SetVariable(QStringLiteral("segment"), segment);
        quTemporary.SetVariable(QStringLiteral("state"), state);
        quTemporary.Execute();
    } catch (const Error& e) {
        showMessage(QStringLiteral("ERROR ON PUTING LARGE RB ") + state + u'\n' + e.message());
        return false;
    }
    // Reached only after the block has run, so a failed switch leaves the flag at its former
    // state.
    largeRBOnline = online;
    if (announce) showMessage(QStringLiteral("LARGE RB is ") + state);
    return true;
}

} // namespace zu::palvin
