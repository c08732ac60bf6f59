#pragma once

#include "db/core/value.h"

#include <QDateTime>
#include <QString>

namespace zu {
class XBaseText;
}
namespace zu::db {
class TOracleQuery;
}

namespace zu::palvin {

class DezContext;

// A field of the current record as the refresh reads it: right-trimmed, a memo field's whole text.
QString fieldText(XBaseText& dbf, const QString& name);
// A column of the current row as text, the way the preparation writes it, right-trimmed (a CHAR column's
// padding is no difference).
QString storedText(const db::TOracleQuery& query, const QString& column);
// An integer for a bind variable: NULL for an empty text; zu::Error for anything but an integer.
db::Value integerOrNull(const QString& text);
// An update that found no row did nothing: an error, not a success.
void requireRow(const db::TOracleQuery& statement);
// The source database's clock now (the point a preparation reads from).
QDateTime sourceTime(DezContext& context);

} // namespace zu::palvin
