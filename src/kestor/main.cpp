/*
 * Starts Kestor: prepares dialogs and the database instances folder, collects the windows the
 * program offers, then shows the main window and runs the event loop.
 */
#include "db/instances.h"
#include "kestor/sessions/ui/fmsistem.h"
#include "kestor/shell/fmmonitor.h"
#include "kestor/shell/windowregistry.h"
#include "shared/qtdialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestor"));
    zu::installDialogs(std::make_unique<zu::QtDialogs>());
    zu::db::setInstancesFolder(zu::db::configuredInstancesFolder());

    // Each area registers its windows here (register…Windows(windows)) as it is built.
    zu::kestor::WindowRegistry windows;
    zu::kestor::registerSessionWindows(windows);

    // Windows must be registered before this line, since the registry is moved into the monitor
    // and is not usable here afterwards.
    zu::kestor::TfmMonitor monitor(QApplication::arguments(), std::move(windows));
    monitor.show();
    return QApplication::exec();
}
