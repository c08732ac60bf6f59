// Opens a table made of the input, walks it and reads every field and memo, then appends, packs and zaps.
// Input: two bytes (little-endian) give the length of the table file; the bytes after it are the memo
// file (none when empty). Run, e.g.: fuzz_dbf -max_total_time=600 corpus/
#include "palvin/dbf/xbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace zu;

namespace {

void write(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

void exercise(const QString& table) {
    TXBase t;
    t.setFilename(table);
    try {
        t.Open();
    } catch (const EXBaseException&) {
        return;
    }
    try {
        std::vector<std::string> structure;
        t.DBFExtractStruct(structure, true);
        for (; !t.Eof(); t.GotoNext()) {
            (void)t.Deleted();
            for (int f = 0; f <= t.FieldCount() + 1; ++f) {
                const std::string name = t.GetFieldName(f);
                (void)t.GetFieldByNumber(f);
                (void)t.GetFieldByName(name);
                (void)t.GetFieldNum(name);
                (void)t.GetFieldDat(name);
                if (t.GetFieldTypeChar(f) == 'M') (void)t.GetMemoData(t.GetFieldInt(name));
            }
        }
        if (t.FieldCount() > 0) {
            t.setSearchField(t.GetFieldName(1));
            t.Seek("x", true);
        }
        t.GotoPrev();
        t.AppendBlank();
        for (int f = 1; f <= t.FieldCount(); ++f) {
            t.PutFieldByNumber(f, "12.50");
            if (t.GetFieldTypeChar(f) == 'M') t.UpdateMemoData(f, "memo");
        }
        t.Post();
        t.DBFPack();
        t.DBFZap(1);
        t.Close();
    } catch (const EXBaseException&) {
        if (t.Active()) t.Close();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString dir = [] {
        const QString d =
            QDir::temp().filePath(QStringLiteral("zu_fuzz_dbf_%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(d);
        return d;
    }();
    if (size < 2) return 0;
    const std::size_t tableSize = std::min<std::size_t>(size - 2, data[0] | (std::size_t(data[1]) << 8));
    const QString table = dir + QStringLiteral("/F.DBF"), memo = dir + QStringLiteral("/F.DBT");
    write(table, data + 2, tableSize);
    QFile::remove(memo);
    if (size - 2 > tableSize) write(memo, data + 2 + tableSize, size - 2 - tableSize);
    exercise(table);
    return 0;
}
