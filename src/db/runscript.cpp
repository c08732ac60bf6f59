/*
 * Splits a script and executes its statements in order through one reused query object. It neither
 * commits nor rolls back, so after a failure the effects of earlier statements are left to the
 * session's transaction.
 */
#include "db/runscript.h"

#include "db/core/error.h"
#include "db/core/script.h"
#include "db/query.h"

namespace zu::db {

int runScript(TOracleSession& session, const QString& text, const QString& sourceName) {
    const QStringList statements = splitScript(text);
    TOracleQuery query(&session);
    int n = 0;
    for (const QString& statement : statements) {
        ++n;
        query.SQL = QStringList{statement};
        try {
            query.Execute();
        } catch (const EOracleError& e) {
            const QString where = sourceName.isEmpty()
                                      ? QStringLiteral("statement %1").arg(n)
                                      : QStringLiteral("%1, statement %2").arg(sourceName).arg(n);
            // The error code is kept for callers that test it. The three texts go in with one arg
            // call, so a "%2" inside Oracle's message is not taken for a placeholder.
            throw EOracleError(e.ErrorCode(),
                               QStringLiteral("%1\n(%2: %3)")
                                   .arg(e.message(), where, statement.section(u'\n', 0, 0).trimmed()));
        }
    }
    return n;
}

} // namespace zu::db
