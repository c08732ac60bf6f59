// The structure editors' logic on a real dictionary: the proposal, the marks, the composed text.
#include "generaltest.h"
#include "palvin/general/columncheck.h"
#include "palvin/general/structureeditor.h"

using namespace zu::palvin;
using zu::test::TestContext;
using zu::test::TestInstance;

namespace {

// One text per row, nine cells in grid order: the two marks, column, type, width, decimals, null
// flag, lookup column and lookup table. An example is "+|+|CENA|NUMBER|11|2|Y||".
QStringList gridOf(const std::vector<EditorRow>& rows) {
    QStringList out;
    for (const EditorRow& r : rows)
        out << QStringList{r.pr, r.upd, r.kolona, r.tip, r.dol, r.dec, r.null, r.odvKolona, r.odvTabela}.join(
            u'|');
    return out;
}

// The instance is shared by the tests of the suite, while each test logs on with its own
// TestContext. That member dereferences db, so the suite setup must have run first. The added
// table KA070XY0 has no CODE_ column, which the key rules need as a contrast to KA060AK0.
class Editor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(zu::test::generalScripts());
        db->run(
            QStringLiteral("CREATE TABLE ZULA.KA070XY0 (SIFRA070 NUMBER(6), NAZIV VARCHAR2(20), DATUM DATE, "
                           "CENA NUMBER(10,2), KOLICINA NUMBER);\n"));
    }
    static void TearDownTestSuite() { db.reset(); }
    std::vector<DictColumn> columns(const QString& table) {
        return dictionaryColumns(env.session(), QStringLiteral("ZULA"), table);
    }

    static std::unique_ptr<TestInstance> db;
    TestContext env{*db};
};
std::unique_ptr<TestInstance> Editor::db;

TEST_F(Editor, ProposalForATableWithKeyAutoNumberAndStatus) {
    Proposal p = proposeStructure(QStringLiteral("KA060AK0"), columns(QStringLiteral("KA060AK0")), false);
    // The first mark carries a column and the second also updates it. SIFRA060 has neither because
    // the sequence block supplies it, and STAT_060 is carried but not updated.
    EXPECT_EQ(gridOf(p.rows), (QStringList{"||SIFRA060|NUMBER|6|0|N||", "+|+|CODE_060|VARCHAR2|10||N||",
                                           "+|+|NAZIV|VARCHAR2|40||Y||", "+||STAT_060|CHAR|1||Y||",
                                           "||DATUMIPL|DATE|19||Y||"}));
    EXPECT_EQ(p.keyLine, QStringLiteral("CODE_060 VARCHAR2"));
    EXPECT_EQ(p.autoColumn, QStringLiteral("SIFRA060"));
    // The list of names offered for the auto number holds the unmarked columns too, in table
    // order.
    EXPECT_EQ(p.autoNames, (QStringList{"SIFRA060", "CODE_060", "NAZIV", "STAT_060", "DATUMIPL"}));
    EXPECT_EQ(p.autoLines,
              (QStringList{"begin", ":naslednji:=", "   zula.getSequence('KA060AK0');", "end;"}));

    // In replication every column travels and the status column is updated too.
    p = proposeStructure(QStringLiteral("KA060AK0"), columns(QStringLiteral("KA060AK0")), true);
    EXPECT_EQ(gridOf(p.rows)[3], QStringLiteral("+|+|STAT_060|CHAR|1||Y||"));
    EXPECT_EQ(gridOf(p.rows)[4], QStringLiteral("+|+|DATUMIPL|DATE|19||Y||"));

    // Without a CODE_ column the first column is the key; when that is the auto-name column there is no
    // auto number. A column merely named like part of DATUMIPL is carried.
    p = proposeStructure(QStringLiteral("KA070XY0"), columns(QStringLiteral("KA070XY0")), false);
    EXPECT_EQ(p.keyLine, QStringLiteral("SIFRA070 NUMBER"));
    EXPECT_TRUE(p.autoColumn.isEmpty());
    EXPECT_TRUE(p.autoLines.isEmpty());
    // NUMBER(10,2) is listed 11 wide, one more than its precision, while NUMBER(6) stays at 6. A
    // NUMBER without precision gets 22 and an empty decimals cell.
    EXPECT_EQ(gridOf(p.rows), (QStringList{"||SIFRA070|NUMBER|6|0|Y||", "+|+|NAZIV|VARCHAR2|20||Y||",
                                           "+|+|DATUM|DATE|19||Y||", "+|+|CENA|NUMBER|11|2|Y||",
                                           "+|+|KOLICINA|NUMBER|22||Y||"}));

    // The master/detail editor: SIFRA + characters 3 to 5, DATE 10 wide.
    p = proposeMasterStructure(QStringLiteral("KA060AK0"), columns(QStringLiteral("KA060AK0")));
    // Characters 3 to 5 of KA060AK0 are 060, so SIFRA060 stays unmarked. STAT_060 is marked for
    // update here, unlike in the first proposal, and no key or auto number is proposed.
    EXPECT_EQ(gridOf(p.rows), (QStringList{"||SIFRA060|NUMBER|6|0|N||", "+|+|CODE_060|VARCHAR2|10||N||",
                                           "+|+|NAZIV|VARCHAR2|40||Y||", "+|+|STAT_060|CHAR|1||Y||",
                                           "||DATUMIPL|DATE|10||Y||"}));
    EXPECT_TRUE(p.keyLine.isEmpty() && p.autoColumn.isEmpty());
}

// The marks depend on each other: a column can be updated only if it is carried. Setting the
// second mark therefore sets the first, and clearing the first clears the second.
TEST_F(Editor, MarksFollowTheClicks) {
    EditorRow row;
    toggleMark(row, 1);
    EXPECT_EQ(row.pr + u'|' + row.upd, QStringLiteral("+|+"));
    toggleMark(row, 1);
    EXPECT_EQ(row.pr + u'|' + row.upd, QStringLiteral("+|"));
    // From "+|" this click gives "+|+", and the next one, on the first mark, clears both.
    toggleMark(row, 1);
    toggleMark(row, 0);
    EXPECT_EQ(row.pr + u'|' + row.upd, QStringLiteral("|"));
    // Setting the first mark again does not bring the second one back.
    toggleMark(row, 0);
    EXPECT_EQ(row.pr + u'|' + row.upd, QStringLiteral("+|"));
}

TEST_F(Editor, ComposedTextReadsBack) {
    Proposal p = proposeStructure(QStringLiteral("KA060AK0"), columns(QStringLiteral("KA060AK0")), false);
    // The mark is set on purpose, yet the CODE_060 line below has an empty second field where
    // NAZIV has U.
    p.rows[1].upd = QStringLiteral("+"); // a key is never updated
    p.rows[2].odvKolona = QStringLiteral("CODE_GRP");
    p.rows[2].odvTabela = QStringLiteral("GRP");
    const Composed c = composeStructure(QStringLiteral("ZULA"), QStringLiteral("KA060AK0"), {p.keyLine},
                                        p.autoColumn, p.autoLines, p.rows);
    // Rows without the first mark, SIFRA060 and DATUMIPL, get no line under STRUKTURA. The four
    // auto lines are joined without any separator, so the leading blanks of the third one are what
    // stands between := and the call.
    EXPECT_EQ(c.text, QStringLiteral("TABELA=ZULA.KA060AK0\r\n"
                                     "KLJUC=CODE_060 VARCHAR2\r\n"
                                     "AUTO=SIFRA060 begin:naslednji:=   zula.getSequence('KA060AK0');end;\r\n"
                                     "STRUKTURA\r\n"
                                     "CODE_060,,VARCHAR2,10,,,,\r\n"
                                     "NAZIV,U,VARCHAR2,40,,,CODE_GRP,GRP\r\n"
                                     "STAT_060,,CHAR,1,,,,\r\n"));
    // Collected from the lookup table cells; only NAZIV has one.
    EXPECT_EQ(c.masterTables, QStringList{"GRP"});
    ASSERT_EQ(c.columns.size(), 3u);
    EXPECT_EQ(c.columns[0].name + c.columns[0].type + QString::number(c.columns[0].width),
              QStringLiteral("CODE_060VARCHAR210"));

    Struktura s;
    DictionaryColumnCheck check(env.session());
    // The text is read back against the live dictionary, and the result is the number of columns
    // read.
    EXPECT_EQ(readStructureFile(
                  c.text, check, [](const QString& t) { return t; }, QStringLiteral("ZULA"), s),
              3);
    // The round trip restores the marks, with U as the second one, and the lookup. It does not
    // restore the null flag, which the text does not hold: CODE_060 had N before and is empty now.
    EXPECT_EQ(gridOf(rowsOfStructure(s)),
              (QStringList{"+||CODE_060|VARCHAR2|10||||", "+|+|NAZIV|VARCHAR2|40|||CODE_GRP|GRP",
                           "+||STAT_060|CHAR|1||||"}));

    // NUMBER with 0 decimals is written INTEGER, a NUMBER without a scale stays NUMBER; a width that is no
    // number stops the composition.
    std::vector<EditorRow> rows =
        proposeStructure(QStringLiteral("KA070XY0"), columns(QStringLiteral("KA070XY0")), false).rows;
    // The master form has no KLJUC or AUTO line, and SIFRA070 is left out because the proposal did
    // not mark it.
    const Composed m = composeMasterStructure(QStringLiteral("ZULA"), QStringLiteral("KA070XY0"), rows);
    EXPECT_EQ(m.text,
              QStringLiteral(
                  "TABELA=ZULA.KA070XY0\r\nSTRUKTURA\r\nNAZIV,U,VARCHAR2,20,,,,\r\nDATUM,U,DATE,19,,,,\r\n"
                  "CENA,U,NUMBER,11,,,,\r\nKOLICINA,U,NUMBER,22,,,,\r\n"));
    // Row 1 is NAZIV, which is marked and so has its width converted.
    rows[1].dol = QStringLiteral("2x");
    EXPECT_THROW(composeMasterStructure(QStringLiteral("ZULA"), QStringLiteral("KA070XY0"), rows), zu::Error);
}

} // namespace
