/*
 * Reads and writes INI settings by parsing the whole file into lines on each call. Reading goes
 * through load, findSection, sectionBody and keyLine, and the value found is unescaped. Writing
 * takes the lock, loads afresh, changes or adds lines through setValue and puts all of them back
 * with QSaveFile. escapeValue and unescapeValue must stay inverse to each other.
 */
#include "ground/inifile.h"

#include "ground/codepage.h"
#include "ground/error.h"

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

// cr is kept per line, so a file with mixed line ends gets each one back as it was; Document's
// crlf serves added lines.
struct Line {
    QString text; // without the line end
    bool cr = false;
};

struct Document {
    QList<Line> lines;
    bool bom = false;
    bool crlf = false;
};

// A line that is valid UTF-8 is UTF-8; any other is Windows-1250 (written by older programs). Deciding
// line by line keeps one foreign byte from changing how the rest of the file reads.
QString decodeLine(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end of the line count as an error, so such a line
    // goes to Windows-1250 too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = CodePage(u"windows-1250").decode(std::string_view(bytes.data(), bytes.size()));
    return text;
}

// Lines as split at '\n'; an empty last one is the final line end.
void appendLines(Document& doc, const QStringList& raw) {
    // The text a CR LF b LF arrives as a CR, b and an empty piece, and leaves two lines, only the
    // first with cr set. A last line without a line end gets one when written.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (i == raw.size() - 1 && raw[i].isEmpty()) break;
        Line line{raw[i], raw[i].endsWith(u'\r')};
        if (line.cr) line.text.chop(1);
        doc.lines.append(line);
    }
}

Document parse(QByteArray bytes) {
    Document doc;
#ifdef Q_OS_WIN
    doc.crlf = true;
#endif
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Saved as "Unicode" by an editor: read as such, written back as UTF-8.
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        appendLines(doc, QString(utf16.decode(QByteArrayView(bytes).sliced(2))).split(u'\n'));
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            doc.bom = true;
            bytes.remove(0, 3);
        }
        QStringList raw;
        if (!bytes.isEmpty())
            for (const QByteArray& line : bytes.split('\n'))
                raw << decodeLine(line);
        appendLines(doc, raw);
    }
    // The first line's end stands for the whole file; the platform's own applies only when there
    // are no lines yet.
    if (!doc.lines.isEmpty()) doc.crlf = doc.lines.front().cr;
    return doc;
}

enum class Purpose { Read, Write };

// A missing file is an empty one. A file that is there but cannot be read reads as empty too, but a
// write must not go on from it: it would replace every setting and saved password with its one value.
Document load(const QString& path, Purpose purpose = Purpose::Read) {
    QFile file(path);
    QByteArray bytes;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path)) return parse({});
        problem = file.errorString();
    } else {
        bytes = file.readAll();
        // readAll returns what it got before a failure, so the error must be asked for as well, or
        // a write would drop the rest of the file.
        if (file.error() != QFileDevice::NoError) problem = file.errorString();
    }
    if (!problem.isEmpty()) {
        if (purpose == Purpose::Write)
            throw Error(
                QStringLiteral("Nastavitve ni mogoče zapisati, ker datoteke %1 ni mogoče prebrati: %2. "
                               "Datoteka ostane, kot je.")
                    .arg(path, problem));
        return parse({});
    }
    return parse(std::move(bytes));
}

// Text after the closing bracket is ignored: "[ Main ] x" names Main. A line with [ but no ] is no
// header, and keyLine refuses it too.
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

// The first = divides, so a=b=c has the key a and the value b=c. Both are trimmed; blanks at the
// ends of a value survive only inside quotes.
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

// Text without a double quote at both ends comes back unchanged. An escape that is cut off or has
// bad digits keeps its backslash, and reading goes on with the next character.
QString IniFile::unescapeValue(QStringView stored) {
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
                // The four digits lie at i + 2 to i + 5; with the loop's own step all six
                // characters of the escape are passed.
                i += 5;
            } else {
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
        if (kl && same(kl->key, key)) return unescapeValue(kl->value);
    }
    return defaultValue;
}

// A missing key reads as empty text, which is no number, so it gives the default just as a word
// does. For readBool this means that only numbers count, 0 being false.
int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int v = readString(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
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
    writeValues({{section, key, value}});
}

namespace {

// Works on the lines in memory, so a later value of one call finds the section an earlier one
// added. An existing key keeps its spelling and line end, and only the first match is changed, the
// one readString finds.
void setValue(Document& doc, const IniValue& v) {
    const QString newLine = v.key + u'=' + IniFile::escapeValue(v.value);
    qsizetype header = findSection(doc, v.section);
    if (header < 0) {
        if (!doc.lines.isEmpty() && !doc.lines.back().text.trimmed().isEmpty())
            doc.lines.append(Line{{}, doc.crlf});
        doc.lines.append(Line{u'[' + v.section + u']', doc.crlf});
        doc.lines.append(Line{newLine, doc.crlf});
        return;
    }
    const auto [first, last] = sectionBody(doc, header);
    for (qsizetype i = first; i < last; ++i) {
        const auto kl = keyLine(doc.lines[i].text);
        if (kl && same(kl->key, v.key)) {
            doc.lines[i].text = kl->key + u'=' + IniFile::escapeValue(v.value);
            return;
        }
    }
    // Steps back over blank lines at the end of the section, so that the new key joins the others
    // and the gap before the next header stays.
    qsizetype at = last;
    while (at > first && doc.lines[at - 1].text.trimmed().isEmpty())
        --at;
    doc.lines.insert(at, Line{newLine, doc.crlf});
}

// Each text is a clause for the middle of the sentence that writeValues builds, hence the small
// first letter and no full stop.
QString lockProblem(const QLockFile& lock, const QString& path, const QString& lockPath) {
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("datoteko %1 ima zaklenjeno drug program (%2)").arg(path, lockPath);
    case QLockFile::PermissionError:
        return QStringLiteral("ni dovoljenja za zaklepno datoteko %1").arg(lockPath);
    default:
        return QStringLiteral("zaklepne datoteke %1 ni mogoče narediti").arg(lockPath);
    }
}

} // namespace

void IniFile::writeValues(const QList<IniValue>& values) {
    if (values.isEmpty()) return;
    const QString dir = QFileInfo(m_path).absolutePath();
    // The lock file lies beside the settings file, so the directory must exist before the lock is
    // tried.
    QDir().mkpath(dir);
    const QString lockPath = m_path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    // A lock file older than 10 seconds may be taken for one left by a crashed program. The lock
    // is released when the function is left, by a throw as well.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000))
        throw Error(
            QStringLiteral("Nastavitve ni mogoče zapisati: %1.").arg(lockProblem(lock, m_path, lockPath)));

    // Read only now, under the lock: an earlier load could miss a value another program writes
    // meanwhile and put the old one back.
    Document doc = load(m_path, Purpose::Write);
    for (const IniValue& v : values)
        setValue(doc, v);

    QByteArray bytes;
    if (doc.bom) bytes += "\xEF\xBB\xBF";
    for (const Line& line : doc.lines) {
        bytes += line.text.toUtf8();
        bytes += line.cr ? "\r\n" : "\n";
    }
    // The bytes go to a temporary file that replaces the old one at commit(); without commit() it
    // is discarded.
    QSaveFile file(m_path);
    // The file holds saved passwords: only its owner may read it, whatever the old file allowed
    // (where the system has such permissions). Set before any byte is written.
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Nastavitve ni mogoče zapisati v datoteko %1: %2")
                        .arg(m_path, file.errorString()));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// An empty variable counts as unset. Without an application object Qt cannot tell the program's
// directory, so the current one is used.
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
