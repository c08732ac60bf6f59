#include "palvin/general/generalprepare.h"

#include "db/dataset.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/preparedfrom.h"
#include "shared/dialogs.h"
#include "shared/error.h"

#include <QFile>
#include <QRegularExpression>

namespace zu::palvin {

GeneralPreparation::GeneralPreparation(DezContext& context, const Struktura& structure)
    : m_context(context), m_structure(structure) {}

QString GeneralPreparation::replicationFilter(const QString& filter, const QString& time) {
    // The time comes from the bookkeeping table; only a date and time may reach the statement text.
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}( \\d{1,2}:\\d{2})?$"));
    if (!dateTime.match(time).hasMatch())
        throw Error(QStringLiteral("Čas zadnjega osveževanja '%1' ni datum.").arg(time));
    const QString condition =
        QStringLiteral(" datumipl>= to_date('") + time + QStringLiteral("','DD.MM.YYYY HH24:MI')");
    return filter.isEmpty() ? QStringLiteral(" where ") + condition
                            : filter + QStringLiteral(" and ") + condition;
}

bool GeneralPreparation::hasDatumipl() {
    DictionaryColumnCheck check(m_context.osOracle);
    const QString owner = m_structure.ownerPrefix().chopped(m_structure.ownerPrefix().isEmpty() ? 0 : 1);
    check.prepare((owner.isEmpty() ? m_context.currUser : owner).toUpper(),
                  m_structure.tableName().toUpper());
    return check.exists(QStringLiteral("DATUMIPL"));
}

QDateTime GeneralPreparation::sourceTime() {
    db::TOracleDataSet quDyn1(&m_context.osOracle);
    quDyn1.SQL = {QStringLiteral("select sysdate datum from dual")};
    quDyn1.Open();
    const QDateTime time = quDyn1.FieldByName(QStringLiteral("datum")).AsDateTime();
    quDyn1.Close();
    return time;
}

GeneralPreparation::Result GeneralPreparation::run(const QString& dbfPath, const QString& filter,
                                                   bool detail) {
    Result result;
    result.filter = filter;
    bool& stop = m_context.pKonec;
    stop = false;
    // A file never made by the editor is made here, as the editor would.
    if (TXBase::FindFile(TXBase::StandardDBFName(dbfPath)).isEmpty())
        m_context.createTableFromColumns(dbfPath, dbfFieldsOf(m_structure, !detail));
    TXBase taDBF;
    XBaseText dbf(taDBF);
    taDBF.setFilename(dbfPath);
    taDBF.Open();
    taDBF.DBFZap(0);

    if (m_context.p_replikacija && hasDatumipl())
        result.filter = replicationFilter(filter, m_context.najdizadnjiRefresh(m_structure.tabela.toUpper()));

    // The point the rows are read from, by the source's clock: a row changed after it is carried next time.
    const QDateTime from = sourceTime();
    db::TOracleDataSet quDyn(&m_context.osOracle);
    quDyn.QueryAllRecords = false;
    quDyn.FetchSize = 1000;
    quDyn.SQL = {QStringLiteral("select * from ") + m_structure.tabela + u' '};
    if (!result.filter.isEmpty()) quDyn.SQL << result.filter;
    quDyn.Open();

    struct Target {
        db::TField* source;
        int field;
        bool memo;
        bool date;
    };
    std::vector<Target> targets;
    for (const tipKolone& c : m_structure.aKolone) {
        const int field = taDBF.GetFieldNumberFromName(c.imePolja.toUpper().toStdString());
        targets.push_back({&quDyn.FieldByName(c.imePolja), field,
                           field > 0 && taDBF.GetFieldTypeChar(field) == 'M',
                           quDyn.FieldByName(c.imePolja).DataType() == db::ftDateTime});
    }
    const int popravi = detail ? 0 : taDBF.GetFieldNumberFromName("POPRAVI");
    while (!quDyn.Eof() && !stop) {
        taDBF.Insert();
        if (popravi > 0) taDBF.PutFieldByNumber(popravi, "*");
        for (const Target& t : targets) {
            if (t.field == 0) continue; // a column without its field is dropped
            QString value = t.source->AsString();
            if (value.isEmpty()) continue;
            if (t.date) {
                while (value.endsWith(u' '))
                    value.chop(1);
            }
            if (t.memo)
                dbf.setMemo(t.field, value);
            else
                dbf.setField(t.field, value);
        }
        taDBF.Post();
        quDyn.Next();
        ++result.rows;
        if (result.rows % 100 == 0 && onProgress) onProgress(result.rows);
    }
    result.stopped = stop;
    quDyn.Close();
    if (onProgress) onProgress(result.rows);
    taDBF.Close();
    if (!detail) writePreparedFrom(dbfPath, {from, !result.stopped});
    if (!m_context.pAutomatika) showMessage(QStringLiteral("PODATKI SO PRIPRAVLJENI"));
    return result;
}

} // namespace zu::palvin
