#include "ground/fileinfo.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::TIFileInfo;

namespace {

QByteArray record(const char* fileVersion, const char* before = "some bytes before") {
    // Put together at run time, so this test program does not itself carry a record.
    QByteArray r =
        QByteArray(before) + QByteArray("\x7f") + QByteArray("ZURODUD-") + QByteArray("VERSIONINFO\x7f");
    auto add = [&](const char* name, const char* value) {
        r += name;
        r += '\0';
        r += value;
        r += '\0';
    };
    add("CompanyName", "ZURODUD");
    add("FileVersion", fileVersion);
    add("ProductName", "Kestor");
    add("ProductVersion", fileVersion);
    r += '\0';
    r += "trailing";
    return r;
}

// Bytes this process has read from files so far (Linux), or -1.
qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

TEST(TIFileInfo, VersionComponents) {
    struct Case {
        const char* fileVersion;
        const char* version;
        const char* release;
        const char* build;
    };
    const Case cases[] = {
        {"6.3.0.0", "6.03", "0", "0"},
        {"6.10", "6.10", "", ""},
        {"6.1.1.5", "6.01", "1", "5"},
        {"7", "", "", ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("prog.exe"));
        zu::test::writeFileBytes(path, record(c.fileVersion));
        const TIFileInfo info(path);
        EXPECT_EQ(info.aiVersion(), QString::fromUtf8(c.version)) << c.fileVersion;
        EXPECT_EQ(info.aiRelease(), QString::fromUtf8(c.release)) << c.fileVersion;
        EXPECT_EQ(info.aiBuild(), QString::fromUtf8(c.build)) << c.fileVersion;
        EXPECT_EQ(info.aiCompanyName(), QStringLiteral("ZURODUD"));
        EXPECT_EQ(info.aiComments(), QString());
    }
}

TEST(TIFileInfo, FileWithoutRecordSaysNoFileInfo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.bin"));
    zu::test::writeFileBytes(path, "no record in here");
    const TIFileInfo info(path);
    for (const QString& v : {info.aiCompanyName(), info.aiFileVersion(), info.aiProductName(),
                             info.aiComments(), info.aiVersion(), info.aiRelease(), info.aiBuild()})
        EXPECT_EQ(v, QStringLiteral("No file info."));
    EXPECT_EQ(TIFileInfo(dir.filePath(QStringLiteral("missing"))).aiFileVersion(),
              QStringLiteral("No file info."));
}

TEST(TIFileInfo, OurExecutablesCarryTheBuildsVersion) {
    const TIFileInfo info(zu::test::binaryPath(QStringLiteral("zu_probe")));
    EXPECT_EQ(info.aiFileVersion(), QStringLiteral(ZU_PROJECT_VERSION));
    EXPECT_EQ(info.aiFileDescription(), QStringLiteral("Test probe"));
    EXPECT_EQ(info.aiFileDateString(), info.aiFileDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(info.aiFileDateString().size(), 10);
    // The test program itself has no record (and the reader's own code must not look like one).
    EXPECT_EQ(TIFileInfo(QCoreApplication::applicationFilePath()).aiFileVersion(),
              QStringLiteral("No file info."));
}

TEST(TIFileInfo, FindsTheRecordWithoutReadingTheWholeProgram) {
    if (bytesRead() < 0) GTEST_SKIP() << "no count of bytes read here";
    // A program as large as a full build, its record far from either end.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big"));
    ASSERT_TRUE(QFile::copy(zu::test::binaryPath(QStringLiteral("zu_probe")), big));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(QByteArray(32 << 20, '\x5a')), 32 << 20);
    }
    struct Case {
        QString path;
        QString version;
    };
    const Case cases[] = {
        {big, QStringLiteral(ZU_PROJECT_VERSION)},
        {QCoreApplication::applicationFilePath(), TIFileInfo::noFileInfo()},
    };
    for (const Case& c : cases) {
        const qint64 before = bytesRead();
        const TIFileInfo info(c.path);
        const qint64 read = bytesRead() - before;
        EXPECT_EQ(info.aiFileVersion(), c.version) << c.path.toStdString();
        EXPECT_LT(read, 256 * 1024) << c.path.toStdString() << " of " << QFileInfo(c.path).size() << " bytes";
    }
}

TEST(TIFileInfo, AWindowsProgramsRecordIsReadFromItsSection) {
    // A PE file as the Windows linkers make it: DOS header, "PE" signature, file header, no optional
    // header, a section table with ".text" and ".zuver". A record-like text outside the section (in .text)
    // must not be taken for it.
    auto le = [](QByteArray& b, qsizetype at, quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    QByteArray pe(0x400, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    le(pe, 0x3C, 0x80, 4);
    pe.replace(0x80, 4, QByteArray("PE\0\0", 4));
    le(pe, 0x84, 0x8664, 2); // machine
    le(pe, 0x86, 2, 2);      // sections
    le(pe, 0x94, 0, 2);      // optional header size
    struct Section {
        const char* name;
        quint32 offset;
        QByteArray data;
    };
    const Section sections[] = {{".text", 0x200, record("1.0.0.0", "")},
                                {".zuver", 0x300, record("6.3.0.0", "")}};
    for (int i = 0; i < 2; ++i) {
        const qsizetype at = 0x98 + i * 40;
        pe.replace(at, qsizetype(qstrlen(sections[i].name)), sections[i].name);
        le(pe, at + 8, quint32(sections[i].data.size()), 4); // virtual size
        le(pe, at + 12, 0x1000 * (i + 1), 4);                // virtual address
        le(pe, at + 16, 0x100, 4);                           // raw size, aligned
        le(pe, at + 20, sections[i].offset, 4);              // raw offset
        pe.replace(sections[i].offset, sections[i].data.size(), sections[i].data);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prog.exe"));
    zu::test::writeFileBytes(path, pe);
    EXPECT_EQ(TIFileInfo(path).aiFileVersion(), QStringLiteral("6.3.0.0"));
    EXPECT_EQ(TIFileInfo(path).aiProductName(), QStringLiteral("Kestor"));

    pe.replace(0x98 + 40, 6, ".other"); // no record section: nothing else is searched
    zu::test::writeFileBytes(path, pe);
    EXPECT_EQ(TIFileInfo(path).aiFileVersion(), TIFileInfo::noFileInfo());
}
