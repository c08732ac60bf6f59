#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace zu::palvin {

// The multi-installation file "vecInstalacij": lines "DATABASE=value"; a database is served in
// multi-installation mode when its first line contains "TRUE" (letter case ignored).
bool isMultiInstallDatabase(const QStringList& lines, const QString& database);
// The file lies beside the settings file.
QString multiInstallFilePath();
// aliJeVecInstacijNaTrenutniInstanci: reads the file (a missing file marks no database).
bool aliJeVecInstacijNaTrenutniInstanci(const QString& database);

// One installation of a multi-installation database (a row of ARDA_UTIL.ARDA_INSTALATIONS).
struct Installation {
    QString userZula;
    QString passZula;
    QString userRarive;
    QString passRarive;
    QString instance;
    int userIndex = 0;
    QString scriptStatus;
};

} // namespace zu::palvin
