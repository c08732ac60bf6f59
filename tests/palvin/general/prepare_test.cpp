// The general preparation from a real source instance into real DBF files, and a prepared file carried
// into a second instance by the refresh.
#include "generaltest.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/generalprepare.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/general/generaltransfers.h"
#include "palvin/general/preparedfrom.h"
#include "palvin/general/structureeditor.h"

#include <QLocale>
#include <QThread>
#include <clocale>

using namespace zu::palvin;
using zu::test::artFields;
using zu::test::artStructure;
using zu::test::queryRows;
using zu::test::readDbf;
using zu::test::readFileBytes;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;
using zu::test::writeDbf;
using zu::test::writeFileBytes;

namespace {

const QString longText = QString(700, u'ž') + QStringLiteral("\nzadnja vrstica");

QString sourceRows() {
    return QStringLiteral("INSERT INTO ZULA.GRP VALUES (1, 'A');\n"
                          "INSERT INTO ZULA.GRP VALUES (2, 'B');\n"
                          "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, SIFRAGRP, CENA, ZALOGA, DATUM, "
                          "OPOMBA, OPIS) VALUES "
                          "(7, 'A1', 'Šumnik čšž', 1, -1234.56, -999999, TO_DATE('01.02.2024 10:30:00', "
                          "'DD.MM.YYYY HH24:MI:SS'), '") +
           QString(300, u'o') + QStringLiteral("', '") + longText +
           QStringLiteral(
               "');\n"
               "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, SIFRAGRP, CENA, DATUM) VALUES "
               "(8, 'A2', 'Drugi', 2, 0.5, TO_DATE('15.03.2024', 'DD.MM.YYYY'));\n"
               "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA) VALUES (9, 'A3', 'Brez', 0);\n"
               "COMMIT;\n");
}

class Prepare : public ::testing::Test {
protected:
    void SetUp() override {
        zu::db::formatSettings().decimalSeparator = u'.';
        source.run(sourceRows());
    }

    Struktura read(TestContext& env, const QString& text) {
        Struktura s;
        DictionaryColumnCheck check(env.session());
        EXPECT_GE(readStructureFile(
                      text, check, [&env](const QString& t) { return env->scope.zamenjave(t); },
                      env->connection.currUser, s),
                  0);
        return s;
    }

    TestInstance source{zu::test::generalScripts()};
    TestContext env{source};
    ScopedDialogs dialogs;
};

TEST_F(Prepare, RowsAsTextInTheQueryOrder) {
    const QString dbf = env.path(QStringLiteral("ART"));
    writeDbf(dbf, artFields, {{"*", "STARO"}});
    const Struktura s = read(env, artStructure);
    GeneralPreparation preparation(*env, s);
    QList<int> progress;
    preparation.onProgress = [&progress](int rows) { progress << rows; };
    const GeneralPreparation::Result r =
        preparation.run(dbf, QStringLiteral("where cena <> 0.5 order by code_art desc"), false);
    EXPECT_EQ(r.rows, 2);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(progress, QList<int>{2});
    EXPECT_EQ(readDbf(dbf),
              (QStringList{"*|A3|Brez||0||||", "*|A1|Šumnik čšž|1|-1234.56|-999999|01.02.2024 10:30:00|" +
                                                   QString(300, u'o') + u'|' + longText}));
    EXPECT_EQ(dialogs->texts(), QStringList{"PODATKI SO PRIPRAVLJENI"});

    // A master/detail file carries no mark; a filter that matches nothing leaves the header only.
    const QString grp = env.path(QStringLiteral("GRP"));
    writeDbf(grp, {"SIFRAGRP=C7", "CODE_GRP=C10"}, {});
    const Struktura master = read(
        env,
        QStringLiteral("TABELA=ZULA.GRP\nSTRUKTURA\nSIFRAGRP,U,INTEGER,6,,,,\nCODE_GRP,U,VARCHAR2,10,,,,\n"));
    env->flags.pAutomatika = true;
    EXPECT_EQ(GeneralPreparation(*env, master).run(grp, QStringLiteral("order by sifragrp"), true).rows, 2);
    EXPECT_EQ(readDbf(grp), (QStringList{"1|A", "2|B"}));
    EXPECT_EQ(GeneralPreparation(*env, master).run(grp, QStringLiteral("where 1=0"), true).rows, 0);
    EXPECT_TRUE(readDbf(grp).isEmpty());
    EXPECT_EQ(dialogs->texts().size(), 1) << "no notice in an unattended run";
}

TEST_F(Prepare, ReplicationTakesTheRowsChangedSinceTheLastRefresh) {
    source.run(QStringLiteral(
        "INSERT INTO ZULA.KA060AK0 VALUES (1, 'S', 'star', 'A', TO_DATE('01.06.2020', 'DD.MM.YYYY'));\n"
        "INSERT INTO ZULA.KA060AK0 VALUES (2, 'N', 'nov', 'A', TO_DATE('01.06.2024 08:00', 'DD.MM.YYYY "
        "HH24:MI'));\n"
        "COMMIT;\n"));
    const QString dbf = env.path(QStringLiteral("KA060AK0"));
    writeDbf(dbf, {"POPRAVI=C1", "CODE_060=C10", "NAZIV=C40"}, {});
    const Struktura s = read(
        env, QStringLiteral("TABELA=ZULA.KA060AK0\nSTRUKTURA\nCODE_060,,VARCHAR2,10\nNAZIV,U,VARCHAR2,40\n"));
    env->flags.pAutomatika = true;
    env->folders.p_replikacija = true;
    env->record.lastRefreshes.add(QStringLiteral("ZULA.KA060AK0"), QStringLiteral("01.01.2023 00:00"));
    GeneralPreparation::Result r = GeneralPreparation(*env, s).run(dbf, {}, false);
    EXPECT_EQ(r.filter,
              QStringLiteral(" where  datumipl>= to_date('01.01.2023 00:00','DD.MM.YYYY HH24:MI')"));
    EXPECT_EQ(readDbf(dbf), QStringList{"*|N|nov"});
    // Without an earlier refresh every row since 1.1.1900.
    env->record.lastRefreshes.clear();
    r = GeneralPreparation(*env, s).run(dbf, QStringLiteral("where sifra060 > 0"), false);
    EXPECT_EQ(r.filter,
              QStringLiteral("where sifra060 > 0 and  datumipl>= to_date('1.1.1900','DD.MM.YYYY HH24:MI')"));
    EXPECT_EQ(readDbf(dbf).size(), 2);
    // A table without DATUMIPL is prepared whole.
    writeDbf(env.path(QStringLiteral("GRP")), {"SIFRAGRP=C7", "CODE_GRP=C10"}, {});
    const Struktura grp = read(
        env, QStringLiteral("TABELA=ZULA.GRP\nSTRUKTURA\nSIFRAGRP,U,INTEGER,6\nCODE_GRP,U,VARCHAR2,10\n"));
    EXPECT_EQ(GeneralPreparation(*env, grp).run(env.path(QStringLiteral("GRP")), {}, true).filter, QString());
    // Only a date and time from the bookkeeping table reaches the statement.
    EXPECT_THROW(GeneralPreparation::replicationFilter({}, QStringLiteral("1.1.1900') or (1=1")), zu::Error);
}

TEST_F(Prepare, AMissingFileIsMadeAsTheEditorWouldAndErrorsEndThePreparation) {
    const Struktura s = read(env, artStructure);
    env->flags.pAutomatika = true;
    EXPECT_EQ(GeneralPreparation(*env, s).run(env.path(QStringLiteral("ART")), {}, false).rows, 3);
    zu::TXBase t;
    t.setFilename(env.path(QStringLiteral("ART")));
    t.Open();
    std::vector<std::string> fields;
    t.DBFExtractStruct(fields, false);
    t.Close();
    EXPECT_EQ(fields, (std::vector<std::string>{"POPRAVI=C1,0", "CODE_ART=C10,0", "NAZIV=C40,0",
                                                "SIFRAGRP=C7,0", "CENA=C13,0", "ZALOGA=C7,0", "DATUM=C19,0",
                                                "OPOMBA=M10,0", "OPIS=M10,0"}))
        << "numbers with room for the sign, long texts in memo fields";

    // A file that cannot be made: the table object's error, before any row is read.
    try {
        GeneralPreparation(*env, s).run(env.path(QStringLiteral("ni/ART")), {}, false);
        ADD_FAILURE() << "no error";
    } catch (const zu::EXBaseException& e) {
        EXPECT_EQ(e.code(), 60);
    }
    // A filter the database refuses: its error; the file keeps its rows.
    const QString dbf = env.path(QStringLiteral("ART"));
    writeDbf(dbf, artFields, {{"*", "STARO"}});
    EXPECT_THROW(GeneralPreparation(*env, s).run(dbf, QStringLiteral("where nope = 1"), false),
                 zu::db::EOracleError);
    EXPECT_EQ(readDbf(dbf), QStringList{"*|STARO|||||||"});
}

// The table files of a folder (passing files of a preparation must never stay behind).
QStringList tableFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.DBF"), QStringLiteral("*.DBT")}, QDir::Files,
                                  QDir::Name);
}

// The fields of a table as DBFExtractStruct gives them, and its version byte.
QStringList fieldsOf(const QString& path) {
    zu::TXBase t;
    t.setFilename(path);
    t.Open();
    std::vector<std::string> fields;
    t.DBFExtractStruct(fields, false);
    QStringList out{QString::number(t.HeaderInfo().VersionNumber, 16)};
    for (const std::string& f : fields)
        out << QString::fromStdString(f);
    t.Close();
    return out;
}

// Sites bring the DBF files of the older program along: M fields without a memo file, numbers without
// room for a sign. Such a file is replaced by one made from the structure, and only once the new one is
// complete: a preparation that fails leaves the old file as it was, byte for byte.
TEST_F(Prepare, AnOlderFileStaysWholeUntilTheNewOneIsComplete) {
    const QString dbf = env.path(QStringLiteral("ART"));
    writeDbf(dbf,
             {"POPRAVI=C1", "CODE_ART=C10", "NAZIV=C40", "SIFRAGRP=C6", "CENA=C12", "ZALOGA=C6", "DATUM=C19",
              "OPOMBA=M", "OPIS=M"},
             {{"*", "STARO", "Star zapis", "1", "10.00", "5"}});
    QByteArray older = readFileBytes(dbf + QStringLiteral(".DBF"));
    older[0] = 3; // as the older program wrote it: no memo file
    writeFileBytes(dbf + QStringLiteral(".DBF"), older);
    QFile::remove(env.path(QStringLiteral("ART.DBT")));
    ASSERT_EQ(tableFiles(env->folders.currSaveDir), QStringList{"ART.DBF"});

    // More rows than one fetch; the query fails on the last one, after a thousand rows were written.
    QString more;
    for (int step = 1; step <= 9; ++step)
        more += QStringLiteral("INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV) SELECT SIFRAART + %1, "
                               "'K' || (SIFRAART + %1), NAZIV FROM ZULA.ART;\n")
                    .arg(100 << (step - 1));
    source.run(more + QStringLiteral("COMMIT;\n"));
    const Struktura s = read(env, artStructure);
    env->flags.pAutomatika = true;
    GeneralPreparation failing(*env, s);
    int written = 0;
    failing.onProgress = [&written](int rows) { written = rows; };
    EXPECT_THROW(failing.run(dbf, QStringLiteral("where 1/(sifraart - 51109) <> 0"), false),
                 zu::db::EOracleError);
    EXPECT_GE(written, 900) << "the failure came after rows were written";
    EXPECT_EQ(readFileBytes(dbf + QStringLiteral(".DBF")), older);
    EXPECT_EQ(tableFiles(env->folders.currSaveDir), QStringList{"ART.DBF"});

    // Complete: the file is made from the structure, with its memo file, and the log says why.
    EXPECT_EQ(GeneralPreparation(*env, s)
                  .run(dbf, QStringLiteral("where sifraart < 10 order by code_art"), false)
                  .rows,
              3);
    EXPECT_EQ(fieldsOf(dbf),
              (QStringList{"83", "POPRAVI=C1,0", "CODE_ART=C10,0", "NAZIV=C40,0", "SIFRAGRP=C7,0",
                           "CENA=C13,0", "ZALOGA=C7,0", "DATUM=C19,0", "OPOMBA=M10,0", "OPIS=M10,0"}));
    EXPECT_EQ(readDbf(dbf), (QStringList{"*|A1|Šumnik čšž|1|-1234.56|-999999|01.02.2024 10:30:00|" +
                                             QString(300, u'o') + u'|' + longText,
                                         "*|A2|Drugi|2|0.5||15.03.2024||", "*|A3|Brez||0||||"}));
    EXPECT_EQ(tableFiles(env->folders.currSaveDir), (QStringList{"ART.DBF", "ART.DBT"}));
    const QStringList log = env.log();
    EXPECT_TRUE(log.last().endsWith(
        QStringLiteral("ZULA.ART: datoteka %1.DBF je narejena na novo po strukturi (polja se ne ujemajo s "
                       "strukturo: SIFRAGRP=C6,0 namesto SIFRAGRP=C7,0).")
            .arg(dbf)))
        << log.join(u'\n').toStdString();

    // A file that fits is refilled without a word; a failure keeps the table and its memo file as they were.
    const QByteArray table = readFileBytes(dbf + QStringLiteral(".DBF"));
    const QByteArray memo = readFileBytes(env.path(QStringLiteral("ART.DBT")));
    EXPECT_THROW(
        GeneralPreparation(*env, s).run(dbf, QStringLiteral("where 1/(sifraart - 51109) <> 0"), false),
        zu::db::EOracleError);
    EXPECT_EQ(readFileBytes(dbf + QStringLiteral(".DBF")), table);
    EXPECT_EQ(readFileBytes(env.path(QStringLiteral("ART.DBT"))), memo);
    EXPECT_EQ(GeneralPreparation(*env, s).run(dbf, QStringLiteral("where sifraart = 8"), false).rows, 1);
    EXPECT_EQ(readDbf(dbf), QStringList{"*|A2|Drugi|2|0.5||15.03.2024||"});
    EXPECT_EQ(env.log(), log);
    EXPECT_EQ(tableFiles(env->folders.currSaveDir), (QStringList{"ART.DBF", "ART.DBT"}));
}

// A number wider than its field is never cut: its row is not written, and the error is counted and
// logged. A cut text is written and logged.
TEST_F(Prepare, ANumberThatDoesNotFitIsAnErrorAndACutTextIsReported) {
    const QString structure = QStringLiteral("TABELA=ZULA.ART\r\nKLJUC=CODE_ART VARCHAR2\r\nSTRUKTURA\r\n"
                                             "CODE_ART,,VARCHAR2,10,,,,\r\nNAZIV,U,VARCHAR2,4,,,,\r\n"
                                             "ZALOGA,U,INTEGER,5,,,,\r\nCENA,U,NUMBER,11,2,,,\r\n");
    saveStructureText(env.path(QStringLiteral("ART.str")), structure);
    const Struktura s = read(env, structure);
    const QString dbf = env.path(QStringLiteral("ART"));
    const GeneralPreparation::Result r =
        GeneralPreparation(*env, s).run(dbf, QStringLiteral("order by code_art"), false);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.napak, 1);
    EXPECT_EQ(r.skrajsanih, 1);
    EXPECT_EQ(readDbf(dbf), (QStringList{"*|A2|Drug||0.5", "*|A3|Brez||0"}));
    QStringList log = env.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("ZULA.ART, zapis 1 (CODE_ART=A1): število -999999 ne gre v "
                                               "polje ZALOGA (6 znakov); zapis ni pripravljen.")));
    EXPECT_TRUE(log[1].endsWith(
        QStringLiteral("ZULA.ART, zapis 2 (CODE_ART=A2): vrednost polja NAZIV je skrajšana na 4 znakov.")));
    EXPECT_TRUE(log[2].endsWith(
        QStringLiteral("ZULA.ART: zapisov, ki niso pripravljeni: 1, skrajšanih vrednosti: 1.")));
    EXPECT_EQ(dialogs->texts(),
              QStringList{"PODATKI SO PRIPRAVLJENI\n\nZULA.ART: zapisov, ki niso pripravljeni: 1, "
                          "skrajšanih vrednosti: 1.\nPodrobnosti so v dnevniku."});

    // The command list counts the row as a failure of the item.
    env->flags.pAutomatika = true;
    const zu::palvin::TransferResult item = prepareGeneralItem(
        *env, {QStringLiteral("ART"), env->folders.currSaveDir, QStringLiteral("order by code_art")});
    EXPECT_TRUE(item.completed);
    EXPECT_EQ(item.errors, 1);
}

// Numbers in DBF files never follow the locale: a preparation on a machine whose decimal separator is a
// comma writes the same file as anywhere else.
TEST_F(Prepare, NumbersIgnoreTheDecimalSeparatorOfTheSystem) {
    const QLocale slovenian(QLocale::Slovenian, QLocale::Slovenia);
    ASSERT_EQ(slovenian.decimalPoint(), QStringLiteral(","));
    const QLocale previous;
    const QChar separator = zu::db::formatSettings().decimalSeparator;
    QLocale::setDefault(slovenian);
    // The access layer takes its separator from the system locale at its first use; this is the value
    // a Slovenian system gives it.
    zu::db::formatSettings().decimalSeparator = slovenian.decimalPoint().front();
    const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "sl_SI.UTF-8"); // where the system has it
    struct Restore {
        QLocale locale;
        QChar separator;
        std::string c;
        ~Restore() {
            QLocale::setDefault(locale);
            zu::db::formatSettings().decimalSeparator = separator;
            std::setlocale(LC_NUMERIC, c.c_str());
        }
    } restore{previous, separator, cLocale};

    const QString dbf = env.path(QStringLiteral("ART"));
    const Struktura s = read(env, QStringLiteral("TABELA=ZULA.ART\r\nKLJUC=CODE_ART VARCHAR2\r\nSTRUKTURA\r\n"
                                                 "CODE_ART,,VARCHAR2,10,,,,\r\nCENA,U,NUMBER,11,2,,,\r\n"));
    env->flags.pAutomatika = true;
    GeneralPreparation(*env, s).run(dbf, QStringLiteral("order by code_art"), false);
    EXPECT_EQ(readDbf(dbf), (QStringList{"*|A1|-1234.56", "*|A2|0.5", "*|A3|0"}));
    // And a refresh on such a machine finds the rows it came from unchanged.
    const GeneralRefresh::Result r = GeneralRefresh(*env, s).run(dbf, true);
    EXPECT_EQ(r.counters.zapisov, 3) << r.error.toStdString();
    EXPECT_EQ(r.counters.razlicnih, 0);
}

// A plain NUMBER column (no precision) keeps its fractions from the editor's proposal to the target.
TEST_F(Prepare, APlainNumberComposedByTheEditorKeepsItsFractions) {
    const QString table =
        QStringLiteral("CREATE TABLE ZULA.MERE (CODE_M VARCHAR2(10) NOT NULL, KOLICINA NUMBER, "
                       "CELA NUMBER(6));\n");
    source.run(table + QStringLiteral("INSERT INTO ZULA.MERE VALUES ('M1', 2.75, 3);\n"
                                      "INSERT INTO ZULA.MERE VALUES ('M2', -0.125, -4);\nCOMMIT;\n"));
    std::vector<EditorRow> rows =
        proposeStructure(QStringLiteral("MERE"),
                         dictionaryColumns(env.session(), QStringLiteral("ZULA"), QStringLiteral("MERE")),
                         false)
            .rows;
    const Composed c = composeStructure(QStringLiteral("ZULA"), QStringLiteral("MERE"),
                                        {QStringLiteral("CODE_M VARCHAR2")}, {}, {}, rows);
    EXPECT_TRUE(c.text.contains(QStringLiteral("\r\nKOLICINA,U,NUMBER,22,,,,\r\n"))) << c.text.toStdString();
    EXPECT_TRUE(c.text.contains(QStringLiteral("\r\nCELA,U,INTEGER,6,0,,,\r\n"))) << c.text.toStdString();
    // Read back into the editor and composed again, it stays a NUMBER.
    std::vector<EditorRow> again = rowsOfStructure(read(env, c.text));
    EXPECT_EQ(composeStructure(QStringLiteral("ZULA"), QStringLiteral("MERE"),
                               {QStringLiteral("CODE_M VARCHAR2")}, {}, {}, again)
                  .text,
              c.text);

    const QString dbf = env.path(QStringLiteral("MERE"));
    env->flags.pAutomatika = true;
    GeneralPreparation(*env, read(env, c.text)).run(dbf, {}, false);
    TestInstance target(zu::test::generalScripts());
    target.run(table);
    TestContext targetEnv(target);
    targetEnv->folders.currSaveDir = env->folders.currSaveDir;
    targetEnv->flags.pAutomatika = true;
    const GeneralRefresh::Result r = GeneralRefresh(*targetEnv, read(targetEnv, c.text)).run(dbf, false);
    EXPECT_EQ(r.counters.dodanih, 2);
    EXPECT_EQ(queryRows(targetEnv.session(),
                        QStringLiteral("select code_m, kolicina, cela from zula.mere order by 1")),
              (QStringList{"M1|2.75|3", "M2|-0.125|-4"}));
}

TEST_F(Prepare, APreparedFileRefreshesAnotherDatabaseWhole) {
    env->flags.pAutomatika = true;
    writeDbf(env.path(QStringLiteral("ART")), artFields, {});
    writeDbf(env.path(QStringLiteral("GRP")), {"SIFRAGRP=C7", "CODE_GRP=C10"}, {});
    const Struktura grp = read(
        env, QStringLiteral("TABELA=ZULA.GRP\nSTRUKTURA\nSIFRAGRP,U,INTEGER,6\nCODE_GRP,U,VARCHAR2,10\n"));
    GeneralPreparation(*env, grp).run(env.path(QStringLiteral("GRP")), QStringLiteral("order by sifragrp"),
                                      true);
    GeneralPreparation(*env, read(env, artStructure))
        .run(env.path(QStringLiteral("ART")), QStringLiteral("order by sifragrp, code_art"), false);

    // The target numbers its groups otherwise and knows one article with other values.
    TestInstance target(zu::test::generalScripts());
    target.run(QStringLiteral(
        "INSERT INTO ZULA.GRP VALUES (21, 'A');\nINSERT INTO ZULA.GRP VALUES (22, 'B');\n"
        "INSERT INTO ZULA.ART (SIFRAART, CODE_ART, NAZIV, CENA) VALUES (1, 'A2', 'Staro', 1);\n"
        "COMMIT;\n"));
    TestContext targetEnv(target);
    targetEnv->folders.currSaveDir = env->folders.currSaveDir;
    targetEnv->flags.pAutomatika = true;
    const Struktura s = read(targetEnv, artStructure);
    const GeneralRefresh::Result r =
        GeneralRefresh(*targetEnv, s).run(env.path(QStringLiteral("ART")), false);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.counters.dodanih, 2);
    EXPECT_EQ(r.counters.popravljenih, 1);
    const QString columns = QStringLiteral(
        "select code_art, naziv, code_grp, cena, zaloga, to_char(datum, 'DD.MM.YYYY HH24:MI:SS'), "
        "opomba, opis from zula.art a, zula.grp g where a.sifragrp = g.sifragrp(+) "
        "order by code_art");
    EXPECT_EQ(queryRows(targetEnv.session(), columns), queryRows(env.session(), columns));
    EXPECT_EQ(
        queryRows(targetEnv.session(), QStringLiteral("select opis from zula.art where code_art = 'A1'")),
        QStringList{longText});
}

TEST_F(Prepare, TheSourcesTimeAtTheStartOfTheQueryGoesBesideTheFile) {
    const QString dbf = env.path(QStringLiteral("ART"));
    writeDbf(dbf, artFields, {});
    const Struktura s = read(env, artStructure);
    env->flags.pAutomatika = true;
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    QDateTime afterQuery;
    GeneralPreparation preparation(*env, s);
    preparation.onProgress = [&afterQuery](int) {
        QThread::msleep(1100); // the rows take their time
        afterQuery = QDateTime::currentDateTime();
    };
    preparation.run(dbf, {}, false);
    const std::optional<PreparedFrom> from = readPreparedFrom(dbf);
    ASSERT_TRUE(from.has_value());
    EXPECT_TRUE(from->complete);
    EXPECT_TRUE(from->time >= before && from->time.addMSecs(1000) < afterQuery)
        << from->time.toString().toStdString() << " " << afterQuery.toString().toStdString();

    // Stopped with "Prekini": the file says its rows are not all there.
    QString script;
    for (int i = 0; i < 150; ++i)
        script += QStringLiteral("INSERT INTO ZULA.KOD VALUES ('K%1', 'naziv');\n").arg(i);
    source.run(script + QStringLiteral("COMMIT;\n"));
    const QString kod = env.path(QStringLiteral("KOD"));
    const Struktura k = read(
        env,
        QStringLiteral("TABELA=ZULA.KOD\nKLJUC=KODA CHAR\nSTRUKTURA\nKODA,,CHAR,5\nNAZIV,U,VARCHAR2,20\n"));
    GeneralPreparation stopped(*env, k);
    stopped.onProgress = [this](int rows) {
        if (rows == 100) env->flags.pKonec = true;
    };
    EXPECT_TRUE(stopped.run(kod, {}, false).stopped);
    ASSERT_TRUE(readPreparedFrom(kod).has_value());
    EXPECT_FALSE(readPreparedFrom(kod)->complete);
    EXPECT_TRUE(GeneralPreparation(*env, k).run(kod, {}, false).rows == 150 &&
                readPreparedFrom(kod)->complete);

    // A master/detail file is never refreshed by itself: nothing beside it.
    const QString grp = env.path(QStringLiteral("GRP"));
    writeDbf(grp, {"SIFRAGRP=C7", "CODE_GRP=C10"}, {});
    GeneralPreparation(*env, read(env, QStringLiteral("TABELA=ZULA.GRP\nSTRUKTURA\nSIFRAGRP,U,INTEGER,6\n")))
        .run(grp, {}, true);
    EXPECT_FALSE(QFile::exists(preparedFromPath(grp)));
}

TEST_F(Prepare, ACommandListFindsFilesWhateverTheirLetterCase) {
    // Files written on Windows: lower-case names, while the command list names the table in upper case.
    source.run(QStringLiteral("INSERT INTO ZULA.KOD VALUES ('A', 'prvi');\nINSERT INTO ZULA.KOD VALUES ('B', "
                              "'drugi');\nCOMMIT;\n"));
    zu::test::writeFileBytes(env.path(QStringLiteral("kod.str")),
                             "TABELA=ZULA.KOD\r\nKLJUC=KODA CHAR\r\nSTRUKTURA\r\n"
                             "KODA,,CHAR,5,,,,\r\nNAZIV,U,VARCHAR2,20,,,,\r\n");
    writeDbf(env.path(QStringLiteral("kod.dbf")), {"POPRAVI=C1", "KODA=C5", "NAZIV=C20"}, {});
    env->flags.pAutomatika = true;
    const DatasetItem item{QStringLiteral("KOD"), {}, QStringLiteral("order by koda")};
    EXPECT_TRUE(prepareGeneralItem(*env, item).ok());
    EXPECT_EQ(QDir(env->folders.currSaveDir).entryList(QDir::Files),
              (QStringList{"kod.cas", "kod.dbf", "kod.str"}))
        << "the files that are there, none beside them";

    TestInstance target(zu::test::generalScripts());
    TestContext targetEnv(target);
    targetEnv->folders.currSaveDir = env->folders.currSaveDir;
    targetEnv->flags.pAutomatika = true;
    EXPECT_TRUE(refreshGeneralItem(*targetEnv, item).ok());
    EXPECT_EQ(
        queryRows(targetEnv.session(), QStringLiteral("select koda, naziv from zula.kod order by koda")),
        (QStringList{"A    |prvi", "B    |drugi"}));
}

} // namespace
