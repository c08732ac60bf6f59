#include "kestor/shell/fmmonitor.h"
#include "shared/qtdialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kestor"));
    zu::installDialogs(std::make_unique<zu::QtDialogs>());
    zu::kestor::TfmMonitor monitor(QApplication::arguments());
    monitor.show();
    return QApplication::exec();
}
