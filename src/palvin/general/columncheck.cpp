/*
 * Asks Oracle's data dictionary whether a table has a given column, with one count query for each
 * question. The constructor sets up the statement and its variables, prepare binds owner and
 * table, and exists binds the column and runs it. So prepare must come first, and its names hold
 * until it is called again.
 */
#include "palvin/general/columncheck.h"

namespace zu::palvin {

DictionaryColumnCheck::DictionaryColumnCheck(db::TOracleSession& session) : quDyn(&session) {
    quDyn.SQL = {QStringLiteral("select count(*) obstaja from dba_tab_columns where owner=:lastnik  and "
                                "table_name=:tabela and column_name=:kolona")};
    quDyn.DeclareVariable(QStringLiteral("lastnik"), db::otString);
    quDyn.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quDyn.DeclareVariable(QStringLiteral("kolona"), db::otString);
}

void DictionaryColumnCheck::prepare(const QString& owner, const QString& table) {
    m_owner = owner;
    m_table = table;
    quDyn.SetVariable(QStringLiteral("lastnik"), owner);
    quDyn.SetVariable(QStringLiteral("tabela"), table);
}

bool DictionaryColumnCheck::exists(const QString& column) {
    quDyn.Close();
    quDyn.SetVariable(QStringLiteral("kolona"), column);
    quDyn.Open();
    // Owner, table and column together name at most one row, so the count is 0 or 1. The
    // comparison is exact, and the dictionary keeps unquoted names in upper case.
    const bool found = quDyn.FieldByName(QStringLiteral("OBSTAJA")).AsInteger() == 1;
    quDyn.Close();
    return found;
}

QString DictionaryColumnCheck::missingText(const QString& column) const {
    return m_owner + u'.' + m_table + QStringLiteral("  polje: ") + column + QStringLiteral("  NE OBSTAJA!");
}

} // namespace zu::palvin
