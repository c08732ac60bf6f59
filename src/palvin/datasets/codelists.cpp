/*
 * Carries code lists between Oracle and two DBF files, the heads in KA000HED and their entries in
 * KG000SS0. Preparation turns a comma-separated filter into a condition with bound patterns, fills
 * both files from the database and records the prepared-from value last. The refresh goes the
 * other way: it walks the files row by row, looks each row up by its code or code and key, then
 * inserts it, updates it or leaves it alone. Both directions use the context's table slots 0
 * (heads) and 2 (entries), so they must not overlap on one context. In both, heads go before
 * entries.
 */
#include "palvin/datasets/codelists.h"

#include "db/dataset.h"
#include "db/query.h"
#include "db/session.h"
#include "ground/error.h"
#include "palvin/datasets/datasettext.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/typemap.h"

namespace zu::palvin {

// Each pattern gets its own bind name, so the condition holds placeholders and none of the
// filter's text. "A%, ,B1" gives the patterns A% and B1 and the condition "(sifra000 like :f1 or
// sifra000 like :f2)".
CodeListFilter codeListFilter(const QString& text) {
    CodeListFilter filter;
    QStringList terms;
    for (const QString& item : text.split(u',')) {
        const QString pattern = item.trimmed();
        if (pattern.isEmpty()) continue;
        filter.patterns << pattern;
        // The pattern is already in the list here, so the numbering starts at 1 and a skipped
        // blank item leaves no gap.
        terms << QStringLiteral("sifra000 like :f%1").arg(filter.patterns.size());
    }
    // Without a pattern the condition is false for every row: an empty filter chooses nothing, not
    // everything. The outer brackets keep the "or" terms together when the callers add their "and"
    // conditions.
    filter.condition =
        terms.isEmpty() ? QStringLiteral("(1=0)") : u'(' + terms.join(QStringLiteral(" or ")) + u')';
    return filter;
}

namespace {

// Must name the variables just as codeListFilter numbered them: filter.patterns[0] goes to f1.
void bindPatterns(db::TOracleDataSet& q, const CodeListFilter& filter) {
    for (qsizetype i = 0; i < filter.patterns.size(); ++i) {
        const QString name = QStringLiteral("f%1").arg(i + 1);
        q.DeclareVariable(name, db::otString);
        q.SetVariable(name, filter.patterns[i]);
    }
}

const QStringList headColumns = {"SIFRA000", "DOL__000", "DESC_000", "PROD1000",
                                 "PROD2000", "PROD3000", "PROD4000"};
const QStringList entryColumns = {"SIFRA000", "KLJUC000", "OPIS_000", "OPIS1000"};

} // namespace

// Returns with done still false when a file can't be created or opened; done is set only after
// both files are filled and closed and the prepared-from value is written.
CodeListPreparation prepareCodeLists(DezContext& context, const QString& filter,
                                     const std::function<void(int, int)>& progress) {
    CodeListPreparation result;
    TXBase& heads = context.tables.taDBF(0);
    TXBase& entries = context.tables.taDBF(2);
    // Both slots are shared with the refresh and may still be open from an earlier run, so they
    // are closed before the files are generated anew.
    heads.Close();
    entries.Close();
    const QString owner = context.scope.currUserAsZula;
    // Taken before the first row is read and kept until the end, when it is written beside the
    // finished files.
    const QDateTime from = beginPreparation(context, QStringLiteral("KA000HED"));
    if (!context.tables.generirajDBF(owner, QStringLiteral("KA000HED")) ||
        !context.tables.generirajDBF(owner, QStringLiteral("KG000SS0")))
        return result;
    if (!context.tables.openDatasetTable(heads, QStringLiteral("KA000HED")) ||
        !context.tables.openDatasetTable(entries, QStringLiteral("KG000SS0"))) {
        // The closer below does not exist yet, so heads, which may have opened before entries
        // failed, is closed by hand.
        heads.Close();
        return result;
    }
    // Covers the ways out by exception from the queries and appends below; the normal way closes
    // both tables itself.
    const ClosingTables closer{&heads, &entries};

    const CodeListFilter condition = codeListFilter(filter);
    db::TOracleSession& session = context.connection.osOracle;
    {
        db::TOracleDataSet quDyn(&session);
        // Rows are fetched in batches of 1000 as the loop moves on, so a wide filter does not
        // bring the whole table into memory first.
        quDyn.QueryAllRecords = false;
        quDyn.FetchSize = 1000;
        // With p_replikacija the active heads of any type_000 are chosen, otherwise only those of
        // type 'S'.
        quDyn.SQL = {context.scope.zamenjave(QStringLiteral("select * from zula.ka000hed where ") +
                                             condition.condition),
                     context.folders.p_replikacija
                         ? QStringLiteral("   and stat_000='1' order by sifra000")
                         : QStringLiteral("   and type_000='S' and stat_000='1' order by sifra000")};
        bindPatterns(quDyn, condition);
        for (quDyn.Open(); !quDyn.Eof(); quDyn.Next()) {
            appendRecord(context, heads, quDyn, headColumns, QStringLiteral("KA000HED"));
            ++result.heads;
            if (progress) progress(result.heads, result.entries);
        }
        quDyn.Close();
    }
    {
        db::TOracleDataSet quDyn(&session);
        quDyn.QueryAllRecords = false;
        quDyn.FetchSize = 1000;
        // The entries are chosen through their heads with the same condition, so the same f1, f2
        // variables serve both queries. The subquery asks for active heads of type 'S' whatever
        // p_replikacija says.
        quDyn.SQL = {context.scope.zamenjave(QStringLiteral("select * from zula.kg000ss0 where sifra000 in "
                                                            "   (select sifra000 from zula.ka000hed where ") +
                                             condition.condition +
                                             QStringLiteral(" and type_000='S' and stat_000='1') ")),
                     QStringLiteral("   and stat_000='1' order by sifra000,kljuc000")};
        bindPatterns(quDyn, condition);
        for (quDyn.Open(); !quDyn.Eof(); quDyn.Next()) {
            appendRecord(context, entries, quDyn, entryColumns, QStringLiteral("KG000SS0"));
            ++result.entries;
            // The head count is final by now; only the second number still moves.
            if (progress) progress(result.heads, result.entries);
        }
        quDyn.Close();
    }
    heads.Close();
    entries.Close();
    // Comes after both tables are closed, so an exception while filling them leaves this step
    // undone. The refresh reads the value back by the same heads file name.
    writePreparedFrom(heads.Filename(), {from, true});
    result.done = true;
    return result;
}

namespace {

const QString crlf = QStringLiteral("\r\n");

// Compares the file rows with the database and writes the differences through the run. heads() and
// entries() share the same query objects: heads() declares its variables on fresh ones, entries()
// clears them and sets its own, so heads() must run first and once. The context and the run are
// held by reference and must outlive the object.
class CodeListRefresh {
public:
    CodeListRefresh(DezContext& context, FixedRun& run)
        : m_context(context), m_run(run), m_session(run.session()), look(&m_session), quInsert(&m_session),
          quUpdate(&m_session), quSeq(&m_session) {}

    void heads();
    void entries();

private:
    DezContext& m_context;
    FixedRun& m_run;
    // Must stay declared before the queries: members are built in this order, and each query takes
    // the address of this session.
    db::TOracleSession& m_session;
    db::TOracleQuery look;
    db::TOracleQuery quInsert;
    db::TOracleQuery quUpdate;
    db::TOracleQuery quSeq;
};

// A head is matched by its code among active rows only, so a code that exists just as an inactive
// row counts as new and is inserted. The look-up does not ask for type_000 and the update leaves
// it as it is; an inserted head gets 'S'.
void CodeListRefresh::heads() {
    look.SQL = {
        m_run.sql(QStringLiteral("select * from zula.ka000hed where sifra000=:s000 and stat_000='1'"))};
    look.DeclareVariable(QStringLiteral("s000"), db::otString);
    // The update finds its row as the look-up did: the active head of the code.
    quUpdate.SQL = {
        m_run.sql(QStringLiteral("update zula.ka000hed set dol__000=:dol__000,")),
        QStringLiteral(" desc_000=:desc_000,prod1000=:prod1000,prod2000=:prod2000,"),
        m_run.sql(QStringLiteral(
            " prod3000=:prod3000,prod4000=:prod4000,user_ipl=zula.pckLogParam.getUser,datumipl=sysdate ")),
        QStringLiteral(" where sifra000=:sifra000 and stat_000='1'")};
    quInsert.SQL = {
        m_run.sql(QStringLiteral(
            "insert into zula.ka000hed (sifra000,dol__000,desc_000,type_000,prod1000,prod2000,")),
        QStringLiteral(" prod3000,prod4000,stat_000,datumipl,user_ipl)"),
        m_run.sql(QStringLiteral(" values (:sifra000,:dol__000,:desc_000,'S',:prod1000,:prod2000,:prod3000,"
                                 ":prod4000,'1',sysdate,zula.pckLogParam.getUser) "))};
    for (db::TOracleQuery* q : {&quInsert, &quUpdate}) {
        q->DeclareVariable(QStringLiteral("sifra000"), db::otString);
        q->DeclareVariable(QStringLiteral("dol__000"), db::otInteger);
        for (const char* name : {"desc_000", "prod1000", "prod2000", "prod3000", "prod4000"})
            q->DeclareVariable(QString::fromLatin1(name), db::otString);
    }
    const QStringList compared = {"DOL__000", "DESC_000", "PROD1000", "PROD2000", "PROD3000", "PROD4000"};

    TXBase& table = m_context.tables.taDBF(0);
    XBaseText dbf(table);
    // Fills insert and update alike, as both declare the same seven variables. DOL__000 is
    // declared an integer, so its text is converted first, while the others are bound as text.
    auto bind = [&](db::TOracleQuery& q) {
        q.SetVariable(QStringLiteral("sifra000"), fieldText(dbf, QStringLiteral("SIFRA000")));
        q.SetVariable(QStringLiteral("dol__000"), integerOrNull(fieldText(dbf, QStringLiteral("DOL__000"))));
        for (const char* name : {"DESC_000", "PROD1000", "PROD2000", "PROD3000", "PROD4000"})
            q.SetVariable(QString::fromLatin1(name).toLower(), fieldText(dbf, QString::fromLatin1(name)));
    };
    // goOn is asked before each row, so a stopped run ends between rows and not inside one.
    for (table.GotoBOF(); !table.Eof() && m_run.goOn(); table.GotoNext()) {
        m_run.read(0);
        const QString code = fieldText(dbf, QStringLiteral("SIFRA000"));
        look.Close();
        look.SetVariable(QStringLiteral("s000"), code);
        look.Execute();
        if (look.Eof()) {
            look.Close(); // its snapshot is not kept while the row is written
            // Counted and listed before checkOnly is tested, so a check reports the same
            // differences as a real run and merely leaves out the write.
            m_run.inserted(0);
            m_run.changed(QStringLiteral("NOVO: ") + code);
            if (!m_run.checkOnly())
                m_run.write(0, QStringLiteral("NAPAKA: dodajanje glave") + code,
                            QStringLiteral("NAPAKA ") + crlf, DlgKind::Information, [&] {
                                bind(quInsert);
                                quInsert.Execute();
                            });
        } else {
            // All columns are compared as text, the integer DOL__000 too: a stored 10 against 12
            // in the file is a difference and leads to an update of the whole row. The comparison
            // reads from look and so has to end before it is closed.
            bool same = true;
            for (const QString& column : compared)
                same = same && storedText(look, column) == fieldText(dbf, column);
            look.Close(); // its snapshot is not kept while the row is written
            if (!same) {
                m_run.updated(0);
                m_run.changed(QStringLiteral("POPR: ") + code);
                if (!m_run.checkOnly())
                    m_run.write(0, QStringLiteral("NAPAKA: popravljanje glave ") + code,
                                QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                    bind(quUpdate);
                                    quUpdate.Execute();
                                    // An update that matches no row is no error to Oracle, and the
                                    // head may have changed since the look-up; hence the check
                                    // after the statement.
                                    requireRow(quUpdate);
                                });
            }
        }
        look.Close();
    }
}

// Here the look-up also finds inactive rows, and the row is then updated by its identifier. The
// file's table slot is 2, but the run counts entries under index 1.
void CodeListRefresh::entries() {
    // The queries still carry the variables of heads(), which the new statements do not use, so
    // they are dropped before the new ones are declared.
    look.DeleteVariables();
    quInsert.DeleteVariables();
    quUpdate.DeleteVariables();
    // The active row of a key first; a key stored with trailing blanks is the key without them.
    look.SQL = {m_run.sql(
        QStringLiteral("select * from zula.kg000ss0 where sifra000=:s000 and rTrim(kljuc000)=:kljuc000 "
                       "order by case when stat_000='1' then 0 else 1 end, id___000"))};
    look.DeclareVariable(QStringLiteral("s000"), db::otString);
    look.DeclareVariable(QStringLiteral("kljuc000"), db::otString);
    quInsert.SQL = {
        m_run.sql(QStringLiteral("insert into zula.kg000ss0 (sifra000,kljuc000,opis_000,opis1000,stat_000,"
                                 "id___000,datumipl,user_ipl) ")),
        m_run.sql(QStringLiteral(" values(:sifra000,:kljuc000,:opis_000,:opis1000,'1',:id___000,sysdate,"
                                 "zula.pckLogParam.getUser) "))};
    // The row the look-up found, and only that one (by its identifier).
    quUpdate.SQL = {
        m_run.sql(
            QStringLiteral("update zula.kg000ss0 set opis_000=:opis_000,opis1000=:opis1000,stat_000='1' ")),
        QStringLiteral("  where sifra000=:sifra000 and rTrim(kljuc000)=:kljuc000 and id___000=:id___000")};
    for (db::TOracleQuery* q : {&quInsert, &quUpdate}) {
        for (const char* name : {"sifra000", "kljuc000", "opis_000", "opis1000"})
            q->DeclareVariable(QString::fromLatin1(name), db::otString);
        q->DeclareVariable(QStringLiteral("id___000"), db::otInteger);
    }
    // A PL/SQL block that hands the new identifier back through the bind variable, to be read with
    // GetVariable after Execute.
    quSeq.SQL = {m_run.sql(QStringLiteral("begin :naslednji:=zula.getSequence('KG000SS0'); end;"))};
    quSeq.DeclareVariable(QStringLiteral("naslednji"), db::otInteger);

    TXBase& table = m_context.tables.taDBF(2);
    XBaseText dbf(table);
    for (table.GotoBOF(); !table.Eof() && m_run.goOn(); table.GotoNext()) {
        const QString code = fieldText(dbf, QStringLiteral("SIFRA000"));
        const QString key = fieldText(dbf, QStringLiteral("KLJUC000"));
        const QString opis = fieldText(dbf, QStringLiteral("OPIS_000"));
        const QString opis1 = fieldText(dbf, QStringLiteral("OPIS1000"));
        m_run.read(1);
        const QString what = code + QStringLiteral("  ") + key;
        const QString prefix = what + crlf;
        look.Close();
        look.SetVariable(QStringLiteral("s000"), code);
        look.SetVariable(QStringLiteral("kljuc000"), key);
        look.Execute();
        // Leaves id___000 to the caller, since its source differs: the sequence for an insert, the
        // found row for an update.
        auto bind = [&](db::TOracleQuery& q) {
            q.SetVariable(QStringLiteral("sifra000"), code);
            q.SetVariable(QStringLiteral("kljuc000"), key);
            q.SetVariable(QStringLiteral("opis_000"), opis);
            q.SetVariable(QStringLiteral("opis1000"), opis1);
        };
        if (look.Eof()) {
            look.Close(); // its snapshot is not kept while the row is written
            m_run.inserted(1);
            m_run.changed(QStringLiteral("NOVO: ") + what);
            if (!m_run.checkOnly())
                m_run.write(1, QStringLiteral("NAPAKA: dodajanje ") + what, prefix, DlgKind::Warning, [&] {
                    // The number is drawn inside the write, so a check uses up none, and before
                    // the insert that needs it.
                    quSeq.Execute();
                    const db::Value id = quSeq.GetVariable(QStringLiteral("naslednji"));
                    bind(quInsert);
                    quInsert.SetVariable(QStringLiteral("id___000"), id);
                    quInsert.Execute();
                });
        } else {
            // Everything needed later is copied out of the row now, because look is closed before
            // the comparison and the write.
            const QString oldOpis = storedText(look, QStringLiteral("OPIS_000"));
            const QString oldOpis1 = storedText(look, QStringLiteral("OPIS1000"));
            const db::Value id = look.Field(QStringLiteral("ID___000"));
            look.Close(); // its snapshot is not kept while the row is written
            if (oldOpis != opis || oldOpis1 != opis1) {
                m_run.updated(1);
                m_run.changed(QStringLiteral("POPR: ") + what);
                // Old and new text are listed only for the field that differs; when both do, the
                // report gets two lines under the one POPR line.
                if (oldOpis != opis)
                    m_run.line(QStringLiteral("       OPIS_000 staro:") + oldOpis +
                               QStringLiteral("  novo:") + opis);
                if (oldOpis1 != opis1)
                    m_run.line(QStringLiteral("       OPIS1000 staro:") + oldOpis1 +
                               QStringLiteral("  novo:") + opis1);
                if (!m_run.checkOnly())
                    m_run.write(1, QStringLiteral("NAPAKA: popravljanje ") + what, prefix, DlgKind::Warning,
                                [&] {
                                    bind(quUpdate);
                                    quUpdate.SetVariable(QStringLiteral("id___000"), id);
                                    quUpdate.Execute();
                                    requireRow(quUpdate);
                                });
            }
        }
        look.Close();
    }
}

// The texts are given by position, so their order must follow FixedRunTexts. The first is the same
// code under which the transfers are registered below.
const FixedRunTexts codeListTexts{
    QStringLiteral("SKS"),
    QStringLiteral("Skupni Šifranti"),
    QStringLiteral("NAPAKA pri osveževanju SKUPNIH ŠIFRANTOV!"),
    QStringLiteral("Konec preverjanja SKUPNIH ŠIFRANTOV "),
    QStringLiteral("Konec osveževanja SKUPNIH ŠIFRANTOV "),
    QStringLiteral("KONEC osveževanja SKUPNIH ŠIFRANTOV!"),
};

} // namespace

// Any failure to open a file or to begin the run gives {false, 0} before a row is touched. With
// checkOnly the whole comparison runs, but no insert or update is executed.
TransferResult refreshCodeLists(DezContext& context, bool checkOnly, const FixedRunHooks& hooks) {
    TXBase& heads = context.tables.taDBF(0);
    TXBase& entries = context.tables.taDBF(2);
    // Set up before the files are opened, unlike in prepareCodeLists, so the early returns below
    // need no closing of their own.
    const ClosingTables closer{&heads, &entries};
    if (!openDatasetFile(context, 0, QStringLiteral("KA000HED")) ||
        !openDatasetFile(context, 2, QStringLiteral("KG000SS0")))
        return {false, 0};
    // The position in this list is the index given to read, inserted, updated and write: 0 for
    // heads, 1 for entries.
    FixedRun run(context, codeListTexts, {QStringLiteral("ZULA.KA000HED"), QStringLiteral("ZULA.KG000SS0")},
                 checkOnly, hooks);
    if (!run.begin(context.folders.currSaveDir)) return {false, 0};
    run.preparedFrom(readPreparedFrom(heads.Filename()));
    CodeListRefresh refresh(context, run);
    // Heads first, so that a new head has had its insert before the entries carrying its code are
    // handled.
    run.loops([&] {
        refresh.heads();
        refresh.entries();
    });
    heads.Close();
    entries.Close();
    return run.finish();
}

namespace {

TransferResult refreshItem(DezContext& context, const DatasetItem& item) {
    // Comes before the refresh, whose statements fill user_ipl from zula.pckLogParam.getUser.
    context.initLogParameters();
    // Lives until the return, so it spans the whole refresh, which works on the files opened
    // through the context.
    const DatasetFolder folder(context, item);
    return refreshCodeLists(context, false);
}

// An empty filter on the item means all lists here, while codeListFilter would choose none for it;
// "%" is therefore put in its place and becomes "(sifra000 like :f1)".
TransferResult prepareItem(DezContext& context, const DatasetItem& item) {
    const DatasetFolder folder(context, item);
    const CodeListPreparation r =
        prepareCodeLists(context, item.filter.isEmpty() ? QStringLiteral("%") : item.filter);
    return {r.done, 0};
}

} // namespace

void registerCodeListTransfers(DatasetRegistry& registry) {
    // The refresh goes first and the preparation second; both have the same signature, so the
    // compiler would not notice them swapped.
    registry.add(QStringLiteral("SKS"), refreshItem, prepareItem);
}

} // namespace zu::palvin
