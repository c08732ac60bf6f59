/*
 * Creates empty DBF files from a column array or from the Oracle dictionary, opens files of the
 * save folder and hands field values to statements. generirajDBF builds the array and passes it to
 * createTableFromColumns, which writes through taDBF(0). openDatasetTable works on the table
 * object it is given. An Error from the DBF work of these helpers is shown and returned as false,
 * while one from the dictionary query reaches the caller.
 */
#include "palvin/shell/dbftables.h"

#include "db/oracle.h"
#include "ground/dialogs.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezconnection.h"
#include "palvin/shell/dezfolders.h"

namespace zu::palvin {

DbfTables::DbfTables(DezConnection& connection, const DezFolders& folders)
    : m_connection(connection), m_folders(folders) {
    for (int i = 0; i < 10; ++i)
        m_tables.push_back(std::make_unique<TXBase>());
}

DbfTables::~DbfTables() = default;

TXBase& DbfTables::taDBF(int index) {
    return *m_tables.at(size_t(index));
}

// Whatever taDBF(0) has open is closed first, so a caller must not be reading from it. The limit's
// own Error is caught below and ends as the message and false.
bool DbfTables::createTableFromColumns(const QString& fileName, const std::vector<tipDBFStruktura>& columns) {
    try {
        if (columns.size() > 128)
            throw Error(QStringLiteral("tabela ima %1 polj, datoteka DBF jih sprejme največ 128")
                            .arg(columns.size()));
        TXBase& table = taDBF(0);
        if (table.Active()) table.Close();
        return XBaseText(table).create(fileName, structureLines(columns));
    } catch (const Error& e) {
        showMessage(QStringLiteral("Neuspešno kreiranje tabele:") + fileName + u'\n' + e.message());
        return false;
    }
}

// The names are compared as given, and Oracle stores unquoted names in upper case. A table that is
// not found leaves a file with POPRAVI alone.
bool DbfTables::generirajDBF(const QString& upor, const QString& tabela) {
    std::vector<tipDBFStruktura> columns{{QStringLiteral("POPRAVI"), QStringLiteral("C"), 1, 0}};
    db::TOracleDataSet quCol(&m_connection.osOracle);
    quCol.ReadOnly = true;
    quCol.SQL =
        QStringList{QStringLiteral("select * from all_tab_columns where owner=:upor and table_name=:tabela"),
                    QStringLiteral("order by column_id")};
    quCol.DeclareVariable(QStringLiteral("upor"), db::otString);
    quCol.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quCol.SetVariable(QStringLiteral("upor"), upor);
    quCol.SetVariable(QStringLiteral("tabela"), tabela);
    quCol.Open();
    for (; !quCol.Eof(); quCol.Next()) {
        tipDBFStruktura c = prirediTip(quCol.FieldByName(QStringLiteral("data_type")).AsString(),
                                       int(quCol.FieldByName(QStringLiteral("data_precision")).AsInteger()),
                                       int(quCol.FieldByName(QStringLiteral("data_length")).AsInteger()),
                                       int(quCol.FieldByName(QStringLiteral("data_scale")).AsInteger()));
        c.polje = quCol.FieldByName(QStringLiteral("column_name")).AsString();
        columns.push_back(c);
    }
    quCol.Close();
    // This field is added behind the dictionary's columns and counts towards the limit: with
    // POPRAVI, 126 columns make exactly 128 fields.
    if (tabela == u"PR908CXR") columns.push_back({QStringLiteral("CODE_055"), QStringLiteral("C"), 10, 0});
    return createTableFromColumns(joinPath(m_folders.currSaveDir, tabela), columns);
}

bool DbfTables::openDatasetTable(TXBase& table, const QString& name, const QString& searchField) {
    try {
        if (table.Active()) table.Close();
        table.setFilename(joinPath(m_folders.currSaveDir, name));
        table.Open();
    } catch (const Error&) {
        showMessage(QStringLiteral("NE MOREM ODPRETI tabele: ") + name);
        return false;
    }
    if (!searchField.isEmpty()) {
        const QByteArray field = searchField.toUpper().toLatin1();
        // Field number 0 means that the file has no such field. The table stays open on this
        // return; the next call with it closes it first.
        if (table.GetFieldNumberFromName(std::string_view(field.constData(), size_t(field.size()))) == 0) {
            showMessage(QStringLiteral("NE MOREM KREIRATI indeksa: ") + name + QStringLiteral(" (") +
                        searchField + u')');
            return false;
        }
        table.setSearchField(std::string_view(field.constData(), size_t(field.size())));
    }
    table.GotoBOF();
    return true;
}

// One name addresses both the DBF field and the statement variable, so the two must be spelled
// alike.
void DbfTables::bindFieldOrNull(db::TOracleStatement& statement, TXBase& table, const QString& name) {
    const QString text = XBaseText(table).wholeMemo(name);
    statement.SetVariable(name, text.isEmpty() ? db::Value() : db::Value(text));
}

} // namespace zu::palvin
