/*
 * Works out where the embedded instances lie and passes a folder on to the embedded layer, which
 * answers for it later. The lookup by itself sets nothing; its result has to be handed to the
 * setter.
 */
#include "db/instances.h"

#include "db/embedded/instance.h"
#include "ground/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zu::db {

QString configuredInstancesFolder() {
    const QString env = qEnvironmentVariable("ZURODUD_INSTANCES");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    const QString settings = zu::settingsFilePath();
    if (QFileInfo::exists(settings)) {
        const QString value =
            zu::IniFile(settings).readString(QStringLiteral("EMBEDDED"), QStringLiteral("INSTANCES"));
        if (!value.trimmed().isEmpty()) {
            QString path = value.trimmed();
            // Backslashes become slashes before the path is resolved; an absolute path comes
            // through absoluteFilePath unchanged.
            path.replace(u'\\', u'/');
            return QDir::cleanPath(QFileInfo(settings).absoluteDir().absoluteFilePath(path));
        }
    }
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("instances"));
}

void setInstancesFolder(const QString& folder) {
    embedded::setInstancesFolder(folder);
}

QString instancesFolder() {
    return embedded::instancesFolder();
}

} // namespace zu::db
