#pragma once

#include "palvin/shell/multiinstall.h"

#include <QString>
#include <vector>

namespace zu::palvin {

class DezConnection;
class RunLog;

// The installation served and the schemas that stand for ZULA and RARIVE in every statement (zamenjave).
// Outside multi-installation mode they are ZULA and RARIVE themselves.
class InstallationScope {
public:
    explicit InstallationScope(DezConnection& connection) : m_connection(connection) {}
    InstallationScope(const InstallationScope&) = delete;
    InstallationScope& operator=(const InstallationScope&) = delete;

    bool currMoreInstall = false;
    QString currInstanceAs;
    QString currUserAsZula = QStringLiteral("ZULA");
    QString currPassAsZula;
    QString currUserAsRarive = QStringLiteral("RARIVE");
    QString currPassAsRarive;
    int currUserIndex = -1;

    // Schema substitution of a statement text: "ZULA." and "RARIVE." name the served installation's schemas.
    QString zamenjave(const QString& niz) const;

    // The installations of ARDA_UTIL.ARDA_INSTALATIONS; rows whose schema names are not plain identifiers
    // are reported in the log and skipped (counted).
    std::vector<Installation> installations;
    int skippedInstallations = 0;
    void readInstallations(RunLog& log);
    // Serves the installation: its schemas, and its instance as the database of the next log-on.
    void serveInstallation(const Installation& installation);
    // The schemas that stand for ZULA and RARIVE: the log-on user's row of the installations in
    // multi-installation mode, else ZULA and RARIVE.
    void NapolniMUuser();

private:
    DezConnection& m_connection;
};

} // namespace zu::palvin
