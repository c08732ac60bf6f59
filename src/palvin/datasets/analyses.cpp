/*
 * Carries analysis definitions and their XML descriptions between the database and two dataset
 * files, PR908CXR and I_XML_X03. Preparation queries the analyses and writes each one with its XML
 * rows; refreshing reads the files and updates or inserts the target's rows. Analyses and HCs are
 * matched by their codes, since the numbers in the files belong to the source, and new rows draw
 * numbers from the target's sequences. Both directions work through the same two shared tables,
 * taDBF(0) for the analyses and taDBF(2) for the XML.
 */
#include "palvin/datasets/analyses.h"

#include "db/dataset.h"
#include "db/lob.h"
#include "db/query.h"
#include "db/session.h"
#include "ground/error.h"
#include "palvin/datasets/datasettext.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"
#include "palvin/shell/typemap.h"

namespace zu::palvin {

// An empty list stands for all analyses and comes only from blank text or %. Otherwise the text is
// split at commas and the quotes around an item are optional: 'POR', AND gives POR and AND. A
// quote left inside an item throws, and so does a list without a single code, such as a lone
// comma, so that a mistyped filter does not turn into all analyses.
QStringList analysisCodes(const QString& filter) {
    const QString text = filter.trimmed();
    if (text.isEmpty() || text == u"%") return {};
    QStringList codes;
    for (const QString& item : text.split(u',')) {
        QString code = item.trimmed();
        if (code.size() >= 2 && code.startsWith(u'\'') && code.endsWith(u'\''))
            code = code.mid(1, code.size() - 2);
        if (code.contains(u'\''))
            throw Error(QStringLiteral("Filter: '%1' ni koda analize (vpiši kode, ločene z vejico: "
                                       "'POR','AND' ali % za VSE).")
                            .arg(item.trimmed()));
        if (!code.isEmpty()) codes << code;
    }
    if (codes.isEmpty()) throw Error(QStringLiteral("Filter ne navaja nobene kode analize."));
    return codes;
}

// A value at midnight is written as eight digits alone, any other with its time after a space,
// such as 14:30:00. An invalid value gives empty text.
QString dotlessDate(const QDateTime& value) {
    if (!value.isValid()) return {};
    return value.time() == QTime(0, 0) ? value.toString(QStringLiteral("ddMMyyyy"))
                                       : value.toString(QStringLiteral("ddMMyyyy HH:mm:ss"));
}

// Reads back what dotlessDate() writes. The second form takes an hour of one digit, such as
// 9:05:00, and the last a bare date, which becomes midnight. Blank text gives an invalid value,
// which the binding methods turn into null; text that fits no form throws.
QDateTime fromDotlessDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QDateTime value = QDateTime::fromString(t, QStringLiteral("ddMMyyyy HH:mm:ss"));
    if (!value.isValid()) value = QDateTime::fromString(t, QStringLiteral("ddMMyyyy H:mm:ss"));
    if (!value.isValid()) value = QDateTime(QDate::fromString(t, QStringLiteral("ddMMyyyy")), QTime(0, 0));
    if (!value.isValid())
        throw Error(QStringLiteral("'%1' ni datum (DDMMYYYY ali DDMMYYYY HH:MI:SS).").arg(t));
    return value;
}

namespace {

const QString crlf = QStringLiteral("\r\n");

// A field's text for this dataset's files: dates without dots, everything else as the other datasets.
QString fileText(const db::Value& value) {
    return value.kind() == db::Value::Kind::Date ? dotlessDate(value.AsDateTime()) : dbfValueText(value);
}

void append(DezContext& context, TXBase& table, db::TOracleDataSet& rows, const QStringList& columns,
            const QString& popravi, const QString& what) {
    XBaseText dbf(table);
    table.Insert();
    // This mark is what later allows a refresh to change an analysis the target already has;
    // without it the refresh only reports the difference.
    if (!popravi.isEmpty()) dbf.setField(QStringLiteral("POPRAVI"), popravi);
    for (const QString& column : columns) {
        // Status columns are not read from the row, because both queries select only rows with
        // status 1.
        const QString value = column.startsWith(QLatin1String("STAT_"))
                                  ? QStringLiteral("1")
                                  : fileText(rows.FieldByName(column).AsValue());
        if (value.isEmpty()) continue;
        const QByteArray name = column.toLatin1();
        const int field =
            table.GetFieldNumberFromName(std::string_view(name.constData(), size_t(name.size())));
        // A listed column that the file lacks stops the whole preparation rather than leaving its
        // data out unnoticed.
        if (field == 0)
            throw Error(QStringLiteral("V datoteki %1 ni polja %2").arg(table.Filename(), column));
        // Memo fields take the text whole. For other fields a false from setField() means the
        // value was cut; that is noted in the log with the field's size, and the row is still
        // posted.
        if (table.GetFieldTypeChar(field) == 'M')
            dbf.setMemo(field, value);
        else if (!dbf.setField(field, value))
            context.log.note(QStringLiteral("%1: vrednost polja %2 je skrajšana na %3 znakov.")
                                 .arg(what, column)
                                 .arg(table.GetFieldSize(field)));
    }
    table.Post();
}

// CODE_055 comes from the joined HC table, not from PR908CXR itself; the refresh needs it to find
// the HC in the target.
const QStringList analysisColumns = {"SIFRA908", "SIFRD908", "SIFRA055", "SIFRAX03", "DESC_908",
                                     "TYPE_908", "FILTR908", "DATE_908", "STAT_908", "DATUMIPL",
                                     "USER_IPL", "CODE_908", "CODE_055"};
const QStringList xmlColumns = {"SIFRAX03", "TYPE_X03", "XML__003", "STAT_X03", "DATUMIPL", "USER_IPL"};

} // namespace

AnalysisPreparation prepareAnalysisDefinitions(DezContext& context, const QString& filter, bool update,
                                               const std::function<void(int, int)>& progress) {
    // Parsed before the tables are touched, so a bad filter throws while the earlier files are
    // still as they were.
    const QStringList codes = analysisCodes(filter);
    AnalysisPreparation result;
    TXBase& analyses = context.tables.taDBF(0);
    TXBase& xmls = context.tables.taDBF(2);
    const ClosingTables closer{&analyses, &xmls};
    analyses.Close();
    xmls.Close();
    const QString owner = context.scope.currUserAsZula;
    const QDateTime from = beginPreparation(context, QStringLiteral("PR908CXR"));
    // If a file cannot be generated or opened, the result goes back with done still false and no
    // rows counted.
    if (!context.tables.generirajDBF(owner, QStringLiteral("PR908CXR")) ||
        !context.tables.generirajDBF(owner, QStringLiteral("I_XML_X03")))
        return result;
    if (!context.tables.openDatasetTable(analyses, QStringLiteral("PR908CXR")) ||
        !context.tables.openDatasetTable(xmls, QStringLiteral("I_XML_X03")))
        return result;
    const QString popravi = update ? QStringLiteral("*") : QString();
    db::TOracleSession& session = context.connection.osOracle;
    db::TOracleDataSet quDyn1(&session);
    quDyn1.SQL = {context.scope.zamenjave(QStringLiteral(
        "select * from zula.i_xml_x03 where sifrax03=:sifrax03 and stat_x03='1' order by sifrax03"))};
    quDyn1.DeclareVariable(QStringLiteral("sifrax03"), db::otInteger);
    QString condition;
    if (!codes.isEmpty()) {
        // The codes are bound, not written into the SQL: two codes give the condition code_908 in
        // (:c1,:c2). The names must match those declared after the query text below; with no codes
        // the condition is empty and all active analyses are read.
        QStringList names;
        for (qsizetype i = 0; i < codes.size(); ++i)
            names << QStringLiteral(":c%1").arg(i + 1);
        condition = QStringLiteral("code_908 in (") + names.join(u',') + QStringLiteral(") and ");
    }
    db::TOracleDataSet quDyn(&session);
    quDyn.QueryAllRecords = false;
    quDyn.FetchSize = 1000;
    quDyn.SQL = {context.scope.zamenjave(QStringLiteral("select cxr.*,hc.code_055 from zula.pr908cxr cxr, "
                                                        "zula.ka055hc0 hc where ") +
                                         condition +
                                         QStringLiteral(" stat_908='1' and code_908 IS NOT NULL  and "
                                                        "hc.sifra055=cxr.sifra055 order by sifra908"))};
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i + 1);
        quDyn.DeclareVariable(name, db::otString);
        quDyn.SetVariable(name, codes[i]);
    }
    for (quDyn.Open(); !quDyn.Eof(); quDyn.Next()) {
        append(context, analyses, quDyn, analysisColumns, popravi, QStringLiteral("PR908CXR"));
        ++result.analyses;
        // The XML query is run again for each analysis with that analysis's number. An analysis
        // without active XML rows still gets its own row in the file, and the refresh will then
        // skip it.
        quDyn1.Close();
        quDyn1.SetVariable(QStringLiteral("sifrax03"),
                           quDyn.FieldByName(QStringLiteral("SIFRAX03")).AsValue());
        for (quDyn1.Open(); !quDyn1.Eof(); quDyn1.Next()) {
            append(context, xmls, quDyn1, xmlColumns, popravi, QStringLiteral("I_XML_X03"));
            ++result.xmls;
        }
        // Reports the running totals after each analysis, when its XML rows are written too.
        if (progress) progress(result.analyses, result.xmls);
    }
    quDyn.Close();
    analyses.Close();
    xmls.Close();
    // Written last, when both files are complete and closed, so a run that stops midway does not
    // record its start time. The refresh reads it back through readPreparedFrom().
    writePreparedFrom(analyses.Filename(), {from, true});
    result.done = true;
    return result;
}

namespace {

// The working part of one refresh. prepare() sets up the statements once and must come before
// analyses(), which only changes their variables from row to row. The queries share the run's
// session, so an analysis and its XML can be written in one group.
class AnalysisRefresh {
public:
    AnalysisRefresh(DezContext& context, FixedRun& run)
        : m_context(context), m_run(run), m_session(run.session()), quDyn(&m_session), quDyn1(&m_session),
          quDyn2(&m_session), quSeq(&m_session), quSeq1(&m_session), quInsert(&m_session),
          quUpdate(&m_session), quInsert1(&m_session), quUpdate1(&m_session),
          m_insertXml(&m_session, db::otCLOB), m_updateXml(&m_session, db::otCLOB),
          m_analyses(context.tables.taDBF(0)), m_xmls(context.tables.taDBF(2)) {}

    void prepare();
    void analyses();

private:
    // Runs the sequence block and reads the number from its output variable; each call uses up a
    // number.
    qint64 draw(db::TOracleQuery& sequence) {
        sequence.Execute();
        return sequence.GetVariable(QStringLiteral("naslednji")).AsInteger();
    }
    void bindAnalysis(db::TOracleQuery& q, XBaseText& row);
    void bindXml(db::TOracleQuery& q, XBaseText& xml);

    DezContext& m_context;
    FixedRun& m_run;
    // Declared before the queries and locators because their initialisers take its address, and
    // members are initialised in the order of declaration.
    db::TOracleSession& m_session;
    db::TOracleQuery quDyn;  // the analysis by its code
    db::TOracleQuery quDyn1; // the target's XML of an analysis
    db::TOracleQuery quDyn2; // the HC by its code
    db::TOracleQuery quSeq, quSeq1, quInsert, quUpdate, quInsert1, quUpdate1;
    db::TLOBLocator m_insertXml;
    db::TLOBLocator m_updateXml;
    TXBase& m_analyses;
    TXBase& m_xmls;
    // Finds the records of the XML file by their SIFRAX03; made in prepare().
    std::unique_ptr<DetailRows> m_xmlRows;
};

void AnalysisRefresh::prepare() {
    quDyn.SQL = {
        m_run.sql(QStringLiteral("select * from zula.pr908cxr where code_908=:code_908 and stat_908='1' "
                                 "order by sifra908"))};
    quDyn.DeclareVariable(QStringLiteral("code_908"), db::otString);
    quDyn1.SQL = {
        m_run.sql(QStringLiteral("select type_x03, xml__003 from zula.i_xml_x03 where sifrax03=:sifrax03"))};
    quDyn1.DeclareVariable(QStringLiteral("sifrax03"), db::otInteger);
    quDyn2.SQL = {m_run.sql(QStringLiteral("select sifra055 from zula.ka055hc0 where code_055=:code_055"))};
    quDyn2.DeclareVariable(QStringLiteral("code_055"), db::otString);
    quSeq.SQL = {m_run.sql(QStringLiteral("begin :naslednji:=zula.getSequence('PR908CXR'); end;"))};
    quSeq1.SQL = {m_run.sql(QStringLiteral("begin :naslednji:=zula.getSequence('I_XML_X03'); end;"))};
    quSeq.DeclareVariable(QStringLiteral("naslednji"), db::otInteger);
    quSeq1.DeclareVariable(QStringLiteral("naslednji"), db::otInteger);
    quInsert.SQL = {m_run.sql(QStringLiteral(
        "insert into zula.pr908cxr (SIFRA908,SIFRA055,SIFRAX03,DESC_908,TYPE_908,FILTR908,DATE_908,STAT_908,"
        "DATUMIPL,USER_IPL,CODE_908)  values(:SIFRA908,:SIFRA055,:SIFRAX03,:DESC_908,:TYPE_908,:FILTR908,"
        ":DATE_908,'1',:DATUMIPL,:USER_IPL,:CODE_908) "))};
    // The HC, the XML number and the code are left out on purpose of the update: an analysis found
    // by its code keeps its links in the target.
    quUpdate.SQL = {m_run.sql(
        QStringLiteral("update zula.pr908cxr set "
                       "DESC_908=:DESC_908,TYPE_908=:TYPE_908,FILTR908=:FILTR908,DATE_908=:DATE_908,"
                       "DATUMIPL=:DATUMIPL,USER_IPL=:USER_IPL     where sifra908=:sifra908"))};
    // Both statements share these variables; the insert alone needs the links and the code
    // declared below.
    for (db::TOracleQuery* q : {&quInsert, &quUpdate}) {
        for (const char* name : {"DESC_908", "TYPE_908", "FILTR908", "USER_IPL"})
            q->DeclareVariable(QString::fromLatin1(name), db::otString);
        q->DeclareVariable(QStringLiteral("DATE_908"), db::otDate);
        q->DeclareVariable(QStringLiteral("DATUMIPL"), db::otDate);
        q->DeclareVariable(QStringLiteral("SIFRA908"), db::otInteger);
    }
    for (const char* name : {"SIFRA055", "SIFRAX03"})
        quInsert.DeclareVariable(QString::fromLatin1(name), db::otInteger);
    quInsert.DeclareVariable(QStringLiteral("CODE_908"), db::otString);
    // A CLOB has to exist in the row before text can be written to it, so the insert puts in an
    // empty one and returns its locator.
    quInsert1.SQL = {m_run.sql(QStringLiteral(
        "insert into zula.i_xml_x03 ( SIFRAX03, TYPE_X03, XML__003, STAT_X03,DATUMIPL, USER_IPL) values "
        "(:SIFRAX03,:TYPE_X03,empty_clob(),'1'    ,:DATUMIPL,:USER_IPL) returning XML__003 into :XML__003"))};
    // Starting from an empty CLOB drops the old text completely, so a shorter new text leaves no
    // remainder of it.
    quUpdate1.SQL = {m_run.sql(QStringLiteral(
        "update zula.i_xml_x03 set TYPE_X03=:TYPE_X03, XML__003=empty_clob(),DATUMIPL=:DATUMIPL, "
        "USER_IPL=:USER_IPL    where sifrax03=:sifrax03  returning XML__003 INTO :XML__003 "))};
    for (db::TOracleQuery* q : {&quInsert1, &quUpdate1}) {
        q->DeclareVariable(QStringLiteral("SIFRAX03"), db::otInteger);
        q->DeclareVariable(QStringLiteral("TYPE_X03"), db::otString);
        q->DeclareVariable(QStringLiteral("DATUMIPL"), db::otDate);
        q->DeclareVariable(QStringLiteral("USER_IPL"), db::otString);
        q->DeclareVariable(QStringLiteral("XML__003"), db::otCLOB);
    }
    // The statements get the addresses of the locator members, and RETURNING fills them on
    // Execute. The XML text can therefore be written only after Execute, and it goes to the row
    // just inserted or updated.
    quInsert1.SetComplexVariable(QStringLiteral("XML__003"), &m_insertXml);
    quUpdate1.SetComplexVariable(QStringLiteral("XML__003"), &m_updateXml);
    // The XML file must be open by now; refreshAnalysisDefinitions() opens it before it creates
    // this object.
    m_xmlRows = std::make_unique<DetailRows>(m_xmls, QStringLiteral("SIFRAX03"));
}

// Binds what the insert and the update have in common; the numbers and the code are left to the
// caller. A blank date is bound as null, and one that cannot be read throws, which is why this is
// called inside the guarded write.
void AnalysisRefresh::bindAnalysis(db::TOracleQuery& q, XBaseText& row) {
    for (const char* name : {"DESC_908", "TYPE_908", "FILTR908", "USER_IPL"})
        q.SetVariable(QString::fromLatin1(name), fieldText(row, QString::fromLatin1(name)));
    for (const char* name : {"DATE_908", "DATUMIPL"}) {
        const QDateTime date = fromDotlessDate(fieldText(row, QString::fromLatin1(name)));
        q.SetVariable(QString::fromLatin1(name), date.isValid() ? db::Value(date) : db::Value());
    }
}

void AnalysisRefresh::bindXml(db::TOracleQuery& q, XBaseText& xml) {
    q.SetVariable(QStringLiteral("TYPE_X03"), fieldText(xml, QStringLiteral("TYPE_X03")));
    q.SetVariable(QStringLiteral("USER_IPL"), fieldText(xml, QStringLiteral("USER_IPL")));
    const QDateTime date = fromDotlessDate(fieldText(xml, QStringLiteral("DATUMIPL")));
    q.SetVariable(QStringLiteral("DATUMIPL"), date.isValid() ? db::Value(date) : db::Value());
}

// Takes the analysis file row by row: finds the HC and the XML, looks the analysis up by its code,
// then skips it, leaves it alone, updates it or inserts it. In a check run the same path is
// followed up to the point of writing, so its report names the same differences.
void AnalysisRefresh::analyses() {
    // Both readers follow the current record of their table, so moving m_xmls further down changes
    // what xml returns.
    XBaseText row(m_analyses);
    XBaseText xml(m_xmls);
    for (m_analyses.GotoBOF(); !m_analyses.Eof() && m_run.goOn(); m_analyses.GotoNext()) {
        // The indexes 0 and 1 follow the order of the table names given to the run: PR908CXR
        // first, I_XML_X03 second.
        m_run.read(0);
        m_run.read(1);
        const QString code = fieldText(row, QStringLiteral("CODE_908"));
        const QString hcCode = fieldText(row, QStringLiteral("CODE_055"));
        const bool mayUpdate = fieldText(row, QStringLiteral("POPRAVI")) == u"*";

        quDyn2.Close();
        quDyn2.SetVariable(QStringLiteral("code_055"), hcCode);
        quDyn2.Execute();
        // The HC's number in the target, or null when its code is unknown there.
        const db::Value hc = quDyn2.Eof() ? db::Value() : quDyn2.Field(0);
        quDyn2.Close();
        const std::vector<int>& xmlRecords = m_xmlRows->of(fieldText(row, QStringLiteral("SIFRAX03")));
        // Without its HC or its XML an analysis cannot be linked, so it is passed over with a
        // reason and the run goes on. If both are missing, only the HC is named.
        if (hc.IsNull() || xmlRecords.empty()) {
            m_run.skipped(0, QStringLiteral("PRESKOČENO: ") + code +
                                 (hc.IsNull() ? QStringLiteral("  (v bazi ni HC ") + hcCode + u')'
                                              : QStringLiteral("  (v datoteki I_XML_X03 ni opisa ") +
                                                    fieldText(row, QStringLiteral("SIFRAX03")) + u')'));
            continue;
        }
        // Several records can carry the same number, for instance when two analyses share a
        // description; the first one is used.
        m_xmls.GotoRecord(xmlRecords.front());
        const QString xmlText = fieldText(xml, QStringLiteral("XML__003"));

        quDyn.Close();
        quDyn.SetVariable(QStringLiteral("code_908"), code);
        quDyn.Execute();
        const QString prefix = QStringLiteral("NAPAKA ") + code + crlf;
        if (!quDyn.Eof()) {
            // Copied before the query is closed. These are the target's own numbers: the file may
            // say 12 where the target has 57, and the update has to go to 57.
            const db::Value sifra908 = quDyn.Field(QStringLiteral("SIFRA908"));
            const db::Value sifrax03 = quDyn.Field(QStringLiteral("SIFRAX03"));
            // Only a real difference is a change: the texts, the date and the XML description.
            bool same = true;
            for (const char* name : {"DESC_908", "TYPE_908", "FILTR908"})
                same = same && storedText(quDyn, QString::fromLatin1(name)) ==
                                   fieldText(row, QString::fromLatin1(name));
            // Compared in the text form of the file, so the stored date goes through the same
            // conversion that wrote it. DATUMIPL and USER_IPL are not compared: a difference in
            // those alone is no change.
            same = same && dotlessDate(quDyn.Field(QStringLiteral("DATE_908")).AsDateTime()) ==
                               fieldText(row, QStringLiteral("DATE_908"));
            quDyn.Close();
            quDyn1.Close();
            quDyn1.SetVariable(QStringLiteral("sifrax03"), sifrax03);
            quDyn1.Execute();
            // An XML row missing in the target counts as a difference, as does another type or
            // text.
            same = same && !quDyn1.Eof() &&
                   storedText(quDyn1, QStringLiteral("TYPE_X03")) ==
                       fieldText(xml, QStringLiteral("TYPE_X03")) &&
                   quDyn1.Field(QStringLiteral("XML__003")).AsString() == xmlText;
            quDyn1.Close();
            if (same) continue;
            // Counted and reported before the next test, so a check run, or a row without the
            // POPRAVI mark, still shows that the target differs.
            m_run.updated(0);
            m_run.updated(1);
            m_run.changed(QStringLiteral("POPR : ") + code);
            if (m_run.checkOnly() || !mayUpdate) continue;
            // The analysis and its XML together: an XML that cannot be written leaves both as they were.
            m_run.beginGroup();
            const bool written = m_run.write(
                0, QStringLiteral("NAPAKA: popravljanje ") + code, prefix, DlgKind::Warning,
                [&] {
                    bindAnalysis(quUpdate, row);
                    quUpdate.SetVariable(QStringLiteral("SIFRA908"), sifra908);
                    quUpdate.Execute();
                    // An UPDATE that matches no row is no error to Oracle, so that case is checked
                    // separately, here and for the XML.
                    requireRow(quUpdate);
                    bindXml(quUpdate1, xml);
                    quUpdate1.SetVariable(QStringLiteral("SIFRAX03"), sifrax03);
                    quUpdate1.Execute();
                    requireRow(quUpdate1);
                    // A blank text needs no write, as the update has already left the CLOB empty.
                    if (!xmlText.isEmpty()) m_updateXml.SetAsString(xmlText);
                },
                FixedRun::Unit::Group);
            // The group is committed only when both updates and the XML text went through.
            if (written) m_run.commitGroup();
            continue;
        }
        quDyn.Close();
        m_run.inserted(1);
        m_run.changed(QStringLiteral("NOVO : ") + code);
        // A check run ends here for a new analysis, before a number is drawn from either sequence.
        if (m_run.checkOnly()) continue;
        m_run.beginGroup();
        const bool written = m_run.write(
            1, QStringLiteral("NAPAKA: dodajanje ") + code, prefix, DlgKind::Warning,
            [&] {
                // The XML row goes in first, because the analysis row refers to its number. The
                // file's number is not carried over: a description numbered 12 there may get 5031
                // here, and both rows then hold 5031.
                const qint64 newX03 = draw(quSeq1);
                bindXml(quInsert1, xml);
                quInsert1.SetVariable(QStringLiteral("SIFRAX03"), newX03);
                quInsert1.Execute();
                if (!xmlText.isEmpty()) m_insertXml.SetAsString(xmlText);
                bindAnalysis(quInsert, row);
                quInsert.SetVariable(QStringLiteral("SIFRA908"), draw(quSeq));
                // The HC's number as found in the target by its code, not the one in the file.
                quInsert.SetVariable(QStringLiteral("SIFRA055"), hc);
                quInsert.SetVariable(QStringLiteral("SIFRAX03"), newX03);
                quInsert.SetVariable(QStringLiteral("CODE_908"), code);
                quInsert.Execute();
            },
            FixedRun::Unit::Group);
        if (written) {
            m_run.commitGroup();
            m_run.inserted(0);
        }
    }
}

const FixedRunTexts analysisTexts{
    QStringLiteral("MEDANALIZE"),
    QStringLiteral("ANALIZE MED.PODATKOV (PR908CXR,I_XML_X03)"),
    QStringLiteral("NAPAKA pri osveževanju ANALIZ MEDICINSKIH ANALIZ!"),
    QStringLiteral("Konec preverjanja DEFINICIJ ANALIZ MED.PODATKOV "),
    QStringLiteral("Konec osveževanja DEFINICIJ ANALIZ MED.PODATKOV "),
    QStringLiteral("Konec osveževanja !"),
};

} // namespace

TransferResult refreshAnalysisDefinitions(DezContext& context, bool checkOnly, const FixedRunHooks& hooks) {
    TXBase& analyses = context.tables.taDBF(0);
    TXBase& xmls = context.tables.taDBF(2);
    const ClosingTables closer{&analyses, &xmls};
    if (!openDatasetFile(context, 0, QStringLiteral("PR908CXR")) ||
        !openDatasetFile(context, 2, QStringLiteral("I_XML_X03"), QStringLiteral("SIFRAX03")))
        return {false, 0};
    // The order of the table names sets the indexes 0 and 1 that AnalysisRefresh uses for its
    // counts and writes.
    FixedRun run(context, analysisTexts, {QStringLiteral("ZULA.PR908CXR"), QStringLiteral("ZULA.I_XML_X03")},
                 checkOnly, hooks);
    if (!run.begin(context.folders.currSaveDir)) return {false, 0};
    // Hands the run the time that preparation stored with the analysis file.
    run.preparedFrom(readPreparedFrom(analyses.Filename()));
    AnalysisRefresh refresh(context, run);
    run.loops([&] {
        refresh.prepare();
        refresh.analyses();
    });
    analyses.Close();
    xmls.Close();
    return run.finish();
}

namespace {

TransferResult refreshItem(DezContext& context, const DatasetItem& item) {
    context.initLogParameters();
    // Named so that it lives until the transfer has returned; a temporary would be gone at the end
    // of this line.
    const DatasetFolder folder(context, item);
    return refreshAnalysisDefinitions(context, false);
}

TransferResult prepareItem(DezContext& context, const DatasetItem& item) {
    const DatasetFolder folder(context, item);
    // Passing true marks every prepared row with * in POPRAVI, so a refresh from these files may
    // also change analyses the target already has.
    return {prepareAnalysisDefinitions(context, item.filter, true).done, 0};
}

} // namespace

void registerAnalysisTransfers(DatasetRegistry& registry) {
    // The refresh comes before the preparation in this call; both have the same signature, so
    // swapping them would still compile.
    registry.add(QStringLiteral("ANALIZEHC"), refreshItem, prepareItem);
}

} // namespace zu::palvin
