/*
 * Turns dictionary columns into editor rows with proposed marks, and marked rows into the text of
 * a structure file. A general table and a master table each have their own pair of propose and
 * compose functions; the master pair leaves out the keys, the auto column and the lookups. The
 * rows are the shared state: toggleMark edits them, and composing a general structure also
 * corrects the marks of its key columns. rowsOfStructure goes the other way, so that a structure
 * already read can be edited and composed again.
 */
#include "palvin/general/structureeditor.h"

#include "db/dataset.h"
#include "ground/error.h"

namespace zu::palvin {

namespace {

const QString plus = QStringLiteral("+");

// The bookkeeping columns of the application are not carried outside replication.
bool isBookkeepingColumn(const QString& name) {
    return name == u"DATUMIPL" || name == u"USER_IPL";
}

// SIFRA and STAT_ followed by the three characters from the table name's first digit on, when that digit
// stands before the last character.
QString numberingDigits(const QString& table) {
    // "AB12345" gives "123". The piece is shorter when the name ends early, as "T12" gives "12";
    // "TAB1" gives nothing, because its only digit is the last character.
    for (qsizetype i = 0; i + 1 < table.size(); ++i)
        if (table[i].isDigit()) return table.mid(i, 3);
    return {};
}

// A numeric precision wins over the stored length, with one more place for the decimal point:
// precision 10 and scale 2 give 11, precision 10 and scale 0 give 10. Without a precision, a DATE
// takes the width of the caller and other types keep their dictionary length.
QString widthOf(const DictColumn& c, const QString& dateWidth) {
    bool ok = false;
    const int precision = c.precision.toInt(&ok);
    if (ok && precision >= 1) return QString::number(precision + (c.scale.toInt() >= 1 ? 1 : 0));
    return c.type == u"DATE" ? dateWidth : c.length;
}

EditorRow rowOf(const DictColumn& c, const QString& dateWidth) {
    EditorRow row;
    row.kolona = c.name;
    row.tip = c.type;
    row.dol = widthOf(c, dateWidth);
    row.dec = c.scale;
    row.null = c.nullable;
    return row;
}

int wholeNumber(const QString& text, const EditorRow& row) {
    // Empty is allowed here, since a column without a scale leaves its decimals cell empty.
    if (text.trimmed().isEmpty()) return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value (%2)").arg(text, row.kolona));
    return n;
}

// A NUMBER with 0 decimals is written as INTEGER; a NUMBER without a scale keeps its fractions.
QString writtenType(const EditorRow& row) {
    return row.tip == u"NUMBER" && row.dec.trimmed() == u"0" ? QStringLiteral("INTEGER") : row.tip;
}

} // namespace

// Owner and table are compared exactly, so they must be written as the dictionary holds them. The
// order by column_id matters to the callers: proposeStructure takes the first column as the
// default key, and the rows keep this order down to the composed lines.
std::vector<DictColumn> dictionaryColumns(db::TOracleSession& session, const QString& owner,
                                          const QString& table) {
    db::TOracleDataSet quCol(&session);
    quCol.SQL = {QStringLiteral("select * from all_tab_columns where owner=:upor and table_name=:tabela"),
                 QStringLiteral("order by column_id")};
    quCol.DeclareVariable(QStringLiteral("upor"), db::otString);
    quCol.DeclareVariable(QStringLiteral("tabela"), db::otString);
    quCol.SetVariable(QStringLiteral("upor"), owner);
    quCol.SetVariable(QStringLiteral("tabela"), table);
    std::vector<DictColumn> columns;
    for (quCol.Open(); !quCol.Eof(); quCol.Next()) {
        auto text = [&quCol](const char* name) {
            return quCol.FieldByName(QString::fromLatin1(name)).AsString();
        };
        columns.push_back({text("COLUMN_NAME"), text("DATA_TYPE"), text("DATA_PRECISION"),
                           text("DATA_LENGTH"), text("DATA_SCALE"), text("NULLABLE")});
    }
    return columns;
}

Proposal proposeStructure(const QString& table, const std::vector<DictColumn>& columns, bool replication) {
    const QString digits = numberingDigits(table);
    // Without digits a placeholder name stands in, so that the comparisons below need no separate
    // case.
    const QString autoName = digits.isEmpty() ? QStringLiteral("XXXXXXXX") : QStringLiteral("SIFRA") + digits;
    const QString statusName =
        digits.isEmpty() ? QStringLiteral("XXXXXXXX") : QStringLiteral("STAT_") + digits;
    Proposal p;
    for (const DictColumn& c : columns) {
        EditorRow row = rowOf(c, QStringLiteral("19"));
        // The first column is the key until a CODE_ column appears; of several CODE_ columns the
        // last one wins.
        if (p.rows.empty()) p.keyLine = c.name + u' ' + c.type;
        // Outside replication the bookkeeping columns start unmarked; the two special cases below
        // can still change what is set here.
        if (!isBookkeepingColumn(c.name) || replication) row.pr = row.upd = plus;
        p.autoNames << c.name;
        if (c.name.startsWith(QLatin1String("CODE_"))) p.keyLine = c.name + u' ' + c.type;
        if (c.name == autoName) {
            if (c.type == u"NUMBER") p.autoColumn = c.name;
            // The numbering column is not carried, because the target table gives its own numbers.
            // This happens even when its type is not NUMBER and it is therefore not proposed as
            // the auto column.
            row.pr.clear();
            row.upd.clear();
        }
        if (c.name == statusName) {
            // The status column always travels, but is updated only in replication.
            row.pr = plus;
            row.upd = replication ? plus : QString();
        }
        p.rows.push_back(row);
    }
    // A table keyed by its numbering column must not be numbered anew, so neither the auto column
    // nor its statement is proposed. In the other case the statement is filled in even without an
    // auto column; composeStructure leaves it out then.
    if (p.keyLine.contains(autoName))
        p.autoColumn.clear();
    else
        p.autoLines = {QStringLiteral("begin"), QStringLiteral(":naslednji:="),
                       QStringLiteral("   zula.getSequence('") + table.toUpper() + QStringLiteral("');"),
                       QStringLiteral("end;")};
    return p;
}

Proposal proposeMasterStructure(const QString& table, const std::vector<DictColumn>& columns) {
    // Here the digits are taken by position, the third to fifth characters, and not searched for:
    // "AB123" gives SIFRA123.
    const QString autoName = QStringLiteral("SIFRA") + table.mid(2, 3);
    Proposal p;
    for (const DictColumn& c : columns) {
        EditorRow row = rowOf(c, QStringLiteral("10"));
        if (!isBookkeepingColumn(c.name)) row.pr = row.upd = plus;
        if (c.name == autoName && c.type == u"NUMBER") {
            row.pr.clear();
            row.upd.clear();
        }
        p.autoNames << c.name;
        p.rows.push_back(row);
    }
    return p;
}

void toggleMark(EditorRow& row, int column) {
    QString& cell = column == 0 ? row.pr : row.upd;
    cell = cell == plus ? QString() : plus;
    // These two lines keep one rule: a column marked for update is also carried. Setting the
    // update mark sets the carry mark, and clearing the carry mark clears the update mark.
    if (column == 1 && row.upd == plus) row.pr = plus;
    if (column == 0 && row.pr.isEmpty()) row.upd.clear();
}

// The rows are changed in place, so after the call the caller sees the corrected marks of the key
// columns. An empty key line is passed over, and the others go into KLJUC as they are, name and
// type together.
Composed composeStructure(const QString& owner, const QString& table, const QStringList& keyLines,
                          const QString& autoColumn, const QStringList& autoLines,
                          std::vector<EditorRow>& rows) {
    QStringList keys;
    for (const QString& line : keyLines) {
        if (line.trimmed().isEmpty()) continue;
        keys << line;
        // The name ends at the first blank and must match the row in letter case too, or that row
        // keeps its marks.
        const QString name = line.section(u' ', 0, 0);
        for (EditorRow& row : rows) {
            if (row.kolona != name) continue;
            row.pr = plus; // keys travel, never updated
            row.upd.clear();
        }
    }
    Composed c;
    QStringList lines{QStringLiteral("TABELA=") + owner + u'.' + table};
    if (!keys.isEmpty()) lines << QStringLiteral("KLJUC=") + keys.join(u',');
    // The statement lines are joined without a separator because AUTO has to fit on one line;
    // blanks needed between words must therefore be in the lines themselves.
    if (!autoColumn.isEmpty())
        lines << QStringLiteral("AUTO=") + autoColumn + u' ' + autoLines.join(QString());
    lines << QStringLiteral("STRUKTURA");
    for (const EditorRow& row : rows) {
        if (row.pr != plus) continue;
        const QString type = writtenType(row);
        c.columns.push_back({row.kolona, type, wholeNumber(row.dol, row), wholeNumber(row.dec, row)});
        // A marked row NR of type NUMBER, width 10 and decimals 0 becomes "NR,U,INTEGER,10,0,,,".
        // The empty item after the decimals is the one the reader skips.
        lines << row.kolona + u',' + (row.upd == plus ? QStringLiteral("U") : QString()) + u',' + type +
                     u',' + row.dol + u',' + row.dec + QStringLiteral(",,") + row.odvKolona + u',' +
                     row.odvTabela;
        if (!row.odvTabela.trimmed().isEmpty()) c.masterTables << row.odvTabela.trimmed();
    }
    c.text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return c;
}

Composed composeMasterStructure(const QString& owner, const QString& table,
                                const std::vector<EditorRow>& rows) {
    Composed c;
    QStringList lines{QStringLiteral("TABELA=") + owner + u'.' + table, QStringLiteral("STRUKTURA")};
    for (const EditorRow& row : rows) {
        if (row.pr != plus) continue;
        const QString type = writtenType(row);
        c.columns.push_back({row.kolona, type, wholeNumber(row.dol, row), wholeNumber(row.dec, row)});
        // The four commas leave the decimals, the skipped item and both lookup items empty; the
        // reader takes the decimals as 0.
        lines << row.kolona + u',' + (row.upd == plus ? QStringLiteral("U") : QString()) + u',' + type +
                     u',' + row.dol + QStringLiteral(",,,,");
    }
    c.text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return c;
}

// Each column in the structure was carried, so each row gets the carry mark. The null cell keeps
// its default, since a structure file does not hold that property.
std::vector<EditorRow> rowsOfStructure(const Struktura& structure) {
    std::vector<EditorRow> rows;
    for (const tipKolone& k : structure.aKolone) {
        EditorRow row;
        row.pr = plus;
        row.upd = k.update ? plus : QString();
        row.kolona = k.imePolja;
        row.tip = k.tipPolja;
        row.dol = QString::number(k.dolzina);
        // A NUMBER line without decimals is a NUMBER without a scale, and stays one when composed again.
        if (k.tipPolja == u"INTEGER" || (k.tipPolja == u"NUMBER" && k.decMest != 0))
            row.dec = QString::number(k.decMest);
        row.odvKolona = k.mKolona;
        row.odvTabela = k.mTabela;
        rows.push_back(row);
    }
    return rows;
}

} // namespace zu::palvin
