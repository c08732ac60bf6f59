// Every statement Kestor's monitor windows send, run as the windows run it (bind variables and values, an
// administrator's session) on an instance made from the resource scripts. A statement that waits for a view
// or routine still to come must fail exactly because that one is missing.
#include "db/dbtest.h"
#include "support/corpus.h"

using namespace zu::db;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

using namespace zu::test::corpus;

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

} // namespace

// As ARDA_SERVIS, whom the monitor always admits (the DBA role), as SYSTEM, and as ZULA.
TEST_F(KestorMonitor, EveryStatementOfTheMonitorWindowsRuns) {
    const QList<Entry> corpus = read(QStringLiteral("tests/fixtures/db/kestor_monitor.sql"));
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
                if (!mayKill && e.lines.join(u' ').contains(QLatin1String("KILL SESSION"))) {
                    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-01031:"))) << error.toStdString();
                } else if (!mayKill && e.lines.join(u' ').contains(QLatin1String("dbms_system"))) {
                    EXPECT_TRUE(
                        error.contains(QLatin1String("PLS-00201: identifier 'SYS.DBMS_SYSTEM' must be "
                                                     "declared")))
                        << error.toStdString();
                } else if (check(*admin, *sys, e, r, values, error)) {
                    ++ran;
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
