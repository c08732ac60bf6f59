/*
 * Reads the settings into a plain struct, writes them back and picks the password of a log-on.
 * Missing keys get defaults when read, and folders pass through localPath. Real passwords stay out
 * of the struct: the numbered ones are scrambled and unscrambled on each access, and the saved
 * ones come from TKript when connectGeslo asks.
 */
#include "palvin/shell/dezsettings.h"

#include "ground/inifile.h"
#include "ground/kript.h"
#include "ground/paths.h"
#include "palvin/shell/paths.h"

namespace zu::palvin {
namespace {

const QString kDez = QStringLiteral("DEZ");

QString yesNo(bool on) {
    return on ? QStringLiteral("D") : QStringLiteral("N");
}

// For number 2 this gives GESLO_2. The same name is also handed to the scrambling calls, so
// changing it affects more than where the value is stored.
QString passwordKey(int number) {
    return QStringLiteral("GESLO_%1").arg(number);
}

} // namespace

DezSettings DezSettings::load(const IniFile& ini) {
    DezSettings s;
    s.currUser = ini.readString(kDez, QStringLiteral("CURR_USER"));
    s.currServer = ini.readString(kDez, QStringLiteral("CURR_SERVER")).toUpper();
    s.currSaveDir = localPath(ini.readString(kDez, QStringLiteral("CURR_SAVE_DIR"), defaultSaveDir()));
    s.currDirLog = localPath(ini.readString(kDez, QStringLiteral("CURR_DIR_LOG"), defaultLogDir()));
    s.currReplSaveDir =
        localPath(ini.readString(kDez, QStringLiteral("CURR_REPL_SAVE_DIR"), defaultReplSaveDir()));
    s.currReplDirLog =
        localPath(ini.readString(kDez, QStringLiteral("CURR_REPL_DIR_LOG"), defaultReplLogDir()));
    s.currOwner = ini.readString(kDez, QStringLiteral("CURR_OWNER"));
    // Only an exact N means off; a lower-case n would switch replication on. CURR_SAMO_PREVERJANJE
    // below is read by the same rule.
    s.currReplikacija = ini.readString(kDez, QStringLiteral("CURR_REPLIKACIJA"), QStringLiteral("N")) != u"N";
    s.currSamoPreverjanje =
        ini.readString(kDez, QStringLiteral("CURR_SAMO_PREVERJANJE"), QStringLiteral("N")) != u"N";
    s.currLargeRBName =
        ini.readString(QStringLiteral("PL/SQL"), QStringLiteral("CURR_LARGERB"), QStringLiteral("LARGERB"))
            .toUpper();
    s.currShrani =
        ini.readString(QStringLiteral("ZURODUD"), QStringLiteral("CURR_SHRANI"), QStringLiteral("N"));
    return s;
}

// Writes only section DEZ: currLargeRBName and currShrani are read by load but not written here.
void DezSettings::save(IniFile& ini) const {
    const auto dez = [](const char* key, const QString& value) {
        return IniValue{kDez, QString::fromLatin1(key), value};
    };
    ini.writeValues({
        dez("CURR_USER", currUser),
        dez("CURR_SERVER", currServer),
        dez("CURR_PASSWORD", QStringLiteral("xxxxx")),
        dez("CURR_SAVE_DIR", currSaveDir),
        dez("CURR_DIR_LOG", currDirLog),
        dez("CURR_REPL_SAVE_DIR", currReplSaveDir),
        dez("CURR_REPL_DIR_LOG", currReplDirLog),
        dez("CURR_OWNER", currOwner),
        dez("CURR_SAMO_PREVERJANJE", yesNo(currSamoPreverjanje)),
        dez("CURR_REPLIKACIJA", yesNo(currReplikacija)),
    });
}

// An empty stored value means not set and is returned without unscrambling, matching the empty
// text that setBuiltInPassword writes to clear a password.
QString builtInPassword(const IniFile& ini, int number) {
    const QString stored = ini.readString(kDez, passwordKey(number));
    return stored.isEmpty() ? QString() : TKript::deKriptiraj(kDez, passwordKey(number), stored);
}

void setBuiltInPassword(IniFile& ini, int number, const QString& password) {
    ini.writeString(kDez, passwordKey(number),
                    password.isEmpty() ? QString() : TKript::kriptiraj(kDez, passwordKey(number), password));
}

PasswordChoice connectGeslo(const IniFile& ini, const QString& instanca, const QString& upor,
                            const QString& geslo, const QString& sGeslo) {
    if (sGeslo.size() >= 2) return {sGeslo, true};
    const QString saved = upor.isEmpty() ? QString() : TKript::vzemiGeslo(ini, instanca, upor);
    if (!saved.isEmpty()) return {saved, true};
    static const QString numbers = QStringLiteral("1234");
    // With nothing saved for the user, word 3 tries GESLO_3, while 7 falls through and returns
    // geslo with automatic false. The length test is needed because contains would also accept an
    // empty word.
    if (sGeslo.size() == 1 && numbers.contains(sGeslo)) {
        const QString builtIn = builtInPassword(ini, sGeslo.toInt());
        if (!builtIn.isEmpty()) return {builtIn, true};
    }
    return {geslo, false};
}

} // namespace zu::palvin
