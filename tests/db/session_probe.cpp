// A second program on an embedded instance, for the tests of what processes see of each other.
// Arguments: SERVICE USER PASSWORD. Reads commands from standard input, one per line:
//   Q <select>   prints "ROW a|b|..." per row, then "DONE"
//   X <sql>      runs a statement, prints "DONE <rows processed>"
//   COMMIT, ROLLBACK, EXIT
// A failure prints "ERROR " and the first line of Oracle's message.
#include "db/instances.h"
#include "db/oracle.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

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
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromStdString(raw).trimmed();
        const QString command = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        try {
            if (command == u"EXIT") break;
            if (command == u"COMMIT") {
                session.Commit();
                say(QStringLiteral("DONE"));
            } else if (command == u"ROLLBACK") {
                session.Rollback();
                say(QStringLiteral("DONE"));
            } else if (command == u"Q") {
                TOracleDataSet ds(&session);
                ds.SQL = QStringList{rest};
                ds.Open();
                for (; !ds.Eof(); ds.Next()) {
                    QStringList cells;
                    for (int i = 0; i < ds.FieldCount(); ++i)
                        cells << ds.Fields(i).AsString();
                    say(QStringLiteral("ROW ") + cells.join(u'|'));
                }
                say(QStringLiteral("DONE"));
            } else if (command == u"X") {
                TOracleQuery q(&session);
                q.SQL = QStringList{rest};
                q.Execute();
                say(QStringLiteral("DONE %1").arg(q.RowsProcessed()));
            } else {
                say(QStringLiteral("ERROR unknown command"));
            }
        } catch (const zu::Error& e) {
            say(QStringLiteral("ERROR ") + e.message().section(u'\n', 0, 0));
        }
    }
    try {
        session.LogOff();
    } catch (const zu::Error&) {
    }
    return 0;
}
