// Structure files read against a real dictionary: header, keys, auto column, columns, the column check,
// and what the reader refuses.
#include "generaltest.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/structure.h"

using namespace zu::palvin;
using zu::test::ScopedDialogs;
using zu::test::TestContext;
using zu::test::TestInstance;

namespace {

// One dictionary serves the whole suite, because creating an instance is the costly part; each
// test gets its own session on it and its own record of dialogs. `env` dereferences `db` while the
// fixture is being built, which works because googletest runs SetUpTestSuite before it constructs
// the first fixture.
class StructureRead : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(zu::test::generalScripts());
        // The two KT tables differ on purpose: ZULA.KT has A, B and C, USR7.KT has A alone. A
        // structure naming column B therefore passes in one schema and fails in the other, which
        // shows in which schema the check looked.
        db->run(QStringLiteral("CREATE TABLE ZULA.KT (A VARCHAR2(10), B NUMBER(5), C DATE);\n"
                               "CREATE USER USR7 IDENTIFIED BY x;\n"
                               "CREATE TABLE USR7.KT (A VARCHAR2(10));\n"));
    }
    static void TearDownTestSuite() { db.reset(); }

    // Gives the reader the three things it needs besides the text: a column check on this test's
    // session, the schema substitution and the connected user. The result is the number of
    // columns, or -1 when the column check reported something; a refused text leaves as zu::Error
    // instead.
    int read(const QString& text, Struktura& s) {
        DictionaryColumnCheck check(env.session());
        return readStructureFile(
            text, check, [this](const QString& t) { return env->scope.zamenjave(t); },
            env->connection.currUser, s);
    }

    static std::unique_ptr<TestInstance> db;
    TestContext env{*db};
    ScopedDialogs dialogs;
};
std::unique_ptr<TestInstance> StructureRead::db;

TEST_F(StructureRead, AFileAsTheEditorWritesIt) {
    Struktura s;
    // The second NAZIV line, after the blank line, must add nothing: the result is 4, and NAZIV
    // keeps width 5 instead of 40.
    const int n =
        read(QStringLiteral("TABELA=ZULA.KA060AK0\r\n"
                            "KLJUC=CODE_060 VARCHAR2\r\n"
                            "AUTO=SIFRA060 begin:naslednji:=   zula.getSequence('KA060AK0');end;\r\n"
                            "STRUKTURA\r\n"
                            "CODE_060,,VARCHAR2,10,,,,\r\n"
                            "NAZIV,U,VARCHAR2,5,,,,\r\n"
                            "STAT_060,u,char,8\r\n"
                            "DATUMIPL,U,DATE,19,0,,CODE_X,KX\r\n"
                            "\r\n"
                            "NAZIV,U,VARCHAR2,40,,,,\r\n"),
             s);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_EQ(s.tabela, QStringLiteral("ZULA.KA060AK0"));
    EXPECT_EQ(s.tableName(), QStringLiteral("KA060AK0"));
    EXPECT_EQ(s.ownerPrefix(), QStringLiteral("ZULA."));
    ASSERT_EQ(s.aKljuc.size(), 1u);
    EXPECT_EQ(s.aKljuc[0].imePolja, QStringLiteral("CODE_060"));
    EXPECT_EQ(s.aKljuc[0].tipPolja, QStringLiteral("VARCHAR2"));
    EXPECT_EQ(s.poljeAuto, QStringLiteral("SIFRA060"));
    // The first word of AUTO is the column and the rest is the expression. The whole expression is
    // upper-cased, even inside its quotes, while the three blanks after := stay as they are.
    EXPECT_EQ(s.sekAuto, QStringLiteral("BEGIN:NASLEDNJI:=   ZULA.GETSEQUENCE('KA060AK0');END;"));
    struct Expected {
        const char* name;
        bool update;
        const char* type;
        int width, decimals, position;
        const char *mKolona, *mTabela;
    };
    // The start position is the running sum of the widths, from 1: 1, 1+10=11, 11+5=16, 16+8=24.
    // Empty or absent decimals count as 0, and STAT_060 shows that a line may end after its width
    // and that the type is upper-cased.
    const Expected expected[] = {{"CODE_060", false, "VARCHAR2", 10, 0, 1, "", ""},
                                 {"NAZIV", true, "VARCHAR2", 5, 0, 11, "", ""},
                                 {"STAT_060", false, "CHAR", 8, 0, 16, "", ""}, // a lower-case "u" is no mark
                                 {"DATUMIPL", true, "DATE", 19, 0, 24, "CODE_X", "KX"}};
    // Must stop the test on a mismatch, since the loop indexes both lists by the size of the
    // expected one.
    ASSERT_EQ(s.aKolone.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const tipKolone& c = s.aKolone[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.imePolja, QString::fromLatin1(e.name));
        EXPECT_EQ(c.update, e.update) << e.name;
        EXPECT_EQ(c.tipPolja, QString::fromLatin1(e.type));
        EXPECT_EQ(c.dolzina, e.width);
        EXPECT_EQ(c.decMest, e.decimals);
        EXPECT_EQ(c.pozOd, e.position) << e.name;
        EXPECT_EQ(c.mKolona, QString::fromLatin1(e.mKolona));
        EXPECT_EQ(c.mTabela, QString::fromLatin1(e.mTabela));
    }
}

TEST_F(StructureRead, KeyListsAndTheirChecks) {
    struct Case {
        QString kljuc;
        QStringList keys; // name type
        QStringList messages;
    };
    // A trailing comma adds no key. The type is upper-cased but the name stays as typed, and the
    // column check still finds "b". A key that is missing in the table stays in the list and is
    // reported, and the keys after it are still read.
    const Case cases[] = {
        {"A VARCHAR2,B NUMBER", {"A VARCHAR2", "B NUMBER"}, {}},
        {"A VARCHAR2,", {"A VARCHAR2"}, {}},
        {"A VARCHAR2, b integer", {"A VARCHAR2", "b INTEGER"}, {}},
        // Without a blank there is no key name: the table has no usable key.
        {"A", {}, {"ZULA.KT  polje:   NE OBSTAJA!"}},
        {"A VARCHAR2,X NUMBER,B NUMBER",
         {"A VARCHAR2", "X NUMBER", "B NUMBER"},
         {"ZULA.KT  polje: X  NE OBSTAJA!"}},
    };
    for (const Case& c : cases) {
        // The fixture lives through all cases, so messages of the previous case would otherwise be
        // counted again.
        dialogs->clear();
        Struktura s;
        const int n = read(QStringLiteral("TABELA=ZULA.KT\nKLJUC=") + c.kljuc +
                               QStringLiteral("\nSTRUKTURA\nA,,VARCHAR2,10\n"),
                           s);
        QStringList keys;
        for (const tipKljuc& k : s.aKljuc)
            keys << k.imePolja + u' ' + k.tipPolja;
        EXPECT_EQ(keys, c.keys) << c.kljuc.toStdString();
        EXPECT_EQ(dialogs->texts(), c.messages) << c.kljuc.toStdString();
        // The single column A is always valid here, so a message can come from the keys only; one
        // message is enough to turn the count 1 into -1.
        EXPECT_EQ(n, c.messages.isEmpty() ? 1 : -1);
    }
}

TEST_F(StructureRead, HeaderRules) {
    Struktura s;
    // A later header line of another keyword drops the auto column; without KLJUC there are no keys.
    EXPECT_EQ(read(QStringLiteral("TABELA=ZULA.KT\nAUTO=B select max(b)+1 naslednji from "
                                  "zula.kt\nX=1\nSTRUKTURA\nA,,VARCHAR2,10\n"),
                   s),
              1);
    EXPECT_TRUE(s.poljeAuto.isEmpty());
    EXPECT_TRUE(s.sekAuto.isEmpty());
    EXPECT_TRUE(s.aKljuc.empty());

    // A table named without owner is checked in the connected user's schema.
    EXPECT_EQ(read(QStringLiteral("TABELA=KT\nSTRUKTURA\nC,U,DATE,19\n"), s), 1);
    // The same Struktura was filled with ZULA.KT just before; the empty prefix shows that nothing
    // of the earlier owner is left.
    EXPECT_EQ(s.ownerPrefix(), QString());
    EXPECT_TRUE(dialogs->texts().isEmpty());

    // The schema substitution of another installation applies to the table.
    env->scope.currUserAsZula = QStringLiteral("USR7");
    // ZULA.KT becomes USR7.KT before the check, so key A is found and column B is not. Unlike a
    // refused file, a failed column check leaves the structure filled, with the substituted table
    // name in it.
    EXPECT_EQ(
        read(QStringLiteral("TABELA=ZULA.KT\nKLJUC=A VARCHAR2\nSTRUKTURA\nA,,VARCHAR2,10\nB,,NUMBER,5\n"), s),
        -1);
    EXPECT_EQ(s.tabela, QStringLiteral("USR7.KT"));
    EXPECT_EQ(dialogs->texts(), QStringList{"USR7.KT  polje: B  NE OBSTAJA!"});
}

TEST_F(StructureRead, RefusedFilesLeaveNothing) {
    // The first four texts carry more than a plain name in the table, a key, a column and the last
    // field of a column line. The last three have bad numbers: a letter O in the width, "x" as
    // decimals and an empty width. Empty decimals are allowed, an empty width is not.
    const QString bad[] = {
        QStringLiteral("TABELA=ZULA.KT;DELETE FROM ZULA.KT\nSTRUKTURA\nA,,VARCHAR2,10\n"),
        QStringLiteral("TABELA=ZULA.KT\nKLJUC=A VARCHAR2,B--x NUMBER\nSTRUKTURA\nA,,VARCHAR2,10\n"),
        QStringLiteral("TABELA=ZULA.KT\nSTRUKTURA\nA,,VARCHAR2,10\nB FROM DUAL,,NUMBER,5\n"),
        QStringLiteral("TABELA=ZULA.KT\nSTRUKTURA\nB,U,INTEGER,5,,,A,KT WHERE 1=1\n"),
        QStringLiteral("TABELA=ZULA.KT\nSTRUKTURA\nA,,VARCHAR2,1O\n"),
        QStringLiteral("TABELA=ZULA.KT\nSTRUKTURA\nB,,NUMBER,5,x\n"),
        QStringLiteral("TABELA=ZULA.KT\nSTRUKTURA\nB,,NUMBER,,\n"),
    };
    for (const QString& text : bad) {
        Struktura s;
        // Filled beforehand so that the test sees the reader empty the structure; a fresh one
        // would be empty even if the reader never touched it.
        s.tabela = QStringLiteral("OLD");
        EXPECT_THROW(read(text, s), zu::Error) << text.toStdString();
        EXPECT_TRUE(s.empty() && s.aKolone.empty()) << text.toStdString();
    }
}

TEST(StructureFiles, TextInTheAnsiCodePageAndTheDbfBeside) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("KA060AK0.str"));
    // Saving turns each \n into \r\n.
    saveStructureText(path, QStringLiteral("TABELA=ZULA.T1\nSTRUKTURA\nNAZIV,U,VARCHAR2,40,,,,\n"));
    EXPECT_EQ(zu::test::readFileBytes(path),
              QByteArray("TABELA=ZULA.T1\r\nSTRUKTURA\r\nNAZIV,U,VARCHAR2,40,,,,\r\n"));
    // In the ANSI code page the bytes 0x8A and 0x9A are Š and š. Loading decodes them but keeps
    // \r\n, so whoever reads the text has to accept both line ends.
    zu::test::writeFileBytes(path, QByteArray("TABELA=ZULA.\x8A\x9A\r\n"));
    EXPECT_EQ(loadStructureText(path), QStringLiteral("TABELA=ZULA.Šš\r\n"));
    EXPECT_THROW(loadStructureText(path + QStringLiteral("x")), zu::Error);
    EXPECT_EQ(dbfPathOf(path), QDir(dir.path()).filePath(QStringLiteral("KA060AK0")));
    // Only the extension of the file name is removed; the dot in the folder "a.b" has to survive.
    EXPECT_EQ(dbfPathOf(QStringLiteral("/a.b/T2.mst")), QStringLiteral("/a.b/T2"));
}

} // namespace
