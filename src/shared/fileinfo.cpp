/*
 * Reads the version details of a program file from a text record embedded in its bytes. The
 * constructor loads the whole file and parse() looks for the marker, then takes zero-terminated
 * names and values in turn until an empty name. The version methods cut their parts out of the
 * file version, while date and time come from the file system. Without a record, which includes a
 * file that cannot be opened, the text fields hold noFileInfo() and the version methods hand that
 * text on.
 */
#include "shared/fileinfo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string_view>

namespace zu {
namespace {

// The marker that opens the record (see cmake/versionrecord.cpp.in). It is kept here reversed, so that
// this program's own code never holds the marker and a search cannot find a false record.
QByteArray marker() {
    static const QByteArray m = [] {
        QByteArray r("\x7f"
                     "OFNINOISREV-DUDORUZ"
                     "\x7f");
        std::reverse(r.begin(), r.end());
        return r;
    }();
    return m;
}

} // namespace

const QString& TIFileInfo::noFileInfo() {
    static const QString text = QStringLiteral("No file info.");
    return text;
}

TIFileInfo::TIFileInfo(const QString& fileName) : m_fileName(fileName) {
    QByteArray bytes;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    m_fileDate = QFileInfo(fileName).lastModified();
    parse(bytes);
}

void TIFileInfo::parse(const QByteArray& bytes) {
    // The two arrays run in parallel: a name and its field must stand at the same position in
    // both.
    QString* fields[] = {&m_companyName,    &m_fileDescription, &m_fileVersion,      &m_internalName,
                         &m_legalCopyright, &m_legalTrademarks, &m_originalFilename, &m_productName,
                         &m_productVersion, &m_comments};
    const char* names[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                           "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                           "ProductVersion", "Comments"};
    const qsizetype at = bytes.indexOf(marker());
    if (at < 0) {
        for (QString* f : fields)
            *f = noFileInfo();
        return;
    }
    // A record that lacks a name leaves that field empty, which callers can tell from the text for
    // no record at all.
    for (QString* f : fields)
        f->clear();
    qsizetype pos = at + marker().size();
    auto next = [&]() -> std::string_view {
        const qsizetype end = bytes.indexOf('\0', pos);
        // A missing terminator ends the reading: the position moves to the end and the cut-off
        // piece counts as empty.
        if (end < 0) {
            pos = bytes.size();
            return {};
        }
        std::string_view s(bytes.constData() + pos, size_t(end - pos));
        pos = end + 1;
        return s;
    };
    while (pos < bytes.size()) {
        const std::string_view name = next();
        if (name.empty()) break;
        const std::string_view value = next();
        for (size_t i = 0; i < std::size(names); ++i)
            if (name == names[i]) *fields[i] = QString::fromUtf8(value.data(), qsizetype(value.size()));
    }
}

QString TIFileInfo::versionComponent(int index) const {
    if (m_productVersion == noFileInfo()) return noFileInfo();
    const QStringList parts = m_fileVersion.split(u'.');
    return index < parts.size() ? parts[index] : QString();
}

QString TIFileInfo::aiVersion() const {
    // Tested first, because joining the parts would otherwise put the text for no record together
    // twice.
    if (m_productVersion == noFileInfo()) return noFileInfo();
    const QString major = versionComponent(0);
    const QString minor = versionComponent(1);
    if (major.isEmpty() || minor.isEmpty()) return {};
    return major + u'.' + minor.rightJustified(2, u'0');
}

QString TIFileInfo::aiRelease() const {
    return versionComponent(2);
}
QString TIFileInfo::aiBuild() const {
    return versionComponent(3);
}

QString TIFileInfo::aiFileDateString() const {
    return m_fileDate.toString(QStringLiteral("dd.MM.yyyy"));
}
QString TIFileInfo::aiFileTimeString() const {
    return m_fileDate.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace zu
