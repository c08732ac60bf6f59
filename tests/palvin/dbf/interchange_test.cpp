// Files that TXBase writes are read by independent readers, and files that independent writers make are
// read by TXBase. The readers and writers are Debian's python3-dbfread, python3-dbf and shapelib, which
// scripts/deps installs; a missing one fails the test with that message.
#include "dbftestutil.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zu;
using zu::test::DbfDir;

namespace {

// Result of one run. When the program does not start, the exit code stays -1 and both outputs stay
// empty.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray out, err;
};

// Runs a program to its end and reports a failed start or a non-zero exit as a test failure
// without ending the test, so a caller that needs the output asserts on the result itself.
ToolRun run(const QString& program, const QStringList& args) {
    ToolRun r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(20000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString() << " (scripts/deps installs it)";
        return r;
    }
    r.started = true;
    p.waitForFinished(120000);
    // A crash has no usable exit code, so it counts as -1 and fails the check below.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << " " << args.join(' ').toStdString() << ":\n"
                             << r.err.toStdString();
    return r;
}

// Debian's interpreter, where the Debian Python modules live (another python3 may come first on PATH).
QString python() {
    // ZU_PYTHON, when set and not empty, goes before both other choices.
    const QString chosen = qEnvironmentVariable("ZU_PYTHON");
    if (!chosen.isEmpty()) return chosen;
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStringLiteral("python3");
}

QString script(const char* name) {
    return zu::test::sourcePath(QStringLiteral("tests/palvin/dbf/interchange/") + QLatin1String(name));
}

// 1020 characters, each one byte in Windows-1250, so the text fills more than one 512-byte memo
// block; the first line carries the letters outside ASCII.
const QString kLongMemo = QStringLiteral("Dolg opis: čšž ČŠŽ\r\n") + QString(1000, u'x');

// The table both sides write: two live records and a deleted one.
void writeWithTXBase(const QString& file, bool withMemo) {
    TXBase t;
    XBaseText text(t);
    QStringList structure{"NAZIV=C20", "CENA=N10,2", "KOL=N6", "DATUM=D", "AKTIVEN=L"};
    if (withMemo) structure << "OPIS=M";
    // An ASSERT in a helper leaves only the helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(text.create(file, structure));
    t.setFilename(file);
    t.Open();
    t.AppendBlank();
    text.setField("NAZIV", "Čebelica Žiga");
    t.UpdFieldNum("CENA", 12.5);
    t.PutFieldByName("KOL", std::int64_t(7));
    t.UpdFieldDat("DATUM", "05.03.2021");
    t.PutFieldByName("AKTIVEN", "T");
    if (withMemo) text.setMemo("OPIS", kLongMemo);
    // DATUM is left unset in this record, which gives the readers an empty date.
    t.AppendBlank();
    text.setField("NAZIV", "šđć");
    t.UpdFieldNum("CENA", -0.25);
    t.PutFieldByName("KOL", std::int64_t(-3));
    t.PutFieldByName("AKTIVEN", "F");
    if (withMemo) text.setMemo("OPIS", "");
    t.AppendBlank();
    text.setField("NAZIV", "brisan");
    t.setDeleted(true);
    // Close posts the third record and must come before another program reads the file.
    t.Close();
}

// What TXBase reads back from the same table, whoever wrote it.
void expectReadByTXBase(const QString& file, bool withMemo) {
    TXBase t;
    XBaseText text(t);
    t.setFilename(file);
    t.Open();
    // Deleted records count too, so three are expected and the walk below meets the deleted one
    // like the others.
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(text.field("NAZIV"), "Čebelica Žiga");
    EXPECT_DOUBLE_EQ(t.GetFieldNum("CENA"), 12.5);
    EXPECT_EQ(t.GetFieldInt("KOL"), 7);
    EXPECT_EQ(t.GetFieldDat("DATUM"), "05.03.2021");
    EXPECT_EQ(t.GetFieldByName("AKTIVEN"), "T");
    if (withMemo) {
        EXPECT_EQ(text.memo("OPIS"), kLongMemo);
    }
    EXPECT_FALSE(t.Deleted());
    t.GotoNext();
    EXPECT_EQ(text.field("NAZIV"), "šđć");
    EXPECT_DOUBLE_EQ(t.GetFieldNum("CENA"), -0.25);
    EXPECT_EQ(t.GetFieldInt("KOL"), -3);
    // Blanks and zeros both pass, because writers differ in how they fill an empty date.
    EXPECT_EQ(t.GetFieldByName("DATUM").find_first_not_of(" 0"), std::string::npos); // empty date
    EXPECT_EQ(t.GetFieldByName("AKTIVEN"), "F");
    if (withMemo) {
        EXPECT_EQ(text.memo("OPIS"), "");
    }
    t.GotoNext();
    EXPECT_TRUE(t.Deleted());
    EXPECT_EQ(text.field("NAZIV"), "brisan");
    t.Close();
}

} // namespace

TEST(Interchange, DbfreadReadsWhatTXBaseWrites) {
    DbfDir dir;
    const QString file = dir.path("TXB.DBF");
    writeWithTXBase(file, true);
    // The script prints one JSON object: "fields" holds arrays of name, type, length and decimals,
    // "records" holds one object per record, keyed by field name.
    const ToolRun r = run(python(), {script("dbfread_dump.py"), file});
    ASSERT_TRUE(r.started);
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    const QJsonArray fields = doc["fields"].toArray();
    const QStringList expectedFields{"NAZIV C 20 0", "CENA N 10 2",   "KOL N 6 0",
                                     "DATUM D 8 0",  "AKTIVEN L 1 0", "OPIS M 10 0"};
    QStringList seenFields;
    for (const QJsonValue& f : fields) {
        const QJsonArray a = f.toArray();
        // The two texts go in with one arg call, so a percent sign and digit in the name could not
        // be taken for a place marker.
        seenFields << QStringLiteral("%1 %2 %3 %4")
                          .arg(a[0].toString(), a[1].toString())
                          .arg(a[2].toInt())
                          .arg(a[3].toInt());
    }
    EXPECT_EQ(seenFields, expectedFields);

    const QJsonArray records = doc["records"].toArray();
    ASSERT_EQ(records.size(), 2) << r.out.toStdString(); // the deleted record is left out
    const QJsonObject a = records[0].toObject(), b = records[1].toObject();
    EXPECT_EQ(a["NAZIV"].toString(), "Čebelica Žiga");
    EXPECT_EQ(a["CENA"].toDouble(), 12.5);
    EXPECT_EQ(a["KOL"].toInt(), 7);
    EXPECT_EQ(a["DATUM"].toString(), "2021-03-05");
    EXPECT_EQ(a["AKTIVEN"], QJsonValue(true));
    EXPECT_EQ(a["OPIS"].toString(), kLongMemo);
    EXPECT_EQ(b["NAZIV"].toString(), "šđć");
    EXPECT_EQ(b["CENA"].toDouble(), -0.25);
    EXPECT_EQ(b["KOL"].toInt(), -3);
    // A missing key would be undefined, not null, so this also shows that the field is in the
    // output.
    EXPECT_TRUE(b["DATUM"].isNull());
    // Compared as a JSON value, so null or a missing key fails; toBool() would turn both into
    // false.
    EXPECT_EQ(b["AKTIVEN"], QJsonValue(false));
    EXPECT_EQ(b["OPIS"].toString(), "");
}

TEST(Interchange, DbfdumpReadsWhatTXBaseWrites) {
    DbfDir dir;
    const QString file = dir.path("TXB.DBF");
    writeWithTXBase(file, false);
    const ToolRun r = run(QStringLiteral("dbfdump"), {"-m", "-r", file});
    ASSERT_TRUE(r.started);
    // One "NAME: value" line per field as stored, a "Record: n" line before each record, deleted ones marked.
    QStringList lines;
    // The output is in the table's code page and is decoded first. simplified() then folds runs of
    // blanks, so a right-aligned number compares as "KOL: 7" whatever its padding.
    for (const QString& line : CodePage().decode(r.out).split(u'\n'))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    // Record numbers count from 0 here, and the deleted record is listed too, with its mark behind
    // its fields.
    const QStringList expected{
        "Record: 0", "NAZIV: Čebelica Žiga", "CENA: 12.50", "KOL: 7",  "DATUM: 20210305", "AKTIVEN: T",
        "Record: 1", "NAZIV: šđć",           "CENA: -0.25", "KOL: -3", "DATUM:",          "AKTIVEN: F",
        "Record: 2", "NAZIV: brisan",        "CENA:",       "KOL:",    "DATUM:",          "AKTIVEN:",
        "(DELETED)"};
    EXPECT_EQ(lines, expected);
}

TEST(Interchange, TXBaseReadsWhatPythonDbfWrites) {
    DbfDir dir;
    const QString file = dir.path("py.dbf");
    const ToolRun r = run(python(), {script("dbf_write.py"), file});
    ASSERT_TRUE(r.started);
    // A script that failed may have left no file or half a table, and the checks after this would
    // then say nothing about TXBase.
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.path("py.dbt"))); // lower case: found all the same
    expectReadByTXBase(file, true);
}

TEST(Interchange, TXBaseReadsWhatShapelibWrites) {
    DbfDir dir;
    const QString file = dir.path("shp.dbf");
    const ToolRun r = run(zu::test::binaryPath("zu_shpwrite"), {file});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0);
    expectReadByTXBase(file, false);

    // And the command-line writers, value for value.
    const QString cli = dir.path("cli.dbf");
    // One dbfadd run appends one record, its values in field order; the second has an empty name
    // to show that blanks read back as empty text.
    run("dbfcreate", {cli, "-s", "NAZIV", "12", "-n", "CENA", "10", "2", "-n", "KOL", "6", "0"});
    run("dbfadd", {cli, "Pomaranca", "3.75", "42"});
    run("dbfadd", {cli, "", "-1", "0"});
    TXBase t;
    t.setFilename(cli);
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.GetFieldByName("NAZIV"), "Pomaranca");
    EXPECT_DOUBLE_EQ(t.GetFieldNum("CENA"), 3.75);
    EXPECT_EQ(t.GetFieldInt("KOL"), 42);
    t.GotoNext();
    EXPECT_EQ(t.GetFieldByName("NAZIV"), "");
    EXPECT_DOUBLE_EQ(t.GetFieldNum("CENA"), -1.0);
}
