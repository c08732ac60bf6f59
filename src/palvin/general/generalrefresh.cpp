/*
 * Carries the rows of a prepared DBF file into an Oracle table, inserting rows whose key is not
 * there and updating those whose values differ. GeneralRefresh::run builds a fresh Run, whose
 * set-up goes in a fixed order: columns and keys, master files, results file, auto numbering, then
 * the SQL statements, which rely on all of these. For each DBF record the master lookups come
 * first, because keys and columns may take their values from them; the existence query then
 * chooses between insert and comparison. A record is written only with "*" in its POPRAVI field
 * and outside a check, and is committed on its own. Counters and status gather in m_result, which
 * finish() turns into the log entry and the replication record.
 */
#include "palvin/general/generalrefresh.h"

#include "db/lob.h"
#include "db/query.h"
#include "db/session.h"
#include "ground/codepage.h"
#include "ground/dialogs.h"
#include "ground/error.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/general/preparedfrom.h"
#include "palvin/shell/runlog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace zu::palvin {

// Zero becomes an empty text, so the summary table shows a blank instead of 0.
QString counterText(int n) {
    return n == 0 ? QString() : QString::number(n);
}

namespace {

const QString crlf = QStringLiteral("\r\n");

// Cuts only trailing blanks; tabs, line ends and leading blanks stay, because they can be part of
// the value.
QString trimRight(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    s.truncate(n);
    return s;
}

// A CHAR value as the column holds it, blank-padded to the column's width (a bind variable compares
// without padding).
QString padCharValue(const QString& value, int width, const QString& type) {
    // With width 5 a CHAR "AB" becomes "AB" and three blanks, while a VARCHAR2 stays "AB". Width
    // 0, used when the key is not among the columns, adds nothing, and a longer value is not cut.
    return type.startsWith(QLatin1String("VARCHAR")) ? value : value.leftJustified(width, u' ');
}

// A substring test against the list, so it takes the type's plain name: "NUMBER(10)" would not be
// found.
bool isNumberType(const QString& type) {
    return QStringLiteral("NUMBER,INTEGER").contains(type);
}

// An empty text is NULL for a column; a key needs a number.
db::Value numberValue(const QString& text, bool integer, bool emptyIsNull = true) {
    // "12,5" gives 12.5 for a floating point column but throws for an integer one. Blanks alone
    // count as empty. With emptyIsNull false an empty text falls through to the conversion and
    // throws there.
    const QString t = text.trimmed();
    if (t.isEmpty() && emptyIsNull) return {};
    bool ok = false;
    if (integer) {
        const qint64 v = t.toLongLong(&ok);
        if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(t));
        return v;
    }
    QString n = t;
    const double v = n.replace(u',', u'.').toDouble(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(t));
    return v;
}

// declareVariableByType: the variable's type from the column's Oracle type.
void declareVariableByType(db::TOracleStatement& statement, const QString& name, const QString& type) {
    // Dates are bound as strings because the statements wrap them in to_date. The auto number and
    // the CLOB columns do not come through here; buildStatements declares them itself. An unknown
    // type is reported and then bound as a string.
    db::TVarType varType = db::otString;
    if (QStringLiteral("CHAR,VARCHAR2").contains(type) || type == u"DATE" ||
        QStringLiteral("CLOB,BLOB").contains(type) || type == u"LONG")
        varType = db::otString;
    else if (QStringLiteral("INTEGER").contains(type))
        varType = db::otInteger;
    else if (QStringLiteral("NUMBER").contains(type))
        varType = db::otFloat;
    else
        showMessage(QStringLiteral("NAPAČEN TIP : ") + type);
    statement.DeclareVariable(name, varType);
}

// The results file of the run, in the Windows-1250 code page with CR LF line ends.
class ResultsFile {
public:
    // Makes the folder when it is missing and empties the results of an earlier run. Throws when
    // the file cannot be opened, which Run::run catches before any record is read.
    explicit ResultsFile(const QString& path) : m_file(path) {
        const QFileInfo info(path);
        QDir().mkpath(info.absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Datoteke rezultatov %1 ni mogoče ustvariti: %2")
                            .arg(path, m_file.errorString()));
    }
    void line(const QString& text) { m_file.write(m_codePage.encode(text + crlf)); }
    // False when a line could not be written.
    bool close() {
        // The error is read after closing, since closing flushes the buffer and a full disk may
        // show only then.
        m_file.close();
        return m_file.error() == QFileDevice::NoError;
    }

private:
    QFile m_file;
    CodePage m_codePage;
};

} // namespace

// The state of one refresh. A new object is made for each call, so counters, lookup positions and
// the auto number start afresh. Member order matters: m_dbf is built on m_taDBF, and the queries
// on m_session, so these must be declared first.
class GeneralRefresh::Run {
public:
    Run(GeneralRefresh& owner, bool samoPreverjanje)
        : m_owner(owner), m_context(owner.m_context), m_s(owner.m_structure), m_samo(samoPreverjanje),
          m_session(m_context.connection.osOracle), m_dbf(m_taDBF), quInsert(&m_session),
          quUpdate(&m_session), quDyn(&m_session), quDyn1(&m_session), quSavepoint(&m_session),
          quUndoRecord(&m_session) {
        // Oracle moves a savepoint when the same name is set again, so one name serves every
        // record: the rollback goes back to the start of the latest write.
        quSavepoint.SQL = QStringList{QStringLiteral("savepoint PALVIN_ZAPIS")};
        quUndoRecord.SQL = QStringList{QStringLiteral("rollback to savepoint PALVIN_ZAPIS")};
    }

    Result run(const QString& dbfPath);

private:
    // One column of the structure, resolved against the DBF file. Field numbers start at 1, with 0
    // for no field; slot is the column's index in m_slots, or -1 when its value comes straight
    // from the DBF file.
    struct Col {
        const tipKolone* def = nullptr;
        QString name; // upper case
        int field = 0;
        bool memo = false; // a memo field: its text from the memo file
        bool clob = false; // written through a locator after the insert or update
        bool date = false;
        bool key = false;
        bool isAuto = false;
        int slot = -1;
    };
    // One key column. With slot at 0 or above the value comes from that master lookup, otherwise
    // from the DBF field.
    struct Key {
        QString name;
        QString type;
        int width = 0;
        int field = 0;
        int slot = -1;
        bool integer = false;
        QString value; // of the current record
    };
    // One master lookup: the master's DBF file, and the query that finds the same master row in
    // the database. value and failed belong to the current record and are reset by lookup();
    // pastEnd stays set for the run, so that a search that ran off the end is reported once.
    struct Slot {
        const Col* col = nullptr;
        QString file;
        std::unique_ptr<TXBase> table = std::make_unique<TXBase>();
        // Refers to the table above, so it must stay declared after it.
        XBaseText text{*table};
        std::unique_ptr<db::TOracleQuery> query;
        int codeField = 0;
        bool pastEnd = false;
        QString value; // of the current record
        bool failed = false;
    };
    enum class AutoMode { None, Sequence, Block, Max };

    bool prepareColumns(const QString& dbfPath);
    bool openMasters();
    bool prepareAuto();
    void buildStatements();
    void warnWithoutKeyIndex();
    void record();
    bool lookups();
    void lookup(Slot& slot);
    QString dbfText(const Col& col);
    void bindColumnFromDbf(db::TOracleStatement& statement, const Col& col);
    void bindMaster(db::TOracleStatement& statement, const Col& col);
    void insertRecord(bool mayWrite);
    void compareRecord(bool mayWrite);
    void writeLobs(const std::vector<std::pair<const Col*, db::TLOBLocator*>>& lobs);
    qint64 nextNumber();
    void failedWrite(const QString& error);
    void progress() {
        if (m_owner.onProgress) m_owner.onProgress(m_result.counters);
    }
    void finish();

    GeneralRefresh& m_owner;
    DezContext& m_context;
    const Struktura& m_s;
    bool m_samo;
    db::TOracleSession& m_session;
    TXBase m_taDBF;
    XBaseText m_dbf;
    db::TOracleQuery quInsert;
    db::TOracleQuery quUpdate;
    db::TOracleQuery quDyn;  // the existence query
    db::TOracleQuery quDyn1; // the auto number
    // A failed write undoes only its record, not the session's earlier work (an SQL line before the run).
    db::TOracleQuery quSavepoint;
    db::TOracleQuery quUndoRecord;
    // Owns the locators. The two lists below hold plain pointers to them and to entries of m_cols,
    // so neither may be released or moved while the statements are in use.
    std::vector<std::unique_ptr<db::TLOBLocator>> m_lobStore;
    std::vector<std::pair<const Col*, db::TLOBLocator*>> m_insertLobs;
    std::vector<std::pair<const Col*, db::TLOBLocator*>> m_updateLobs;
    std::vector<Col> m_cols;
    std::vector<Key> m_keys;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QString m_auto; // the auto-numbered column, upper case; not read from the DBF file
    AutoMode m_autoMode = AutoMode::None;
    // In Max mode the number for the next new row; otherwise a number fetched but not yet used,
    // with -1 for none.
    qint64 m_counter = -1;
    // Field number of the POPRAVI mark; 0 when the file has none, and then no record is written.
    int m_popravi = 0;
    bool m_hasUpdate = false;
    bool m_stopRun = false; // "No" to an error question
    bool m_anyLines = false;
    // The current record's key values, once worded for the error dialog and once for the results
    // file. Both are empty for a table without keys.
    QString m_questionKey;
    QString m_resultKey;
    std::unique_ptr<ResultsFile> m_results;
    std::optional<PreparedFrom> m_from; // none for a file without its preparation time
    Result m_result;
};

GeneralRefresh::GeneralRefresh(DezContext& context, const Struktura& structure)
    : m_context(context), m_structure(structure) {}
GeneralRefresh::~GeneralRefresh() = default;

GeneralRefresh::Result GeneralRefresh::run(const QString& dbfPath, bool samoPreverjanje) {
    return Run(*this, samoPreverjanje).run(dbfPath);
}

// Opens the DBF file and resolves columns and keys to its fields. Returns false, with the reason
// already shown, when the run cannot start.
bool GeneralRefresh::Run::prepareColumns(const QString& dbfPath) {
    try {
        m_taDBF.setFilename(dbfPath);
        m_taDBF.Open();
    } catch (const Error& e) {
        showMessage(QStringLiteral("NE MOREM ODPRETI tabele: ") + dbfPath + crlf + e.message());
        return false;
    }
    QStringList missing;
    // Gathers the missing names instead of stopping at the first, so that one message lists them
    // all, each once even when a name is both column and key.
    auto fieldOf = [&](const QString& name) {
        const int no = m_taDBF.GetFieldNumberFromName(name.toStdString());
        if (no == 0 && !missing.contains(name)) missing << name;
        return no;
    };
    m_auto = m_s.poljeAuto.toUpper();
    int masters = 0;
    for (const tipKolone& c : m_s.aKolone) {
        Col col;
        col.def = &c;
        col.name = c.imePolja.toUpper();
        col.field = fieldOf(col.name);
        col.memo = col.field > 0 && m_taDBF.GetFieldTypeChar(col.field) == 'M';
        col.clob = c.tipPolja == u"CLOB";
        col.date = c.tipPolja == u"DATE";
        col.key = m_s.isKey(col.name);
        col.isAuto = !m_auto.isEmpty() && col.name == m_auto;
        // Slots are numbered in column order. openMasters walks the columns in the same order and
        // appends, which is what makes m_slots[col.slot] the right lookup.
        if (c.hasMaster()) col.slot = masters++;
        if (c.tipPolja == u"BLOB") {
            showMessage(QStringLiteral("Stolpca %1 tipa BLOB ni mogoče prenesti z besedilom DBF-datoteke.")
                            .arg(col.name));
            return false;
        }
        m_cols.push_back(col);
    }
    if (masters > 4) {
        showMessage(QStringLiteral("PREVEČ MASTER/DETAIL polj (>4)"));
        return false;
    }
    for (const tipKljuc& k : m_s.aKljuc) {
        Key key;
        key.name = k.imePolja.toUpper();
        key.type = k.tipPolja;
        key.field = fieldOf(key.name);
        // A key of any type other than CHAR, VARCHAR2 or DATE is bound as an integer.
        key.integer = !(QStringLiteral("CHAR,VARCHAR2").contains(k.tipPolja) ||
                        QStringLiteral("DATE").contains(k.tipPolja));
        if (const tipKolone* c = m_s.column(key.name)) key.width = c->dolzina;
        // A key that is also a master column must be searched by the looked-up value, not by the
        // source's value in the DBF file.
        for (const Col& col : m_cols)
            if (col.name == key.name) key.slot = col.slot;
        m_keys.push_back(key);
    }
    if (!missing.isEmpty()) {
        // A missing field would read as empty and overwrite the table's values with nothing.
        showMessage(QStringLiteral("V datoteki %1 ni polj: %2")
                        .arg(m_taDBF.Filename(), missing.join(QStringLiteral(", "))));
        return false;
    }
    m_popravi = m_taDBF.GetFieldNumberFromName("POPRAVI");
    return true;
}

// Opens a master file and prepares a query for each master column. A value is translated through
// the master's code: if the record holds 17, and the master file's row for 17 has code A5, the
// query returns the value the target database keeps for A5, say 42, and 42 is what gets written.
bool GeneralRefresh::Run::openMasters() {
    for (const Col& col : m_cols) {
        if (col.slot < 0) continue;
        auto slot = std::make_unique<Slot>();
        // Points into m_cols, so no column may be added after this step.
        slot->col = &col;
        slot->file = col.def->mTabela;
        if (!m_context.tables.openDatasetTable(*slot->table, slot->file, col.name)) return false;
        slot->codeField = slot->table->GetFieldNumberFromName(col.def->mKolona.toUpper().toStdString());
        if (slot->codeField == 0) {
            showMessage(QStringLiteral("NE MOREM KREIRATI indeksa: ") + slot->file + QStringLiteral(" (") +
                        col.def->mKolona + QStringLiteral(")"));
            return false;
        }
        slot->query = std::make_unique<db::TOracleQuery>(&m_session);
        slot->query->SQL = {QStringLiteral("select ") + col.name + QStringLiteral(" SIFRA from ") +
                            m_s.ownerPrefix() + col.def->mTabela + QStringLiteral("  where ") +
                            col.def->mKolona + QStringLiteral(" =:KODA")};
        slot->query->DeclareVariable(QStringLiteral("KODA"), db::otString);
        m_slots.push_back(std::move(slot));
    }
    return true;
}

// Picks the way of numbering from the words in the structure's statement. GETSEQUENCE is tested
// first, so a block that also mentions NEXTVAL still runs as a block with the output variable
// "naslednji".
bool GeneralRefresh::Run::prepareAuto() {
    if (m_auto.isEmpty()) return true;
    const QString statement = m_s.sekAuto.toUpper();
    quDyn1.SQL = {m_s.sekAuto};
    if (statement.contains(QLatin1String("GETSEQUENCE"))) {
        m_autoMode = AutoMode::Block;
        quDyn1.DeclareVariable(QStringLiteral("naslednji"), db::otInteger);
    } else if (statement.contains(QLatin1String("NEXTVAL"))) {
        m_autoMode = AutoMode::Sequence;
    } else if (statement.contains(QLatin1String("MAX("))) {
        // Run once: its "naslednji" is the number of the first new row, each further row takes the next.
        m_autoMode = AutoMode::Max;
        try {
            quDyn1.Execute();
            // NULL is MAX over a table without rows yet: the first number is 1.
            const db::Value first = quDyn1.Eof() ? db::Value() : quDyn1.Field(QStringLiteral("NASLEDNJI"));
            // With 120 returned here the new rows get 120, 121 and so on. The numbers are counted
            // in this run, not asked for again.
            m_counter = first.IsNull() ? 1 : first.AsInteger();
            quDyn1.Close();
        } catch (const Error& e) {
            showMessage(QStringLiteral("Napaka v stavku za automatično šifriranje\r\n\r\n") + e.message());
            return false;
        }
        if (m_counter < 1) {
            showMessage(QStringLiteral(" AUTOMATSKO ŠTEVILČENJE NE DELA !\r\n\r\n") + m_s.sekAuto);
            return false;
        }
    } else {
        showMessage(
            QStringLiteral("Stavek za automatično številčenje mora vsebovati NEXTVAL,GETSEQUENCE ali MAX!"));
        return false;
    }
    return true;
}

void GeneralRefresh::Run::buildStatements() {
    // A CLOB is not bound as text: the statement stores empty_clob() and returns its locator,
    // through which writeLobs puts the text afterwards. The list must keep the order of
    // declaration, as returning() builds its names and variables from it.
    auto lob = [this](db::TOracleQuery& q, const Col& col, auto& list) {
        q.DeclareVariable(col.name, db::otCLOB);
        m_lobStore.push_back(std::make_unique<db::TLOBLocator>(&m_session, db::otCLOB));
        q.SetComplexVariable(col.name, m_lobStore.back().get());
        list.emplace_back(&col, m_lobStore.back().get());
    };
    // For two columns A and B this gives " returning A,B into :A,:B".
    auto returning = [](const auto& lobs) {
        QStringList names, vars;
        for (const auto& [col, locator] : lobs) {
            names << col->name;
            vars << u':' + col->name;
        }
        return QStringLiteral(" returning ") + names.join(u',') + QStringLiteral(" into ") + vars.join(u',');
    };

    // Insert: the auto column first, then every other column in structure order.
    QStringList names, values;
    if (!m_auto.isEmpty()) {
        names << m_auto;
        values << u':' + m_auto;
        quInsert.DeclareVariable(m_auto, db::otInteger);
    }
    // names and values must grow together: the n-th value belongs to the n-th name.
    for (const Col& col : m_cols) {
        if (col.isAuto) continue;
        names << col.name;
        if (col.clob) {
            values << QStringLiteral("empty_clob()");
            lob(quInsert, col, m_insertLobs);
        } else {
            values << (col.date ? QStringLiteral("to_date(:") + col.name +
                                      QStringLiteral(",'DD.MM.YYYY HH24:MI:SS')")
                                : u':' + col.name);
            declareVariableByType(quInsert, col.name, col.def->tipPolja);
        }
    }
    quInsert.SQL = {QStringLiteral("insert into ") + m_s.tabela,
                    QStringLiteral(" (") + names.join(u',') + QStringLiteral(") "),
                    QStringLiteral(" values(") + values.join(u',') + QStringLiteral(") ")};
    if (!m_insertLobs.empty()) quInsert.SQL << returning(m_insertLobs);

    // The key conditions of the existence query; the update finds its row by the same values.
    QStringList conditions;
    // Declared in both statements under the same names, so that compareRecord can copy the bound
    // values from quDyn to quUpdate.
    for (const Key& k : m_keys) {
        conditions << (k.type == u"DATE"
                           ? k.name + QStringLiteral("=to_date(:") + k.name + QStringLiteral(",'DD.MM.YYYY')")
                           : k.name + QStringLiteral("=:") + k.name);
        quDyn.DeclareVariable(k.name, k.integer ? db::otInteger : db::otString);
        quUpdate.DeclareVariable(k.name, k.integer ? db::otInteger : db::otString);
    }
    quDyn.SQL = {QStringLiteral("select * from ") + m_s.tabela + QStringLiteral(" where ") +
                 conditions.join(QStringLiteral(" and "))};

    // Update: the marked columns that are neither keys nor the auto number (the target numbers its own rows).
    QStringList sets;
    for (const Col& col : m_cols) {
        // Leaving the keys out of the set list also keeps their bind names for the where clause;
        // one name in both places would have to carry one value.
        if (!col.def->update || col.key || col.isAuto) continue;
        if (col.clob) {
            sets << col.name + QStringLiteral("=empty_clob()");
            lob(quUpdate, col, m_updateLobs);
        } else {
            sets << (col.date ? col.name + QStringLiteral("=to_date(:") + col.name +
                                    QStringLiteral(",'DD.MM.YYYY HH24:MI:SS')")
                              : col.name + QStringLiteral("=:") + col.name);
            declareVariableByType(quUpdate, col.name, col.def->tipPolja);
        }
    }
    // With nothing to set or no key, the text below is not a valid statement, so compareRecord
    // must check this flag before it runs the update.
    m_hasUpdate = !sets.isEmpty() && !m_keys.empty();
    quUpdate.SQL = {QStringLiteral("update ") + m_s.tabela, QStringLiteral(" set ") + sets.join(u',') + u' ',
                    QStringLiteral("  where ") + conditions.join(QStringLiteral(" and "))};
    if (!m_updateLobs.empty()) quUpdate.SQL << returning(m_updateLobs);
}

// Without an index that starts with a key column every existence query reads the whole table: a refresh
// of many rows is then slow. Said once per run; a dictionary that cannot be asked says nothing.
void GeneralRefresh::Run::warnWithoutKeyIndex() {
    if (m_keys.empty()) return;
    const QString prefix = m_s.ownerPrefix();
    // The prefix ends with the dot that joins owner and table, so "SHEMA." gives SHEMA. Without a
    // prefix the table is looked for under the connected user. Both are in upper case, as the
    // dictionary keeps unquoted names.
    const QString owner = (prefix.isEmpty() ? m_context.connection.currUser : prefix.chopped(1)).toUpper();
    QStringList leading;
    try {
        db::TOracleQuery q(&m_session);
        q.SQL = {
            QStringLiteral("select c.column_name from all_indexes i, all_ind_columns c"),
            QStringLiteral(" where i.table_owner=:lastnik and i.table_name=:tabela and i.status<>'UNUSABLE'"),
            QStringLiteral("   and c.index_owner=i.owner and c.index_name=i.index_name and "
                           "c.column_position=1")};
        q.DeclareVariable(QStringLiteral("lastnik"), db::otString);
        q.DeclareVariable(QStringLiteral("tabela"), db::otString);
        q.SetVariable(QStringLiteral("lastnik"), owner);
        q.SetVariable(QStringLiteral("tabela"), m_s.tableName().toUpper());
        for (q.Execute(); !q.Eof(); q.Next())
            leading << q.Field(0).AsString().toUpper();
        q.Close();
    } catch (const Error&) {
        return;
    }
    QStringList keys;
    for (const Key& k : m_keys) {
        // One key column at the head of a usable index is enough for the search, so the others are
        // not examined.
        if (leading.contains(k.name)) return;
        keys << k.name;
    }
    const QString text = QStringLiteral("Ključ tabele %1 (%2) nima indeksa: vsak zapis se išče po celi "
                                        "tabeli, zato je osveževanje počasno.")
                             .arg(m_s.tabela, keys.join(QStringLiteral(", ")));
    m_context.log.note(text);
    if (!m_context.flags.pAutomatika) m_context.log.infoMessage(text);
}

// Text of a column in the current DBF record. Memo texts come back whole with their trailing
// blanks, other fields without them; compareRecord treats the database's value in the same way.
QString GeneralRefresh::Run::dbfText(const Col& col) {
    if (col.field == 0) return {};
    return col.memo ? m_dbf.wholeMemo(col.field) : trimRight(m_dbf.field(col.field));
}

// Sets the slot's value for the current record. An empty DBF value is no failure: the value stays
// empty and the record goes on. As the search runs forward only, the records have to refer to
// master rows in the order of the master file.
void GeneralRefresh::Run::lookup(Slot& slot) {
    slot.value.clear();
    slot.failed = false;
    const QString value = dbfText(*slot.col);
    if (value.trimmed().isEmpty()) return;
    if (slot.text.seek(value, false) < 0) {
        slot.failed = true;
        if (!slot.pastEnd) {
            // The search only moves forward: every later lookup in this file fails as well.
            slot.pastEnd = true;
            const QString text =
                QStringLiteral("MASTER %1: vrednosti %2=%3 ni do konca datoteke; iskanje v njej je "
                               "končano, naslednji zapisi z vrednostjo v %2 bodo preskočeni.")
                    .arg(slot.file, slot.col->name, value);
            m_results->line(text);
            showMessage(text);
        }
        return;
    }
    slot.query->SetVariable(QStringLiteral("KODA"), slot.text.field(slot.codeField));
    slot.query->Execute();
    slot.value = slot.query->Eof() ? QString() : slot.query->Field(QStringLiteral("SIFRA")).AsString();
    slot.query->Close();
    // Also a failure when the master row is in the file but the database has no row with its code,
    // or an empty value there. Unlike the end of the file, this affects just the current record,
    // and later lookups go on.
    slot.failed = slot.value.isEmpty();
}

bool GeneralRefresh::Run::lookups() {
    bool failed = false;
    for (auto& slot : m_slots) {
        // Runs for every slot even after one has failed, so that record() can list all the reasons
        // for skipping.
        lookup(*slot);
        failed = failed || slot->failed;
    }
    return !failed;
}

void GeneralRefresh::Run::bindColumnFromDbf(db::TOracleStatement& statement, const Col& col) {
    const QString& type = col.def->tipPolja;
    const QString value = dbfText(col);
    // Cut to the column's length: with 10, "05.03.2024 14:30:00" is bound as "05.03.2024".
    // Oracle's to_date accepts a text that ends before the time part of the mask and takes
    // midnight.
    if (col.date)
        statement.SetVariable(col.name, value.left(col.def->dolzina));
    else if (isNumberType(type))
        statement.SetVariable(col.name, numberValue(value, QStringLiteral("INTEGER").contains(type)));
    else
        statement.SetVariable(col.name, value);
}

void GeneralRefresh::Run::bindMaster(db::TOracleStatement& statement, const Col& col) {
    statement.SetVariable(col.name, trimRight(m_slots[size_t(col.slot)]->value));
}

qint64 GeneralRefresh::Run::nextNumber() {
    if (m_autoMode == AutoMode::Max) return m_counter;
    // A number fetched for an insert that then failed is still held here and goes to the next new
    // row. insertRecord sets -1 only after the commit, which makes the next call fetch another.
    if (m_counter != -1) return m_counter;
    quDyn1.Execute();
    if (m_autoMode == AutoMode::Block)
        m_counter = quDyn1.GetVariable(QStringLiteral("naslednji")).AsInteger();
    else
        m_counter = quDyn1.Eof() ? 0 : quDyn1.Field(QStringLiteral("NASLEDNJI")).AsInteger();
    quDyn1.Close();
    return m_counter;
}

// Must run after Execute, which fills the locators, and before the commit, which ends the row lock
// Oracle needs for writing a LOB. An empty text leaves the empty_clob() from the statement.
void GeneralRefresh::Run::writeLobs(const std::vector<std::pair<const Col*, db::TLOBLocator*>>& lobs) {
    for (const auto& [col, locator] : lobs) {
        const QString text = dbfText(*col);
        if (!text.isEmpty()) locator->SetAsString(text);
    }
}

// Called from the catch of both writes. If even the rollback to the savepoint fails, the whole
// open transaction is rolled back; records committed earlier stay.
void GeneralRefresh::Run::failedWrite(const QString& error) {
    // Nothing half-written stays for the final commit.
    try {
        quUndoRecord.Execute();
    } catch (const Error&) {
        try {
            m_session.Rollback();
        } catch (const Error&) {
        }
    }
    ++m_result.counters.napak;
    m_result.status = QStringLiteral("D");
    // The reason goes where it is read afterwards: the results file, and the log of an unattended run.
    QString reason = error;
    // CR LF goes first, so that a pair becomes one blank and not two; the reason then fits on one
    // line of the results file.
    reason.replace(crlf, QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    const QString line =
        QStringLiteral("NAPAKA: ") +
        (m_resultKey.isEmpty() ? QStringLiteral(" zapis %1").arg(m_result.counters.zapisov) : m_resultKey) +
        QStringLiteral("  ") + reason;
    m_results->line(line);
    m_anyLines = true;
    // An unattended run asks nothing and goes on with the next record; otherwise "No" ends the
    // loop after this one.
    if (m_context.flags.pAutomatika) {
        m_context.log.note(m_s.tabela + QStringLiteral("  ") + line);
        return;
    }
    const int answer = messageDialog(QStringLiteral("NAPAKA \r\n") + m_questionKey + crlf + crlf + error +
                                         crlf + crlf + QStringLiteral("NADALJEVANJE?"),
                                     DlgKind::Warning, mbYesNo);
    if (answer == mrNo) m_stopRun = true;
}

// novih counts new records even when they are not written, for lack of the mark or in a check;
// dodanih counts those committed.
void GeneralRefresh::Run::insertRecord(bool mayWrite) {
    ++m_result.counters.novih;
    if (!m_resultKey.isEmpty()) {
        m_results->line(QStringLiteral("NOVO: ") + m_resultKey);
        m_anyLines = true;
    }
    if (!mayWrite || m_samo) return;
    try {
        quSavepoint.Execute();
        if (!m_auto.isEmpty()) {
            const qint64 number = nextNumber();
            // Sequence and block numbers are checked here, since prepareAuto could check only the
            // Max one. Raising pKonec ends the loop in run(), as no later insert could get a
            // number either.
            if (number < 1) {
                showMessage(QStringLiteral(" AUTOMATSKO ŠTEVILČENJE NE DELA !\r\n\r\n") + quDyn1.sqlText());
                m_context.flags.pKonec = true;
                m_result.status = QStringLiteral("D");
                m_result.error = QStringLiteral("AUTOMATSKO ŠTEVILČENJE NE DELA");
                return;
            }
            quInsert.SetVariable(m_auto, number);
        }
        for (const Col& col : m_cols) {
            if (col.isAuto || col.clob) continue;
            if (col.slot >= 0)
                bindMaster(quInsert, col);
            else
                bindColumnFromDbf(quInsert, col);
        }
        quInsert.Execute();
        writeLobs(m_insertLobs);
        // Committing each record keeps the earlier ones when a later one fails.
        m_session.Commit();
        ++m_result.counters.dodanih;
        m_counter = m_autoMode == AutoMode::Max ? m_counter + 1 : -1;
    } catch (const Error& e) {
        failedWrite(e.message());
    }
}

// Compares the record, as text, with the row that quDyn still has open, so it must run before that
// query is closed. Differences are counted and listed even when nothing may be written.
void GeneralRefresh::Run::compareRecord(bool mayWrite) {
    QStringList differences;
    for (const Col& col : m_cols) {
        if (!col.def->update || col.key || col.isAuto) continue;
        const int index = quDyn.FieldIndex(col.name);
        QString oldValue = index < 0 ? QString() : dbfValueText(quDyn.Field(index));
        QString newValue;
        if (col.slot >= 0) {
            newValue = m_slots[size_t(col.slot)]->value;
        } else {
            newValue = dbfText(col);
            // A date without its time compares with the day only; an empty one with the whole value.
            if (col.date && !newValue.isEmpty()) oldValue.truncate(newValue.size());
        }
        // The DBF field keeps no trailing blanks (a CHAR column pads them back).
        if (!col.memo) oldValue = trimRight(oldValue);
        if (oldValue != newValue)
            differences << QString(13, u' ') + col.name + QStringLiteral("  staro:") + oldValue +
                               QStringLiteral("  novo:") + newValue;
    }
    if (differences.isEmpty()) return;
    ++m_result.counters.razlicnih;
    m_results->line(QStringLiteral("POPR: ") + m_resultKey);
    for (const QString& line : differences)
        m_results->line(line);
    m_results->line(QString());
    m_anyLines = true;
    if (!mayWrite || m_samo || !m_hasUpdate) return;
    try {
        quSavepoint.Execute();
        for (const Col& col : m_cols) {
            if (!col.def->update || col.key || col.isAuto || col.clob) continue;
            if (col.slot >= 0)
                bindMaster(quUpdate, col);
            else
                bindColumnFromDbf(quUpdate, col);
        }
        // Taken from the existence query instead of being converted again, so that the update uses
        // the very values that found the row.
        for (const Key& k : m_keys)
            quUpdate.SetVariable(k.name, quDyn.GetVariable(k.name));
        quUpdate.Execute();
        // An update without a matching row is no error to Oracle. Thrown here, it is counted as an
        // error and not as a corrected row.
        if (quUpdate.RowsProcessed() == 0)
            throw Error(QStringLiteral("Vrstica s tem ključem ni več v tabeli; nič ni popravljeno."));
        writeLobs(m_updateLobs);
        m_session.Commit();
        ++m_result.counters.popravljenih;
    } catch (const Error& e) {
        failedWrite(e.message());
    }
}

void GeneralRefresh::Run::record() {
    RefreshCounters& c = m_result.counters;
    ++c.zapisov;
    if (c.zapisov % 100 == 0) progress();
    // Without the mark a record is still looked up, compared and listed, but not written.
    const bool mayWrite = m_popravi > 0 && trimRight(m_dbf.field(m_popravi)) == u"*";
    const bool found = lookups();

    m_questionKey.clear();
    m_resultKey.clear();
    if (!found) {
        // Not silent: the record is counted and listed with the values of its keys as the file holds them.
        ++c.preskocenih;
        m_result.status = QStringLiteral("D");
        QString keyText;
        for (const Key& k : m_keys)
            keyText += u' ' + k.name + QStringLiteral("  ") + trimRight(m_dbf.field(k.field));
        QStringList reasons;
        for (const auto& slot : m_slots)
            if (slot->failed)
                reasons << slot->col->name + u'=' + dbfText(*slot->col) + QStringLiteral(" ni v ") +
                               slot->file;
        m_results->line(QStringLiteral("PRESKOČENO:") + keyText + QStringLiteral("  (") +
                        reasons.join(QStringLiteral(", ")) + u')');
        m_anyLines = true;
        return;
    }
    for (Key& k : m_keys) {
        if (k.slot >= 0)
            k.value = trimRight(m_slots[size_t(k.slot)]->value);
        else if (k.type == u"CHAR")
            k.value = padCharValue(trimRight(m_dbf.field(k.field)), k.width, k.type);
        else
            k.value = trimRight(m_dbf.field(k.field));
        m_questionKey += k.name + QStringLiteral(" (") + k.value + QStringLiteral(") ");
        m_resultKey += u' ' + k.name + QStringLiteral("  ") + k.value;
        // An empty or malformed integer key throws. Nothing in record() catches it, so it ends the
        // run in run() and does not just skip the record.
        quDyn.SetVariable(k.name, k.integer ? numberValue(k.value, true, false) : db::Value(k.value));
    }
    // Without keys there is nothing to search by, so each record counts as new and the existence
    // query is not run.
    bool isNew = m_keys.empty();
    if (!isNew) {
        quDyn.Execute();
        isNew = quDyn.Eof();
    }
    if (isNew)
        insertRecord(mayWrite);
    else
        compareRecord(mayWrite);
    // Only now, because compareRecord reads the open row and its variables.
    quDyn.Close();
}

// Runs after the results file is closed, because the user may open it from here. The status must
// be final before it is passed to the replication record at the end.
void GeneralRefresh::Run::finish() {
    const QString& tabela = m_s.tabela;
    if (m_anyLines) {
        if (!m_context.flags.pAutomatika) {
            const QString text = (m_samo ? QStringLiteral("Konec preverjanja tabele ")
                                         : QStringLiteral("Konec osveževanja tabele ")) +
                                 tabela + QStringLiteral(".       PREGLED?") + crlf;
            if (messageDialog(text, DlgKind::Information, mbYesNo) == mrYes && m_owner.showResults)
                m_owner.showResults(m_result.resultsFile);
        }
    } else if (!m_context.flags.pAutomatika) {
        showMessage(QStringLiteral("Konec osveževanja ") + tabela);
    }
    const RefreshCounters& c = m_result.counters;
    // Error-free ("N") only when every row of a whole preparation was carried: a check writes nothing
    // ("P", unless it met errors), a stopped run or one from a stopped preparation leaves rows behind ("D").
    if (m_samo) {
        if (m_result.status == u"N") m_result.status = QStringLiteral("P");
    } else if (!m_result.completed || (m_from && !m_from->complete)) {
        m_result.status = QStringLiteral("D");
        if (m_from && !m_from->complete)
            m_context.log.note(
                QStringLiteral("Priprava datoteke %1 je bila prekinjena: osveževanje %2 ni popolno.")
                    .arg(m_taDBF.Filename(), tabela));
    }
    if (!m_from && m_context.record.p_dezShrani && m_result.status == u"N")
        m_context.log.note(
            QStringLiteral("Ob datoteki %1 ni časa priprave (%2): osveževanje %3 je zapisano s "
                           "časom ciljne baze.")
                .arg(m_taDBF.Filename(), preparedFromPath(m_taDBF.Filename()), tabela));
    m_context.log.meDyn = summaryLines(
        QDate::currentDate(), m_context.connection.currUser,
        {{tabela.toUpper(), counterText(c.dodanih), counterText(c.popravljenih), counterText(c.napak)}},
        m_samo);
    m_context.log.DajVLog();
    // The source's time the rows were read from: the next replication preparation starts there.
    m_context.record.shranivPALVIN(tabela, m_result.status, m_from ? m_from->time : QDateTime());
}

GeneralRefresh::Result GeneralRefresh::Run::run(const QString& dbfPath) {
    m_context.flags.pKonec = false;
    m_context.record.uraStart();
    // On an early return started stays false, which tells the caller that no record was read; the
    // reason has already been shown.
    if (!prepareColumns(dbfPath) || !openMasters()) return m_result;
    m_from = readPreparedFrom(dbfPath);
    m_result.resultsFile = QDir(QDir(m_context.folders.currSaveDir).filePath(QStringLiteral("rezultati")))
                               .filePath(m_s.tableName() + QStringLiteral(".rez"));
    try {
        m_results = std::make_unique<ResultsFile>(m_result.resultsFile);
    } catch (const Error& e) {
        showMessage(e.message());
        return m_result;
    }
    m_results->line(QStringLiteral("TABELA :") + m_s.tabela);
    if (!prepareAuto()) return m_result;
    buildStatements();
    warnWithoutKeyIndex();
    m_result.started = true;
    progress();

    try {
        // The stop conditions are tested between records, so a record under way is finished first.
        while (!m_stopRun && !m_context.flags.pKonec && !m_taDBF.Eof()) {
            record();
            m_taDBF.GotoNext();
        }
        m_result.completed = !m_stopRun && !m_context.flags.pKonec;
        m_session.Commit();
    } catch (const std::exception& e) {
        // Error carries its own message; any other exception's text is taken in the system's local
        // encoding.
        const Error* error = dynamic_cast<const Error*>(&e);
        m_result.error = error ? error->message() : QString::fromLocal8Bit(e.what());
        m_result.status = QStringLiteral("D");
        try {
            m_session.Rollback();
        } catch (const Error&) {
        }
        showMessage(
            QStringLiteral("Osveževanje tabele %1 je prekinjeno:\r\n\r\n%2").arg(m_s.tabela, m_result.error));
    }
    m_taDBF.Close();
    progress();
    // Write errors are asked for once, here, since line() does not check them.
    if (!m_results->close()) showMessage(QStringLiteral("Napaka pri pisanju v: ") + m_result.resultsFile);
    finish();
    return m_result;
}

} // namespace zu::palvin
