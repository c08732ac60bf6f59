#pragma once

#include <QString>

namespace zu {

// Folders and files as people write them in settings, call parameters, command and structure files:
// '\' and '/' both separate folders, and files made on Windows may differ in letter case.

// The path with the separators of this system (outside Windows every '\' becomes '/').
QString localSeparators(const QString& path);

// localSeparators, and outside Windows a path that starts with a drive ("d:\kalvora\dez\") stands for the
// same folder under the home folder ("~/kalvora/dez/"), so settings written on Windows keep working.
QString localPath(const QString& path);

// folder + name with exactly one separator between them (folder may be empty: the name alone).
QString joinPath(const QString& folder, const QString& name);

// A path split at its last separator ('\' or '/'): the folder keeps the separator; without one the folder
// is empty. nameCap > 0 keeps at most that many characters of the name.
struct FolderAndName {
    QString folder;
    QString name;
};
FolderAndName splitPath(const QString& path, qsizetype nameCap = 0);

// The file itself, or one in the same folder whose name differs only in letter case. Empty when there is
// none.
QString findFileIgnoringCase(const QString& path);

} // namespace zu
