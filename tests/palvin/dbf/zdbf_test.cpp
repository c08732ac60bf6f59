/*
 * Runs the zdbf command-line tool as a separate process and checks its exit code and what it
 * prints. The first test is one chain on a single table: the tool creates it, the test fills it
 * through TXBase and XBaseText, then the tool describes, dumps and packs it, so each step relies
 * on the one before. The second test gives the tool missing or damaged input and bad arguments,
 * and makes sure the damaged file is left as it was.
 */
#include "dbftestutil.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace zu;
using zu::test::DbfDir;

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

// An exit code of -1 means the tool did not start within 20 seconds, did not finish within 60, or
// crashed. It matches none of the codes 0, 1 and 2 expected below.
Result zdbf(const QStringList& args) {
    QProcess p;
    p.start(zu::test::binaryPath("zdbf"), args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(Zdbf, CreateInfoDumpAndPack) {
    DbfDir dir;
    const QString file = dir.path("KA900REP");
    Result r = zdbf({"create", file, "SIFRA=N6", "CENA=N8,2", "NAZIV=C12", "OPIS=M"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        TXBase t;
        XBaseText text(t);
        t.setFilename(file);
        t.Open();
        t.AppendBlank();
        t.PutFieldByName("SIFRA", std::int64_t(1));
        t.UpdFieldNum("CENA", 2.5);
        text.setField("NAZIV", "Žaba");
        text.setMemo("OPIS", "prva\tvrsta\nback\\slash");
        t.AppendBlank();
        t.PutFieldByName("SIFRA", std::int64_t(2));
        t.setDeleted(true);
        t.AppendBlank();
        t.PutFieldByName("SIFRA", std::int64_t(3));
        t.Close();
    }

    r = zdbf({"info", file + ".DBF"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Four fields give a header of 32 + 4 * 32 + 1 = 161 bytes. A record is the deletion flag plus
    // 6 + 8 + 12 and 10 for the memo reference, 37 in all.
    for (const char* part : {"Version:       0x83 (with memo file)", "Records:       3", "Header length: 161",
                             "Record length: 37", "KA900REP.DBT", "    2  CENA       N   8  2"})
        EXPECT_TRUE(r.out.contains(QLatin1String(part))) << part << "\n" << r.out.toStdString();

    r = zdbf({"dump", file + ".DBF"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "SIFRA\tCENA\tNAZIV\tOPIS\n"
                     "1\t2.50\tŽaba\tprva\\tvrsta\\nback\\\\slash\n"
                     "3\t\t\t\n");
    r = zdbf({"dump", file + ".DBF", "--deleted", "--codepage", "iso-8859-2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The header, three records and the empty piece after the last line break make five.
    const QStringList lines = r.out.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "DELETED\tSIFRA\tCENA\tNAZIV\tOPIS");
    // The Windows-1250 byte of Ž is a control character in ISO-8859-2.
    EXPECT_EQ(lines[1].section(u'\t', 3, 3), QChar(0x8E) + QStringLiteral("aba"));
    EXPECT_EQ(lines[2], "*\t2\t\t\t");

    r = zdbf({"pack", file + ".DBF"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "3 records read, 2 kept\n");
    r = zdbf({"dump", file + ".DBF", "--deleted"});
    // The header and the two kept records; --deleted would still show record 2 if packing had only
    // hidden it.
    EXPECT_EQ(r.out.count(u'\n'), 3);
    EXPECT_FALSE(r.out.contains(u'*'));
}

TEST(Zdbf, ErrorsNameTheFileAndTheProblem) {
    DbfDir dir;
    const QString broken = dir.path("broken.dbf");
    QByteArray bytes = zu::test::readFileBytes(dir.table("good.dbf", {"A=C2"}, {{"ab"}}));
    // The 32-byte file header and one 32-byte descriptor put the terminator at offset 64, which
    // the message must name.
    bytes[64] = 'X'; // the terminator after the only descriptor
    zu::test::writeFileBytes(broken, bytes);
    struct Case {
        QStringList args;
        int exitCode;
        QString message;
    };
    const Case cases[] = {
        {{"dump", dir.path("missing")},
         1,
         "zdbf: " + dir.path("missing.DBF") + ": DBF FILE NOT EXISTING ; OPEN impossible (error 60)"},
        {{"info", broken},
         1,
         "zdbf: " + broken + ": FillHeaderInfo  : NO 0x0D AFTER FIELDS, OFFSET # 64 (error 56)"},
        {{"dump", broken, "--codepage", "klingon"}, 2, "unknown code page klingon"},
        {{"create", dir.path("no/such/folder/x"), "A=C1"}, 1, "cannot create the table"},
        {{"frobnicate", broken}, 2, "usage:"},
    };
    // The code page case also uses the damaged file, so its exit code 2 shows that the bad option
    // is reported ahead of the bad header.
    for (const Case& c : cases) {
        const Result r = zdbf(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(zu::test::readFileBytes(broken), bytes);
}
