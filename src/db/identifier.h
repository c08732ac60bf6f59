#pragma once

#include <QString>

namespace zu::db {

// Oracle names as they reach statement texts. A plain identifier is an ASCII letter followed by ASCII
// letters, digits, '_', '$' or '#', so its length in characters is its length in bytes.

// Names up to Oracle 12.1 (the tables and columns of structure files) ...
inline constexpr int kShortIdentifier = 30;
// ... and from 12.2 on (schema, trigger and other names read from the database).
inline constexpr int kLongIdentifier = 128;

bool isPlainIdentifier(const QString& name, int maxLength = kShortIdentifier);

// The name when it is a plain identifier of at most maxLength characters, else zu::Error naming what it
// is ("Neveljavno ime (what): name").
QString checkedIdentifier(const QString& name, const QString& what, int maxLength = kLongIdentifier);

// The name in double quotes, a '"' in it doubled: it then stands exactly as written, letter case included.
QString quoteName(const QString& name);

// An object name with an optional owner ("ZULA.T").
struct ObjectName {
    QString owner;
    QString name;

    // Split at the first '.': "ZULA.T.X" is owner ZULA, name "T.X"; without a '.' there is no owner.
    static ObjectName parse(const QString& text);

    // For a statement: each part as written when it is a plain identifier (Oracle folds it to upper
    // case), else quoted.
    QString sql() const;
    // For people: OWNER.NAME, or NAME alone.
    QString display() const;
    // "OWNER." or empty: what goes in front of another name of the same owner.
    QString ownerPrefix() const;
};

// An ORDER BY list that may go into a statement text: column names (optionally with a table alias), each
// with ASC or DESC or neither, separated by commas. Empty (or blank) means no ORDER BY and is allowed.
bool isColumnOrderList(const QString& order);

// Replaces prefix (a schema with its '.', letter case ignored) by replacement where it follows one of
// * . ( = , < > or white space; an occurrence at the very beginning or glued to another character stays.
QString replaceSchemaPrefix(const QString& text, const QString& prefix, const QString& replacement);

} // namespace zu::db
