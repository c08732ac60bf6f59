// The general refresh against a real target instance and real DBF files: new and changed rows, auto
// numbers, master lookups, check-only mode, failed writes and the questions, the results file, the log
// line and the bookkeeping row.
#include "generaltest.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/general/preparedfrom.h"

#include <QDate>

using namespace zu::palvin;
using zu::test::artFields;
using zu::test::artStructure;
using zu::test::queryRows;
using zu::test::readText;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;
using zu::test::writeDbf;

namespace {

// The master file gives the source's number of a group beside its code. A refresh goes from the
// number in ART over this code to the target's own number: 3 in the file is 'C' here, and 'C' is
// 13 in targetRows.
const QStringList grpFields = {"SIFRAGRP=C7", "CODE_GRP=C10"};

// The target: groups numbered 11, 12, 13 for the source's 1, 2, 3, and three articles.
const QString targetRows = QStringLiteral("INSERT INTO ZULA.GRP VALUES (11, 'A');\n"
                                          "INSERT INTO ZULA.GRP VALUES (12, 'B');\n"
                                          "INSERT INTO ZULA.GRP VALUES (13, 'C');\n"
                                          "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, SIFRAGRP, CENA, "
                                          "ZALOGA, DATUM) VALUES (1, 'X1', 'Prvi', 11, 12.5, 3, "
                                          "TO_DATE('01.02.2024 10:30:00', 'DD.MM.YYYY HH24:MI:SS'));\n"
                                          "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, SIFRAGRP, CENA, "
                                          "OPIS) VALUES (2, 'X2', 'Drugi', 12, 100, 'star opis');\n"
                                          "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA, ZALOGA, "
                                          "DATUM) VALUES (3, 'X3', 'Tretji', 0.5, -5, "
                                          "TO_DATE('31.12.2020 10:15:00', 'DD.MM.YYYY HH24:MI:SS'));\n"
                                          "COMMIT;\n");

// GoogleTest builds a new fixture for each test, so a test starts with its own instance, folder,
// dialogs and empty list of shown files. Rows or files left by one test do not reach the next.
class Refresh : public ::testing::Test {
protected:
    // The decimal separator is shared by the whole process, so it is set again before each test;
    // the expected texts such as 12.5 and -1234.56 depend on it. The rows and the GRP file must be
    // there before a test refreshes ART, because the group numbers are looked up through both.
    void SetUp() override {
        zu::db::formatSettings().decimalSeparator = u'.';
        db.run(targetRows);
        writeDbf(env.path(QStringLiteral("GRP")), grpFields, {{"1", "A"}, {"2", "B"}, {"3", "C"}});
    }

    // Reads a structure text as the main window does and refreshes from the DBF file beside it.
    GeneralRefresh::Result refresh(const QString& structure, const QString& dbfName,
                                   bool samoPreverjanje = false) {
        // The structure is read into the member s, not a local, so that a test can build a second
        // GeneralRefresh on it without reading the text again.
        // WithoutKeysEveryRecordIsNewAndPrekiniStops does this for its stopped run.
        DictionaryColumnCheck check(env.session());
        // A negative result means the structure was not read. EXPECT is used because an ASSERT
        // cannot return from a method with a result; after such a failure the refresh below still
        // runs, so the first reported failure is the one to look at.
        EXPECT_GE(readStructureFile(
                      structure, check, [this](const QString& t) { return env->scope.zamenjave(t); },
                      env->connection.currUser, s),
                  0);
        GeneralRefresh refresh(*env, s);
        // Takes the place of the window that opens the results file. The path is noted in shown,
        // so a test can tell whether the answer to "PREGLED?" led to the file being shown: mrYes
        // gives one path, mrNo none.
        refresh.showResults = [this](const QString& path) { shown << path; };
        return refresh.run(env.path(dbfName), samoPreverjanje);
    }

    QStringList rows(const QString& sql) { return queryRows(env.session(), sql); }
    QString today() const { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    // The order of these members matters: env is built on db, so db has to be constructed before
    // it and destroyed after it.
    TestInstance db{zu::test::generalScripts()};
    TestContext env{db};
    ScopedDialogs dialogs;
    Struktura s;
    QStringList shown;
};

// The six records cover the combinations of new, changed and equal with marked and unmarked. The
// mark in POPRAVI decides whether a record is written, not whether it is counted or reported.
TEST_F(Refresh, InsertsNewUpdatesChangedAndReportsBoth) {
    const QString longText = QString(600, u'č') + QStringLiteral("konec");
    writeDbf(
        env.path(QStringLiteral("ART")), artFields,
        {
            {"*", "X1", "Prvi", "1", "12.5", "3", "01.02.2024 10:30:00", "", ""}, // equal
            {"*", "X2", "Drugi novi", "2", "100", "", "", "", longText},          // name and text differ
            {"*", "X3", "Tretji", "", "0.5", "-5", "31.12.2020", "", ""}, // equal on the day; no group
            {"*", "N1", "Nov", "3", "-1234.56", "-99999", "15.03.2024", "opomba", "opis"},
            {" ", "N2", "Ne piši", "3", "1", "1", "", "", ""}, // new, but not marked for writing
            {" ", "X3", "Tretji spremenjen", "", "0.5", "-5", "31.12.2020", "", ""}, // changed, not marked
        });
    // Answers are queued before the run, since the question comes up inside it. This one is for
    // "PREGLED?" at the end and makes the run call showResults.
    dialogs->answer(zu::mrYes);
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));

    EXPECT_TRUE(r.started && r.completed);
    EXPECT_EQ(r.status, QStringLiteral("N"));
    const RefreshCounters& c = r.counters;
    // Six records are read. N1 and N2 are new (2), but N2 is unmarked, so one is added. X2 and the
    // second X3 differ (2), but that X3 is unmarked, so one is updated. No write fails and no
    // master lookup skips a record.
    EXPECT_EQ((std::vector<int>{c.zapisov, c.novih, c.dodanih, c.razlicnih, c.popravljenih, c.napak,
                                c.preskocenih}),
              (std::vector<int>{6, 2, 1, 2, 1, 0, 0}));
    // The group numbers are those of the target: N1 came with 3 and has 13, X2 came with 2 and
    // keeps 12. X1 counts as equal although the file says 1 and the table 11, so the comparison is
    // made after the lookup.
    EXPECT_EQ(
        rows("select sifraart, code_art, naziv, sifragrp, cena, zaloga, to_char(datum,'DD.MM.YYYY "
             "HH24:MI:SS'), "
             "opomba, opis from zula.art order by code_art"),
        (QStringList{"4|N1|Nov|13|-1234.56|-99999|15.03.2024 00:00:00|opomba|opis",
                     "1|X1|Prvi|11|12.5|3|01.02.2024 10:30:00||", "2|X2|Drugi novi|12|100||||" + longText,
                     "3|X3|Tretji||0.5|-5|31.12.2020 10:15:00||"}))
        << "the new row takes getSequence's number; X3 keeps its time and its empty group";

    EXPECT_EQ(r.resultsFile, env.path(QStringLiteral("rezultati/ART.rez")));
    // The entries follow the order of the DBF file. A changed record lists just the fields that
    // differ, with the old and new value, and ends with an empty line; a new one takes a single
    // line. The equal X1 and the first X3 leave no trace, while the unmarked N2 and second X3 are
    // listed.
    EXPECT_EQ(readText(r.resultsFile),
              QStringLiteral("TABELA :ZULA.ART\r\n"
                             "POPR:  CODE_ART  X2\r\n"
                             "             NAZIV  staro:Drugi  novo:Drugi novi\r\n"
                             "             OPIS  staro:star opis  novo:") +
                  longText +
                  QStringLiteral("\r\n\r\n"
                                 "NOVO:  CODE_ART  N1\r\n"
                                 "NOVO:  CODE_ART  N2\r\n"
                                 "POPR:  CODE_ART  X3\r\n"
                                 "             NAZIV  staro:Tretji  novo:Tretji spremenjen\r\n\r\n"));
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec osveževanja tabele ZULA.ART.       PREGLED?\r\n"});
    EXPECT_EQ(shown, QStringList{r.resultsFile});
    // A file made without a preparation carries no preparation time: one line says so before the summary.
    const QStringList log = env.log();
    // An ASSERT, because the next lines index the list and must not run on a shorter one.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains(QStringLiteral("ni časa priprave"))) << log[0].toStdString();
    // A counter of zero is printed as nothing, so a run without errors ends in "ERR:" and not in
    // "ERR:0".
    EXPECT_EQ(log[1], today() + "  REFRESH: ZULA  ZULA.ART  INS:1  UPD:1  ERR:");
    EXPECT_EQ(rows("select user_dez, vrstarfs, napakerfs from arda_util.palvin"),
              QStringList{"ZULA|ZULA.ART|N"});

    // The same file again: nothing left to write; the unmarked records are still reported.
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    const GeneralRefresh::Result again = refresh(artStructure, QStringLiteral("ART"));
    const RefreshCounters& a = again.counters;
    // N1 and X2 now equal the table and drop out. N2 was never inserted and is new again, and the
    // second X3 still differs, which leaves 1 new and 1 different with nothing added, updated or
    // failed.
    EXPECT_EQ((std::vector<int>{a.zapisov, a.novih, a.dodanih, a.razlicnih, a.popravljenih, a.napak}),
              (std::vector<int>{6, 1, 0, 1, 0, 0}));
    EXPECT_EQ(env.log().last(), today() + "  REFRESH: ZULA  ZULA.ART  INS:  UPD:  ERR:");
}

// With no KLJUC line there is nothing to look a record up by, so no record can be recognised as
// already present. A second pass over the same file therefore needs an emptied table.
TEST_F(Refresh, WithoutKeysEveryRecordIsNewAndPrekiniStops) {
    std::vector<QStringList> records;
    for (int i = 0; i < 150; ++i)
        records.push_back({"*", QStringLiteral("K%1").arg(i), QStringLiteral("naziv %1").arg(i)});
    writeDbf(env.path(QStringLiteral("KOD")), {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"}, records);
    const QString structure =
        QStringLiteral("TABELA=ZULA.KOD\nSTRUKTURA\nKODA,,CHAR,5,,,,\nNAZIV,U,VARCHAR2,20,,,,\n");

    // No answer is queued: without keys the run closes with a plain notice instead of the
    // "PREGLED?" question, as the expected dialog text below shows.
    GeneralRefresh::Result r = refresh(structure, QStringLiteral("KOD"));
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.counters.novih, 150);
    EXPECT_EQ(r.counters.dodanih, 150);
    EXPECT_EQ(readText(r.resultsFile), QStringLiteral("TABELA :ZULA.KOD\r\n")); // no key: no NOVO lines
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec osveževanja ZULA.KOD"});
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"150"});

    // "Prekini" takes effect where the window lets events in: after the 100th record.
    db.run(QStringLiteral("DELETE FROM ZULA.KOD;\nCOMMIT;\n"));
    dialogs->clear();
    DictionaryColumnCheck check(env.session());
    GeneralRefresh stopped(*env, s);
    // The callback plays the user pressing "Prekini" while the window handles events. The 150
    // records make sure that the stop at 100 falls in the middle of the file.
    stopped.onProgress = [this](const RefreshCounters& c) {
        if (c.zapisov == 100) env->flags.pKonec = true;
    };
    r = stopped.run(env.path(QStringLiteral("KOD")), false);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.completed);
    // A stop keeps what was done: the 100 records read before it are in the table, and the log
    // line counts them like those of a full run. The difference is seen in completed, which stays
    // false.
    EXPECT_EQ(r.counters.zapisov, 100);
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"100"});
    EXPECT_EQ(env.log().last(), today() + "  REFRESH: ZULA  ZULA.KOD  INS:100  UPD:  ERR:");
}

// X2 differs from the table in its name alone, and N1 is missing there. Both are marked for
// writing, so it is the check-only argument that keeps them out of the table, not the mark.
TEST_F(Refresh, CheckOnlyWritesNothing) {
    writeDbf(env.path(QStringLiteral("ART")), artFields,
             {{"*", "X2", "Drugi novi", "2", "100", "", "", "", "star opis"},
              {"*", "N1", "Nov", "3", "1", "1", "", "", ""}});
    dialogs->answer(zu::mrNo);
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"), true);
    const RefreshCounters& c = r.counters;
    // The check finds the same differences as a refresh would: 1 new and 1 different out of 2
    // records. The counters of done work, added and updated, stay at zero.
    EXPECT_EQ((std::vector<int>{c.zapisov, c.novih, c.dodanih, c.razlicnih, c.popravljenih}),
              (std::vector<int>{2, 1, 0, 1, 0}));
    EXPECT_EQ(dialogs->texts(), QStringList{"Konec preverjanja tabele ZULA.ART.       PREGLED?\r\n"});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(rows("select code_art, naziv from zula.art order by code_art"),
              (QStringList{"X1|Prvi", "X2|Drugi", "X3|Tretji"}));
    // The expected line is built with KOD and then changed to ART by replaceInStrings. The list
    // must match as a whole, which also shows that a check writes no line about the missing
    // preparation time, unlike the refresh of such a file in
    // InsertsNewUpdatesChangedAndReportsBoth.
    EXPECT_EQ(env.log(),
              QStringList{today() + "  REFRESH: ZULA  ZULA.KOD  INS:  UPD:  ERR:  SAMO PREVERJANJE"}
                  .replaceInStrings("KOD", "ART"))
        << "a check is not taken for a refresh that found nothing to do";
}

// A CHAR(5) column holds 'AB' as "AB" and three blanks. Compared as plain VARCHAR2 text, the two
// would differ: the record would be taken for a new one and its insert would meet the primary key.
// One update and one insert show that the key was padded for both the search and the write.
TEST_F(Refresh, CharKeyIsLookedUpAndUpdatedBlankPadded) {
    db.run(QStringLiteral("INSERT INTO ZULA.KOD VALUES ('AB', 'star');\nCOMMIT;\n"));
    writeDbf(env.path(QStringLiteral("KOD")), {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"},
             {{"*", "AB", "nov"}, {"*", "CD", "drugi"}});
    dialogs->answer(zu::mrNo);
    const GeneralRefresh::Result r = refresh(
        QStringLiteral(
            "TABELA=ZULA.KOD\nKLJUC=KODA CHAR\nSTRUKTURA\nKODA,,CHAR,5,,,,\nNAZIV,U,VARCHAR2,20,,,,\n"),
        QStringLiteral("KOD"));
    EXPECT_EQ(r.counters.popravljenih, 1);
    EXPECT_EQ(r.counters.dodanih, 1);
    // Of the two bars, the first is added by the statement to make the trailing blanks visible and
    // the second separates the columns in queryRows.
    EXPECT_EQ(rows("select koda || '|', naziv from zula.kod order by koda"),
              (QStringList{"AB   ||nov", "CD   ||drugi"}));
    EXPECT_TRUE(readText(r.resultsFile).contains(QStringLiteral("POPR:  KODA  AB   \r\n")));
}

// The master file is read forward along with the records, so both have to be in the same order of
// group numbers. N3 moves the search to group 4, N4 looks for 9 and runs off the end, and N5 is
// then skipped although group 3 is in the file, because the search does not go back.
TEST_F(Refresh, FailedMasterLookupsSkipTheRecordVisibly) {
    // The master file lists a fourth group that the target lacks; the search only moves forward.
    writeDbf(env.path(QStringLiteral("GRP")), grpFields, {{"1", "A"}, {"2", "B"}, {"3", "C"}, {"4", "D"}});
    writeDbf(env.path(QStringLiteral("ART")), artFields,
             {
                 {"*", "N1", "v skupini A", "1", "1", "", "", "", ""},
                 {"*", "N2", "brez skupine", "", "1", "", "", "", ""}, // blank: NULL, not skipped
                 {"*", "N3", "skupine D ni v ciljni bazi", "4", "1", "", "", "", ""},
                 {"*", "N4", "skupine 9 ni v datoteki", "9", "1", "", "", "", ""},
                 {"*", "N5", "iskanje je že za koncem", "3", "1", "", "", "", ""},
                 {"*", "N6", "spet brez skupine", "", "1", "", "", "", ""},
             });
    // One answer suffices for two dialogs: the message about the end of the master file is a
    // notice, and "PREGLED?" takes the mrNo.
    dialogs->answer(zu::mrNo);
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.status, QStringLiteral("D")) << "a skipped record is a row that did not arrive";
    // The skipped ones are N3, N4 and N5. N2 and N6 have no group number and need no lookup, so
    // they are written with NULL, and N6 even after the search has ended.
    EXPECT_EQ(r.counters.preskocenih, 3);
    EXPECT_EQ(r.counters.dodanih, 3);
    EXPECT_EQ(rows("select code_art, sifragrp from zula.art where code_art like 'N%' order by code_art"),
              (QStringList{"N1|11", "N2|", "N6|"}));
    const QString pastEnd =
        QStringLiteral("MASTER GRP: vrednosti SIFRAGRP=9 ni do konca datoteke; iskanje v njej je "
                       "končano, naslednji zapisi z vrednostjo v SIFRAGRP bodo preskočeni.");
    EXPECT_EQ(readText(r.resultsFile),
              QStringLiteral("TABELA :ZULA.ART\r\n"
                             "NOVO:  CODE_ART  N1\r\n"
                             "NOVO:  CODE_ART  N2\r\n"
                             "PRESKOČENO: CODE_ART  N3  (SIFRAGRP=4 ni v GRP)\r\n") +
                  pastEnd +
                  QStringLiteral("\r\n"
                                 "PRESKOČENO: CODE_ART  N4  (SIFRAGRP=9 ni v GRP)\r\n"
                                 "PRESKOČENO: CODE_ART  N5  (SIFRAGRP=3 ni v GRP)\r\n"
                                 "NOVO:  CODE_ART  N6\r\n"));
    // The notice about the end of the file comes once, at N4. N5 fails for the same reason but
    // raises no second dialog; it just gets its own line in the results file.
    EXPECT_EQ(dialogs->texts(),
              (QStringList{pastEnd, "Konec osveževanja tabele ZULA.ART.       PREGLED?\r\n"}));
    EXPECT_EQ(rows("select napakerfs from arda_util.palvin"), QStringList{"D"});
}

TEST_F(Refresh, FailedWritesAreCountedNeverDone) {
    // An empty code violates NOT NULL: the insert fails.
    writeDbf(env.path(QStringLiteral("ART")), artFields,
             {{"*", "N1", "prvi", "", "1", "", "", "", ""},
              {"*", "", "brez kode", "", "1", "", "", "", ""},
              {"*", "N3", "tretji", "", "1", "", "", "", ""}});

    // In the window: the question, and "No" ends the loop; the end steps still run.
    dialogs->answer(zu::mrNo).answer(zu::mrNo);
    // The first mrNo answers "NADALJEVANJE?" after the failed insert and the second one "PREGLED?"
    // at the end. Because of the first, N3 is never read: zapisov is 2 and N1 is the one row
    // added.
    GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.counters.zapisov, 2);
    EXPECT_EQ(r.counters.dodanih, 1);
    EXPECT_EQ(r.counters.napak, 1);
    EXPECT_EQ(r.status, QStringLiteral("D"));
    ASSERT_EQ(dialogs->calls().size(), 2u);
    // The message names the key with its value in brackets. Here the value is the empty code
    // itself, hence "CODE_ART ()".
    EXPECT_TRUE(dialogs->calls()[0].text.startsWith(QStringLiteral("NAPAKA \r\nCODE_ART () \r\n\r\nORA-")))
        << dialogs->calls()[0].text.toStdString();
    EXPECT_TRUE(dialogs->calls()[0].text.endsWith(QStringLiteral("\r\n\r\nNADALJEVANJE?")));
    EXPECT_EQ(dialogs->calls()[0].kind, zu::DlgKind::Warning);
    EXPECT_EQ(env.log().last(), today() + "  REFRESH: ZULA  ZULA.ART  INS:1  UPD:  ERR:1");
    EXPECT_EQ(rows("select code_art from zula.art where code_art like 'N%'"), QStringList{"N1"});
    // The failure's key and reason stay in the results file.
    const QString failure = QStringLiteral("NAPAKA:  CODE_ART    ORA-01400: cannot insert NULL into");
    EXPECT_TRUE(readText(r.resultsFile).contains(failure)) << readText(r.resultsFile).toStdString();

    // Unattended: counted, nothing asked, the run goes on.
    dialogs->clear();
    // This run starts with N1 already in the table from the first one. N1 is therefore found
    // equal, the empty code fails again, and N3 is the single record added.
    env->flags.pAutomatika = true;
    r = refresh(artStructure, QStringLiteral("ART"));
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.counters.napak, 1);
    EXPECT_EQ(r.counters.dodanih, 1);
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_EQ(rows("select code_art from zula.art where code_art like 'N%' order by 1"),
              (QStringList{"N1", "N3"}));
    // Each run adds its own row to the bookkeeping table, so two runs with a failure give two rows
    // with D, whether the run was broken off or went through to the end.
    EXPECT_EQ(rows("select napakerfs from arda_util.palvin"), (QStringList{"D", "D"}));
    // ... and, with nobody to ask, in the log as well.
    EXPECT_TRUE(readText(r.resultsFile).contains(failure));
    const QStringList log = env.log();
    // The count covers the log of both runs. The run in the window told the user through the
    // question and logged just the number of errors; the unattended one adds the line with the key
    // and the reason, which makes exactly one.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const QString& l) { return l.contains("  ZULA.ART  " + failure); }),
              1)
        << log.join(u'\n').toStdString();
}

// A memo file cut short (a copy that broke off, a full disk) must not bring cut or empty texts: the
// records whose text is not whole are failures with the reason, the whole ones arrive.
TEST_F(Refresh, AMemoFileCutShortBringsNoCutText) {
    const QString longText = QString(900, u'č') + QStringLiteral("konec");
    writeDbf(env.path(QStringLiteral("ART")), artFields,
             {{"*", "N1", "prvi", "", "1", "", "", "", "prvi opis"},
              {"*", "N2", "drugi", "", "1", "", "", "", longText},
              {"*", "N3", "tretji", "", "1", "", "", "", "tretji opis"}});
    // Blocks: the header, N1's text, N2's two blocks, N3's text. The cut ends inside N2's text.
    QFile memo(env.path(QStringLiteral("ART.DBT")));
    // More than four blocks of 512 bytes means that N3's text lies behind the header, N1's block
    // and N2's two blocks. If the layout were different, the cut below would hit other records
    // than the test expects.
    ASSERT_GT(memo.size(), 4 * 512);
    // The new end is at byte 1324: N1's text in bytes 512 to 1023 stays whole, N2's text from byte
    // 1024 on keeps 300 bytes, and N3's text is gone.
    ASSERT_TRUE(memo.resize(2 * 512 + 300));
    env->flags.pAutomatika = true;
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));
    EXPECT_EQ(r.counters.dodanih, 1);
    EXPECT_EQ(r.counters.napak, 2);
    EXPECT_EQ(r.status, QStringLiteral("D"));
    // "prvi opis" has 9 characters, so N1 arrived uncut. N2 and N3 are missing altogether instead
    // of standing there with a shortened or empty OPIS.
    EXPECT_EQ(rows("select code_art, length(opis) from zula.art where code_art like 'N%' order by 1"),
              QStringList{"N1|9"});
    const QString results = readText(r.resultsFile);
    EXPECT_EQ(results.count(QStringLiteral("je okrnjena: besedilo polja OPIS")), 2) << results.toStdString();
}

// The insert runs in the session the refresh will use and stays uncommitted. If a failed record
// were undone by rolling back the whole transaction, group 20 would vanish together with it.
TEST_F(Refresh, AFailedRecordUndoesItselfOnlyNotTheSessionsEarlierWork) {
    // An SQL line of the command list changed the target before the refresh and did not commit.
    zu::test::execute(env.session(), QStringLiteral("insert into zula.grp values (20, 'PREJ')"));
    // The first record fails (an empty code violates NOT NULL), the second is written.
    writeDbf(
        env.path(QStringLiteral("ART")), artFields,
        {{"*", "", "brez kode", "", "1", "", "", "", ""}, {"*", "N2", "drugi", "", "1", "", "", "", ""}});
    env->flags.pAutomatika = true;
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.counters.napak, 1);
    EXPECT_EQ(r.counters.dodanih, 1);
    // A second session sees committed data alone. Finding group 20 and N2 from here proves that
    // both were committed by the end of the run and are not just visible to the session that wrote
    // them.
    auto other = db.logOn();
    EXPECT_EQ(queryRows(*other, QStringLiteral("select code_grp from zula.grp where sifragrp = 20")),
              QStringList{"PREJ"});
    EXPECT_EQ(queryRows(*other, QStringLiteral("select code_art from zula.art where naziv in ('brez kode', "
                                               "'drugi')")),
              QStringList{"N2"});
}

// An empty text key is a failed write that is counted and passed over; an empty INTEGER key cannot
// even be converted for the lookup, and that ends the run. The GRP file from SetUp is overwritten
// here, because GRP is itself the table being refreshed.
TEST_F(Refresh, AnEmptyNumericKeyEndsTheRunWithItsError) {
    writeDbf(env.path(QStringLiteral("GRP")), QStringList{"POPRAVI=C1"} + grpFields,
             {{"*", "14", "D"}, {"*", "", "E"}, {"*", "15", "F"}});
    env->flags.pAutomatika = true;
    const GeneralRefresh::Result r =
        refresh(QStringLiteral("TABELA=ZULA.GRP\nKLJUC=SIFRAGRP "
                               "INTEGER\nSTRUKTURA\nSIFRAGRP,,INTEGER,6\nCODE_GRP,U,VARCHAR2,10\n"),
                QStringLiteral("GRP"));
    EXPECT_TRUE(r.started);
    // The conversion error does not leave run as an exception: it comes back in error, with
    // started true and completed false. The second record is already counted when its key fails,
    // so zapisov is 2. Group 14 stays written and 15 is never reached.
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.error, QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(r.counters.zapisov, 2);
    EXPECT_EQ(rows("select sifragrp from zula.grp where sifragrp > 13"), QStringList{"14"});
    // Ended by an error, not silently: the reason reaches the log through the message, the run is
    // recorded with errors.
    EXPECT_EQ(
        dialogs->texts(),
        QStringList{"Osveževanje tabele ZULA.GRP je prekinjeno:\r\n\r\n'' is not a valid integer value"});
    EXPECT_EQ(rows("select vrstarfs, napakerfs from arda_util.palvin"), QStringList{"ZULA.GRP|D"});
}

TEST_F(Refresh, AutoNumbers) {
    writeDbf(env.path(QStringLiteral("ART")), artFields,
             {{"*", "N1", "a", "", "", "", "", "", ""}, {"*", "N2", "b", "", "", "", "", "", ""}});
    env->flags.pAutomatika = true;
    // An empty message stands for a statement that numbers the rows. For the others the list of
    // numbers is empty, since no new article may remain.
    struct Case {
        QString statement;
        QStringList numbers; // of N1 and N2
        QString message;     // the message that ends the run
    };
    const Case cases[] = {
        {"select zula.sq_art.nextval naslednji from dual", {"500", "501"}, {}},
        // The value of a MAX statement is the number of the first new row.
        {"select nvl(max(sifraart),0)+1 naslednji from zula.art", {"4", "5"}, {}},
        {"select 0 * zula.sq_art.nextval naslednji from dual",
         {},
         " AUTOMATSKO ŠTEVILČENJE NE DELA !\r\n\r\nSELECT 0 * ZULA.SQ_ART.NEXTVAL NASLEDNJI FROM DUAL"},
        {"select sifraart naslednji from zula.art",
         {},
         "Stavek za automatično številčenje mora vsebovati NEXTVAL,GETSEQUENCE ali MAX!"},
        {"select max(nope) naslednji from zula.art",
         {},
         "Napaka v stavku za automatično šifriranje\r\n\r\nORA-00904"},
    };
    // The order of the cases counts: the sequence moves on with each NEXTVAL and is not reset, so
    // the case that expects 500 and 501 has to be the first to draw from it.
    for (const Case& c : cases) {
        // Removing the N rows makes them new again and brings the highest number back to 3, from
        // which the MAX statement gets 4 and 5.
        db.run(QStringLiteral("DELETE FROM ZULA.ART WHERE CODE_ART LIKE 'N%';\nCOMMIT;\n"));
        dialogs->clear();
        const int logged = int(env.log().size());
        QString structure = artStructure;
        // The replaced text must match the one in artStructure to the letter, including the three
        // blanks. QString::replace leaves the text alone when it finds nothing, and the case would
        // then run with getSequence instead of its own statement.
        structure.replace(QStringLiteral("begin:naslednji:=   zula.getSequence('ART');end;"), c.statement);
        const GeneralRefresh::Result r = refresh(structure, QStringLiteral("ART"));
        EXPECT_EQ(rows("select sifraart from zula.art where code_art like 'N%' order by code_art"), c.numbers)
            << c.statement.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(r.completed && dialogs->texts().isEmpty()) << c.statement.toStdString();
            continue;
        }
        ASSERT_EQ(dialogs->texts().size(), 1) << c.statement.toStdString();
        // The beginning is compared, not the whole text, because the database's own words follow
        // after ORA-00904.
        EXPECT_TRUE(dialogs->texts()[0].startsWith(c.message)) << dialogs->texts()[0].toStdString();
        EXPECT_FALSE(r.completed);
        // A statement that cannot number ends the run before the first record: nothing logged.
        EXPECT_EQ(r.started, c.statement.contains(u'0')) << c.statement.toStdString();
        // Of the three failing statements, 0 * NEXTVAL is accepted and found useless when it
        // yields 0 for a row, so its run has started and leaves one log line. The other two are
        // refused beforehand and the log keeps its length.
        EXPECT_EQ(int(env.log().size()), logged + (r.started ? 1 : 0));
    }
}

TEST_F(Refresh, MaxOnAnEmptyTableStartsAtOne) {
    // MAX over no rows is NULL: the table has no numbers yet.
    writeDbf(env.path(QStringLiteral("KA060AK0")), {"POPRAVI=C1", "CODE_060=C10", "NAZIV=C40"},
             {{"*", "A", "prvi"}, {"*", "B", "drugi"}});
    env->flags.pAutomatika = true;
    // The statement has no nvl around max: NULL + 1 is still NULL in SQL, so the 1 for the first
    // row has to come from the refresh itself. The second row then gets 2.
    const GeneralRefresh::Result r =
        refresh(QStringLiteral("TABELA=ZULA.KA060AK0\nKLJUC=CODE_060 VARCHAR2\n"
                               "AUTO=SIFRA060 select max(sifra060)+1 naslednji from zula.ka060ak0\n"
                               "STRUKTURA\nCODE_060,,VARCHAR2,10\nNAZIV,U,VARCHAR2,40\n"),
                QStringLiteral("KA060AK0"));
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_EQ(rows("select sifra060, code_060 from zula.ka060ak0 order by sifra060"),
              (QStringList{"1|A", "2|B"}));
}

// The cases build on each other in one table. The check writes nothing, the stopped run brings 100
// rows, the third adds the other 50, and the last finds nothing to write. Yet it is the last that
// counts as error-free, for its file was complete and it was read to the end.
TEST_F(Refresh, OnlyARunThatCarriedEveryRowIsErrorFree) {
    std::vector<QStringList> records;
    for (int i = 0; i < 150; ++i)
        records.push_back({"*", QStringLiteral("K%1").arg(i), QStringLiteral("naziv %1").arg(i)});
    const QString dbf = env.path(QStringLiteral("KOD"));
    writeDbf(dbf, {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"}, records);
    const QString structure = QStringLiteral(
        "TABELA=ZULA.KOD\nKLJUC=KODA CHAR\nSTRUKTURA\nKODA,,CHAR,5,,,,\nNAZIV,U,VARCHAR2,20,,,,\n");
    const QDateTime prepared(QDate(2024, 3, 15), QTime(10, 30, 45));
    env->flags.pAutomatika = true;
    struct Case {
        const char* what;
        bool samoPreverjanje;
        bool stop;                // "Prekini" after the 100th record
        bool preparationComplete; // what the file beside the DBF file says
        QString recorded;         // NAPAKERFS
        QString lastErrorFree;    // what the next replication preparation starts from
    };
    const Case cases[] = {
        {"check only", true, false, true, "P", "1.1.1900"},
        {"stopped with Prekini", false, true, true, "D", "1.1.1900"},
        {"from a stopped preparation", false, false, false, "D", "1.1.1900"},
        {"every row carried", false, false, true, "N", "15.03.2024 10:30"},
    };
    for (const Case& c : cases) {
        writePreparedFrom(dbf, {prepared, c.preparationComplete});
        DictionaryColumnCheck check(env.session());
        ASSERT_GE(readStructureFile(
                      structure, check, [this](const QString& t) { return env->scope.zamenjave(t); },
                      env->connection.currUser, s),
                  0);
        GeneralRefresh refresh(*env, s);
        // Nothing in this test takes pKonec back after the stopped case. That the third case
        // completes shows that a new run does not inherit the stop.
        refresh.onProgress = [this, &c](const RefreshCounters& counters) {
            if (c.stop && counters.zapisov == 100) env->flags.pKonec = true;
        };
        const GeneralRefresh::Result r = refresh.run(dbf, c.samoPreverjanje);
        EXPECT_EQ(r.completed, !c.stop) << c.what;
        EXPECT_EQ(r.status, c.recorded) << c.what;
        // A run adds a row and leaves the earlier ones, so the last one by rowid is read as that
        // of the current case.
        EXPECT_EQ(rows("select napakerfs from arda_util.palvin order by rowid").last(), c.recorded) << c.what;
        // The times of the last refreshes are held in memory, so they are loaded again before
        // asking. With no error-free row the answer is 1.1.1900, from which a replication takes
        // everything; P and D rows leave it there. The last case gives the preparation's 10:30:45
        // without the seconds.
        env->record.loadLastRefreshes();
        EXPECT_EQ(env->record.najdizadnjiRefresh(QStringLiteral("ZULA.KOD")), c.lastErrorFree) << c.what;
    }
    EXPECT_EQ(rows("select count(*) from zula.kod"), QStringList{"150"});
}

TEST_F(Refresh, RecordsTheTimeThePreparationReadFrom) {
    const QString dbf = env.path(QStringLiteral("KOD"));
    writeDbf(dbf, {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"}, {{"*", "A", "a"}});
    const QString structure = QStringLiteral(
        "TABELA=ZULA.KOD\nKLJUC=KODA CHAR\nSTRUKTURA\nKODA,,CHAR,5,,,,\nNAZIV,U,VARCHAR2,20,,,,\n");
    env->flags.pAutomatika = true;
    const QString recorded = QStringLiteral(
        "select to_char(datumrfs,'DD.MM.YYYY HH24:MI:SS') from arda_util.palvin order by rowid");

    // The source's time travels beside the file: it is what the target records, cut to the minute.
    writePreparedFrom(dbf, {QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)), true});
    EXPECT_EQ(refresh(structure, QStringLiteral("KOD")).status, QStringLiteral("N"));
    EXPECT_EQ(rows(recorded), QStringList{"15.03.2024 10:30:00"});
    EXPECT_FALSE(env.log().join(u'\n').contains(QStringLiteral("ni časa priprave")));

    // A file from an older program has none: the target's time, as before, and the log says so.
    QFile::remove(preparedFromPath(dbf));
    // The recorded time has no seconds, so it can lie almost a minute before the run. Without
    // these 60 seconds of room, a run at 10:30:45 recorded as 10:30:00 would look too early.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    EXPECT_EQ(refresh(structure, QStringLiteral("KOD")).status, QStringLiteral("N"));
    const QDateTime now = QDateTime::fromString(rows(recorded).last(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    EXPECT_TRUE(now >= before && now <= QDateTime::currentDateTime()) << rows(recorded).last().toStdString();
    const QStringList log = env.log();
    // The first run left one line, its summary. The second left two, the remark about the missing
    // preparation time and its summary, so the remark is at index 1.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[1].contains(QStringLiteral("ni časa priprave (") + preparedFromPath(dbf) +
                                QStringLiteral("): osveževanje ZULA.KOD je zapisano s časom ciljne baze.")))
        << log[1].toStdString();
    // Record A was inserted by the first run and is equal now, hence the empty counters. The time
    // is recorded all the same, as a refresh that finds nothing to do is still an error-free one.
    EXPECT_EQ(log[2], today() + "  REFRESH: ZULA  ZULA.KOD  INS:  UPD:  ERR:");
}

// Three records are refreshed, so a warning given per record would show up three times. It is
// expected once in the log in both modes, and as a dialog only when somebody is there to read it.
TEST_F(Refresh, SaysOnceWhenNoIndexServesTheKey) {
    writeDbf(env.path(QStringLiteral("KOD")), {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"},
             {{"*", "A", "a"}, {"*", "B", "b"}, {"*", "C", "c"}});
    const QString columns = QStringLiteral("STRUKTURA\nKODA,,CHAR,5,,,,\nNAZIV,U,VARCHAR2,20,,,,\n");
    const QString warning = QStringLiteral("Ključ tabele ZULA.KOD (NAZIV) nima indeksa: vsak zapis se išče "
                                           "po celi tabeli, zato je osveževanje počasno.");
    struct Case {
        QString key;
        bool warned;
    };
    const Case cases[] = {
        {"KODA CHAR", false},                // the primary key's index
        {"NAZIV VARCHAR2", true},            // no index on NAZIV
        {"NAZIV VARCHAR2,KODA CHAR", false}, // an index starts with one of the key columns
    };
    for (const bool unattended : {false, true}) {
        for (const Case& c : cases) {
            // Emptying the table makes the three records new in each of the six rounds, whatever
            // key the case uses.
            db.run(QStringLiteral("DELETE FROM ZULA.KOD;\nCOMMIT;\n"));
            dialogs->clear();
            env->flags.pAutomatika = unattended;
            // In the window, the run ends with a question that needs an answer. Unattended nothing
            // is asked, so no answer is queued that would be left over.
            if (!unattended) dialogs->answer(zu::mrNo);
            // The log grows over the rounds. Its length before the run marks where this round's
            // lines begin, so warnings of earlier rounds are not counted again.
            const int logged = int(env.log().size());
            const GeneralRefresh::Result r = refresh(
                QStringLiteral("TABELA=ZULA.KOD\nKLJUC=") + c.key + u'\n' + columns, QStringLiteral("KOD"));
            EXPECT_TRUE(r.completed) << c.key.toStdString();
            EXPECT_EQ(r.counters.dodanih, 3);
            const QStringList log = env.log().mid(logged);
            EXPECT_EQ(log.filter(warning).size(), c.warned ? 1 : 0) << log.join(u'\n').toStdString();
            EXPECT_EQ(dialogs->texts().count(warning), c.warned && !unattended ? 1 : 0)
                << dialogs->texts().join(u'\n').toStdString();
        }
    }
}

// These checks come before the first record: a run that failed halfway would leave the table
// partly refreshed. The cases are a DBF file without two of the structure's fields, a master file
// that does not exist, a master file without the code field, and five master references where four
// are allowed.
TEST_F(Refresh, RefusesToStartOnFilesThatDoNotFit) {
    struct Case {
        QString structure;
        QStringList dbfFields;
        QString message;
    };
    const QString base =
        QStringLiteral("TABELA=ZULA.ART\nKLJUC=CODE_ART VARCHAR2\nSTRUKTURA\nCODE_ART,,VARCHAR2,10\n");
    const Case cases[] = {
        // A field that is missing would read as empty and blank the column.
        {base + "NAZIV,U,VARCHAR2,40\nCENA,U,NUMBER,11,2\n",
         {"POPRAVI=C1", "CODE_ART=C10"},
         "ni polj: NAZIV, CENA"},
        {base + "SIFRAGRP,U,INTEGER,6,,,CODE_GRP,NIGRP\n",
         {"POPRAVI=C1", "CODE_ART=C10", "SIFRAGRP=C7"},
         "NE MOREM ODPRETI tabele: NIGRP"},
        {base + "SIFRAGRP,U,INTEGER,6,,,CODE_X,GRP\n",
         {"POPRAVI=C1", "CODE_ART=C10", "SIFRAGRP=C7"},
         "NE MOREM KREIRATI indeksa: GRP (CODE_X)"},
        {base +
             "A1,U,INTEGER,6,,,CODE_GRP,GRP\nA2,U,INTEGER,6,,,CODE_GRP,GRP\nA3,U,INTEGER,6,,,CODE_GRP,GRP\n"
             "A4,U,INTEGER,6,,,CODE_GRP,GRP\nA5,U,INTEGER,6,,,CODE_GRP,GRP\n",
         {"POPRAVI=C1", "CODE_ART=C10", "A1=C7", "A2=C7", "A3=C7", "A4=C7", "A5=C7"},
         "PREVEČ MASTER/DETAIL polj (>4)"},
    };
    for (const Case& c : cases) {
        dialogs->clear();
        writeDbf(env.path(QStringLiteral("ART")), c.dbfFields, {{"*", "N1"}});
        Struktura structure;
        // Accepts any column name, so that structures with columns such as A1 to A5 get past the
        // reading. The refusal then has to come from the refresh and its look at the files, not
        // from the dictionary.
        struct NoCheck : ColumnCheck {
            void prepare(const QString&, const QString&) override {}
            bool exists(const QString&) override { return true; }
            QString missingText(const QString&) const override { return {}; }
        } noCheck;
        ASSERT_GE(
            readStructureFile(
                c.structure, noCheck, [](const QString& t) { return t; }, QStringLiteral("ZULA"), structure),
            0);
        const GeneralRefresh::Result r =
            GeneralRefresh(*env, structure).run(env.path(QStringLiteral("ART")), false);
        EXPECT_FALSE(r.started) << c.message.toStdString();
        ASSERT_EQ(dialogs->texts().size(), 1);
        EXPECT_TRUE(dialogs->texts()[0].contains(c.message)) << dialogs->texts()[0].toStdString();
    }
    // A run that never started leaves no summary in the log, and the three articles from
    // targetRows are still the whole table.
    EXPECT_TRUE(env.log().isEmpty());
    EXPECT_EQ(rows("select count(*) from zula.art"), QStringList{"3"});
}

} // namespace
