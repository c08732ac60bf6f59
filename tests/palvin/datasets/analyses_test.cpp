// The medical analysis definitions: filter and dates, preparation with the XML whole in the memo file, the
// refresh (an analysis and its XML in one transaction, skipped rows counted), the pages.
#include "datasettest.h"
#include "db/lob.h"
#include "palvin/datasets/analyses.h"
#include "palvin/datasets/ui/analysispages.h"
#include "palvin/shell/ui/fmdez.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace zu::palvin;
using zu::test::datasetScripts;
using zu::test::queryRows;
using zu::test::readDbf;
using zu::test::readText;
using zu::test::runRecords;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;

namespace {

// The target: HC1 and HC2 under its own numbers (no HC3), POR with an older description and XML, BOD as
// the source has it.
const QString olderTarget = QStringLiteral(
    "INSERT INTO ZULA.KA055HC0 (SIFRA055, CODE_055) VALUES (71, 'HC1');\n"
    "INSERT INTO ZULA.KA055HC0 (SIFRA055, CODE_055) VALUES (72, 'HC2');\n"
    "INSERT INTO ZULA.I_XML_X03 (SIFRAX03, TYPE_X03, XML__003, STAT_X03) VALUES (600, 'X', '<old/>', '1');\n"
    "INSERT INTO ZULA.I_XML_X03 (SIFRAX03, TYPE_X03, XML__003, STAT_X03) VALUES (601, 'U', '<c/>', '1');\n"
    "INSERT INTO ZULA.PR908CXR (SIFRA908, SIFRA055, SIFRAX03, DESC_908, TYPE_908, STAT_908, CODE_908) VALUES "
    "(500, 71, 600, 'Stari porod', 'A', '1', 'POR');\n"
    "INSERT INTO ZULA.PR908CXR (SIFRA908, SIFRA055, SIFRAX03, DESC_908, TYPE_908, STAT_908, CODE_908) VALUES "
    "(501, 71, 601, 'Bolezni', 'B', '1', 'BOD');\n"
    "COMMIT;\n");

// The joins go over the numbers, but the columns are codes and contents, because the two databases
// number the same analysis differently. That lets the result of the source be compared directly
// with that of the target. The date has a fixed format and the rows a fixed order for the same
// reason.
const QString analysesWithXml = QStringLiteral(
    "select a.code_908, a.desc_908, a.type_908, a.filtr908, to_char(a.date_908, 'DD.MM.YYYY HH24:MI:SS'), "
    "h.code_055, x.type_x03, x.xml__003 from zula.pr908cxr a, zula.ka055hc0 h, zula.i_xml_x03 x "
    "where a.stat_908='1' and h.sifra055=a.sifra055 and x.sifrax03=a.sifrax03 and a.code_908 in "
    "('POR','AND','BOD') "
    "order by a.code_908");

// The XML of an analysis set to a text of any length, through the CLOB the update returns.
void setXml(zu::db::TOracleSession& s, int sifrax03, const QString& text) {
    zu::db::TOracleQuery q(&s);
    zu::db::TLOBLocator lob(&s, zu::db::otCLOB);
    // The CLOB is emptied first, and the update hands back its locator in :x, through which the
    // text is then written.
    q.SQL = {
        QStringLiteral("update zula.i_xml_x03 set xml__003=empty_clob() where sifrax03=:s returning xml__003 "
                       "into :x")};
    q.DeclareVariable(QStringLiteral("s"), zu::db::otInteger);
    q.DeclareVariable(QStringLiteral("x"), zu::db::otCLOB);
    q.SetVariable(QStringLiteral("s"), sifrax03);
    // Binds the locator object itself, so that Execute fills in the CLOB of the updated row.
    q.SetComplexVariable(QStringLiteral("x"), &lob);
    q.Execute();
    // Written after Execute and before Commit: Oracle demands that the row stays locked while its
    // CLOB is written, and the commit would end that lock.
    lob.SetAsString(text);
    s.Commit();
}

QString bigXml() {
    QString text = QStringLiteral("<analiza>");
    // Runs until the text has at least 102400 characters. The number changes from line to line, so
    // a lost or repeated piece would show in a comparison. The letters čšž take two bytes each in
    // UTF-8, which keeps lengths in characters and in bytes apart.
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += QStringLiteral("<polje st=\"%1\">vrednost čšž %1</polje>\n").arg(i);
    return text + QStringLiteral("</analiza>");
}

void prepareFrom(const TestInstance& source, TestContext& files, bool update = true) {
    TestContext at(source);
    // The preparation runs on the source's connection but writes into the folder of the other
    // context, where the refresh of the target will look for its files.
    at->folders.currSaveDir = files->folders.currSaveDir;
    ASSERT_TRUE(prepareAnalysisDefinitions(*at, QStringLiteral("%"), update).done);
}

} // namespace

TEST(Analyses, TheFilterTakesCodesAndTheDatesHaveNoDots) {
    // Both "%" and an empty filter give an empty list, which stands for no restriction. Otherwise
    // codes are accepted with or without quotes and with blanks after the comma.
    EXPECT_EQ(analysisCodes(QStringLiteral("%")), QStringList());
    EXPECT_EQ(analysisCodes(QStringLiteral("")), QStringList());
    EXPECT_EQ(analysisCodes(QStringLiteral("'POR','AND', 'BOD'")), (QStringList{"POR", "AND", "BOD"}));
    EXPECT_EQ(analysisCodes(QStringLiteral("POR,AND")), (QStringList{"POR", "AND"}));
    // Text that is more than a list of codes is refused with an error, so it cannot become part of
    // a condition.
    EXPECT_THROW(analysisCodes(QStringLiteral("'POR') or (1=1")), zu::Error);
    EXPECT_THROW(analysisCodes(QStringLiteral("POR' or 'x'='x")), zu::Error);

    const QDateTime withTime(QDate(2024, 3, 1), QTime(10, 30, 5));
    // Day, month and year without separators; the time is added when it is not midnight. So 1
    // March 2024 at 10:30:05 gives "01032024 10:30:05", and 15 January at 0:00 gives "15012024".
    // Reading back restores both.
    EXPECT_EQ(dotlessDate(withTime), QStringLiteral("01032024 10:30:05"));
    EXPECT_EQ(dotlessDate(QDateTime(QDate(2024, 1, 15), QTime(0, 0))), QStringLiteral("15012024"));
    EXPECT_EQ(fromDotlessDate(QStringLiteral("01032024 10:30:05")), withTime);
    EXPECT_EQ(fromDotlessDate(QStringLiteral("15012024")), QDateTime(QDate(2024, 1, 15), QTime(0, 0)));
    // An empty field is a missing date and not an error, whereas a date with dots is refused.
    EXPECT_FALSE(fromDotlessDate(QString()).isValid());
    EXPECT_THROW(fromDotlessDate(QStringLiteral("15.01.2024")), zu::Error);
}

TEST(Analyses, AnXmlOf100KBArrivesWholeAndASecondRefreshChangesNothing) {
    const TestInstance source(datasetScripts({"analyses.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    auto src = source.logOn();
    // XML 11 is the one of AND, an analysis the target does not have yet, so the long text has to
    // go through the memo file and into a new row.
    setXml(*src, 11, bigXml());
    TestContext context(target);
    prepareFrom(source, context);
    {
        TestContext at(source);
        at->folders.currSaveDir = context->folders.currSaveDir;
        // The folder already holds a full preparation. Two rows afterwards mean that the files are
        // written anew and not added to; the call after that brings all five analyses back for the
        // refresh.
        const AnalysisPreparation p = prepareAnalysisDefinitions(*at, QStringLiteral("'POR','AND'"), true);
        EXPECT_EQ(p.analyses, 2);
        EXPECT_EQ(p.xmls, 2);
        EXPECT_EQ(readDbf(context.path("PR908CXR")).size(), 2);
        prepareFrom(source, context);
    }
    const QStringList rows = readDbf(context.path("PR908CXR"));
    ASSERT_EQ(rows.size(), 5);
    // Both forms of a date are in this row: one with its time, and 02032024 for a midnight.
    EXPECT_TRUE(rows[0].startsWith(
        QStringLiteral("*|100||1|10|Porod|A|x>1|01032024 10:30:00|1|02032024|ANA|POR|HC1")))
        << rows[0].toStdString();

    ScopedDialogs dialogs;
    // The answer to the closing question, PREGLED?, which offers a look at the results.
    dialogs->answer(zu::mrNo);
    std::vector<FixedCounter> shown;
    // The callback keeps a copy of the counters at each report, so after the call the vector holds
    // the last state. Element 0 counts the analyses and element 1 their XMLs.
    const TransferResult r = refreshAnalysisDefinitions(
        *context, false, {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}});
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.errors, 2) << "the two analyses that cannot be carried";
    // The five rows split up as POR updated, AND inserted, NOX and ZZZ skipped, and BOD equal on
    // both sides and so in none of these counters. The skipped two are what r.errors reports.
    EXPECT_EQ(shown[0].read, 5);
    EXPECT_EQ(shown[0].inserted, 1);
    EXPECT_EQ(shown[0].updated, 1);
    EXPECT_EQ(shown[0].skipped, 2);
    EXPECT_EQ(queryRows(context.session(), analysesWithXml), queryRows(*src, analysesWithXml));
    // Compared by length in the database as well, against the number of characters written to the
    // source.
    EXPECT_EQ(queryRows(context.session(), "select length(xml__003) from zula.i_xml_x03 x, zula.pr908cxr a "
                                           "where x.sifrax03=a.sifrax03 and a.code_908='AND'"),
              QStringList{QString::number(bigXml().size())});
    // The analysis must point to the target's own number for its HC, which is 72 for HC2, and not
    // to the number used in the source.
    EXPECT_EQ(queryRows(context.session(), "select sifra055 from zula.pr908cxr where code_908='AND'"),
              QStringList{"72"});
    // Changed, new and skipped rows are listed with their reason; BOD is absent because nothing
    // happened to it. NOX refers to an XML that the files lack, ZZZ to an HC that the target
    // lacks.
    EXPECT_EQ(readText(context.path("rezultati/MEDANALIZE.rez")),
              QStringLiteral("ANALIZE MED.PODATKOV (PR908CXR,I_XML_X03)\r\n"
                             "POPR : POR\r\n"
                             "NOVO : AND\r\n"
                             "PRESKOČENO: NOX  (v datoteki I_XML_X03 ni opisa 99)\r\n"
                             "PRESKOČENO: ZZZ  (v bazi ni HC HC3)\r\n"));
    EXPECT_TRUE(context.log().filter(QStringLiteral("MEDANALIZE: vrstic, ki niso prenesene: 2")).size() == 1);

    // Everything that can be carried is there: nothing is counted as changed.
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    // Same files, same target. All four counters at zero also mean that the long XML read back
    // from the database compares equal to the one in the memo file. The two skipped rows are
    // counted again on each run.
    const TransferResult again = refreshAnalysisDefinitions(
        *context, false, {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}});
    EXPECT_EQ(again.errors, 2);
    EXPECT_EQ(shown[0].inserted + shown[0].updated + shown[1].inserted + shown[1].updated, 0);
    EXPECT_EQ(runRecords(context.session()), (QStringList{"MEDANALIZE|D", "MEDANALIZE|D"}));
}

TEST(Analyses, AFailingXmlWriteLeavesTheAnalysisAndItsXmlAsTheyWere) {
    const TestInstance source(datasetScripts({"analyses.sql"}));
    const TestInstance target(datasetScripts());
    // Here a type of XML description may be used once: the descriptions of POR and AND (type T) cannot go in.
    target.run(olderTarget +
               QStringLiteral("CREATE UNIQUE INDEX ZULA.UX_I_XML_X03_TYPE ON ZULA.I_XML_X03 (TYPE_X03);\n"
                              "INSERT INTO ZULA.I_XML_X03 (SIFRAX03, TYPE_X03, XML__003, STAT_X03) VALUES "
                              "(602, 'T', '<t/>', '1');\n"
                              "COMMIT;\n"));
    TestContext context(target);
    prepareFrom(source, context);
    // Taken as one string before the refresh, so that any change to an analysis or its XML shows
    // in a single comparison.
    const QString before = queryRows(context.session(), analysesWithXml).join(u';');

    ScopedDialogs dialogs;
    // The first two answers go to the error questions for POR and AND and let the run carry on;
    // the last one declines the look at the results.
    dialogs->answer(zu::mrYes).answer(zu::mrYes).answer(zu::mrNo);
    const TransferResult r = refreshAnalysisDefinitions(*context, false);
    // The failed writes of POR and AND, together with NOX and ZZZ, which are skipped as in the
    // test above.
    EXPECT_EQ(r.errors, 4);
    EXPECT_EQ(queryRows(context.session(), analysesWithXml).join(u';'), before);
    // The joined query would not show an analysis inserted without its XML. The plain count does:
    // POR and BOD, and no half-written AND.
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.pr908cxr"), QStringList{"2"});
    EXPECT_EQ(queryRows(context.session(), "select xml__003 from zula.i_xml_x03 where sifrax03=600"),
              QStringList{"<old/>"});
    ASSERT_GE(dialogs->calls().size(), 2u);
    EXPECT_TRUE(dialogs->calls()[0].text.startsWith(QStringLiteral("NAPAKA POR\r\nORA-00001")))
        << dialogs->calls()[0].text.toStdString();
    // Both failed operations are in the results file with the Oracle error, the update of POR and
    // the insert of AND, so the second was tried after the first had failed.
    const QString results = readText(context.path("rezultati/MEDANALIZE.rez"));
    EXPECT_TRUE(results.contains(QStringLiteral("NAPAKA: popravljanje POR  ORA-00001")))
        << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("NAPAKA: dodajanje AND  ORA-00001")))
        << results.toStdString();
}

TEST(Analyses, WithoutUpdateOrInACheckNothingChanges) {
    const TestInstance source(datasetScripts({"analyses.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    // Prepared without permission to update. The files carry this choice, and it matters in the
    // second refresh below, which is not a check.
    prepareFrom(source, context, false);
    const QString before = queryRows(context.session(), analysesWithXml).join(u';');

    // A check: counted and listed, nothing drawn or written.
    ScopedDialogs dialogs;
    // Two runs follow, and each ends with its own closing question.
    dialogs->answer(zu::mrNo).answer(zu::mrNo);
    std::vector<FixedCounter> shown;
    refreshAnalysisDefinitions(*context, true,
                               {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}});
    // In the check AND's new XML is counted, while the counter of inserted analyses stays at zero.
    // The comparisons that follow show that the database is as before.
    EXPECT_EQ(shown[0].inserted, 0);
    EXPECT_EQ(shown[1].inserted, 1);
    EXPECT_EQ(queryRows(context.session(), analysesWithXml).join(u';'), before);
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.isec_sequences"), QStringList{"0"});
    // Files without "tudi update": POR is counted as changed and left; AND is still new.
    refreshAnalysisDefinitions(*context, false,
                               {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}});
    // The update counter says that POR differs, not that it was written: its old description is
    // still there. AND is inserted for real, since the missing permission concerns existing rows.
    EXPECT_EQ(shown[0].updated, 1);
    EXPECT_EQ(shown[0].inserted, 1);
    EXPECT_EQ(queryRows(context.session(), "select desc_908 from zula.pr908cxr where code_908='POR'"),
              QStringList{"Stari porod"});
    // The first text is that of the check, which speaks of preverjanje; a real refresh says
    // osveževanje, as in the test of the pages.
    EXPECT_EQ(dialogs->texts().first(),
              QStringLiteral("Konec preverjanja DEFINICIJ ANALIZ MED.PODATKOV .       PREGLED?\r\n"));
}

TEST(Analyses, ThePagesPrepareAndRefresh) {
    const TestInstance source(datasetScripts({"analyses.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    DatasetRegistry registry;
    // The registry is filled before the window is built on it. The window, in turn, comes before
    // the pages that work on it, and they are destroyed in the reverse order.
    registerAnalysisTransfers(registry);
    TfmDEZ window(CallParameters{}, registry);
    AnalysisPages pages(window);
    DezContext& context = window.context();
    // Preparation and refresh share this folder, so the files made from the source are still there
    // when the connection changes to the target. The log goes to the same temporary place.
    context.folders.currSaveDir = dir.path() + u'/';
    context.folders.currDirLog = dir.path() + u'/';
    context.connection.currUser = QStringLiteral("ZULA");
    // Moves the window's one session to another instance. It is logged off first, and the new name
    // and password are set before it logs on again.
    auto logOn = [&context](const TestInstance& db) {
        zu::db::TOracleSession& s = context.connection.osOracle;
        s.LogOff();
        s.LogonUsername = QStringLiteral("ZULA");
        s.LogonPassword = db.password();
        s.LogonDatabase = db.name();
        s.LogOn();
    };
    ScopedDialogs dialogs;
    logOn(source);
    // Ticked from the start, so the files prepared below permit updates; the refresh of POR relies
    // on it.
    EXPECT_TRUE(pages.cbAHCUpdate->isChecked());
    pages.edAHCFilter->setText(QStringLiteral("'AND','POR'"));
    // The click does the whole preparation before it returns, so the counts can be read from the
    // fields at once.
    pages.btAHCPriprava->click();
    EXPECT_EQ(pages.edAHC908->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.edAHCXML->text(), QStringLiteral("2"));

    logOn(target);
    dialogs->answer(zu::mrNo);
    pages.btAHCOsvezi->click();
    // Two rows are read, AND is inserted and POR updated. The fourth field stays empty and does
    // not show a zero.
    EXPECT_EQ(pages.ed908[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed908[1]->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.ed908[2]->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.edXML[1]->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.ed908[3]->text(), QString());
    // Declining the look at the results leaves the window on its empty page.
    EXPECT_EQ(window.currentPageName(), QStringLiteral("TabNull"));
    EXPECT_EQ(dialogs->texts(),
              QStringList{"Konec osveževanja DEFINICIJ ANALIZ MED.PODATKOV .       PREGLED?\r\n"});
}
