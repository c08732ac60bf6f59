/*
 * Puts IniFile to work on real files in a temporary folder and checks both the values it returns
 * and the raw bytes it leaves, so layout, encoding and permissions count as much as content. A
 * test typically seeds bytes directly, acts through an IniFile and then reads back through IniFile
 * or from the disk. Several tests also send passwords through TKript, whose scrambled text is the
 * hardest content the format has to carry. Where a refusal by the file system is needed, the work
 * runs on a helper thread that gives up root's privileges first.
 */
#include "ground/error.h"
#include "ground/inifile.h"
#include "ground/kript.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using zu::IniFile;
using zu::test::readFileBytes;
using zu::test::writeFileBytes;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder that
// goes away with the fixture. path() only forms the name; the file exists once a test writes it.
struct IniFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("ZURODUD.INI")); }
};

// Runs `act` on a thread that file permissions bind: a process running as root keeps its privileges, only
// that thread drops the right to pass over them (Linux capabilities belong to a thread), so the test
// sees what an ordinary user sees.
void asOrdinaryUser(const std::function<void()>& act) {
    // An exception that leaves a thread's function ends the whole process, so it is caught there,
    // kept here and thrown again on the calling thread.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
#ifdef Q_OS_LINUX
            // Process id 0 means the calling thread. Version 3 of the interface spreads the
            // capabilities over two 32-bit words, hence the array of two below.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            if (syscall(SYS_capget, &header, data) == 0) {
                // The word is cap / 32 and the bit cap % 32: CAP_DAC_OVERRIDE is 1, so it clears
                // bit 1 of data[0]. Only the effective set changes, and the change ends with the
                // thread.
                for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                    data[cap / 32].effective &= ~(1u << (cap % 32));
                syscall(SYS_capset, &header, data);
            }
#endif
            act();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The join must come before `failure` is read: it orders the worker's write before this read,
    // and it lets `act` use the caller's locals by reference.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

// Qt may also report the separate "User" bits for whoever runs the test, so permissions are masked
// with these two sets and not compared whole.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

} // namespace

TEST_F(IniFileTest, NamesIgnoreLetterCaseAndMissingPartsReadAsTheDefault) {
    // The blanks around '=' and at the end of the line are not part of the value: "scott " reads
    // as "scott".
    writeFileBytes(path(), "[ZuroDud]\nCurr_User = scott \n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_USER"), QStringLiteral("scott"));
    EXPECT_EQ(ini.readString("zurodud", "curr_user", "x"), QStringLiteral("scott"));
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_SERVER", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(ini.readString("DEZ", "CURR_USER", "dflt"), QStringLiteral("dflt"));
    // Reading a file that does not exist is no error; it acts like a file without values.
    EXPECT_EQ(IniFile(dir.filePath("missing.ini")).readString("A", "B", "dflt"), QStringLiteral("dflt"));
    // "scott" is not a number, so the integer read falls back to its default too.
    EXPECT_EQ(ini.readInteger("ZURODUD", "CURR_USER", 7), 7);
}

TEST_F(IniFileTest, WritingOneValueKeepsEveryOtherLine) {
    const QByteArray before = "; settings of both programs\r\n"
                              "[DEZ]\r\n"
                              "SaveDir=c:\\kalvora\\dez\\\r\n"
                              "\r\n"
                              "[zurodud]\r\n"
                              "curr_user=A\r\n"
                              "; a comment inside\r\n"
                              "CURR_SERVER=ORCL\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "k=v\r\n";
    writeFileBytes(path(), before);
    IniFile ini(path());
    ini.writeString("ZURODUD", "CURR_USER", "ZULA");
    ini.writeString("ZURODUD", "CURR_ROLE", "DBA");
    ini.writeString("BAZA_ORCL", "ZULA", "x");
    // A replaced value keeps the name as the file spells it (curr_user), a new key goes after the
    // last filled line of its section and before the blank line, and a new section goes to the end
    // with a blank line in front. The added lines take over the CR LF endings.
    const QByteArray expected = "; settings of both programs\r\n"
                                "[DEZ]\r\n"
                                "SaveDir=c:\\kalvora\\dez\\\r\n"
                                "\r\n"
                                "[zurodud]\r\n"
                                "curr_user=ZULA\r\n"
                                "; a comment inside\r\n"
                                "CURR_SERVER=ORCL\r\n"
                                "CURR_ROLE=DBA\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "k=v\r\n"
                                "\r\n"
                                "[BAZA_ORCL]\r\n"
                                "ZULA=x\r\n";
    EXPECT_EQ(readFileBytes(path()), expected);
    // The closing backslash belongs to the value, and the CR of the line ending does not.
    EXPECT_EQ(ini.readString("DEZ", "SAVEDIR"), QStringLiteral("c:\\kalvora\\dez\\"));
}

TEST_F(IniFileTest, FileAndSectionAreCreatedWhenMissing) {
    // The folder "sub" does not exist yet, so the write has to create it as well as the file.
    IniFile ini(dir.filePath(QStringLiteral("sub/new.ini")));
    ini.writeString("ZURODUD", "CURR_SHRANI", "NIB9");
    EXPECT_EQ(ini.readString("ZURODUD", "CURR_SHRANI"), QStringLiteral("NIB9"));
    // With no earlier lines to follow, lines end in a bare LF and the first section has no blank
    // line before it.
    EXPECT_EQ(readFileBytes(ini.path()), QByteArray("[ZURODUD]\nCURR_SHRANI=NIB9\n"));
}

TEST_F(IniFileTest, AnyTextReadsBackExactly) {
    // A line break inside a value would split its line, outer blanks would be trimmed, and a lone
    // surrogate half has no UTF-8 form, so such values need escaping. Text that already looks like
    // an escape or is already quoted must not be decoded once too often. The zero character is put
    // together from QChar(0) because fromUtf16 without a length stops at the first zero.
    const QString values[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("a=b;c[d]e"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("back\\slash \\u0041 \\\""),
        QStringLiteral("čšž ČŠŽ đ"),
        QString::fromUtf16(u"\u0001\u0009\u000A\u000D\u001F\u007F\u0085"),
        QString::fromUtf16(u"\xD800 lone \xDFFF surrogates \xFFFF\xFFFE"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QString::fromUtf16(u"\u00A0nbsp\u3000"),
    };
    IniFile ini(path());
    int n = 0;
    for (const QString& v : values)
        ini.writeString("S", QStringLiteral("K%1").arg(n++), v);
    // The default "dflt" tells a lost key from an empty value: the first entry must read back as
    // empty. Eleven values and the section line make the twelve line ends counted below.
    n = 0;
    for (const QString& v : values)
        EXPECT_EQ(ini.readString("S", QStringLiteral("K%1").arg(n++), "dflt"), v) << n;
    // The file stays valid UTF-8 text with one line per value.
    EXPECT_EQ(readFileBytes(path()).count('\n'), qsizetype(std::size(values)) + 1);
}

TEST_F(IniFileTest, FileThatIsNotUtf8IsReadAsWindows1250) {
    // C8, 9A and E8 are Č, š and č in Windows-1250, while C8 followed by 61 is not valid UTF-8.
    // The letters a and e are written as \x61 and \x65 because a hex escape would swallow them as
    // further digits.
    writeFileBytes(path(), "[DEZ]\nNaziv=\xC8\x61s \x9A\x65\xE8\n");
    EXPECT_EQ(IniFile(path()).readString("DEZ", "NAZIV"), QStringLiteral("Čas šeč"));
}

TEST_F(IniFileTest, ConcurrentWritersOfDifferentKeysKeepBothValues) {
    constexpr int kWrites = 40;
    // Each thread has its own IniFile, so the writers share nothing but the file. A write that
    // loaded the file before another's save and stored it afterwards would drop the other's key.
    auto writer = [this](const char* prefix) {
        IniFile ini(path());
        for (int i = 0; i < kWrites; ++i)
            ini.writeString("S", QStringLiteral("%1%2").arg(prefix).arg(i), "v");
    };
    // Takes two keys per call, C0 with C1 up to C38 with C39, so whole batches compete with single
    // writes.
    auto batchWriter = [this] {
        IniFile ini(path());
        for (int i = 0; i < kWrites; i += 2)
            ini.writeValues(
                {{"S", QStringLiteral("C%1").arg(i), "v"}, {"S", QStringLiteral("C%1").arg(i + 1), "v"}});
    };
    std::thread a(writer, "A"), b(writer, "B"), c(batchWriter);
    a.join();
    b.join();
    c.join();
    // The key names do not overlap, so 3 * 40 = 120 keys must be there; one lost update makes the
    // count smaller.
    EXPECT_EQ(IniFile(path()).readSectionKeys("S").size(), 3 * kWrites);
}

TEST_F(IniFileTest, ManyValuesAreWrittenInOneRewriteInTheirOrder) {
    writeFileBytes(path(), "[ZURODUD]\nCURR_USER=a\nCURR_DIR=d\n");
    // Created after the seeding write, so that only the rewrite made by writeValues is counted.
    zu::test::FileRewriteCounter rewrites(path());
    IniFile(path()).writeValues({
        {"ZURODUD", "CURR_USER", "b"},
        {"ZURODUD", "CURR_SHRANI", "N"},
        {"BAZA_ORCL", "ZULA", "z"},
        {"zurodud", "CURR_PASSWORD", "xxxxx"},
        {"ZURODUD", "CURR_SHRANI", "NIB9"},
    });
    // CURR_SHRANI is given twice: the later value NIB9 wins but stays where the first one put the
    // line, ahead of CURR_PASSWORD. The lower case "zurodud" joins the existing section.
    EXPECT_EQ(readFileBytes(path()), QByteArray("[ZURODUD]\nCURR_USER=b\nCURR_DIR=d\nCURR_SHRANI=NIB9\n"
                                                "CURR_PASSWORD=xxxxx\n\n[BAZA_ORCL]\nZULA=z\n"));
    if (rewrites.available()) {
        EXPECT_EQ(rewrites.count(), 1);
    }
}

TEST_F(IniFileTest, FailedWriteReportsAndLeavesTheFile) {
    writeFileBytes(path(), "[A]\nk=1\n");
    // ZURODUD.INI is a plain file here, so no folder can exist below it and the write has to fail.
    IniFile bad(dir.filePath(QStringLiteral("ZURODUD.INI/not-a-dir/x.ini")));
    EXPECT_THROW(bad.writeString("A", "k", "2"), zu::Error);
    EXPECT_EQ(readFileBytes(path()), QByteArray("[A]\nk=1\n"));
}

// A write keeps the other lines by reading them first. If an unreadable file were taken for an
// empty one, the save would replace everything in it with the one new value.
TEST_F(IniFileTest, AWriteNeverStartsFromAFileItCouldNotRead) {
    const QByteArray before = "[DEZ]\nCURR_USER=zula\n\n[BAZA_ORCL]\nZULA=\"\\u0001abc\"\n";
    struct Case {
        const char* what;
        QFile::Permissions file;
        QFile::Permissions folder;
        const char* reason; // a part of the message
    };
    // A folder needs the execute bit before anything inside it can be reached.
    const QFile::Permissions open = kOwnerOnly | QFile::ExeOwner;
    // In the first case the file may be written but not read, so only the reading step can object.
    // In the second the file itself is open to its owner, but the folder takes no new entries, so
    // the lock file cannot be created.
    const Case cases[] = {
        {"a file that cannot be read", QFile::WriteOwner, open, "ZURODUD.INI"},
        {"a lock file that cannot be made", kOwnerOnly, QFile::ReadOwner | QFile::ExeOwner,
         "ZURODUD.INI.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(path(), before);
        ASSERT_TRUE(QFile::setPermissions(path(), c.file));
        ASSERT_TRUE(QFile::setPermissions(dir.path(), c.folder));
        QString message;
        bool refused = false;
        asOrdinaryUser([&] {
            QFile probe(dir.filePath(QStringLiteral("probe")));
            // Tries the permissions before relying on them. In the first case the read fails and
            // no probe is made; in the second the probe fails. If both opens succeed, the limits
            // have no effect on this system and `refused` stays false.
            if (QFile(path()).open(QIODevice::ReadOnly) && probe.open(QIODevice::WriteOnly)) return;
            refused = true;
            IniFile ini(path());
            // A plain value and a saved password take different ways to the file, and both must be
            // refused.
            const std::function<void()> writes[] = {
                [&] { ini.writeString("ZURODUD", "CURR_USER", "x"); },
                [&] { zu::TKript::shraniGeslo(ini, "ORCL", "RARIVE", "", "pw"); },
            };
            for (const auto& write : writes) {
                try {
                    write();
                    ADD_FAILURE() << "the write went ahead";
                } catch (const zu::Error& e) {
                    // Holds the latest refusal, so the text checked at the end is that of the
                    // password write; the first write only has to throw.
                    message = e.message();
                }
            }
        });
        QFile::remove(dir.filePath(QStringLiteral("probe")));
        // Permissions go back before the skip, which leaves the test at once, and before the
        // comparison, which could not read a write-only file.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), open));
        ASSERT_TRUE(QFile::setPermissions(path(), kOwnerOnly));
        if (!refused) GTEST_SKIP() << "file permissions do not bind here";
        EXPECT_EQ(readFileBytes(path()), before) << "the file stays as it was";
        EXPECT_TRUE(message.contains(dir.filePath(QString::fromUtf8(c.reason)))) << message.toStdString();
    }
}

TEST_F(IniFileTest, ALineThatIsNotUtf8IsReadAsWindows1250AndTheRestStaysUtf8) {
    // A file we wrote (UTF-8, with a saved password whose characters lie outside ASCII) into which an
    // older program put one line in Windows-1250.
    IniFile ini(path());
    ini.writeString("DEZ", "Opis", QStringLiteral("čšž"));
    zu::TKript::shraniGeslo(ini, "ORCL", "ZULA", "", "geslo");
    QByteArray bytes = readFileBytes(path());
    // Without a UTF-8 sequence in the file the appended line would not make it a mixture, and the
    // test would prove nothing.
    ASSERT_TRUE(bytes.contains("\xC4\x8D")); // č in UTF-8
    bytes += "[OLD]\nNaziv=\xC8\x61s \x9A\x65\xE8\n";
    writeFileBytes(path(), bytes);

    // The encoding has to be chosen line by line. Falling back to Windows-1250 for the whole file
    // would turn C4 8D, the č here, into the two characters ÄŤ.
    EXPECT_EQ(ini.readString("DEZ", "OPIS"), QStringLiteral("čšž"));
    EXPECT_EQ(ini.readString("OLD", "NAZIV"), QStringLiteral("Čas šeč"));
    EXPECT_EQ(zu::TKript::vzemiGeslo(ini, "ORCL", "ZULA"), QStringLiteral("GESLO"));

    // The next write keeps every value and leaves the whole file UTF-8.
    ini.writeString("DEZ", "CURR_USER", "zula");
    EXPECT_EQ(zu::TKript::vzemiGeslo(ini, "ORCL", "ZULA"), QStringLiteral("GESLO"));
    EXPECT_EQ(ini.readString("DEZ", "OPIS"), QStringLiteral("čšž"));
    EXPECT_EQ(ini.readString("OLD", "NAZIV"), QStringLiteral("Čas šeč"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() returns a lazy result and the assignment to a QString does the work, so hasError()
    // has an answer only after this line.
    const QString text = utf8.decode(readFileBytes(path()));
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("Naziv=Čas šeč")));
}

TEST_F(IniFileTest, AUtf16FileIsReadAndRewrittenWithEveryValue) {
    const QString text = QStringLiteral("[DEZ]\r\nCURR_USER=žula\r\nCURR_SERVER=ORCL\r\n");
    // FF FE is the byte order mark of little-endian UTF-16. The text follows as the machine's own
    // 16-bit units, two bytes each, which match the mark on a little-endian machine.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    writeFileBytes(path(), bytes);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("DEZ", "CURR_USER"), QStringLiteral("žula"));
    ini.writeString("DEZ", "CURR_OWNER", "ZULA");
    EXPECT_EQ(ini.readString("DEZ", "CURR_USER"), QStringLiteral("žula"));
    EXPECT_EQ(ini.readString("DEZ", "CURR_SERVER"), QStringLiteral("ORCL"));
    EXPECT_EQ(ini.readString("DEZ", "CURR_OWNER"), QStringLiteral("ZULA"));
    // Two keys from the old file and one new: nothing was lost or doubled when the file was
    // rewritten.
    EXPECT_EQ(ini.readSectionKeys("DEZ").size(), 3);
}

TEST_F(IniFileTest, TheFileIsReadableByItsOwnerOnly) {
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "no owner and group permissions here";
#endif
    struct Case {
        const char* what;
        // No value means that the file does not exist before the save.
        std::optional<QFile::Permissions> before;
    };
    const QFile::Permissions everyone = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;
    const Case cases[] = {
        {"a new file", std::nullopt},
        {"a file readable by everyone", everyone},
        {"a file writable by everyone", everyone | QFile::WriteGroup | QFile::WriteOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first gives the new-file case a true start and keeps one case's
        // permissions from reaching the next.
        QFile::remove(path());
        if (c.before) {
            writeFileBytes(path(), "[A]\nk=1\n");
            ASSERT_TRUE(QFile::setPermissions(path(), *c.before));
        }
        IniFile ini(path());
        zu::TKript::shraniGeslo(ini, "ORCL", "ZULA", "", "geslo");
        const QFile::Permissions now = QFileInfo(path()).permissions();
        // Group and others must lose every bit, even where the old file granted them: rw-rw-rw-
        // becomes rw-------. Hex suits the message because Qt gives each class of user one hex
        // digit.
        EXPECT_EQ(now & kOthers, QFile::Permissions()) << std::hex << now.toInt();
        EXPECT_EQ(now & kOwnerOnly, kOwnerOnly);
    }
}
