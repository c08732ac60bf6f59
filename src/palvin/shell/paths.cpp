#include "palvin/shell/paths.h"

#include "ground/dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace zu::palvin {

QString localPath(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    QString p = path;
    p.replace(u'\\', u'/');
    const bool drive = p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 128;
    if (!drive) return p;
    QString rest = p.mid(2);
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return joinPath(QDir::homePath(), rest);
#endif
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    QString n = name;
    while (n.startsWith(u'/') || n.startsWith(u'\\'))
        n.remove(0, 1);
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder + n;
#ifdef Q_OS_WIN
    return folder + u'\\' + n;
#else
    return folder + u'/' + n;
#endif
}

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
    while (!isDirectory(path)) {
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
