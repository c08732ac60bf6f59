/*
 * Implements the positioned file access with POSIX calls on one descriptor. An open file is a
 * non-negative m_fd, and a failed open leaves the object closed with the reason in m_error.
 * Writers are kept apart by an flock taken without waiting, which lasts until the descriptor is
 * closed. Reads and writes carry their own offset and loop until the whole count is done, so no
 * call depends on a file position left by another.
 */
#include "palvin/dbf/dbffile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

DbfFile::~DbfFile() {
    close();
}

bool DbfFile::open(const QString& path, Mode mode) {
    close();
    const QByteArray name = QFile::encodeName(path);
    const int flags = mode == Mode::ReadOnly ? O_RDONLY : mode == Mode::Create ? O_RDWR | O_CREAT : O_RDWR;
    int fd;
    // A signal can interrupt the call before anything has been opened; that is no failure, so it
    // is tried again.
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Advisory, but every writing table object takes it; readers take none and may read at any time.
    if (mode != Mode::ReadOnly && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The reason is taken from errno before the descriptor is closed, as close may change
        // errno.
        m_error = errno == EWOULDBLOCK ? QStringLiteral("in use by another program")
                                       : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Emptied only once the lock is held, so a file that someone else has open is never cut.
    if (mode == Mode::Create && ::ftruncate(fd, 0) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The member is set only after lock and emptying have succeeded, so isOpen() never reports a
    // half-opened file.
    m_fd = fd;
    m_error.clear();
    return true;
}

// Closing the descriptor also gives up the lock. A second call does nothing, which lets open() and
// the destructor call it freely.
void DbfFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool DbfFile::isOpen() const {
    return m_fd >= 0;
}

// One pread may deliver less than asked, so the loop continues behind the bytes already received.
// A request for 100 bytes at offset 950 of a 1000-byte file returns 50.
std::int64_t DbfFile::readAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (m_fd < 0 || offset < 0) return -1;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, count - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

bool DbfFile::writeAt(std::int64_t offset, const void* buffer, std::size_t count) {
    if (m_fd < 0 || offset < 0) return false;
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, in + done, count - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that accepts no bytes sets no errno, so it is reported as a full disk
            // instead of looping forever.
            m_error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::int64_t DbfFile::size() {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return std::int64_t(st.st_size);
}

// Also lengthens a file when size lies beyond its end; the added bytes read as zeros.
bool DbfFile::truncate(std::int64_t size) {
    if (m_fd < 0) return false;
    if (::ftruncate(m_fd, off_t(size)) == 0) return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The order matters: contents to disk, then the rename, then the folder. Renaming first could
// leave the target name on incomplete contents after a crash. Both paths must be on the same file
// system, or rename fails.
bool DbfFile::replace(const QString& from, const QString& to, QString& error) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    if (::rename(source.constData(), target.constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The new name itself survives a crash only once its folder is on disk.
    const QByteArray folder = QFile::encodeName(QFileInfo(to).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is not reported, since the rename has already taken effect.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace zu
