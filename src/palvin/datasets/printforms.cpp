/*
 * Carries print forms with their fields and parts between three Oracle tables and three DBF files,
 * in both directions. Preparation walks the active forms, fetches the fields and parts of each by
 * form number and appends all of them to newly generated files. Refreshing reads the files back
 * and pairs each form with a stored one by its description, then its fields by ordinal and its
 * parts by their description, because the target keeps its own numbers. Rows without a partner are
 * inserted; rows that differ are written only where the form's POPRAVI mark allows it. The DBF
 * tables are shared through the context, so both directions close them when done.
 */
#include "palvin/datasets/printforms.h"

#include "db/core/error.h"
#include "db/dataset.h"
#include "db/query.h"
#include "db/session.h"
#include "ground/error.h"
#include "palvin/datasets/datasettext.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"

namespace zu::palvin {

namespace {

// SIFRA900 stands in all three column lists because it is the link by which a refresh finds the
// fields and parts of a form in the files.
const QStringList formColumns = {"SIFRA900", "DESC_900", "LEFT_900", "TOP_900",  "RELX_900",
                                 "RELY_900", "SIFRAX03", "CODE_900", "CLASS900", "NAME_900",
                                 "ACTIV900", "NAME2900", "PARAM900"};
const QStringList fieldColumns = {"SIFRA900", "SIFRA901", "TYPE_901", "AXISX901", "AXISY901",
                                  "LENG_901", "PICT_901", "FONT_901", "COND_901", "ORDIN901",
                                  "DEFLT901", "INFO901",  "DESC_901", "RATID901"};
const QStringList partColumns = {"SIFRA900", "SIFRA902", "DESC_902", "INIT_902",
                                 "LEFT_902", "TOP__902", "RELX_902", "RELY_902"};

// The compared and written columns, integers apart from texts.
const QStringList formIntegers = {"LEFT_900", "TOP_900", "RELX_900", "RELY_900", "SIFRAX03"};
// DESC_900 is left out since forms are found by it: it can never differ in a comparison, and only
// the insert adds it.
const QStringList formTexts = {"CODE_900", "CLASS900", "NAME_900", "ACTIV900", "NAME2900", "PARAM900"};
// ORDIN901 is missing here for the same reason: it is the key of a field within its form, so the
// insert binds it apart and the update never sets it.
const QStringList fieldIntegers = {"TYPE_901", "AXISX901", "AXISY901", "LENG_901"};
const QStringList fieldTexts = {"PICT_901", "FONT_901", "COND_901", "DEFLT901",
                                "DESC_901", "INFO901",  "RATID901"};
// Parts have no text list; their only text, DESC_902, is the key they are matched by.
const QStringList partIntegers = {"INIT_902", "LEFT_902", "TOP__902", "RELX_902", "RELY_902"};

} // namespace

PrintFormPreparation preparePrintForms(DezContext& context, const QString& filter,
                                       const std::function<void(int, int, int)>& progress) {
    // Empty and "%" both leave the number list empty, which later means no condition at all. The
    // filter is read before any table is closed or generated, so an exception here leaves the
    // files as they were.
    const QString f = filter.trimmed();
    std::vector<qint64> numbers;
    if (!f.isEmpty() && f != u"%") numbers = integerList(f, QStringLiteral("Filter"));
    PrintFormPreparation result;
    // The context's table numbers are 0, 2 and 3, while a refresh counts its tables as 0, 1 and 2;
    // the two numberings must not be mixed.
    TXBase& forms = context.tables.taDBF(0);
    TXBase& fields = context.tables.taDBF(2);
    TXBase& parts = context.tables.taDBF(3);
    const ClosingTables closer{&forms, &fields, &parts};
    // The shared tables may still be open from earlier work, so they are closed before their files
    // are generated again.
    closer.close();
    const QString owner = context.scope.currUserAsZula;
    const QDateTime from = beginPreparation(context, QStringLiteral("KA900REP"));
    for (const char* table : {"KA900REP", "KA901RAT", "KA902RPR"})
        if (!context.tables.generirajDBF(owner, QString::fromLatin1(table))) return result;
    // Each early return hands back a result whose done is still false, which is how the caller
    // learns that nothing usable was prepared.
    if (!context.tables.openDatasetTable(forms, QStringLiteral("KA900REP")) ||
        !context.tables.openDatasetTable(fields, QStringLiteral("KA901RAT")) ||
        !context.tables.openDatasetTable(parts, QStringLiteral("KA902RPR")))
        return result;

    db::TOracleSession& session = context.connection.osOracle;
    db::TOracleDataSet quDyn1(&session), quDyn2(&session), quDyn(&session);
    // Both detail statements are set up once and run again for each form with another number; only
    // active rows, with status '1', are taken.
    quDyn1.SQL = {context.scope.zamenjave(QStringLiteral(
        "select * from zula.ka901rat where sifra900=:sifra900 and stat_901='1' order by sifra901"))};
    quDyn2.SQL = {context.scope.zamenjave(QStringLiteral(
        "select * from zula.ka902rpr where sifra900=:sifra900 and stat_902='1' order by sifra902"))};
    quDyn1.DeclareVariable(QStringLiteral("sifra900"), db::otInteger);
    quDyn2.DeclareVariable(QStringLiteral("sifra900"), db::otInteger);
    QString condition;
    // The condition ends in "and" so that it fits in front of the status test: the numbers 5 and 6
    // give "where sifra900 in (5,6) and stat_900='1'". Only parsed integers get into the statement
    // text.
    if (!numbers.empty()) {
        QStringList list;
        for (const qint64 n : numbers)
            list << QString::number(n);
        condition = QStringLiteral("sifra900 in (") + list.join(u',') + QStringLiteral(") and ");
    }
    // The outer query stays open while the detail queries run for each of its rows, so its rows
    // are fetched in blocks as the loop advances instead of all at once.
    quDyn.QueryAllRecords = false;
    quDyn.FetchSize = 1000;
    quDyn.SQL = {context.scope.zamenjave(QStringLiteral("select * from zula.ka900rep where ") + condition +
                                         QStringLiteral("stat_900='1' order by sifra900"))};
    for (quDyn.Open(); !quDyn.Eof(); quDyn.Next()) {
        appendRecord(context, forms, quDyn, formColumns, QStringLiteral("KA900REP"));
        ++result.forms;
        const db::Value number = quDyn.FieldByName(QStringLiteral("SIFRA900")).AsValue();
        // Pairs each detail query with its target table and its counter in the result, so that one
        // loop serves fields and parts alike. The pointers refer to locals of this function.
        const std::pair<db::TOracleDataSet*, std::pair<TXBase*, int*>> details[] = {
            {&quDyn1, {&fields, &result.fields}}, {&quDyn2, {&parts, &result.parts}}};
        for (const auto& [query, target] : details) {
            // The query still holds the previous form's rows; it is closed before the new number
            // is set so that Open runs it afresh.
            query->Close();
            query->SetVariable(QStringLiteral("sifra900"), number);
            for (query->Open(); !query->Eof(); query->Next()) {
                appendRecord(context, *target.first, *query, query == &quDyn1 ? fieldColumns : partColumns,
                             query == &quDyn1 ? QStringLiteral("KA901RAT") : QStringLiteral("KA902RPR"));
                ++*target.second;
            }
        }
        // Reported once per form, after its details, so the three totals belong together. An empty
        // function is allowed and skipped.
        if (progress) progress(result.forms, result.fields, result.parts);
    }
    quDyn.Close();
    closer.close();
    // The start time taken before the first query is recorded only here, after all rows are
    // written and the tables closed; a run that returned early or threw does not get this far.
    writePreparedFrom(forms.Filename(), {from, true});
    result.done = true;
    return result;
}

namespace {

const QString crlf = QStringLiteral("\r\n");

// Does the work of one refresh. It keeps references to the context and the run, so both must
// outlive it, and prepare() must come before forms(), since the detail rows do not exist until
// then. All statements share the run's session and therefore see its own inserts: a second form
// with the same description in the file finds the one just inserted, while a check run counts both
// as new.
class PrintFormRefresh {
public:
    PrintFormRefresh(DezContext& context, FixedRun& run)
        : m_context(context), m_run(run), m_session(run.session()), quForm(&m_session), quField(&m_session),
          quPart(&m_session), quSeq(&m_session), quMax(&m_session), quInsert(&m_session),
          quInsert1(&m_session), quInsert2(&m_session), quUpdate(&m_session), quUpdate1(&m_session),
          quUpdate2(&m_session), m_forms(context.tables.taDBF(0)), m_fields(context.tables.taDBF(2)),
          m_parts(context.tables.taDBF(3)) {}

    void prepare();
    void forms();

private:
    // The number above the table's highest (NULL on an empty table: 1), taken by the insert; when a
    // concurrent insert took that number meanwhile, the next is read and tried again.
    void insertNumbered(db::TOracleQuery& insert, const QString& table, const QString& column,
                        qint64& number);
    // The stored query must be open and on the row to compare.
    bool same(const db::TOracleQuery& stored, XBaseText& row, const QStringList& columns);
    void bind(db::TOracleQuery& q, XBaseText& row, const QStringList& integers, const QStringList& texts);
    // fileNumber selects the detail rows in the file, formNumber is the form's number in the
    // target. They differ as soon as the target numbered the form otherwise, so swapping them
    // would attach details to the wrong form.
    void fieldsOf(const QString& fileNumber, qint64 formNumber, bool isNew, bool mayUpdate);
    void partsOf(const QString& fileNumber, qint64 formNumber, bool isNew, bool mayUpdate);

    DezContext& m_context;
    FixedRun& m_run;
    // Must stay declared before the queries: members are initialised in declaration order, and
    // each query takes the address of this session.
    db::TOracleSession& m_session;
    db::TOracleQuery quForm, quField, quPart, quSeq, quMax, quInsert, quInsert1, quInsert2, quUpdate,
        quUpdate1, quUpdate2;
    TXBase& m_forms;
    TXBase& m_fields;
    TXBase& m_parts;
    // The records of the file grouped by form number, so that the details of a form are reached
    // without scanning the whole table for each form.
    std::unique_ptr<DetailRows> m_fieldRows;
    std::unique_ptr<DetailRows> m_partRows;
};

// Each placeholder of a statement has to be declared before it is set; the lists are the same ones
// that bind() uses later, which keeps declaration and binding in step.
void declare(db::TOracleQuery& q, const QStringList& integers, const QStringList& texts) {
    for (const QString& name : integers)
        q.DeclareVariable(name, db::otInteger);
    for (const QString& name : texts)
        q.DeclareVariable(name, db::otString);
}

void PrintFormRefresh::prepare() {
    // Only the first row is ever read, so the ordering decides between several active forms of the
    // same description: the lowest number wins.
    quForm.SQL = {m_run.sql(QStringLiteral(
        "select * from zula.ka900rep where desc_900=:desc_900 and stat_900='1' order by sifra900"))};
    quForm.DeclareVariable(QStringLiteral("desc_900"), db::otString);
    // A field is looked up by its ordinal and not by SIFRA901, because that number is given by the
    // target and need not agree with the file's.
    quField.SQL = {m_run.sql(QStringLiteral("select * from zula.ka901rat where sifra900=:sifra900 and "
                                            "ordin901=:ordin901 and stat_901='1' order by sifra901"))};
    declare(quField, {"sifra900", "ordin901"}, {});
    quPart.SQL = {m_run.sql(QStringLiteral("select * from zula.ka902rpr where sifra900=:sifra900 and "
                                           "desc_902=:desc_902 and stat_902='1' order by sifra902"))};
    declare(quPart, {"sifra900"}, {"desc_902"});
    quSeq.SQL = {m_run.sql(QStringLiteral("begin :naslednji:=zula.getSequence('KA901RAT'); end;"))};
    quSeq.DeclareVariable(QStringLiteral("naslednji"), db::otInteger);

    // New rows get status '1' as a literal, so the lookups above, which ask for that status, find
    // them from then on.
    quInsert.SQL = {
        m_run.sql(
            QStringLiteral("insert into zula.ka900rep (sifra900,desc_900,left_900,top_900,relx_900,rely_900,"
                           "stat_900,SIFRAX03,CODE_900,CLASS900,NAME_900,ACTIV900,NAME2900,PARAM900) ")),
        QStringLiteral(
            " values(:sifra900,:desc_900,:left_900,:top_900,:relx_900,:rely_900,'1',:SIFRAX03,:CODE_900,"
            ":CLASS900,:NAME_900,:ACTIV900,:NAME2900,:PARAM900) ")};
    // SIFRA900 is added apart from the column lists because its value is assigned by the target
    // and never bound from the file.
    declare(quInsert, QStringList{"SIFRA900"} + formIntegers, QStringList{"DESC_900"} + formTexts);
    quUpdate.SQL = {
        m_run.sql(QStringLiteral("update zula.ka900rep set left_900=:left_900,")),
        QStringLiteral(" top_900=:top_900,relx_900=:relx_900,rely_900=:rely_900,"),
        QStringLiteral(" SIFRAX03=:SIFRAX03,CODE_900=:CODE_900,CLASS900=:CLASS900,NAME_900=:NAME_900,"
                       "ACTIV900=:ACTIV900,NAME2900=:NAME2900,PARAM900=:PARAM900"),
        QStringLiteral(" where sifra900=:sifra900")};
    declare(quUpdate, QStringList{"SIFRA900"} + formIntegers, formTexts);

    quInsert1.SQL = {
        m_run.sql(QStringLiteral("insert into zula.ka901rat (sifra900,sifra901,desc_901,type_901,"
                                 "axisx901,axisy901,")),
        QStringLiteral("leng_901,pict_901,font_901,cond_901,ordin901,stat_901,deflt901,info901,ratid901) "),
        QStringLiteral("values (:sifra900,:sifra901,:desc_901,:type_901,:axisx901,:axisy901,"),
        QStringLiteral(
            ":leng_901,:pict_901,:font_901,:cond_901,:ordin901,'1',:deflt901,:info901,:ratid901) ")};
    declare(quInsert1, QStringList{"SIFRA900", "SIFRA901", "ORDIN901"} + fieldIntegers, fieldTexts);
    quUpdate1.SQL = {
        m_run.sql(QStringLiteral("update zula.ka901rat set type_901=:type_901,axisx901=:axisx901,"
                                 "axisy901=:axisy901,")),
        QStringLiteral(" leng_901=:leng_901,pict_901=:pict_901,font_901=:font_901,cond_901=:cond_901,"),
        QStringLiteral(" deflt901=:deflt901,info901=:info901,desc_901=:desc_901 ,ratid901=:ratid901"),
        QStringLiteral(" where sifra900=:sifra900 and  sifra901=:sifra901")};
    declare(quUpdate1, QStringList{"SIFRA900", "SIFRA901"} + fieldIntegers, fieldTexts);

    quInsert2.SQL = {
        m_run.sql(QStringLiteral("insert into zula.ka902rpr (sifra902,sifra900,desc_902,init_902,"
                                 "left_902,top__902,")),
        QStringLiteral("  relx_902,rely_902,stat_902,datumipl,user_ipl) "),
        QStringLiteral("   values(:sifra902,:sifra900,:desc_902,:init_902,:left_902,:top__902,"),
        QStringLiteral("    :relx_902,:rely_902,'1',sysdate,'TAV') ")};
    declare(quInsert2, QStringList{"SIFRA902", "SIFRA900"} + partIntegers, {"DESC_902"});
    quUpdate2.SQL = {
        m_run.sql(QStringLiteral("update zula.ka902rpr set init_902=:init_902,left_902=:left_902,")),
        QStringLiteral(" top__902=:top__902,relx_902=:relx_902,rely_902=:rely_902 "),
        QStringLiteral(" where sifra900=:sifra900 and sifra902=:sifra902")};
    declare(quUpdate2, QStringList{"SIFRA900", "SIFRA902"} + partIntegers, {});

    // Needs the detail files to be open already; refreshPrintForms opens them before the run
    // starts.
    m_fieldRows = std::make_unique<DetailRows>(m_fields, QStringLiteral("SIFRA900"));
    m_partRows = std::make_unique<DetailRows>(m_parts, QStringLiteral("SIFRA900"));
}

void PrintFormRefresh::insertNumbered(db::TOracleQuery& insert, const QString& table, const QString& column,
                                      qint64& number) {
    // Makes five inserts at most, attempts 0 to 4. With a highest number of 41 it tries 42; if
    // that was taken meanwhile, the next round reads 42 as the highest and tries 43.
    for (int attempt = 0;; ++attempt) {
        quMax.Close();
        quMax.SQL = {m_run.sql(QStringLiteral("select max(%1) zadnja from zula.%2").arg(column, table))};
        quMax.Execute();
        const db::Value last = quMax.Eof() ? db::Value() : quMax.Field(0);
        quMax.Close();
        // The caller must have bound every other column beforehand; only the number changes
        // between attempts. It is also handed back through the reference, since the details of a
        // new form need it.
        number = last.IsNull() ? 1 : last.AsInteger() + 1;
        insert.SetVariable(column, number);
        try {
            insert.Execute();
            return;
        } catch (const db::EOracleError& e) {
            // ORA-00001 is Oracle's violation of a unique constraint. It does not tell here which
            // key was hit, hence the count below; other errors leave at once.
            if (attempt >= 4 || !e.message().startsWith(QLatin1String("ORA-00001"))) throw;
            // Only a number taken meanwhile is tried again; another unique key stays a failure.
            quMax.SQL = {m_run.sql(
                QStringLiteral("select count(*) from zula.%2 where %1=%3").arg(column, table).arg(number))};
            quMax.Execute();
            const bool taken = quMax.Field(0).AsInteger() > 0;
            quMax.Close();
            // Rethrows the ORA-00001 caught above. If the number is free, the clash lies in
            // another key, and a higher number would not cure it.
            if (!taken) throw;
        }
    }
}

// Both sides are compared as text, integers included, and the first difference ends the
// comparison.
bool PrintFormRefresh::same(const db::TOracleQuery& stored, XBaseText& row, const QStringList& columns) {
    for (const QString& c : columns)
        if (storedText(stored, c) != fieldText(row, c)) return false;
    return true;
}

// Relies on file columns and bind variables having the same names. Key numbers are not in the
// lists passed in and must be set by the caller, or the statement would run with the values of the
// previous row.
void PrintFormRefresh::bind(db::TOracleQuery& q, XBaseText& row, const QStringList& integers,
                            const QStringList& texts) {
    for (const QString& name : integers)
        q.SetVariable(name, integerOrNull(fieldText(row, name)));
    for (const QString& name : texts)
        q.SetVariable(name, fieldText(row, name));
}

// Inserts or updates the fields of one form. For a form that is new, each field counts as new
// without a query.
void PrintFormRefresh::fieldsOf(const QString& fileNumber, qint64 formNumber, bool isNew, bool mayUpdate) {
    XBaseText row(m_fields);
    for (const int record : m_fieldRows->of(fileNumber)) {
        // A stopped run leaves the remaining details alone; forms() asks the same question before
        // it takes the next form.
        if (!m_run.goOn()) return;
        // The row object reads whatever record the table stands on, so the move has to come before
        // any fieldText call.
        m_fields.GotoRecord(record);
        m_run.read(1);
        const QString ordin = fieldText(row, QStringLiteral("ORDIN901"));
        const db::Value ordinValue = integerOrNull(ordin);
        bool found = false;
        // The lookup is skipped for a new form not just to save queries: in a check run formNumber
        // is still the file's number, which may belong to a quite different form in the target.
        if (!isNew) {
            quField.Close();
            quField.SetVariable(QStringLiteral("sifra900"), formNumber);
            quField.SetVariable(QStringLiteral("ordin901"), ordinValue);
            quField.Execute();
            found = !quField.Eof();
            // When a row was found the query stays open, because same() and the reading of
            // SIFRA901 below still need it.
            if (!found) quField.Close();
        }
        const QString head = QString::number(formNumber) + QStringLiteral("  ");
        if (!found) {
            m_run.inserted(1);
            m_run.changed(QStringLiteral("NOVO(901): ") + head + ordin);
            if (!m_run.checkOnly()) {
                qint64 sifra901 = 0;
                m_run.write(1, QStringLiteral("NAPAKA(901): ") + head + ordin,
                            QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                // The number is drawn inside the write, so a check run uses up
                                // none and a failing sequence call is handled like a failing
                                // insert.
                                quSeq.Execute();
                                sifra901 = quSeq.GetVariable(QStringLiteral("naslednji")).AsInteger();
                                bind(quInsert1, row, fieldIntegers, fieldTexts);
                                quInsert1.SetVariable(QStringLiteral("SIFRA900"), formNumber);
                                quInsert1.SetVariable(QStringLiteral("SIFRA901"), sifra901);
                                quInsert1.SetVariable(QStringLiteral("ORDIN901"), ordinValue);
                                quInsert1.Execute();
                            });
            }
        } else if (!same(quField, row, fieldIntegers + fieldTexts)) {
            // Taken before the query is closed, since the update and its error text need the
            // stored number afterwards.
            const db::Value sifra901 = quField.Field(QStringLiteral("SIFRA901"));
            quField.Close();
            m_run.updated(1);
            m_run.changed(QStringLiteral("POPR(901): ") + head + fieldText(row, QStringLiteral("SIFRA901")));
            // A difference is counted and listed in any case; a check run or a form without the
            // POPRAVI mark merely leaves the stored row unwritten.
            if (!m_run.checkOnly() && mayUpdate)
                m_run.write(1, QStringLiteral("NAPAKA(901): ") + head + ordin,
                            QStringLiteral("NAPAKA ") + crlf + QStringLiteral("   900: ") +
                                QString::number(formNumber) + QStringLiteral("    901: ") +
                                sifra901.AsString() + crlf + crlf,
                            DlgKind::Warning, [&] {
                                bind(quUpdate1, row, fieldIntegers, fieldTexts);
                                quUpdate1.SetVariable(QStringLiteral("SIFRA900"), formNumber);
                                quUpdate1.SetVariable(QStringLiteral("SIFRA901"), sifra901);
                                quUpdate1.Execute();
                                requireRow(quUpdate1);
                            });
        }
        quField.Close();
    }
}

// Follows the same path as fieldsOf, but parts are matched by DESC_902 and a new part takes the
// number above the table's highest instead of one from the sequence.
void PrintFormRefresh::partsOf(const QString& fileNumber, qint64 formNumber, bool isNew, bool mayUpdate) {
    XBaseText row(m_parts);
    for (const int record : m_partRows->of(fileNumber)) {
        if (!m_run.goOn()) return;
        m_parts.GotoRecord(record);
        m_run.read(2);
        const QString desc = fieldText(row, QStringLiteral("DESC_902"));
        bool found = false;
        if (!isNew) {
            quPart.Close();
            quPart.SetVariable(QStringLiteral("sifra900"), formNumber);
            quPart.SetVariable(QStringLiteral("desc_902"), desc);
            quPart.Execute();
            found = !quPart.Eof();
            if (!found) quPart.Close();
        }
        const QString head = QString::number(formNumber) + QStringLiteral("  ");
        if (!found) {
            m_run.inserted(2);
            m_run.changed(QStringLiteral("NOVO(902): ") + head + desc);
            if (!m_run.checkOnly())
                m_run.write(2, QStringLiteral("NAPAKA(902): ") + head + desc,
                            QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                // Everything except the two numbers is bound first, because
                                // insertNumbered executes the statement itself.
                                bind(quInsert2, row, partIntegers, {"DESC_902"});
                                quInsert2.SetVariable(QStringLiteral("SIFRA900"), formNumber);
                                qint64 number = 0;
                                insertNumbered(quInsert2, QStringLiteral("KA902RPR"),
                                               QStringLiteral("SIFRA902"), number);
                            });
        } else if (!same(quPart, row, partIntegers)) {
            const db::Value sifra902 = quPart.Field(QStringLiteral("SIFRA902"));
            quPart.Close();
            m_run.updated(2);
            m_run.changed(QStringLiteral("POPR(902): ") + head + fieldText(row, QStringLiteral("SIFRA902")));
            if (!m_run.checkOnly() && mayUpdate)
                m_run.write(2, QStringLiteral("NAPAKA(902): ") + head + desc,
                            QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                bind(quUpdate2, row, partIntegers, {});
                                quUpdate2.SetVariable(QStringLiteral("SIFRA900"), formNumber);
                                quUpdate2.SetVariable(QStringLiteral("SIFRA902"), sifra902);
                                quUpdate2.Execute();
                                requireRow(quUpdate2);
                            });
        }
        quPart.Close();
    }
}

// Takes the forms in file order and finishes each with its fields and parts before the next, as
// the details need the number the form has in the target.
void PrintFormRefresh::forms() {
    XBaseText row(m_forms);
    for (m_forms.GotoBOF(); !m_forms.Eof() && m_run.goOn(); m_forms.GotoNext()) {
        m_run.read(0);
        // Converted to a number and back, so the key for the detail lookup is plain decimal text
        // whatever the field's layout in the file.
        const QString fileNumber =
            QString::number(integerOrNull(fieldText(row, QStringLiteral("SIFRA900"))).AsInteger());
        const QString desc = fieldText(row, QStringLiteral("DESC_900"));
        // The mark belongs to the form but governs the updates of its fields and parts too.
        // Inserts do not depend on it.
        const bool mayUpdate = fieldText(row, QStringLiteral("POPRAVI")) == u"*";
        quForm.Close();
        quForm.SetVariable(QStringLiteral("desc_900"), desc);
        quForm.Execute();
        if (quForm.Eof()) {
            quForm.Close();
            m_run.inserted(0);
            m_run.changed(QStringLiteral("NOVO(900): ") + desc.left(20));
            // A check run keeps the file's number for its messages; in a real run insertNumbered
            // replaces it with the number actually given.
            qint64 number = fileNumber.toLongLong();
            if (!m_run.checkOnly()) {
                const bool written =
                    m_run.write(0, QStringLiteral("NAPAKA(900): ") + desc.left(20),
                                QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                    bind(quInsert, row, formIntegers, QStringList{"DESC_900"} + formTexts);
                                    insertNumbered(quInsert, QStringLiteral("KA900REP"),
                                                   QStringLiteral("SIFRA900"), number);
                                });
                if (!written) {
                    // Details of a form that is not there would hang in the air.
                    m_run.line(QStringLiteral("       polja in deli obrazca niso dodani"));
                    continue;
                }
            }
            // Reached after a successful insert or in a check run, so that a check also counts and
            // lists the details a new form would bring.
            fieldsOf(fileNumber, number, true, mayUpdate);
            partsOf(fileNumber, number, true, mayUpdate);
            continue;
        }
        const qint64 number = quForm.Field(QStringLiteral("SIFRA900")).AsInteger();
        const bool unchanged = same(quForm, row, formIntegers + formTexts);
        quForm.Close(); // its snapshot is not kept while the row is written
        if (!unchanged) {
            m_run.updated(0);
            m_run.changed(QStringLiteral("POPR(900): ") + QString::number(number));
            if (!m_run.checkOnly() && mayUpdate)
                m_run.write(0, QStringLiteral("NAPAKA(900): ") + QString::number(number),
                            QStringLiteral("NAPAKA ") + crlf, DlgKind::Warning, [&] {
                                bind(quUpdate, row, formIntegers, formTexts);
                                quUpdate.SetVariable(QStringLiteral("SIFRA900"), number);
                                quUpdate.Execute();
                                requireRow(quUpdate);
                            });
        }
        quForm.Close();
        // Details are compared even when the form itself is unchanged, since a field or part may
        // differ on its own.
        fieldsOf(fileNumber, number, false, mayUpdate);
        partsOf(fileNumber, number, false, mayUpdate);
    }
}

// The texts are assigned by position, so their order must follow the members of FixedRunTexts.
const FixedRunTexts printFormTexts{
    QStringLiteral("OBR"),
    QStringLiteral("OBRAZCI (KA900REP,KA901RAT,KA902RPR)"),
    QStringLiteral("NAPAKA pri osveževanju OBRAZCEV!"),
    QStringLiteral("Konec preverjanja OBRAZCEV "),
    QStringLiteral("Konec osveževanja OBRAZCEV "),
    QStringLiteral("Konec osveževanju OBRAZCEV!"),
};

} // namespace

TransferResult refreshPrintForms(DezContext& context, bool checkOnly, const FixedRunHooks& hooks) {
    TXBase& forms = context.tables.taDBF(0);
    TXBase& fields = context.tables.taDBF(2);
    TXBase& parts = context.tables.taDBF(3);
    const ClosingTables closer{&forms, &fields, &parts};
    if (!openDatasetFile(context, 0, QStringLiteral("KA900REP")) ||
        !openDatasetFile(context, 2, QStringLiteral("KA901RAT"), QStringLiteral("SIFRA900")) ||
        !openDatasetFile(context, 3, QStringLiteral("KA902RPR"), QStringLiteral("SIFRA900")))
        return {false, 0};
    // The table names stand in the order of the numbers 0, 1 and 2 that the refresh passes when it
    // counts and writes.
    FixedRun run(
        context, printFormTexts,
        {QStringLiteral("ZULA.KA900REP"), QStringLiteral("ZULA.KA901RAT"), QStringLiteral("ZULA.KA902RPR")},
        checkOnly, hooks);
    if (!run.begin(context.folders.currSaveDir)) return {false, 0};
    run.preparedFrom(readPreparedFrom(forms.Filename()));
    PrintFormRefresh refresh(context, run);
    // Preparing the statements happens inside the loops call as well, so an exception there takes
    // the same way as one from a row.
    run.loops([&] {
        refresh.prepare();
        refresh.forms();
    });
    // The files are released before the run is finished.
    closer.close();
    return run.finish();
}

namespace {

TransferResult refreshItem(DezContext& context, const DatasetItem& item) {
    context.initLogParameters();
    // The folder object has to keep its name: it then lives until the refresh has returned,
    // whereas an unnamed temporary would be gone before it starts.
    const DatasetFolder folder(context, item);
    return refreshPrintForms(context, false);
}

TransferResult prepareItem(DezContext& context, const DatasetItem& item) {
    const DatasetFolder folder(context, item);
    // Only the preparation passes on the item's filter; a refresh works through whatever forms the
    // file contains.
    return {preparePrintForms(context, item.filter).done, 0};
}

} // namespace

void registerPrintFormTransfers(DatasetRegistry& registry) {
    // Both functions have the same signature, so the compiler would not notice if they were
    // swapped: refresh comes first, preparation second.
    registry.add(QStringLiteral("OBR"), refreshItem, prepareItem);
}

} // namespace zu::palvin
