/*
 * Implements the positioned file access with the Win32 file functions. An open file is a non-null
 * m_handle, and the share mode given to CreateFileW keeps a second writer out for as long as the
 * handle lives. Each read or write passes its offset in an OVERLAPPED structure, although the
 * handle is opened for synchronous use, and large requests go out in pieces. Failures are turned
 * into the system's own wording.
 */
#include "palvin/dbf/dbffile.h"

#include <algorithm>
#include <windows.h>

namespace zu {
namespace {

// Must be called before any other system call can replace the last error. The system allocates the
// text, hence the LocalFree, and its trailing line break is trimmed off.
QString lastErrorText() {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString result = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("system error");
    LocalFree(text);
    return result;
}

// Splits the 64-bit offset into two 32-bit halves: 5 GiB (0x140000000) becomes OffsetHigh 1 and
// Offset 0x40000000.
OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    return o;
}

} // namespace

DbfFile::~DbfFile() {
    close();
}

bool DbfFile::open(const QString& path, Mode mode) {
    close();
    const DWORD access = mode == Mode::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == Mode::Create ? CREATE_ALWAYS : OPEN_EXISTING;
    // Writers deny writing to others; readers let everyone in.
    const DWORD share = mode == Mode::ReadOnly ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    // The share mode is checked before CREATE_ALWAYS empties anything, so a file held by another
    // writer keeps its contents.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access, share, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null. That value never reaches
    // m_handle, whose closed state is null.
    if (h == INVALID_HANDLE_VALUE) {
        m_error = GetLastError() == ERROR_SHARING_VIOLATION ? QStringLiteral("in use by another program")
                                                            : lastErrorText();
        return false;
    }
    m_handle = h;
    m_error.clear();
    return true;
}

void DbfFile::close() {
    if (m_handle) CloseHandle(m_handle);
    m_handle = nullptr;
}

bool DbfFile::isOpen() const {
    return m_handle != nullptr;
}

std::int64_t DbfFile::readAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (!m_handle || offset < 0) return -1;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED o = at(offset + std::int64_t(done));
        DWORD n = 0;
        // ReadFile counts in 32 bits while count may be wider, so one piece is limited to 1 GiB.
        const DWORD chunk = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        // With an explicit offset, reading at or past the end fails with ERROR_HANDLE_EOF; that
        // counts as a normal short read and gives back what was collected so far.
        if (!ReadFile(m_handle, out + done, chunk, &n, &o))
            return GetLastError() == ERROR_HANDLE_EOF ? std::int64_t(done) : -1;
        if (n == 0) break;
        done += n;
    }
    return std::int64_t(done);
}

bool DbfFile::writeAt(std::int64_t offset, const void* buffer, std::size_t count) {
    if (!m_handle || offset < 0) return false;
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED o = at(offset + std::int64_t(done));
        DWORD n = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        // A write that takes no bytes is treated as a failure, otherwise the loop would never end.
        if (!WriteFile(m_handle, in + done, chunk, &n, &o) || n == 0) {
            m_error = lastErrorText();
            return false;
        }
        done += n;
    }
    return true;
}

std::int64_t DbfFile::size() {
    LARGE_INTEGER s{};
    if (!m_handle || !GetFileSizeEx(m_handle, &s)) return -1;
    return std::int64_t(s.QuadPart);
}

// Replaces an existing target and returns only after the move has reached the disk. Copying is not
// allowed as a fallback, so a move to another volume fails.
bool DbfFile::replace(const QString& from, const QString& to, QString& error) {
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                    reinterpret_cast<const wchar_t*>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastErrorText();
    return false;
}

// Moves the file pointer to set the new end. This does not disturb readAt and writeAt, which bring
// their own offsets.
bool DbfFile::truncate(std::int64_t size) {
    if (!m_handle) return false;
    LARGE_INTEGER pos{};
    pos.QuadPart = size;
    if (SetFilePointerEx(m_handle, pos, nullptr, FILE_BEGIN) && SetEndOfFile(m_handle)) return true;
    m_error = lastErrorText();
    return false;
}

} // namespace zu
