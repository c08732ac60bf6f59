// Object privileges on a real instance, users logged on: what a user may read, change and run through
// its grants, its roles, PUBLIC and the ANY privileges, the grantor's rights, and the errors Oracle gives.
#include "db/dbtest.h"

#include <map>

using namespace zu::db;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// A step of a scenario: who runs what, and what comes of it. A query gives its rows joined by ";", any
// other statement nothing; a failure gives the error, of which the step names the beginning.
struct Step {
    const char* user;
    const char* sql;
    const char* outcome;
};

class ObjectPrivileges : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TestInstance>(TestInstance::standardScripts());
        db->run(QStringLiteral(R"(
CREATE USER OWNER2 IDENTIFIED BY test;
GRANT CONNECT, RESOURCE TO OWNER2;
CREATE TABLE OWNER2.GOODS (ID NUMBER, NAME VARCHAR2(20));
INSERT INTO OWNER2.GOODS VALUES (1, 'a');
COMMIT;
CREATE TABLE OWNER2.SECRET (ID NUMBER);
CREATE SEQUENCE OWNER2.SEQ;
CREATE OR REPLACE PUBLIC SYNONYM GOODS FOR OWNER2.GOODS;
CREATE ROLE CLERK;
CREATE ROLE DESK;
GRANT DESK TO CLERK;
CREATE USER READER IDENTIFIED BY test;
GRANT CONNECT, CLERK TO READER;
CREATE USER OTHER IDENTIFIED BY test;
GRANT CONNECT TO OTHER;
CREATE USER ANYREADER IDENTIFIED BY test;
GRANT CONNECT, SELECT ANY TABLE TO ANYREADER;
CREATE USER MIDDLE IDENTIFIED BY test;
GRANT CONNECT TO MIDDLE;
CREATE USER LAST IDENTIFIED BY test;
GRANT CONNECT TO LAST;
CREATE USER VIEWER IDENTIFIED BY test;
GRANT CONNECT, RESOURCE, CREATE VIEW, CLERK TO VIEWER;
)"));
    }

    // Runs the steps in order, each user in one session kept for the whole scenario, so that a right
    // taken away must not live on in what the session has translated before.
    void run(const std::vector<Step>& steps) {
        std::map<QString, std::unique_ptr<TOracleSession>> sessions;
        for (const Step& step : steps) {
            const QString user = QString::fromLatin1(step.user);
            auto& s = sessions[user];
            if (!s) s = db->logOn(user);
            const QString sql = QString::fromUtf8(step.sql);
            QString outcome;
            try {
                if (sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
                    outcome = queryRows(*s, sql).join(u';');
                else
                    execute(*s, sql);
            } catch (const EOracleError& e) {
                outcome = e.message();
            }
            const QString expected = QString::fromUtf8(step.outcome);
            if (expected.startsWith(QLatin1String("ORA-")) || expected.startsWith(QLatin1String("PLS-")))
                EXPECT_TRUE(outcome.startsWith(expected) || outcome.contains(u'\n' + expected))
                    << step.user << ": " << step.sql << "\n  gave: " << outcome.toStdString();
            else
                EXPECT_EQ(outcome, expected) << step.user << ": " << step.sql;
        }
    }

    std::unique_ptr<TestInstance> db;
};

const char* const kNotThere = "ORA-00942: table or view does not exist";
const char* const kNoRight = "ORA-01031: insufficient privileges";

TEST_F(ObjectPrivileges, AStatementIsWeighedByGrantsRolesPublicAndAnyPrivileges) {
    run({
        // Nothing granted: the table is not there for the user; its owner and SYSTEM read it.
        {"READER", "select count(*) from owner2.goods", kNotThere},
        {"READER", "select count(*) from goods", kNotThere},
        {"OWNER2", "select count(*) from goods", "1"},
        {"SYSTEM", "select count(*) from owner2.goods", "1"},
        // Through a role of a role: read, not changed.
        {"OWNER2", "GRANT SELECT ON GOODS TO DESK", ""},
        {"READER", "select count(*) from owner2.goods", "1"},
        {"READER", "select name from goods", "a"},
        {"READER", "INSERT INTO owner2.goods VALUES (2, 'b')", kNoRight},
        {"READER", "UPDATE owner2.goods SET name = 'x'", kNoRight},
        {"READER", "DELETE FROM owner2.goods", kNoRight},
        {"READER", "select count(*) from owner2.secret", kNotThere},
        {"READER", "select owner2.seq.nextval from dual", "ORA-02289: sequence does not exist"},
        // Taken away: the same session is refused at once.
        {"OWNER2", "REVOKE SELECT ON GOODS FROM DESK", ""},
        {"READER", "select count(*) from owner2.goods", kNotThere},
        {"READER", "select name from goods", kNotThere},
        // To PUBLIC: everyone; a privilege held is not another one.
        {"OWNER2", "GRANT SELECT, INSERT ON GOODS TO PUBLIC", ""},
        {"OTHER", "INSERT INTO owner2.goods VALUES (2, 'b')", ""},
        {"OTHER", "COMMIT", ""},
        {"OTHER", "DELETE FROM owner2.goods", kNoRight},
        {"OTHER", "ALTER TABLE owner2.goods ADD (extra NUMBER)", kNoRight},
        {"OTHER", "CREATE INDEX other_goods ON owner2.goods (id)", kNoRight},
        {"OWNER2", "REVOKE INSERT ON GOODS FROM PUBLIC", ""},
        {"OTHER", "INSERT INTO owner2.goods VALUES (3, 'c')", kNoRight},
        {"OTHER", "select count(*) from owner2.goods", "2"},
        // A sequence is read by SELECT on it.
        {"OWNER2", "GRANT SELECT ON SEQ TO OTHER", ""},
        {"OTHER", "select owner2.seq.nextval from dual", "1"},
        // An ANY privilege reads every table, and changes none.
        {"ANYREADER", "select count(*) from owner2.secret", "0"},
        {"ANYREADER", "DELETE FROM owner2.secret", kNoRight},
        {"SYSTEM", "DELETE FROM owner2.secret", ""},
        {"SYSTEM", "COMMIT", ""},
        // Dropping another's table needs DROP ANY TABLE.
        {"OTHER", "DROP TABLE owner2.goods", kNoRight},
        {"OTHER", "DROP TABLE owner2.secret", kNotThere},
    });
}

TEST_F(ObjectPrivileges, ARoutineIsRunOnlyWithExecute) {
    const char* const notDeclared = "PLS-00201: identifier 'ZULA.PCKLOGPARAM.INITPARAM' must be declared";
    run({
        {"OTHER", "BEGIN zula.pckLogParam.initParam('X'); END;", notDeclared},
        {"OTHER", "select zula.pckLogParam.getUser from dual", "ORA-00904"},
        {"ZULA", "GRANT EXECUTE ON PCKLOGPARAM TO OTHER", ""},
        {"OTHER", "BEGIN zula.pckLogParam.initParam('X'); END;", ""},
        {"OTHER", "select zula.pckLogParam.getUser from dual", "OTHER"},
        {"ZULA", "REVOKE EXECUTE ON PCKLOGPARAM FROM OTHER", ""},
        {"OTHER", "BEGIN zula.pckLogParam.initParam('X'); END;", notDeclared},
        // The application's users run it through their role, an administrator through EXECUTE ANY
        // PROCEDURE.
        {"SYS", "GRANT ZDR TO OTHER", ""},
        {"OTHER", "BEGIN zula.pckLogParam.initParam('X'); END;", ""},
        {"ANYREADER", "BEGIN zula.pckLogParam.initParam('X'); END;", notDeclared},
        {"SYS", "GRANT EXECUTE ANY PROCEDURE TO ANYREADER", ""},
        {"ANYREADER", "BEGIN zula.pckLogParam.initParam('X'); END;", ""},
    });
}

TEST_F(ObjectPrivileges, TheGrantOptionIsPassedOnAndTakenBackAlongTheChain) {
    run({
        {"OWNER2", "GRANT SELECT ON SECRET TO MIDDLE WITH GRANT OPTION", ""},
        {"MIDDLE", "GRANT SELECT ON owner2.secret TO LAST", ""},
        {"LAST", "select count(*) from owner2.secret", "0"},
        // Without the option, or without seeing the table, nothing is passed on.
        {"LAST", "GRANT SELECT ON owner2.secret TO OTHER", kNoRight},
        {"OTHER", "GRANT SELECT ON owner2.secret TO LAST", kNotThere},
        {"MIDDLE", "GRANT INSERT ON owner2.secret TO LAST", kNoRight},
        // Only the grantor takes a grant back; taking back the option takes back what it gave.
        {"OWNER2", "REVOKE SELECT ON SECRET FROM LAST",
         "ORA-01927: cannot REVOKE privileges you did not grant"},
        {"SYS", "select grantee || ':' || grantor from dba_tab_privs where table_name = 'SECRET' order by 1",
         "LAST:MIDDLE;MIDDLE:OWNER2"},
        {"OWNER2", "REVOKE SELECT ON SECRET FROM MIDDLE", ""},
        {"LAST", "select count(*) from owner2.secret", kNotThere},
        {"MIDDLE", "select count(*) from owner2.secret", kNotThere},
        {"SYS", "select count(*) from dba_tab_privs where table_name = 'SECRET'", "0"},
        // GRANT ANY OBJECT PRIVILEGE grants as the owner would.
        {"SYSTEM", "GRANT SELECT ON owner2.secret TO LAST", ""},
        {"SYS", "select grantor from dba_tab_privs where table_name = 'SECRET'", "OWNER2"},
    });
}

TEST_F(ObjectPrivileges, WrongGrantsFailAsOracleFails) {
    run({
        {"OWNER2", "GRANT EXECUTE ON GOODS TO OTHER", "ORA-02224: EXECUTE privilege not allowed for tables"},
        {"SYS", "GRANT SELECT ON ZULA.PCKLOGPARAM TO OTHER",
         "ORA-02225: only EXECUTE and DEBUG privileges are valid for procedures"},
        {"OWNER2", "GRANT UPDATE ON SEQ TO OTHER",
         "ORA-02205: only SELECT and ALTER privileges are valid for sequences"},
        {"OWNER2", "GRANT SELECT ON GOODS TO OWNER2",
         "ORA-01749: you may not GRANT/REVOKE privileges to/from yourself"},
        {"OWNER2", "GRANT SELECT ON GOODS TO NOBODY", "ORA-01917: user or role 'NOBODY' does not exist"},
        {"OWNER2", "GRANT SELECT ON NOSUCH TO OTHER", kNotThere},
        {"OWNER2", "GRANT SELECT ON GOODS TO CLERK WITH GRANT OPTION",
         "ORA-01926: cannot GRANT to a role WITH GRANT OPTION"},
        {"OWNER2", "REVOKE DELETE ON GOODS FROM OTHER",
         "ORA-01927: cannot REVOKE privileges you did not grant"},
        {"OTHER", "GRANT SELECT ON owner2.goods TO LAST", kNotThere},
        // ALL is every privilege of the object's kind, one row each.
        {"OWNER2", "GRANT ALL ON GOODS TO OTHER", ""},
        {"SYS", "select privilege from dba_tab_privs where grantee = 'OTHER' order by 1",
         "ALTER;DELETE;INDEX;INSERT;REFERENCES;SELECT;UPDATE"},
        {"OWNER2", "REVOKE ALL ON GOODS FROM OTHER", ""},
        {"SYS", "select count(*) from dba_tab_privs where grantee = 'OTHER'", "0"},
    });
}

TEST_F(ObjectPrivileges, TheAllViewsShowWhatTheUserMaySee) {
    run({
        {"READER", "select count(*) from all_tables where owner = 'OWNER2'", "0"},
        {"READER", "select count(*) from all_tab_columns where owner = 'OWNER2'", "0"},
        {"READER", "select count(*) from all_objects where owner = 'OWNER2'", "0"},
        {"OWNER2", "GRANT SELECT ON GOODS TO CLERK", ""},
        {"READER", "select table_name from all_tables where owner = 'OWNER2'", "GOODS"},
        {"READER", "select column_name from all_tab_columns where owner = 'OWNER2' order by column_id",
         "ID;NAME"},
        {"READER", "select object_name from all_objects where owner = 'OWNER2'", "GOODS"},
        {"READER",
         "select table_schema || '.' || table_name || ':' || grantee || ':' || privilege from all_tab_privs",
         "OWNER2.GOODS:CLERK:SELECT"},
        {"OWNER2", "select count(*) from all_objects where owner = 'OWNER2'", "3"},
        {"OWNER2", "select grantee || ':' || privilege from user_tab_privs", "CLERK:SELECT"},
        {"ANYREADER", "select count(*) from all_tables where owner = 'OWNER2'", "2"},
        {"OTHER", "select count(*) from all_tab_privs", "0"},
    });
}

TEST_F(ObjectPrivileges, AViewReadsWithItsOwnersOwnRights) {
    run({
        // VIEWER reads GOODS through its role, but a view takes its owner's own grants only.
        {"OWNER2", "GRANT SELECT ON GOODS TO CLERK", ""},
        {"VIEWER", "select count(*) from owner2.goods", "1"},
        {"VIEWER", "CREATE VIEW V_GOODS AS SELECT name FROM owner2.goods", kNoRight},
        {"OTHER", "CREATE VIEW V_GOODS AS SELECT name FROM owner2.goods", kNotThere},
        {"OWNER2", "GRANT SELECT ON GOODS TO VIEWER WITH GRANT OPTION", ""},
        {"VIEWER", "CREATE VIEW V_GOODS AS SELECT name FROM owner2.goods", ""},
        // Whoever may read the view reads it, without a right on the table.
        {"OTHER", "select name from viewer.v_goods", kNotThere},
        {"VIEWER", "GRANT SELECT ON V_GOODS TO OTHER", ""},
        {"OTHER", "select name from viewer.v_goods", "a"},
        {"OTHER", "select name from owner2.goods", kNotThere},
    });
}

TEST(ObjectPrivilegesUpgrade, AnEarlierEnginesGrantsAreKeptAndMayComeFromSeveralGrantors) {
    TestInstance db(TestInstance::standardScripts());
    // The table as an earlier engine made it: one row per grantee and privilege, whoever granted it.
    ASSERT_EQ(
        zu::test::rewriteInstanceFile(
            db, "CREATE TABLE old_privs AS SELECT * FROM zdb_tab_privs;"
                "DROP TABLE zdb_tab_privs;"
                "CREATE TABLE zdb_tab_privs(grantee TEXT NOT NULL, owner TEXT NOT NULL, table_name TEXT NOT "
                "NULL, grantor TEXT, privilege TEXT NOT NULL, grantable TEXT NOT NULL DEFAULT 'NO', "
                "PRIMARY KEY(grantee, owner, table_name, privilege));"
                "INSERT INTO zdb_tab_privs SELECT * FROM old_privs;"
                "DROP TABLE old_privs;"
                "UPDATE zdb_meta SET value = '17' WHERE key = 'dictionary_version';"),
        "");
    auto owner = db.logOn(QStringLiteral("ARDA_UTIL"));
    auto zula = db.logOn(QStringLiteral("ZULA"));
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select count(*) from arda_util.palvin")),
              QStringList{QStringLiteral("0")});
    execute(*owner, QStringLiteral("GRANT SELECT ON PALVIN TO RARIVE WITH GRANT OPTION"));
    auto rarive = db.logOn(QStringLiteral("RARIVE"));
    execute(*rarive, QStringLiteral("GRANT SELECT ON ARDA_UTIL.PALVIN TO ZULA"));
    EXPECT_EQ(queryRows(*owner, QStringLiteral("select grantor from dba_tab_privs where grantee = 'ZULA' and "
                                               "table_name = 'PALVIN' and privilege = 'SELECT' order by 1")),
              (QStringList{QStringLiteral("ARDA_UTIL"), QStringLiteral("RARIVE")}));
    // Taken back by one grantor, the other's grant still counts.
    execute(*owner, QStringLiteral("REVOKE SELECT ON PALVIN FROM ZULA"));
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select count(*) from arda_util.palvin")),
              QStringList{QStringLiteral("0")});
}

} // namespace
