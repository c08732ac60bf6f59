#pragma once

#include <QString>
#include <chrono>
#include <functional>

namespace zu::db {

// A load on one database for a while: several sessions, each in its own thread, doing what an
// application does — queries, single-row inserts and updates each with its commit — while one of them
// keeps a transaction open for a while, so that the others have to wait for the writer lock, and a short
// job comes back every few seconds. The work table ZDB_LOAD in the user's schema is created when it is
// missing.
class Workload {
public:
    struct Options {
        QString database;
        QString user;
        QString password;
        int sessions = 4;
        std::chrono::milliseconds duration{10000};
        // The long transaction: how long it keeps the writer lock, and the pause before the next one.
        // Kept well below the 10 s a waiting writer waits before ORA-00054.
        std::chrono::milliseconds hold{1500};
        std::chrono::milliseconds pause{1000};
    };

    struct Figures {
        double elapsedSeconds = 0;
        long long transactions = 0; // commits
        long long queries = 0;
        long long inserts = 0;
        long long updates = 0;
        long long waits = 0; // writes that could finish only after another session's transaction ended
        long long errors = 0;
        QString firstError;
    };

    explicit Workload(Options options);

    // Logs on once and creates the work table when missing; EOracleError/zu::Error when that fails.
    void prepare();
    // Runs the load until the time is up; every session logs off before it returns. Errors of the
    // sessions are counted, never thrown. progress is called about once a second from the calling thread.
    Figures run(const std::function<void(const Figures&)>& progress = {});

    static QString table() { return QStringLiteral("ZDB_LOAD"); }

private:
    Options m_options;
    long long m_firstId = 0;
};

} // namespace zu::db
