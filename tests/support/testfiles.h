#pragma once

#include <QByteArray>
#include <QString>

namespace zu::test {

QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
// A file of the source tree (tests/fixtures/..., resources/...).
QString sourcePath(const QString& relative);
// A program built beside the tests (zdb, zdbf, palvin ...).
QString binaryPath(const QString& name);

// Counts how often a file is made anew: created, or replaced by a rename (Linux: inotify on its folder).
// Elsewhere available() is false and the caller skips.
class FileRewriteCounter {
public:
    explicit FileRewriteCounter(const QString& path);
    ~FileRewriteCounter();
    FileRewriteCounter(const FileRewriteCounter&) = delete;
    FileRewriteCounter& operator=(const FileRewriteCounter&) = delete;

    bool available() const { return m_fd >= 0; }
    // Rewrites since the counter was made.
    int count();

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

} // namespace zu::test
