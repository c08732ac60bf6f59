// Users, roles and system privileges on a real instance: who may log on, who may administer users and
// roles, and the errors Oracle gives for what may not be done.
#include "db/dbtest.h"

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::failure;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// Turns the outcome of a logon into a string, so that a test can check success and failure with
// one comparison: the message when Oracle refuses, an empty string when the logon succeeds.
// Another kind of exception is not caught and fails the test that called.
QString logOnFailure(const TestInstance& db, const QString& user, const QString& password = {}) {
    try {
        // The session returned here is not kept. It ends with this statement, so a successful
        // check leaves no connected user behind to disturb a later DROP USER.
        db.logOn(user, password);
    } catch (const EOracleError& e) {
        return e.message();
    }
    return {};
}

// The tests share one instance, made once for the suite, and what one test changes stays there for
// the others. So tests make users under names of their own (NEWBIE, LATE, OWNER1, EMPTY1) and
// leave ADMIN1, PLAIN and OWNROLE as the script below set them up.
class Security : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts());
        // ADMIN1 holds CREATE TABLE with the admin option, but CREATE USER and the role OWNROLE
        // without it. The cases on passing privileges on rest on this difference: adding WITH
        // ADMIN OPTION to another grant here would turn expected errors into successes.
        db->run(QStringLiteral(R"(
CREATE USER ADMIN1 IDENTIFIED BY test;
GRANT CONNECT, CREATE USER, ALTER USER, DROP USER, CREATE ROLE TO ADMIN1;
GRANT CREATE TABLE TO ADMIN1 WITH ADMIN OPTION;
CREATE USER PLAIN IDENTIFIED BY test;
GRANT CONNECT TO PLAIN;
CREATE ROLE OWNROLE;
GRANT OWNROLE TO ADMIN1;
)"));
    }
    static void TearDownTestSuite() { db.reset(); }
    static std::unique_ptr<TestInstance> db;
};
std::unique_ptr<TestInstance> Security::db;

// Follows one user through its states: created, allowed to log on, locked, expired, given a new
// password. The steps build on each other, so moving one changes which error the next logon gives.
TEST_F(Security, AUserIsMadeWithItsTablespacesAndLogsOnOnlyWithCreateSession) {
    auto sys = db->logOn(QStringLiteral("SYS"));
    // Two ways to name an unknown tablespace, as the default and in a quota. The count after them
    // shows that a refused CREATE USER leaves no half-made user behind.
    EXPECT_EQ(failure(*sys, QStringLiteral("CREATE USER NOTS IDENTIFIED BY test DEFAULT TABLESPACE NOSUCH")),
              QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist"));
    EXPECT_EQ(failure(*sys, QStringLiteral("CREATE USER NOTS IDENTIFIED BY test QUOTA 10M ON NOSUCH")),
              QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist"));
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from dba_users where username = 'NOTS'")),
              QStringList{QStringLiteral("0")});
    // The quoted password holds a capital letter and a blank, both of which must survive to the
    // logon below. The doubled and trailing blanks in the statement must do no harm either.
    execute(*sys, QStringLiteral("CREATE USER NEWBIE IDENTIFIED BY \"Pass word\" DEFAULT TABLESPACE USERS  "
                                 "TEMPORARY TABLESPACE TEMP QUOTA UNLIMITED ON USERS "));
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select account_status, default_tablespace, temporary_tablespace, "
                                       "case when created is null then 'no' else 'yes' end from dba_users "
                                       "where username = 'NEWBIE'")),
        QStringList{QStringLiteral("OPEN|USERS|TEMP|yes")});
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select username from all_users where username = 'NEWBIE'")),
              QStringList{QStringLiteral("NEWBIE")});
    // The password is right here. What is missing is CREATE SESSION, which the user gets with the
    // role CONNECT in the next step, and the same logon then succeeds.
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("Pass word")),
              QStringLiteral("ORA-01045: user NEWBIE lacks CREATE SESSION privilege; logon denied"));
    execute(*sys, QStringLiteral("GRANT CONNECT TO NEWBIE"));
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("Pass word")), QString());
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("Pass wort")),
              QStringLiteral("ORA-01017: invalid username/password; logon denied"));

    execute(*sys, QStringLiteral("ALTER USER NEWBIE ACCOUNT LOCK"));
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("Pass word")),
              QStringLiteral("ORA-28000: the account is locked"));
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select account_status, case when lock_date is null then 'no' else "
                                       "'yes' end from dba_users where username = 'NEWBIE'")),
        QStringList{QStringLiteral("LOCKED|yes")});
    // Both clauses of the one statement must take effect. The next logon reports the expired
    // password (ORA-28001) and no longer the lock (ORA-28000), which proves the unlocking as well
    // as the expiry.
    execute(*sys, QStringLiteral("ALTER USER NEWBIE ACCOUNT UNLOCK PASSWORD EXPIRE"));
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("Pass word")),
              QStringLiteral("ORA-28001: the password has expired"));
    // A new password set by SYS also ends the expiry, so the logon after it succeeds without a
    // further change to the account.
    execute(*sys, QStringLiteral("ALTER USER NEWBIE IDENTIFIED BY \"New one\""));
    EXPECT_EQ(logOnFailure(*db, QStringLiteral("NEWBIE"), QStringLiteral("New one")), QString());
    EXPECT_EQ(failure(*sys, QStringLiteral("ALTER USER NEWBIE DEFAULT TABLESPACE NOSUCH")),
              QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist"));
    execute(*sys, QStringLiteral("CREATE USER LATE IDENTIFIED BY test PASSWORD EXPIRE ACCOUNT LOCK"));
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select account_status from dba_users where username = 'LATE'")),
              QStringList{QStringLiteral("EXPIRED & LOCKED")});
}

// DROP USER is refused for two separate reasons, owned objects and a live session. The test
// removes them one after the other: CASCADE answers the first, the end of the owner's session the
// second.
TEST_F(Security, DroppingAUserNeedsCascadeForItsObjectsAndNoSession) {
    auto sys = db->logOn(QStringLiteral("SYS"));
    execute(*sys, QStringLiteral("CREATE USER OWNER1 IDENTIFIED BY test"));
    execute(*sys, QStringLiteral("GRANT CONNECT TO OWNER1"));
    execute(*sys, QStringLiteral("CREATE TABLE OWNER1.T (A NUMBER)"));
    EXPECT_EQ(failure(*sys, QStringLiteral("DROP USER OWNER1")),
              QStringLiteral("ORA-01922: CASCADE must be specified to drop 'OWNER1'"));
    {
        // The variable is there only to keep a session of OWNER1 open. It ends with the block, and
        // the same DROP USER ... CASCADE that fails inside must succeed after it.
        auto owner = db->logOn(QStringLiteral("OWNER1"));
        EXPECT_EQ(failure(*sys, QStringLiteral("DROP USER OWNER1 CASCADE")),
                  QStringLiteral("ORA-01940: cannot drop a user that is currently connected"));
    }
    execute(*sys, QStringLiteral("DROP USER OWNER1 CASCADE"));
    // The table has to be gone in both places: from the dictionary view and for a statement that
    // names it.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from dba_objects where owner = 'OWNER1'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(failure(*sys, QStringLiteral("select * from OWNER1.T")),
              QStringLiteral("ORA-00942: table or view does not exist"));
    execute(*sys, QStringLiteral("CREATE USER EMPTY1 IDENTIFIED BY test"));
    execute(*sys, QStringLiteral("DROP USER EMPTY1"));
    EXPECT_EQ(failure(*sys, QStringLiteral("DROP USER EMPTY1")),
              QStringLiteral("ORA-01918: user 'EMPTY1' does not exist"));
}

// The cases run from top to bottom on the shared instance, and some need the ones before them.
// SYS's REVOKE CREATE TABLE must fail before ADMIN1 grants that privilege, and MADEBYADMIN is
// created, granted and dropped in three successive rows. New rows should leave behind no grant
// that a later row does not expect.
TEST_F(Security, GrantsAndRevokesFailAsOracleFails) {
    const struct {
        const char* user;
        const char* sql;
        const char* error; // empty: it runs
    } cases[] = {
        // An ordinary user administers nobody.
        {"PLAIN", "CREATE USER X1 IDENTIFIED BY x", "ORA-01031: insufficient privileges"},
        {"PLAIN", "ALTER USER ADMIN1 ACCOUNT LOCK", "ORA-01031: insufficient privileges"},
        {"PLAIN", "DROP USER ADMIN1", "ORA-01031: insufficient privileges"},
        {"PLAIN", "CREATE ROLE R1", "ORA-01031: insufficient privileges"},
        {"PLAIN", "DROP ROLE OWNROLE", "ORA-01031: insufficient privileges"},
        {"PLAIN", "GRANT CREATE SESSION TO ADMIN1", "ORA-01031: insufficient privileges"},
        {"PLAIN", "GRANT CONNECT TO ADMIN1", "ORA-01932: ADMIN option not granted for role 'CONNECT'"},
        {"PLAIN", "ALTER USER PLAIN IDENTIFIED BY test", ""},
        // Unknown names.
        {"SYS", "GRANT CONNECT, ZDRX TO PLAIN", "ORA-01919: role 'ZDRX' does not exist"},
        {"SYS", "GRANT CREATE SESSIONS TO PLAIN", "ORA-00990: missing or invalid privilege"},
        {"SYS", "GRANT CONNECT TO NOBODY", "ORA-01917: user or role 'NOBODY' does not exist"},
        {"SYS", "REVOKE ZDRX FROM PLAIN", "ORA-01919: role 'ZDRX' does not exist"},
        {"SYS", "REVOKE DBA FROM PLAIN", "ORA-01951: ROLE 'DBA' not granted to 'PLAIN'"},
        {"SYS", "REVOKE CREATE TABLE FROM PLAIN", "ORA-01952: system privileges not granted to 'PLAIN'"},
        {"SYS", "DROP ROLE NOROLE", "ORA-01919: role 'NOROLE' does not exist"},
        {"SYS", "CREATE ROLE PLAIN", "ORA-01921: role name 'PLAIN' conflicts with another user or role name"},
        {"SYS", "CREATE USER CONNECT IDENTIFIED BY x",
         "ORA-01920: user name 'CONNECT' conflicts with another user or role name"},
        {"SYS", "GRANT OWNROLE TO OWNROLE", "ORA-01934: circular role grant detected"},
        // The application's role exists.
        {"SYS", "GRANT CONNECT, ZDR TO PLAIN", ""},
        // A privilege held WITH ADMIN OPTION is passed on; one held without is not.
        {"ADMIN1", "GRANT CREATE TABLE TO PLAIN", ""},
        {"ADMIN1", "REVOKE CREATE TABLE FROM PLAIN", ""},
        {"ADMIN1", "GRANT CREATE USER TO PLAIN", "ORA-01031: insufficient privileges"},
        // The maker of a role may pass it on and drop it.
        {"ADMIN1", "CREATE ROLE MADEBYADMIN", ""},
        {"ADMIN1", "GRANT MADEBYADMIN TO PLAIN", ""},
        {"ADMIN1", "GRANT OWNROLE TO PLAIN", "ORA-01932: ADMIN option not granted for role 'OWNROLE'"},
        {"ADMIN1", "DROP ROLE MADEBYADMIN", ""},
        // Object privileges: the owner or a holder of the grant option grants them, not to itself.
        {"PLAIN", "GRANT SELECT ON ZULA.ISEC_USERS TO ADMIN1", "ORA-01031: insufficient privileges"},
        {"ZULA", "GRANT SELECT ON ZULA.ISEC_USERS TO ZULA",
         "ORA-01749: you may not GRANT/REVOKE privileges to/from yourself"},
    };
    for (const auto& c : cases) {
        // A new session for each case, logged on as that case's user, so a row depends on earlier
        // rows only through what they changed in the instance.
        auto s = db->logOn(QString::fromLatin1(c.user));
        // An unexpected result does not stop the loop. The user and the statement are printed with
        // it, since the line number is the same for the whole table.
        EXPECT_EQ(failure(*s, QString::fromLatin1(c.sql)), QString::fromLatin1(c.error))
            << c.user << ": " << c.sql;
    }
}

TEST_F(Security, TheSessionSeesItsPrivilegesAndRoles) {
    auto admin = db->logOn(QStringLiteral("ADMIN1"));
    const QStringList privs =
        queryRows(*admin, QStringLiteral("select * from session_privs order by privilege"));
    EXPECT_TRUE(privs.contains(QStringLiteral("CREATE SESSION")));
    EXPECT_TRUE(privs.contains(QStringLiteral("CREATE USER")));
    EXPECT_FALSE(privs.contains(QStringLiteral("ALTER SYSTEM")));
    // The list must match exactly, so a role that another test leaves with ADMIN1 would break it.
    // Oracle grants a new role to its maker, which is why the table of cases drops MADEBYADMIN
    // again.
    EXPECT_EQ(queryRows(*admin, QStringLiteral("select role from session_roles order by role")),
              (QStringList{QStringLiteral("CONNECT"), QStringLiteral("OWNROLE")}));
    auto sys = db->logOn(QStringLiteral("SYS"));
    // The administrator of the users window sees the names it skips.
    const QStringList all = queryRows(*sys, QStringLiteral("select privilege from session_privs"));
    for (const char* p : {"ADMINISTER RESOURCE MANAGER", "DEQUEUE ANY QUEUE", "ENQUEUE ANY QUEUE",
                          "MANAGE ANY QUEUE", "UPDATE ANY TABLE"})
        EXPECT_TRUE(all.contains(QLatin1String(p))) << p;
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from system_privilege_map where name = 'CREATE "
                                             "SESSION'")),
              QStringList{QStringLiteral("1")});
    // CONNECT carries this one system privilege and no other, which is just what NEWBIE lacked
    // before the role was granted.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select privilege from role_sys_privs where role = 'CONNECT'")),
              QStringList{QStringLiteral("CREATE SESSION")});
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select admin_option from dba_sys_privs where grantee = 'DBA' and "
                                       "privilege = 'ALTER SYSTEM'")),
        QStringList{QStringLiteral("YES")});
}

// An instance of an earlier engine had no privileges in its roles and no list of tablespaces: opened by
// this one, its DBA users still log on and the new views are there.
TEST(SecurityUpgrade, AnInstanceOfAnEarlierEngineGetsTheRolesPrivileges) {
    // The test has an instance of its own, because it rewrites the instance's file and takes views
    // away that the suite's other tests read.
    TestInstance db;
    // The order matters. Synonyms and columns are found through the object ids in zdb_objects, so
    // they must go before the objects themselves, or the subqueries would find nothing. The
    // lowered dictionary_version marks the file as one to be upgraded, and an empty result means
    // the rewriting succeeded.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "DELETE FROM zdb_synonyms WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('SESSION_PRIVS', 'SESSION_ROLES', 'SYSTEM_PRIVILEGE_MAP', "
                      "'ROLE_SYS_PRIVS'));"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('SESSION_PRIVS', 'SESSION_ROLES', 'SYSTEM_PRIVILEGE_MAP', "
                      "'ROLE_SYS_PRIVS'));"
                      "DROP VIEW \"SYS.ROLE_SYS_PRIVS\";"
                      "DELETE FROM zdb_objects WHERE object_name IN ('SESSION_PRIVS', 'SESSION_ROLES', "
                      "'SYSTEM_PRIVILEGE_MAP', 'ROLE_SYS_PRIVS');"
                      "DELETE FROM zdb_sys_privs WHERE grantee = 'DBA';"
                      "DROP TABLE zdb_tablespaces; DROP TABLE zdb_ts_quotas;"
                      "UPDATE zdb_meta SET value = '14' WHERE key = 'dictionary_version';"),
              "");
    // This first logon opens the rewritten file. SYSTEM must get in although the rows with DBA's
    // privileges were deleted, and the query after it finds ALTER SYSTEM again.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select privilege from session_privs where privilege = 'ALTER "
                                          "SYSTEM'")),
        QStringList{QStringLiteral("ALTER SYSTEM")});
    // Naming a tablespace needs the list that was dropped above. The statement runs only if the
    // list is back and has USERS in it, as an unknown name gives ORA-00959.
    execute(*system, QStringLiteral("CREATE USER LATER IDENTIFIED BY x DEFAULT TABLESPACE USERS"));
}

} // namespace
