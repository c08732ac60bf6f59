/*
 * Turns paths written with either separator into ones this system can open, and joins or splits
 * them at their separators. These are text operations; the exception is findFileIgnoringCase,
 * which looks in the folder itself.
 */
#include "ground/paths.h"

#include <QDir>
#include <QFileInfo>

namespace zu {

namespace {

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

QString localSeparators(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
#endif
}

QString localPath(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    const QString p = localSeparators(path);
    const bool drive = p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 128;
    if (!drive) return p;
    // "d:/kalvora/dez/" leaves "kalvora/dez/" to put under the home folder; a bare "d:" leaves
    // nothing and gives the home folder itself.
    QString rest = p.mid(2);
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return joinPath(QDir::homePath(), rest);
#endif
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    qsizetype from = 0;
    while (from < name.size() && isSeparator(name[from]))
        ++from;
    const QString n = name.mid(from);
    if (isSeparator(folder.back())) return folder + n;
#ifdef Q_OS_WIN
    return folder + u'\\' + n;
#else
    return folder + u'/' + n;
#endif
}

FolderAndName splitPath(const QString& path, qsizetype nameCap) {
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    // Without a separator cut is -1, so the name starts at 0 and is the whole text.
    return {cut < 0 ? QString() : path.left(cut + 1), path.mid(cut + 1, nameCap > 0 ? nameCap : -1)};
}

QString findFileIgnoringCase(const QString& path) {
    const QString local = localSeparators(path);
    const QFileInfo exact(local);
    if (exact.isFile()) return local;
    const QDir dir = exact.dir();
    const QString wanted = exact.fileName();
    // Reached when the exact name is no file; if several names differ only in case, the first one
    // listed wins.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

} // namespace zu
