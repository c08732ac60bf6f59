#pragma once

#include "ground/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Helpers shared by the parts of TXBase; not for use outside the engine.
namespace zu::xbase_detail {

constexpr int kDescriptorSize = 32;
constexpr int kMemoBlock = 512;
constexpr std::size_t kCacheSize = 64 * 1024;
constexpr char kTerminator = 0x0D;

inline void putLE(char* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t getLE(const char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && std::uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && std::uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// A whole integer with an optional sign; nothing else may follow.
template <typename T> bool parseInt(std::string_view s, T& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

inline bool formatFixed(double value, int decimals, std::string& out) {
    if (!std::isfinite(value)) return false;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return false;
    out.assign(buf, end);
    // A negative value that rounds to zero is written as zero.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    if (out.size() > 23) out.resize(23);
    return true;
}

// The memo file beside a table: its file name up to the first '.', then ".DBT".
inline QString memoPathFor(const QString& tablePath) {
    const QFileInfo info(localSeparators(tablePath));
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf(u'.');
    return info.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral(".DBT"));
}

} // namespace zu::xbase_detail
