#pragma once

// What the translator's files share: the compiled form of an expression, the sources a query level can
// name, and the Translator with one function per construct. Private to the translator; the rest of the
// engine calls translate() and its siblings (translator.h).
#include "db/core/error.h"
#include "db/embedded/functions.h"
#include "db/embedded/natives.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/parser.h"
#include "db/embedded/translator.h"
#include "db/embedded/views.h"

#include <QSet>
#include <optional>

namespace zu::db::embedded {

using namespace ast;

inline QString quotedPath(const std::vector<Ident>& parts) {
    QStringList q;
    for (const Ident& p : parts)
        q << u'"' + p.name + u'"';
    return q.join(u'.');
}

[[noreturn]] inline void invalidIdentifier(const std::vector<Ident>& parts) {
    raiseOra(ora::invalidIdentifierNamed, quotedPath(parts));
}

// An expression compiled for SQLite, with what the surrounding clause needs to know about it.
struct Ex {
    QString sql;
    SqlType type;
    bool aggregate = false; // holds an aggregate of this query level
    QSet<int> srcs;         // sources of this query level it reads
    QSet<int> outerSrcs;    // sources it marks with (+)
    bool literal = false;   // a string literal (compared blank-padded with CHAR)
    QString literalText;
    int rowidSrc = -1; // the ROWID pseudo-column of this source
    QString rowidRef;  // its SQLite rowid ("t1".rowid)
    qint64 rowidObject = 0;
    bool columnRef = false;
    QString columnName;
    bool isOr = false;

    void take(const Ex& o) {
        aggregate = aggregate || o.aggregate;
        srcs.unite(o.srcs);
        outerSrcs.unite(o.outerSrcs);
    }
};

struct Src {
    QString name;  // what qualifies its columns: the alias, else the table name
    QString owner; // the table's schema when it has no alias (for schema.table.column)
    QString alias; // emitted
    const ObjectInfo* object = nullptr;
    std::vector<ResultColumn> cols;
    bool ansi = false;
    QStringList onConds;
    QSet<int> dependsOn;
    bool outer = false;
    QString fromSql; // the emitted FROM entry
};

struct Scope {
    Scope* parent = nullptr;
    std::vector<Src> srcs;
    bool aggregatesAllowed = false;
    bool columnsAllowed = true;
    bool unqualified = false; // RETURNING names columns without a qualifier
};

inline bool isTextType(const SqlType& t) {
    return t.isText();
}

inline bool isAggregateName(const QString& n) {
    return n == u"COUNT" || n == u"SUM" || n == u"MIN" || n == u"MAX" || n == u"AVG" || n == u"STDDEV" ||
           n == u"VARIANCE";
}

class Translator {
public:
    explicit Translator(const TranslateContext& ctx) : m_ctx(ctx), m_cat(*ctx.catalog) {}

    QStringList params;
    bool writes = false;
    bool inlineOnly = false; // a view: no parameters

    struct SelectOut {
        QString sql;
        std::vector<ResultColumn> cols;
        bool forUpdate = false;
    };
    SelectOut select(const Select& s, Scope* parent, const QStringList* aliases = nullptr);
    Ex expr(const Expr& e, Scope& sc);
    QString store(const Ex& v, const ColumnInfo& col, const ObjectInfo& table);
    std::shared_ptr<Translation> dml(const Statement& st);
    std::shared_ptr<Translation> block(const BlockStmt& b, const QString& text);

    struct RoutineRef {
        int index = -1;
        QString owner;
        QString display;
        bool unitWithoutNative = false;
    };
    std::optional<RoutineRef> resolveRoutine(const std::vector<Ident>& parts) const;

private:
    struct BlockOut {
        QString sql;
        std::vector<ResultColumn> cols;
        std::unique_ptr<Scope> scope;
        bool aggregated = false;
        QStringList groupSqls;
    };
    BlockOut queryBlock(const QueryBlock& q, Scope* parent, const QStringList* aliases);
    QString fromItem(const FromItem& f, Scope& sc, bool ansi);
    Src& addSource(Scope& sc, Src src);
    void checkGrouped(const Expr& e, Scope& sc, const QStringList& groupSqls, bool hasGroupBy);

    Ex name(const Expr& e, Scope& sc);
    Ex call(const Expr& e, Scope& sc);
    Ex builtinCall(const BuiltinFunction& f, const std::vector<Ex>& args, Ex& r);
    Ex compare(const QString& op, Ex a, Ex b);
    QString param(const QString& name) {
        qsizetype i = params.indexOf(name);
        if (i < 0) {
            params << name;
            i = params.size() - 1;
        }
        return u'?' + QString::number(i + 1);
    }
    QString asText(const Ex& x) const {
        if (x.type.type == DataType::Date) return QStringLiteral("ora_datetext(%1)").arg(x.sql);
        return x.sql;
    }
    QString asNumber(const Ex& x) const {
        if (isTextType(x.type)) return QStringLiteral("ora_num(%1)").arg(x.sql);
        if (x.type.type == DataType::Date) raiseOra(ora::inconsistentTypes, "NUMBER", "DATE");
        return x.sql;
    }
    QString asDate(const Ex& x) const {
        if (isTextType(x.type)) return QStringLiteral("ora_todate(%1)").arg(x.sql);
        if (x.type.type == DataType::Number) raiseOra(ora::inconsistentTypes, "DATE", "NUMBER");
        return x.sql;
    }
    SqlType bindType(const QString& name) const {
        auto it = m_ctx.bindTypes.find(name);
        if (it == m_ctx.bindTypes.end()) return SqlType();
        return SqlType::of(*it == DataType::Unknown ? DataType::Varchar2 : *it);
    }
    const ObjectInfo* resolveObject(const QString& owner, const QString& name) const {
        return m_cat.resolveSynonym(m_cat.object(owner, name));
    }
    Access access(const ObjectInfo& o, quint16 privilege) const {
        return m_cat.access(m_ctx.user, o, privilege, m_ctx.definer);
    }
    // An object the user may not see does not exist for it (ORA-00942, as the catalog's views for one
    // who may not read them); one it sees without the privilege gives ORA-01031.
    void requireAccess(const ObjectInfo& o, quint16 privilege) const {
        switch (access(o, privilege)) {
        case Access::Hidden:
            raiseOra(ora::tableOrViewDoesNotExist);
        case Access::Denied:
            raiseOra(ora::insufficientPrivileges);
        case Access::Granted:
            break;
        }
    }
    QString newAlias() { return QStringLiteral("t%1").arg(++m_aliases); }

    const TranslateContext& m_ctx;
    const Catalog& m_cat;
    int m_aliases = 0;
};

} // namespace zu::db::embedded
