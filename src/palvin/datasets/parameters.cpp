/*
 * Moves parameters, their values and the values' extensions between databases by way of three
 * xBase files. The preparation walks three nested queries, parameter to values to extensions, and
 * appends each row to its file; the complete mark is written last, after the files are closed. The
 * refresh adds only parameters that the target does not have and never changes an existing one.
 * The numbers in the files serve only to link the three levels: each inserted row gets a new
 * number from the target's sequences, which is handed down to its details. One parameter with
 * everything below it forms one transaction, run in the frame of FixedRun with the tables'
 * triggers switched off.
 */
#include "palvin/datasets/parameters.h"

#include "db/dataset.h"
#include "db/identifier.h"
#include "db/query.h"
#include "db/session.h"
#include "ground/error.h"
#include "palvin/datasets/datasettext.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"

#include <QRegularExpression>

namespace zu::palvin {

// Reads both filters; an empty text or "%" sets no restriction. The first filter ends as integers
// and the second as LIKE patterns, which are bound later.
ParameterFilter parameterFilter(const QString& filter007, const QString& filter107) {
    ParameterFilter filter;
    const QString f007 = filter007.trimmed();
    if (!f007.isEmpty() && f007 != u"%") {
        // Takes "where sifra007 in (5,6)", "sifra007 in (5,6)" and "5,6", in upper or lower case.
        // The first two leave their list in group 1, the bare list in group 2. Any other condition
        // fails to match and is refused.
        static const QRegularExpression form(
            QStringLiteral("^(?:(?:where\\s+)?sifra007\\s+in\\s*\\(([^()]*)\\)|([0-9,\\s]+))$"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = form.match(f007);
        const QString list =
            m.hasMatch() ? (m.captured(1).isNull() ? m.captured(2) : m.captured(1)) : QString();
        // "sifra007 in ()" fits the form but names no number, so it is refused instead of being
        // taken as no restriction.
        if (!m.hasMatch() || list.trimmed().isEmpty())
            throw Error(
                QStringLiteral("Filter (007) '%1' ni dovoljen: vpiši %, številke parametrov (5,6) ali "
                               "where sifra007 in (5,6).")
                    .arg(f007));
        // The form lets "5 6" and "5,,6" through; integerList then throws on them.
        filter.parameters = integerList(list, QStringLiteral("Filter (007)"));
    }
    // "A%, ,B%" gives the two patterns "A%" and "B%".
    const QString f107 = filter107.trimmed();
    if (!f107.isEmpty() && f107 != u"%")
        for (const QString& item : f107.split(u',')) {
            const QString pattern = item.trimmed();
            if (!pattern.isEmpty()) filter.dependencies << pattern;
        }
    return filter;
}

namespace {

// Each name in these lists is both a column of the query and a field of the file, so a name must
// exist on both sides: appendRecord throws when the file has no such field.
const QStringList parameterColumns = {"ATTR_007", "SIFRA007", "APP__007", "CLASS007", "DESC_007",
                                      "DEPEN007", "PCODE007", "DESCL007", "DATUMIPL", "USER_IPL"};
const QStringList valueColumns = {"SIFRA007", "APP__007", "CLASS007", "ATTR_007", "DEPEN107",
                                  "WKSID107", "SIFRAX31", "USERDEF1", "TIP__X31", "SIFRA107",
                                  "VAL1_107", "DATUMIPL", "USER_IPL"};
// SIFRA207 is left out because the refresh draws a new number for each extension; SIFRA107 stays
// as the link to the value.
const QStringList extensionColumns = {"SIFRA107", "VAL1_207", "DATUMIPL", "USER_IPL"};

// " and (depen107 like :d1 or ...)" with its variables, or nothing.
QString dependencyCondition(const QStringList& patterns, const QString& column) {
    if (patterns.isEmpty()) return {};
    QStringList terms;
    // Two patterns on depen107 give " and (depen107 like :d1 or depen107 like :d2)". The brackets
    // keep the "or" from loosening the conditions before it.
    for (qsizetype i = 0; i < patterns.size(); ++i)
        terms << QStringLiteral("%1 like :d%2").arg(column).arg(i + 1);
    return QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + u')';
}

// Must number the variables exactly as dependencyCondition does, from d1 upwards, and get the same
// patterns.
void bindDependencies(db::TOracleDataSet& q, const QStringList& patterns) {
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const QString name = QStringLiteral("d%1").arg(i + 1);
        q.DeclareVariable(name, db::otString);
        q.SetVariable(name, patterns[i]);
    }
}

} // namespace

ParameterPreparation prepareParameters(DezContext& context, const QString& filter007,
                                       const QString& filter107, bool onlyDefaults,
                                       const std::function<void(int, int, int)>& progress) {
    const ParameterFilter filter = parameterFilter(filter007, filter107);
    ParameterPreparation result;
    TXBase& parameters = context.tables.taDBF(0);
    TXBase& values = context.tables.taDBF(2);
    TXBase& extensions = context.tables.taDBF(3);
    const ClosingTables closer{&parameters, &values, &extensions};
    // The three tables are closed first because their files are about to be made anew.
    closer.close();
    const QString owner = context.scope.currUserAsZula;
    // Comes before the files are made, so each early return below leaves the mark at incomplete
    // and done at false.
    const QDateTime from = beginPreparation(context, QStringLiteral("KA007PAR"));
    for (const char* table : {"KA007PAR", "PR107PAR", "PR207EXT"})
        if (!context.tables.generirajDBF(owner, QString::fromLatin1(table))) return result;
    if (!context.tables.openDatasetTable(parameters, QStringLiteral("KA007PAR")) ||
        !context.tables.openDatasetTable(values, QStringLiteral("PR107PAR")) ||
        !context.tables.openDatasetTable(extensions, QStringLiteral("PR207EXT")))
        return result;

    db::TOracleSession& session = context.connection.osOracle;
    db::TOracleDataSet quDyn2(&session);
    // The order by the source's number decides the record order in the file, and the refresh
    // inserts the extensions in that same order.
    quDyn2.SQL = {context.scope.zamenjave(QStringLiteral(
        "select * from zula.pr207ext where sifra107=:sifra107 and stat_207='1' order by sifra207"))};
    quDyn2.DeclareVariable(QStringLiteral("sifra107"), db::otInteger);
    db::TOracleDataSet quDyn1(&session);
    // The dependency patterns are applied here as well as to the parameters: a chosen parameter
    // brings only its matching values, not all of them. With onlyDefaults, just the values with
    // depen107 '0000' remain.
    quDyn1.SQL = {
        context.scope.zamenjave(QStringLiteral("select * from zula.pr107par where sifra007=:sifra007 and "
                                               "stat_107='1' ")) +
        (onlyDefaults ? QStringLiteral(" and depen107='0000' ") : QString()) +
        dependencyCondition(filter.dependencies, QStringLiteral("depen107")) +
        QStringLiteral("  order by sifra107")};
    quDyn1.DeclareVariable(QStringLiteral("sifra007"), db::otInteger);
    bindDependencies(quDyn1, filter.dependencies);
    db::TOracleDataSet quDyn(&session);
    quDyn.QueryAllRecords = false;
    quDyn.FetchSize = 1000;
    QString where = QStringLiteral(" where stat_007='1' ");
    // The numbers 5 and 6 give " and sifra007 in (5,6) ". They go into the text itself, which
    // works because the filter has already turned them into integers.
    if (!filter.parameters.empty()) {
        QStringList numbers;
        for (const qint64 n : filter.parameters)
            numbers << QString::number(n);
        where += QStringLiteral(" and sifra007 in (") + numbers.join(u',') + QStringLiteral(") ");
    }
    // The values' table is named with its schema: the statement works whoever is logged on.
    if (!filter.dependencies.isEmpty())
        where += QStringLiteral(" and sifra007 in (select sifra007 from zula.pr107par where stat_107='1'") +
                 dependencyCondition(filter.dependencies, QStringLiteral("depen107")) + QStringLiteral(")");
    quDyn.SQL = {context.scope.zamenjave(QStringLiteral("select * from zula.ka007par ") + where +
                                         QStringLiteral(" order by sifra007"))};
    // The patterns appear in the subselect of this statement too, so the same variables are bound
    // on this query as on quDyn1.
    bindDependencies(quDyn, filter.dependencies);
    for (quDyn.Open(); !quDyn.Eof(); quDyn.Next()) {
        appendRecord(context, parameters, quDyn, parameterColumns, QStringLiteral("KA007PAR"));
        ++result.parameters;
        // The detail query is closed before it gets the next parameter's number and is then opened
        // anew; quDyn2 is handled the same way one level down.
        quDyn1.Close();
        quDyn1.SetVariable(QStringLiteral("sifra007"),
                           quDyn.FieldByName(QStringLiteral("SIFRA007")).AsValue());
        for (quDyn1.Open(); !quDyn1.Eof(); quDyn1.Next()) {
            appendRecord(context, values, quDyn1, valueColumns, QStringLiteral("PR107PAR"));
            ++result.values;
            quDyn2.Close();
            quDyn2.SetVariable(QStringLiteral("sifra107"),
                               quDyn1.FieldByName(QStringLiteral("SIFRA107")).AsValue());
            for (quDyn2.Open(); !quDyn2.Eof(); quDyn2.Next()) {
                appendRecord(context, extensions, quDyn2, extensionColumns, QStringLiteral("PR207EXT"));
                ++result.extensions;
            }
        }
        // Reported once per parameter, with the running totals of all three files.
        if (progress) progress(result.parameters, result.values, result.extensions);
    }
    quDyn.Close();
    // The files are closed before the mark turns complete, so the mark never vouches for records
    // that are not yet written out.
    closer.close();
    writePreparedFrom(parameters.Filename(), {from, true});
    result.done = true;
    return result;
}

namespace {

const QString crlf = QStringLiteral("\r\n");

// The parameters' triggers of the target schema, off for the refresh and on again when the object goes
// (also after an error). A trigger that cannot be switched off is noted and left as it is.
class ParameterTriggersOff {
public:
    explicit ParameterTriggersOff(DezContext& context) : m_context(context) {
        // The owner becomes part of the statement text, where a bind variable is not possible, so
        // it is checked as an identifier first.
        const QString owner =
            db::checkedIdentifier(context.scope.currUserAsZula.toUpper(), QStringLiteral("lastnik"));
        for (const char* name : {"BTKA007PAR", "BTPR107PAR", "BTPR207EXT"}) {
            const QString trigger = db::ObjectName{owner, QString::fromLatin1(name)}.sql();
            try {
                alter(trigger, false);
                // Only triggers that were really switched off are remembered, and only these are
                // switched on again.
                m_disabled << trigger;
            } catch (const Error& e) {
                context.log.note(
                    QStringLiteral("Sprožilca %1 ni bilo mogoče izklopiti: %2").arg(trigger, e.message()));
            }
        }
    }
    ~ParameterTriggersOff() {
        for (const QString& trigger : std::as_const(m_disabled)) {
            // Caught for each trigger, so that one failure does not keep the others off and no
            // Error leaves the destructor.
            try {
                alter(trigger, true);
            } catch (const Error& e) {
                m_context.log.infoMessage(QStringLiteral("Sprožilca %1 ni bilo mogoče znova vklopiti:\n%2")
                                              .arg(trigger, e.message()));
            }
        }
    }
    ParameterTriggersOff(const ParameterTriggersOff&) = delete;
    ParameterTriggersOff& operator=(const ParameterTriggersOff&) = delete;

private:
    // ALTER TRIGGER is DDL, and Oracle commits the open transaction with it. It must therefore
    // stay outside a parameter's group.
    void alter(const QString& trigger, bool enable) {
        db::TOracleQuery q(&m_context.connection.osOracle);
        q.SQL = {QStringLiteral("ALTER TRIGGER ") + trigger +
                 (enable ? QStringLiteral(" ENABLE") : QStringLiteral(" DISABLE"))};
        q.Execute();
    }
    DezContext& m_context;
    QStringList m_disabled;
};

// Holds the statements and the detail indexes for one run. prepare must run before parameters,
// which uses both; insertValues does the two lower levels for one parameter.
class ParameterRefresh {
public:
    ParameterRefresh(DezContext& context, FixedRun& run)
        : m_context(context), m_run(run), m_session(run.session()), quCount(&m_session), quSeq(&m_session),
          quSeq1(&m_session), quSeq2(&m_session), quInsert(&m_session), quInsert1(&m_session),
          quInsert2(&m_session), m_parameters(context.tables.taDBF(0)), m_values(context.tables.taDBF(2)),
          m_extensions(context.tables.taDBF(3)) {}

    void prepare();
    void parameters();

private:
    qint64 draw(db::TOracleQuery& sequence);
    bool insertValues(const QString& fileNumber, qint64 sifra007);

    DezContext& m_context;
    FixedRun& m_run;
    // Declared before the queries, which are built on it. They share this one session, so their
    // statements belong to the same transaction and a rollback reaches all of them.
    db::TOracleSession& m_session;
    db::TOracleQuery quCount, quSeq, quSeq1, quSeq2, quInsert, quInsert1, quInsert2;
    TXBase& m_parameters;
    TXBase& m_values;
    TXBase& m_extensions;
    std::unique_ptr<DetailRows> m_valueRows;
    std::unique_ptr<DetailRows> m_extensionRows;
};

// Sets up each statement once; the loops afterwards only change the variables. It is called inside
// FixedRun::loops, so an error here is reported like one in a row.
void ParameterRefresh::prepare() {
    quCount.SQL = {
        m_run.sql(QStringLiteral("select count(*) vseh from zula.ka007par where class007=:class007 and "
                                 "attr_007=:attr_007 and stat_007='1'"))};
    quCount.DeclareVariable(QStringLiteral("class007"), db::otString);
    quCount.DeclareVariable(QStringLiteral("attr_007"), db::otString);
    const std::pair<db::TOracleQuery*, const char*> sequences[] = {
        {&quSeq, "KA007PAR"}, {&quSeq1, "PR107PAR"}, {&quSeq2, "PR207EXT"}};
    for (const auto& [q, table] : sequences) {
        // An anonymous block that returns the table's next number through the variable naslednji,
        // which draw reads after executing it.
        q->SQL = {m_run.sql(QStringLiteral("begin :naslednji:=zula.getSequence('%1'); end;")
                                .arg(QString::fromLatin1(table)))};
        q->DeclareVariable(QStringLiteral("naslednji"), db::otInteger);
    }
    // The status, user and date are fixed in the statement, so USER_IPL and DATUMIPL from the file
    // do not reach the target.
    quInsert.SQL = {
        m_run.sql(QStringLiteral("insert into zula.ka007par (SIFRA007, APP__007, CLASS007, ATTR_007, "
                                 "DESC_007, DEPEN007, PCODE007, DESCL007, STAT_007,USER_IPL,DATUMIPL) ")),
        QStringLiteral(" values(:SIFRA007,:APP__007,:CLASS007,:ATTR_007,:DESC_007,:DEPEN007,:PCODE007,"
                       ":DESCL007, '1','TAV',sysdate) ")};
    quInsert.DeclareVariable(QStringLiteral("SIFRA007"), db::otInteger);
    for (const char* name :
         {"APP__007", "CLASS007", "ATTR_007", "DESC_007", "DEPEN007", "PCODE007", "DESCL007"})
        quInsert.DeclareVariable(QString::fromLatin1(name), db::otString);
    quInsert1.SQL = {
        m_run.sql(QStringLiteral("insert into zula.pr107par (SIFRA007, APP__007, CLASS007, ATTR_007, "
                                 "DEPEN107, WKSID107, SIFRAX31, USERDEF1, VAL1_107, TIP__X31, SIFRA107, "
                                 "STAT_107, USER_IPL, DATUMIPL) ")),
        QStringLiteral(" values(:SIFRA007,:APP__007,:CLASS007,:ATTR_007,:DEPEN107,:WKSID107,:SIFRAX31,"
                       ":USERDEF1,:VAL1_107,:TIP__X31,:SIFRA107,'1','TAV',sysdate) ")};
    // Numbers are declared as integers so that integerOrNull can bind them, or NULL for SIFRAX31
    // when its field is blank.
    for (const char* name : {"SIFRA007", "SIFRAX31", "SIFRA107"})
        quInsert1.DeclareVariable(QString::fromLatin1(name), db::otInteger);
    for (const char* name :
         {"APP__007", "CLASS007", "ATTR_007", "DEPEN107", "WKSID107", "USERDEF1", "VAL1_107", "TIP__X31"})
        quInsert1.DeclareVariable(QString::fromLatin1(name), db::otString);
    quInsert2.SQL = {m_run.sql(QStringLiteral("insert into zula.pr207ext (SIFRA207, VAL1_207, SIFRA107, "
                                              "STAT_207,USER_IPL,DATUMIPL)")),
                     QStringLiteral("   values(:SIFRA207,:VAL1_207,:SIFRA107,'1','TAV',sysdate)")};
    quInsert2.DeclareVariable(QStringLiteral("SIFRA207"), db::otInteger);
    quInsert2.DeclareVariable(QStringLiteral("SIFRA107"), db::otInteger);
    quInsert2.DeclareVariable(QStringLiteral("VAL1_207"), db::otString);
    // Both detail files are read through here once, so the rows below a parent are found without
    // searching the files again.
    m_valueRows = std::make_unique<DetailRows>(m_values, QStringLiteral("SIFRA007"));
    m_extensionRows = std::make_unique<DetailRows>(m_extensions, QStringLiteral("SIFRA107"));
}

qint64 ParameterRefresh::draw(db::TOracleQuery& sequence) {
    sequence.Execute();
    return sequence.GetVariable(QStringLiteral("naslednji")).AsInteger();
}

// The values of the parameter (its number in the file) with their extensions; false after a failure (the
// parameter's group is then rolled back).
bool ParameterRefresh::insertValues(const QString& fileNumber, qint64 sifra007) {
    XBaseText values(m_values);
    XBaseText extensions(m_extensions);
    const QString prefix = QStringLiteral("NAPAKA ") + crlf;
    // A parameter without values gives an empty list and counts as success.
    for (const int record : m_valueRows->of(fileNumber)) {
        m_values.GotoRecord(record);
        const QString attr = fieldText(values, QStringLiteral("ATTR_007"));
        const QString value = fieldText(values, QStringLiteral("VAL1_107"));
        m_run.read(1);
        m_run.inserted(1);
        m_run.changed(QStringLiteral("NOVO(107): ") + attr + QStringLiteral("  ") + value);
        // Kept outside the lambda because the extensions below need the number that it draws.
        qint64 sifra107 = 0;
        const bool written = m_run.write(
            1, QStringLiteral("NAPAKA(107): ") + attr + QStringLiteral("  ") + value, prefix,
            DlgKind::Warning,
            [&] {
                // Suppose parameter 12 of the file was inserted as 900: its values are stored with
                // SIFRA007 900 and a newly drawn SIFRA107, whatever numbers the file holds.
                // Drawing inside the write makes a sequence error undo the group too.
                sifra107 = draw(quSeq1);
                quInsert1.SetVariable(QStringLiteral("SIFRA007"), sifra007);
                quInsert1.SetVariable(QStringLiteral("SIFRA107"), sifra107);
                quInsert1.SetVariable(QStringLiteral("SIFRAX31"),
                                      integerOrNull(fieldText(values, QStringLiteral("SIFRAX31"))));
                for (const char* name : {"APP__007", "CLASS007", "ATTR_007", "DEPEN107", "WKSID107",
                                         "USERDEF1", "VAL1_107", "TIP__X31"})
                    quInsert1.SetVariable(QString::fromLatin1(name),
                                          fieldText(values, QString::fromLatin1(name)));
                quInsert1.Execute();
            },
            FixedRun::Unit::Group);
        // The failed write has already rolled back the whole group. Going on would insert rows
        // whose parameter is gone, so the method leaves at once.
        if (!written) return false;
        // Every extension of the value travels.
        const QString fileValue =
            QString::number(integerOrNull(fieldText(values, QStringLiteral("SIFRA107"))).AsInteger());
        // Looked up by the value's number in the file, not the new one. Only the extension table
        // moves here, so m_values stays on the current value.
        for (const int ext : m_extensionRows->of(fileValue)) {
            m_extensions.GotoRecord(ext);
            const QString text = fieldText(extensions, QStringLiteral("VAL1_207"));
            m_run.read(2);
            m_run.inserted(2);
            const bool extWritten = m_run.write(
                2, QStringLiteral("NAPAKA(207): ") + attr + QStringLiteral("  ") + text, prefix,
                DlgKind::Warning,
                [&] {
                    quInsert2.SetVariable(QStringLiteral("SIFRA207"), draw(quSeq2));
                    quInsert2.SetVariable(QStringLiteral("SIFRA107"), sifra107);
                    quInsert2.SetVariable(QStringLiteral("VAL1_207"), text);
                    quInsert2.Execute();
                },
                FixedRun::Unit::Group);
            if (!extWritten) return false;
        }
    }
    return true;
}

// Decides for each parameter of the file whether the target lacks it, and if so adds it with its
// details as one group. A stop request or a "No" takes effect between two parameters, so a
// parameter already begun is still finished or undone as a whole.
void ParameterRefresh::parameters() {
    XBaseText dbf(m_parameters);
    const QString prefix = QStringLiteral("NAPAKA ") + crlf;
    for (m_parameters.GotoBOF(); !m_parameters.Eof() && m_run.goOn(); m_parameters.GotoNext()) {
        m_run.read(0);
        const QString attr = fieldText(dbf, QStringLiteral("ATTR_007"));
        const QString klass = fieldText(dbf, QStringLiteral("CLASS007"));
        quCount.Close();
        quCount.SetVariable(QStringLiteral("class007"), klass);
        quCount.SetVariable(QStringLiteral("attr_007"), attr);
        // A parameter is known by class and attribute together, among rows with stat_007 '1'; its
        // number is not compared, since it may differ between databases.
        quCount.Execute();
        const qint64 existing = quCount.Field(0).AsInteger();
        quCount.Close();
        if (existing > 0) continue;
        // Counted and listed before the check-only test, so a check shows which parameters would
        // be added. Their values and extensions are not looked at in a check.
        m_run.inserted(0);
        m_run.changed(QStringLiteral("NOVO(007): ") + attr + QStringLiteral("  ") + klass);
        if (m_run.checkOnly()) continue;
        // The parameter, its values and their extensions: all or nothing.
        m_run.beginGroup();
        // Stays 0 until the lambda draws the number; insertValues runs only after a successful
        // write and so gets the drawn one.
        qint64 sifra007 = 0;
        bool written = m_run.write(
            0, QStringLiteral("NAPAKA(007): ") + attr + QStringLiteral("  ") + klass, prefix,
            DlgKind::Warning,
            [&] {
                sifra007 = draw(quSeq);
                quInsert.SetVariable(QStringLiteral("SIFRA007"), sifra007);
                for (const char* name :
                     {"APP__007", "CLASS007", "ATTR_007", "DESC_007", "DEPEN007", "PCODE007", "DESCL007"})
                    quInsert.SetVariable(QString::fromLatin1(name),
                                         fieldText(dbf, QString::fromLatin1(name)));
                quInsert.Execute();
            },
            FixedRun::Unit::Group);
        // The file's number is turned into an integer and back, so "  12" becomes "12", the form
        // of the keys in DetailRows.
        if (written)
            written = insertValues(
                QString::number(integerOrNull(fieldText(dbf, QStringLiteral("SIFRA007"))).AsInteger()),
                sifra007);
        // Nothing is left to undo in the other case: the write that failed has rolled the group
        // back, so only the line in the results file remains.
        if (written)
            m_run.commitGroup();
        else
            m_run.line(QStringLiteral("       parameter ni dodan: ") + attr + QStringLiteral("  ") + klass);
    }
}

// The entries follow the order of the fields in FixedRunTexts; the first also names the results
// file, PARAMETRI.rez.
const FixedRunTexts parameterTexts{
    QStringLiteral("PARAMETRI"),
    QStringLiteral("PARAMETRI (KA007PAR,PR107PAR,PR207EXT)"),
    QStringLiteral("NAPAKA pri osveževanju PARAMETROV!"),
    QStringLiteral("Konec preverjanja PARAMETROV "),
    QStringLiteral("Konec osveževanja PARAMETROV "),
    QStringLiteral("Konec osveževanju PARAMETROV!"),
};

} // namespace

TransferResult refreshParameters(DezContext& context, bool checkOnly, const FixedRunHooks& hooks) {
    TXBase& parameters = context.tables.taDBF(0);
    TXBase& values = context.tables.taDBF(2);
    TXBase& extensions = context.tables.taDBF(3);
    const ClosingTables closer{&parameters, &values, &extensions};
    // A file that is missing or cannot be opened ends the refresh before anything is counted or
    // recorded; closer then closes the tables opened so far.
    if (!openDatasetFile(context, 0, QStringLiteral("KA007PAR")) ||
        !openDatasetFile(context, 2, QStringLiteral("PR107PAR"), QStringLiteral("SIFRA007")) ||
        !openDatasetFile(context, 3, QStringLiteral("PR207EXT"), QStringLiteral("SIFRA107")))
        return {false, 0};
    FixedRun run(
        context, parameterTexts,
        {QStringLiteral("ZULA.KA007PAR"), QStringLiteral("ZULA.PR107PAR"), QStringLiteral("ZULA.PR207EXT")},
        checkOnly, hooks);
    // These tables only get new rows, so their log lines carry no update count.
    for (int i = 0; i < 3; ++i)
        run.counter(i).hasUpdates = false;
    if (!run.begin(context.folders.currSaveDir)) return {false, 0};
    run.preparedFrom(readPreparedFrom(parameters.Filename()));
    {
        // The block ends before finish, so the triggers are on again before a closing question can
        // wait for the user. It also lies around the whole of loops, which leaves no group open
        // when the triggers are switched.
        const ParameterTriggersOff triggers(context);
        ParameterRefresh refresh(context, run);
        run.loops([&] {
            refresh.prepare();
            refresh.parameters();
        });
    }
    closer.close();
    return run.finish();
}

namespace {

TransferResult refreshItem(DezContext& context, const DatasetItem& item) {
    context.initLogParameters();
    // Must live until the refresh returns, because the data files and the results file are both
    // placed by currSaveDir.
    const DatasetFolder folder(context, item);
    return refreshParameters(context, false);
}

TransferResult prepareItem(DezContext& context, const DatasetItem& item) {
    const DatasetFolder folder(context, item);
    // The item's one filter chooses parameters by number. "%" and false leave their values
    // unrestricted, so all values with stat_107 '1' go along.
    const ParameterPreparation r = prepareParameters(context, item.filter, QStringLiteral("%"), false);
    // Only the done flag tells of a failure here; the error count stays 0.
    return {r.done, 0};
}

} // namespace

// PARAM in a command list then reaches both directions: refreshItem loads the files and
// prepareItem makes them.
void registerParameterTransfers(DatasetRegistry& registry) {
    registry.add(QStringLiteral("PARAM"), refreshItem, prepareItem);
}

} // namespace zu::palvin
