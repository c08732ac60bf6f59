/*
 * Throws ORA-06550 with the given PLS text, appending a second full ORA-06550 for the same
 * position when the statement was ignored.
 */
#include "db/embedded/oraerrors.h"

namespace zu::db::embedded {

void raisePls(int line, int column, const QString& pls, bool statementIgnored) {
    QString text = pls;
    if (statementIgnored)
        text +=
            u'\n' +
            oraError(ora::plsqlError, line, column, QStringLiteral("PL/SQL: Statement ignored")).message();
    throw oraError(ora::plsqlError, line, column, text);
}

} // namespace zu::db::embedded
