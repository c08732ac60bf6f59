/*
 * Cuts a script into statements line by line. Lines gather in a buffer until a terminator flushes
 * them as one statement; what the first line looks like decides whether a ";" may end it or only a
 * "/" can.
 */
#include "db/core/script.h"

#include <QRegularExpression>

namespace zu::db {

namespace {

bool isSqlPlusCommand(const QString& trimmed) {
    static const QRegularExpression re(
        QStringLiteral(
            R"(^(SET|PROMPT|SPOOL|EXIT|QUIT|WHENEVER|SHOW|DEFINE|UNDEFINE|COLUMN|COL|TTITLE|BTITLE|)"
            R"(PAUSE|ACCEPT|VARIABLE|PRINT|CLEAR|BREAK|COMPUTE|REM|REMARK|EXEC|EXECUTE|CONNECT|CONN)(\s|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return trimmed.startsWith(u'@') || re.match(trimmed).hasMatch();
}

bool startsBlock(const QString& trimmed) {
    static const QRegularExpression re(
        QStringLiteral(
            R"(^(BEGIN|DECLARE)\b|^CREATE\s+(OR\s+REPLACE\s+)?(PACKAGE|FUNCTION|PROCEDURE|TRIGGER|TYPE)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(trimmed).hasMatch();
}

} // namespace

QStringList splitScript(const QString& text) {
    QStringList out;
    QStringList buffer;
    bool block = false;
    auto flush = [&] {
        QString s = buffer.join(u'\n').trimmed();
        buffer.clear();
        // Repeated terminators go too: "select 1 from dual; ;" ends as "select 1 from dual". A
        // block keeps its last ";", which belongs to its END.
        if (!block)
            while (s.endsWith(u';'))
                s = s.chopped(1).trimmed();
        if (!s.isEmpty()) out << s;
        block = false;
    };
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : all.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (buffer.isEmpty()) {
            // Skipped only between statements; inside one, a line beginning with SET may be part
            // of an UPDATE.
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")) || isSqlPlusCommand(trimmed))
                continue;
            if (trimmed == u"/") continue; // a "/" after a statement that ended with ";"
            block = startsBlock(trimmed);
        }
        if (trimmed == u"/") {
            flush();
            continue;
        }
        buffer << line;
        if (!block && trimmed.endsWith(u';') && !trimmed.startsWith(QLatin1String("--"))) flush();
    }
    // The last statement needs no terminator.
    if (!buffer.isEmpty()) flush();
    return out;
}

} // namespace zu::db
