#pragma once

#include "db/session.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace zu::test {

// A fresh embedded instance for one test, built from SQL scripts through the engine itself (run as SYS).
// All instances of a test program live in one temporary instances folder, which the test program gives
// to the access layer and ZURODUD_INSTANCES points at (child processes such as zdb and palvin inherit it).
// The files go away with the object.
class TestInstance {
public:
    // Scripts are paths relative to the source tree ("resources/zula.sql", "tests/fixtures/...") or absolute.
    explicit TestInstance(const QStringList& scripts = {}, const QString& password = QStringLiteral("test"));
    ~TestInstance();
    TestInstance(const TestInstance&) = delete;
    TestInstance& operator=(const TestInstance&) = delete;

    // The resource scripts of the ZULA and ARDA_UTIL objects.
    static QStringList standardScripts();

    const QString& name() const { return m_name; }
    const QString& password() const { return m_password; }
    static QString folder();

    // A session logged on (SYS as SYSDBA); raises EOracleError when the log-on fails.
    std::unique_ptr<zu::db::TOracleSession> logOn(const QString& user = QStringLiteral("ZULA"),
                                                  const QString& password = {}) const;
    // Runs more script text as SYS.
    void run(const QString& scriptText) const;

private:
    QString m_name;
    QString m_password;
};

} // namespace zu::test
