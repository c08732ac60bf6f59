#pragma once

#include "palvin/shell/typemap.h"

#include <QString>
#include <memory>
#include <vector>

namespace zu {
class TXBase;
}
namespace zu::db {
class TOracleStatement;
}

namespace zu::palvin {

class DezConnection;
class DezFolders;

// The ten DBF table objects taDBF (0) and taDBF1 to taDBF9, and the helpers that make and open a dataset's
// files in the save folder.
class DbfTables {
public:
    DbfTables(DezConnection& connection, const DezFolders& folders);
    ~DbfTables();
    DbfTables(const DbfTables&) = delete;
    DbfTables& operator=(const DbfTables&) = delete;

    TXBase& taDBF(int index = 0);

    // generirajDBF: an empty DBF file in the save folder with POPRAVI and one field per column of
    // upor.tabela. createTableFromColumns: a DBF file from a column array (through taDBF). Both false, with
    // the message, when the file could not be made.
    bool generirajDBF(const QString& upor, const QString& tabela);
    bool createTableFromColumns(const QString& fileName, const std::vector<tipDBFStruktura>& columns);
    // Opens name (".DBF" added without a '.') of the save folder, on its first record, with searchField
    // (when given) as search field; false, with the message, when either fails.
    bool openDatasetTable(TXBase& table, const QString& name, const QString& searchField = {});
    // The statement variable name := the field of the current record (a memo's whole text), NULL when empty.
    static void bindFieldOrNull(db::TOracleStatement& statement, TXBase& table, const QString& name);

private:
    DezConnection& m_connection;
    const DezFolders& m_folders;
    std::vector<std::unique_ptr<TXBase>> m_tables;
};

} // namespace zu::palvin
