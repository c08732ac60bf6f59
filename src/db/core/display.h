#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace zu::db {

// What the statement display shows before a statement runs: its text and its variables with their
// values as text ("NULL" for none). Passwords are already masked.
struct StatementDisplay {
    QString sql;
    QList<QPair<QString, QString>> variables;
};

using StatementDisplayHook = std::function<void(const StatementDisplay&)>;

// Replaces the display (the default shows the text through the program's message dialog) and returns
// the one it replaces.
StatementDisplayHook setStatementDisplayHook(StatementDisplayHook hook);
void showStatement(const StatementDisplay& display);
QString statementDisplayText(const StatementDisplay& display);

// The statement with every password replaced by asterisks (IDENTIFIED BY ..., password variables).
QString maskPasswords(const QString& sql);
bool isPasswordVariable(const QString& name);

} // namespace zu::db
