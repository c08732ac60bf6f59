// "SQL ZURODUD" while 50 sessions of a workload run on an embedded instance: the time of a refresh of
// "Seje", "Zaklenjeno" and "SQL-področje" with 5,000 statements in the SQL area (median of 20, to the first
// rows shown), and the workload's transactions per second with the window refreshing "Seje" every second
// and without it, runs alternated, each on a fresh work table.
// Run: build/bin/sistem_bench [seconds per run, default 10] (offscreen; configure with -DZU_BUILD_BENCH=ON).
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
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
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

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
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
    // The first second lets every session of the load log on.
    while (!done) {
        QElapsedTimer pause;
        pause.start();
        while (!done && pause.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!done && meanwhile) meanwhile();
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

    // The SQL area as a busy instance has it: 5,000 statements of an application user, each run once.
    {
        db::TOracleSession zula;
        zula.LogonDatabase = name;
        zula.LogonUsername = QStringLiteral("ZULA");
        zula.LogonPassword = QStringLiteral("bench");
        zula.LogOn();
        db::TOracleQuery q(&zula);
        for (int i = 1; i <= 5000; ++i) {
            q.SQL = QStringList{QStringLiteral("select %1 n, 'statement %1' t from dual").arg(i)};
            q.Execute();
            q.Close();
        }
    }

    bool measured = false;
    load(name, 8, [&] {
        if (measured) return;
        measured = true;
        std::cout << "Seje refresh: " << medianMs([&] { window.btSession->click(); }) << " ms ("
                  << window.quSession.RecordCount() << " rows fetched, ";
        window.quSession.Last();
        std::cout << window.quSession.RecordCount() << " sessions listed)\n";
        window.pcSistem->setCurrentWidget(window.tsLock);
        std::cout << "Zaklenjeno refresh: " << medianMs([&] { window.refreshLocks(); }) << " ms\n";
        window.pcSistem->setCurrentWidget(window.tsSQLArea);
        for (const char* exec : {"1000", "1"}) {
            window.exSqlAreaExec->setText(QString::fromLatin1(exec));
            std::cout << "SQL-področje refresh, Izvajanj>=" << exec << ": "
                      << medianMs([&] { window.refreshListPage(window.tsSQLArea); }) << " ms ("
                      << window.quSQLArea.RecordCount() << " rows fetched)\n";
        }
        window.pcSistem->setCurrentWidget(window.tsSeje);
    });

    // Runs alone and watched alternate (alone, watched, watched, alone, alone, watched), each on a fresh
    // work table, so that neither the growing table nor a drift of the machine's load favours one side.
    auto freshTable = [&] {
        db::TOracleSession zula;
        zula.LogonDatabase = name;
        zula.LogonUsername = QStringLiteral("ZULA");
        zula.LogonPassword = QStringLiteral("bench");
        zula.LogOn();
        db::TOracleQuery drop(&zula);
        drop.SQL = QStringList{QStringLiteral("drop table ZDB_LOAD")};
        try {
            drop.Execute();
        } catch (const std::exception&) {
        }
    };
    // On a machine shared with other work, transactions per second of CPU time used by this process swing
    // less than transactions per second; the monitor's own CPU time is counted apart.
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    double sum[2] = {0, 0}, perCpu[2] = {0, 0}, monitorCpu = 0, watchedCpu = 0;
    for (const bool watched : {false, true, true, false, false, true}) {
        freshTable();
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double monitor = 0;
        const db::Workload::Figures f = watched
                                            ? load(name, seconds,
                                                   [&] {
                                                       const double t = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                                                       window.btSession->click();
                                                       monitor += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t;
                                                   })
                                            : load(name, seconds);
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        const double rate = f.transactions / f.elapsedSeconds;
        sum[watched] += rate;
        perCpu[watched] += f.transactions / cpu;
        if (watched) {
            monitorCpu += monitor;
            watchedCpu += cpu;
        }
        std::cout << (watched ? "workload with Seje refreshed every second: " : "workload alone: ") << rate
                  << " tx/s, " << f.transactions / cpu << " tx per CPU second (" << f.errors << " errors)\n";
    }
    std::cout << "mean alone " << sum[0] / 3 << " tx/s, mean watched " << sum[1] / 3
              << " tx/s, monitor's cost " << 100.0 * (1 - sum[1] / sum[0]) << " %\n";
    std::cout << "per CPU second: alone " << perCpu[0] / 3 << ", watched " << perCpu[1] / 3 << " ("
              << 100.0 * (1 - perCpu[1] / perCpu[0]) << " %); the refreshes' own CPU time "
              << 1000.0 * monitorCpu << " ms of " << 1000.0 * watchedCpu << " ms ("
              << 100.0 * monitorCpu / watchedCpu << " %)\n";
    return 0;
}
