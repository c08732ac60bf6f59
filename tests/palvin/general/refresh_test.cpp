// The general refresh against a real target instance and real DBF files: new and changed rows, auto
// numbers, master lookups, check-only mode, failed writes and the questions, the results file, the log
// line and the bookkeeping row.
#include "generaltest.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/generalrefresh.h"

#include <QDate>

using namespace zu::palvin;
using zu::test::queryRows;
using zu::test::readText;
using zu::test::ScopedDialogs;
using zu::test::TestEnv;
using zu::test::TestInstance;
using zu::test::writeDbf;

namespace {

const QString artStructure =
    QStringLiteral("TABELA=ZULA.ART\r\n"
                   "KLJUC=CODE_ART VARCHAR2\r\n"
                   "AUTO=SIFRAART begin:naslednji:=   zula.getSequence('ART');end;\r\n"
                   "STRUKTURA\r\n"
                   "CODE_ART,,VARCHAR2,10,,,,\r\n"
                   "NAZIV,U,VARCHAR2,40,,,,\r\n"
                   "SIFRAGRP,U,INTEGER,6,,,CODE_GRP,GRP\r\n"
                   "CENA,U,NUMBER,11,2,,,\r\n"
                   "ZALOGA,U,INTEGER,6,,,,\r\n"
                   "DATUM,U,DATE,19,,,,\r\n"
                   "OPOMBA,U,VARCHAR2,2000,,,,\r\n"
                   "OPIS,U,CLOB,4000,,,,\r\n");
const QStringList artFields = {"POPRAVI=C1", "CODE_ART=C10", "NAZIV=C40", "SIFRAGRP=C7", "CENA=C13",
                               "ZALOGA=C7",  "DATUM=C19",    "OPOMBA=M",  "OPIS=M"};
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

class Refresh : public ::testing::Test {
protected:
    void SetUp() override {
        zu::db::formatSettings().decimalSeparator = u'.';
        db.run(targetRows);
        writeDbf(env.path(QStringLiteral("GRP")), grpFields, {{"1", "A"}, {"2", "B"}, {"3", "C"}});
    }

    // Reads a structure text as the main window does and refreshes from the DBF file beside it.
    GeneralRefresh::Result refresh(const QString& structure, const QString& dbfName,
                                   bool samoPreverjanje = false) {
        DictionaryColumnCheck check(env.session());
        EXPECT_GE(readStructureFile(
                      structure, check, [this](const QString& t) { return env.zamenjave(t); }, env.user(), s),
                  0);
        GeneralRefresh refresh(env, s);
        refresh.showResults = [this](const QString& path) { shown << path; };
        return refresh.run(env.path(dbfName), samoPreverjanje);
    }

    QStringList rows(const QString& sql) { return queryRows(env.session(), sql); }
    QString today() const { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    TestInstance db{zu::test::generalScripts()};
    TestEnv env{db};
    ScopedDialogs dialogs;
    Struktura s;
    QStringList shown;
};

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
    dialogs->answer(zu::mrYes);
    const GeneralRefresh::Result r = refresh(artStructure, QStringLiteral("ART"));

    EXPECT_TRUE(r.started && r.completed);
    EXPECT_EQ(r.status, QStringLiteral("N"));
    const RefreshCounters& c = r.counters;
    EXPECT_EQ((std::vector<int>{c.zapisov, c.novih, c.dodanih, c.razlicnih, c.popravljenih, c.napak,
                                c.preskocenih}),
              (std::vector<int>{6, 2, 1, 2, 1, 0, 0}));
    EXPECT_EQ(
        rows("select sifraart, code_art, naziv, sifragrp, cena, zaloga, to_char(datum,'DD.MM.YYYY "
             "HH24:MI:SS'), "
             "opomba, opis from zula.art order by code_art"),
        (QStringList{"4|N1|Nov|13|-1234.56|-99999|15.03.2024 00:00:00|opomba|opis",
                     "1|X1|Prvi|11|12.5|3|01.02.2024 10:30:00||", "2|X2|Drugi novi|12|100||||" + longText,
                     "3|X3|Tretji||0.5|-5|31.12.2020 10:15:00||"}))
        << "the new row takes getSequence's number; X3 keeps its time and its empty group";

    EXPECT_EQ(r.resultsFile, env.path(QStringLiteral("rezultati/ART.rez")));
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
    EXPECT_EQ(env.log, QStringList{today() + "  REFRESH: ZULA  ZULA.ART  INS:1  UPD:1  ERR:"});
    EXPECT_EQ(rows("select user_dez, vrstarfs, napakerfs from arda_util.palvin"),
              QStringList{"ZULA|ZULA.ART|N"});

    // The same file again: nothing left to write; the unmarked records are still reported.
    dialogs->clear();
    dialogs->answer(zu::mrNo);
    const GeneralRefresh::Result again = refresh(artStructure, QStringLiteral("ART"));
    const RefreshCounters& a = again.counters;
    EXPECT_EQ((std::vector<int>{a.zapisov, a.novih, a.dodanih, a.razlicnih, a.popravljenih, a.napak}),
              (std::vector<int>{6, 1, 0, 1, 0, 0}));
    EXPECT_EQ(env.log.last(), today() + "  REFRESH: ZULA  ZULA.ART  INS:  UPD:  ERR:");
}

} // namespace
