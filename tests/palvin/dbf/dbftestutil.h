/*
 * Gives the DBF tests a self-removing folder, tables made in it through TXBase itself, a reader
 * for little-endian numbers in their bytes, and readable QString output in failures.
 */
#pragma once

#include "palvin/dbf/xbase.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace zu::test {

inline std::uint32_t le(const QByteArray& b, int at, int bytes) {
    std::uint32_t v = 0;
    // The cast stops a byte above 0x7F from being sign-extended; bytes 01 02 give 2, then 2 * 256
    // + 1 = 513.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

// A folder for one test's files.
class DbfDir {
public:
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // A table created from a structure list, with the given records (one value per field, in order).
    QString table(const QString& name, const std::vector<std::string>& structure,
                  const std::vector<std::vector<std::string>>& records = {}) const {
        const QString file = TXBase::StandardDBFName(path(name));
        TXBase t;
        if (!t.DBFCreate(file, structure)) throw std::runtime_error("cannot create " + file.toStdString());
        t.setFilename(file);
        t.Open();
        for (const auto& record : records) {
            t.AppendBlank();
            for (size_t i = 0; i < record.size(); ++i)
                t.PutFieldByNumber(int(i + 1), record[i]);
        }
        // Posts the last record and frees the file, which a second writer could not open until
        // then.
        t.Close();
        return file;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace zu::test
