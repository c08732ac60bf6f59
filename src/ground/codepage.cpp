/*
 * Converts between UTF-16 text and single-byte code pages by table lookup. Bytes below 0x80 are
 * ASCII in every page; the upper half comes from a 128-entry table per page. Encoding uses a
 * reverse table with one byte for each UTF-16 unit, built from the same data on first use. A
 * CodePage holds only pointers to these shared tables, so copies are cheap.
 */
#include "ground/codepage.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace zu {
namespace {

struct CodePageTable {
    const char* name;
    const char16_t* upper;
};

#include "ground/codepage_tables.inc"

struct Alias {
    const char* alias;
    const char* name;
};
constexpr Alias kAliases[] = {
    {"cp1250", "windows-1250"}, {"1250", "windows-1250"},    {"win1250", "windows-1250"},
    {"cp1252", "windows-1252"}, {"1252", "windows-1252"},    {"win1252", "windows-1252"},
    {"latin2", "iso-8859-2"},   {"iso8859-2", "iso-8859-2"}, {"cp852", "ibm852"},
    {"852", "ibm852"},
};

const CodePageTable* findTable(QStringView name) {
    // An alias leads to one more search under the full name: "1250" becomes "windows-1250". Full
    // names are not aliases themselves, so the recursion ends there.
    for (const auto& a : kAliases)
        if (name.compare(QLatin1String(a.alias), Qt::CaseInsensitive) == 0)
            return findTable(QString::fromLatin1(a.name));
    for (const auto& t : kTables)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

char16_t decodeUpper(const char16_t* upper, unsigned char b) {
    // Needs b >= 0x80. An entry of 0xFFFD marks an undefined byte: if 0x81 is undefined, it
    // decodes to U+0081.
    const char16_t c = upper[b - 0x80];
    return c == 0xFFFD ? char16_t(b) : c;
}

// Reverse tables are built once per code page and shared; 64 KiB each, made on first use.
std::array<unsigned char, 0x10000>* reverseTable(const CodePageTable* t) {
    static std::mutex mutex;
    static std::map<const CodePageTable*, std::unique_ptr<std::array<unsigned char, 0x10000>>> tables;
    // The lock covers building too, so two threads cannot fill the same table. Entries are never
    // removed, so the returned pointer stays valid after the lock is released.
    std::lock_guard lock(mutex);
    auto& slot = tables[t];
    if (!slot) {
        slot = std::make_unique<std::array<unsigned char, 0x10000>>();
        // Everything starts as '?', and only characters the page holds are then overwritten.
        slot->fill('?');
        for (unsigned b = 0; b < 0x80; ++b)
            (*slot)[b] = static_cast<unsigned char>(b);
        for (unsigned b = 0x80; b < 0x100; ++b)
            (*slot)[decodeUpper(t->upper, static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    }
    return slot.get();
}

} // namespace

CodePage::CodePage() : CodePage(u"windows-1250") {}

CodePage::CodePage(QStringView name) {
    const CodePageTable* t = findTable(name);
    if (!t) throw std::invalid_argument("unknown code page: " + name.toString().toStdString());
    // Takes the table's own name, so name() gives "windows-1250" even when an alias was passed.
    m_name = QLatin1String(t->name);
    m_upper = t->upper;
    m_reverse = reverseTable(t);
}

QStringList CodePage::names() {
    QStringList list;
    for (const auto& t : kTables)
        list << QLatin1String(t.name);
    return list;
}

bool CodePage::isKnown(QStringView name) {
    return findTable(name) != nullptr;
}

QString CodePage::decode(std::string_view bytes) const {
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    // The unsigned type matters: a negative char would pass the ASCII test and miss the table.
    for (unsigned char b : bytes)
        *out++ = QChar(b < 0x80 ? char16_t(b) : decodeUpper(m_upper, b));
    return text;
}

QByteArray CodePage::encode(QStringView text) const {
    // One byte per UTF-16 unit, so a character stored as a surrogate pair becomes two '?'.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar c : text)
        *out++ = static_cast<char>((*m_reverse)[c.unicode()]);
    return bytes;
}

void CodePage::encodeInto(QStringView text, std::string& out) const {
    for (QChar c : text)
        out.push_back(static_cast<char>((*m_reverse)[c.unicode()]));
}

} // namespace zu
