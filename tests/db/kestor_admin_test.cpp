// Every statement Kestor's administration windows send, run as the windows run it (bind variables and
// values, an administrator's session) on an instance made from the resource scripts. A statement that waits
// for a view, a tablespace or a statement form still to come must fail exactly because that one is missing.
#include "db/dbtest.h"
#include "support/corpus.h"

using namespace zu::db;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;
using namespace zu::test::corpus;

namespace {

class KestorAdmin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts() << "resources/demo.sql");
        // The object-privileges window grants only on the administrator's own objects.
        db->run(
            QStringLiteral("CREATE TABLE SYSTEM.KADM_PROBA (ID NUMBER PRIMARY KEY, NAZIV VARCHAR2(20));"));
    }
    static void TearDownTestSuite() { db.reset(); }
    static std::unique_ptr<TestInstance> db;
};
std::unique_ptr<TestInstance> KestorAdmin::db;

// What an earlier pass (or an earlier run of the windows) left behind goes first.
void dropLeftovers(TOracleSession& sys) {
    const QStringList statements = {
        QStringLiteral("DROP USER KADM1 CASCADE"),
        QStringLiteral("DROP USER KADM2 CASCADE"),
        QStringLiteral("DROP USER KADM3 CASCADE"),
        QStringLiteral("DROP USER KADM4 CASCADE"),
        QStringLiteral("DROP USER KADM5 CASCADE"),
        QStringLiteral("DROP ROLE KADMROLA"),
        QStringLiteral("ALTER ROLLBACK SEGMENT KADMRB1 OFFLINE"),
        QStringLiteral("ALTER ROLLBACK SEGMENT KADMRB2 OFFLINE"),
        QStringLiteral("DROP ROLLBACK SEGMENT KADMRB1"),
        QStringLiteral("DROP ROLLBACK SEGMENT KADMRB2"),
        QStringLiteral("DROP ROLLBACK SEGMENT KADMRB3"),
        QStringLiteral("DROP TABLESPACE KADMTS INCLUDING CONTENTS AND DATAFILES"),
    };
    for (const QString& s : statements)
        zu::test::errorOf(sys, s);
}

// The administrator's system privileges without the five the "Vse" action skips, joined as the window joins
// them.
QString allPrivileges(TOracleSession& admin) {
    const QString skipped = QStringLiteral(
        "ADMINISTER RESOURCE MANAGER,DEQUEUE ANY QUEUE,ENQUEUE ANY QUEUE,MANAGE ANY QUEUE,UPDATE ANY TABLE");
    QStringList out;
    for (const QString& p :
         queryRows(admin, QStringLiteral("select * from session_privs order by privilege")))
        if (!skipped.contains(p)) out << p;
    return out.join(u',');
}

} // namespace

// As SYSTEM and as ZULA, the demo's administrator.
TEST_F(KestorAdmin, EveryStatementOfTheAdministrationWindowsRuns) {
    const QList<Entry> corpus = read(QStringLiteral("tests/fixtures/db/kestor_admin.sql"));
    ASSERT_GT(corpus.size(), 100);
    auto sys = db->logOn(QStringLiteral("SYS"));
    for (const char* name : {"SYSTEM", "ZULA"}) {
        const QString user = QString::fromLatin1(name);
        SCOPED_TRACE(user.toStdString());
        dropLeftovers(*sys);
        auto admin = db->logOn(user);
        const QHash<QString, QString> values = {
            {QStringLiteral("$USER"), user},
            {QStringLiteral("$OWNTABLE"),
             user == u"ZULA" ? QStringLiteral("ZULA.T1") : user + QStringLiteral(".KADM_PROBA")},
            {QStringLiteral("$ALLPRIVS"), allPrivileges(*admin)},
            {QStringLiteral("$DIR"), TestInstance::folder()},
        };
        int ran = 0;
        for (const Entry& e : corpus) {
            if (!e.runsAs(user)) continue;
            SCOPED_TRACE(QStringLiteral("line %1: %2").arg(e.line).arg(e.title).toStdString());
            const QList<Execution> runs = e.runs.isEmpty() ? QList<Execution>{Execution{}} : e.runs;
            for (const Execution& r : runs)
                if (check(*admin, *sys, e, r, values, runOnce(*admin, e, r, values))) ++ran;
        }
        EXPECT_GT(ran, user == u"ZULA" ? 60 : 80);
        admin->Rollback();
    }
}
