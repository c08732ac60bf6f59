/*
 * Finds out from a text file whether a database holds several installations.
 */
#include "palvin/shell/multiinstall.h"

#include "ground/error.h"
#include "ground/inifile.h"
#include "palvin/shell/commandlist.h"

#include <QDir>
#include <QFileInfo>

namespace zu::palvin {

bool isMultiInstallDatabase(const QStringList& lines, const QString& database) {
    // The equals sign keeps database ARDA from matching a line ARDA2=TRUE. The first matching line
    // decides, even if a later one says otherwise.
    const QString prefix = database.toUpper() + u'=';
    for (const QString& line : lines)
        if (line.toUpper().startsWith(prefix)) return line.toUpper().contains(QStringLiteral("TRUE"));
    return false;
}

QString multiInstallFilePath() {
    return QFileInfo(settingsFilePath()).absoluteDir().filePath(QStringLiteral("vecInstalacij"));
}

bool aliJeVecInstacijNaTrenutniInstanci(const QString& database) {
    const QString path = multiInstallFilePath();
    if (!QFileInfo::exists(path)) return false;
    try {
        return isMultiInstallDatabase(readCommandFile(path), database);
    } catch (const Error&) {
        // A file that cannot be read counts like a missing one.
        return false;
    }
}

} // namespace zu::palvin
