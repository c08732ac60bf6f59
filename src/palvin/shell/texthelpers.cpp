#include "palvin/shell/texthelpers.h"

#include "ground/error.h"

namespace zu::palvin {

QString takeListItem(QString& list) {
    const qsizetype comma = list.indexOf(u',');
    QString item;
    if (comma < 0) {
        item = list;
        list.clear();
    } else {
        item = list.left(comma);
        list = list.mid(comma + 1, 100);
    }
    return item.trimmed();
}

QString removeAllOccurrences(const QString& what, const QString& text) {
    QString result = text;
    if (what.isEmpty()) return result;
    for (qsizetype at = result.indexOf(what); at >= 0; at = result.indexOf(what))
        result.remove(at, what.size());
    return result;
}

QString schemaPrefixOf(const QString& text, bool withSchema) {
    if (!withSchema) return text;
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? text : text.left(dot + 1);
}

QString replaceSchemaPrefix(const QString& text, const QString& word, const QString& replacement) {
    if (word.isEmpty()) return text;
    static const QString before = QStringLiteral("*.(=,<>");
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, from, Qt::CaseInsensitive)) {
        result += QStringView(text).mid(from, at - from);
        const bool replace = at > 0 && (before.contains(text[at - 1]) || text[at - 1].isSpace());
        result += replace ? replacement : text.mid(at, word.size());
        from = at + word.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString zamenjave(const QString& niz, const QString& userAsZula, const QString& userAsRarive) {
    const QString s = replaceSchemaPrefix(niz, QStringLiteral("ZULA."), userAsZula + u'.');
    return replaceSchemaPrefix(s, QStringLiteral("RARIVE."), userAsRarive + u'.');
}

QString padToWidth(const QString& text, int width) {
    const qsizetype blanks = std::min<qsizetype>(22, width - text.size());
    return blanks > 0 ? text + QString(blanks, u' ') : text;
}

bool isOracleIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > 128) return false;
    auto asciiLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (!asciiLetter(name[0])) return false;
    for (QChar c : name)
        if (!asciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'$' && c != u'#') return false;
    return true;
}

QString checkedIdentifier(const QString& name, const QString& what) {
    if (!isOracleIdentifier(name)) throw Error(QStringLiteral("Neveljavno ime (%1): %2").arg(what, name));
    return name;
}

} // namespace zu::palvin
