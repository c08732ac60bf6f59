// Every statement Kestor's monitor windows send, run as the windows run it (bind variables and values, an
// administrator's session) on an instance made from the resource scripts. A statement that waits for a view
// or routine still to come must fail exactly because that one is missing.
#include "db/dbtest.h"
#include "support/testfiles.h"

#include <QFile>
#include <QRegularExpression>

using namespace zu::db;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

struct Execution {
    QList<std::pair<QString, QString>> binds; // name, value as written
};

struct Entry {
    QString title;
    QStringList lines;
    QHash<QString, TVarType> types; // upper-case names
    QList<Execution> runs;
    QString error;
    QStringList awaits;
    int line = 0;
};

QList<Entry> readCorpus() {
    QFile f(zu::test::sourcePath(QStringLiteral("tests/fixtures/db/kestor_monitor.sql")));
    if (!f.open(QIODevice::ReadOnly)) throw zu::Error(QStringLiteral("cannot read ") + f.fileName());
    QList<Entry> out;
    Entry e;
    bool inBody = false;
    int n = 0;
    static const QRegularExpression bindRe(QStringLiteral(R"((\w+)=('[^']*'|\S+))"));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        ++n;
        if (line == u"/") {
            out << e;
            e = Entry{};
            inBody = false;
            continue;
        }
        if (!inBody && line.startsWith(QLatin1String("-- "))) {
            const QString text = line.mid(3);
            if (text.startsWith(QLatin1String("types:"))) {
                for (const auto& m : bindRe.globalMatch(text.mid(6))) {
                    const QString t = m.captured(2);
                    e.types.insert(m.captured(1).toUpper(), t == u"int" ? otInteger : otFloat);
                }
            } else if (text.startsWith(QLatin1String("run:"))) {
                Execution r;
                for (const auto& m : bindRe.globalMatch(text.mid(4)))
                    r.binds << std::pair{m.captured(1), m.captured(2)};
                e.runs << r;
            } else if (text.startsWith(QLatin1String("error:"))) {
                e.error = text.mid(6).trimmed();
            } else if (text.startsWith(QLatin1String("awaits:"))) {
                e.awaits = text.mid(7).split(u' ', Qt::SkipEmptyParts);
            } else if (e.title.isEmpty()) {
                e.title = text;
                e.line = n;
            }
            continue;
        }
        if (!inBody && line.trimmed().isEmpty()) continue;
        if (!inBody && line.startsWith(QLatin1String("--"))) continue;
        inBody = true;
        e.lines << line;
    }
    return out;
}

class KestorMonitor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts() << "resources/demo.sql");
    }
    static void TearDownTestSuite() { db.reset(); }
    static std::unique_ptr<TestInstance> db;
};
std::unique_ptr<TestInstance> KestorMonitor::db;

// The session's own figures the windows take from the session list.
QHash<QString, QString> ownValues(TOracleSession& s, const QString& user) {
    QHash<QString, QString> v;
    const QStringList me =
        queryRows(s, QStringLiteral("select sid||'|'||serial#||'|'||rawToHex(paddr) from v$session where "
                                    "username = '%1'")
                         .arg(user));
    if (me.size() != 1) throw zu::Error(QStringLiteral("no single session of ") + user);
    const QStringList parts = me[0].split(u'|');
    v.insert(QStringLiteral("$SID"), parts[0]);
    v.insert(QStringLiteral("$SERIAL"), parts[1]);
    v.insert(QStringLiteral("$PADDR"), parts[2]);
    const QStringList rowid = queryRows(s, QStringLiteral("select rowid from zula.isec_users"));
    v.insert(QStringLiteral("$ROWID"), rowid.value(0));
    return v;
}

QString substituted(QString text, const QHash<QString, QString>& values) {
    // Longest names first ($SID inside $VICTIM_SID).
    QStringList keys = values.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& k : keys)
        text.replace(k, values.value(k));
    return text;
}

enum class Binding { AsWritten, AllText, AllNull };

// Runs one execution; empty when it succeeded, else the error's text.
QString runOnce(TOracleSession& s, const Entry& e, const Execution& r, const QHash<QString, QString>& values,
                Binding binding = Binding::AsWritten) {
    TOracleQuery q(&s);
    for (const QString& line : e.lines)
        q.SQL << substituted(line, values);
    for (const auto& [name, written] : r.binds) {
        const TVarType type =
            binding == Binding::AllText ? otString : e.types.value(name.toUpper(), otString);
        q.DeclareVariable(name, type);
        QString value = substituted(written, values);
        if (binding == Binding::AllNull) value = QStringLiteral("null");
        if (type == otString && !value.startsWith(u'\'') && value != u"null") value = u'\'' + value + u'\'';
        if (value == u"null")
            q.SetVariable(name, Value());
        else if (value.startsWith(u'\''))
            q.SetVariable(name, value.mid(1, value.size() - 2));
        else if (type == otFloat)
            q.SetVariable(name, value.toDouble());
        else
            q.SetVariable(name, value.toLongLong());
    }
    try {
        q.Execute();
        while (!q.Eof())
            q.Next();
        q.Close();
    } catch (const EOracleError& err) {
        return err.message();
    }
    return {};
}

// Whether SYS has an object of that name, or a package the routine's unit.
bool present(TOracleSession& sys, const QString& name) {
    const QStringList parts = name.split(u'.');
    const QString object = parts.size() == 3 ? parts[1] : parts[0];
    const QString owner = parts.size() == 3 ? parts[0] : QStringLiteral("SYS");
    if (parts.size() == 1)
        return !queryRows(
                    sys, QStringLiteral("select 1 from dba_objects where owner = '%1' and object_name = '%2'")
                             .arg(owner, object))
                    .isEmpty();
    return false; // a routine: present only once a block calling it runs
}

} // namespace

// As ARDA_SERVIS, whom the monitor always admits (the DBA role), as SYSTEM, and as ZULA.
TEST_F(KestorMonitor, EveryStatementOfTheMonitorWindowsRuns) {
    const QList<Entry> corpus = readCorpus();
    ASSERT_GT(corpus.size(), 60);
    auto sys = db->logOn(QStringLiteral("SYS"));
    for (const char* name : {"ARDA_SERVIS", "SYSTEM", "ZULA"}) {
        const QString user = QString::fromLatin1(name);
        // ZULA, the demo's administrator, reads the catalog but may not kill sessions (no ALTER SYSTEM) nor
        // switch their trace (no right to DBMS_SYSTEM).
        const bool mayKill = user != u"ZULA";
        SCOPED_TRACE(user.toStdString());
        auto admin = db->logOn(user);
        QHash<QString, QString> values = ownValues(*admin, user);
        int ran = 0;
        for (const Entry& e : corpus) {
            SCOPED_TRACE(QStringLiteral("line %1: %2").arg(e.line).arg(e.title).toStdString());
            const QList<Execution> runs = e.runs.isEmpty() ? QList<Execution>{Execution{}} : e.runs;
            for (const Execution& r : runs) {
                std::unique_ptr<TOracleSession> victim;
                if (e.lines.join(u'\n').contains(QLatin1String("$VICTIM_"))) {
                    victim = db->logOn(QStringLiteral("RARIVE"));
                    const QStringList v = queryRows(
                        *admin, QStringLiteral("select sid||'|'||serial# from v$session where username = "
                                               "'RARIVE' and status <> 'KILLED'"));
                    ASSERT_EQ(v.size(), 1);
                    values.insert(QStringLiteral("$VICTIM_SID"), v[0].section(u'|', 0, 0));
                    values.insert(QStringLiteral("$VICTIM_SERIAL"), v[0].section(u'|', 1, 1));
                }
                const QString error = runOnce(*admin, e, r, values);
                if (!e.awaits.isEmpty()) {
                    const bool view = !e.awaits[0].contains(u'.');
                    for (const QString& name : e.awaits)
                        EXPECT_FALSE(view && present(*sys, name))
                            << name.toStdString() << " is there: drop the tag";
                    if (view) {
                        EXPECT_TRUE(error.startsWith(QLatin1String("ORA-00942:"))) << error.toStdString();
                    } else {
                        const QString routine = e.awaits[0].section(u'.', -1);
                        const bool missing = (error.contains(QLatin1String("PLS-00201")) ||
                                              error.contains(QLatin1String("PLS-00302"))) &&
                                             error.contains(routine);
                        EXPECT_TRUE(missing) << error.toStdString();
                    }
                } else if (!mayKill && e.lines.join(u' ').contains(QLatin1String("KILL SESSION"))) {
                    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-01031:"))) << error.toStdString();
                } else if (!mayKill && e.lines.join(u' ').contains(QLatin1String("dbms_system"))) {
                    EXPECT_TRUE(
                        error.contains(QLatin1String("PLS-00201: identifier 'SYS.DBMS_SYSTEM' must be "
                                                     "declared")))
                        << error.toStdString();
                } else if (!e.error.isEmpty()) {
                    EXPECT_TRUE(error.startsWith(e.error + u':')) << error.toStdString();
                } else {
                    EXPECT_EQ(error, QString()) << e.lines.join(u'\n').toStdString();
                    ++ran;
                    // The same with every value bound as text, and with every variable NULL.
                    for (Binding b : {Binding::AllText, Binding::AllNull}) {
                        if (r.binds.isEmpty()) break;
                        EXPECT_EQ(runOnce(*admin, e, r, values, b), QString())
                            << (b == Binding::AllText ? "as text" : "as NULL");
                    }
                }
            }
        }
        EXPECT_GT(ran, 60);
        admin->Rollback();
    }
}

// The dictionary page's preview: every entry DICT lists reads with "select * from" its name.
TEST_F(KestorMonitor, EveryDictionaryEntryPreviews) {
    auto zula = db->logOn(QStringLiteral("ZULA"));
    const QStringList names = queryRows(*zula, QStringLiteral("select table_name from dict order by 1"));
    for (const char* expected : {"V$SESSION", "V$PARAMETER", "DBA_USERS", "DICT", "DICTIONARY"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    for (const QString& name : names) {
        const QString error = zu::test::errorOf(*zula, QStringLiteral("select * from ") + name);
        EXPECT_EQ(error, QString()) << name.toStdString();
    }
}

// The sampler's configuration grid: rows inserted, changed and deleted through quMonStat (by ROWID, cached,
// applied and committed after each post), as an administrator.
TEST_F(KestorMonitor, TheSamplerConfigurationsAreEditedInTheirGrid) {
    auto admin = db->logOn(QStringLiteral("ARDA_SERVIS"));
    TOracleDataSet quMonStat(admin.get());
    quMonStat.SQL << QStringLiteral("select rowid,st.* from arda_util.arda_stat st")
                  << QStringLiteral("  where (:zadnji='N' or not jobNr_X0 is null)");
    quMonStat.DeclareVariable(QStringLiteral("zadnji"), otString);
    quMonStat.CachedUpdates = true;
    auto post = [&] {
        quMonStat.Post();
        quMonStat.ApplyUpdates();
        admin->Commit();
        quMonStat.CommitUpdates();
    };
    quMonStat.SetVariable(QStringLiteral("zadnji"), QStringLiteral("N"));
    quMonStat.Open();
    quMonStat.Append();
    quMonStat.FieldByName(QStringLiteral("STATNRX0")).SetAsInteger(7);
    quMonStat.FieldByName(QStringLiteral("INTMR_X0")).SetAsInteger(2);
    quMonStat.FieldByName(QStringLiteral("STAT__X0")).SetAsString(QStringLiteral("4,9,"));
    quMonStat.FieldByName(QStringLiteral("DNEVI_X0")).SetAsString(QStringLiteral("PO,TO,SR"));
    post();
    quMonStat.Close();
    quMonStat.Open();
    ASSERT_EQ(quMonStat.RecordCount(), 1);
    quMonStat.Edit();
    quMonStat.FieldByName(QStringLiteral("INTMR_X0")).SetAsInteger(5);
    post();
    EXPECT_EQ(
        queryRows(*admin, QStringLiteral("select statnrx0, intmr_x0, stat__x0 from arda_util.arda_stat")),
        QStringList{QStringLiteral("7|5|4,9,")});
    quMonStat.Delete();
    quMonStat.ApplyUpdates();
    admin->Commit();
    quMonStat.CommitUpdates();
    EXPECT_TRUE(queryRows(*admin, QStringLiteral("select * from arda_util.arda_stat")).isEmpty());
}
