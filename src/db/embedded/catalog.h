#pragma once

#include "db/core/value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace zu::db::embedded {

// A column or expression type with what the dictionary reports about it.
struct SqlType {
    DataType type = DataType::Unknown;
    QString name;       // dictionary name: VARCHAR2, CHAR, NUMBER, FLOAT, DATE, CLOB, RAW ...
    int length = 0;     // DATA_LENGTH
    int precision = -1; // DATA_PRECISION, -1 = NULL
    int scale = -1;     // DATA_SCALE, -1 = NULL

    static SqlType of(DataType t);
    static SqlType varchar(int length = 4000);
    static SqlType number(int precision = -1, int scale = -1);
    bool isText() const {
        return type == DataType::Varchar2 || type == DataType::Char || type == DataType::Clob ||
               type == DataType::Long || type == DataType::Rowid;
    }
};

struct ColumnInfo {
    QString name;
    SqlType type;
    bool nullable = true;
    QString defaultText; // Oracle expression text, empty when none
};

struct ConstraintInfo {
    QString owner;
    QString name;
    char type = 0; // P, U, R, C
    QStringList columns;
    QString refOwner;
    QString refConstraint;
    QString deleteRule;
    QString searchCondition;
};

struct ObjectInfo {
    qint64 id = 0;
    QString owner;
    QString name;
    QString
        type; // TABLE, VIEW, SEQUENCE, SYNONYM, PACKAGE, PACKAGE BODY, FUNCTION, PROCEDURE, TRIGGER, INDEX
    // TABLE and VIEW
    std::vector<ColumnInfo> columns;
    std::vector<ConstraintInfo> constraints;
    // SYNONYM
    QString targetOwner;
    QString targetName;
    // TRIGGER and INDEX
    QString tableOwner;
    QString tableName;
    QString status; // triggers: ENABLED / DISABLED
    QStringList indexColumns;
    bool unique = false;

    // Tables: the data file that holds the table with its indexes and LOBs (0: the instance's own file).
    int fileId = 0;

    QString sqliteName() const { return owner + u'.' + name; }
    int columnIndex(const QString& column) const;
};

struct UserInfo {
    qint64 id = 0;
    QString name;
    QString salt;
    QString hash;
    bool sysdba = false;
    bool locked = false;
    bool expired = false; // PASSWORD EXPIRE: the next log-on is refused until a new password is set
};

// Object privileges, one bit each.
namespace objpriv {
enum : quint16 {
    Select = 1,
    Insert = 2,
    Update = 4,
    Delete = 8,
    Alter = 16,
    Index = 32,
    References = 64,
    Execute = 128,
};
} // namespace objpriv
// The bit of an object privilege's name ("SELECT"), 0 for a name that is none.
quint16 objectPrivilegeBit(const QString& name);

// What a user holds: directly, through PUBLIC and through its roles (for a definer, as Oracle weighs a
// view's owner, without roles).
struct UserRights {
    bool all = false; // SYS, SYSTEM, a SYSDBA, the DBA role
    QSet<QString> holders;
    QSet<QString> systemPrivileges;
    QHash<QString, quint16> objects; // OWNER\x1fNAME -> privileges
};

// How far a user may use an object for a privilege: not at all seen (ORA-00942), seen without the
// privilege (ORA-01031), or granted.
enum class Access { Hidden, Denied, Granted };

// A consistent picture of the dictionary, loaded from the instance's internal tables. Immutable; a DDL
// statement loads a new one.
class Catalog {
public:
    static std::shared_ptr<const Catalog> load(sqlite3* db);

    qint64 version() const { return m_version; }
    const UserInfo* user(const QString& name) const;
    bool isRole(const QString& name) const { return m_roles.contains(name); }
    // An object of the schema's namespace (tables, views, sequences, synonyms, packages, procedures,
    // functions); nullptr when none.
    const ObjectInfo* object(const QString& owner, const QString& name) const;
    const ObjectInfo* object(const QString& owner, const QString& name, const QString& type) const;
    const ObjectInfo* trigger(const QString& owner, const QString& name) const;
    const ObjectInfo* index(const QString& owner, const QString& name) const;
    const ObjectInfo* byId(qint64 id) const;
    // Follows synonyms to the object they name (at most a few steps); nullptr when it does not exist.
    const ObjectInfo* resolveSynonym(const ObjectInfo* object) const;
    // The constraint (or unique index) of a table whose columns are exactly these, for error texts.
    QString constraintFor(const ObjectInfo& table, const QStringList& columns) const;
    std::vector<const ObjectInfo*> triggersOf(const ObjectInfo& table) const;
    std::vector<const ObjectInfo*> objectsOf(const QString& owner) const;
    // Whether the user may read the instance's own view of that name (SYS.V$SESSION ...), as Oracle lets
    // only the catalog's readers read its dynamic views: SYS, SYSTEM, the DBA role or SELECT_CATALOG_ROLE
    // (also through other roles), SELECT ANY DICTIONARY, or SELECT on the view itself.
    bool maySelectSystemView(const QString& user, const QString& view) const;
    // The user, PUBLIC and every role reachable from them through role grants.
    QSet<QString> holders(const QString& user) const;
    // A system privilege ("CREATE SESSION") held directly or through roles; SYS holds them all.
    bool hasSystemPrivilege(const QString& user, const QString& privilege) const;
    // Whether the user may pass on a system privilege or role: granted WITH ADMIN OPTION (a privilege
    // also through a role); SYS may pass on everything.
    bool hasAdminOption(const QString& user, const QString& privilegeOrRole) const;
    // The user's rights, worked out once per dictionary (definer: without roles).
    std::shared_ptr<const UserRights> rights(const QString& user, bool definer = false) const;
    // Whether the user may use the object (after synonyms) for the privilege: its owner may, the
    // catalog's views go by maySelectSystemView, the engine's other objects of SYS are everyone's; others
    // need the object privilege or the matching ANY privilege.
    Access access(const QString& user, const ObjectInfo& object, quint16 privilege,
                  bool definer = false) const;
    // Whether the user sees the object at all (the ALL_ views): owned, some privilege on it, an ANY
    // privilege of its kind; indexes, triggers and package bodies go with their table or package.
    bool visible(const QString& user, const ObjectInfo& object) const;
    // The object privileges granted directly to the grantee on the object, and those WITH GRANT OPTION.
    quint16 directGrants(const QString& grantee, const QString& owner, const QString& name,
                         bool grantable) const;

private:
    qint64 m_version = 0;
    QHash<QString, UserInfo> m_users;
    QHash<QString, QString> m_roles;
    QMultiHash<QString, QString> m_roleGrants; // grantee -> role
    QSet<QString> m_dictionaryReaders;         // grantees of SELECT ANY DICTIONARY
    QMultiHash<QString, QString> m_sysPrivs;   // grantee -> system privilege
    QSet<QString> m_adminGrants;               // "GRANTEE\nPRIVILEGE-OR-ROLE" granted WITH ADMIN OPTION
    QSet<QString> m_systemViewGrants;          // "GRANTEE.VIEW" of SELECT on SYS's objects
    std::vector<std::unique_ptr<ObjectInfo>> m_objects;
    QHash<QString, const ObjectInfo*> m_main;     // OWNER.NAME in the shared namespace
    QHash<QString, const ObjectInfo*> m_bodies;   // OWNER.NAME of package bodies
    QHash<QString, const ObjectInfo*> m_triggers; // OWNER.NAME
    QHash<QString, const ObjectInfo*> m_indexes;  // OWNER.NAME
    QHash<qint64, const ObjectInfo*> m_byId;
    struct Grants {
        quint16 privileges = 0;
        quint16 grantable = 0;
    };
    QHash<QString, QHash<QString, Grants>> m_objectGrants; // grantee -> OWNER\x1fNAME -> grants
    mutable std::mutex m_rightsMutex;
    mutable QHash<QString, std::shared_ptr<const UserRights>> m_rights;
};

// Type from the dictionary's words ("NUMBER", 22, 10, 2).
SqlType sqlTypeFromDictionary(const QString& name, int length, int precision, int scale);

// Quotes a name for SQLite ("ZULA.T" -> "\"ZULA.T\"").
QString quoteName(const QString& name);
QString quoteLiteral(const QString& text);

} // namespace zu::db::embedded
