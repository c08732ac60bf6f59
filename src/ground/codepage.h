#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <string_view>

namespace zu {

// Conversion between Unicode text and the 8-bit code pages of DBF files, logs and older settings files.
// Bytes that a code page leaves undefined map to the control character of the same number, so every
// byte string survives a decode and an encode unchanged.
class CodePage {
public:
    // Windows-1250 is the default: the code page in which the served application's files were made.
    CodePage();
    // Throws std::invalid_argument for an unknown name; names are matched without regard to case,
    // with the aliases "cp1250", "1250" and so on.
    explicit CodePage(QStringView name);

    static QStringList names();
    static bool isKnown(QStringView name);

    QString name() const { return m_name; }
    QString decode(std::string_view bytes) const;
    QString decode(const QByteArray& bytes) const {
        return decode(std::string_view(bytes.constData(), bytes.size()));
    }
    // Characters the code page cannot hold become '?'.
    QByteArray encode(QStringView text) const;
    // Appends the encoding to out without an intermediate allocation (hot path of the DBF engine).
    void encodeInto(QStringView text, std::string& out) const;

private:
    QString m_name;
    const char16_t* m_upper = nullptr; // 0x80..0xFF
    std::array<unsigned char, 0x10000>* m_reverse = nullptr;
};

} // namespace zu
