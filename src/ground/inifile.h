#pragma once

#include <QString>
#include <QStringList>

namespace zu {

struct IniValue {
    QString section;
    QString key;
    QString value;
};

// A Windows INI file read and written one value at a time: every call opens the file, handles one value
// and closes it again, so a value that another program writes is seen at the next read.
// Section and key names are matched without regard to letter case; a missing file, section or key reads
// as the caller's default. Writing keeps every other line (comments, other sections, order) as it was,
// replaces the file atomically and holds a lock file around the read-modify-write, so two programs
// writing different keys at once both keep their value.
//
// Text is UTF-8. A line that is not valid UTF-8 is read as Windows-1250 (files from older installations),
// without changing how the other lines read; a file with a UTF-16 byte order mark is read as UTF-16. Every
// write puts the whole file back as UTF-8.
// Values that cannot stand bare on an INI line (control characters, leading or trailing blanks, a leading
// double quote, characters that UTF-8 cannot hold) are written in double quotes with backslash escapes
// (\\, \", \uXXXX), so every 16-bit text reads back exactly. Bare values are never unescaped, so paths
// with backslashes in files written by other programs read as they stand.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList readSectionKeys(const QString& section) const;
    bool sectionExists(const QString& section) const;

    // Throws zu::Error when the file cannot be read or written (no rights, a lock, full disk); the old file
    // stays intact. The file is left readable by its owner only.
    void writeString(const QString& section, const QString& key, const QString& value);
    // One transaction of the file for all values: one lock, one read, one rewrite. New keys are added in
    // the order given.
    void writeValues(const QList<IniValue>& values);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    static QString escapeValue(const QString& value);
    static QString unescapeValue(QStringView stored);

private:
    QString m_path;
};

// "ZURODUD.INI" beside the running executable; the environment variable ZURODUD_INI names another file
// (tests, demo runs, several configurations side by side).
QString settingsFilePath();
IniFile settingsFile();

} // namespace zu
