#pragma once

#include <QString>
#include <QStringList>

namespace zu::db {

// Splits a script as SQL*Plus reads it: a statement ends with ";" at the end of a line, or with a line
// holding only "/". PL/SQL units (BEGIN, DECLARE, CREATE PACKAGE/FUNCTION/PROCEDURE/TRIGGER) end only at
// "/" and keep their final "END;". SQL*Plus commands (SET, PROMPT, SPOOL, REM ...) and comment lines
// between statements are left out; SQL statements lose their ";".
QStringList splitScript(const QString& text);

} // namespace zu::db
