#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The parsed form of the Oracle statements the embedded instance accepts.
namespace zu::db::embedded::ast {

// A name as written: unquoted names are upper-cased, quoted ones kept exactly.
struct Ident {
    QString name;
    bool quoted = false;
    qsizetype pos = 0;
};

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

struct Expr {
    enum class K {
        Null,     // NULL
        Number,   // text = the literal
        String,   // text = the value ('' is kept here; it means NULL)
        Bool,     // TRUE / FALSE (PL/SQL); text = "TRUE" or "FALSE"
        Bind,     // text = upper-case name
        Name,     // parts = a.b.c; outer = followed by (+)
        Call,     // parts = function name; args; star = f(*); distinct = f(DISTINCT x)
        Neg,      // args[0]
        Arith,    // text = + - * /; args[0], args[1]
        Concat,   // args[0] || args[1]
        Cmp,      // text = = <> < > <= >=; args[0], args[1]
        And,      // args...
        Or,       // args...
        Not,      // args[0]
        Like,     // negated; args = value, pattern[, escape]
        In,       // negated; args[0] value, args[1..] list
        InSelect, // negated; args[0] value; sub
        Exists,   // sub
        Between,  // negated; args = value, low, high
        IsNull,   // negated; args[0]
        Case,     // args = [operand?] when, then, ..., [else]; hasOperand, hasElse
        Subquery, // sub (scalar)
        Prior,    // not supported, kept for a clear error
    };
    K k = K::Null;
    qsizetype pos = 0; // text span, for labels and messages
    qsizetype end = 0;
    QString text;
    std::vector<Ident> parts;
    std::vector<ExprPtr> args;
    SelectPtr sub;
    bool outer = false;
    bool negated = false;
    bool star = false;
    bool distinct = false;
    bool hasOperand = false;
    bool hasElse = false;
    int depth = 1; // of the tree below, for the nesting limit
};

struct SelectItem {
    ExprPtr expr; // null for * and t.*
    bool star = false;
    std::vector<Ident> starOwner; // t.* -> {t}; s.t.* -> {s, t}
    std::optional<Ident> alias;
    QString label; // the expression's text without blanks, upper case outside quotes
};

struct FromItem {
    enum class K { Table, Subquery, Join } k = K::Table;
    std::vector<Ident> name; // [schema.]table
    SelectPtr sub;
    std::optional<Ident> alias;
    // Join
    enum class JoinType { Inner, Left, Right, Full, Cross } joinType = JoinType::Inner;
    std::unique_ptr<FromItem> left, right;
    ExprPtr on;
    qsizetype pos = 0;
};

struct QueryBlock {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    int nulls = 0; // 0 Oracle's default, 1 NULLS FIRST, 2 NULLS LAST
};

// A query: one or more blocks joined by UNION [ALL], INTERSECT or MINUS. A term that was written in
// parentheses is a nested Select.
struct Select {
    struct Term {
        std::unique_ptr<QueryBlock> block;
        SelectPtr nested;
    };
    std::vector<Term> terms;
    QStringList ops; // "UNION", "UNION ALL", "INTERSECT", "MINUS"; one fewer than terms
    std::vector<OrderItem> orderBy;
    bool forUpdate = false;
};

struct Returning {
    std::vector<ExprPtr> exprs;
    QStringList into; // bind names
};

struct InsertStmt {
    std::vector<Ident> table;
    std::optional<Ident> alias;
    std::vector<Ident> columns;
    std::vector<ExprPtr> values;
    SelectPtr select;
    std::optional<Returning> returning;
};

struct UpdateStmt {
    std::vector<Ident> table;
    std::optional<Ident> alias;
    std::vector<std::pair<Ident, ExprPtr>> sets;
    ExprPtr where;
    std::optional<Returning> returning;
};

struct DeleteStmt {
    std::vector<Ident> table;
    std::optional<Ident> alias;
    ExprPtr where;
    std::optional<Returning> returning;
};

struct TypeSpec {
    QString name; // NUMBER, VARCHAR2, CHAR, DATE, CLOB, BLOB, LONG, RAW, INTEGER, FLOAT ...
    int length = -1;
    int precision = -1;
    int scale = -1;
};

struct ConstraintDef {
    std::optional<Ident> name;
    char type = 0; // P, U, R, C
    std::vector<Ident> columns;
    std::vector<Ident> refTable;
    std::vector<Ident> refColumns;
    bool onDeleteCascade = false;
    QString checkText;
};

struct ColumnDef {
    Ident name;
    TypeSpec type;
    ExprPtr defaultExpr;
    QString defaultText;
    bool notNull = false;
    std::vector<ConstraintDef> constraints; // inline PRIMARY KEY, UNIQUE, REFERENCES, CHECK
};

struct CreateTableStmt {
    std::vector<Ident> name;
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints;
    SelectPtr asSelect;
    std::optional<Ident> tablespace;
};

struct CreateIndexStmt {
    bool unique = false;
    std::vector<Ident> name;
    std::vector<Ident> table;
    std::vector<Ident> columns;
};

struct CreateSequenceStmt {
    std::vector<Ident> name;
    qint64 start = 1;
    qint64 increment = 1;
    std::optional<qint64> minValue, maxValue;
    bool cycle = false;
};

struct CreateViewStmt {
    bool orReplace = false;
    std::vector<Ident> name;
    std::vector<Ident> columns;
    SelectPtr select;
    QString selectText;
};

struct CreateSynonymStmt {
    bool orReplace = false;
    bool isPublic = false;
    std::vector<Ident> name;
    std::vector<Ident> target;
};

// CREATE [OR REPLACE] PACKAGE / PACKAGE BODY / FUNCTION / PROCEDURE / TRIGGER: stored, not interpreted.
struct CreateStoredStmt {
    bool orReplace = false;
    QString type; // "PACKAGE", "PACKAGE BODY", "FUNCTION", "PROCEDURE", "TRIGGER"
    std::vector<Ident> name;
    QString text;
    // Triggers
    std::vector<Ident> table;
    QString triggerType;  // "BEFORE EACH ROW" ...
    QString triggerEvent; // "INSERT OR UPDATE" ...
    bool enabled = true;
};

struct DropStmt {
    QString type; // TABLE, VIEW, SEQUENCE, SYNONYM, INDEX, PACKAGE, PACKAGE BODY, FUNCTION, PROCEDURE,
                  // TRIGGER, USER, ROLE
    bool isPublic = false;
    std::vector<Ident> name;
    bool cascade = false;
};

struct AlterTriggerStmt {
    std::vector<Ident> name;
    QString action; // ENABLE, DISABLE, COMPILE
};

struct AlterTableStmt {
    std::vector<Ident> name;
    std::vector<ColumnDef> addColumns;
    std::vector<ColumnDef> modifyColumns;
    std::vector<ConstraintDef> addConstraints;
    std::vector<Ident> dropColumns;
};

struct UserStmt {
    enum class K { Create, Alter } k = K::Create;
    Ident name;
    std::optional<QString> password;
    std::optional<Ident> defaultTablespace;
    std::optional<Ident> temporaryTablespace;
    std::optional<bool> lock;
    bool expire = false;
    struct Quota {
        qint64 bytes = -1; // -1: UNLIMITED
        Ident tablespace;
    };
    std::vector<Quota> quotas;
};

struct RoleStmt {
    Ident name;
};

// GRANT / REVOKE of system privileges, roles or object privileges.
struct GrantStmt {
    bool revoke = false;
    QStringList privileges;    // upper case, blanks kept between words ("CREATE SESSION"), "ALL"
    std::vector<Ident> object; // empty for system privileges and roles
    std::vector<Ident> grantees;
    bool withOption = false; // WITH ADMIN / GRANT OPTION
};

struct KillSessionStmt {
    QString target; // 'sid,serial#'
    bool immediate = false;
};

struct TransactionStmt {
    enum class K { Commit, Rollback, Savepoint, RollbackTo } k = K::Commit;
    QString savepoint; // SAVEPOINT and ROLLBACK TO
};

// ALTER SESSION SET SQL_TRACE = TRUE | FALSE
struct SqlTraceStmt {
    bool on = false;
};

// Statements that are accepted and change nothing: ALTER SESSION, COMMENT ON, SET ROLE ...
struct NoopStmt {
    QString what;
};

struct TruncateStmt {
    std::vector<Ident> table;
};

// Tablespaces and their data files.
struct FileSpec {
    QString name; // as written; empty: the instance names the file
    qint64 size = -1;
    bool reuse = false;
    std::optional<bool> autoextend;
    qint64 next = -1;
    qint64 maxSize = -1; // -2: UNLIMITED
};

struct StorageStmt {
    enum class K { CreateTablespace, AlterTablespace, DropTablespace, AlterDatafile } k = K::CreateTablespace;
    Ident name;                      // the tablespace
    std::vector<FileSpec> files;     // CREATE ... DATAFILE, ADD DATAFILE; ALTER DATABASE DATAFILE's file
    std::optional<QString> contents; // PERMANENT, TEMPORARY
    struct Storage {
        std::optional<qint64> initial, next, minExtents, maxExtents, pctIncrease;
    };
    std::optional<Storage> storage;
    QString status; // ONLINE, OFFLINE, READ ONLY, READ WRITE
    bool includingContents = false;
    bool andDatafiles = false;
    bool resize = false;   // ALTER DATABASE DATAFILE ... RESIZE n (the size is files[0].size)
    bool tempfile = false; // TEMPFILE rather than DATAFILE
};

// An anonymous PL/SQL block of calls and assignments.
struct BlockStmt {
    struct Step {
        enum class K { Assign, Call, Null, Commit, Rollback } k = K::Null;
        QString target;          // Assign: bind name
        ExprPtr expr;            // Assign: the value
        std::vector<Ident> name; // Call
        std::vector<ExprPtr> args;
        int line = 1, column = 1; // where the step begins
        int nameLine = 1, nameColumn = 1;
    };
    std::vector<Step> steps;
};

// CREATE [PUBLIC] ROLLBACK SEGMENT / ALTER ROLLBACK SEGMENT / DROP ROLLBACK SEGMENT
struct RollbackSegmentStmt {
    enum class K { Create, Alter, Drop } k = K::Create;
    bool isPublic = false;
    Ident name;
    std::optional<Ident> tablespace;
    std::optional<qint64> initial, next, minExtents, maxExtents; // bytes; extents
    bool optimalGiven = false;
    std::optional<qint64> optimal; // OPTIMAL NULL: given, no value
    std::optional<bool> online;
};

// ANALYZE TABLE name {COMPUTE | ESTIMATE | DELETE} STATISTICS | VALIDATE STRUCTURE [CASCADE]
struct AnalyzeStmt {
    enum class K { Compute, Delete, Validate } k = K::Compute;
    std::vector<Ident> table;
    bool cascade = false;
};

using Statement = std::variant<std::unique_ptr<Select>, InsertStmt, UpdateStmt, DeleteStmt, CreateTableStmt,
                               CreateIndexStmt, CreateSequenceStmt, CreateViewStmt, CreateSynonymStmt,
                               CreateStoredStmt, DropStmt, AlterTriggerStmt, AlterTableStmt, UserStmt,
                               RoleStmt, GrantStmt, KillSessionStmt, SqlTraceStmt, TransactionStmt, NoopStmt,
                               TruncateStmt, BlockStmt, StorageStmt, RollbackSegmentStmt, AnalyzeStmt>;

} // namespace zu::db::embedded::ast
