#pragma once

#include <QString>

namespace zu::palvin {

// Folders and files as the program takes them from settings, call parameters and command files: '\' and
// '/' both separate folders. Outside Windows a folder given as a Windows folder ("d:\kalvora\dez\") stands
// for the same folder under the home folder ("~/kalvora/dez/"), so the defaults and settings written on
// Windows keep working.
QString localPath(const QString& path);

// folder + name with exactly one separator between them (folder may be empty: the name alone).
QString joinPath(const QString& folder, const QString& name);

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
