// Who may read the catalog's views: SYS, SYSTEM, the DBA role, SELECT_CATALOG_ROLE (also through another
// role), SELECT ANY DICTIONARY, or SELECT on the view; everyone else is told the view does not exist.
#include "db/dbtest.h"

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::failure;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

const QString kMissing = QStringLiteral("ORA-00942: table or view does not exist");

class CatalogRights : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>();
        db->run(QStringLiteral(R"(
CREATE USER DBAUSER IDENTIFIED BY test;
GRANT CONNECT, DBA TO DBAUSER;
CREATE USER CATUSER IDENTIFIED BY test;
GRANT CONNECT, SELECT_CATALOG_ROLE TO CATUSER;
CREATE ROLE MONITORS;
GRANT SELECT_CATALOG_ROLE TO MONITORS;
CREATE USER NESTED IDENTIFIED BY test;
GRANT CONNECT, MONITORS TO NESTED;
CREATE USER DICTUSER IDENTIFIED BY test;
GRANT CONNECT, SELECT ANY DICTIONARY TO DICTUSER;
CREATE USER SESSUSER IDENTIFIED BY test;
GRANT CONNECT TO SESSUSER;
GRANT SELECT ON SYS.V_$SESSION TO SESSUSER;
CREATE USER PLAIN IDENTIFIED BY test;
GRANT CONNECT TO PLAIN;
CREATE USER REVOKED IDENTIFIED BY test;
GRANT CONNECT, SELECT_CATALOG_ROLE TO REVOKED;
REVOKE SELECT_CATALOG_ROLE FROM REVOKED;
)"));
    }
    static void TearDownTestSuite() { db.reset(); }
    static std::unique_ptr<TestInstance> db;
};
std::unique_ptr<TestInstance> CatalogRights::db;

TEST_F(CatalogRights, OnlyTheCatalogsReadersSeeItsViews) {
    const QStringList views = {QStringLiteral("V$SESSION"), QStringLiteral("V$PARAMETER"),
                               QStringLiteral("DBA_USERS"), QStringLiteral("ALL_USERS"),
                               QStringLiteral("DICT")};
    const struct {
        const char* user;
        const char* readable; // the views above, one letter each: Y rows, N ORA-00942
    } cases[] = {
        {"SYS", "YYYYY"},     {"SYSTEM", "YYYYY"},   {"DBAUSER", "YYYYY"},  {"CATUSER", "YYYYY"},
        {"NESTED", "YYYYY"},  {"DICTUSER", "YYYYY"}, {"SESSUSER", "YNNYY"}, {"PLAIN", "NNNYY"},
        {"REVOKED", "NNNYY"}, {"ZULA", "NNNYY"},
    };
    for (const auto& c : cases) {
        const QString user = QString::fromLatin1(c.user);
        auto s = db->logOn(user);
        for (int i = 0; i < views.size(); ++i) {
            const QString error = errorOf(*s, QStringLiteral("select * from ") + views[i]);
            const QString where = user + u' ' + views[i];
            if (c.readable[i] == 'Y') {
                EXPECT_EQ(error, QString()) << where.toStdString();
                EXPECT_FALSE(queryRows(*s, QStringLiteral("select * from ") + views[i]).isEmpty())
                    << where.toStdString();
            } else {
                EXPECT_EQ(error, kMissing) << where.toStdString();
            }
        }
        // The dictionary lists what the user may read.
        const QStringList dict = queryRows(*s, QStringLiteral("select table_name from dict"));
        EXPECT_EQ(dict.contains(QStringLiteral("V$PARAMETER")), c.readable[1] == 'Y') << c.user;
        EXPECT_EQ(dict.contains(QStringLiteral("DBA_USERS")), c.readable[2] == 'Y') << c.user;
        EXPECT_TRUE(dict.contains(QStringLiteral("ALL_USERS"))) << c.user;
    }
}

TEST_F(CatalogRights, AGrantOrRevokeCountsFromTheNextStatement) {
    auto sys = db->logOn(QStringLiteral("SYS"));
    execute(*sys, QStringLiteral("CREATE USER LATER IDENTIFIED BY test"));
    execute(*sys, QStringLiteral("GRANT CONNECT TO LATER"));
    auto later = db->logOn(QStringLiteral("LATER"));
    const QString sql = QStringLiteral("select sid from v$session where username = 'LATER'");
    // The same text each time: a translation made for one right is not reused under another.
    EXPECT_EQ(errorOf(*later, sql), kMissing);
    execute(*sys, QStringLiteral("GRANT SELECT_CATALOG_ROLE TO LATER"));
    EXPECT_EQ(queryRows(*later, sql).size(), 1);
    execute(*sys, QStringLiteral("REVOKE SELECT_CATALOG_ROLE FROM LATER"));
    EXPECT_EQ(errorOf(*later, sql), kMissing);
    // Changing a dynamic view is refused as for a view that is not there.
    EXPECT_EQ(failure(*later, QStringLiteral("delete from v$session")), kMissing);
    // A view of another user's over the catalog is no way around it either.
    EXPECT_EQ(failure(*later, QStringLiteral("create view mine as select sid from v$session")), kMissing);
}

} // namespace

namespace {

TEST(CatalogList, AnInstanceOfAnEarlierEngineGetsTheDictionaryList) {
    TestInstance db;
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "DELETE FROM zdb_synonyms WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('DICT', 'DICTIONARY'));"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('DICT', 'DICTIONARY'));"
                      "DELETE FROM zdb_objects WHERE object_name IN ('DICT', 'DICTIONARY');"
                      "UPDATE zdb_meta SET value = '10' WHERE key = 'dictionary_version';"),
              "");
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select comments from dict where table_name = 'V$SESSION'")),
              QStringList{QStringLiteral("Synonym for V_$SESSION")});
}

} // namespace
