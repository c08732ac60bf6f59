// "SQL ZURODUD" while 50 sessions of a workload run on an embedded instance: the time of a refresh of
// "Seje", "Zaklenjeno" and "SQL-področje" (median of 20, to the first rows shown), and the workload's
// transactions per second with the window refreshing "Seje" every second and without it (before and after).
// Run: build/bin/sistem_bench (offscreen; configure with -DZU_BUILD_BENCH=ON).
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"
#include "db/runscript.h"
#include "db/workload.h"
#include "ground/dialogs.h"
#include "kestor/core/kestorsession.h"
#include "kestor/sessions/ui/fmsistem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

using namespace zu;

namespace {

// Errors of a page (a view the instance does not offer) are printed, never shown.
class PrintDialogs : public UnattendedDialogs {
public:
    PrintDialogs()
        : UnattendedDialogs(
              [](const QString& text) { std::cout << "  message: " << text.toStdString() << "\n"; }) {}
};

double medianMs(const std::function<void()>& refresh) {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        try {
            refresh();
        } catch (const std::exception& e) {
            std::cout << "  failed: " << e.what() << "\n";
            return -1;
        }
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

db::Workload::Figures load(const QString& name, int seconds, const std::function<void()>& meanwhile = {}) {
    db::Workload::Options o;
    o.database = name;
    o.user = QStringLiteral("ZULA");
    o.password = QStringLiteral("bench");
    o.sessions = 50;
    o.duration = std::chrono::seconds(seconds);
    db::Workload w(o);
    w.prepare();
    std::atomic<bool> done{false};
    db::Workload::Figures figures;
    std::thread runner([&] {
        figures = w.run();
        done = true;
    });
    while (!done) {
        if (meanwhile) meanwhile();
        QElapsedTimer pause;
        pause.start();
        while (!done && pause.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    runner.join();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installDialogs(std::make_unique<PrintDialogs>());
    QTemporaryDir folder;
    db::setInstancesFolder(folder.path());
    const QString name = QStringLiteral("SISTEMBENCH");
    db::embedded::createInstance(folder.path(), name, QStringLiteral("bench"));
    {
        db::TOracleSession sys;
        sys.LogonDatabase = name;
        sys.LogonUsername = QStringLiteral("SYS");
        sys.LogonPassword = QStringLiteral("bench");
        sys.ConnectAs = db::caSYSDBA;
        sys.LogOn();
        for (const char* script : {"resources/zula.sql", "resources/arda_util.sql"}) {
            QFile f(QStringLiteral(ZU_SOURCE_DIR "/") + QString::fromLatin1(script));
            f.open(QIODevice::ReadOnly);
            db::runScript(sys, QString::fromUtf8(f.readAll()), QString::fromLatin1(script));
        }
    }
    kestor::KestorSession session;
    session.osOracle.LogonDatabase = name;
    session.osOracle.LogonUsername = QStringLiteral("SYSTEM");
    session.osOracle.LogonPassword = QStringLiteral("bench");
    session.osOracle.ConnectAs = db::caNormal;
    session.osOracle.LogOn();
    kestor::TfmSistem window(session, [](kestor::TKestorChild*) { return nullptr; });
    window.show();
    window.FormActivate();

    const db::Workload::Figures alone = load(name, 15);
    std::cout << "workload alone: " << alone.transactions / alone.elapsedSeconds << " tx/s\n";

    bool measured = false;
    load(name, 8, [&] {
        if (measured) return;
        measured = true;
        std::cout << "Seje refresh: " << medianMs([&] { window.btSession->click(); }) << " ms ("
                  << window.quSession.RecordCount() << " rows fetched)\n";
        window.pcSistem->setCurrentWidget(window.tsLock);
        std::cout << "Zaklenjeno refresh: " << medianMs([&] { window.refreshLocks(); }) << " ms\n";
        window.pcSistem->setCurrentWidget(window.tsSQLArea);
        std::cout << "SQL-področje refresh: " << medianMs([&] { window.refreshListPage(window.tsSQLArea); })
                  << " ms\n";
        window.pcSistem->setCurrentWidget(window.tsSeje);
    });
    const db::Workload::Figures watched = load(name, 15, [&] { window.btSession->click(); });
    std::cout << "workload with Seje refreshed every second: "
              << watched.transactions / watched.elapsedSeconds << " tx/s\n";
    // The work table grows from run to run: a last run alone shows how much of the difference is that.
    const db::Workload::Figures after = load(name, 15);
    std::cout << "workload alone again: " << after.transactions / after.elapsedSeconds << " tx/s\n";
    return 0;
}
