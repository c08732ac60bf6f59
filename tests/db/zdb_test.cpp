// zdb as a person or a script uses it: a separate process on an instances folder.
#include "db/dbtest.h"
#include "support/testfiles.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    // The tests below expect 0 for success, 1 when the work itself fails (an ORA- error, a wrong
    // password, a name already taken) and 2 for wrong usage.
    int code;
    QString out;
    QString err;
};

// Arguments go to the process as a list with no shell between, so a whole SELECT with its spaces
// and quotes stays one argument.
Outcome zdb(const QStringList& args, const QByteArray& input = {}, const QString& envPassword = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A password set in the shell that runs the tests would otherwise reach the child and hide a
    // case that expects it from input; an empty envPassword leaves the variable unset.
    env.remove(QStringLiteral("ZDB_PASSWORD"));
    if (!envPassword.isEmpty()) env.insert(QStringLiteral("ZDB_PASSWORD"), envPassword);
    p.setProcessEnvironment(env);
    p.start(zu::test::binaryPath(QStringLiteral("zdb")), args);
    p.write(input);
    // Closing the channel gives the child end of file after the input, so a read for a password
    // ends instead of waiting until the 60 seconds run out.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The steps build on one instance in the temporary folder, so their order matters: the run changes
// row 2, which the later query reads, and the second create needs the name to be taken.
TEST(Zdb, CreatesAnInstanceFromScriptsAndAnswersQueries) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("t.sql"));
    // The script mixes statements ended by a semicolon with a block ended by a slash on its own
    // line; the semicolons inside the block must not split it.
    zu::test::writeFileBytes(script,
                             "CREATE TABLE ZULA.K (ID NUMBER(5), NAME VARCHAR2(20), D DATE);\n"
                             "INSERT INTO ZULA.K VALUES (1, 'ena', TO_DATE('02.01.2024','DD.MM.YYYY'));\n"
                             "INSERT INTO ZULA.K VALUES (2, NULL, NULL);\n"
                             "BEGIN\n  NULL;\nEND;\n/\n");
    Outcome r =
        zdb({QStringLiteral("create"), QStringLiteral("demo"), QStringLiteral("--password"),
             QStringLiteral("pw"), QStringLiteral("--script"), script, QStringLiteral("--dir"), dir.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = zdb({QStringLiteral("list"), QStringLiteral("--dir"), dir.path()});
    // Created as "demo", listed as "DEMO": the name is shown in capitals, and the later calls find
    // the instance under either spelling.
    EXPECT_EQ(r.out, QStringLiteral("DEMO\n"));
    r = zdb({QStringLiteral("query"), QStringLiteral("DEMO"), QStringLiteral("zula/pw"),
             QStringLiteral("select id, name, d, id/4 q from zula.k order by id"), QStringLiteral("--dir"),
             dir.path()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A heading line, then tabs between the columns. A null is an empty field, so row 2 has three
    // tabs in a row before 2/4 = 0.5.
    EXPECT_EQ(r.out, QStringLiteral("ID\tNAME\tD\tQ\n1\tena\t02.01.2024\t0.25\n2\t\t\t0.5\n"));
    r = zdb({QStringLiteral("query"), QStringLiteral("DEMO"), QStringLiteral("zula/pw"),
             QStringLiteral("select * from nothing"), QStringLiteral("--dir"), dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("ORA-00942: table or view does not exist\n"));
    // The password from the environment, a script run as a user, the existing name refused.
    const QString run = dir.filePath(QStringLiteral("u.sql"));
    zu::test::writeFileBytes(run, "update zula.k set name = 'dva' where id = 2;\n");
    // The password was given as "pw"; "PW" logs on too, so case does not count.
    r = zdb({QStringLiteral("run"), QStringLiteral("demo"), QStringLiteral("ZULA/PW"), run,
             QStringLiteral("--dir"), dir.path()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A new process logged on as another user sees the new name, so the run must have committed
    // although its script has no commit.
    r = zdb({QStringLiteral("query"), QStringLiteral("demo"), QStringLiteral("sys/pw"),
             QStringLiteral("select name from zula.k where id = 2"), QStringLiteral("--dir"), dir.path()});
    EXPECT_EQ(r.out, QStringLiteral("NAME\ndva\n"));
    // With neither option nor variable, the password comes as a line on standard input.
    r = zdb({QStringLiteral("create"), QStringLiteral("demo"), QStringLiteral("--dir"), dir.path()}, "pw\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("already exists"))) << r.err.toStdString();
    r = zdb({QStringLiteral("bogus")});
    EXPECT_EQ(r.code, 2);
}

TEST(Zdb, LoadRunsAndRefusesWrongUsage) {
    QTemporaryDir dir;
    const QString d = dir.path();
    Outcome r = zdb({QStringLiteral("create"), QStringLiteral("L"), QStringLiteral("--password"),
                     QStringLiteral("pw"), QStringLiteral("--dir"), d});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList base{QStringLiteral("load"), QStringLiteral("L"), QStringLiteral("zula/pw"),
                           QStringLiteral("--dir"), d};
    // In order: no options, seconds missing, sessions missing, zero sessions, sessions not a
    // number, negative seconds, an option without its value, and a surplus argument. Each is added
    // to a valid base, so the usage error can only come from the addition.
    const QList<QStringList> wrong = {
        {},
        {QStringLiteral("--sessions"), QStringLiteral("2")},
        {QStringLiteral("--seconds"), QStringLiteral("1")},
        {QStringLiteral("--sessions"), QStringLiteral("0"), QStringLiteral("--seconds"), QStringLiteral("1")},
        {QStringLiteral("--sessions"), QStringLiteral("x"), QStringLiteral("--seconds"), QStringLiteral("1")},
        {QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--seconds"),
         QStringLiteral("-1")},
        {QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--seconds")},
        {QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--seconds"), QStringLiteral("1"),
         QStringLiteral("extra")},
    };
    for (const QStringList& extra : wrong) {
        r = zdb(base + extra);
        EXPECT_EQ(r.code, 2) << extra.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("zdb load NAME"))) << r.err.toStdString();
    }
    // The arguments are written out because base already holds the good password. The usage is
    // right here, so the code is 1 and not 2.
    r = zdb({QStringLiteral("load"), QStringLiteral("L"), QStringLiteral("zula/bad"),
             QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--seconds"),
             QStringLiteral("1"), QStringLiteral("--dir"), d});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("ORA-01017"))) << r.err.toStdString();
    // Two seconds leave time for a progress line at 1 s before the summary.
    r = zdb(base + QStringList{QStringLiteral("--sessions"), QStringLiteral("2"), QStringLiteral("--seconds"),
                               QStringLiteral("2")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("1 s  "))) << r.out.toStdString();
    // Only the whole seconds are compared: a load of 2.0 to 2.9 s passes.
    EXPECT_TRUE(r.out.contains(QLatin1String("2 sessions, 2."))) << r.out.toStdString();
    // The leading space keeps "10 errors" from matching.
    EXPECT_TRUE(r.out.contains(QLatin1String(" 0 errors\n"))) << r.out.toStdString();
}

TEST(Zdb, AUserWithoutAPasswordTakesItFromTheEnvironmentElseFromInput) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The password comes from the environment here, in mixed case, and the cases below log on with
    // it.
    ASSERT_EQ(
        zdb({QStringLiteral("create"), QStringLiteral("P"), QStringLiteral("--dir"), d}, {}, "Geslo1").code,
        0);
    const QString script = dir.filePath(QStringLiteral("t.sql"));
    zu::test::writeFileBytes(script, "create table zula.t (id number);\n");
    const QString select = QStringLiteral("select count(*) n from zula.t");
    struct Case {
        QStringList args;
        QByteArray input;
        QString envPassword;
        int code;
        // Empty means the output is not compared, as for a refused logon or a load whose figures
        // vary.
        QString out;
    };
    // The first case must stay first, since its script creates the table that the queries count. A
    // password after the slash wins over the variable: the fifth case succeeds with "wrong" in the
    // environment. The queries fed from input expect just "N" and "0" on standard output, so no
    // prompt may appear there.
    const Case cases[] = {
        {{"run", "P", "ZULA", script}, {}, "Geslo1", 0, {}},
        {{"query", "P", "zula", select}, {}, "geslo1", 0, "N\n0\n"},
        {{"query", "P", "ZULA", select}, "Geslo1\n", {}, 0, "N\n0\n"},
        {{"query", "P", "ZULA", select}, "wrong\n", {}, 1, {}},
        {{"query", "P", "ZULA/Geslo1", select}, {}, "wrong", 0, "N\n0\n"},
        {{"load", "P", "ZULA", "--sessions", "1", "--seconds", "1"}, {}, "Geslo1", 0, {}},
    };
    for (const Case& c : cases) {
        const Outcome r = zdb(c.args + QStringList{QStringLiteral("--dir"), d}, c.input, c.envPassword);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        if (!c.out.isEmpty()) {
            EXPECT_EQ(r.out, c.out) << c.args.join(u' ').toStdString();
        }
    }
}

} // namespace
