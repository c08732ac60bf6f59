/*
 * Turns the call parameters and the text of a command file into commands and items that can be
 * executed. readCommandFile delivers the lines, commandOf drops comments and conditional lines
 * that do not apply, and parseCommandLine splits what remains into words. The two list splitters
 * then break the argument of a REFRESH or PREPARE command into items. Nothing is executed or
 * logged here: text that is too long goes back to the caller in refused or lostText, and the
 * caller must look at it before acting.
 */
#include "palvin/shell/commandlist.h"

#include "ground/codepage.h"
#include "ground/error.h"
#include "ground/paths.h"
#include "palvin/shell/texthelpers.h"

#include <QFile>
#include <QStringDecoder>

namespace zu::palvin {
namespace {

// The next blank-separated word of rest (leading blanks dropped), removed from rest.
QString nextWord(QString& rest) {
    qsizetype start = 0;
    while (start < rest.size() && rest[start] == u' ')
        ++start;
    qsizetype end = rest.indexOf(u' ', start);
    if (end < 0) end = rest.size();
    const QString word = rest.mid(start, end - start).trimmed();
    // For the last word end equals the length of rest, and mid beyond the end gives an empty text,
    // so rest ends up empty.
    rest = rest.mid(end + 1);
    return word;
}

bool onlyBlanks(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

CommandLine parseCommandLine(const QString& line) {
    CommandLine result;
    // The added blank guarantees that indexOf finds one, so a line of a single word gives that
    // word as command and an empty rest.
    const QString text = line + u' ';
    const qsizetype blank = text.indexOf(u' ');
    result.command = text.left(blank).trimmed().toUpper();
    QString rest = text.mid(blank + 1, 500);
    // A statement or list without its end would run as something else (a weaker condition, a lost quote).
    if (!text.mid(blank + 1 + 500).trimmed().isEmpty())
        result.refused = QStringLiteral("vrstica je daljša od 500 znakov");
    // These commands keep the whole rest, inner blanks and letter case included, as user. An
    // unconditional REFRESH or PREPARE therefore has an empty passwordAsTyped.
    if (QStringLiteral("PREPARE,REFRESH,SQL").contains(result.command)) {
        result.user = rest.trimmed();
        return result;
    }
    // The user word starts right after the command's blank, so a second blank gives an empty user word.
    const qsizetype userEnd = rest.indexOf(u' ');
    result.user = (userEnd < 0 ? rest : rest.left(userEnd)).trimmed().toUpper();
    rest = userEnd < 0 ? QString() : rest.mid(userEnd + 1);
    if (onlyBlanks(rest)) return result;
    // nextWord skips leading blanks, unlike the cut of the user word. "CONNECT zula Abc db1" gives
    // user ZULA, passwordAsTyped "Abc", password ABC and database DB1.
    result.passwordAsTyped = nextWord(rest);
    result.password = result.passwordAsTyped.toUpper();
    if (onlyBlanks(rest)) return result;
    result.database = nextWord(rest).toUpper();
    return result;
}

std::optional<CommandLine> commandOf(const QString& line, const QString& include) {
    if (line.startsWith(u'#')) return std::nullopt;
    // For "/AB_REFRESH t1 Dir" this gives command "/AB_REFRESH", user T1 and passwordAsTyped
    // "Dir". Only the command is replaced further down, by REFRESH, so the third word survives as
    // the path.
    CommandLine parsed = parseCommandLine(line);
    if (!line.startsWith(u'/')) return parsed;
    const qsizetype underscore = line.indexOf(u'_'); // 0-based; the tag lies between '/' and '_'
    // "/AB_REFRESH" has its underscore at 3, which gives the tag AB. A tag has at most 10
    // characters; with no underscore, or one further on, the tag is XXX.
    const QString tag =
        underscore > 0 && underscore < 12 ? line.mid(1, underscore - 1) : QStringLiteral("XXX");
    if (tag.isEmpty()) {
        // Every include list "contains" the empty text; such a line would run in every run.
        parsed.refused = QStringLiteral("pogojna vrstica nima oznake");
        return parsed;
    }
    if (include == QStringLiteral("ALL")) return parsed;
    if (!include.contains(tag)) return std::nullopt;
    const QString firstWord = line.section(u' ', 0, 0);
    parsed.command = firstWord.mid(firstWord.indexOf(u'_') + 1, 30).trimmed().toUpper();
    // A statement is not split into words: it is the whole rest of the line, as on an unconditional line.
    if (parsed.command == QStringLiteral("SQL")) {
        // The first parse has already cut the statement into upper-case words, so it is parsed
        // again from the original line behind a plain "SQL ". The 500-character limit then applies
        // to the statement itself, and its refusal replaces the earlier one.
        const CommandLine statement = parseCommandLine(QStringLiteral("SQL ") + line.section(u' ', 1));
        parsed = {parsed.command, statement.user, {}, {}, {}, statement.refused};
    }
    return parsed;
}

QString CallParameters::commandFileName() const {
    return isCommandFile() ? at(1).mid(1) : QString();
}

bool CallParameters::asksMultiInstall() const {
    if (!isCommandFile()) return false;
    return splitPath(commandFileName()).name.startsWith(QStringLiteral("MU_"));
}

QString CallParameters::singleLine() const {
    // Parameters that are not given leave trailing blanks, which parseCommandLine treats as absent
    // words.
    return QStringList{at(1), at(2), at(3), at(4)}.join(u' ');
}

QString CallParameters::sourceBase() const {
    return at(2) == QStringLiteral("NULL") ? QString() : at(2);
}

QString CallParameters::destBase() const {
    return at(3) == QStringLiteral("NULL") ? QString() : at(3);
}

std::optional<QString> CallParameters::saveDir() const {
    // No value means the parameter was not given; a parameter given as empty text comes back as an
    // empty folder.
    if (m_values.size() < 5) return std::nullopt;
    return at(5);
}

std::optional<QString> CallParameters::logDir() const {
    if (m_values.size() >= 6) return at(6);
    return saveDir();
}

QString replacePlaceholder(const QString& database, const QString& sourceBase, const QString& destBase) {
    if (!isPlaceholder(database)) return database;
    return database == QStringLiteral("XXXXXS") ? sourceBase : destBase;
}

namespace {

// takeListItem, noting what its 100-character cut drops.
QString takeItem(QString& list, QString* lostText) {
    const qsizetype comma = list.indexOf(u',');
    // With 130 characters after the first comma, the last 30 go to lostText. This must be worked
    // out before takeListItem changes the list.
    if (lostText && comma >= 0 && list.size() - comma - 1 > 100) *lostText += list.mid(comma + 1 + 100);
    return takeListItem(list);
}

} // namespace

QStringList splitRefreshList(const QString& argument, QString* lostText) {
    QString list = argument;
    // The closing comma ends the last item like the others: "A,B" becomes "A,B,". Empty items, as
    // between two commas, are left out below.
    if (!list.endsWith(u',')) list += u',';
    QStringList items;
    while (!list.isEmpty()) {
        const QString item = takeItem(list, lostText);
        if (!item.isEmpty()) items << item;
    }
    return items;
}

std::vector<PrepareItem> splitPrepareList(const QString& argument, QString* lostText) {
    QString list = argument;
    if (!list.contains(u'"') && !list.endsWith(u',')) list += u',';
    std::vector<PrepareItem> items;
    while (!list.isEmpty()) {
        const qsizetype quote = list.indexOf(u'"');
        const qsizetype comma = list.indexOf(u',');
        QString item;
        // A quote before the next comma means that this item has a filter, whose own commas must
        // not split it. In A,B"x in (1,2)" the comma comes first, so A is taken alone; then B
        // takes all that is left, with the filter x in (1,2).
        if (quote >= 0 && (comma < 0 || quote < comma)) {
            item = list;
            list.clear();
        } else {
            item = takeItem(list, lostText);
        }
        PrepareItem prepared;
        const qsizetype open = item.indexOf(u'"');
        if (open < 0) {
            prepared.name = item.trimmed();
        } else {
            prepared.name = item.left(open).trimmed();
            const qsizetype close = item.indexOf(u'"', open + 1);
            if (close > 0) prepared.filter = item.mid(open + 1, close - open - 1).trimmed();
        }
        if (!prepared.name.isEmpty()) items.push_back(prepared);
    }
    return items;
}

QStringList readCommandFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Ukazne datoteke %1 ni mogoče brati: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll can return part of the bytes when reading fails midway, and a shortened list must
    // not run.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Ukazne datoteke %1 ni mogoče brati: %2").arg(path, file.errorString()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode does its work only on conversion to QString, so hasError has an answer only after
    // this assignment. On an error the whole file is decoded again from the bytes, not just the
    // bad places.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = CodePage().decode(bytes);
    // A byte order mark left in place would stick to the first word and hide a leading '#' or '/'.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    // A line break at the end of the file would otherwise count as one more, empty line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    return lines;
}

} // namespace zu::palvin
