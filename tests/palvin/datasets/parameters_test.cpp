// The parameters: filters, preparation, the insert-only refresh (one transaction per parameter, every
// extension carried, the triggers off and on again), unattended through the command list, the pages.
#include "datasettest.h"
#include "palvin/datasets/parameters.h"
#include "palvin/datasets/ui/parameterpages.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/ui/fmdez.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace zu::palvin;
using zu::test::datasetScripts;
using zu::test::queryRows;
using zu::test::readDbf;
using zu::test::readText;
using zu::test::runRecords;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;
using zu::test::writeDbf;

namespace {

// The target: VAR.Y is there, ZALOGA only as an inactive parameter.
const QString olderTarget = QStringLiteral("INSERT INTO ZULA.KA007PAR (SIFRA007, APP__007, CLASS007, "
                                           "ATTR_007, DESC_007, STAT_007) VALUES (900, 'APP', "
                                           "'VAR', 'Y', 'Tu', '1');\n"
                                           "INSERT INTO ZULA.KA007PAR (SIFRA007, APP__007, CLASS007, "
                                           "ATTR_007, DESC_007, STAT_007) VALUES (901, 'APP', "
                                           "'SKLAD', 'ZALOGA', 'Stara', '0');\n"
                                           "COMMIT;\n");

// The parameters of the target with their values and extensions, numbers left out.
const QString carried = QStringLiteral(
    "select p.class007, p.attr_007, p.desc_007, v.depen107, v.wksid107, v.sifrax31, v.val1_107, e.val1_207, "
    "p.user_ipl from zula.ka007par p, zula.pr107par v, zula.pr207ext e "
    "where p.stat_007='1' and v.sifra007(+)=p.sifra007 and e.sifra107(+)=v.sifra107 and "
    "nvl(e.stat_207,'1')='1' "
    "order by p.class007, p.attr_007, v.val1_107, e.val1_207");

// Gives each trigger as "NAME|STATUS", sorted by name, so a test can compare the whole list in one
// step. The state comes from the data dictionary and holds for the whole database, not just for
// the session that asks.
QStringList triggerStates(zu::db::TOracleSession& s) {
    return queryRows(s, QStringLiteral("select trigger_name, status from dba_triggers where owner='ZULA' "
                                       "and trigger_name like 'BT%' order by 1"));
}

// Works in a session of its own on the source but writes into the save folder of the other
// context, so that the refresh run from that context finds the files. ASSERT_TRUE needs a function
// that returns void, and when it fails it leaves only this helper: the calling test goes on.
void prepareFrom(const TestInstance& source, TestContext& files) {
    TestContext at(source);
    at->folders.currSaveDir = files->folders.currSaveDir;
    ASSERT_TRUE(prepareParameters(*at, QStringLiteral("%"), QStringLiteral("%"), false).done);
}

} // namespace

TEST(Parameters, TheFiltersTakeNumbersAndPatternsOnly) {
    // Each case holds the two filters, the numbers and texts expected from them, and whether they
    // must be refused. "%" and an empty filter both give empty lists, which means no restriction.
    // A parameter filter passes as bare numbers or as a plain IN list, whatever its letter case
    // and blanks: "SIFRA007 IN ( 5 , 6 )" gives {5, 6}. A dependency filter is split at commas and
    // trimmed, so "0000, WS%" gives two texts. Quotes do not get it refused; the last case must
    // come back as one unchanged text.
    const struct {
        const char* f007;
        const char* f107;
        std::vector<qint64> parameters;
        QStringList dependencies;
        bool refused;
    } cases[] = {
        {"%", "%", {}, {}, false},
        {"", "", {}, {}, false},
        {"5,6", "%", {5, 6}, {}, false},
        {"where sifra007 in (5,6)", "%", {5, 6}, {}, false},
        {"SIFRA007 IN ( 5 , 6 )", "0000, WS%", {5, 6}, {"0000", "WS%"}, false},
        {"where 1=1", "%", {}, {}, true},
        {"where sifra007 in (5) or 1=1", "%", {}, {}, true},
        {"5; drop table zula.ka007par", "%", {}, {}, true},
        {"sifra007 in (select 1 from dual)", "%", {}, {}, true},
        {"%", "0000') or ('1'='1", {}, {"0000') or ('1'='1"}, false},
    };
    for (const auto& c : cases) {
        try {
            const ParameterFilter f = parameterFilter(QString::fromUtf8(c.f007), QString::fromUtf8(c.f107));
            // Reached only if parameterFilter did not throw, so a case that should have been
            // refused fails here. The catch branch fails the opposite case.
            EXPECT_FALSE(c.refused) << c.f007;
            EXPECT_EQ(f.parameters, c.parameters) << c.f007;
            EXPECT_EQ(f.dependencies, c.dependencies) << c.f107;
        } catch (const zu::Error& e) {
            EXPECT_TRUE(c.refused) << c.f007 << ": " << e.message().toStdString();
        }
    }
}

TEST(Parameters, ThePreparationWritesParametersValuesAndExtensions) {
    const TestInstance source(datasetScripts({"parameters.sql"}));
    TestContext context(source);
    ScopedDialogs dialogs;
    ParameterPreparation r = prepareParameters(*context, QStringLiteral("%"), QStringLiteral("%"), false);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.parameters, 4);
    EXPECT_EQ(r.values, 4);
    EXPECT_EQ(r.extensions, 2);
    // Counts the rows in the file itself, so that the number in the result is held against what
    // was really written.
    EXPECT_EQ(readDbf(context.path("PR207EXT")).size(), 2);

    // The last argument is now true, which limits the values to the default ones. Two parameters
    // can therefore bring a single value, and a parameter without a default is still written.
    r = prepareParameters(*context, QStringLiteral("where sifra007 in (5,6)"), QStringLiteral("%"), true);
    EXPECT_EQ(r.parameters, 2);
    EXPECT_EQ(r.values, 1) << "the default value only";
    // A value filter chooses the parameters that have such a value, and only those values.
    r = prepareParameters(*context, QStringLiteral("%"), QStringLiteral("WS%"), false);
    EXPECT_EQ(r.parameters, 1);
    EXPECT_EQ(r.values, 1);
    // A filter that is not a list of numbers is refused before a file is touched.
    EXPECT_THROW(
        prepareParameters(*context, QStringLiteral("where 1=1 or sifra007>0"), QStringLiteral("%"), false),
        zu::Error);
    // This is still the single row of the WS% preparation. Had the refused call emptied or
    // rewritten the file before checking its filter, the count would differ.
    EXPECT_EQ(readDbf(context.path("KA007PAR")).size(), 1);
}

TEST(Parameters, NewParametersArriveWholeAndExistingOnesStay) {
    const TestInstance source(datasetScripts({"parameters.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    // The context is logged on to the target, so the source needs this second session for the
    // comparison of the rows further down.
    auto src = source.logOn();

    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo);
    QStringList during;
    FixedRunHooks hooks;
    std::vector<FixedCounter> shown;
    // Looks at the triggers in the middle of the run, when the first parameter has been read. The
    // isEmpty test keeps that first look; later calls only renew the counters, so shown ends with
    // those of the last call.
    hooks.onProgress = [&](const std::vector<FixedCounter>& c) {
        shown = c;
        if (during.isEmpty() && c[0].read == 1) during = triggerStates(context.session());
    };
    const TransferResult r = refreshParameters(*context, false, hooks);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(during, (QStringList{"BTKA007PAR|DISABLED", "BTPR107PAR|DISABLED", "BTPR207EXT|DISABLED"}));
    EXPECT_EQ(triggerStates(context.session()),
              (QStringList{"BTKA007PAR|ENABLED", "BTPR107PAR|ENABLED", "BTPR207EXT|ENABLED"}));
    // Asserted, not just expected: the indexes below would run past the end if no progress had
    // been reported.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].read, 4);
    // Of PRINTER, KOPIJE, ZALOGA and Y only Y has an active counterpart in the target. The
    // inactive ZALOGA does not count as present, so it is inserted as new.
    EXPECT_EQ(shown[0].inserted, 3);
    // LPT1, LPT2 and DA. The source has a fourth value, but it belongs to Y, and a parameter that
    // is already there gets no values either.
    EXPECT_EQ(shown[1].inserted, 3);
    EXPECT_EQ(shown[2].inserted, 2) << "both extensions of LPT1";

    // The new parameters as the source has them (VAR.Y stays the target's own, with no value).
    QStringList expected = queryRows(*src, carried).filter(QRegularExpression("^(TISK|SKLAD)"));
    // Keeps the first eight columns and replaces the ninth, USER_IPL: the rows must carry the user
    // of the refresh, TAV, and not the one recorded in the source.
    for (QString& row : expected)
        row = row.section(u'|', 0, 7) + QStringLiteral("|TAV");
    EXPECT_EQ(queryRows(context.session(), carried).filter(QRegularExpression("^(TISK|SKLAD)")), expected);
    EXPECT_EQ(queryRows(context.session(), "select desc_007 from zula.ka007par where class007='VAR'"),
              QStringList{"Tu"});
    // The lines follow the order of the work: a parameter, then its values, then the next
    // parameter. The two extensions are counted but get no line of their own, and Y gets none
    // because nothing was done for it.
    EXPECT_EQ(readText(context.path("rezultati/PARAMETRI.rez")),
              QStringLiteral("PARAMETRI (KA007PAR,PR107PAR,PR207EXT)\r\n"
                             "NOVO(007): PRINTER  TISK\r\n"
                             "NOVO(107): PRINTER  LPT1\r\n"
                             "NOVO(107): PRINTER  LPT2\r\n"
                             "NOVO(007): KOPIJE  TISK\r\n"
                             "NOVO(007): ZALOGA  SKLAD\r\n"
                             "NOVO(107): ZALOGA  DA\r\n"));
    const QStringList log = context.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("REFRESH: ZULA  ZULA.KA007PAR  INS:3  ERR:")))
        << log[0].toStdString();
    // The lines after the first have 21 blanks where the first has its opening part. This one is
    // compared whole, so the width counts as well.
    EXPECT_EQ(log[2], QString(21, u' ') + QStringLiteral("ZULA  ZULA.PR207EXT  INS:2  ERR:"));

    // A second refresh finds every parameter there.
    dialogs->clear();
    // The files of the first run are used again. No answer is prepared because a run that finds
    // nothing new ends with a plain message and asks nothing.
    EXPECT_TRUE(refreshParameters(*context, false).ok());
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec osveževanju PARAMETROV!"});
    // A run that changed nothing is recorded too, with the same status N.
    EXPECT_EQ(runRecords(context.session()), (QStringList{"PARAMETRI|N", "PARAMETRI|N"}));
}

TEST(Parameters, AFailingInsertRollsBackItsParameterAlone) {
    const TestInstance source(datasetScripts({"parameters.sql"}));
    const TestInstance target(datasetScripts());
    // The second extension of LPT1 cannot go in: the target takes one text of an extension only once.
    target.run(olderTarget +
               QStringLiteral("CREATE UNIQUE INDEX ZULA.UX_PR207EXT_VAL ON ZULA.PR207EXT (VAL1_207);\n"
                              "INSERT INTO ZULA.PR207EXT (SIFRA207, SIFRA107, VAL1_207, STAT_207) VALUES "
                              "(9000, 1, 'ležeče', '0');\n"
                              "COMMIT;\n"));
    TestContext context(target);
    prepareFrom(source, context);

    ScopedDialogs dialogs;
    // The first answer goes to the error message and lets the run continue with the next
    // parameter; the second goes to the question at the end.
    dialogs->answer(zu::mrYes).answer(zu::mrNo);
    const TransferResult r = refreshParameters(*context, false);
    // A run that got past a failed row still counts as completed; the failure shows only in
    // errors.
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.errors, 1);
    ASSERT_GE(dialogs->calls().size(), 1u);
    EXPECT_TRUE(dialogs->calls()[0].text.startsWith(QStringLiteral("NAPAKA \r\nORA-00001")))
        << dialogs->calls()[0].text.toStdString();
    // PRINTER is not there, nor any value of it; the parameters after it are.
    EXPECT_EQ(
        queryRows(context.session(), "select attr_007 from zula.ka007par where stat_007='1' order by 1"),
        (QStringList{"KOPIJE", "Y", "ZALOGA"}));
    // LPT1 and LPT2 had gone in before the extension failed, or would have followed it; neither
    // may remain without its parameter.
    EXPECT_EQ(queryRows(context.session(), "select val1_107 from zula.pr107par order by 1"),
              QStringList{"DA"});
    // The one row left is number 9000, which the target had from the start. The first extension of
    // LPT1 went in without an error and must be gone with the rest of PRINTER.
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.pr207ext"), QStringList{"1"});
    EXPECT_TRUE(readText(context.path("rezultati/PARAMETRI.rez"))
                    .contains(QStringLiteral("NAPAKA(207): PRINTER  ležeče  ORA-00001")));
    EXPECT_EQ(triggerStates(context.session()),
              (QStringList{"BTKA007PAR|ENABLED", "BTPR107PAR|ENABLED", "BTPR207EXT|ENABLED"}));

    // A broken values' file ends the run: the triggers are on again, the run is recorded.
    writeDbf(context.path("PR107PAR.DBF"), {"POPRAVI=C1", "SIFRA007=C10"}, {{"*", "5"}});
    // KOPIJE is taken out again, so that besides PRINTER, still missing from the first run,
    // another parameter is new to the target.
    target.run(QStringLiteral("DELETE FROM ZULA.KA007PAR WHERE ATTR_007 = 'KOPIJE';\nCOMMIT;\n"));
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    const TransferResult broken = refreshParameters(*context, false);
    // Here completed is false, unlike after the failed row above: the run broke off and did not
    // reach its end.
    EXPECT_FALSE(broken.completed);
    EXPECT_EQ(triggerStates(context.session()),
              (QStringList{"BTKA007PAR|ENABLED", "BTPR107PAR|ENABLED", "BTPR207EXT|ENABLED"}));
    // Both kinds of failure are recorded as D, the run with one failed row and the run that broke
    // off.
    EXPECT_EQ(runRecords(context.session()), (QStringList{"PARAMETRI|D", "PARAMETRI|D"}));
}

TEST(Parameters, ACheckDrawsNoNumberAndListsTheParametersOnly) {
    const TestInstance source(datasetScripts({"parameters.sql"}));
    const TestInstance target(datasetScripts());
    TestContext context(target);
    prepareFrom(source, context);
    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo);
    // With true as its second argument the refresh only compares and reports. The target has no
    // parameters at all, so all four count as new, Y included.
    EXPECT_TRUE(refreshParameters(*context, true).ok());
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.ka007par"), QStringList{"0"});
    // Numbers are drawn through this table, so its staying empty shows that the check used none
    // up.
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.isec_sequences"), QStringList{"0"});
    EXPECT_EQ(readText(context.path("rezultati/PARAMETRI.rez")),
              QStringLiteral("PARAMETRI (KA007PAR,PR107PAR,PR207EXT)\r\nNOVO(007): PRINTER  TISK\r\n"
                             "NOVO(007): KOPIJE  TISK\r\nNOVO(007): ZALOGA  SKLAD\r\nNOVO(007): Y  VAR\r\n"));
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec preverjanja PARAMETROV .       PREGLED?\r\n"});
    // A check has its own status P and is so told apart from a real run, which leaves N or D.
    EXPECT_EQ(runRecords(context.session()), QStringList{"PARAMETRI|P"});
}

TEST(Parameters, ThePagesPrepareAndRefresh) {
    const TestInstance source(datasetScripts({"parameters.sql"}));
    const TestInstance target(datasetScripts());
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    // Declared before the window that is given it, so that it is destroyed after the window.
    DatasetRegistry registry;
    registerParameterTransfers(registry);
    TfmDEZ window(CallParameters{}, registry);
    ParameterPages pages(window);
    DezContext& context = window.context();
    context.folders.currSaveDir = dir.path() + u'/';
    context.folders.currDirLog = dir.path() + u'/';
    context.connection.currUser = QStringLiteral("ZULA");
    // Both pages work through the one session of the window. Changing from source to target means
    // logging off, setting the new name and password, and logging on again.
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
    pages.edFilterPar->setText(QStringLiteral("where 1=1"));
    pages.btPripravaPar->click();
    // The refusal that parameterFilter throws must reach the user as a message. The size is
    // asserted first because the text is then taken by index.
    ASSERT_EQ(dialogs->texts().size(), 1);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("Filter (007) 'where 1=1' ni dovoljen")))
        << dialogs->texts()[0].toStdString();
    // The refused filter leaves the page usable: the same box and button now prepare two
    // parameters with three values and two extensions.
    pages.edFilterPar->setText(QStringLiteral("5,7"));
    pages.btPripravaPar->click();
    EXPECT_EQ(pages.ed007PrPar->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed107PrPar->text(), QStringLiteral("3"));
    EXPECT_EQ(pages.ed207PrPar->text(), QStringLiteral("2"));

    logOn(target);
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    pages.btOsveziParam->click();
    EXPECT_EQ(pages.ed007[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed007[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.ed207[1]->text(), QStringLiteral("2"));
    // A count of zero is shown as an empty box, not as "0".
    EXPECT_EQ(pages.ed107[3]->text(), QString());
    EXPECT_EQ(window.currentPageName(), QStringLiteral("TabNull"));
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec osveževanja PARAMETROV .       PREGLED?\r\n"});
}
