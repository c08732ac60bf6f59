#pragma once

#include <QString>

namespace zu::palvin {

// The default folders of the settings.
QString defaultSaveDir();
QString defaultLogDir();
QString defaultReplSaveDir();
QString defaultReplLogDir();

// Makes sure a folder exists: when it does not, asks "Direktorij ... ne obstaja! Generiraj ?" (an unattended
// run answers Yes) and creates it level by level; a level that cannot be created is reported and the
// result is false.
bool ensureDirectory(const QString& folder);
// Both folders exist (or were created when asked); the log folder is checked only when the save folder is
// there.
bool checkDirectories(const QString& saveDir, const QString& logDir);

} // namespace zu::palvin
