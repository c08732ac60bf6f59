#pragma once

#include "db/core/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace zu {
class XBaseText;
}
namespace zu::db {
class TOracleDataSet;
class TOracleQuery;
} // namespace zu::db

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
// The start of a preparation, before its files are made anew: the source's time, written beside the first
// file as incomplete until every row is written. A preparation that fails or is killed half way so never
// leaves the complete mark of an earlier one beside its partly written files.
QDateTime beginPreparation(DezContext& context, const QString& firstTable);

} // namespace zu::palvin

namespace zu {
class TXBase;
}

namespace zu::palvin {

// The records of a detail file by the value of one field (right-trimmed text), in file order. Read once,
// so that a parent without details, or details out of order, never hide those of a later parent.
class DetailRows {
public:
    DetailRows(TXBase& table, const QString& field);
    const std::vector<int>& of(const QString& key) const;

private:
    std::map<QString, std::vector<int>> m_rows;
};

// A new record (POPRAVI "*") with the named columns of the data set's current row as text; a value that
// its field cannot hold whole is noted in the log (what names the file). The number of such values.
int appendRecord(DezContext& context, TXBase& table, db::TOracleDataSet& rows, const QStringList& columns,
                 const QString& what);

// A list of integers as a filter accepts it ("5, 6,7"): the numbers, or zu::Error naming what is wrong.
std::vector<qint64> integerList(const QString& text, const QString& what);

} // namespace zu::palvin
