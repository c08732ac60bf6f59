/*
 * Turns database columns and xBase fields into the same text form, so that a preparation can write
 * rows to files and a refresh can compare and bind them again. On the way out, beginPreparation
 * marks the files incomplete and appendRecord copies one query row into one record. On the way
 * back, DetailRows indexes a detail file once by its parent's number, fieldText and storedText
 * deliver comparable text, and integerOrNull makes bind values of it. A missing field or column
 * raises an Error rather than passing as empty text.
 */
#include "palvin/datasets/datasettext.h"

#include "db/dataset.h"
#include "db/query.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/general/preparedfrom.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/typemap.h"

namespace zu::palvin {

namespace {

// Cuts blanks at the end only: "  AB  " becomes "  AB", and a text of blanks alone becomes empty.
QString trimRight(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    s.truncate(n);
    return s;
}

} // namespace

QString fieldText(XBaseText& dbf, const QString& name) {
    const QByteArray field = name.toLatin1();
    const int no =
        dbf.table().GetFieldNumberFromName(std::string_view(field.constData(), size_t(field.size())));
    // Field number 0 means that the table has no field of this name.
    if (no == 0) throw Error(QStringLiteral("V datoteki %1 ni polja %2").arg(dbf.table().Filename(), name));
    return dbf.table().GetFieldTypeChar(no) == 'M' ? dbf.wholeMemo(no) : trimRight(dbf.field(no));
}

QString storedText(const db::TOracleQuery& query, const QString& column) {
    const int index = query.FieldIndex(column);
    if (index < 0) throw Error(QStringLiteral("Poizvedba nima stolpca %1").arg(column));
    return trimRight(dbfValueText(query.Field(index)));
}

// " 42 " gives 42, blanks alone give NULL, and "4.5" throws.
db::Value integerOrNull(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(t));
    return v;
}

void requireRow(const db::TOracleQuery& statement) {
    if (statement.RowsProcessed() == 0)
        throw Error(QStringLiteral("Vrstice, ki jo je našlo iskanje, ni več v tabeli; nič ni popravljeno."));
}

QDateTime sourceTime(DezContext& context) {
    db::TOracleDataSet quDyn1(&context.connection.osOracle);
    quDyn1.SQL = {QStringLiteral("select sysdate datum from dual")};
    quDyn1.Open();
    const QDateTime time = quDyn1.FieldByName(QStringLiteral("datum")).AsDateTime();
    quDyn1.Close();
    return time;
}

QDateTime beginPreparation(DezContext& context, const QString& firstTable) {
    // The clock is read before any row, so a change made while the rows are being copied is later
    // than the recorded time.
    const QDateTime from = sourceTime(context);
    writePreparedFrom(joinPath(context.folders.currSaveDir, firstTable), {from, false});
    return from;
}

// With "12" in records 1 and 4 and "7" in record 2, the key "12" holds {1, 4}. The table is left
// at its first record.
DetailRows::DetailRows(TXBase& table, const QString& field) {
    XBaseText dbf(table);
    for (table.GotoBOF(); !table.Eof(); table.GotoNext())
        m_rows[fieldText(dbf, field).trimmed()].push_back(table.Recno());
    table.GotoBOF();
}

const std::vector<int>& DetailRows::of(const QString& key) const {
    // One shared empty list lets of() return a reference for an unknown key too.
    static const std::vector<int> none;
    const auto it = m_rows.find(key.trimmed());
    return it == m_rows.end() ? none : it->second;
}

int appendRecord(DezContext& context, TXBase& table, db::TOracleDataSet& rows, const QStringList& columns,
                 const QString& what) {
    XBaseText dbf(table);
    table.Insert();
    dbf.setField(QStringLiteral("POPRAVI"), QStringLiteral("*"));
    int cut = 0;
    for (const QString& column : columns) {
        const QString value = dbfValueText(rows.FieldByName(column).AsValue());
        // An empty value leaves the field as the insert made it.
        if (value.isEmpty()) continue;
        const QByteArray name = column.toLatin1();
        const int field =
            table.GetFieldNumberFromName(std::string_view(name.constData(), size_t(name.size())));
        if (field == 0)
            throw Error(QStringLiteral("V datoteki %1 ni polja %2").arg(table.Filename(), column));
        if (table.GetFieldTypeChar(field) == 'M') {
            dbf.setMemo(field, value);
        } else if (!dbf.setField(field, value)) {
            // The shortened value stays in the record; the caller learns of it by the count and
            // the log.
            ++cut;
            context.log.note(QStringLiteral("%1: vrednost polja %2 je skrajšana na %3 znakov.")
                                 .arg(what, column)
                                 .arg(table.GetFieldSize(field)));
        }
    }
    table.Post();
    return cut;
}

std::vector<qint64> integerList(const QString& text, const QString& what) {
    std::vector<qint64> numbers;
    // An empty item is an error too: "5,,6" and an empty text both throw, while "5, 6,7" gives 5,
    // 6 and 7.
    for (const QString& item : text.split(u',')) {
        bool ok = false;
        const qint64 n = item.trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(
                QStringLiteral("%1: '%2' ni celo število (dovoljen je seznam števil, ločenih z vejico).")
                    .arg(what, item.trimmed()));
        numbers.push_back(n);
    }
    return numbers;
}

} // namespace zu::palvin
