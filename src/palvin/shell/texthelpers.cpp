/*
 * Cuts, cleans, rewrites and pads short texts for the transfers, without shared state.
 */
#include "palvin/shell/texthelpers.h"

#include "db/identifier.h"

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
    // An empty text is found at position 0 again and again, so the loop would not end.
    if (what.isEmpty()) return result;
    // Restarting catches matches that a deletion creates: "ab" taken from "aabb" leaves "ab", then
    // nothing.
    for (qsizetype at = result.indexOf(what); at >= 0; at = result.indexOf(what))
        result.remove(at, what.size());
    return result;
}

QString zamenjave(const QString& niz, const QString& userAsZula, const QString& userAsRarive) {
    const QString s = db::replaceSchemaPrefix(niz, QStringLiteral("ZULA."), userAsZula + u'.');
    return db::replaceSchemaPrefix(s, QStringLiteral("RARIVE."), userAsRarive + u'.');
}

QString padToWidth(const QString& text, int width) {
    // "ABC" to width 10 gets 7 blanks, to width 40 only 22.
    const qsizetype blanks = std::min<qsizetype>(22, width - text.size());
    return blanks > 0 ? text + QString(blanks, u' ') : text;
}

} // namespace zu::palvin
