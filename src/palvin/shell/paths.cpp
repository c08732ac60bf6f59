/*
 * Supplies the default folders and makes sure that the folders of a run exist. A missing folder is
 * created only after a Yes, one level at a time, so that a failure can name the exact level.
 */
#include "palvin/shell/paths.h"

#include "ground/dialogs.h"
#include "ground/paths.h"

#include <QDir>
#include <QFileInfo>

namespace zu::palvin {

QString defaultSaveDir() {
    return localPath(QStringLiteral("d:\\kalvora\\dez\\"));
}
QString defaultLogDir() {
    return localPath(QStringLiteral("d:\\kalvora\\"));
}
QString defaultReplSaveDir() {
    return localPath(QStringLiteral("d:\\kalvora\\repl\\"));
}
QString defaultReplLogDir() {
    return localPath(QStringLiteral("d:\\kalvora\\repl\\log\\"));
}

namespace {

bool isDirectory(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// Creates the folder level by level; the first level that cannot be made is reported.
bool createLevels(const QString& folder) {
    const QString path = localPath(folder);
    // For d:\kalvora\dez the parts tried are d:, d:\kalvora and, at the last character, the whole
    // path. The drive alone is skipped, as is the empty part before a leading separator.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const bool separator = path[i] == u'/' || path[i] == u'\\';
        if (!separator && i != path.size() - 1) continue;
        const QString part = separator ? path.left(i) : path;
        if (part.isEmpty() || (part.size() == 2 && part[1] == u':') || isDirectory(part)) continue;
        if (!QDir().mkdir(part)) {
            showMessage(QStringLiteral("Direktorija ") + part + QStringLiteral(" NE MOREM KREIRATI!"));
            return false;
        }
    }
    return true;
}

} // namespace

bool ensureDirectory(const QString& folder) {
    const QString path = localPath(folder);
    // The folder is tested again after creation, so success is reported only once it is really
    // there.
    while (!isDirectory(path)) {
        // An empty path can never become a folder and createLevels has nothing to fail on, so
        // without this exit the question would repeat forever.
        if (path.isEmpty()) {
            showMessage(QStringLiteral("Direktorija ") + folder + QStringLiteral(" NE MOREM KREIRATI!"));
            return false;
        }
        const int answer = messageDialog(QStringLiteral("Direktorij ") + folder +
                                             QStringLiteral(" ne obstaja!       Generiraj ?"),
                                         DlgKind::Warning, mbYesNo, 0, mrYes);
        if (answer != mrYes) return false;
        if (!createLevels(path)) return false;
    }
    return true;
}

bool checkDirectories(const QString& saveDir, const QString& logDir) {
    return ensureDirectory(saveDir) && ensureDirectory(logDir);
}

} // namespace zu::palvin
