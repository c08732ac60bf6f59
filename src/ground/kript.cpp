/*
 * Turns passwords into scrambled text of fixed length and back, and keeps that text in the
 * settings file. The key comes from the database name and the user name, so reading an entry back
 * needs the same two names. Storing goes from shraniGeslo or shraniGesla through kriptiraj to
 * IniFile::writeValues, and vzemiGeslo goes the reverse way. The overloads without an IniFile use
 * settingsFile().
 */
#include "ground/kript.h"

#include "ground/error.h"
#include "ground/inifile.h"

#include <array>

namespace zu {
namespace {

// The two fixed tables of the scramble. Every program that shares a settings file must use these very
// values: a file written with other ones cannot be read back.
constexpr std::array<char16_t, TKript::kLength> kCharTable = {u'Q', u'7', u'k', u'#', u'm', u'Z', u'2', u'x',
                                                              u'!', u'R', u'e', u'9', u'%', u'T', u'a'};
constexpr std::array<signed char, TKript::kLength> kOffsetTable = {17, -5, 42,   -88, 3,  120, -33, 64,
                                                                   -1, 77, -110, 9,   55, -64, 28};

// Only a to z change, so each character stays one character; a full upper-casing can lengthen a
// text.
QChar asciiUpper(QChar c) {
    return (c >= u'a' && c <= u'z') ? QChar(char16_t(c.unicode() - 32)) : c;
}

QString asciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        c = asciiUpper(c);
    return out;
}

// Walks the user name backwards and puts a character of the database name after each one. ABC and
// xy give yCxB (i = 2 takes y and C, i = 1 takes x and B), repeated, cut and upper-cased to
// YCXBYCXBYCXBYCX.
QString scrambleKey(const QString& instanca, const QString& kljuc) {
    if (instanca.isEmpty())
        throw Error(QStringLiteral("Gesla ni mogoče shraniti ali prebrati: ime baze je prazno."));
    if (kljuc.isEmpty())
        throw Error(QStringLiteral("Gesla ni mogoče shraniti ali prebrati: ime uporabnika je prazno."));
    QString s;
    for (qsizetype i = kljuc.size(); i >= 1; --i) {
        s += kljuc[i - 1];
        s += instanca[i % instanca.size()];
    }
    // A one-character user makes S two characters long; repeating it further keys all 15 positions.
    QString k;
    while (k.size() < TKript::kLength)
        k += s;
    return asciiUpper(k.left(TKript::kLength));
}

enum class Direction { Crypt, Decrypt };

QString scrambleText(const QString& instanca, const QString& kljuc, QString niz, Direction dir) {
    // Built before the test for empty text, so that empty names are refused in that case too.
    const QString key = scrambleKey(instanca, kljuc);
    if (niz.isEmpty()) return {};
    // Pads with blanks or cuts to exactly 15 characters, so what comes back has capitals for a to
    // z and at most 15 characters.
    if (dir == Direction::Crypt)
        niz = asciiUpper((niz + QString(TKript::kLength, u' ')).left(TKript::kLength));
    QString out(niz.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < niz.size(); ++i) {
        const int p = int(i) + 1;
        const char16_t x = key[i].unicode() ^ kCharTable[i];
        const int o = kOffsetTable[p % TKript::kLength];
        const char16_t c = niz[i].unicode();
        // Decrypting undoes the two steps in reverse order. 16-bit arithmetic wraps around, so
        // nothing is lost: 0 minus 3 gives 0xFFFD, and adding 3 gives 0 again. Results can be
        // control characters or lone surrogates, which IniFile stores as escapes.
        const char16_t r = dir == Direction::Crypt ? char16_t((c ^ x) - o) : char16_t((c + o) ^ x);
        out[i] = QChar(r);
    }
    // Removes the padding, and with it any blanks that ended the password itself.
    if (dir == Direction::Decrypt)
        while (!out.isEmpty() && out.back().unicode() <= 32)
            out.chop(1);
    return out;
}

} // namespace

QString TKript::sectionFor(const QString& instanca) {
    return QStringLiteral("BAZA_") + instanca.toUpper();
}

QString TKript::kriptiraj(const QString& instanca, const QString& kljuc, const QString& niz) {
    return scrambleText(instanca, kljuc, niz, Direction::Crypt);
}

QString TKript::deKriptiraj(const QString& instanca, const QString& kljuc, const QString& niz) {
    // kriptiraj yields 15 characters or none, so another length is no stored password; the check
    // also keeps the indexes into the key and tables in range.
    if (niz.size() != kLength) {
        scrambleKey(instanca, kljuc); // the same refusals as the other direction
        return {};
    }
    return scrambleText(instanca, kljuc, niz, Direction::Decrypt);
}

QString TKript::vzemiGeslo(const IniFile& ini, const QString& instanca, const QString& upor) {
    if (instanca.isEmpty() || upor.isEmpty()) return {};
    const QString stored = ini.readString(sectionFor(instanca), upor);
    if (stored.isEmpty()) return {};
    return deKriptiraj(instanca, upor, stored);
}

// A single * leaves the stored password as it is. An empty one is stored as an empty value, which
// vzemiGeslo reads as none.
std::optional<IniValue> TKript::vnosGesla(const QString& instanca, const QString& upor,
                                          const QString& uporTren, const QString& geslo) {
    if (geslo == u"*") return std::nullopt;
    QString name = upor.isEmpty() ? uporTren : upor;
    if (name.isEmpty()) name = QStringLiteral("*****");
    const QString value = geslo.isEmpty() ? QString() : kriptiraj(instanca, name.toUpper(), geslo);
    // An empty password skips kriptiraj, so this call is made just for the Error it throws.
    if (instanca.isEmpty()) scrambleKey(instanca, name); // refuse before touching the file
    return IniValue{sectionFor(instanca), name, value};
}

void TKript::shraniGeslo(IniFile& ini, const QString& instanca, const QString& upor, const QString& uporTren,
                         const QString& geslo) {
    if (const auto entry = vnosGesla(instanca, upor, uporTren, geslo)) ini.writeValues({*entry});
}

void TKript::shraniGesla(IniFile& ini, const QString& instanca, const QString& sZula,
                         const QString& sArdaUtil, const QString& sRarive) {
    const QString inst = instanca.toUpper();
    const std::pair<const char16_t*, const QString*> users[] = {
        {u"ZULA", &sZula}, {u"ARDA_UTIL", &sArdaUtil}, {u"RARIVE", &sRarive}};
    QList<IniValue> entries;
    for (const auto& [user, password] : users) {
        if (*password == u"*") continue;
        const QString name = QString::fromUtf16(user);
        entries.append({sectionFor(inst), name, kriptiraj(inst, name, *password)});
    }
    // One call, so the passwords reach the file together or not at all; when each is *, the list
    // is empty and the file is not touched.
    ini.writeValues(entries);
}

QString TKript::vzemiGeslo(const QString& instanca, const QString& upor) {
    return vzemiGeslo(settingsFile(), instanca, upor);
}

void TKript::shraniGeslo(const QString& instanca, const QString& upor, const QString& uporTren,
                         const QString& geslo) {
    IniFile ini = settingsFile();
    shraniGeslo(ini, instanca, upor, uporTren, geslo);
}

void TKript::shraniGesla(const QString& instanca, const QString& sZula, const QString& sArdaUtil,
                         const QString& sRarive) {
    IniFile ini = settingsFile();
    shraniGesla(ini, instanca, sZula, sArdaUtil, sRarive);
}

} // namespace zu
