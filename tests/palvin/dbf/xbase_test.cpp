/*
 * Checks TXBase, its text layer XBaseText and the helper TXBaseReplacement against real files in a
 * temporary folder. A test usually makes a table through DbfDir, opens it through Opened, works on
 * it and compares what the object returns with the bytes on disk. An open table holds its file for
 * one writer, so it must be closed or leave its scope before another object opens the same file to
 * write. Errors show up as exception codes through thrownCode or, in debug mode, as dialog
 * messages caught by ScopedDialogs.
 */
#include "dbftestutil.h"
#include "palvin/dbf/dbffile.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"
#include "support/scripteddialogs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zu;
using zu::test::DbfDir;
using zu::test::le;
using zu::test::readFileBytes;
using zu::test::writeFileBytes;

namespace {

// Opens a table for the length of a scope. Its end frees the table, which posts a pending record
// and releases the file, so the inner scopes below decide when a file can be opened again.
struct Opened {
    explicit Opened(const QString& file) {
        t.setFilename(file);
        t.Open();
    }
    TXBase t;
};

// The code of the EXBaseException that f throws, or -1 when it throws none.
template <typename F> int thrownCode(F&& f) {
    try {
        f();
    } catch (const EXBaseException& e) {
        return e.code();
    }
    return -1;
}

} // namespace

// Compares the header and the 32-byte descriptors byte by byte. The rows show the rules: names are
// cut to ten letters and upper-cased, an unknown type letter becomes C, widths stop at 255 for C
// and 18 for N, and decimals are at most the width minus 2, so N5,4 becomes N5,3 and N2,1 becomes
// N2,0.
TEST(XBaseCreate, StructureLinesGiveFieldsAsWritten) {
    struct Case {
        const char* line;
        const char* name;
        char type;
        int width, decimals;
    };
    // Index 2 is the line without '='.
    const Case cases[] = {
        {"NAME=C", "NAME", 'C', 10, 0},
        {"NAME2=Cabc", "NAME2", 'C', 8, 0},
        {"20", "FIELD2", 'C', 20, 0},
        {"NAME3=X20", "NAME3", 'C', 8, 0},
        {"VERYLONGNAME12=N20,5", "VERYLONGNA", 'N', 18, 5},
        {"a=N2,1", "A", 'N', 2, 0},
        {" b = n5,4 ", "B", 'N', 5, 3},
        {"C=D", "C", 'D', 8, 0},
        {"D=M", "D", 'M', 10, 0},
        {"E=C0", "E", 'C', 1, 0},
        {"F=C300", "F", 'C', 255, 0},
        {"G=L5", "G", 'L', 1, 0},
        {"H=C12,3", "H", 'C', 12, 0},
        {"I=N7,-2", "I", 'N', 7, 0},
        {"J=N, 2", "J", 'N', 10, 2},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases)
        lines.push_back(c.line);
    DbfDir dir;
    const QString file = dir.table("s", lines);
    EXPECT_TRUE(QFile::exists(dir.path("s.DBF")));
    EXPECT_TRUE(QFile::exists(dir.path("s.DBT"))); // an M field brings its memo file

    const QByteArray b = readFileBytes(file);
    const int n = int(std::size(cases));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(std::uint8_t(b[0]), 0x83);
    EXPECT_EQ(int(b[1]), today.year() % 100);
    EXPECT_EQ(int(b[2]), today.month());
    EXPECT_EQ(int(b[3]), today.day());
    EXPECT_EQ(le(b, 4, 4), 0u);
    // Header length is 32 for the head, 32 for each of the 15 descriptors and 1 for the
    // terminator: 513.
    EXPECT_EQ(int(le(b, 8, 2)), 32 * n + 33);
    EXPECT_EQ(b.size(), 32 * n + 33); // no end-of-file byte
    EXPECT_EQ(b[32 * n + 32], '\x0D');
    int displacement = 0;
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const QByteArray d = b.mid(32 * (i + 1), 32);
        SCOPED_TRACE(c.line);
        // Built from a plain pointer, the array ends at the first zero byte and so gives the name;
        // the next check wants the rest of the 11 bytes to be zero.
        EXPECT_EQ(QByteArray(d.constData()), QByteArray(c.name));
        EXPECT_EQ(d.mid(int(strlen(c.name)), 11 - int(strlen(c.name))),
                  QByteArray(11 - int(strlen(c.name)), 0));
        EXPECT_EQ(d[11], c.type);
        // The displacement counts field widths from 0 and leaves out the deletion flag: FIELD2
        // stands at 10 + 8 = 18.
        EXPECT_EQ(int(le(d, 12, 4)), displacement);
        EXPECT_EQ(int(std::uint8_t(d[16])), c.width);
        EXPECT_EQ(int(d[17]), c.decimals);
        EXPECT_EQ(d.mid(18, 6), QByteArray(6, 0));
        EXPECT_EQ(d.mid(24, 7), QByteArray(7, '\xFF'));
        EXPECT_EQ(d[31], 0);
        displacement += c.width;
    }
    // One byte for the deletion flag comes on top: the widths add up to 375, the record to 376.
    EXPECT_EQ(int(le(b, 10, 2)), displacement + 1);

    Opened o(file);
    EXPECT_EQ(o.t.FieldCount(), n);
    EXPECT_EQ(o.t.GetFieldName(3), "FIELD2");
    EXPECT_EQ(o.t.GetFieldType(5), xbfNumber);
    EXPECT_EQ(o.t.GetFieldType(9), xbfMemo);
}

// A table without fields still opens: its records are just the deletion flag. An empty table
// stands on record 1, which is both its beginning and its end, and a read gives empty text.
TEST(XBaseCreate, EmptyListAndTheFieldLimit) {
    DbfDir dir;
    const QByteArray empty = readFileBytes(dir.table("e.dbf", {}));
    EXPECT_EQ(empty.size(), 33);
    EXPECT_EQ(empty[0], 3);
    EXPECT_EQ(le(empty, 8, 2), 33u);
    EXPECT_EQ(le(empty, 10, 2), 1u);
    Opened e(dir.path("e.dbf"));
    EXPECT_EQ(e.t.Recno(), 1);
    EXPECT_TRUE(e.t.Bof());
    EXPECT_TRUE(e.t.Eof());
    EXPECT_EQ(e.t.GetFieldByNumber(1), "");

    // 129 lines of 255 bytes: the last line is ignored, the record is longer than the old 4800-byte buffer
    // and the table works all the same.
    std::vector<std::string> lines(129, "=C255");
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = "F" + std::to_string(i) + lines[i];
    const QString wide = dir.table("wide", lines, {{"first"}});
    Opened w(wide);
    EXPECT_EQ(w.t.FieldCount(), 128);
    EXPECT_EQ(w.t.RecordLength(), 128 * 255 + 1);
    w.t.PutFieldByName("F127", "last");
    w.t.Post();
    w.t.RefreshRecord();
    EXPECT_EQ(w.t.GetFieldByName("F0"), "first");
    EXPECT_EQ(w.t.GetFieldByName("F127"), "last");
}

// A value that does not fit is stored all the same, cut to the field. An N value keeps its end and
// a C value its beginning: 12345 in N3 leaves 345, ABCDEF in C3 leaves ABC. Blanks lost in the cut
// do not count as a loss, so "   -12" in N3 is kept whole.
TEST(XBaseFields, PaddingTruncationAndDecimalPoint) {
    struct Case {
        const char* structure;
        const char* value;
        const char* stored;
        bool decimalError;
        bool whole; // the caller learns whether the field kept all of the value
    };
    // Error 21 depends on where the point lands: in N6,2 it belongs at index 6 - 2 - 1 = 3. "12.5"
    // padded to six characters has it at index 4, "12.50" at index 3.
    const Case cases[] = {
        {"F=N3", "12345", "345", false, false},   {"F=C3", "ABCDEF", "ABC", false, false},
        {"F=N4", "7", "   7", false, true},       {"F=C4", "7", "7   ", false, true},
        {"F=N6,2", "12.5", "  12.5", true, true}, {"F=N6,2", "12.50", " 12.50", false, true},
        {"F=M", "3", "         3", false, true},  {"F=D", "2020010199", "20200101", false, false},
        {"F=L", "T", "T", false, true},           {"F=C3", "AB    ", "AB ", false, true},
        {"F=N3", "   -12", "-12", false, true},   {"F=C6", "-123456", "-12345", false, false},
        {"F=C4", "", "    ", false, true},
    };
    DbfDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + " <- " + c.value);
        zu::test::ScopedDialogs dialogs;
        const QString file = dir.table("p", {c.structure}, {{}});
        Opened o(file);
        o.t.setDebugErr(true);
        EXPECT_EQ(o.t.FieldFits(1, c.value), c.whole);
        EXPECT_EQ(o.t.PutFieldByNumber(1, c.value), c.whole);
        EXPECT_EQ(dialogs->saw("ERROR:21 *"), c.decimalError);
        o.t.Close();
        // The compare starts behind the header (65 bytes for one field) and the deletion flag and
        // runs to the end of the file, so an extra byte after the record would fail too.
        EXPECT_EQ(readFileBytes(file).mid(int(le(readFileBytes(file), 8, 2)) + 1), QByteArray(c.stored));
    }
    // Outside debug mode the error is silent and the value is stored all the same.
    zu::test::ScopedDialogs dialogs;
    Opened o(dir.table("q", {"F=N6,2"}, {{}}));
    o.t.PutFieldByNumber(1, "12.5");
    EXPECT_EQ(o.t.GetFieldByNumber(1), "  12.5");
    EXPECT_TRUE(dialogs->calls().empty());

    // A file from elsewhere with as many decimals as the field is wide has no place for the point.
    QByteArray foreign = readFileBytes(dir.table("wide_dec", {"F=N3"}, {{}}));
    // Byte 17 of the first descriptor, which begins at 32, holds the decimals. It is patched
    // because DBFCreate lowers decimals that do not fit the width; here the point would belong at
    // 3 - 3 - 1 = -1.
    foreign[32 + 17] = 3;
    writeFileBytes(dir.path("wide_dec.DBF"), foreign);
    Opened w(dir.path("wide_dec.DBF"));
    w.t.setDebugErr(true);
    w.t.PutFieldByNumber(1, ".50");
    EXPECT_TRUE(dialogs->saw("ERROR:21 *"));
    EXPECT_EQ(w.t.GetFieldByNumber(1), ".50");
}

// Reads take off blanks and tabs at the end; leading ones stay, as in the right-aligned "    42".
// A name ends at its first blank, and one that begins with a lower-case letter is matched as upper
// case. Unknown names and numbers outside 1 to 3 give a neutral value, and a put to them leaves
// the record unmodified.
TEST(XBaseFields, ReadsTrimTheEndAndBadNamesAreSilent) {
    DbfDir dir;
    Opened o(dir.table("r", {"SIFRA=N6", "NAZIV=C10", "X=C3"}, {{"42", "  ab\t", ""}}));
    zu::test::ScopedDialogs dialogs;
    EXPECT_EQ(o.t.GetFieldByName("SIFRA"), "    42");
    EXPECT_EQ(o.t.FieldByName("sifra"), "    42");
    EXPECT_EQ(o.t.GetFieldStr("NAZIV  trailing words"), "  ab");
    EXPECT_EQ(o.t.GetFieldByName("Sifra"), ""); // upper case first letter: compared as written
    EXPECT_EQ(o.t.GetFieldInt("SIFRA"), 42);
    EXPECT_EQ(o.t.GetFieldByNumber(0), "");
    EXPECT_EQ(o.t.GetFieldByNumber(4), "");
    EXPECT_EQ(o.t.GetFieldName(9), "");
    EXPECT_EQ(o.t.GetFieldType(9), xbfUnknown);
    EXPECT_EQ(o.t.GetFieldTypeChar(0), ' ');
    EXPECT_EQ(o.t.GetFieldSize(9), 0);
    EXPECT_EQ(o.t.GetFieldDecimals(9), 0);
    o.t.PutFieldByName("NOPE", "x");
    o.t.PutFieldByNumber(7, "x");
    EXPECT_FALSE(o.t.Modified());
    EXPECT_TRUE(dialogs->calls().empty());

    // In debug mode the same calls go to the message dialog, with the code, the message and the file.
    o.t.setDebugErr(true);
    o.t.GetFieldByNumber(4);
    o.t.GetFieldByName("NOPE");
    const QStringList texts = dialogs->texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0],
              "ERROR:12 *\nGetFieldByNumber: Bad FIELD number   # 4\n on File " + dir.path("r.DBF"));
    EXPECT_TRUE(dialogs->saw("ERROR:10 *"));
    EXPECT_TRUE(dialogs->saw("GetFieldByName  : FIELD NOT Found "));
}

// Numbers are rounded to the field's decimals, or to the 2 or 5 of the 2D and 5D calls: 3.14159 in
// N10,3 becomes 3.142. A result that rounds to zero loses its minus sign. Text that is not a
// number as a whole, such as 12,5 with a comma, reads as 0 and not as 12.
TEST(XBaseFields, NumbersAndDatesIgnoreTheLocale) {
    DbfDir dir;
    Opened o(dir.table("n", {"A=N10,3", "B=N12", "C=C12", "D=D"}, {{}}));
    o.t.UpdFieldNum("A", 3.14159);
    EXPECT_EQ(o.t.GetFieldByName("A"), "     3.142");
    EXPECT_DOUBLE_EQ(o.t.GetFieldNum("A"), 3.142);
    o.t.UpdFieldNum2D("B", -0.001);
    EXPECT_EQ(o.t.GetFieldByName("B"), "        0.00");
    o.t.UpdFieldNum5D("C", 2.5);
    EXPECT_EQ(o.t.GetFieldByName("C"), "2.50000");
    o.t.UpdFieldNum("NONE", 1.0); // not found: nothing stored
    o.t.UpdFieldInt("B", -1234567);
    EXPECT_EQ(o.t.GetFieldInt("B"), -1234567);
    o.t.PutFieldByName("C", std::int64_t(77));
    EXPECT_EQ(o.t.GetFieldInt("C"), 77);
    o.t.PutFieldByName("C", "12,5");
    EXPECT_EQ(o.t.GetFieldNum("C"), 0.0);
    EXPECT_EQ(o.t.GetFieldInt("C"), 0);

    struct DateCase {
        const char* format;
        const char* typed;
        const char* stored;
        const char* shown;
    };
    // Dates are stored as YYYYMMDD and shown in the set format. An empty day or month counts as 1,
    // parts too large are lowered to 31, 12 or 9999, a two-digit year gets no century, and text
    // after the year is dropped. Blank input empties the field, which then shows just the two
    // separators.
    const DateCase dates[] = {
        {"DD.MM.YYYY", "5.3.2021", "20210305", "05.03.2021"},
        {"DD.MM.YYYY", "1.2.20", "00200201", "01.02.0020"},
        {"DD.MM.YYYY", "1..2020", "20200101", "01.01.2020"},
        {"DD.MM.YYYY", "x7.12.1999 10:11:12", "19991207", "07.12.1999"},
        {"DD.MM.YYYY", "40.13.123456", "99991231", "31.12.9999"},
        {"DD.MM.YYYY", "  ", "", ".."},
        {"MM/DD/YYYY", "12/24/2001", "20011224", "12/24/2001"},
        {"yyyy-mm-dd", "2001-02-03", "20010203", "2001-02-03"},
    };
    for (const DateCase& d : dates) {
        SCOPED_TRACE(d.typed);
        const QString format = QString::fromLatin1(d.format);
        // The separator comes from the format: its third character, or the fifth when the third is
        // a letter, as in yyyy-mm-dd.
        o.t.setShortDateFormat(
            format, char(format.at(2).isLetter() ? format.at(4).toLatin1() : format.at(2).toLatin1()));
        o.t.UpdFieldDat("D", d.typed);
        EXPECT_EQ(o.t.GetFieldByName("D"), d.stored);
        EXPECT_EQ(o.t.GetFieldDat("D"), d.shown);
    }
    // A comma given as separator is shown as a slash.
    o.t.setShortDateFormat("DD.MM.YYYY", ',');
    o.t.PutFieldByName("D", "20200105");
    EXPECT_EQ(o.t.GetFieldDat("D"), "05/01/2020");
}

// GotoEOF goes to the last record, not behind it; Eof becomes true one place further, at
// RecordCount + 1. A target beyond that is brought back to it, so 15 of 10 becomes 11, and a
// negative target leaves the position alone. Neither reports an error.
TEST(XBaseNavigation, MovesPastTheEndAndToTheLastRecord) {
    DbfDir dir;
    std::vector<std::vector<std::string>> records;
    for (int i = 1; i <= 10; ++i)
        records.push_back({std::to_string(i)});
    Opened o(dir.table("nav", {"N=N3"}, records));
    zu::test::ScopedDialogs dialogs;
    EXPECT_EQ(o.t.Recno(), 1);
    EXPECT_EQ(o.t.GetFieldInt("N"), 1);
    o.t.GotoEOF();
    EXPECT_EQ(o.t.Recno(), 10);
    EXPECT_TRUE(o.t.LastRec());
    EXPECT_FALSE(o.t.Eof());
    o.t.GotoRecord(15);
    EXPECT_EQ(o.t.Recno(), 11);
    EXPECT_TRUE(o.t.Eof());
    EXPECT_EQ(o.t.GetFieldByName("N"), "");
    o.t.GotoRecord(-3);
    EXPECT_EQ(o.t.Recno(), 11);
    EXPECT_TRUE(dialogs->calls().empty());

    // Backwards through the read-ahead.
    std::string seen;
    // Bof is already true on record 1, so the loop stops there and 1 is missing from the text. The
    // part below then works on record 1.
    for (o.t.GotoEOF(); !o.t.Bof(); o.t.GotoPrev())
        seen += std::to_string(o.t.GetFieldInt("N")) + ",";
    EXPECT_EQ(seen, "10,9,8,7,6,5,4,3,2,");

    bool allow = false;
    int asked = 0;
    // OnChanging can refuse a move and is asked even when the target is the current record, so
    // both GotoRecord calls below count and asked ends at 2.
    o.t.OnChanging = [&](TXBase&, bool& allowed) {
        ++asked;
        allowed = allow;
    };
    o.t.PutFieldByName("N", "99");
    o.t.GotoRecord(5); // refused, but the record is posted first
    EXPECT_EQ(o.t.Recno(), 1);
    EXPECT_FALSE(o.t.Modified());
    allow = true;
    o.t.GotoRecord(1);
    EXPECT_EQ(o.t.GetFieldInt("N"), 99);
    EXPECT_EQ(asked, 2);
}

// Seek returns the record number or -1. With false it tests the current record first and then goes
// forward: after both A records the table stands on 3, and the search for B must return that
// record, not skip it. With true it starts from the top, even from past the end. A failed search
// leaves the table at Eof.
TEST(XBaseNavigation, SeekIsForwardOnly) {
    DbfDir dir;
    // A detail table sorted by its master key.
    Opened o(
        dir.table("det", {"M=C3", "D=N3"}, {{"A", "1"}, {"A", "2"}, {"B", "3"}, {"C", "4"}, {"C", "5"}}));
    o.t.setSearchField("M");
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "with OnChanging" : "without events");
        int moves = 0;
        // The handler does not set its bool and the moves still go through, so it arrives as true.
        // Both passes must find the same records.
        o.t.OnChanging = watched ? TXBase::ChangeEvent([&](TXBase&, bool&) { ++moves; }) : nullptr;
        o.t.GotoBOF();
        EXPECT_EQ(o.t.Seek("A", false), 1); // record 1 is tested first
        std::string details;
        for (const char* master : {"A", "B", "C"}) {
            ASSERT_GT(o.t.Seek(master, false), 0) << master;
            while (!o.t.Eof() && o.t.GetFieldByName("M") == master) {
                details += o.t.GetFieldByName("D").back();
                o.t.GotoNext();
            }
        }
        EXPECT_EQ(details, "12345");
        o.t.GotoBOF();
        EXPECT_EQ(o.t.Seek("X", false), -1);
        EXPECT_TRUE(o.t.Eof());
        EXPECT_EQ(o.t.Seek("A", false), -1); // never goes back
        EXPECT_EQ(o.t.Seek("C", true), 4);
        EXPECT_EQ(o.t.GetFieldByName("D"), "  4");
        o.t.GotoRecord(0);
        EXPECT_EQ(o.t.Seek("A", false), 1); // before the first record: starts with record 1
        EXPECT_EQ(moves > 0, watched);
    }
    o.t.OnChanging = nullptr;
    // A modified record is posted by the first move of the search.
    o.t.GotoBOF();
    o.t.PutFieldByName("D", "9");
    EXPECT_EQ(o.t.Seek("B", false), 3);
    o.t.GotoBOF();
    EXPECT_EQ(o.t.GetFieldByName("D"), "  9");
}

// One C5 field gives a header of 65 bytes and records of 6, so record 2 begins at 71 and its
// value, after the deletion flag, at 72. Insert puts a blank record on disk and raises the count
// at once; the value waits in the buffer until Post, a move, another Insert or Close.
TEST(XBaseRecords, InsertKeepsTheValueInTheBufferUntilPost) {
    DbfDir dir;
    const QString file = dir.table("ins", {"A=C5"}, {{"one"}});
    Opened o(file);
    int appended = 0;
    o.t.OnAppended = [&](TXBase& t) {
        ++appended;
        EXPECT_EQ(t.Recno(), t.RecordCount());
    };
    o.t.Insert();
    o.t.PutFieldByName("A", "two");
    EXPECT_EQ(o.t.GetFieldByName("A"), "two");
    QByteArray disk = readFileBytes(file);
    EXPECT_EQ(le(disk, 4, 4), 2u); // the count is on disk at once
    EXPECT_EQ(disk.mid(65 + 6 + 1, 5), QByteArray("     "));
    o.t.Post();
    disk = readFileBytes(file);
    EXPECT_EQ(disk.mid(65 + 6 + 1, 5), QByteArray("two  "));
    EXPECT_EQ(appended, 1);

    // A filled record is not lost when the next one is appended without a Post.
    o.t.Insert();
    o.t.PutFieldByName("A", "three");
    o.t.Insert();
    o.t.PutFieldByName("A", "four");
    o.t.Close();
    Opened r(file);
    std::string all;
    for (; !r.t.Eof(); r.t.GotoNext())
        all += r.t.GetFieldByName("A") + ",";
    EXPECT_EQ(all, "one,two,three,four,");
}

TEST(XBaseRecords, FreeingAnOpenTablePostsItsRecord) {
    DbfDir dir;
    const QString file = dir.table("free", {"A=C5"});
    {
        // No Post and no Close: the destructor at the end of this scope has to write the value.
        // The scope must also end before the file is opened again.
        TXBase t;
        t.setFilename(file);
        t.Open();
        t.AppendBlank();
        t.PutFieldByName("A", "kept");
    }
    Opened o(file);
    EXPECT_EQ(o.t.GetFieldByName("A"), "kept");
}

// OnDeleting can refuse the mark, and the record then stays live. DBFCopyFile takes a count, with
// 0 for no limit, and a flag for taking deleted records along with their marks. Of six records 1,
// 3 and 4 are marked, so a copy without them holds 2, 5 and 6.
TEST(XBaseRecords, DeletePackZapAndCopy) {
    DbfDir dir;
    std::vector<std::vector<std::string>> records;
    for (int i = 1; i <= 6; ++i)
        records.push_back({std::to_string(i)});
    const QString file = dir.table("pk", {"N=N2"}, records);
    Opened o(file);
    bool allowDelete = false;
    o.t.OnDeleting = [&](TXBase&, bool& allowed) { allowed = allowDelete; };
    o.t.setDeleted(true);
    EXPECT_FALSE(o.t.Deleted());
    allowDelete = true;
    for (int r : {1, 3, 4}) {
        o.t.GotoRecord(r);
        o.t.setDeleted(true);
        EXPECT_TRUE(o.t.Deleted());
    }
    o.t.GotoBOF();

    ASSERT_TRUE(o.t.DBFCopyFile(dir.path("live.dbf"), 0, false));
    ASSERT_TRUE(o.t.DBFCopyFile(dir.path("all.dbf"), 0, true));
    ASSERT_TRUE(o.t.DBFCopyFile(dir.path("two.dbf"), 2, true));
    // Lists a table's records as text, a star before each deleted one. It opens the file as a
    // writer, so the table under test must be closed before its own file is listed.
    const auto values = [&](const QString& f) {
        Opened c(f);
        std::string s;
        for (; !c.t.Eof(); c.t.GotoNext())
            s += (c.t.Deleted() ? "*" : "") + std::to_string(c.t.GetFieldInt("N")) + ",";
        return s;
    };
    EXPECT_EQ(values(dir.path("live.dbf")), "2,5,6,");
    EXPECT_EQ(values(dir.path("all.dbf")), "*1,2,*3,*4,5,6,");
    EXPECT_EQ(values(dir.path("two.dbf")), "*1,2,");

    // The result is the count before packing, not the 3 records left, and afterwards the table
    // stands on no record.
    EXPECT_EQ(o.t.DBFPack(), 6);
    EXPECT_EQ(o.t.Recno(), 0);
    EXPECT_EQ(o.t.RecordCount(), 3);
    o.t.Close();
    EXPECT_EQ(values(file), "2,5,6,");
    EXPECT_EQ(le(readFileBytes(file), 4, 4), 3u);

    Opened z(file);
    EXPECT_TRUE(z.t.DBFZap(2)); // a positive count keeps that many records
    EXPECT_EQ(z.t.RecordCount(), 2);
    // The file is really cut: 33 + 32 bytes of header and two records of 3 bytes, 71 in all.
    EXPECT_EQ(readFileBytes(file).size(), 33 + 32 + 2 * 3);
    EXPECT_TRUE(z.t.DBFZap(0));
    EXPECT_EQ(z.t.RecordCount(), 0);
    EXPECT_EQ(z.t.Recno(), 1);
    EXPECT_TRUE(z.t.Eof());
    z.t.AppendBlank();
    z.t.PutFieldByName("N", "8");
    z.t.Close();
    EXPECT_EQ(values(file), "8,");
    EXPECT_EQ(readFileBytes(file).size(), 33 + 32 + 3);
}

// The plain lines are in the form DBFCreate takes, with width and decimals written out even for
// types that have none. The fixed form pads the name to 10 characters and both numbers to 3
// digits.
TEST(XBaseStructure, ExtractAndCopyStructure) {
    DbfDir dir;
    Opened o(dir.table("st", {"SIFRA=N6", "CENA=N10,2", "NAZIV=C30", "DAT=D"}));
    std::vector<std::string> plain, fixed;
    ASSERT_TRUE(o.t.DBFExtractStruct(plain, false));
    ASSERT_TRUE(o.t.DBFExtractStruct(fixed, true));
    EXPECT_EQ(plain, (std::vector<std::string>{"SIFRA=N6,0", "CENA=N10,2", "NAZIV=C30,0", "DAT=D8,0"}));
    EXPECT_EQ(fixed[0], "SIFRA     =N006,000");
    EXPECT_EQ(fixed[1], "CENA      =N010,002");
    ASSERT_TRUE(o.t.DBFCopyStruct(dir.path("copy")));
    Opened c(dir.path("copy.DBF"));
    std::vector<std::string> copied;
    c.t.DBFExtractStruct(copied, false);
    EXPECT_EQ(copied, plain);
    o.t.Close();
    EXPECT_FALSE(o.t.DBFExtractStruct(plain, false));
}

// Blanks around a name go, an empty one becomes WORK, and .DBF is added when the last part of the
// path has no extension. The last case has a dot in a folder name, which must not count as one.
TEST(XBaseNames, StandardDBFName) {
    const std::pair<QString, QString> cases[] = {
        {"", "WORK.DBF"},
        {"   ", "WORK.DBF"},
        {" KA900REP ", "KA900REP.DBF"},
        {"/data/save/KA900REP", "/data/save/KA900REP.DBF"},
        {"c:\\save\\KA900REP", "c:\\save\\KA900REP.DBF"},
        {"x.txt", "x.txt"},
        {"/home/u/.palvin/SKS", "/home/u/.palvin/SKS.DBF"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TXBase::StandardDBFName(in), out) << in.toStdString();
    TXBase t;
    EXPECT_EQ(t.Filename(), "");
    t.setFilename("");
    EXPECT_EQ(t.Filename(), "WORK.DBF");
}

// Names as the Windows installations write them: backslashes, and letter case that differs from the disk.
TEST(XBaseNames, WindowsNamesFindTheirFiles) {
#ifndef _WIN32
    DbfDir dir;
    QString windowsName = dir.path("Ka900rep");
    // Outside Windows a backslash is an ordinary character in a file name, so the table lands in
    // the folder only when the name is converted first.
    windowsName.replace(u'/', u'\\');
    ASSERT_TRUE(TXBase().DBFCreate(windowsName, {"A=C3", "T=M"}));
    EXPECT_TRUE(QFile::exists(dir.path("Ka900rep.DBF")));
    EXPECT_TRUE(QFile::exists(dir.path("Ka900rep.DBT")));
    Opened o(dir.path("KA900REP"));
    EXPECT_TRUE(o.t.Active());
    EXPECT_EQ(o.t.MemoFileName(), dir.path("Ka900rep.DBT"));
#endif
}

// Codes met here: 50 for work on a closed table, 54 for writing through a read-only one, 60 for a
// missing file and 61 for a file that another writer holds. Closing a closed table and opening an
// open one raise nothing.
TEST(XBaseErrors, ClosedMissingAndOpenTables) {
    DbfDir dir;
    const QString file = dir.table("err", {"A=C1"}, {{"x"}});
    TXBase t;
    t.setFilename(dir.path("missing"));
    try {
        t.Open();
        FAIL() << "no exception";
    } catch (const EXBaseException& e) {
        EXPECT_EQ(e.code(), 60);
        EXPECT_EQ(e.message(), "ERROR:60 *\nDBF FILE NOT EXISTING ; OPEN impossible \n on File " +
                                   dir.path("missing.DBF"));
    }
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(thrownCode([&] { t.GotoNext(); }), 50);
    EXPECT_EQ(thrownCode([&] { t.AppendBlank(); }), 50);
    EXPECT_EQ(thrownCode([&] { t.DBFZap(0); }), 50);
    EXPECT_EQ(thrownCode([&] { t.RefreshRecord(); }), 50);
    EXPECT_EQ(thrownCode([&] { t.Close(); }), -1); // error 20 is silent

    t.setFilename(file);
    t.Open();
    EXPECT_EQ(thrownCode([&] { t.Open(); }), -1); // error 0 is silent
    // The name of an open table does not change; the call is ignored.
    t.setFilename(dir.path("other"));
    EXPECT_EQ(t.Filename(), file);

    // One writer at a time: a second table object on the same file is refused.
    TXBase second;
    second.setFilename(file);
    EXPECT_EQ(thrownCode([&] { second.Open(); }), 61);
    EXPECT_FALSE(TXBase().DBFCreate(file, {"B=C2"})); // nor may it be replaced while open
    // Reading is allowed beside the writer, and writing through a read-only table fails.
    second.setReadOnly(true);
    second.Open();
    EXPECT_EQ(second.GetFieldByName("A"), "x");
    // The put changes just the buffer, so the refusal comes at Post.
    second.PutFieldByName("A", "y");
    EXPECT_EQ(thrownCode([&] { second.Post(); }), 54);
    t.Close();

    // Debug mode: the message instead of the exception, and the table stays closed.
    zu::test::ScopedDialogs dialogs;
    TXBase d;
    d.setDebugErr(true);
    d.setFilename(dir.path("missing"));
    d.Open();
    EXPECT_FALSE(d.Active());
    EXPECT_TRUE(dialogs->saw("ERROR:60 *"));
}

// The good table is 113 bytes: a header of 32 + 2 * 32 + 1 = 97 and two records of 1 + 4 + 3 = 8.
// Damage to the header is refused by Open with its own code; a record that is not there in full
// shows up as 53 when it is read.
TEST(XBaseErrors, BrokenFilesAreRefusedWithoutHarm) {
    DbfDir dir;
    const QString good = dir.table("good", {"A=C4", "B=N3"}, {{"abcd", "1"}, {"efgh", "2"}});
    const QByteArray bytes = readFileBytes(good);
    // Overwrites successive bytes from at on in a copy, so bytes stays good for the next case.
    // Numbers are given low byte first: {40, 0} is 40.
    const auto patched = [&](int at, std::initializer_list<std::uint8_t> values) {
        QByteArray b = bytes;
        for (std::uint8_t v : values)
            b[at++] = char(v);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray content;
        int openCode; // -1: opens
        int readCode; // when it opens: the code of walking every record
    };
    // Offset 4 is the record count, 8 the header length, 10 the record length, and 32 + 64 = 96
    // the terminator after two descriptors. A count of 200 opens and fails later, while counts
    // near the largest int are refused at once. readCode matters where openCode is -1.
    const Case cases[] = {
        {"empty file", QByteArray(), 51, 0},
        {"header cut short", bytes.left(20), 51, 0},
        {"descriptors cut short", bytes.left(50), 56, 0},
        {"no terminator", patched(32 + 64, {'X'}), 56, 0},
        {"header length too small", patched(8, {40, 0}), 56, 0},
        {"header length too large", patched(8, {0xFF, 0x7F}), 53, 0},
        {"record length too small", patched(10, {4, 0}), 57, 0},
        {"record count lies", patched(4, {200, 0, 0, 0}), -1, 53},
        {"record count far too large", patched(4, {0xFF, 0xFF, 0xFF, 0xFF}), 57, 0},
        {"record count of the largest int", patched(4, {0xFF, 0xFF, 0xFF, 0x7F}), 57, 0},
        {"record count one below the largest int", patched(4, {0xFE, 0xFF, 0xFF, 0x7F}), 57, 0},
        {"last record cut short", bytes.left(bytes.size() - 2), -1, 53},
        {"memo version without memo file", patched(0, {0x83}), 58, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.path("bad.dbf");
        writeFileBytes(file, c.content);
        TXBase t;
        t.setFilename(file);
        const int code = thrownCode([&] { t.Open(); });
        EXPECT_EQ(code, c.openCode);
        if (code < 0) {
            EXPECT_EQ(thrownCode([&] {
                          for (; !t.Eof(); t.GotoNext())
                              for (int f = 1; f <= t.FieldCount(); ++f)
                                  t.GetFieldByNumber(f);
                      }),
                      c.readCode);
            t.Close();
        } else {
            EXPECT_FALSE(t.Active());
        }
        EXPECT_EQ(readFileBytes(file), c.content); // nothing written
    }
}

// A header claiming the most records a table may hold: moves past the end stay in range, an append is
// refused and nothing is written.
TEST(XBaseErrors, TheLargestRecordCountMovesButTakesNoAppend) {
    DbfDir dir;
    const QString file = dir.table("big", {"A=C4"}, {{"abcd"}});
    QByteArray bytes = readFileBytes(file);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((TXBase::MaxRecords >> (8 * i)) & 0xFF);
    writeFileBytes(file, bytes);
    {
        Opened o(file);
        EXPECT_EQ(std::uint32_t(o.t.RecordCount()), TXBase::MaxRecords);
        EXPECT_EQ(o.t.GetFieldByNumber(1), "abcd");
        // RecordCount + 1 is the place past the end, and another GotoNext from there must not
        // count further.
        o.t.GotoRecord(o.t.RecordCount() + 1);
        o.t.GotoNext();
        EXPECT_TRUE(o.t.Eof());
        EXPECT_EQ(o.t.Recno(), o.t.RecordCount() + 1);
        EXPECT_EQ(thrownCode([&] { o.t.AppendBlank(); }), 55);
        EXPECT_EQ(std::uint32_t(o.t.RecordCount()), TXBase::MaxRecords);
    }
    EXPECT_EQ(readFileBytes(file), bytes);
}

// A new version of a table is written beside it and replaces it, memo file and all, only on Commit;
// without Commit, or when the move fails, the old files stay as they were and no passing file is left.
TEST(XBaseReplace, TheNewTableReplacesTheOldOnlyOnCommit) {
    DbfDir dir;
    const auto fill = [](const QString& file, const std::string& memo) {
        Opened o(file);
        o.t.AppendBlank();
        o.t.PutFieldByNumber(1, "x");
        o.t.UpdateMemoData(2, memo);
    };
    const auto files = [&dir] {
        return QDir(dir.path(QString()))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    fill(dir.table("t.dbf", {"A=C4", "B=M"}), "old");
    const QByteArray oldTable = readFileBytes(dir.path("t.dbf")), oldMemo = readFileBytes(dir.path("t.DBT"));

    const auto replacement = [&](const QString& name, bool commit) {
        const qsizetype before = files().size();
        TXBaseReplacement r(name);
        TXBase t;
        EXPECT_TRUE(t.DBFCreate(r.FileName(), {"A=C4", "B=M"}));
        fill(r.FileName(), "new");
        EXPECT_EQ(files().size(), before + 2) << "the passing table and memo file lie beside the old ones";
        // Old and new table files have the same bytes, since each holds one record x that points
        // to memo block 1. This check therefore holds in later calls too, and the memo text is
        // what tells the versions apart.
        EXPECT_EQ(readFileBytes(dir.path("t.dbf")), oldTable);
        if (commit) r.Commit();
        return r.TargetName();
    };
    replacement(dir.path("T"), false);
    EXPECT_EQ(files(), (QStringList{"t.DBT", "t.dbf"}));
    EXPECT_EQ(readFileBytes(dir.path("t.dbf")), oldTable);
    EXPECT_EQ(readFileBytes(dir.path("t.DBT")), oldMemo);

    // Found without regard to letter case, and replaced with its memo file.
    EXPECT_EQ(replacement(dir.path("T"), true), dir.path("t.dbf"));
    EXPECT_EQ(files(), (QStringList{"t.DBT", "t.dbf"}));
    Opened o(dir.path("t.dbf"));
    EXPECT_EQ(o.t.RecordCount(), 1);
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("B")), "new");
    o.t.Close();

    // A move that fails (a folder stands where the table would go): error 63, the old memo file is back.
    ASSERT_TRUE(QDir(dir.path(QString())).mkdir(QStringLiteral("d.DBF")));
    writeFileBytes(dir.path("d.DBT"), oldMemo);
    // Commit throws out of the lambda, so r is destroyed with its work unfinished and must still
    // clear its passing files, as the file list below shows.
    EXPECT_EQ(thrownCode([&] { replacement(dir.path("d.DBF"), true); }), 63);
    EXPECT_EQ(readFileBytes(dir.path("d.DBT")), oldMemo);
    EXPECT_EQ(files(), (QStringList{"d.DBF", "d.DBT", "t.DBT", "t.dbf"}));
}

// The constructor of TXBaseReplacement does the removing and makes no file yet, so the list
// afterwards holds just what it spared: a table in use, a table too new, a memo file without its
// table, and a name outside the pattern. An old table goes together with the memo file of its
// name.
TEST(XBaseReplace, PassingFilesLeftByAKilledRunAreRemovedByTheNextOne) {
    DbfDir dir;
    dir.table("t.dbf", {"A=C4"});
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-300);
    const auto leave = [&dir](const char* name, const QDateTime& modified) {
        QFile f(dir.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left behind");
        f.flush(); // else closing writes it and the time is now
        if (modified.isValid()) {
            ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    };
    leave("~ZU0000abcd.DBF", longAgo); // a killed run's table ...
    leave("~ZU0000abcd.DBT", longAgo); // ... and its memo file
    leave("~ZU1111abcd.DBF", longAgo); // another run is still filling it
    leave("~ZU2222abcd.DBF", {});      // made a moment ago
    leave("~ZU3333abcd.DBT", longAgo); // an old memo file set aside: maybe the only copy left
    leave("~ZUnot-ours.DBF", longAgo);
    DbfFile inUse;
    ASSERT_TRUE(inUse.open(dir.path("~ZU1111abcd.DBF"), DbfFile::Mode::ReadWrite));

    TXBaseReplacement r(dir.path("t.dbf"));
    const QStringList left =
        QDir(dir.path(QString())).entryList({QStringLiteral("~ZU*")}, QDir::Files, QDir::Name);
    EXPECT_EQ(left,
              (QStringList{"~ZU1111abcd.DBF", "~ZU2222abcd.DBF", "~ZU3333abcd.DBT", "~ZUnot-ours.DBF"}));
}

// The first four bytes of a memo file name the next free block. Block 0 is the header, so a new
// file of 512 bytes says 1. The long text takes blocks 1 and 2, the second text block 3, and the
// number then stands at 4. The table's field holds the first block of its text.
TEST(XBaseMemo, MemoFileIsCreatedWrittenAndFoundInAnyCase) {
    DbfDir dir;
    const QString file = dir.table("Ka900rep.dbf", {"ID=N4", "TEXT=M"});
    const QByteArray header = readFileBytes(dir.path("Ka900rep.DBT"));
    ASSERT_EQ(header.size(), 512);
    EXPECT_EQ(le(header, 0, 4), 1u);

    const std::string longText = std::string(700, 'x') + "\r\nend";
    {
        Opened o(file);
        EXPECT_EQ(o.t.MemoFileName(), dir.path("Ka900rep.DBT"));
        o.t.AppendBlank();
        o.t.PutFieldByName("ID", "1");
        o.t.UpdateMemoData(2, longText);
        EXPECT_EQ(o.t.GetFieldByName("TEXT"), "         1");
        o.t.AppendBlank();
        o.t.UpdateMemoData(2, "second\x8D\x0A");
        EXPECT_EQ(o.t.GetFieldInt("TEXT"), 3); // 704 bytes and the end mark take two blocks
        EXPECT_EQ(le(readFileBytes(dir.path("Ka900rep.DBT")), 0, 4), 4u); // on disk at once
        o.t.AppendBlank();                                                // no memo
    }
    // Files made on Windows: the memo file's name differs in letter case.
    ASSERT_TRUE(QFile::rename(dir.path("Ka900rep.DBT"), dir.path("KA900REP.DBT")));
    Opened o(file);
    EXPECT_EQ(o.t.MemoFileName(), dir.path("KA900REP.DBT"));
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), longText);
    o.t.GotoNext();
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), "second\r\n");
    o.t.GotoNext();
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), ""); // empty field: block 0 is no text
    zu::test::ScopedDialogs dialogs;
    EXPECT_EQ(o.t.GetMemoData(999), ""); // past the end: error 16, silent
    EXPECT_TRUE(dialogs->calls().empty());

    XBaseText text(o.t);
    EXPECT_EQ(text.memo("TEXT"), "");
    o.t.GotoBOF();
    EXPECT_EQ(text.memo("TEXT"), QString::fromStdString(longText));
    EXPECT_EQ(text.memo("ID"), "   1");

    // A copy takes its memo file along.
    ASSERT_TRUE(o.t.DBFCopyFile(dir.path("copy"), 0, false));
    Opened c(dir.path("copy.DBF"));
    EXPECT_EQ(c.t.GetMemoData(c.t.GetFieldInt("TEXT")), longText);
}

// A memo file cut short: the viewer shows what is there, a transfer takes only whole texts (a text cut
// inside, or a block past the end, is refused) and an empty field after such a one is still empty.
TEST(XBaseMemo, ATransferTakesOnlyTextsTheMemoFileHoldsWhole) {
    DbfDir dir;
    const QString file = dir.table("cut", {"TEXT=M"});
    const std::string longText(700, 'x');
    {
        Opened o(file);
        for (const std::string& memo :
             {std::string("first"), longText, std::string("third"), std::string()}) {
            o.t.AppendBlank();
            if (!memo.empty()) o.t.UpdateMemoData(1, memo);
            o.t.Post();
        }
    }
    // Blocks: the header, "first", the long text (two), "third"; the cut ends inside the long text.
    ASSERT_TRUE(QFile::resize(dir.path("cut.DBT"), 2 * 512 + 100));
    // 2 * 512 + 100 = 1124 bytes are left: block 2 begins at 1024, so 100 characters of the long
    // text survive, and block 4 with "third" lies past the end.
    Opened o(file);
    XBaseText text(o.t);
    const struct {
        const char* shown;
        bool whole;
    } records[] = {{"first", true}, {"", false}, {"", false}, {"", true}};
    for (const auto& r : records) {
        const int n = o.t.Recno();
        if (r.whole) {
            EXPECT_EQ(text.wholeMemo(1), QString::fromLatin1(r.shown)) << "record " << n;
        } else {
            EXPECT_THROW(text.wholeMemo(1), zu::Error) << "record " << n;
        }
        if (n != 2) {
            EXPECT_EQ(text.memo(1), QString::fromLatin1(r.shown)) << "record " << n;
        }
        o.t.GotoNext();
    }
    o.t.GotoRecord(2);
    EXPECT_EQ(text.memo(1), QString(100, u'x')) << "the viewer shows the part that is there";
}

// A lone 0x8D is the letter "Ť" of Windows-1250; only the soft line end 0x8D 0x0A reads as CR LF.
TEST(XBaseMemo, SoftLineEndsOnlyBeforeALineFeed) {
    DbfDir dir;
    Opened o(dir.table("soft", {"TEXT=M"}));
    o.t.AppendBlank();
    o.t.UpdateMemoData(1, "\x8Dlo\x8D\x0Anext\x8D");
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), "\x8Dlo\r\nnext\x8D");
    XBaseText text(o.t);
    EXPECT_EQ(text.memo("TEXT"), QStringLiteral("Ťlo\r\nnextŤ"));
}

// Emptying a table for a refill also empties its memo file, which otherwise grows with every preparation.
TEST(XBaseMemo, ZapStartsTheMemoFileAfresh) {
    DbfDir dir;
    const QString file = dir.table("refill", {"ID=N4", "TEXT=M"});
    const QString memo = dir.path("refill.DBT");
    // Each round empties and refills the same table. If the memo file kept its old texts, the next
    // free block would be 13 after the second round, not 7.
    for (int round = 0; round < 3; ++round) {
        Opened o(file);
        ASSERT_TRUE(o.t.DBFZap(0));
        for (int i = 0; i < 3; ++i) {
            o.t.AppendBlank();
            o.t.PutFieldByName("ID", std::int64_t(i));
            o.t.UpdateMemoData(2, std::string(600, char('a' + i)));
        }
        o.t.Post();
        EXPECT_EQ(le(readFileBytes(memo), 0, 4), 7u) << round; // 1 + 3 texts of two blocks
        o.t.GotoEOF();
        EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), std::string(600, 'c'));
    }
    EXPECT_LE(readFileBytes(memo).size(), 7 * 512);
    // Keeping records keeps the texts they refer to.
    Opened o(file);
    ASSERT_TRUE(o.t.DBFZap(1));
    EXPECT_EQ(o.t.GetMemoData(o.t.GetFieldInt("TEXT")), std::string(600, 'a'));
}

// Without an M field no memo file belongs to the table, even when a .DBT of the same name lies
// beside it; writing a memo is refused with 59 and that file stays as it is.
TEST(XBaseMemo, VersionThreeNeverTouchesAMemoFile) {
    DbfDir dir;
    const QString file = dir.table("plain", {"A=C3"}, {{"abc"}});
    writeFileBytes(dir.path("plain.DBT"), "garbage");
    Opened o(file);
    EXPECT_EQ(o.t.MemoFileName(), "");
    EXPECT_EQ(thrownCode([&] { o.t.UpdateMemoData(1, "text"); }), 59);
    EXPECT_EQ(readFileBytes(dir.path("plain.DBT")), "garbage");
}

// XBaseText works on the same open table as t and converts at the border: QString outside,
// Windows-1250 bytes in the fields. t itself deals in those bytes, so both views are checked side
// by side.
TEST(XBaseText, SlovenianLettersTravelInTheCodePage) {
    DbfDir dir;
    TXBase t;
    XBaseText text(t);
    ASSERT_TRUE(text.create(dir.path("sl"), {"NAZIV=C20", "OPIS=M"}));
    t.setFilename(dir.path("sl"));
    t.Open();
    t.AppendBlank();
    text.setField("NAZIV", "Čebelica Žiga šš");
    text.setMemo("OPIS", "Dolg opis: čšž ČŠŽ đć");
    // The literal is split because the e after \xC8 is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(t.GetFieldByName("NAZIV"), "\xC8"
                                         "ebelica \x8Eiga \x9A\x9A");
    t.Close();
    t.Open();
    EXPECT_EQ(text.field("NAZIV"), "Čebelica Žiga šš");
    EXPECT_EQ(text.memo("OPIS"), "Dolg opis: čšž ČŠŽ đć");
    EXPECT_EQ(text.structure(false), QStringList({"NAZIV=C20,0", "OPIS=M10,0"}));
    t.setSearchField("NAZIV");
    EXPECT_EQ(t.Seek("\xC8"
                     "ebelica \x8Eiga \x9A\x9A",
                     true),
              1);
    EXPECT_EQ(text.seek("Čebelica Žiga šš", true), 1);
}
