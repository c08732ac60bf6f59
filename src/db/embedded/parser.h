#pragma once

#include "db/embedded/ast.h"

namespace zu::db::embedded {

// Parses one Oracle statement (SQL without a trailing ";", or an anonymous block ending in "END;").
// Raises EOracleError with Oracle's code and wording for malformed text.
ast::Statement parseStatement(const QString& text);

// An expression's text as Oracle labels an unnamed result column: blanks dropped and letters upper-cased
// outside quotes.
QString labelOf(QStringView text);

} // namespace zu::db::embedded
