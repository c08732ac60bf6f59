#pragma once

#include <QString>

namespace zu::palvin {

// Small text routines that the transfers share.

// Takes the first item of a comma-separated list: the text before the first comma, trimmed; the list keeps
// at most 100 characters after that comma. A list without a comma is the last item.
QString takeListItem(QString& list);

// Deletes every occurrence of what, searching again from the start after each deletion.
QString removeAllOccurrences(const QString& what, const QString& text);

// The schema substitution of statement texts: "ZULA." and "RARIVE." become the schemas that stand for them.
QString zamenjave(const QString& niz, const QString& userAsZula, const QString& userAsRarive);

// text followed by blanks up to width characters, but never more than 22 blanks.
QString padToWidth(const QString& text, int width);

} // namespace zu::palvin
