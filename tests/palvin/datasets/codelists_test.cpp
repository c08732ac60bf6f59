// The common code lists: preparation in a source instance, refresh into a target instance, the frame every
// fixed dataset's refresh runs in (failures, check-only, "Prekini", the finish), unattended runs through
// the command list, and the pages as real (offscreen) windows.
#include "datasettest.h"
#include "palvin/datasets/analyses.h"
#include "palvin/datasets/codelists.h"
#include "palvin/datasets/parameters.h"
#include "palvin/datasets/printforms.h"
#include "palvin/datasets/ui/codelistpages.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/ui/fmdez.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace zu::palvin;
using zu::test::datasetScripts;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::readDbf;
using zu::test::readText;
using zu::test::runRecords;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;
using zu::test::writeDbf;

namespace {

// The target of the refresh tests: an older state of the lists. ZA has another description, its key 02
// is stored with trailing blanks beside an inactive row of the same key, ZB and G34 are missing.
const QString olderTarget = QStringLiteral(
    "INSERT INTO ZULA.KA000HED (SIFRA000, DOL__000, DESC_000, TYPE_000, PROD1000, STAT_000) VALUES ('ZA', 2, "
    "'Stare zaloge', 'S', 'p1', '1');\n"
    "INSERT INTO ZULA.KA000HED (SIFRA000, DOL__000, DESC_000, TYPE_000, PROD4000, STAT_000) VALUES ('P10', "
    "3, "
    "'Plačila', 'S', 'čšž', '1');\n"
    "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, OPIS_000, OPIS1000, STAT_000) VALUES (101, "
    "'ZA', "
    "'01', 'Prva', 'a', '1');\n"
    "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, OPIS_000, OPIS1000, STAT_000) VALUES (102, "
    "'ZA', "
    "'02  ', 'Staro', NULL, '1');\n"
    "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, OPIS_000, OPIS1000, STAT_000) VALUES (103, "
    "'ZA', "
    "'02', 'Neaktivna', NULL, '0');\n"
    "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, OPIS_000, OPIS1000, STAT_000) VALUES (104, "
    "'P10', "
    "'K1', 'Gotovina', 'ž', '1');\n"
    "COMMIT;\n");

// Run against both databases, so the two answers can be compared row by row. The fixed order makes
// the lists line up, and the status and type conditions keep an inactive head from standing in for
// a transferred one.
const QString activeHeads = QStringLiteral("select sifra000, dol__000, desc_000, type_000, prod1000, "
                                           "prod2000, prod3000, prod4000 from zula.ka000hed "
                                           "where stat_000='1' and type_000='S' order by sifra000");
// The identifier is left out because it differs between source and target. Both the output and the
// order use the trimmed key, since the target may store '02' as '02  ' and would otherwise differ
// from the source in text alone.
const QString activeEntries = QStringLiteral(
    "select sifra000, rtrim(kljuc000), opis_000, opis1000 from zula.kg000ss0 where stat_000='1' "
    "and sifra000 in ('ZA','ZB','P10','G34') order by sifra000, rtrim(kljuc000)");

// Cuts each row to its leading fields so that an expectation need not spell out the rest. With a
// count of 2, "*|ZA|2|Zaloge" becomes "*|ZA"; an empty field still counts, as in "*|G34||Grupe".
QStringList firstFields(const QStringList& rows, int count) {
    QStringList out;
    for (const QString& row : rows)
        out << row.section(u'|', 0, count - 1);
    return out;
}

// The files of the source's lists, prepared in the context's save folder.
void prepareFrom(const TestInstance& source, TestContext& files,
                 const QString& filter = QStringLiteral("%")) {
    // A second context is logged on to the source but writes into the folder of the caller's
    // context, where the refresh later looks for its files. It ends with this function, so the
    // caller is left with its own session.
    TestContext at(source);
    at->folders.currSaveDir = files->folders.currSaveDir;
    const CodeListPreparation r = prepareCodeLists(*at, filter);
    // A failed ASSERT leaves just this function, which must therefore return void; the calling
    // test goes on to its next line.
    ASSERT_TRUE(r.done);
}

} // namespace

// Works on text alone, without a database. Items are cut at commas and trimmed, and empty ones are
// dropped, so "Z%,P1%,G34," gives three patterns and not four. With no item left the condition
// becomes (1=0), which still fits into a statement and chooses no row.
TEST(CodeLists, TheFilterBindsOnePatternPerItem) {
    const struct {
        const char* text;
        const char* condition;
        QStringList patterns;
    } cases[] = {
        {"Z%,P1%,G34", "(sifra000 like :f1 or sifra000 like :f2 or sifra000 like :f3)", {"Z%", "P1%", "G34"}},
        {"Z%,P1%,G34,",
         "(sifra000 like :f1 or sifra000 like :f2 or sifra000 like :f3)",
         {"Z%", "P1%", "G34"}},
        {" Z% ,  P1%", "(sifra000 like :f1 or sifra000 like :f2)", {"Z%", "P1%"}},
        {"%", "(sifra000 like :f1)", {"%"}},
        {"", "(1=0)", {}},
        {" , ", "(1=0)", {}},
        // A quote is a pattern's character, never the end of the statement's text.
        {"Z' or '1'='1", "(sifra000 like :f1)", {"Z' or '1'='1"}},
    };
    for (const auto& c : cases) {
        const CodeListFilter f = codeListFilter(QString::fromUtf8(c.text));
        EXPECT_EQ(f.condition, QString::fromUtf8(c.condition)) << c.text;
        // The order counts as much as the content: the first pattern belongs to :f1, the second to
        // :f2, so a swapped list would bind the wrong values.
        EXPECT_EQ(f.patterns, c.patterns) << c.text;
    }
}

// A preparation that fails half way (here its second file cannot be made; a kill or a full disk alike) has
// already made its first file anew: the time file beside it must not keep the complete mark of the
// preparation before, or the next refresh would record the partial files as a complete run.
TEST(FixedDatasets, APreparationThatFailsHalfWayLeavesItsFilesMarkedIncomplete) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    TestContext context(source);
    ScopedDialogs dialogs;
    const struct {
        const char* first;
        const char* second;
        std::function<bool()> prepare;
    } cases[] = {
        {"KA000HED", "KG000SS0", [&] { return prepareCodeLists(*context, QStringLiteral("%")).done; }},
        {"KA900REP", "KA901RAT", [&] { return preparePrintForms(*context, QStringLiteral("%")).done; }},
        {"KA007PAR", "PR107PAR",
         [&] { return prepareParameters(*context, QStringLiteral("%"), QStringLiteral("%"), false).done; }},
        {"PR908CXR", "I_XML_X03",
         [&] { return prepareAnalysisDefinitions(*context, QStringLiteral("%"), false).done; }},
    };
    // Each round prepares twice: once successfully, to leave a complete mark behind, and once with
    // the second file blocked. The names in the table must follow the order in which a preparation
    // makes its files, otherwise the failure would not come after the first one.
    for (const auto& c : cases) {
        const QString first = context.path(QString::fromLatin1(c.first) + ".DBF");
        const QString second = context.path(QString::fromLatin1(c.second) + ".DBF");
        ASSERT_TRUE(c.prepare()) << c.first;
        // Without this complete mark from the first preparation, the later check could pass
        // without showing that an old mark is withdrawn.
        ASSERT_TRUE(readPreparedFrom(first).has_value() && readPreparedFrom(first)->complete) << c.first;
        // A directory under the file's name cannot be opened for writing. The file has to go
        // first, because mkdir fails while the name is taken.
        ASSERT_TRUE(QFile::remove(second) && QDir().mkdir(second)) << c.second;
        EXPECT_FALSE(c.prepare()) << c.first;
        const std::optional<PreparedFrom> from = readPreparedFrom(first);
        // The time file must still be there and say incomplete; a missing one would not meet the
        // expectation.
        ASSERT_TRUE(from.has_value()) << c.first;
        EXPECT_FALSE(from->complete) << c.first << ": the files of a failed preparation say so";
        ASSERT_TRUE(QDir().rmdir(second));
    }
}

TEST(CodeLists, ThePreparationWritesTheChosenSystemLists) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    TestContext context(source);
    ScopedDialogs dialogs;
    // Blanks around an item and a closing comma change nothing.
    for (const char* filter : {"Z%, P1%,G34", " Z% ,P1%,G34,"}) {
        // Both rounds write the same two files. Equal counts and contents after the second show
        // that a preparation replaces the earlier rows and does not append to them.
        const CodeListPreparation r = prepareCodeLists(*context, QString::fromUtf8(filter));
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.heads, 4) << filter;
        EXPECT_EQ(r.entries, 7) << filter;
        EXPECT_EQ(firstFields(readDbf(context.path("KA000HED")), 4),
                  (QStringList{"*|G34||Grupe", "*|P10|3|Plačila", "*|ZA|2|Zaloge", "*|ZB|1|Zbirke"}));
        // The identifiers are the target's own: the field stays blank.
        EXPECT_EQ(firstFields(readDbf(context.path("KG000SS0")), 5),
                  (QStringList{"*||G34|M|Mleko", "*||P10|K1|Gotovina", "*||ZA|01|Prva", "*||ZA|02|Druga",
                               "*||ZA|03|Tretja", "*||ZB|A|Alfa", "*||ZB|B|Beta"}));
    }
    // The source's time travels beside the heads' file.
    EXPECT_TRUE(readPreparedFrom(context.path("KA000HED.DBF")).has_value());

    // Replication: heads of every kind, entries of system lists only.
    context->folders.p_replikacija = true;
    // X1 gives a head but no entry, so two heads stand beside the three entries of ZA.
    EXPECT_EQ(prepareCodeLists(*context, QStringLiteral("X%,ZA")).heads, 2);
    EXPECT_EQ(firstFields(readDbf(context.path("KA000HED")), 2), (QStringList{"*|X1", "*|ZA"}));
    EXPECT_EQ(firstFields(readDbf(context.path("KG000SS0")), 4),
              (QStringList{"*||ZA|01", "*||ZA|02", "*||ZA|03"}));
    // The flag lives in the shared context and would otherwise turn the preparations below into
    // replications too.
    context->folders.p_replikacija = false;

    // An empty filter, or a quote in it, chooses nothing: two empty files.
    for (const char* filter : {"", "Z' or '1'='1"}) {
        const CodeListPreparation r = prepareCodeLists(*context, QString::fromUtf8(filter));
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.heads, 0) << filter;
        // The file still held the three ZA entries of the replication above, so an empty result
        // also shows that it was made anew.
        EXPECT_TRUE(readDbf(context.path("KG000SS0")).isEmpty()) << filter;
    }
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST(CodeLists, TheRefreshBringsTheTargetInLineAndASecondChangesNothing) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    // A session of its own on the source, kept open so that the rows after the refresh can be
    // compared with the source itself and not with texts repeated here.
    auto src = source.logOn();

    ScopedDialogs dialogs;
    // One answer for the one question this run asks. A further question would appear as an extra
    // call in the count checked below.
    dialogs->answer(zu::mrNo); // "... PREGLED?"
    std::vector<FixedCounter> shown;
    FixedRunHooks hooks;
    // The hook receives the counters of both files at once, heads first and entries second. Each
    // call overwrites the copy, so after the run it holds the final state.
    hooks.onProgress = [&shown](const std::vector<FixedCounter>& c) { shown = c; };
    const TransferResult r = refreshCodeLists(*context, false, hooks);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.errors, 0);
    ASSERT_EQ(shown.size(), 2u);
    const auto counts = [](const FixedCounter& c) {
        return std::vector<int>{c.read, c.inserted, c.updated, c.errors};
    };
    // Of the four heads read, G34 and ZB are inserted and ZA is updated. P10 is the unchanged one:
    // its description and PROD4000 hold č, š and ž, so letters damaged on the way through the file
    // would turn it into a second update.
    EXPECT_EQ(counts(shown[0]), (std::vector<int>{4, 2, 1, 0}));
    // Seven entries are read: G34 M, ZA 03, ZB A and ZB B are new, ZA 02 is updated, and ZA 01 and
    // P10 K1 already match.
    EXPECT_EQ(counts(shown[1]), (std::vector<int>{7, 4, 1, 0}));

    // The transferred rows are the source's; the stored key with blanks was found and updated, the inactive
    // row of that key was left alone.
    EXPECT_EQ(queryRows(context.session(), activeHeads), queryRows(*src, activeHeads));
    EXPECT_EQ(queryRows(context.session(), activeEntries), queryRows(*src, activeEntries));
    EXPECT_EQ(queryRows(context.session(),
                        "select id___000, opis_000, stat_000 from zula.kg000ss0 where sifra000='ZA' and "
                        "rtrim(kljuc000)='02' order by id___000"),
              (QStringList{"102|Druga|1", "103|Neaktivna|0"}));
    // 104 is the highest identifier in the older state, so the condition picks the four inserted
    // entries. They also have to carry the user who ran the refresh.
    EXPECT_EQ(queryRows(context.session(),
                        "select count(*) from zula.kg000ss0 where id___000 > 104 and user_ipl = 'ZULA'"),
              QStringList{"4"});

    const QString results = context.path("rezultati/SKS.rez");
    // Heads come before entries, each group in order of code and key. A changed entry lists its
    // column with the old and new text, while a changed head gives its code alone. Rows that
    // already match leave no line.
    EXPECT_EQ(readText(results), QStringLiteral("Skupni Šifranti\r\n"
                                                "NOVO: G34\r\n"
                                                "POPR: ZA\r\n"
                                                "NOVO: ZB\r\n"
                                                "NOVO: G34  M\r\n"
                                                "POPR: ZA  02\r\n"
                                                "       OPIS_000 staro:Staro  novo:Druga\r\n"
                                                "NOVO: ZA  03\r\n"
                                                "NOVO: ZB  A\r\n"
                                                "NOVO: ZB  B\r\n"));
    ASSERT_EQ(dialogs->calls().size(), 1u);
    // This wording, which offers to show the results, belongs to a run that had something to
    // report. The second run below ends with a plain notice instead.
    EXPECT_EQ(dialogs->calls()[0].text,
              QStringLiteral("Konec osveževanja SKUPNIH ŠIFRANTOV .       PREGLED?\r\n"));
    QStringList log = context.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("  REFRESH: ZULA  ZULA.KA000HED  INS:2  UPD:1  ERR:")))
        << (log[0]).toStdString();
    // The 21 blanks put the second line under the first: the date takes 10 characters and "
    // REFRESH: " another 11. A counter of zero is printed as nothing, hence the bare "ERR:".
    EXPECT_EQ(log[1], QString(21, u' ') + QStringLiteral("ZULA  ZULA.KG000SS0  INS:4  UPD:1  ERR:"));

    // Nothing left to do: the title alone, the closing notice, a second error-free record.
    dialogs->clear();
    const TransferResult again = refreshCodeLists(*context, false);
    EXPECT_TRUE(again.ok());
    // The results file is written anew by each run, so the lines of the first refresh are gone and
    // the title remains.
    EXPECT_EQ(readText(results), QStringLiteral("Skupni Šifranti\r\n"));
    EXPECT_EQ(dialogs->texts(), QStringList{"KONEC osveževanja SKUPNIH ŠIFRANTOV!"});
    // Each run adds a record of its own. N marks a refresh without errors; the tests below meet D
    // after an error or a stop and P after a check.
    EXPECT_EQ(runRecords(context.session()), (QStringList{"SKS|N", "SKS|N"}));
}

TEST(CodeLists, AFailedWriteIsUndoneCountedAndAsked) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    // ZB is there only as an inactive head (its code is taken); its entry A only inactive with the same
    // texts, B inactive with another text.
    target.run(olderTarget + QStringLiteral("INSERT INTO ZULA.KA000HED (SIFRA000, DOL__000, DESC_000, "
                                            "TYPE_000, STAT_000) VALUES ('ZB', 1, 'Zbirke', "
                                            "'S', '0');\n"
                                            "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, "
                                            "OPIS_000, STAT_000) VALUES (201, 'ZB', 'A', "
                                            "'Alfa', '0');\n"
                                            "INSERT INTO ZULA.KG000SS0 (ID___000, SIFRA000, KLJUC000, "
                                            "OPIS_000, STAT_000) VALUES (202, 'ZB', 'B', "
                                            "'Bet', '0');\n"
                                            "COMMIT;\n"));
    TestContext context(target);
    prepareFrom(source, context);
    const QString results = context.path("rezultati/SKS.rez");

    // "No" ends both loops after the failed head: no entry is read; the notice, record and question follow.
    {
        ScopedDialogs dialogs;
        // The first answer stops the run at the failed head, the second declines to view the
        // results. The notice between them takes no answer, so there are three calls for two
        // answers.
        dialogs->answer(zu::mrNo).answer(zu::mrNo);
        std::vector<FixedCounter> shown;
        const TransferResult r = refreshCodeLists(
            *context, false, {[&shown](const std::vector<FixedCounter>& c) { shown = c; }, {}, {}});
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.errors, 1);
        // ZB is the last of the four codes in order, so all the heads have been read by the time
        // its insert fails.
        EXPECT_EQ(shown[0].read, 4);
        EXPECT_EQ(shown[1].read, 0);
        ASSERT_EQ(dialogs->calls().size(), 3u);
        // ORA-00001 is Oracle's unique key error. The look-up of heads does not count the inactive
        // ZB as a match, so the refresh tries an insert and meets the code already taken.
        EXPECT_TRUE(dialogs->calls()[0].text.startsWith(QStringLiteral("NAPAKA \r\nORA-00001")))
            << (dialogs->calls()[0].text).toStdString();
        EXPECT_EQ(dialogs->calls()[0].kind, zu::DlgKind::Information);
        EXPECT_EQ(dialogs->calls()[1].text, QStringLiteral("NAPAKA pri osveževanju SKUPNIH ŠIFRANTOV!"));
        EXPECT_TRUE(readText(results).contains(
            QStringLiteral("\r\nNOVO: ZB\r\nNAPAKA: dodajanje glaveZB  ORA-00001")))
            << (readText(results)).toStdString();
    }
    // "brez sporočil": nothing is asked, the run goes on; the entries are matched with the inactive rows.
    {
        ScopedDialogs dialogs;
        dialogs->answer(zu::mrNo);
        // The second hook stands for "brez sporočil". Returning true suppresses the question after
        // the failed head, so the single prepared answer goes to the closing question about the
        // results.
        const TransferResult r = refreshCodeLists(*context, false, {{}, [] { return true; }, {}});
        // Completed means that both loops ran to their end, not that they were free of errors;
        // this run completes with one error.
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(dialogs->texts(),
                  (QStringList{"NAPAKA pri osveževanju SKUPNIH ŠIFRANTOV!",
                               "Konec osveževanja SKUPNIH ŠIFRANTOV .       PREGLED?\r\n"}));
        const QString text = readText(results);
        EXPECT_FALSE(text.contains(QStringLiteral("ZB  A"))) << (text).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("POPR: ZB  B\r\n       OPIS_000 staro:Bet  novo:Beta")))
            << (text).toStdString();
    }
    // Entry A has the same text as its inactive row, so it counts as unchanged and stays inactive.
    // Entry B differs, and the update that brings 'Beta' also makes its row active again. Both
    // keep their identifiers, so nothing was inserted beside them.
    EXPECT_EQ(
        queryRows(context.session(),
                  "select id___000, opis_000, stat_000 from zula.kg000ss0 where sifra000='ZB' order by 1"),
        (QStringList{"201|Alfa|0", "202|Beta|1"}));
    // The failed insert leaves the inactive head as it was; unlike an entry, it is not revived.
    EXPECT_EQ(queryRows(context.session(), "select stat_000 from zula.ka000hed where sifra000='ZB'"),
              QStringList{"0"});
    // The second run went through to its end and is still recorded as D, because one error is
    // enough for that.
    EXPECT_EQ(runRecords(context.session()), (QStringList{"SKS|D", "SKS|D"}));
}

TEST(CodeLists, ACheckWritesNothingAndDrawsNoNumber) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    // Taken before the run, so the comparison does not depend on what the older state happens to
    // contain.
    const QString before = queryRows(context.session(), activeEntries).join(u';');
    // Files copied from Windows in another letter case are found.
    ASSERT_TRUE(QFile::rename(context.path("KG000SS0.DBF"), context.path("kg000ss0.dbf")));

    ScopedDialogs dialogs;
    dialogs->answer(zu::mrNo);
    const TransferResult r = refreshCodeLists(*context, true);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(queryRows(context.session(), activeEntries).join(u';'), before);
    EXPECT_EQ(queryRows(context.session(), "select desc_000 from zula.ka000hed where sifra000='ZA'"),
              QStringList{"Stare zaloge"});
    // Four entries would be inserted, each needing an identifier. The empty table shows that the
    // check did not draw one for them.
    EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.isec_sequences"), QStringList{"0"});
    const QString text = readText(context.path("rezultati/SKS.rez"));
    // The results file names the same changes a refresh would make, which is the purpose of a
    // check.
    EXPECT_TRUE(text.contains(QStringLiteral("NOVO: ZB  A\r\n"))) << (text).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("POPR: ZA  02\r\n"))) << (text).toStdString();
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec preverjanja SKUPNIH ŠIFRANTOV .       PREGLED?\r\n"});
    EXPECT_EQ(runRecords(context.session()), QStringList{"SKS|P"});
    // The log counts what a refresh would write; its lines say that nothing was written.
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(context.log(),
              (QStringList{date + "  REFRESH: ZULA  ZULA.KA000HED  INS:2  UPD:1  ERR:  SAMO PREVERJANJE",
                           QString(21, u' ') + "ZULA  ZULA.KG000SS0  INS:4  UPD:1  ERR:  SAMO PREVERJANJE"}));
}

TEST(CodeLists, AStoppedOrBrokenRunStillFinishes) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    TestContext context(target);
    prepareFrom(source, context);

    // "Prekini" during the heads: the entries are not read, the run finishes.
    {
        ScopedDialogs dialogs;
        dialogs->answer(zu::mrNo);
        std::vector<FixedCounter> shown;
        FixedRunHooks hooks;
        // Raises the stop flag from inside the run, at the second head. The counters are copied
        // first so that the state at the stop can be checked afterwards.
        hooks.onProgress = [&](const std::vector<FixedCounter>& c) {
            shown = c;
            if (c[0].read == 2) context->flags.pKonec = true;
        };
        const TransferResult r = refreshCodeLists(*context, false, hooks);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(shown[0].read, 2);
        EXPECT_EQ(shown[1].read, 0);
        // The target began empty, and the two heads handled before the stop remain in the table: a
        // stop keeps finished work and does not roll it back.
        EXPECT_EQ(queryRows(context.session(), "select count(*) from zula.ka000hed"), QStringList{"2"});
    }
    // A file the look-up cannot read (a field is missing): the error ends the loops, the finish follows.
    writeDbf(context.path("KA000HED.DBF"), {"POPRAVI=C1", "KODA=C10"}, {{"*", "ZZ"}});
    {
        ScopedDialogs dialogs;
        const TransferResult r = refreshCodeLists(*context, false);
        EXPECT_FALSE(r.completed);
        // The error and the closing notice. Nothing was changed, so there is no question about
        // viewing the results and no answer has to be prepared.
        EXPECT_EQ(dialogs->texts().size(), 2);
        EXPECT_TRUE(dialogs->saw(QStringLiteral("ni polja SIFRA000")));
        EXPECT_TRUE(dialogs->saw(QStringLiteral("KONEC osveževanja SKUPNIH ŠIFRANTOV!")));
    }
    const QStringList log = context.log();
    EXPECT_TRUE(log.filter(QStringLiteral("SKS: osveževanje je prekinjeno")).size() == 1)
        << log.join(u'\n').toStdString();
    // Both runs wrote their line of counters, the stopped one and the broken one alike.
    EXPECT_EQ(log.filter(QStringLiteral("ZULA.KA000HED  INS:")).size(), 2);
    EXPECT_EQ(runRecords(context.session()), (QStringList{"SKS|D", "SKS|D"}));

    // A missing entries' file: said, and nothing written or recorded.
    QFile::remove(context.path("KG000SS0.DBF"));
    {
        ScopedDialogs dialogs;
        // The heads' file is still the one without SIFRA000, yet the missing entries' file is the
        // sole message: the files' presence is checked before the heads are looked at.
        const TransferResult r = refreshCodeLists(*context, false);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("Datoteka ") + context.path("KG000SS0.DBF") +
                                                QStringLiteral(" ne obstaja")});
    }
    EXPECT_EQ(runRecords(context.session()).size(), 2);
}

TEST(CodeLists, ACommandFilePreparesAndRefreshesUnattended) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    // An inactive ZB without entries is enough to make the insert of that head fail during the
    // unattended run.
    target.run(
        QStringLiteral("INSERT INTO ZULA.KA000HED (SIFRA000, DESC_000, TYPE_000, STAT_000) VALUES ('ZB', "
                       "'Zbirke', 'S', '0');\nCOMMIT;\n"));
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The order of the commands carries the test: the preparation must run while the source is
    // connected and the refresh after the switch to the target. The filter is quoted because it
    // contains a comma.
    zu::test::writeFileBytes(QDir(dir.path()).filePath("ukazi.txt"),
                             QStringLiteral("CONNECT ZULA test %1\r\nPREPARE SKS \"Z%,G34\"\r\nCONNECT ZULA "
                                            "test %2\r\nREFRESH SKS\r\n")
                                 .arg(source.name(), target.name())
                                 .toLatin1());
    DezContext context(CallParameters({u'@' + QDir(dir.path()).filePath("ukazi.txt"), {}, {}, {}, folder}));
    context.folders.currSaveDir = folder;
    context.folders.currDirLog = folder;
    DatasetRegistry registry;
    registerCodeListTransfers(registry);
    // Answers the CONNECT lines with a real log-on. The flag follows each result, so a failed
    // second CONNECT would also clear what the first one had set.
    CommandRunner runner(context, registry, [&context](const QString& u, const QString& p, const QString& d) {
        const bool ok = context.logOnAtOnce(u, p, d);
        context.record.p_dezShrani = ok;
        return ok;
    });
    ScopedDialogs dialogs; // nothing may wait for a person
    RunOutcome outcome;
    {
        // The unattended state is limited to the run itself and ends before the log is read.
        RunLog::UnattendedScope unattended(context.log);
        outcome = runner.runUnattended();
    }
    EXPECT_TRUE(dialogs->calls().empty());
    // A failed row is counted but does not stop the command file.
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.failures, 1);
    const QString log = readText(context.log.logFile());
    EXPECT_TRUE(log.contains(QStringLiteral("SKS  NAPAKA: dodajanje glaveZB  ORA-00001")))
        << (log).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("NAPAKA pri osveževanju SKUPNIH ŠIFRANTOV!")))
        << (log).toStdString();
    // The filter picks G34, ZA and ZB, and the look-up finds none of them active, so three inserts
    // are counted. ZB is among them and again under ERR: a write is counted when it is tried, not
    // when it succeeds.
    EXPECT_TRUE(log.contains(QStringLiteral("ZULA.KA000HED  INS:3  UPD:  ERR:1"))) << (log).toStdString();
    // Six entries are the seven of the other tests without P10 K1. Those of ZB go in although its
    // head could not be inserted.
    EXPECT_TRUE(log.contains(QStringLiteral("ZULA.KG000SS0  INS:6  UPD:  ERR:"))) << (log).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("REFRESH SKS: napak: 1."))) << (log).toStdString();
    // A fresh session sees committed rows alone, so the entries and the run record must have been
    // committed by the run.
    auto t = target.logOn();
    EXPECT_EQ(queryRows(*t, "select count(*) from zula.kg000ss0"), QStringList{"6"});
    EXPECT_EQ(runRecords(*t), QStringList{"SKS|D"});
}

TEST(CodeLists, ThePagesPrepareAndRefresh) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    DatasetRegistry registry;
    registerCodeListTransfers(registry);
    TfmDEZ window(CallParameters{}, registry);
    CodeListPages pages(window);
    DezContext& context = window.context();
    context.folders.currSaveDir = dir.path() + u'/';
    context.folders.currDirLog = dir.path() + u'/';
    // The log-on below goes straight to the session and not through the window, so the user name
    // has to be set by hand.
    context.connection.currUser = QStringLiteral("ZULA");
    // Source and target take turns on the window's one session, which must be logged off before
    // its name and password are changed.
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
    EXPECT_EQ(pages.edFilterSKS->text(), QStringLiteral("%"));
    pages.edFilterSKS->setText(QStringLiteral("ZA,G%"));
    // click() runs the button's handler before it returns, so the fields can be read on the next
    // line.
    pages.btPripravaSKS->click();
    EXPECT_EQ(pages.edGlav->text(), QStringLiteral("2"));
    // ZA brings three entries and G34 one.
    EXPECT_EQ(pages.edVred->text(), QStringLiteral("4"));
    EXPECT_TRUE(pages.btPripravaSKS->isEnabled());

    logOn(target);
    window.showPage(QStringLiteral("tabOsveziSKS"));
    pages.cbSKSsamoPreverjanje->setChecked(true);
    dialogs->answer(zu::mrNo);
    pages.btOsveziSKS->click();
    // With the check box set these are the counts of what would be written: G34 is new and ZA
    // changed. Of the four entries, G34 M and ZA 03 are new, ZA 02 is changed and ZA 01 matches.
    EXPECT_EQ(pages.edStGlSKS->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.edInsGlSKS->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.edUpdGlSKS->text(), QStringLiteral("1"));
    // A zero is shown as an empty field, as in the log.
    EXPECT_EQ(pages.edErrGlSKS->text(), QString());
    EXPECT_EQ(pages.edStVrSKS->text(), QStringLiteral("4"));
    EXPECT_EQ(pages.edInsVrSKS->text(), QStringLiteral("2"));
    EXPECT_EQ(pages.edUpdVrSKS->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.edPotSKS->text(), context.folders.currSaveDir);
    EXPECT_EQ(window.currentPageName(), QStringLiteral("TabNull"));
    EXPECT_TRUE(pages.btOsveziSKS->isEnabled());
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec preverjanja SKUPNIH ŠIFRANTOV .       PREGLED?\r\n"});
}

TEST(CodeLists, AnUpdateThatFindsNoRowIsAFailure) {
    const TestInstance source(datasetScripts({"codelists.sql"}));
    const TestInstance target(datasetScripts());
    target.run(olderTarget);
    TestContext context(target);
    prepareFrom(source, context);
    // Between the look-up and the update another session takes the head and the entry away.
    auto other = target.logOn();
    FixedRunHooks hooks;
    bool headGone = false, entryGone = false;
    // The hook runs after an update has been counted but before its statement is sent, which opens
    // the gap this test needs. Later calls still show a count of 1, so the two flags keep each
    // delete to a single time.
    hooks.onProgress = [&](const std::vector<FixedCounter>& c) {
        if (!headGone && c[0].updated == 1) {
            execute(*other, "delete from zula.ka000hed where sifra000='ZA'");
            // Without the commit the deleted row would stay locked, and the refresh would wait for
            // it in the same thread that has to release it.
            other->Commit();
            headGone = true;
        }
        if (!entryGone && c[1].updated == 1) {
            execute(*other, "delete from zula.kg000ss0 where id___000=102");
            other->Commit();
            entryGone = true;
        }
    };
    ScopedDialogs dialogs;
    // Yes after the failed head and yes after the failed entry let the run continue; the last
    // answer declines to view the results.
    dialogs->answer(zu::mrYes).answer(zu::mrYes).answer(zu::mrNo);
    const TransferResult r = refreshCodeLists(*context, false, hooks);
    EXPECT_EQ(r.errors, 2);
    const QString text = readText(context.path("rezultati/SKS.rez"));
    // An update that touches no row is not an error to Oracle, so this text comes from the refresh
    // itself and has no ORA number.
    EXPECT_TRUE(
        text.contains(QStringLiteral("NAPAKA: popravljanje glave ZA  Vrstice, ki jo je našlo iskanje, ni "
                                     "več v tabeli")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NAPAKA: popravljanje ZA  02  Vrstice"))) << text.toStdString();
    // The inactive row of the key stays as it was.
    EXPECT_EQ(queryRows(context.session(), "select opis_000, stat_000 from zula.kg000ss0 where id___000=103"),
              QStringList{"Neaktivna|0"});
}
