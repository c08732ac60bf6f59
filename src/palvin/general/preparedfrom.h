#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zu::palvin {

// Where a preparation read its rows from: the source database's time when its query started, and whether
// it wrote every row the query gave ("Prekini" stops it early). It travels beside the DBF file, in a small
// text file of the same base name with the extension ".CAS", so that it reaches the target site with the
// folder; the refresh records that time, and the next replication preparation starts there.
struct PreparedFrom {
    QDateTime time;
    bool complete = true;
};

// The file beside a DBF file (named as the table object takes it); the letter case of an existing file
// wins.
QString preparedFromPath(const QString& dbfPath);

// Throws zu::Error when the file cannot be written.
void writePreparedFrom(const QString& dbfPath, const PreparedFrom& from);

// None when there is no such file or it holds no time (a file prepared by an older program).
std::optional<PreparedFrom> readPreparedFrom(const QString& dbfPath);

} // namespace zu::palvin
