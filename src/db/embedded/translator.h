#pragma once

#include "db/embedded/ast.h"
#include "db/embedded/catalog.h"

#include <QHash>
#include <memory>

namespace zu::db::embedded {

struct ResultColumn {
    QString label;
    SqlType type;
};

// An Oracle statement compiled for SQLite: the SQLite text with positional parameters, the bind name of
// each parameter, the result columns with their Oracle types, and for statements the engine runs itself
// (DDL, blocks) the parsed form.
struct Translation {
    enum class Kind { Query, Dml, Ddl, Block, Transaction, System, Noop };
    Kind kind = Kind::Noop;
    QString sql;
    QStringList params; // name of ?1, ?2 ...; hidden ones: kSysdateParam, kUserParam
    std::vector<ResultColumn> columns;
    bool forUpdate = false;
    bool writes = false; // calls routines or sequences that change data
    // DML
    char dml = 0; // I, U, D
    const ObjectInfo* target = nullptr;
    struct ReturnedValue {
        QString bind;
        SqlType type;
        QString column; // target column when the value is a column (CLOB locators)
    };
    std::vector<ReturnedValue> returning; // the RETURNING columns come first, then the rowid
    // Blocks
    struct Step {
        enum class K { Assign, Call, Null, Commit, Rollback } k = K::Null;
        QString target;     // Assign: bind name
        SqlType targetType; // Assign: the value's type
        QString sql;        // Assign: SELECT of the value; Call: SELECT of the in arguments
        QStringList params;
        std::vector<SqlType> argTypes;
        int routine = -1;
        QString owner;
        std::vector<int> argColumn; // Call: per routine parameter, the column of sql that gives it, or -1
        QStringList outBinds;       // Call: per routine parameter, the bind that receives it (or empty)
        int line = 1;
        int column = 1; // Call: where the routine's name begins
        bool writes = false;
    };
    std::vector<Step> steps;
    std::shared_ptr<ast::Statement> statement;
    // The catalog the translation was made against; target points into it.
    std::shared_ptr<const Catalog> catalog;
};

inline const QString kSysdateParam = QStringLiteral("$SYSDATE");
inline const QString kUserParam = QStringLiteral("$USER");

struct TranslateContext {
    const Catalog* catalog = nullptr;
    QString user;                       // the log-on user: unqualified names resolve in this schema
    QHash<QString, DataType> bindTypes; // declared variables (upper-case names)
    bool definer = false;               // a view's definition: the user's rights without its roles
};

std::shared_ptr<Translation> translate(const QString& text, const TranslateContext& context);

// A SELECT already parsed (CREATE VIEW, CREATE TABLE ... AS SELECT), its result columns named as given.
// For a view (inlineOnly) SYSDATE and USER become function calls, and bind variables are refused.
Translation translateSelect(const ast::Select& select, const TranslateContext& context,
                            const QStringList* columnNames, bool inlineOnly);

// A CHECK condition over a table's columns, as a SQLite expression.
QString translateCheck(const QString& condition, const std::vector<ColumnInfo>& columns,
                       const TranslateContext& context);

// Resolves a table or view name as Oracle does: [schema.]name, then the user's schema, then public
// synonyms. nullptr when nothing is found.
const ObjectInfo* resolveRelation(const Catalog& catalog, const QString& user,
                                  const std::vector<ast::Ident>& name);

} // namespace zu::db::embedded
