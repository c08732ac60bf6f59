/*
 * Finds the version record inside a file and splits it into text fields. The constructor picks the
 * bytes: the record's section for an ELF or PE file, the whole content for another kind. parse
 * then looks for the marker in them and fills the fields, from which the version getters cut their
 * components. File reads go through readAt, which clips them at the end of the file.
 */
#include "ground/fileinfo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <string_view>

namespace zu {
namespace {

// The marker that opens the record (see cmake/versionrecord.cpp.in). It is kept here reversed, so that
// this program's own code never holds the marker and a search cannot find a false record.
QByteArray marker() {
    static const QByteArray m = [] {
        QByteArray r("\x7f"
                     "OFNINOISREV-DUDORUZ"
                     "\x7f");
        std::reverse(r.begin(), r.end());
        return r;
    }();
    return m;
}

// The record lies in a section of its own (see cmake/versionrecord.cpp.in). The section table of an ELF
// or PE file tells where, so start-up reads a few kilobytes however large the program grows.
constexpr char kSection[] = ".zuver";
// Bounds on what one read may take, since the sizes come from the file itself: the record, and the
// section and name tables of an ELF file.
constexpr qint64 kMaxRecord = 64 * 1024;
constexpr qint64 kMaxTable = 1024 * 1024;

// Gives fewer bytes than asked at the end of the file and none beyond it: 100 bytes from offset
// 990 of a 1000-byte file give 10.
QByteArray readAt(QFile& file, quint64 offset, quint64 size) {
    if (offset > quint64(file.size()) || !file.seek(qint64(offset))) return {};
    return file.read(qint64(std::min<quint64>(size, quint64(file.size()) - offset)));
}

// Reads unsigned numbers of either byte order. It keeps a reference, so callers must hold the
// bytes in a variable that outlives it.
class Bytes {
public:
    Bytes(const QByteArray& bytes, bool littleEndian) : m_bytes(bytes), m_le(littleEndian) {}
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && at + n <= m_bytes.size(); }
    // Out of range gives 0, just like a stored zero; has() tells the two apart. The bytes 34 12
    // read as 0x1234 in little-endian order: i = 0 takes 0x12, i = 1 shifts it up and adds 0x34.
    quint64 get(qsizetype at, int n) const {
        if (!has(at, n)) return 0;
        quint64 v = 0;
        for (int i = 0; i < n; ++i) {
            const quint64 byte = uchar(m_bytes[at + (m_le ? n - 1 - i : i)]);
            v = (v << 8) | byte;
        }
        return v;
    }

private:
    const QByteArray& m_bytes;
    bool m_le;
};

// head must hold 64 bytes. Byte 4 tells the 64-bit from the 32-bit layout and byte 5 the byte
// order; the field offsets below come in pairs for the two layouts. The way leads from the header
// to the section table, then to the name table and the matching section.
QByteArray elfSection(QFile& file, const QByteArray& head) {
    const bool is64 = head[4] == 2;
    const Bytes h(head, head[5] != 2);
    const quint64 shoff = is64 ? h.get(0x28, 8) : h.get(0x20, 4);
    const quint64 entry = h.get(is64 ? 0x3A : 0x2E, 2);
    quint64 count = h.get(is64 ? 0x3C : 0x30, 2);
    quint64 names = h.get(is64 ? 0x3E : 0x32, 2);
    if (shoff == 0 || entry < (is64 ? 64u : 40u)) return QByteArray();
    auto field = [&](const Bytes& table, quint64 i, int at64, int at32, bool wide) {
        return table.get(qsizetype(i * entry) + (is64 ? at64 : at32), is64 && wide ? 8 : 4);
    };
    if (count == 0 || names == 0xFFFF) { // more sections than the header can count: see section 0
        const QByteArray first = readAt(file, shoff, entry);
        const Bytes zero(first, head[5] != 2);
        if (count == 0) count = field(zero, 0, 0x20, 0x14, true);
        if (names == 0xFFFF) names = field(zero, 0, 0x28, 0x18, false);
    }
    // Bounds count before it is multiplied: with 64-byte entries at most 16384 sections pass.
    // names is an index into the same table, so it must lie below count.
    if (count == 0 || count > quint64(kMaxTable) / entry || names >= count) return QByteArray();
    const QByteArray tableBytes = readAt(file, shoff, count * entry);
    const Bytes table(tableBytes, head[5] != 2);
    if (!table.has(0, qsizetype(count * entry))) return QByteArray();
    const QByteArray strings = readAt(file, field(table, names, 0x18, 0x10, true),
                                      std::min<quint64>(field(table, names, 0x20, 0x14, true), kMaxTable));
    for (quint64 i = 0; i < count; ++i) {
        const quint64 name = field(table, i, 0, 0, false);
        if (name >= quint64(strings.size())) continue;
        constexpr quint32 kNoBits = 8;
        // A section of type kNoBits takes no room in the file, so its offset leads to no record.
        // The name ends at its NUL, or at the one QByteArray keeps behind its data.
        if (std::string_view(strings.constData() + name) != kSection ||
            field(table, i, 4, 4, false) == kNoBits)
            continue;
        return readAt(file, field(table, i, 0x18, 0x10, true),
                      std::min<quint64>(field(table, i, 0x20, 0x14, true), kMaxRecord));
    }
    return QByteArray();
}

// The number at 0x3C leads to the signature (4 bytes) and the COFF header (20 bytes). The section
// table, in entries of 40 bytes, follows the optional header, whose size stands at offset 20.
QByteArray peSection(QFile& file, const QByteArray& head) {
    const quint64 pe = Bytes(head, true).get(0x3C, 4);
    const QByteArray coffBytes = readAt(file, pe, 24);
    const Bytes coff(coffBytes, true);
    if (!coffBytes.startsWith(QByteArrayView("PE\0\0", 4)) || !coff.has(0, 24)) return QByteArray();
    const quint64 count = coff.get(6, 2);
    const QByteArray tableBytes = readAt(file, pe + 24 + coff.get(20, 2), count * 40);
    const Bytes table(tableBytes, true);
    for (quint64 i = 0; i < count && table.has(qsizetype(i * 40), 40); ++i) {
        const qsizetype at = qsizetype(i * 40);
        if (QByteArray(tableBytes.constData() + at, 8) != QByteArray(kSection).leftJustified(8, '\0'))
            continue;
        const quint64 virtualSize = table.get(at + 8, 4);
        const quint64 rawSize = table.get(at + 16, 4);
        // The raw size is padded to the file alignment, so the smaller one counts: a virtual size
        // of 0x1A4 and a raw size of 0x200 give 0x1A4.
        const quint64 size = virtualSize ? std::min(virtualSize, rawSize) : rawSize;
        return readAt(file, table.get(at + 20, 4), std::min<quint64>(size, kMaxRecord));
    }
    return QByteArray();
}

// The record's section of an executable (empty when it has none), or nothing for a file of another kind.
std::optional<QByteArray> recordSection(QFile& file) {
    const QByteArray head = readAt(file, 0, 64);
    if (head.size() == 64 && head.startsWith("\177ELF")) return elfSection(file, head);
    if (head.size() == 64 && head.startsWith("MZ")) return peSection(file, head);
    return std::nullopt;
}

} // namespace

const QString& TIFileInfo::noFileInfo() {
    static const QString text = QStringLiteral("No file info.");
    return text;
}

TIFileInfo::TIFileInfo(const QString& fileName) : m_fileName(fileName) {
    QByteArray bytes;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        // An executable without the section yields an empty array, not nullopt, and so is not
        // searched as a whole.
        if (const auto section = recordSection(file))
            bytes = *section;
        else if (file.seek(0))
            bytes = file.readAll(); // a file of another kind is searched as a whole
        file.close();
    }
    m_fileDate = QFileInfo(fileName).lastModified();
    parse(bytes);
}

// Entry i of names belongs to entry i of fields, so both lists must change together. After the
// marker come NUL-terminated pairs of name and value, ended by an empty name. Unknown names are
// passed over, and a repeated name keeps its last value. Without a marker the fields get the
// placeholder; with one, a field not named stays empty.
void TIFileInfo::parse(const QByteArray& bytes) {
    QString* fields[] = {&m_companyName,    &m_fileDescription, &m_fileVersion,      &m_internalName,
                         &m_legalCopyright, &m_legalTrademarks, &m_originalFilename, &m_productName,
                         &m_productVersion, &m_comments};
    const char* names[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                           "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                           "ProductVersion", "Comments"};
    const qsizetype at = bytes.indexOf(marker());
    if (at < 0) {
        for (QString* f : fields)
            *f = noFileInfo();
        return;
    }
    for (QString* f : fields)
        f->clear();
    qsizetype pos = at + marker().size();
    auto next = [&]() -> std::string_view {
        const qsizetype end = bytes.indexOf('\0', pos);
        // A text without its NUL counts as empty and moves pos to the end, so the loop stops at
        // cut-off data.
        if (end < 0) {
            pos = bytes.size();
            return {};
        }
        std::string_view s(bytes.constData() + pos, size_t(end - pos));
        pos = end + 1;
        return s;
    };
    while (pos < bytes.size()) {
        const std::string_view name = next();
        if (name.empty()) break;
        const std::string_view value = next();
        for (size_t i = 0; i < std::size(names); ++i)
            if (name == names[i]) *fields[i] = QString::fromUtf8(value.data(), qsizetype(value.size()));
    }
}

// parse sets the placeholder in all fields together, so testing one tells whether a record was
// found.
QString TIFileInfo::versionComponent(int index) const {
    if (m_productVersion == noFileInfo()) return noFileInfo();
    const QStringList parts = m_fileVersion.split(u'.');
    return index < parts.size() ? parts[index] : QString();
}

QString TIFileInfo::aiVersion() const {
    if (m_productVersion == noFileInfo()) return noFileInfo();
    const QString major = versionComponent(0);
    const QString minor = versionComponent(1);
    if (major.isEmpty() || minor.isEmpty()) return {};
    return major + u'.' + minor.rightJustified(2, u'0');
}

QString TIFileInfo::aiRelease() const {
    return versionComponent(2);
}
QString TIFileInfo::aiBuild() const {
    return versionComponent(3);
}

QString TIFileInfo::aiFileDateString() const {
    return m_fileDate.toString(QStringLiteral("dd.MM.yyyy"));
}
QString TIFileInfo::aiFileTimeString() const {
    return m_fileDate.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace zu
