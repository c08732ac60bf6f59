#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace zu::test {

// A settings file of its own for one test (ZURODUD_INI points at it while the object lives).
class ScopedSettingsFile {
public:
    ScopedSettingsFile() : m_previous(qgetenv("ZURODUD_INI")) {
        qputenv("ZURODUD_INI", path().toLocal8Bit());
    }
    ~ScopedSettingsFile() { qputenv("ZURODUD_INI", m_previous); }
    ScopedSettingsFile(const ScopedSettingsFile&) = delete;
    ScopedSettingsFile& operator=(const ScopedSettingsFile&) = delete;
    QString path() const { return m_dir.filePath(QStringLiteral("ZURODUD.INI")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace zu::test
