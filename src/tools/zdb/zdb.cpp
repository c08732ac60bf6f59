// zdb: creates embedded instances, runs scripts in them and answers queries, without a window.
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"
#include "db/workload.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <iostream>

using namespace zu::db;

namespace {

constexpr int kOk = 0, kDatabaseError = 1, kUsage = 2;

const char* const kUsageText =
    "usage:\n"
    "  zdb create NAME [--password PW] [--script FILE ...] [--dir DIR]\n"
    "  zdb run NAME USER[/PASSWORD] FILE... [--dir DIR]\n"
    "  zdb query NAME USER[/PASSWORD] \"SELECT ...\" [--dir DIR]\n"
    "  zdb load NAME USER[/PASSWORD] --sessions N --seconds S [--dir DIR]\n"
    "  zdb list [--dir DIR]\n"
    "The instances folder is DIR, else $ZURODUD_INSTANCES, else [EMBEDDED] INSTANCES in ZURODUD.INI,\n"
    "else the folder 'instances' beside zdb. The password of create comes from --password, else\n"
    "$ZDB_PASSWORD, else standard input; so does the password of a USER given without one.\n"
    "SYS logs on as SYSDBA.\n";

// QTextStream keeps its own buffer, so callers flush where the order against err() or prompt
// display matters. What is left is written when the static is destroyed at exit.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Returns the exit code, so that callers can write "return usage(...)". The text goes to stderr
// and does not mix with results on stdout.
int usage(const QString& problem = {}) {
    if (!problem.isEmpty()) err() << "zdb: " << problem << "\n";
    err() << kUsageText;
    err().flush();
    return kUsage;
}

// Takes the whole file as UTF-8. The zu::Error thrown on failure is caught in main and ends with
// exit code 1.
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw zu::Error(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

void logOn(TOracleSession& session, const QString& name, const QString& credentials) {
    // Only the first slash separates, so a password may contain more: "ANA/a/b" gives user ANA and
    // password "a/b". Without a slash the password is empty.
    const qsizetype slash = credentials.indexOf(u'/');
    session.LogonUsername = slash < 0 ? credentials : credentials.left(slash);
    session.LogonPassword = slash < 0 ? QString() : credentials.mid(slash + 1);
    session.LogonDatabase = name;
    session.ConnectAs =
        session.LogonUsername.compare(QLatin1String("SYS"), Qt::CaseInsensitive) == 0 ? caSYSDBA : caNormal;
    session.LogOn();
}

// Runs the files in the given order in one session. Each is read only when its turn comes, so an
// unreadable third file stops the run after the first two scripts have been carried out.
int runFiles(const QString& name, const QString& credentials, const QStringList& files) {
    TOracleSession session;
    logOn(session, name, credentials);
    for (const QString& file : files)
        runScript(session, readFile(file), file);
    session.LogOff();
    return kOk;
}

// Prints a line of column names and one line per row, separated by tabs. A statement that yields
// no columns prints nothing.
int query(const QString& name, const QString& credentials, const QString& sql) {
    TOracleSession session;
    logOn(session, name, credentials);
    TOracleDataSet ds(&session);
    ds.SQL = QStringList{sql};
    ds.Open();
    if (ds.FieldCount() > 0) {
        out() << ds.FieldNames().join(u'\t') << "\n";
        for (; !ds.Eof(); ds.Next()) {
            QStringList cells;
            for (int i = 0; i < ds.FieldCount(); ++i) {
                QString cell = ds.Fields(i).AsString();
                // A tab or line end inside a value would add a column or a row to the output, so
                // each becomes a space.
                cell.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
                cells << cell;
            }
            out() << cells.join(u'\t') << "\n";
        }
    }
    ds.Close();
    session.LogOff();
    return kOk;
}

// Runs the workload and prints a progress line at each callback, then the totals. Errors counted
// during the run do not change the exit code; a thrown zu::Error does.
int load(const QString& name, const QString& credentials, int sessions, int seconds) {
    const qsizetype slash = credentials.indexOf(u'/');
    Workload::Options options;
    options.database = name;
    options.user = slash < 0 ? credentials : credentials.left(slash);
    options.password = slash < 0 ? QString() : credentials.mid(slash + 1);
    options.sessions = sessions;
    options.duration = std::chrono::seconds(seconds);
    Workload load(options);
    load.prepare();
    const auto line = [](const Workload::Figures& f, double tps) {
        return QStringLiteral("%1 s  %2 tx/s  %3 waits  %4 errors")
            .arg(qRound(f.elapsedSeconds))
            .arg(tps, 0, 'f', 1)
            .arg(f.waits)
            .arg(f.errors);
    };
    long long lastTransactions = 0;
    double lastElapsed = 0;
    // The transaction count is a running total, so the rate is the growth since the previous call
    // divided by the time between: from 1000 at 8 s to 1200 at 10 s gives 100.0 tx/s. Waits and
    // errors are printed as they arrive, without taking a difference.
    const Workload::Figures f = load.run([&](const Workload::Figures& now) {
        // Two calls with the same elapsed time would divide by zero; the rate is then shown as 0.
        const double span = now.elapsedSeconds - lastElapsed;
        out() << line(now, span > 0 ? double(now.transactions - lastTransactions) / span : 0) << "\n";
        // Without the flush, progress would sit in the buffer and appear late.
        out().flush();
        lastTransactions = now.transactions;
        lastElapsed = now.elapsedSeconds;
    });
    // Here the rate is the average over the whole run, unlike the per-interval rate in the
    // progress lines.
    out() << QStringLiteral("%1 sessions, %2 s: %3 transactions (%4/s), %5 queries, %6 inserts, %7 updates, "
                            "%8 waits, %9 errors\n")
                 .arg(sessions)
                 .arg(f.elapsedSeconds, 0, 'f', 1)
                 .arg(f.transactions)
                 .arg(f.elapsedSeconds > 0 ? double(f.transactions) / f.elapsedSeconds : 0, 0, 'f', 1)
                 .arg(f.queries)
                 .arg(f.inserts)
                 .arg(f.updates)
                 .arg(f.waits)
                 .arg(f.errors);
    if (!f.firstError.isEmpty()) out() << "first error: " << f.firstError << "\n";
    out().flush();
    return kOk;
}

// A whole number from first to last; 0 when the text is not one.
int count(const QString& text, int first, int last) {
    // 0 can mean failure only because the callers pass 1 as the lowest value. A missing option
    // value arrives as an empty string, which toInt refuses, so it is reported the same way.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= first && n <= last ? n : 0;
}

QString readPasswordFromInput(const QString& prompt) {
    // The prompt goes to stderr so that redirected results do not contain it, and it is flushed
    // because reading from std::cin does not flush a QTextStream.
    err() << prompt;
    err().flush();
    std::string line;
    // End of input gives an empty password. Trimming drops a carriage return left by Windows line
    // ends, but also spaces around the password itself.
    if (!std::getline(std::cin, line)) return {};
    return QString::fromStdString(line).trimmed();
}

// A user named without a password logs on with $ZDB_PASSWORD, else what standard input gives, so that a
// script need not put the password on the command line, where every user of the machine can read it.
QString withPassword(const QString& credentials, const QString& environmentPassword) {
    // A slash counts as a given password even with nothing after it: "ANA/" is passed on as it is,
    // without a prompt.
    if (credentials.contains(u'/')) return credentials;
    const QString password = environmentPassword.isEmpty()
                                 ? readPasswordFromInput(QStringLiteral("Password of %1: ").arg(credentials))
                                 : environmentPassword;
    return credentials + u'/' + password;
}

} // namespace

// Collects options and positional words in any order, then treats the first positional word as the
// command. Wrong usage returns 2, a zu::Error from a command 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Output is for scripts: the same decimal point wherever zdb runs.
    formatSettings().decimalSeparator = u'.';
    QStringList args = app.arguments().mid(1);
    // The environment gives the starting value and --password replaces it, so the logon commands
    // receive either one through withPassword.
    QString password = qEnvironmentVariable("ZDB_PASSWORD");
    // Tells an explicit empty --password from none at all: create then reports that a password is
    // needed instead of asking for one.
    bool passwordGiven = false;
    QString folder;
    QStringList scripts;
    QStringList positional;
    int sessions = 0, seconds = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on through the reference, so the loop does not see the value as a word of its
        // own. An option at the end of the line yields an empty string.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) return {};
            return args[++i];
        };
        if (a == u"--dir") {
            folder = value();
            if (folder.isEmpty()) return usage(QStringLiteral("--dir needs a folder"));
        } else if (a == u"--password") {
            password = value();
            passwordGiven = true;
        } else if (a == u"--script") {
            const QString file = value();
            if (file.isEmpty()) return usage(QStringLiteral("--script needs a file"));
            scripts << file;
        } else if (a == u"--sessions") {
            sessions = count(value(), 1, 500);
            if (sessions == 0) return usage(QStringLiteral("--sessions needs a number from 1 to 500"));
        } else if (a == u"--seconds") {
            seconds = count(value(), 1, 86400);
            if (seconds == 0) return usage(QStringLiteral("--seconds needs a number from 1 to 86400"));
        } else if (a == u"-h" || a == u"--help") {
            out() << kUsageText;
            return kOk;
        } else {
            positional << a;
        }
    }
    if (positional.isEmpty()) return usage();
    // Set before any command runs; --dir wins over the configured folder.
    setInstancesFolder(folder.isEmpty() ? configuredInstancesFolder() : folder);
    const QString command = positional.takeFirst();
    try {
        if (command == u"list") {
            if (!positional.isEmpty()) return usage();
            for (const QString& n : TOracleSession::NetServiceNames())
                out() << n << "\n";
            return kOk;
        }
        if (command == u"create") {
            if (positional.size() != 1) return usage();
            if (!passwordGiven && password.isEmpty())
                password = readPasswordFromInput(QStringLiteral("Password for the built-in users: "));
            if (password.isEmpty()) return usage(QStringLiteral("a password is needed"));
            // The instance is created under the name in capitals, and the scripts below log on
            // with that same name.
            const QString name = positional[0].toUpper();
            embedded::createInstance(embedded::instancesFolder(), name, password);
            // Scripts run as SYS with the password just set. They start after the instance exists,
            // so a failing script gives exit code 1 although the instance has been created.
            if (!scripts.isEmpty()) runFiles(name, QStringLiteral("SYS/") + password, scripts);
            return kOk;
        }
        if (command == u"run") {
            if (positional.size() < 3) return usage();
            return runFiles(positional[0], withPassword(positional[1], password), positional.mid(2));
        }
        if (command == u"load") {
            // Zero means the option was not given, since count never accepts 0 as a value.
            if (positional.size() != 2 || sessions == 0 || seconds == 0) return usage();
            return load(positional[0], withPassword(positional[1], password), sessions, seconds);
        }
        if (command == u"query") {
            if (positional.size() != 3) return usage();
            return query(positional[0], withPassword(positional[1], password), positional[2]);
        }
    } catch (const zu::Error& e) {
        // Rows printed before the failure are written out first, so they come ahead of the message
        // on a shared terminal.
        out().flush();
        err() << e.message() << "\n";
        err().flush();
        return kDatabaseError;
    }
    // Reached only when no command matched, as each branch above returns.
    return usage(QStringLiteral("unknown command %1").arg(command));
}
