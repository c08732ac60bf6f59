#pragma once

#include "palvin/general/structure.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zu::db {
class TOracleSession;
}

namespace zu::palvin {

// One row of a structure editor's grid: "PR", "UPD", "Kolona", "Tip", "Dol", "Dec", "Null", "odv-kolona",
// "odv-tabela". The marks are "+" or blank.
struct EditorRow {
    QString pr;
    QString upd;
    QString kolona;
    QString tip;
    QString dol;
    QString dec;
    QString null;
    QString odvKolona;
    QString odvTabela;
};

// A column of the dictionary (all_tab_columns): precision and scale are empty when the column has none.
struct DictColumn {
    QString name;
    QString type;
    QString precision;
    QString length;
    QString scale;
    QString nullable;
};

// quCol: the columns of owner.table in their order.
std::vector<DictColumn> dictionaryColumns(db::TOracleSession& session, const QString& owner,
                                          const QString& table);

// What the editor proposes for a chosen table.
struct Proposal {
    std::vector<EditorRow> rows;
    QString keyLine;       // the key memo's line: name, blank, type
    QString autoColumn;    // cbAuto
    QStringList autoNames; // cbAuto's list
    QStringList autoLines; // the auto memo: the getSequence block
};

// TfmNastavi: the columns marked for transfer and update (not DATUMIPL and USER_IPL outside replication),
// the key (the last CODE_ column, else the first column), the auto column SIFRAnnn (its digits from the
// table name) with the application's sequence block, the status column STAT_nnn transferred but updated
// only in replication.
Proposal proposeStructure(const QString& table, const std::vector<DictColumn>& columns, bool replication);
// TfmNastMast: every column but DATUMIPL and USER_IPL marked, the auto-name column not; no key or auto.
Proposal proposeMasterStructure(const QString& table, const std::vector<DictColumn>& columns);

// A click on the PR (column 0) or UPD (column 1) cell: "+" becomes blank, anything else "+"; UPD marked
// marks PR, PR cleared clears UPD.
void toggleMark(EditorRow& row, int column);

// A column of a composed structure as its line writes it: name, Oracle type, width and decimals.
struct ComposedColumn {
    QString name;
    QString type;
    int width = 0;
    int decimals = 0;
};

struct Composed {
    QString text;                        // the structure file (meStr)
    std::vector<ComposedColumn> columns; // the DBF fields after POPRAVI (".str") or alone (".mst")
    QStringList masterTables;            // the odv-tabela of every written row that has one
};

// "Pripravi" of TfmNastavi: marks the key rows for transfer (never for update) and composes the ".str"
// text; a NUMBER with Dec 0 is written INTEGER, one without Dec stays NUMBER. Throws zu::Error for a width
// or decimals that is not a whole number.
Composed composeStructure(const QString& owner, const QString& table, const QStringList& keyLines,
                          const QString& autoColumn, const QStringList& autoLines,
                          std::vector<EditorRow>& rows);
// "Pripravi" of TfmNastMast: the ".mst" text.
Composed composeMasterStructure(const QString& owner, const QString& table,
                                const std::vector<EditorRow>& rows);

// The grid rows of a structure file that was read: every column marked for transfer, its update mark,
// width, the decimals of a number, the master lookup.
std::vector<EditorRow> rowsOfStructure(const Struktura& structure);

} // namespace zu::palvin
