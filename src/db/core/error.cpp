/*
 * Writes and reads the ORA- prefix: code 942 gives "ORA-00942: " before the text, and codeOf turns
 * those five digits back into 942.
 */
#include "db/core/error.h"

namespace zu::db {

EOracleError EOracleError::ora(int code, const QString& text) {
    return EOracleError(code, QStringLiteral("ORA-%1: %2").arg(code, 5, 10, QChar(u'0')).arg(text));
}

int EOracleError::codeOf(const QString& message) {
    if (!message.startsWith(QLatin1String("ORA-")) || message.size() < 9) return 0;
    bool ok = false;
    const int code = message.mid(4, 5).toInt(&ok);
    return ok ? code : 0;
}

} // namespace zu::db
