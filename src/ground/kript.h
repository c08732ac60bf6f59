#pragma once

#include "ground/inifile.h"

#include <QString>
#include <optional>

namespace zu {

// The password vault shared by both programs: saved passwords live scrambled in the settings file,
// in section "BAZA_" + instance (upper case), one key per user. Stateless; all operations are static.
// The overloads without an IniFile use the program's settings file.
class TKript {
public:
    static constexpr int kLength = 15;

    // Throw zu::Error for an empty instance or key name: they cannot key the scramble.
    static QString kriptiraj(const QString& instanca, const QString& kljuc, const QString& niz);
    // A value that is not 15 characters long was not made by kriptiraj and gives an empty text.
    static QString deKriptiraj(const QString& instanca, const QString& kljuc, const QString& niz);

    // An empty instance name has no saved passwords: the result is empty.
    static QString vzemiGeslo(const IniFile& ini, const QString& instanca, const QString& upor);
    static void shraniGeslo(IniFile& ini, const QString& instanca, const QString& upor,
                            const QString& uporTren, const QString& geslo);
    // The value shraniGeslo writes, for a caller that saves it together with other settings; none for "*".
    static std::optional<IniValue> vnosGesla(const QString& instanca, const QString& upor,
                                             const QString& uporTren, const QString& geslo);
    // The three passwords go into the file in one rewrite.
    static void shraniGesla(IniFile& ini, const QString& instanca, const QString& sZula,
                            const QString& sArdaUtil, const QString& sRarive);

    static QString vzemiGeslo(const QString& instanca, const QString& upor);
    static void shraniGeslo(const QString& instanca, const QString& upor, const QString& uporTren,
                            const QString& geslo);
    static void shraniGesla(const QString& instanca, const QString& sZula, const QString& sArdaUtil,
                            const QString& sRarive);

    static QString sectionFor(const QString& instanca);
};

} // namespace zu
