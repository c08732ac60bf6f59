#pragma once

#include "palvin/shell/typemap.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zu::palvin {

// A key column of a general table: name and Oracle type (upper case).
struct tipKljuc {
    QString imePolja;
    QString tipPolja;
};

// A transferred column of a general table, as its structure file line describes it.
struct tipKolone {
    QString imePolja; // as written
    bool update = false;
    QString tipPolja; // upper case
    int dolzina = 0;
    int decMest = 0;
    int pozOd = 0;
    QString mKolona; // master lookup: the code column of the master table
    QString mTabela; // master lookup: the master table, without owner

    bool hasMaster() const { return !mKolona.trimmed().isEmpty(); }
};

// A structure file as read: the table, its keys, the auto-numbered column with its statement, and the
// columns in the order of the DBF fields. Every name in it is a plain identifier.
struct Struktura {
    QString tabela;
    std::vector<tipKljuc> aKljuc;
    QString poljeAuto;
    QString sekAuto; // upper case
    std::vector<tipKolone> aKolone;

    bool empty() const { return tabela.isEmpty(); }
    // The table without its owner (currTabela).
    QString tableName() const;
    // The owner with its dot ("ZULA."), or empty when the structure names none.
    QString ownerPrefix() const;
    const tipKolone* column(const QString& name) const;
    bool isKey(const QString& name) const;
};

// The check of the reader: does the table have the column? prepare() names the table for the checks that
// follow. The reader shows its own message for a missing column.
class ColumnCheck {
public:
    virtual ~ColumnCheck() = default;
    virtual void prepare(const QString& owner, const QString& table) = 0;
    virtual bool exists(const QString& column) = 0;
    // "ZULA.T1  polje: X  NE OBSTAJA!" for the table last prepared.
    virtual QString missingText(const QString& column) const = 0;
};

// readStructureFile: reads the text of a structure file. Every key, the auto column and every listed
// column is checked; a missing one is reported (a message each) and kept. zamenjave is the schema
// substitution of statement texts; currUser the owner of a table named without one.
// Result: the number of columns read, or -1 when a check failed. Throws zu::Error for a width or decimals
// that is not a whole number and for a name that is not a plain identifier (a name reaches SQL as it
// stands); out is then left empty.
int readStructureFile(const QString& text, ColumnCheck& check,
                      const std::function<QString(const QString&)>& zamenjave, const QString& currUser,
                      Struktura& out);

// Structure files are text in the Windows-1250 code page with CR LF line ends. Throws zu::Error with the
// reason when the file cannot be read or written.
QString loadStructureText(const QString& path);
void saveStructureText(const QString& path, const QString& text);

// The DBF field that carries a structure column: prirediTip on its type, width and decimals.
tipDBFStruktura dbfFieldOf(const QString& name, const QString& type, int width, int decimals);
// The DBF fields of a structure: POPRAVI (not in a master/detail file), then one per column.
std::vector<tipDBFStruktura> dbfFieldsOf(const Struktura& structure, bool withPopravi);

// The DBF file of a structure file: its path without the extension (the table object adds ".DBF").
QString dbfPathOf(const QString& structurePath);

} // namespace zu::palvin
