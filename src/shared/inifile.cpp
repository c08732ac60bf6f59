/*
 * Reads and changes single values of an INI file while keeping its other lines, comments and
 * order. Nothing is cached: a read loads the file afresh, and a write loads it under a lock,
 * alters or adds one entry and replaces the file as a whole. load() splits the text into lines,
 * and sectionName() and keyLine() tell what a line is. Names are compared without regard to case,
 * and the first match counts. Values that a plain line could not hold pass through escapeValue()
 * on writing and unescapeValue() on reading.
 */
#include "shared/inifile.h"

#include "shared/codepage.h"
#include "shared/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <optional>

namespace zu {
namespace {

// The carriage return is remembered per line, so a file with mixed line ends is written back with
// the same mix.
struct Line {
    QString text; // without the line end
    bool cr = false;
};

// Here crlf is the line end for lines that writeString() adds; existing lines keep their own.
struct Document {
    QList<Line> lines;
    bool bom = false;
    bool crlf = false;
};

Document load(const QString& path) {
    Document doc;
#ifdef Q_OS_WIN
    doc.crlf = true;
#endif
    QFile file(path);
    // A file that cannot be opened reads as an empty one, so the read methods return their
    // defaults.
    if (!file.open(QIODevice::ReadOnly)) return doc;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        bytes.remove(0, 3);
    }
    // Stateless makes a character cut off at the end count as an error, instead of being held back
    // for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are taken as windows-1250. Writing uses UTF-8, so the next
    // write converts such a file.
    if (utf8.hasError()) text = CodePage(u"windows-1250").decode(bytes);
    if (text.isEmpty()) return doc;
    const QStringList raw = text.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (i == raw.size() - 1 && raw[i].isEmpty()) break; // the final line end
        Line line{raw[i], raw[i].endsWith(u'\r')};
        if (line.cr) line.text.chop(1);
        doc.lines.append(line);
    }
    // The first line decides for the whole file; the platform's default above applies just to a
    // file without lines.
    if (!doc.lines.isEmpty()) doc.crlf = doc.lines.front().cr;
    return doc;
}

// The name ends at the first closing bracket and what follows is ignored: "[ Main ] x" gives
// "Main". Without a closing bracket the line is no header.
std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0) return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

struct KeyLine {
    QString key;
    QString value;
};

// The first equals sign divides the line, so "a=b=c" has the key "a" and the value "b=c". Trimming
// drops the spaces around both, which is why needsQuoting() looks at the ends of a value.
std::optional<KeyLine> keyLine(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'[')) return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    return KeyLine{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the section's header line, or -1.
qsizetype findSection(const Document& doc, const QString& section) {
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionName(doc.lines[i].text);
        if (name && same(*name, section)) return i;
    }
    return -1;
}

// [first, last) lines of the section's body.
std::pair<qsizetype, qsizetype> sectionBody(const Document& doc, qsizetype header) {
    qsizetype end = header + 1;
    while (end < doc.lines.size() && !sectionName(doc.lines[end].text))
        ++end;
    return {header + 1, end};
}

// Quotes are needed where reading back would change the value: outer spaces would be trimmed, a
// leading quote could be taken for quoting, and a line break would split the entry. A path such as
// C:\new stays plain, because backslashes are special only inside quotes.
bool needsQuoting(const QString& value) {
    if (value.isEmpty()) return false;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == u'"') return true;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            return true;
    }
    return false;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::escapeValue(const QString& value) {
    if (!needsQuoting(value)) return value;
    QString out;
    out.reserve(value.size() + 8);
    out += u'"';
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out += QStringLiteral("\\u") + QString::number(uint(u), 16).rightJustified(4, u'0').toUpper();
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString IniFile::unescapeValue(QStringView stored) {
    // Text without a quote at both ends was not quoted by escapeValue() and is returned untouched,
    // backslashes included.
    if (stored.size() < 2 || stored.front() != u'"' || stored.back() != u'"') return stored.toString();
    const QStringView body = stored.mid(1, stored.size() - 2);
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const QChar n = body[i + 1];
        if (n == u'\\' || n == u'"') {
            out += n;
            ++i;
        } else if (n == u'u' && i + 5 < body.size()) {
            bool ok = false;
            const uint code = body.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 5;
            } else {
                // Without valid digits just the backslash is copied, and the loop then takes the
                // rest as ordinary characters.
                out += c;
            }
        } else {
            out += c; // an unknown escape stands as written
        }
    }
    return out;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Document doc = load(m_path);
    const qsizetype header = findSection(doc, section);
    if (header < 0) return defaultValue;
    const auto [first, last] = sectionBody(doc, header);
    for (qsizetype i = first; i < last; ++i) {
        const auto kl = keyLine(doc.lines[i].text);
        // A key that is present with an empty value returns the empty string, not the default.
        if (kl && same(kl->key, key)) return unescapeValue(kl->value);
    }
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    // A missing key, an empty value and text that is no whole number in the range of int all fail
    // here and give the default.
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    // Any number but 0 counts as true. A word such as "true" is not a number and therefore gives
    // the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::readSectionKeys(const QString& section) const {
    const Document doc = load(m_path);
    QStringList keys;
    const qsizetype header = findSection(doc, section);
    if (header < 0) return keys;
    const auto [first, last] = sectionBody(doc, header);
    for (qsizetype i = first; i < last; ++i)
        if (const auto kl = keyLine(doc.lines[i].text)) keys << kl->key;
    return keys;
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(load(m_path), section) >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString dir = QFileInfo(m_path).absolutePath();
    QDir().mkpath(dir);
    // The lock spans loading, changing and replacing, so that two programs writing different keys
    // do not undo each other's change. It is released when this object goes, also on an exception.
    // Reading takes no lock, since the file is replaced in one step.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000))
        throw Error(QStringLiteral("Nastavitve ni mogoče zapisati: datoteka %1 je zaklenjena.").arg(m_path));

    // Must come after the lock is held: an earlier copy could lack what another writer has just
    // saved.
    Document doc = load(m_path);
    const QString newLine = key + u'=' + escapeValue(value);
    qsizetype header = findSection(doc, section);
    if (header < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!doc.lines.isEmpty() && !doc.lines.back().text.trimmed().isEmpty())
            doc.lines.append(Line{{}, doc.crlf});
        doc.lines.append(Line{u'[' + section + u']', doc.crlf});
        doc.lines.append(Line{newLine, doc.crlf});
    } else {
        const auto [first, last] = sectionBody(doc, header);
        bool replaced = false;
        for (qsizetype i = first; i < last && !replaced; ++i) {
            const auto kl = keyLine(doc.lines[i].text);
            if (kl && same(kl->key, key)) {
                // The key keeps the spelling it has in the file. With duplicates the first is
                // changed, the one that readString() finds.
                doc.lines[i].text = kl->key + u'=' + escapeValue(value);
                replaced = true;
            }
        }
        if (!replaced) {
            // The new key goes above the blank lines that close the section. With [A], x=1, a
            // blank line and [B], last is 3 and the key is inserted at 2, directly below x=1.
            qsizetype at = last;
            while (at > first && doc.lines[at - 1].text.trimmed().isEmpty())
                --at;
            doc.lines.insert(at, Line{newLine, doc.crlf});
        }
    }

    QByteArray bytes;
    if (doc.bom) bytes += "\xEF\xBB\xBF";
    for (const Line& line : doc.lines) {
        bytes += line.text.toUtf8();
        bytes += line.cr ? "\r\n" : "\n";
    }
    // The content goes to a temporary file that commit() puts in place of the old one, so a failed
    // write leaves the previous settings as they were.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Nastavitve ni mogoče zapisati v datoteko %1: %2")
                        .arg(m_path, file.errorString()));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// The environment variable takes precedence over the program's folder. The folder is known only
// once the application object exists; before that the current directory is used.
QString settingsFilePath() {
    const QString fromEnv = qEnvironmentVariable("ZURODUD_INI");
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("ZURODUD.INI"));
}

IniFile settingsFile() {
    return IniFile(settingsFilePath());
}

} // namespace zu
