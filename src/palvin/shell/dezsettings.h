#pragma once

#include <QString>

namespace zu {
class IniFile;
}

namespace zu::palvin {

// The settings of palvin: sections "DEZ" and "PL/SQL" and the key "CURR_SHRANI" of "ZURODUD". The folders
// are the configured ones; a run may use others (replication, call parameters) without changing these.
struct DezSettings {
    QString currUser;
    QString currServer;
    QString currSaveDir;
    QString currDirLog;
    QString currReplSaveDir;
    QString currReplDirLog;
    QString currOwner;
    QString currLargeRBName;
    QString currShrani;
    bool currSamoPreverjanje = false;
    bool currReplikacija = false;

    // Saved passwords of the vault are used at start when "CURR_SHRANI" is "NIB9".
    bool savesPasswords() const { return currShrani == QStringLiteral("NIB9"); }

    static DezSettings load(const IniFile& ini);
    // ShraniNastavitev: writes "DEZ" in the program's key order, in one rewrite of the file; "CURR_PASSWORD"
    // is always "xxxxx".
    void save(IniFile& ini) const;
};

// The passwords that a CONNECT line names by number ("1" to "4"), kept scrambled by the vault in section
// "DEZ" (keys "GESLO_1" to "GESLO_4"). Empty when not set.
QString builtInPassword(const IniFile& ini, int number);
void setBuiltInPassword(IniFile& ini, int number, const QString& password);

// connectGeslo: the password of a log-on from the password word of a CONNECT line.
//  - two or more characters: the word itself;
//  - otherwise the vault's saved password of upor at instanca, if there is one;
//  - otherwise "1" to "4": the built-in password of that number, if it is set;
//  - otherwise no password: geslo stays as it was.
// automatic tells whether a password was found (the log-on may then run without a person).
struct PasswordChoice {
    QString geslo;
    bool automatic = false;
};
PasswordChoice connectGeslo(const IniFile& ini, const QString& instanca, const QString& upor,
                            const QString& geslo, const QString& sGeslo);

} // namespace zu::palvin
