#pragma once

#include <QDateTime>
#include <QString>

namespace zu {

// The version record of an executable (product, file version, company ...) and its file date, for
// window captions and the start-up log. Our programs carry the record that the build writes into them;
// a file without one reads "No file info." for every value.
class TIFileInfo {
public:
    explicit TIFileInfo(const QString& fileName);

    static const QString& noFileInfo();

    const QString& FsFileName() const { return m_fileName; }
    const QString& aiCompanyName() const { return m_companyName; }
    const QString& aiFileDescription() const { return m_fileDescription; }
    const QString& aiFileVersion() const { return m_fileVersion; }
    const QString& aiInternalName() const { return m_internalName; }
    const QString& aiLegalCopyright() const { return m_legalCopyright; }
    const QString& aiLegalTrademarks() const { return m_legalTrademarks; }
    const QString& aiOriginalFilename() const { return m_originalFilename; }
    const QString& aiProductName() const { return m_productName; }
    const QString& aiProductVersion() const { return m_productVersion; }
    const QString& aiComments() const { return m_comments; }

    // "6.03" for file version 6.3.0.0; empty when a component is missing.
    QString aiVersion() const;
    QString aiRelease() const;
    QString aiBuild() const;
    QDateTime aiFileDate() const { return m_fileDate; }
    QString aiFileDateString() const; // DD.MM.YYYY
    QString aiFileTimeString() const; // HH:MM:SS

    // Reads a record out of raw bytes (the whole file); exposed for tests of the format.
    void parse(const QByteArray& bytes);

private:
    QString versionComponent(int index) const;

    QString m_fileName;
    QString m_companyName, m_fileDescription, m_fileVersion, m_internalName, m_legalCopyright,
        m_legalTrademarks, m_originalFilename, m_productName, m_productVersion, m_comments;
    QDateTime m_fileDate;
};

} // namespace zu
