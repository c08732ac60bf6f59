// The print forms: preparation, refresh by description with numbers above the target's highest, updates
// only for rows marked "*", details found whatever stands before them, the pages.
#include "datasettest.h"
#include "palvin/datasets/printforms.h"
#include "palvin/datasets/ui/printformpages.h"
#include "palvin/shell/ui/fmdez.h"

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

// The target: two forms "Račun" (the first one's position and a field differ, a part is missing), and the
// delivery note under an older description.
const QString olderTarget = QStringLiteral(
    "INSERT INTO ZULA.KA900REP (SIFRA900, DESC_900, LEFT_900, TOP_900, RELX_900, RELY_900, CODE_900, "
    "CLASS900, "
    "NAME_900, ACTIV900, STAT_900) VALUES (500, 'Račun', 1, 2, 3, 9, 'R', 'TRacun', 'racun', '1', '1');\n"
    "INSERT INTO ZULA.KA900REP (SIFRA900, DESC_900, CODE_900, STAT_900) VALUES (501, 'Račun', 'R2', '1');\n"
    "INSERT INTO ZULA.KA900REP (SIFRA900, DESC_900, LEFT_900, TOP_900, CODE_900, STAT_900) VALUES (502, "
    "'Dobavnica v1', 5, 6, 'D', '1');\n"
    "INSERT INTO ZULA.KA901RAT (SIFRA901, SIFRA900, DESC_901, TYPE_901, AXISX901, AXISY901, LENG_901, "
    "PICT_901, "
    "ORDIN901, STAT_901) VALUES (9001, 500, 'Številka', 1, 10, 20, 8, '9999', 1, '1');\n"
    "INSERT INTO ZULA.KA901RAT (SIFRA901, SIFRA900, DESC_901, TYPE_901, AXISX901, AXISY901, LENG_901, "
    "PICT_901, "
    "ORDIN901, STAT_901) VALUES (9002, 500, 'Znesek', 2, 10, 30, 12, '0,00', 2, '1');\n"
    "INSERT INTO ZULA.KA902RPR (SIFRA902, SIFRA900, DESC_902, INIT_902, LEFT_902, TOP__902, STAT_902) VALUES "
    "(70, 500, 'Glava', 0, 0, 0, '1');\n"
    "COMMIT;\n");

// The forms with their fields and parts by description, numbers left out.
const QString formsByDescription = QStringLiteral(
    "select f.desc_900, f.left_900, f.top_900, f.relx_900, f.rely_900, f.code_900, f.class900, f.name_900, "
    "f.activ900, r.ordin901, r.desc_901, r.type_901, r.axisx901, r.axisy901, r.leng_901, r.pict_901 "
    "from zula.ka900rep f, zula.ka901rat r where f.stat_900='1' and r.sifra900(+)=f.sifra900 "
    "and f.desc_900 in ('Račun','Dobavnica','Nalepka','Opomin') and f.sifra900 <> 501 "
    "order by f.desc_900, r.ordin901");
// The plain join keeps only forms that have parts, so the target's "Dobavnica v1" drops out
// without the list of descriptions that the query above needs.
const QString partsByDescription = QStringLiteral(
    "select f.desc_900, p.desc_902, p.init_902, p.left_902, p.top__902 from zula.ka900rep f, zula.ka902rpr p "
    "where p.sifra900=f.sifra900 and f.stat_900='1' and f.sifra900 <> 501 order by f.desc_900, p.desc_902");

// The source gets a context of its own, pointed at the save folder of the target's context; the
// files pass from one to the other through that folder. A failed assertion ends this helper, not
// the test that called it.
void prepareFrom(const TestInstance& source, TestContext& files) {
    TestContext at(source);
    at->folders.currSaveDir = files->folders.currSaveDir;
    ASSERT_TRUE(preparePrintForms(*at, QStringLiteral("%")).done);
}

} // namespace

TEST(PrintForms, ThePreparationTakesFormNumbersOnly) {
    const TestInstance source(datasetScripts({"printforms.sql"}));
    TestContext context(source);
    ScopedDialogs dialogs;
    PrintFormPreparation r = preparePrintForms(*context, QStringLiteral("%"));
    EXPECT_EQ(r.forms, 4);
    EXPECT_EQ(r.fields, 5);
    EXPECT_EQ(r.parts, 3);
    r = preparePrintForms(*context, QStringLiteral("40, 41"));
    EXPECT_EQ(r.forms, 2);
    EXPECT_EQ(r.fields, 2);
    // Two rows and not six: a new preparation replaces the file of the earlier one and does not
    // add to it.
    EXPECT_EQ(readDbf(context.path("KA900REP")).size(), 2);
    // The filter begins with a valid form number, yet the whole text has to be a list of numbers,
    // so it is refused with an exception.
    EXPECT_THROW(preparePrintForms(*context, QStringLiteral("40) or (1=1")), zu::Error);
}

TEST(PrintForms, TheRefreshMatchesByDescriptionAndNumbersAboveTheHighest) {
    const TestInstance source(datasetScripts({"printforms.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    auto src = source.logOn();
    // Another session takes the next form number while the refresh runs.
    auto other = target.logOn();
    // Set once the foreign row is in. Progress may be reported again while the read count is still
    // 1, and a second insert of 503 must not be tried.
    bool taken = false;
    FixedRunHooks hooks;
    std::vector<FixedCounter> shown;
    hooks.onProgress = [&](const std::vector<FixedCounter>& c) {
        shown = c;
        // The first form read is "Račun", which is already in the target and needs no new number.
        // The highest number is still 502 then, so 503 is the next one the refresh would take.
        if (!taken && c[0].read == 1) {
            zu::test::execute(
                *other, "insert into zula.ka900rep (sifra900, desc_900, stat_900) values (503, 'Tuj', '1')");
            // Until this commit the new row is visible only to the session that inserted it; the
            // refresh could not take 503 into account.
            other->Commit();
            taken = true;
        }
    };
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo);
    const TransferResult r = refreshPrintForms(*context, false, hooks);
    EXPECT_TRUE(r.ok()) << r.errors;
    EXPECT_EQ(shown[0].read, 4);
    // "Račun" is matched and updated, while "Dobavnica", "Nalepka" and "Opomin" are new.
    // "Dobavnica v1" is no match for "Dobavnica", as the whole description has to agree.
    EXPECT_EQ(shown[0].inserted, 3);
    EXPECT_EQ(shown[0].updated, 1);
    EXPECT_EQ(shown[1].read, 5);
    // Five fields were read, but three inserted and one updated make only four: the field of
    // "Račun" that already agrees with the source is read and counted nowhere else.
    EXPECT_EQ(shown[1].inserted, 3);
    EXPECT_EQ(shown[1].updated, 1);
    // "Noga" for the existing "Račun" and "Glava" for the new "Opomin". The "Glava" that form 500
    // already has is recognised and not added again.
    EXPECT_EQ(shown[2].inserted, 2);

    // Both sides answer the same query. The target leaves out 501, its second "Račun", which has
    // no counterpart in the source; there the condition is replaced by 1=1 so that no source form
    // can be lost because of its number.
    EXPECT_EQ(queryRows(context.session(), formsByDescription),
              queryRows(*src, QString(formsByDescription)
                                  .replace(QStringLiteral("f.sifra900 <> 501"), QStringLiteral("1=1"))));
    EXPECT_EQ(queryRows(context.session(), partsByDescription),
              queryRows(*src, QString(partsByDescription)
                                  .replace(QStringLiteral("f.sifra900 <> 501"), QStringLiteral("1=1"))));
    // New forms above the highest number, the one taken meanwhile skipped; the old description stays.
    EXPECT_EQ(queryRows(context.session(), "select sifra900, desc_900 from zula.ka900rep order by 1"),
              (QStringList{"500|Račun", "501|Račun", "502|Dobavnica v1", "503|Tuj", "504|Dobavnica",
                           "505|Nalepka", "506|Opomin"}));
    // Part numbers also go on from the highest one: 70 was there, so the two new parts get 71 and
    // 72.
    EXPECT_EQ(queryRows(context.session(), "select sifra902 from zula.ka902rpr order by 1"),
              (QStringList{"70", "71", "72"}));
    // Each form is followed by its own fields and parts, and the new ones appear under the number
    // just given to their form, such as 505 for "Nalepka". Of the two forms called "Račun" only
    // 500 is named. The 402 comes from the file; the target's fields of that form are 9001 and
    // 9002.
    EXPECT_EQ(readText(context.path("rezultati/OBR.rez")),
              QStringLiteral("OBRAZCI (KA900REP,KA901RAT,KA902RPR)\r\n"
                             "POPR(900): 500\r\n"
                             "POPR(901): 500  402\r\n"
                             "NOVO(902): 500  Noga\r\n"
                             "NOVO(900): Dobavnica\r\n"
                             "NOVO(900): Nalepka\r\n"
                             "NOVO(901): 505  1\r\n"
                             "NOVO(900): Opomin\r\n"
                             "NOVO(901): 506  1\r\n"
                             "NOVO(901): 506  2\r\n"
                             "NOVO(902): 506  Glava\r\n"));
    const QStringList log = context.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("ZULA  ZULA.KA900REP  INS:3  UPD:1  ERR:")))
        << log[0].toStdString();

    dialogs->clear();
    // The files and their marks are the same as before, but the rows now agree with the target, so
    // nothing is left to do and no question is asked.
    EXPECT_TRUE(refreshPrintForms(*context, false).ok());
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec osveževanju OBRAZCEV!"});
    EXPECT_EQ(runRecords(context.session()), (QStringList{"OBR|N", "OBR|N"}));
}

TEST(PrintForms, OnlyMarkedRowsAreUpdatedAndAnEmptyTargetStartsAtOne) {
    const TestInstance source(datasetScripts({"printforms.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    // The form "Račun" leaves the file without its mark.
    {
        // The block closes the table before the refresh opens the same file.
        zu::TXBase forms;
        forms.setFilename(context.path("KA900REP.DBF"));
        forms.Open();
        forms.GotoBOF();
        // A blank takes the place of the "*" in the first record, which is the form "Račun". The
        // files of fields and parts stay as they were prepared.
        forms.PutFieldByName("POPRAVI", std::string_view(" "));
        forms.Post();
        forms.Close();
    }
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo);
    std::vector<FixedCounter> shown;
    EXPECT_TRUE(refreshPrintForms(*context, false,
                                  {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}})
                    .ok());
    // The counters report the form and the field that differ, even though neither is written this
    // time: the queries that follow still find the old contents.
    EXPECT_EQ(shown[0].updated, 1);
    EXPECT_EQ(shown[1].updated, 1);
    // The target's own 9 stays, as the form has lost its mark.
    EXPECT_EQ(queryRows(context.session(), "select rely_900 from zula.ka900rep where sifra900=500"),
              QStringList{"9"});
    // The file of fields was not edited, yet this field keeps its old content too: the missing
    // mark of the form holds for its fields as well.
    EXPECT_EQ(queryRows(context.session(), "select pict_901 from zula.ka901rat where sifra901=9002"),
              QStringList{"0,00"});
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.ka902rpr where sifra900=500"),
              QStringList{"2"})
        << "new parts come also without the mark";

    // An empty target: the first form and part numbers are 1.
    const TestInstance empty(datasetScripts());
    TestContext fresh(empty);
    // The preparation is repeated for the new context, so "Račun" has its mark again and the
    // change made above plays no part here.
    prepareFrom(source, fresh);
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    EXPECT_TRUE(refreshPrintForms(*fresh, false).ok());
    // An empty table has no highest number to go on from. The count starts at 1, and the four
    // forms take 1 to 4 without a gap.
    EXPECT_EQ(queryRows(fresh.session(), "select min(sifra900), max(sifra900) from zula.ka900rep"),
              QStringList{"1|4"});
    EXPECT_EQ(queryRows(fresh.session(), "select min(sifra902), max(sifra902) from zula.ka902rpr"),
              QStringList{"1|3"});
    // The fields are only counted; their numbers are not fixed by this test.
    EXPECT_EQ(queryRows(fresh.session(), "select count(*) from zula.ka901rat"), QStringList{"5"});
}

TEST(PrintForms, ThePagesPrepareAndRefresh) {
    const TestInstance source(datasetScripts({"printforms.sql"}));
    const TestInstance target(datasetScripts());
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    DatasetRegistry registry;
    registerPrintFormTransfers(registry);
    TfmDEZ window(CallParameters{}, registry);
    PrintFormPages pages(window);
    DezContext& context = window.context();
    context.folders.currSaveDir = dir.path() + u'/';
    context.folders.currDirLog = dir.path() + u'/';
    context.connection.currUser = QStringLiteral("ZULA");
    // Preparation and refresh share the window's single session, so it is moved from one instance
    // to the other between the two clicks.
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
    pages.edFilterObr->setText(QStringLiteral("42,43"));
    pages.btPripraviObr->click();
    // Forms 42 and 43 are "Nalepka" and "Opomin": one field and two fields make three, and only
    // "Opomin" has a part.
    EXPECT_EQ(pages.ed900PrObr->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed901PrObr->text(), QStringLiteral("3"));
    EXPECT_EQ(pages.ed902PrObr->text(), QStringLiteral("1"));

    logOn(target);
    dialogs->answer(zu::mrNo);
    pages.btOsveziOBR->click();
    // The target is empty, so both forms read are also inserted, and the same holds for their
    // fields and part.
    EXPECT_EQ(pages.ed900[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed900[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed901[1]->text(), QStringLiteral("3"));
    EXPECT_EQ(pages.ed902[1]->text(), QStringLiteral("1"));
    // Nothing was updated, and the box for that stays empty instead of showing 0.
    EXPECT_EQ(pages.ed900[2]->text(), QString());
    EXPECT_EQ(window.currentPageName(), QStringLiteral("TabNull"));
}
