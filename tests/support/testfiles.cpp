/*
 * Reads and writes whole files for tests, throwing on failure, resolves paths against folders that
 * environment variables can override, and counts how often a file appears under a given name. The
 * counter opens its watch in the constructor; count() then drains the queued events and adds the
 * matches to a running total.
 */
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace zu::test {

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString sourcePath(const QString& relative) {
    return QDir(qEnvironmentVariable("ZU_SOURCE_DIR", QStringLiteral(ZU_SOURCE_DIR_DEFAULT)))
        .filePath(relative);
}

QString binaryPath(const QString& name) {
    return QDir(qEnvironmentVariable("ZU_BIN_DIR", QStringLiteral(ZU_BIN_DIR_DEFAULT))).filePath(name);
}

FileRewriteCounter::FileRewriteCounter(const QString& path)
    : m_name(QFileInfo(path).fileName().toLocal8Bit()) {
#ifdef Q_OS_LINUX
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return;
    // The folder is watched because a watch on the file itself would stay with the old inode once
    // a rename put a new one in its place.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    if (inotify_add_watch(m_fd, dir.constData(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
}

FileRewriteCounter::~FileRewriteCounter() {
#ifdef Q_OS_LINUX
    if (m_fd >= 0) ::close(m_fd);
#endif
}

int FileRewriteCounter::count() {
#ifdef Q_OS_LINUX
    // The kernel queues an event when the file appears or a rename replaces it, so every one is there.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue gives -1 and ends the loop, as does a
        // failed set-up that left m_fd at -1.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && m_name == event->name) ++m_count;
            // Records vary in length: len covers the name with its padding nulls.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
#endif
    return m_count;
}

} // namespace zu::test
