/*
 * Reads tnsnames.ora files into name and descriptor pairs, and finds the file to read.
 * parseTnsNames walks one text with a Scanner and touches no disk; readFile opens the files,
 * follows the includes among the parsed items and keeps the first descriptor of each name, using
 * two sets shared by the whole recursion. tnsNamesFile picks the first existing file from the
 * ordered folders of tnsAdminFolders. The last two functions work on connect texts alone, with
 * patterns.
 */
#include "db/oci/tnsnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace zu::db::oci {

namespace {

// A name character: everything but blanks and the characters the file's syntax uses.
bool isNameChar(QChar c) {
    return !c.isSpace() && c != u'=' && c != u',' && c != u'(' && c != u')' && c != u'#' && c != u'"';
}

// A forward-only reader over a text it does not own, so the text must outlive it. The position
// only grows, and each reading method starts where the one before stopped.
class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null character, which equals none of the syntax characters but
    // passes isNameChar; tests with isNameChar therefore need atEnd as well.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipBlanksAndComments() {
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c == u'#')
                skipLine();
            else if (c.isSpace() || c == QChar(0xFEFF))
                ++m_pos;
            else
                break;
        }
    }
    // Stops on the line break without taking it; the callers then treat it as a blank.
    void skipLine() {
        while (!atEnd() && m_text[m_pos] != u'\n')
            ++m_pos;
    }
    QString name() {
        const qsizetype start = m_pos;
        while (!atEnd() && isNameChar(m_text[m_pos]))
            ++m_pos;
        return m_text.mid(start, m_pos - start).toString();
    }
    void advance() { ++m_pos; }

    // A parenthesised value from its "(" to the matching ")", comments dropped and blanks squeezed;
    // false when it never closes.
    bool group(QString& out) {
        // The scanner must stand on the opening parenthesis, so that depth is 1 before any closing
        // one is counted.
        int depth = 0;
        bool blank = false;
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c == u'#') {
                skipLine();
                blank = true;
                continue;
            }
            ++m_pos;
            if (c.isSpace()) {
                blank = true;
                continue;
            }
            // A blank stays only between two words of a value ("(HOST = my host)").
            const auto word = [](QChar x) { return x != u'(' && x != u')' && x != u'='; };
            // "(HOST = my   host )" becomes "(HOST=my host)": the blanks beside "=" and ")" go,
            // and the run between the two words shrinks to one.
            if (blank && !out.isEmpty() && word(c) && word(out.back())) out += u' ';
            blank = false;
            out += c;
            if (c == u'(')
                ++depth;
            else if (c == u')' && --depth == 0)
                return true;
        }
        // The text ran out, so the scanner is at its end and the caller has nothing left to read.
        return false;
    }
    // A bare value: a quoted text or the rest of the word.
    QString bare() {
        // There are no escapes inside quotes. A line break also ends the text, so a forgotten
        // closing quote costs one line at most.
        if (peek() == u'"') {
            ++m_pos;
            const qsizetype start = m_pos;
            while (!atEnd() && m_text[m_pos] != u'"' && m_text[m_pos] != u'\n')
                ++m_pos;
            const QString v = m_text.mid(start, m_pos - start).toString();
            if (peek() == u'"') ++m_pos;
            return v;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && !m_text[m_pos].isSpace() && m_text[m_pos] != u'#' && m_text[m_pos] != u'(' &&
               m_text[m_pos] != u')')
            ++m_pos;
        return m_text.mid(start, m_pos - start).toString();
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

void readFile(const QString& path, int depth, QSet<QString>& seenFiles, QSet<QString>& seenNames,
              std::vector<TnsEntry>& out) {
    constexpr int maxDepth = 16;
    const QFileInfo info(path);
    // Resolves symbolic links, so one file reached by two paths counts once; it is empty when the
    // file does not exist.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || depth > maxDepth || seenFiles.contains(canonical)) return;
    // Marked before its includes are read, so two files that include each other end the recursion.
    seenFiles.insert(canonical);
    QFile f(canonical);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    for (const TnsItem& item : parseTnsNames(text)) {
        if (item.include) {
            // The path may be written the Windows way; forward slashes work on each platform.
            QString target = item.value;
            target.replace(u'\\', u'/');
            // Recursing right here gives included names their place in the order: a name from the
            // include wins over the same name further down in this file.
            readFile(QDir(info.absolutePath()).absoluteFilePath(target), depth + 1, seenFiles, seenNames,
                     out);
            continue;
        }
        // The upper-case form serves only for comparing; the entry keeps its own spelling.
        const QString key = item.name.toUpper();
        if (seenNames.contains(key)) continue;
        seenNames.insert(key);
        out.push_back({item.name, item.value});
    }
}

} // namespace

std::vector<TnsItem> parseTnsNames(QStringView text) {
    std::vector<TnsItem> items;
    Scanner s(text);
    while (true) {
        s.skipBlanksAndComments();
        if (s.atEnd()) break;
        if (s.peek() == u'(') { // a stray value without a name
            QString ignored;
            if (!s.group(ignored)) break;
            continue;
        }
        // Collects "A, B" up to the "=". An empty name, as in "A, = (...)", rejects the whole
        // list.
        QStringList names;
        bool ok = true;
        while (true) {
            const QString n = s.name();
            if (n.isEmpty()) {
                ok = false;
                break;
            }
            names << n;
            s.skipBlanksAndComments();
            if (s.peek() == u',') {
                s.advance();
                s.skipBlanksAndComments();
                continue;
            }
            break;
        }
        if (!ok || s.peek() != u'=') {
            // Not an entry: go on after the offending character, or after the value that follows it.
            if (s.peek() == u'(') {
                QString ignored;
                if (!s.group(ignored)) break;
            } else if (!s.atEnd() && !isNameChar(s.peek())) {
                // Each round must move on, or the loop would never end. In "FOO BAR = (...)" FOO
                // is already consumed and B can start a name, so nothing is skipped and BAR
                // becomes the entry.
                s.advance();
            }
            continue;
        }
        s.advance();
        s.skipBlanksAndComments();
        if (s.peek() == u'(') {
            QString value;
            if (!s.group(value)) break;
            // IFILE takes a path and not a descriptor, so with a parenthesised value it is
            // dropped.
            for (const QString& n : names)
                if (n.compare(u"IFILE", Qt::CaseInsensitive) != 0) items.push_back({n, value, false});
            continue;
        }
        const QString value = s.bare();
        // A bare value matters only for a lone IFILE; "NAME = text" is read past and gives no
        // item.
        if (names.size() == 1 && names[0].compare(u"IFILE", Qt::CaseInsensitive) == 0 && !value.isEmpty())
            items.push_back({names[0], value, true});
    }
    return items;
}

std::vector<TnsEntry> readTnsNames(const QString& path) {
    std::vector<TnsEntry> out;
    if (path.isEmpty()) return out;
    QSet<QString> files;
    QSet<QString> names;
    readFile(path, 0, files, names, out);
    return out;
}

QStringList tnsAdminFolders(const QString& clientFolder) {
    return tnsAdminFolders(clientFolder, platform::registryHomes());
}

QStringList tnsAdminFolders(const QString& clientFolder,
                            const std::vector<platform::RegistryHome>& registry) {
    // With TNS_ADMIN=/a, ORACLE_HOME=/b, no registry homes and client folder /c, a Unix system
    // gets /a, /b/network/admin, /c/network/admin, /etc and /var/opt/oracle. Folders are neither
    // checked nor freed of duplicates.
    QStringList folders;
    const QString tnsAdmin = qEnvironmentVariable("TNS_ADMIN");
    if (!tnsAdmin.isEmpty()) folders << tnsAdmin;
    for (const platform::RegistryHome& h : registry)
        if (!h.tnsAdmin.isEmpty()) folders << h.tnsAdmin;
    const QString home = qEnvironmentVariable("ORACLE_HOME");
    if (!home.isEmpty()) folders << QDir(home).filePath(QStringLiteral("network/admin"));
    for (const platform::RegistryHome& h : registry)
        if (!h.oracleHome.isEmpty()) folders << QDir(h.oracleHome).filePath(QStringLiteral("network/admin"));
    if (!clientFolder.isEmpty()) folders << QDir(clientFolder).filePath(QStringLiteral("network/admin"));
#ifndef Q_OS_WIN
    folders << QStringLiteral("/etc") << QStringLiteral("/var/opt/oracle");
#endif
    return folders;
}

QString tnsNamesFile(const QString& clientFolder) {
    for (const QString& folder : tnsAdminFolders(clientFolder)) {
        const QString file = QDir(folder).filePath(QStringLiteral("tnsnames.ora"));
        if (QFileInfo(file).isFile()) return file;
    }
    return {};
}

QString descriptorValue(const QString& descriptor, const QString& key) {
    // The key must follow a parenthesis directly, so SID is not found inside a longer key. The
    // value may hold no parentheses: in "(CONNECT_DATA=(SID= orcl ))" SID gives "orcl", while
    // CONNECT_DATA gives nothing.
    const QRegularExpression re(
        QStringLiteral(R"(\(\s*%1\s*=\s*([^()]*?)\s*\))").arg(QRegularExpression::escape(key)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(descriptor);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isEasyConnect(const QString& text) {
    // The slash and service are required, which tells "dbhost:1521/orcl" from a plain net service
    // name such as "ORCL". The port is checked for one to five digits, not for its range.
    static const QRegularExpression re(QStringLiteral(
        R"(^(//)?(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(:\d{1,5})?/[A-Za-z0-9._$#-]+(:[A-Za-z]+)?(/[A-Za-z0-9._-]+)?$)"));
    return re.match(text.trimmed()).hasMatch();
}

} // namespace zu::db::oci
