#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace zu {

// One open file with positioned reads and writes. Opening for writing denies write access to every other
// writer (a second table object or program gets a failure); readers may always read.
// The only platform-specific part of the DBF engine (dbffile_posix.cpp, dbffile_windows.cpp).
class DbfFile {
public:
    enum class Mode {
        ReadWrite, // existing file, write access denied to others
        ReadOnly,  // existing file, for reading only, beside anyone
        Create,    // created or emptied, write access denied to others
    };

    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // False with a short reason in errorText() when the file cannot be opened or is in use.
    bool open(const QString& path, Mode mode);
    void close();
    bool isOpen() const;

    // Bytes read (fewer at the end of the file), or -1 on failure.
    std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t count);
    bool writeAt(std::int64_t offset, const void* buffer, std::size_t count);
    std::int64_t size();
    bool truncate(std::int64_t size);

    const QString& errorText() const { return m_error; }

    // Moves the file from over the file to in one step, its contents on disk first. False with the
    // system's reason in error; to is then as it was.
    static bool replace(const QString& from, const QString& to, QString& error);

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    QString m_error;
};

} // namespace zu
