#pragma once

#include <QString>

namespace zu::palvin {

// Small text routines that the transfers share.

// Takes the first item of a comma-separated list: the text before the first comma, trimmed; the list keeps
// at most 100 characters after that comma. A list without a comma is the last item.
QString takeListItem(QString& list);

// Deletes every occurrence of what, searching again from the start after each deletion.
QString removeAllOccurrences(const QString& what, const QString& text);

// With withSchema: the text up to and including its first '.', or all of it when it has none.
QString schemaPrefixOf(const QString& text, bool withSchema);

// Replaces word (letter case ignored) by replacement where it follows one of * . ( = , < > or white space;
// an occurrence at the very beginning or glued to another character stays.
QString replaceSchemaPrefix(const QString& text, const QString& word, const QString& replacement);

// The schema substitution of statement texts: "ZULA." and "RARIVE." become the schemas that stand for them.
QString zamenjave(const QString& niz, const QString& userAsZula, const QString& userAsRarive);

// text followed by blanks up to width characters, but never more than 22 blanks.
QString padToWidth(const QString& text, int width);

// An unquoted Oracle identifier: a letter, then letters, digits, '_', '$' or '#'; at most 128 characters.
bool isOracleIdentifier(const QString& name);
// A name that reaches a statement text: the name when it is a plain identifier, else zu::Error naming what
// it is ("Neveljavno ime (what): name").
QString checkedIdentifier(const QString& name, const QString& what);

} // namespace zu::palvin
