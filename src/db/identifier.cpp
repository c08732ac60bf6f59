/*
 * Decides which names may stand unquoted in a statement and prepares the others for it.
 * ObjectName::sql() quotes each part as needed by way of isPlainIdentifier() and quoteName(),
 * while checkedIdentifier() refuses such names with an error.
 */
#include "db/identifier.h"

#include "ground/error.h"

#include <QRegularExpression>

namespace zu::db {

namespace {

// QChar's own letter test would also accept letters such as 'č', which a plain identifier must not
// contain.
bool asciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString sqlPart(const QString& part) {
    // Uses the long limit, as the default of 30 would put longer plain names in quotes and so make
    // their letter case count.
    return isPlainIdentifier(part, kLongIdentifier) ? part : quoteName(part);
}

} // namespace

bool isPlainIdentifier(const QString& name, int maxLength) {
    // The test for an empty name has to come before name[0] is read.
    if (name.isEmpty() || name.size() > maxLength || !asciiLetter(name[0])) return false;
    for (QChar c : name)
        if (!asciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'$' && c != u'#') return false;
    return true;
}

QString checkedIdentifier(const QString& name, const QString& what, int maxLength) {
    if (!isPlainIdentifier(name, maxLength))
        throw Error(QStringLiteral("Neveljavno ime (%1): %2").arg(what, name));
    return name;
}

QString quoteName(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

ObjectName ObjectName::parse(const QString& text) {
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0) return {{}, text};
    return {text.left(dot), text.mid(dot + 1)};
}

QString ObjectName::sql() const {
    return owner.isEmpty() ? sqlPart(name) : sqlPart(owner) + u'.' + sqlPart(name);
}

QString ObjectName::display() const {
    return owner.isEmpty() ? name : owner + u'.' + name;
}

QString ObjectName::ownerPrefix() const {
    return owner.isEmpty() ? QString() : owner + u'.';
}

bool isColumnOrderList(const QString& order) {
    // Accepts "A.NAME DESC, ID" but neither "LOWER(ID)" nor "1".
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:ITEM)(?:\s*,\s*(?:ITEM))*\s*$)")
            .replace(QStringLiteral("ITEM"),
                     QStringLiteral(R"([A-Z][A-Z0-9_$#]*(?:\.[A-Z][A-Z0-9_$#]*)?(?:\s+(?:ASC|DESC))?)")),
        QRegularExpression::CaseInsensitiveOption);
    return order.trimmed().isEmpty() || pattern.match(order).hasMatch();
}

QString replaceSchemaPrefix(const QString& text, const QString& prefix, const QString& replacement) {
    // An empty prefix would match everywhere without moving the search on.
    if (prefix.isEmpty()) return text;
    static const QString before = QStringLiteral("*.(=,<>");
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(prefix, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(prefix, from, Qt::CaseInsensitive)) {
        result += QStringView(text).mid(from, at - from);
        const bool replace = at > 0 && (before.contains(text[at - 1]) || text[at - 1].isSpace());
        result += replace ? replacement : text.mid(at, prefix.size());
        // The search goes on in the original text, so a replacement is never itself replaced.
        from = at + prefix.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace zu::db
