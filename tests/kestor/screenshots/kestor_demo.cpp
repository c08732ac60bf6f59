// kestor_demo: the Kestor demo's helper.
//   kestor_demo logon INSTANCE USER   puts the log-on into the settings file (ZURODUD_INI): instance, user,
//                                     passwords saved, and the password of $ZDB_PASSWORD in the vault
//   kestor_demo screenshots FOLDER    logs on as the settings say, through Kestor's own log-on dialog, and
//                                     writes a PNG of every Kestor window on the live instance into FOLDER
#include "db/instances.h"
#include "ground/error.h"
#include "ground/inifile.h"
#include "kestor/shell/fmmonitor.h"
#include "kestor/shell/windowregistry.h"
#include "screenshots.h"

#include <QApplication>
#include <QTextStream>
#include <cstring>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int usage() {
    err() << "usage:\n  kestor_demo logon INSTANCE USER      (the password from $ZDB_PASSWORD)\n"
             "  kestor_demo screenshots FOLDER\n";
    return 2;
}

int logOn(const QString& instance, const QString& user) {
    zu::IniFile ini = zu::settingsFile();
    zu::test::saveLogOn(ini, instance.toUpper(), user.toUpper(), qEnvironmentVariable("ZDB_PASSWORD"));
    return 0;
}

int screenshots(const QString& folder) {
    zu::db::setInstancesFolder(zu::db::configuredInstancesFolder());
    zu::kestor::WindowRegistry windows;
    zu::test::registerProgramWindows(windows);
    zu::kestor::TfmMonitor monitor(QApplication::arguments(), std::move(windows));
    monitor.resize(1280, 800);
    if (const QString problem = zu::test::logOnAsSettingsSay(monitor, std::chrono::seconds(20));
        !problem.isEmpty()) {
        err() << "kestor_demo: log-on: " << problem << "\n";
        return 1;
    }
    zu::test::Screenshots shots;
    zu::test::addKestorWindows(shots);
    int failed = 0;
    for (const auto& w : shots.writeAll(monitor, folder, std::chrono::seconds(20))) {
        if (w.problem.isEmpty()) {
            out() << w.file << "  (" << w.rows << (w.rows == 1 ? " row)\n" : " rows)\n");
        } else {
            err() << "kestor_demo: " << w.name << ": " << w.problem << "\n";
            ++failed;
        }
        out().flush();
    }
    monitor.session().osOracle.LogOff();
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool gui = argc > 1 && std::strcmp(argv[1], "screenshots") == 0;
    // The screenshots are drawn without a display.
    if (gui) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.size() == 3 && args[0] == u"logon") return logOn(args[1], args[2]);
        if (args.size() == 2 && gui) return screenshots(args[1]);
    } catch (const zu::Error& e) {
        err() << "kestor_demo: " << e.message() << "\n";
        return 1;
    }
    return usage();
}
