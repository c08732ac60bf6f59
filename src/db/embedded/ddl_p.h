#pragma once

// What the DDL files share: the Ddl runner with one function per statement. Private to DDL; sessions
// call EmbeddedSession::executeDdl.
#include "db/core/error.h"
#include "db/embedded/instance.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/translator.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <sqlite3.h>

namespace zu::db::embedded {

using namespace ast;

// A table as the dictionary describes it, to create it in SQLite.
struct TableDef {
    std::vector<ColumnInfo> columns;
    std::vector<ConstraintInfo> constraints;
};

inline QString sqliteType(const SqlType& t) {
    switch (t.type) {
    case DataType::Number:
        return QStringLiteral("NUMERIC");
    case DataType::Raw:
    case DataType::Blob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// A foreign key's target: the referenced table's SQLite name and key columns.
struct ForeignTarget {
    QString table;
    QStringList columns;
};

class Ddl {
public:
    Ddl(EmbeddedSession& s) : m_s(s), m_db(s.db()), m_cat(s.catalog()), m_user(s.user()) {
        m_now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    void run(const Statement& st);

private:
    QString ownerOf(const std::vector<Ident>& name) const { return name.size() >= 2 ? name[0].name : m_user; }
    void requireUser(const QString& owner) const {
        if (!m_cat->user(owner)) raiseOra(ora::userDoesNotExist, owner);
    }
    void requireFree(const QString& owner, const QString& name) const {
        if (m_cat->object(owner, name)) raiseOra(ora::nameInUse);
    }
    qint64 addObject(const QString& owner, const QString& name, const QString& type) {
        Stmt s(m_db, "INSERT INTO zdb_objects(owner, object_name, object_type, created, last_ddl_time) "
                     "VALUES (?, ?, ?, ?, ?)");
        s.bind(1, owner).bind(2, name).bind(3, type).bind(4, m_now).bind(5, m_now).exec();
        return sqlite3_last_insert_rowid(m_db);
    }
    void removeObject(qint64 id) {
        for (const char* table : {"zdb_columns", "zdb_source", "zdb_triggers", "zdb_synonyms",
                                  "zdb_sequences", "zdb_indexes", "zdb_segment_files", "zdb_table_stats"})
            execSql(m_db,
                    QStringLiteral("DELETE FROM %1 WHERE object_id = %2").arg(QLatin1String(table)).arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_ind_columns WHERE index_object_id = %1").arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_objects WHERE object_id = %1").arg(id));
    }
    QString nextConstraintName() {
        execSql(m_db, QStringLiteral("UPDATE zdb_meta SET value = value + 1 WHERE key = 'constraint_seq'"));
        Stmt s(m_db, "SELECT value FROM zdb_meta WHERE key = 'constraint_seq'");
        s.step();
        return QStringLiteral("SYS_C%1").arg(s.int64(0), 7, 10, QChar(u'0'));
    }
    bool constraintExists(const QString& owner, const QString& name) {
        Stmt s(m_db, "SELECT 1 FROM zdb_constraints WHERE owner = ? AND constraint_name = ?");
        s.bind(1, owner).bind(2, name);
        return s.step();
    }

    SqlType typeOf(const TypeSpec& t) const;
    QString tableSql(const QString& sqliteName, const TableDef& def) const;
    ForeignTarget foreignTarget(const ConstraintInfo& k, const QString& sqliteName,
                                const TableDef& def) const;
    ColumnInfo columnOf(const ColumnDef& c) const;
    ConstraintInfo constraintOf(const ConstraintDef& c, const QString& owner, const TableDef& def);
    void writeTable(qint64 id, const QString& owner, const QString& name, const TableDef& def);
    void rebuild(const ObjectInfo& table, const TableDef& def);
    void dropTable(const ObjectInfo& table, bool cascade);

    void createTable(const CreateTableStmt& s);
    void createIndex(const CreateIndexStmt& s);
    void createSequence(const CreateSequenceStmt& s);
    void createView(const CreateViewStmt& s);
    void createSynonym(const CreateSynonymStmt& s);
    void createStored(const CreateStoredStmt& s);
    void drop(const DropStmt& s);
    void alterTrigger(const AlterTriggerStmt& s);
    void alterTable(const AlterTableStmt& s);
    void user(const UserStmt& s);
    void role(const RoleStmt& s);
    void grant(const GrantStmt& s);
    void objectGrant(const GrantStmt& s, const QString& option);
    void dropUser(const QString& user, bool cascade);
    void dropRole(const QString& role);
    // ORA-01031 unless the statement's user holds the system privilege.
    void requirePrivilege(const char* privilege) const;
    // Another's object: ORA-00942 when the statement's user may not see it, ORA-01031 without the object
    // privilege (or its ANY privilege). Another user's rights may be weighed (a definer's without roles).
    void requireAccess(const ObjectInfo& object, quint16 privilege, const QString& user = {},
                       bool definer = false) const;
    // Dropping or changing another's object needs the system privilege: ORA-00942 when the user may not
    // see the object, else ORA-01031.
    void requireAny(const ObjectInfo& object, const QString& privilege) const;
    // The grants on an object that goes away.
    void dropGrants(const ObjectInfo& object) {
        Stmt d(m_db, "DELETE FROM zdb_tab_privs WHERE owner = ? AND table_name = ?");
        d.bind(1, object.owner).bind(2, object.name).exec();
    }
    void truncate(const TruncateStmt& s);
    // Tablespaces and data files (ddl_storage.cpp).
    void storage(const StorageStmt& s);
    // Where a new table of the owner goes: its data file (0: the instance's own) and tablespace.
    std::pair<int, QString> placeTable(const QString& owner, const std::optional<Ident>& tablespace);
    void rollbackSegment(const RollbackSegmentStmt& s);
    void analyze(const AnalyzeStmt& s);

    EmbeddedSession& m_s;
    sqlite3* m_db;
    std::shared_ptr<const Catalog> m_cat;
    QString m_user;
    QString m_now;
    QString m_creating; // the table CREATE TABLE makes (a foreign key may point at it)
};

} // namespace zu::db::embedded
