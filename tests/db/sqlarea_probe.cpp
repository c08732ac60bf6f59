// A second program on an embedded instance, for the tests of the shared SQL area across processes.
// Arguments: SERVICE USER PASSWORD. Reads commands from standard input, one per line ("\n" in a
// statement stands for a line break):
//   Q <select>   reads all rows and closes the query, prints "DONE <rows>"
//   X <sql>      runs a statement, prints "DONE <rows processed>"
//   OPEN <sql>   opens a query and keeps it open, prints "DONE"
//   CLOSE        closes the queries kept open, prints "DONE"
//   HOLD <sql>   runs a statement new to the area and stops for good while it is being loaded there,
//                after printing "HOLDING" (the test kills the process then)
//   EXIT
// A failure prints "ERROR " and the first line of Oracle's message.
#include "db/embedded/sqlarea.h"
#include "db/instances.h"
#include "db/oracle.h"

#include <QCoreApplication>
#include <QThread>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace zu::db;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    formatSettings().decimalSeparator = u'.';
    setInstancesFolder(configuredInstancesFolder());
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    TOracleSession session;
    session.LogonDatabase = args[1];
    session.LogonUsername = args[2];
    session.LogonPassword = args[3];
    auto say = [](const QString& line) { std::cout << line.toStdString() << std::endl; };
    try {
        session.LogOn();
    } catch (const zu::Error& e) {
        say(QStringLiteral("ERROR ") + e.message().section(u'\n', 0, 0));
        return 1;
    }
    say(QStringLiteral("READY %1").arg(QCoreApplication::applicationPid()));
    std::vector<std::unique_ptr<TOracleDataSet>> kept;
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromStdString(raw).trimmed();
        const QString command = line.section(u' ', 0, 0);
        QString rest = line.section(u' ', 1);
        rest.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        try {
            if (command == u"EXIT") break;
            if (command == u"Q") {
                TOracleDataSet ds(&session);
                ds.SQL = QStringList{rest};
                ds.Open();
                int rows = 0;
                for (; !ds.Eof(); ds.Next())
                    ++rows;
                ds.Close();
                say(QStringLiteral("DONE %1").arg(rows));
            } else if (command == u"X") {
                TOracleQuery q(&session);
                q.SQL = QStringList{rest};
                q.Execute();
                say(QStringLiteral("DONE %1").arg(q.RowsProcessed()));
            } else if (command == u"OPEN") {
                auto ds = std::make_unique<TOracleDataSet>(&session);
                ds->SQL = QStringList{rest};
                ds->Open();
                kept.push_back(std::move(ds));
                say(QStringLiteral("DONE"));
            } else if (command == u"CLOSE") {
                for (auto& ds : kept)
                    ds->Close();
                kept.clear();
                say(QStringLiteral("DONE"));
            } else if (command == u"HOLD") {
                zu::db::embedded::SqlArea::onLoading() = [&] {
                    say(QStringLiteral("HOLDING"));
                    for (;;)
                        QThread::sleep(1);
                };
                TOracleQuery q(&session);
                q.SQL = QStringList{rest};
                q.Execute();
                say(QStringLiteral("ERROR not held"));
            } else {
                say(QStringLiteral("ERROR unknown command"));
            }
        } catch (const zu::Error& e) {
            say(QStringLiteral("ERROR ") + e.message().section(u'\n', 0, 0));
        }
    }
    kept.clear();
    try {
        session.LogOff();
    } catch (const zu::Error&) {
    }
    return 0;
}
