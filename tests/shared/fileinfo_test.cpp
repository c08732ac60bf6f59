/*
 * Checks how version details are read out of a file's raw bytes. The first tests write small files
 * into a temporary directory, with a handmade record or none, and compare what TIFileInfo reports;
 * the last reads a built executable and the test program itself. A file without a record, or no
 * file at all, must give a fixed text instead of an error.
 */
#include "shared/fileinfo.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::TIFileInfo;

namespace {

// Builds the record as a marker followed by name and value pairs, each part ended by a zero byte,
// with unrelated bytes before and after.
QByteArray record(const char* fileVersion) {
    // Put together at run time, so this test program does not itself carry a record.
    QByteArray r =
        QByteArray("some bytes before\x7f") + QByteArray("ZURODUD-") + QByteArray("VERSIONINFO\x7f");
    // The zero bytes are appended as single characters, because appending a C string stops at its
    // terminator and would leave the parts run together.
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
    // One more zero byte stands where the next name would begin, giving an empty name that closes
    // the list ahead of the trailing bytes.
    r += '\0';
    r += "trailing";
    return r;
}

} // namespace

TEST(TIFileInfo, VersionComponents) {
    struct Case {
        const char* fileVersion;
        const char* version;
        const char* release;
        const char* build;
    };
    // The minor number is padded to two digits, so 6.3 becomes 6.03 while 6.10 stays. Parts that
    // are absent read as empty, and a lone 7 gives no version at all.
    const Case cases[] = {
        {"6.3.0.0", "6.03", "0", "0"},
        {"6.10", "6.10", "", ""},
        {"6.1.1.5", "6.01", "1", "5"},
        {"7", "", "", ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // Each case overwrites the same file, so the reader is constructed only after the new
        // bytes are written.
        const QString path = dir.filePath(QStringLiteral("prog.exe"));
        zu::test::writeFileBytes(path, record(c.fileVersion));
        const TIFileInfo info(path);
        EXPECT_EQ(info.aiVersion(), QString::fromUtf8(c.version)) << c.fileVersion;
        EXPECT_EQ(info.aiRelease(), QString::fromUtf8(c.release)) << c.fileVersion;
        EXPECT_EQ(info.aiBuild(), QString::fromUtf8(c.build)) << c.fileVersion;
        EXPECT_EQ(info.aiCompanyName(), QStringLiteral("ZURODUD"));
        // A field absent from an existing record reads as empty, unlike the "No file info." text
        // for a file that has no record.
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
