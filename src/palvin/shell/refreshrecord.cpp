/*
 * Keeps the record of refreshes in arda_util.palvin: shranivPALVIN adds a row after a refresh, and
 * loadLastRefreshes reads back the latest error-free time of each kind. Both do nothing while
 * p_dezShrani is off, so the probe at log-on must have run before them. Rows written later reach
 * lastRefreshes only through another load.
 */
#include "palvin/shell/refreshrecord.h"

#include "db/oracle.h"
#include "palvin/shell/dezconnection.h"

namespace zu::palvin {

RefreshRecord::RefreshRecord(DezConnection& connection)
    : m_connection(connection), m_quPALVIN(&connection.osOracle) {
    // Only whether the table is there and readable: no row of it is read.
    m_quPALVIN.SQL = QStringList{QStringLiteral("select * from arda_util.palvin where 1 = 0")};
}

void RefreshRecord::loadLastRefreshes() {
    if (!p_dezShrani) return;
    lastRefreshes.clear();
    db::TOracleDataSet quDyn1(&m_connection.osOracle);
    // The maximum is taken on the dates and only then turned into text; as text, 31.01. would rank
    // above 01.02. Grouping gives one row per kind, so the lookup by kind meets no duplicates.
    quDyn1.SQL =
        QStringList{QStringLiteral("select vrstarfs,to_char(max(datumrfs),'DD.MM.YYYY HH24:MI') datumrfs"),
                    QStringLiteral("  from arda_util.palvin where napakerfs='N' group by vrstarfs")};
    quDyn1.Open();
    for (; !quDyn1.Eof(); quDyn1.Next())
        lastRefreshes.add(quDyn1.FieldByName(QStringLiteral("vrstarfs")).AsString(),
                          quDyn1.FieldByName(QStringLiteral("datumrfs")).AsString());
    quDyn1.Close();
}

void RefreshRecord::shranivPALVIN(const QString& vrsta, const QString& napaka, const QDateTime& datumrfs) {
    if (!p_dezShrani) return;
    QDateTime datum = datumrfs;
    if (datum.isValid()) {
        // Seconds are dropped, so 14:35:42 is stored as 14:35:00, the same precision as the server
        // time below.
        datum.setTime(QTime(datum.time().hour(), datum.time().minute()));
    } else {
        // Without a valid time the database clock is used, not that of this computer. A select
        // from dual returns one row, so no end test is needed.
        db::TOracleDataSet quDyn1(&m_connection.osOracle);
        quDyn1.SQL = QStringList{QStringLiteral(
            "select to_date(to_char(sysdate,'DD.MM.YYYY HH24:MI'),'DD.MM.YYYY HH24:MI') datum from dual  ")};
        quDyn1.Open();
        datum = quDyn1.FieldByName(QStringLiteral("datum")).AsDateTime();
        quDyn1.Close();
    }
    db::TOracleQuery quUpdatePalvin(&m_connection.osOracle);
    quUpdatePalvin.SQL = QStringList{QStringLiteral("insert into arda_util.palvin"),
                                     QStringLiteral("(datumrfs,user_dez,vrstarfs,napakerfs,izvajarfs)"),
                                     QStringLiteral("values"),
                                     QStringLiteral("(:datumrfs,:user_dez,:vrstarfs,:napakerfs,:izvajarfs)")};
    quUpdatePalvin.DeclareVariable(QStringLiteral("datumrfs"), db::otDate);
    quUpdatePalvin.DeclareVariable(QStringLiteral("user_dez"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("vrstarfs"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("napakerfs"), db::otString);
    quUpdatePalvin.DeclareVariable(QStringLiteral("izvajarfs"), db::otInteger);
    quUpdatePalvin.SetVariable(QStringLiteral("datumrfs"), datum);
    quUpdatePalvin.SetVariable(QStringLiteral("user_dez"), m_connection.currUser);
    quUpdatePalvin.SetVariable(QStringLiteral("vrstarfs"), vrsta);
    quUpdatePalvin.SetVariable(QStringLiteral("napakerfs"), napaka);
    quUpdatePalvin.SetVariable(QStringLiteral("izvajarfs"), uraKonec());
    quUpdatePalvin.Execute();
    // Commits the whole open transaction of the shared session, including changes made on it
    // before this insert.
    m_connection.osOracle.Commit();
}

} // namespace zu::palvin
