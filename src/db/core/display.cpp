/*
 * Shows a statement to the person through one replaceable, process-wide hook, and supplies the
 * text helpers around it. showStatement passes the statement to the current hook, whose default
 * puts statementDisplayText into a message dialog. Masking is a separate step: nothing here calls
 * maskPasswords or isPasswordVariable, so the text must be masked before it is shown.
 */
#include "db/core/display.h"

#include "ground/dialogs.h"

#include <QRegularExpression>

namespace zu::db {

namespace {

StatementDisplayHook& hook() {
    static StatementDisplayHook h = [](const StatementDisplay& d) {
        zu::showMessage(statementDisplayText(d));
    };
    return h;
}

} // namespace

StatementDisplayHook setStatementDisplayHook(StatementDisplayHook h) {
    StatementDisplayHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

void showStatement(const StatementDisplay& display) {
    // An empty hook turns the display off.
    if (hook()) hook()(display);
}

QString statementDisplayText(const StatementDisplay& d) {
    QString text = d.sql;
    if (!d.variables.isEmpty()) {
        text += QStringLiteral("\n");
        for (const auto& [name, value] : d.variables)
            text += QStringLiteral("\n:%1 = %2").arg(name, value);
    }
    return text;
}

QString maskPasswords(const QString& sql) {
    // A quoted password is matched up to its closing quote, blanks included; an unquoted one ends
    // at the first blank. The keywords are captured apart so that they survive the replacement.
    static const QRegularExpression identified(QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|\S+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(identified, QStringLiteral("\\1********"));
    return out;
}

bool isPasswordVariable(const QString& name) {
    static const QRegularExpression re(QStringLiteral("PASSW|PSWD|PASS_|GESLO|PWD"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace zu::db
