#include "db/embedded/translator.h"

#include "db/embedded/dictionary.h"
#include "db/embedded/natives.h"
#include "db/embedded/parser.h"
#include "db/error.h"

#include <QSet>
#include <optional>

namespace zu::db::embedded {

using namespace ast;

namespace {

[[noreturn]] void fail(int code, const QString& text) {
    throw EOracleError::ora(code, text);
}

QString quotedPath(const std::vector<Ident>& parts) {
    QStringList q;
    for (const Ident& p : parts)
        q << u'"' + p.name + u'"';
    return q.join(u'.');
}

[[noreturn]] void invalidIdentifier(const std::vector<Ident>& parts) {
    fail(904, quotedPath(parts) + QStringLiteral(": invalid identifier"));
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

bool isTextType(const SqlType& t) {
    return t.isText();
}

bool isAggregateName(const QString& n) {
    return n == u"COUNT" || n == u"SUM" || n == u"MIN" || n == u"MAX" || n == u"AVG" || n == u"STDDEV" ||
           n == u"VARIANCE";
}

class Translator {
public:
    explicit Translator(const TranslateContext& ctx) : m_ctx(ctx), m_cat(*ctx.catalog) {}

    QStringList params;
    bool writes = false;
    bool inlineOnly = false;  // a view: no parameters
    QStringList dynamicViews; // V$ views of live state read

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
        if (x.type.type == DataType::Date)
            fail(932, QStringLiteral("inconsistent datatypes: expected NUMBER got DATE"));
        return x.sql;
    }
    QString asDate(const Ex& x) const {
        if (isTextType(x.type)) return QStringLiteral("ora_todate(%1)").arg(x.sql);
        if (x.type.type == DataType::Number)
            fail(932, QStringLiteral("inconsistent datatypes: expected DATE got NUMBER"));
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
    QString newAlias() { return QStringLiteral("t%1").arg(++m_aliases); }

    const TranslateContext& m_ctx;
    const Catalog& m_cat;
    int m_aliases = 0;
};

// --------------------------------------------------------------------------- names

std::optional<Translator::RoutineRef> Translator::resolveRoutine(const std::vector<Ident>& parts) const {
    auto unitRef = [&](const ObjectInfo* unit, const QString& routine) -> std::optional<RoutineRef> {
        RoutineRef r;
        r.owner = unit->owner;
        const bool package = unit->type == u"PACKAGE";
        r.index = findNative(package ? unit->name : QString(), routine);
        r.display =
            package ? unit->owner + u'.' + unit->name + u'.' + routine : unit->owner + u'.' + unit->name;
        r.unitWithoutNative = r.index < 0;
        return r;
    };
    auto isRoutineUnit = [](const ObjectInfo* o) {
        return o && (o->type == u"FUNCTION" || o->type == u"PROCEDURE");
    };
    if (parts.size() == 3) {
        const ObjectInfo* o = resolveObject(parts[0].name, parts[1].name);
        if (o && o->type == u"PACKAGE") return unitRef(o, parts[2].name);
        return std::nullopt;
    }
    if (parts.size() == 2) {
        for (const QString& owner : {m_ctx.user, QStringLiteral("PUBLIC")}) {
            const ObjectInfo* o = resolveObject(owner, parts[0].name);
            if (o && o->type == u"PACKAGE") return unitRef(o, parts[1].name);
        }
        const ObjectInfo* o = resolveObject(parts[0].name, parts[1].name);
        if (isRoutineUnit(o)) return unitRef(o, o->name);
        return std::nullopt;
    }
    if (parts.size() == 1) {
        for (const QString& owner : {m_ctx.user, QStringLiteral("PUBLIC")}) {
            const ObjectInfo* o = resolveObject(owner, parts[0].name);
            if (isRoutineUnit(o)) return unitRef(o, o->name);
        }
    }
    return std::nullopt;
}

Ex Translator::name(const Expr& e, Scope& sc) {
    const std::vector<Ident>& p = e.parts;
    auto columnEx = [&](Scope& owner, int srcIndex, int col, bool current) {
        const Src& s = owner.srcs[srcIndex];
        Ex x;
        x.sql = owner.unqualified ? quoteName(s.cols[col].label)
                                  : quoteName(s.alias) + u'.' + quoteName(s.cols[col].label);
        x.type = s.cols[col].type;
        x.columnRef = true;
        x.columnName = s.cols[col].label;
        if (current) {
            x.srcs.insert(srcIndex);
            if (e.outer) x.outerSrcs.insert(srcIndex);
        } else if (e.outer) {
            fail(1705, QStringLiteral("an outer join cannot be specified on a correlation column"));
        }
        return x;
    };
    auto rowidEx = [&](Scope& owner, int srcIndex, bool current) {
        const Src& s = owner.srcs[srcIndex];
        if (!s.object || s.object->type != u"TABLE")
            fail(1445, QStringLiteral(
                           "cannot select ROWID from, or sample, a join view without a key-preserved table"));
        Ex x;
        x.rowidRef =
            owner.unqualified ? QStringLiteral("rowid") : quoteName(s.alias) + QStringLiteral(".rowid");
        x.rowidObject = s.object->id;
        x.sql = QStringLiteral("ora_rowid(%1, %2)").arg(s.object->id).arg(x.rowidRef);
        x.type = SqlType::of(DataType::Rowid);
        x.rowidSrc = current ? srcIndex : -1;
        x.columnRef = true;
        x.columnName = QStringLiteral("ROWID");
        if (current) x.srcs.insert(srcIndex);
        return x;
    };
    auto matchesQualifier = [](const Src& s, const std::vector<Ident>& q) {
        if (q.size() == 1) return s.name == q[0].name;
        return q.size() == 2 && !s.owner.isEmpty() && s.owner == q[0].name && s.name == q[1].name;
    };
    auto findColumn = [](const Src& s, const QString& column) {
        for (size_t i = 0; i < s.cols.size(); ++i)
            if (s.cols[i].label == column) return static_cast<int>(i);
        return -1;
    };

    const QString last = p.back().name;
    if (p.size() == 1 && !p[0].quoted) {
        if (last == u"SYSDATE" || last == u"SYSTIMESTAMP" || last == u"CURRENT_DATE") {
            Ex x;
            x.sql = inlineOnly ? QStringLiteral("ora_sysdate()") : param(kSysdateParam);
            x.type = SqlType::of(DataType::Date);
            return x;
        }
        if (last == u"USER") {
            Ex x;
            x.sql = inlineOnly ? QStringLiteral("ora_user()") : param(kUserParam);
            x.type = SqlType::varchar(30);
            return x;
        }
        if (last == u"ROWNUM" || last == u"LEVEL") fail(3001, QStringLiteral("unimplemented feature"));
    }
    // In VALUES and PL/SQL no table is in scope: a name is a routine, a sequence or an error.
    if (!sc.columnsAllowed) {
    } else if (p.size() == 1) {
        for (Scope* s = &sc; s; s = s->parent) {
            int found = -1, col = -1;
            for (size_t i = 0; i < s->srcs.size(); ++i) {
                const int c = findColumn(s->srcs[i], last);
                if (c >= 0) {
                    if (found >= 0) fail(918, QStringLiteral("column ambiguously defined"));
                    found = static_cast<int>(i);
                    col = c;
                }
            }
            if (found >= 0) return columnEx(*s, found, col, s == &sc);
            if (last == u"ROWID" && !p[0].quoted) {
                int tables = 0, which = -1;
                for (size_t i = 0; i < s->srcs.size(); ++i)
                    if (s->srcs[i].object && s->srcs[i].object->type == u"TABLE") {
                        ++tables;
                        which = static_cast<int>(i);
                    }
                if (tables == 1) return rowidEx(*s, which, s == &sc);
                if (tables > 1) fail(918, QStringLiteral("column ambiguously defined"));
            }
        }
    } else if (p.size() <= 3) {
        const std::vector<Ident> q(p.begin(), p.end() - 1);
        for (Scope* s = &sc; s; s = s->parent) {
            for (size_t i = 0; i < s->srcs.size(); ++i) {
                if (!matchesQualifier(s->srcs[i], q)) continue;
                const int c = findColumn(s->srcs[i], last);
                if (c >= 0) return columnEx(*s, static_cast<int>(i), c, s == &sc);
                if (last == u"ROWID" && !p.back().quoted) return rowidEx(*s, static_cast<int>(i), s == &sc);
                invalidIdentifier(p);
            }
        }
    }
    if (!sc.columnsAllowed && p.size() == 1) {
        // A bare name in VALUES: Oracle's message for a column where none is allowed.
        const bool isRoutine = resolveRoutine(p).has_value();
        if (!isRoutine) fail(984, QStringLiteral("column not allowed here"));
    }
    // seq.NEXTVAL, schema.seq.NEXTVAL
    if (p.size() >= 2 && (last == u"NEXTVAL" || last == u"CURRVAL")) {
        const ObjectInfo* seq = nullptr;
        if (p.size() == 2) {
            seq = resolveObject(m_ctx.user, p[0].name);
            if (!seq) seq = resolveObject(QStringLiteral("PUBLIC"), p[0].name);
        } else if (p.size() == 3) {
            seq = resolveObject(p[0].name, p[1].name);
        }
        if (seq && seq->type == u"SEQUENCE") {
            Ex x;
            x.sql = QStringLiteral("ora_%1(%2, %3)")
                        .arg(last == u"NEXTVAL" ? QStringLiteral("nextval") : QStringLiteral("currval"),
                             quoteLiteral(seq->owner), quoteLiteral(seq->name));
            x.type = SqlType::number();
            if (last == u"NEXTVAL") writes = true;
            return x;
        }
        if (p.size() == 2 || p.size() == 3) fail(2289, QStringLiteral("sequence does not exist"));
    }
    // A function without arguments and without parentheses (zula.pckLogParam.getUser).
    if (auto r = resolveRoutine(p)) {
        Expr asCall;
        asCall.k = Expr::K::Call;
        asCall.parts = p;
        asCall.pos = e.pos;
        asCall.end = e.end;
        return call(asCall, sc);
    }
    invalidIdentifier(p);
}

// --------------------------------------------------------------------------- expressions

Ex Translator::compare(const QString& op, Ex a, Ex b) {
    Ex r;
    r.take(a);
    r.take(b);
    r.type = SqlType::of(DataType::Boolean);
    if (op == u"=" && a.rowidSrc >= 0 && b.rowidSrc < 0) {
        // Compare the SQLite rowid itself, so the lookup uses the table's own key.
        r.sql = QStringLiteral("(%1 = ora_rowid_num(%2, %3))").arg(a.rowidRef, asText(b)).arg(a.rowidObject);
        return r;
    }
    if (op == u"=" && b.rowidSrc >= 0 && a.rowidSrc < 0) return compare(op, b, a);
    QString l = a.sql, rr = b.sql;
    const DataType ta = a.type.type, tb = b.type.type;
    if (ta == DataType::Number && isTextType(b.type))
        rr = asNumber(b);
    else if (tb == DataType::Number && isTextType(a.type))
        l = asNumber(a);
    else if (ta == DataType::Raw && isTextType(b.type))
        rr = QStringLiteral("ora_hextoraw(%1)").arg(b.sql);
    else if (tb == DataType::Raw && isTextType(a.type))
        l = QStringLiteral("ora_hextoraw(%1)").arg(a.sql);
    else if (ta == DataType::Date && isTextType(b.type))
        rr = asDate(b);
    else if (tb == DataType::Date && isTextType(a.type))
        l = asDate(a);
    else if (ta == DataType::Char && b.literal && b.literalText.size() < a.type.length)
        rr = quoteLiteral(b.literalText.leftJustified(a.type.length));
    else if (tb == DataType::Char && a.literal && a.literalText.size() < b.type.length)
        l = quoteLiteral(a.literalText.leftJustified(b.type.length));
    else if (ta == DataType::Char && tb == DataType::Char && !a.literal && !b.literal) {
        l = QStringLiteral("rtrim(%1, ' ')").arg(l);
        rr = QStringLiteral("rtrim(%1, ' ')").arg(rr);
    } else if ((ta == DataType::Number && tb == DataType::Date) ||
               (ta == DataType::Date && tb == DataType::Number)) {
        fail(932, QStringLiteral("inconsistent datatypes: expected %1 got %2")
                      .arg(dataTypeName(ta), dataTypeName(tb)));
    }
    r.sql = u'(' + l + u' ' + op + u' ' + rr + u')';
    return r;
}

Ex Translator::expr(const Expr& e, Scope& sc) {
    Ex r;
    switch (e.k) {
    case Expr::K::Null:
        r.sql = QStringLiteral("NULL");
        return r;
    case Expr::K::Number:
        r.sql = e.text;
        r.type = SqlType::number();
        return r;
    case Expr::K::String:
        if (e.text.isEmpty()) {
            r.sql = QStringLiteral("NULL");
            r.type = SqlType::of(DataType::Char);
            return r;
        }
        r.sql = quoteLiteral(e.text);
        r.type = SqlType::of(DataType::Char);
        r.type.length = static_cast<int>(e.text.size());
        r.literal = true;
        r.literalText = e.text;
        return r;
    case Expr::K::Bool:
        r.sql = e.text == u"TRUE" ? QStringLiteral("1") : QStringLiteral("0");
        r.type = SqlType::of(DataType::Boolean);
        return r;
    case Expr::K::Bind:
        if (inlineOnly)
            fail(1027, QStringLiteral("bind variables not allowed for data definition operations"));
        r.sql = param(e.text);
        r.type = bindType(e.text);
        return r;
    case Expr::K::Name:
        return name(e, sc);
    case Expr::K::Call:
        return call(e, sc);
    case Expr::K::Neg: {
        Ex a = expr(*e.args[0], sc);
        r.take(a);
        r.sql = QStringLiteral("(- %1)").arg(asNumber(a));
        r.type = SqlType::number();
        return r;
    }
    case Expr::K::Arith: {
        Ex a = expr(*e.args[0], sc);
        Ex b = expr(*e.args[1], sc);
        r.take(a);
        r.take(b);
        const QString& op = e.text;
        const DataType ta = a.type.type, tb = b.type.type;
        if (op == u"+" || op == u"-") {
            if (ta == DataType::Date && tb == DataType::Date) {
                if (op == u"+") fail(975, QStringLiteral("date + date not allowed"));
                r.sql = QStringLiteral("ora_date_diff(%1, %2)").arg(a.sql, b.sql);
                r.type = SqlType::number();
                return r;
            }
            if (ta == DataType::Date) {
                r.sql = QStringLiteral("ora_date_add(%1, %2%3)")
                            .arg(a.sql, op == u"-" ? QStringLiteral("- ") : QString(), asNumber(b));
                r.type = SqlType::of(DataType::Date);
                return r;
            }
            if (tb == DataType::Date && op == u"+") {
                r.sql = QStringLiteral("ora_date_add(%1, %2)").arg(b.sql, asNumber(a));
                r.type = SqlType::of(DataType::Date);
                return r;
            }
        }
        r.type = SqlType::number();
        if (op == u"/")
            r.sql = QStringLiteral("ora_div(%1, %2)").arg(asNumber(a), asNumber(b));
        else
            r.sql = QStringLiteral("(%1 %2 %3)").arg(asNumber(a), op, asNumber(b));
        return r;
    }
    case Expr::K::Concat: {
        Ex a = expr(*e.args[0], sc);
        Ex b = expr(*e.args[1], sc);
        r.take(a);
        r.take(b);
        r.sql = QStringLiteral("ora_concat(%1, %2)").arg(asText(a), asText(b));
        r.type = SqlType::varchar();
        return r;
    }
    case Expr::K::Cmp:
        return compare(e.text, expr(*e.args[0], sc), expr(*e.args[1], sc));
    case Expr::K::And:
    case Expr::K::Or: {
        QStringList parts;
        for (const ExprPtr& a : e.args) {
            Ex x = expr(*a, sc);
            r.take(x);
            parts << x.sql;
        }
        r.sql =
            u'(' + parts.join(e.k == Expr::K::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + u')';
        r.type = SqlType::of(DataType::Boolean);
        r.isOr = e.k == Expr::K::Or;
        return r;
    }
    case Expr::K::Not: {
        Ex a = expr(*e.args[0], sc);
        r.take(a);
        r.sql = QStringLiteral("(NOT %1)").arg(a.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Like: {
        Ex v = expr(*e.args[0], sc);
        Ex pat = expr(*e.args[1], sc);
        r.take(v);
        r.take(pat);
        QString sql = QStringLiteral("ora_like(%1, %2").arg(asText(v), asText(pat));
        if (e.args.size() > 2) {
            Ex esc = expr(*e.args[2], sc);
            r.take(esc);
            sql += QStringLiteral(", ") + esc.sql;
        }
        sql += u')';
        r.sql = e.negated ? QStringLiteral("(NOT %1)").arg(sql) : sql;
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::In: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        QStringList items;
        QString left = v.sql;
        for (size_t i = 1; i < e.args.size(); ++i) {
            Ex item = expr(*e.args[i], sc);
            r.take(item);
            // Reuse the comparison's conversions, then take the right side back out.
            Ex cmp = compare(QStringLiteral("="), v, item);
            const QString body = cmp.sql.mid(1, cmp.sql.size() - 2);
            const qsizetype eq = body.indexOf(QLatin1String(" = "));
            left = body.left(eq);
            items << body.mid(eq + 3);
        }
        r.sql =
            QStringLiteral("(%1 %2IN (%3))")
                .arg(left, e.negated ? QStringLiteral("NOT ") : QString(), items.join(QStringLiteral(", ")));
        r.type = SqlType::of(DataType::Boolean);
        if (!r.outerSrcs.isEmpty())
            fail(1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
        return r;
    }
    case Expr::K::InSelect: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        const QStringList single{QStringLiteral("c1")};
        SelectOut sub = select(*e.sub, &sc, &single);
        if (sub.cols.size() > 1) fail(913, QStringLiteral("too many values"));
        QString left = v.sql;
        if (!sub.cols.empty()) {
            const DataType tv = v.type.type, ts = sub.cols[0].type.type;
            if (tv == DataType::Number && sub.cols[0].type.isText()) {
                sub.sql = QStringLiteral("SELECT ora_num(\"c1\") FROM (%1)").arg(sub.sql);
            } else if (ts == DataType::Number && v.type.isText()) {
                left = asNumber(v);
            }
        }
        r.sql = QStringLiteral("(%1 %2IN (%3))")
                    .arg(left, e.negated ? QStringLiteral("NOT ") : QString(), sub.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Exists: {
        SelectOut sub = select(*e.sub, &sc);
        r.sql = QStringLiteral("(EXISTS (%1))").arg(sub.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Between: {
        Ex v = expr(*e.args[0], sc);
        Ex lo = expr(*e.args[1], sc);
        Ex hi = expr(*e.args[2], sc);
        Ex a = compare(QStringLiteral(">="), v, lo);
        Ex b = compare(QStringLiteral("<="), v, hi);
        r.take(a);
        r.take(b);
        r.sql = QStringLiteral("(%1(%2 AND %3))")
                    .arg(e.negated ? QStringLiteral("NOT ") : QString(), a.sql, b.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::IsNull: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        r.sql = QStringLiteral("(%1 IS %2NULL)").arg(v.sql, e.negated ? QStringLiteral("NOT ") : QString());
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Case: {
        QString sql = QStringLiteral("(CASE");
        size_t i = 0;
        std::optional<Ex> operand;
        if (e.hasOperand) {
            operand = expr(*e.args[0], sc);
            r.take(*operand);
            sql += u' ' + operand->sql;
            i = 1;
        }
        const size_t whenEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i + 1 < whenEnd + 1 && i < whenEnd; i += 2) {
            Ex w = expr(*e.args[i], sc);
            Ex t = expr(*e.args[i + 1], sc);
            r.take(w);
            r.take(t);
            if (r.type.type == DataType::Unknown) r.type = t.type;
            sql += QStringLiteral(" WHEN %1 THEN %2").arg(w.sql, t.sql);
        }
        if (e.hasElse) {
            Ex el = expr(*e.args.back(), sc);
            r.take(el);
            if (r.type.type == DataType::Unknown) r.type = el.type;
            sql += QStringLiteral(" ELSE ") + el.sql;
        }
        r.sql = sql + QStringLiteral(" END)");
        return r;
    }
    case Expr::K::Subquery: {
        SelectOut sub = select(*e.sub, &sc);
        if (sub.cols.size() != 1) fail(913, QStringLiteral("too many values"));
        r.sql = u'(' + sub.sql + u')';
        r.type = sub.cols[0].type;
        return r;
    }
    case Expr::K::Prior:
        fail(3001, QStringLiteral("unimplemented feature"));
    }
    fail(936, QStringLiteral("missing expression"));
}

Ex Translator::call(const Expr& e, Scope& sc) {
    const QString fn = e.parts.size() == 1 ? e.parts[0].name : QString();
    Ex r;
    if (isAggregateName(fn)) {
        if (!sc.aggregatesAllowed) fail(934, QStringLiteral("group function is not allowed here"));
        Scope& inner = sc;
        inner.aggregatesAllowed = false;
        std::vector<Ex> args;
        try {
            for (const ExprPtr& a : e.args)
                args.push_back(expr(*a, inner));
        } catch (...) {
            inner.aggregatesAllowed = true;
            throw;
        }
        inner.aggregatesAllowed = true;
        for (const Ex& a : args) {
            r.outerSrcs.unite(a.outerSrcs);
        }
        r.aggregate = true;
        const QString distinct = e.distinct ? QStringLiteral("DISTINCT ") : QString();
        if (fn == u"COUNT") {
            if (e.star)
                r.sql = QStringLiteral("count(*)");
            else if (args.size() == 1)
                r.sql = QStringLiteral("count(%1%2)").arg(distinct, args[0].sql);
            else
                fail(909, QStringLiteral("invalid number of arguments"));
            r.type = SqlType::number();
            return r;
        }
        if (args.size() != 1 || e.star) fail(909, QStringLiteral("invalid number of arguments"));
        if (fn == u"MIN" || fn == u"MAX") {
            r.sql = QStringLiteral("%1(%2%3)").arg(fn.toLower(), distinct, args[0].sql);
            r.type = args[0].type;
            return r;
        }
        if (fn == u"SUM" || fn == u"AVG") {
            r.sql = QStringLiteral("%1(%2%3)").arg(fn.toLower(), distinct, asNumber(args[0]));
            r.type = SqlType::number();
            return r;
        }
        fail(3001, QStringLiteral("unimplemented feature"));
    }
    std::vector<Ex> a;
    auto evalArgs = [&] {
        for (const ExprPtr& x : e.args) {
            a.push_back(expr(*x, sc));
            r.take(a.back());
        }
    };
    auto need = [&](size_t lo, size_t hi) {
        if (e.star || a.size() < lo || a.size() > hi)
            fail(909, QStringLiteral("invalid number of arguments"));
    };
    auto fnCall = [&](const char* name, std::initializer_list<QString> args) {
        return QStringLiteral("%1(%2)").arg(QLatin1String(name),
                                            QStringList(args).join(QStringLiteral(", ")));
    };
    auto argList = [&](size_t from, auto conv) {
        QStringList l;
        for (size_t i = from; i < a.size(); ++i)
            l << conv(a[i]);
        return l;
    };
    auto numArg = [&](const Ex& x) { return asNumber(x); };
    const SqlType number = SqlType::number();
    const SqlType varchar = SqlType::varchar();
    const SqlType date = SqlType::of(DataType::Date);

    if (!fn.isEmpty() && !e.parts[0].quoted) {
        if (fn == u"NVL") {
            evalArgs();
            need(2, 2);
            r.type = a[0].type.type == DataType::Unknown ? a[1].type : a[0].type;
            QString second = a[1].sql;
            if (a[0].type.type == DataType::Number && a[1].type.isText())
                second = asNumber(a[1]);
            else if (a[0].type.type == DataType::Date && a[1].type.isText())
                second = asDate(a[1]);
            r.sql = QStringLiteral("coalesce(%1, %2)").arg(a[0].sql, second);
            return r;
        }
        if (fn == u"NVL2") {
            evalArgs();
            need(3, 3);
            r.type = a[1].type.type == DataType::Unknown ? a[2].type : a[1].type;
            r.sql = QStringLiteral("(CASE WHEN %1 IS NOT NULL THEN %2 ELSE %3 END)")
                        .arg(a[0].sql, a[1].sql, a[2].sql);
            return r;
        }
        if (fn == u"COALESCE") {
            evalArgs();
            need(1, 255);
            for (const Ex& x : a)
                if (r.type.type == DataType::Unknown) r.type = x.type;
            r.sql = a.size() == 1 ? a[0].sql
                                  : QStringLiteral("coalesce(") +
                                        argList(0, [](const Ex& x) { return x.sql; }).join(u", ") + u')';
            return r;
        }
        if (fn == u"NULLIF") {
            evalArgs();
            need(2, 2);
            r.type = a[0].type;
            r.sql = QStringLiteral("nullif(%1, %2)").arg(a[0].sql, a[1].sql);
            return r;
        }
        if (fn == u"DECODE") {
            evalArgs();
            if (a.size() < 3) fail(938, QStringLiteral("not enough arguments for function"));
            QString sql = QStringLiteral("(CASE");
            size_t i = 1;
            for (; i + 1 < a.size(); i += 2) {
                QString search = a[i].sql;
                QString subject = a[0].sql;
                if (a[0].type.type == DataType::Number && a[i].type.isText())
                    search = asNumber(a[i]);
                else if (a[i].type.type == DataType::Number && a[0].type.isText())
                    subject = asNumber(a[0]);
                else if (a[0].type.type == DataType::Date && a[i].type.isText())
                    search = asDate(a[i]);
                sql += QStringLiteral(" WHEN %1 IS %2 THEN %3").arg(subject, search, a[i + 1].sql);
                if (r.type.type == DataType::Unknown) r.type = a[i + 1].type;
            }
            if (i < a.size()) {
                sql += QStringLiteral(" ELSE ") + a[i].sql;
                if (r.type.type == DataType::Unknown) r.type = a[i].type;
            }
            r.sql = sql + QStringLiteral(" END)");
            if (r.type.type == DataType::Char) r.type = SqlType::varchar();
            return r;
        }
        if (fn == u"TO_CHAR") {
            evalArgs();
            need(1, 3);
            r.type = varchar;
            const DataType t = a[0].type.type;
            if (a.size() == 1) {
                if (t == DataType::Number)
                    r.sql = fnCall("ora_numtext", {a[0].sql});
                else if (t == DataType::Date)
                    r.sql = fnCall("ora_datetext", {a[0].sql});
                else
                    r.sql = fnCall("ora_anytext", {a[0].sql});
            } else if (t == DataType::Date) {
                r.sql = fnCall("ora_tochar_date", {a[0].sql, asText(a[1])});
            } else {
                r.sql = fnCall("ora_tochar_num", {asNumber(a[0]), asText(a[1])});
            }
            return r;
        }
        if (fn == u"TO_DATE") {
            evalArgs();
            need(1, 3);
            r.type = date;
            if (a[0].type.type == DataType::Date && a.size() == 1)
                r.sql = a[0].sql;
            else if (a.size() == 1)
                r.sql = fnCall("ora_todate", {asText(a[0])});
            else
                r.sql = fnCall("ora_todate", {asText(a[0]), asText(a[1])});
            return r;
        }
        if (fn == u"TO_NUMBER") {
            evalArgs();
            need(1, 3);
            r.type = number;
            r.sql = fnCall("ora_num", {asText(a[0])});
            return r;
        }
        if (fn == u"SUBSTR") {
            evalArgs();
            need(2, 3);
            r.type = varchar;
            r.sql = QStringLiteral("ora_substr(") + asText(a[0]) + QStringLiteral(", ") +
                    argList(1, numArg).join(u", ") + u')';
            return r;
        }
        if (fn == u"INSTR") {
            evalArgs();
            need(2, 4);
            r.type = number;
            r.sql = QStringLiteral("ora_instr(") + asText(a[0]) + QStringLiteral(", ") + asText(a[1]) +
                    (a.size() > 2 ? QStringLiteral(", ") + argList(2, numArg).join(u", ") : QString()) + u')';
            return r;
        }
        static const QSet<QString> textFunctions = {
            QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("INITCAP"),
            QStringLiteral("TRIM"),  QStringLiteral("LTRIM"), QStringLiteral("RTRIM"),
            QStringLiteral("LPAD"),  QStringLiteral("RPAD"),  QStringLiteral("REPLACE"),
        };
        if (textFunctions.contains(fn)) {
            evalArgs();
            if (fn == u"UPPER" || fn == u"LOWER" || fn == u"INITCAP")
                need(1, 1);
            else if (fn == u"TRIM")
                need(1, 1);
            else if (fn == u"LTRIM" || fn == u"RTRIM")
                need(1, 2);
            else
                need(2, 3);
            r.type = varchar;
            QStringList args;
            for (size_t i = 0; i < a.size(); ++i)
                args << ((fn == u"LPAD" || fn == u"RPAD") && i == 1 ? asNumber(a[i]) : asText(a[i]));
            r.sql = QStringLiteral("ora_%1(%2)").arg(fn.toLower(), args.join(QStringLiteral(", ")));
            return r;
        }
        if (fn == u"LENGTH") {
            evalArgs();
            need(1, 1);
            r.type = number;
            r.sql = fnCall("ora_length", {asText(a[0])});
            return r;
        }
        if (fn == u"TRUNC" || fn == u"ROUND") {
            evalArgs();
            need(1, 2);
            if (a[0].type.type == DataType::Date) {
                r.type = date;
                r.sql = QStringLiteral("ora_%1_date(%2%3)")
                            .arg(fn.toLower(), a[0].sql,
                                 a.size() > 1 ? QStringLiteral(", ") + asText(a[1]) : QString());
            } else {
                r.type = number;
                r.sql = QStringLiteral("ora_%1(%2%3)")
                            .arg(fn.toLower(), asNumber(a[0]),
                                 a.size() > 1 ? QStringLiteral(", ") + asNumber(a[1]) : QString());
            }
            return r;
        }
        static const QSet<QString> numberFunctions = {
            QStringLiteral("ABS"), QStringLiteral("SIGN"),  QStringLiteral("FLOOR"), QStringLiteral("CEIL"),
            QStringLiteral("MOD"), QStringLiteral("POWER"), QStringLiteral("SQRT"),
        };
        if (numberFunctions.contains(fn)) {
            evalArgs();
            if (fn == u"MOD" || fn == u"POWER")
                need(2, 2);
            else
                need(1, 1);
            r.type = number;
            r.sql =
                QStringLiteral("ora_%1(%2)").arg(fn.toLower(), argList(0, numArg).join(QStringLiteral(", ")));
            return r;
        }
        if (fn == u"GREATEST" || fn == u"LEAST") {
            evalArgs();
            need(1, 255);
            r.type = a[0].type;
            if (a.size() == 1)
                r.sql = a[0].sql;
            else
                r.sql = QStringLiteral("%1(%2)").arg(
                    fn == u"GREATEST" ? QStringLiteral("max") : QStringLiteral("min"),
                    argList(0, [](const Ex& x) { return x.sql; }).join(u", "));
            return r;
        }
        if (fn == u"RAWTOHEX" || fn == u"HEXTORAW" || fn == u"CHR" || fn == u"ASCII") {
            evalArgs();
            need(1, 1);
            r.type = fn == u"ASCII" ? number : fn == u"HEXTORAW" ? SqlType::of(DataType::Raw) : varchar;
            r.sql = QStringLiteral("ora_%1(%2)").arg(fn.toLower(), fn == u"CHR" ? asNumber(a[0]) : a[0].sql);
            return r;
        }
        if (fn == u"ADD_MONTHS") {
            evalArgs();
            need(2, 2);
            r.type = date;
            r.sql = fnCall("ora_add_months", {asDate(a[0]), asNumber(a[1])});
            return r;
        }
        if (fn == u"LAST_DAY") {
            evalArgs();
            need(1, 1);
            r.type = date;
            r.sql = fnCall("ora_last_day", {asDate(a[0])});
            return r;
        }
        if (fn == u"MONTHS_BETWEEN") {
            evalArgs();
            need(2, 2);
            r.type = number;
            r.sql = fnCall("ora_months_between", {asDate(a[0]), asDate(a[1])});
            return r;
        }
        if (fn == u"EMPTY_CLOB" || fn == u"EMPTY_BLOB") {
            need(0, 0);
            r.type = SqlType::of(fn == u"EMPTY_CLOB" ? DataType::Clob : DataType::Blob);
            r.sql = fn == u"EMPTY_CLOB" ? QStringLiteral("''") : QStringLiteral("x''");
            return r;
        }
        if (fn == u"SYSDATE" || fn == u"USER") fail(936, QStringLiteral("missing expression"));
    }
    // A routine of the served application or the utility schema.
    const std::optional<RoutineRef> ref = resolveRoutine(e.parts);
    if (!ref) invalidIdentifier(e.parts);
    if (ref->unitWithoutNative)
        fail(6575, QStringLiteral("Package or function %1 is in an invalid state").arg(ref->display));
    const NativeRoutine& routine = nativeRoutines()[static_cast<size_t>(ref->index)];
    if (!routine.function) invalidIdentifier(e.parts);
    evalArgs();
    const size_t minArgs = routine.minArgs < 0 ? routine.params.size() : static_cast<size_t>(routine.minArgs);
    if (a.size() < minArgs || a.size() > routine.params.size() || e.star)
        fail(6553,
             QStringLiteral("PLS-306: wrong number or types of arguments in call to '%1'").arg(routine.name));
    for (const NativeRoutine::Param& p : routine.params)
        if (p.mode != NativeRoutine::Mode::In)
            fail(6572, QStringLiteral("Function %1 has out arguments").arg(routine.name));
    QStringList args{QString::number(ref->index), quoteLiteral(ref->owner)};
    for (size_t i = 0; i < a.size(); ++i)
        args << (routine.params[i].type == DataType::Date ? a[i].sql : asText(a[i]));
    r.sql = QStringLiteral("ora_call(%1)").arg(args.join(QStringLiteral(", ")));
    r.type = SqlType::of(routine.returns);
    if (routine.writes) writes = true;
    return r;
}

// --------------------------------------------------------------------------- queries

Src& Translator::addSource(Scope& sc, Src src) {
    // Oracle accepts a name twice in FROM and complains only when a column reference is ambiguous.
    sc.srcs.push_back(std::move(src));
    return sc.srcs.back();
}

QString Translator::fromItem(const FromItem& f, Scope& sc, bool ansi) {
    if (f.k == FromItem::K::Join) {
        const QString left = fromItem(*f.left, sc, true);
        const QString right = fromItem(*f.right, sc, true);
        const char* kw = "JOIN";
        switch (f.joinType) {
        case FromItem::JoinType::Inner:
            kw = "JOIN";
            break;
        case FromItem::JoinType::Left:
            kw = "LEFT JOIN";
            break;
        case FromItem::JoinType::Right:
        case FromItem::JoinType::Full:
            fail(3001, QStringLiteral("unimplemented feature"));
        case FromItem::JoinType::Cross:
            kw = "CROSS JOIN";
            break;
        }
        QString sql = QStringLiteral("%1 %2 %3").arg(left, QLatin1String(kw), right);
        if (f.on) {
            Ex on = expr(*f.on, sc);
            if (!on.outerSrcs.isEmpty())
                fail(25156, QStringLiteral("old style outer join (+) cannot be used with ANSI joins"));
            sql += QStringLiteral(" ON ") + on.sql;
        }
        return sql;
    }
    Src src;
    src.alias = newAlias();
    src.ansi = ansi;
    if (f.k == FromItem::K::Subquery) {
        SelectOut sub = select(*f.sub, nullptr);
        src.cols = sub.cols;
        src.name = f.alias ? f.alias->name : QString();
        src.fromSql = QStringLiteral("(%1) AS %2").arg(sub.sql, quoteName(src.alias));
    } else {
        const ObjectInfo* o = resolveRelation(m_cat, m_ctx.user, f.name);
        if (!o) fail(942, QStringLiteral("table or view does not exist"));
        if (o->owner == u"SYS" && isDynamicView(o->name)) {
            if (inlineOnly) fail(1031, QStringLiteral("insufficient privileges"));
            if (!dynamicViews.contains(o->name)) dynamicViews << o->name;
        }
        src.object = o;
        for (const ColumnInfo& c : o->columns)
            src.cols.push_back({c.name, c.type});
        if (f.alias)
            src.name = f.alias->name;
        else {
            src.name = f.name.back().name;
            // Written as schema.table, the table can be named so; unqualified, by its own schema too.
            src.owner = f.name.size() == 2 ? f.name[0].name : o->owner;
        }
        src.fromSql = QStringLiteral("%1 AS %2").arg(quoteName(o->sqliteName()), quoteName(src.alias));
    }
    Src& added = addSource(sc, std::move(src));
    return added.fromSql;
}

void Translator::checkGrouped(const Expr& e, Scope& sc, const QStringList& groupSqls, bool hasGroupBy) {
    if (e.k == Expr::K::Call && e.parts.size() == 1 && isAggregateName(e.parts[0].name)) return;
    const bool saved = sc.aggregatesAllowed;
    sc.aggregatesAllowed = true;
    Ex x = expr(e, sc);
    sc.aggregatesAllowed = saved;
    if (groupSqls.contains(x.sql) || x.srcs.isEmpty()) return;
    if (e.k == Expr::K::Name) {
        if (hasGroupBy) fail(979, QStringLiteral("not a GROUP BY expression"));
        fail(937, QStringLiteral("not a single-group group function"));
    }
    if (e.k == Expr::K::Subquery || e.k == Expr::K::Exists || e.k == Expr::K::InSelect) return;
    for (const ExprPtr& a : e.args)
        checkGrouped(*a, sc, groupSqls, hasGroupBy);
}

Translator::BlockOut Translator::queryBlock(const QueryBlock& q, Scope* parent, const QStringList* aliases) {
    BlockOut out;
    out.scope = std::make_unique<Scope>();
    Scope& sc = *out.scope;
    sc.parent = parent;
    // FROM: every entry first, so that ON conditions and the WHERE clause see all of them.
    QStringList entries;
    std::vector<std::vector<int>> entrySources;
    for (const FromItem& f : q.from) {
        const size_t before = sc.srcs.size();
        entries << fromItem(f, sc, f.k == FromItem::K::Join);
        std::vector<int> idx;
        for (size_t i = before; i < sc.srcs.size(); ++i)
            idx.push_back(static_cast<int>(i));
        entrySources.push_back(idx);
    }
    // WHERE, with Oracle's (+) conditions moved into LEFT JOINs.
    QStringList where;
    if (q.where) {
        std::vector<const Expr*> conjuncts;
        if (q.where->k == Expr::K::And)
            for (const ExprPtr& a : q.where->args)
                conjuncts.push_back(a.get());
        else
            conjuncts.push_back(q.where.get());
        for (const Expr* c : conjuncts) {
            Ex x = expr(*c, sc);
            if (x.outerSrcs.isEmpty()) {
                where << x.sql;
                continue;
            }
            if (x.isOr)
                fail(1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
            if (x.outerSrcs.size() > 1)
                fail(1468, QStringLiteral("a predicate may reference only one outer-joined table"));
            const int o = *x.outerSrcs.begin();
            Src& s = sc.srcs[static_cast<size_t>(o)];
            if (s.ansi)
                fail(25156, QStringLiteral("old style outer join (+) cannot be used with ANSI joins"));
            s.outer = true;
            s.onConds << x.sql;
            for (int d : x.srcs)
                if (d != o) s.dependsOn.insert(d);
        }
    }
    QStringList inner;
    std::vector<int> outer;
    QSet<int> placed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::vector<int>& idx = entrySources[static_cast<size_t>(i)];
        if (idx.size() == 1 && sc.srcs[static_cast<size_t>(idx[0])].outer) {
            outer.push_back(idx[0]);
            continue;
        }
        inner << entries[i];
        for (int k : idx)
            placed.insert(k);
    }
    QString from = inner.join(QStringLiteral(", "));
    while (!outer.empty()) {
        auto it = std::find_if(outer.begin(), outer.end(), [&](int k) {
            for (int d : sc.srcs[static_cast<size_t>(k)].dependsOn)
                if (!placed.contains(d)) return false;
            return true;
        });
        if (it == outer.end()) fail(1416, QStringLiteral("two tables cannot be outer-joined to each other"));
        const Src& s = sc.srcs[static_cast<size_t>(*it)];
        if (from.isEmpty())
            from = s.fromSql; // every table is optional: Oracle joins them all the same
        else
            from += QStringLiteral(" LEFT JOIN %1 ON (%2)")
                        .arg(s.fromSql, s.onConds.join(QStringLiteral(" AND ")));
        placed.insert(*it);
        outer.erase(it);
    }
    // Select list.
    sc.aggregatesAllowed = true;
    QStringList items;
    QStringList itemSqls;
    std::vector<const Expr*> itemExprs;
    bool anyAggregate = false;
    auto addItem = [&](const Ex& x, const QString& label) {
        const QString name = aliases && static_cast<qsizetype>(out.cols.size()) < aliases->size()
                                 ? aliases->at(static_cast<qsizetype>(out.cols.size()))
                                 : label;
        items << x.sql + QStringLiteral(" AS ") + quoteName(name);
        itemSqls << x.sql;
        out.cols.push_back({label, x.type});
    };
    for (const SelectItem& item : q.items) {
        if (item.star) {
            bool any = false;
            for (size_t i = 0; i < sc.srcs.size(); ++i) {
                const Src& s = sc.srcs[i];
                if (!item.starOwner.empty()) {
                    const bool match = item.starOwner.size() == 1
                                           ? s.name == item.starOwner[0].name
                                           : (!s.owner.isEmpty() && s.owner == item.starOwner[0].name &&
                                              s.name == item.starOwner[1].name);
                    if (!match) continue;
                }
                any = true;
                for (const ResultColumn& c : s.cols) {
                    Ex x;
                    x.sql = quoteName(s.alias) + u'.' + quoteName(c.label);
                    x.type = c.type;
                    x.srcs.insert(static_cast<int>(i));
                    addItem(x, c.label);
                    itemExprs.push_back(nullptr);
                }
            }
            if (!any) invalidIdentifier(item.starOwner);
            continue;
        }
        Ex x = expr(*item.expr, sc);
        anyAggregate = anyAggregate || x.aggregate;
        QString label = item.alias ? item.alias->name : (x.columnRef ? x.columnName : item.label);
        addItem(x, label);
        itemExprs.push_back(item.expr.get());
    }
    sc.aggregatesAllowed = false;
    QStringList groupBy;
    for (const ExprPtr& g : q.groupBy)
        groupBy << expr(*g, sc).sql;
    QString having;
    if (q.having) {
        sc.aggregatesAllowed = true;
        Ex h = expr(*q.having, sc);
        anyAggregate = true;
        having = h.sql;
    }
    out.aggregated = anyAggregate || !groupBy.isEmpty();
    out.groupSqls = groupBy;
    if (out.aggregated) {
        for (size_t i = 0; i < itemExprs.size(); ++i) {
            if (itemExprs[i]) {
                checkGrouped(*itemExprs[i], sc, groupBy, !groupBy.isEmpty());
            } else if (!groupBy.contains(itemSqls[static_cast<qsizetype>(i)])) {
                fail(groupBy.isEmpty() ? 937 : 979, groupBy.isEmpty()
                                                        ? QStringLiteral("not a single-group group function")
                                                        : QStringLiteral("not a GROUP BY expression"));
            }
        }
        if (q.having) checkGrouped(*q.having, sc, groupBy, !groupBy.isEmpty());
    }
    sc.aggregatesAllowed = out.aggregated;
    QString sql = QStringLiteral("SELECT ") + (q.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                  items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!groupBy.isEmpty()) sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    if (!having.isEmpty()) sql += QStringLiteral(" HAVING ") + having;
    out.sql = sql;
    return out;
}

Translator::SelectOut Translator::select(const Select& s, Scope* parent, const QStringList* aliases) {
    SelectOut out;
    std::vector<BlockOut> blocks;
    QStringList sqls;
    for (size_t i = 0; i < s.terms.size(); ++i) {
        const Select::Term& t = s.terms[i];
        const QStringList* a = i == 0 ? aliases : nullptr;
        if (t.nested) {
            SelectOut n = select(*t.nested, parent, a);
            BlockOut b;
            b.sql = QStringLiteral("SELECT * FROM (%1)").arg(n.sql);
            b.cols = n.cols;
            blocks.push_back(std::move(b));
        } else {
            blocks.push_back(queryBlock(*t.block, parent, a));
        }
        if (i > 0 && blocks[i].cols.size() != blocks[0].cols.size())
            fail(1789, QStringLiteral("query block has incorrect number of result columns"));
        sqls << blocks[i].sql;
    }
    out.cols = blocks[0].cols;
    for (size_t i = 1; i < blocks.size(); ++i)
        for (size_t c = 0; c < out.cols.size(); ++c)
            if (out.cols[c].type.type == DataType::Unknown) out.cols[c].type = blocks[i].cols[c].type;
    QString sql = sqls[0];
    for (qsizetype i = 1; i < sqls.size(); ++i) {
        QString op = s.ops[i - 1];
        if (op == u"MINUS") op = QStringLiteral("EXCEPT");
        sql += u' ' + op + u' ' + sqls[i];
    }
    if (!s.orderBy.empty()) {
        const bool compound = s.terms.size() > 1 || !blocks[0].scope;
        QStringList order;
        for (const OrderItem& item : s.orderBy) {
            int pos = -1;
            const Expr& e = *item.expr;
            if (e.k == Expr::K::Number) {
                bool ok = false;
                pos = e.text.toInt(&ok);
                if (!ok || pos < 1 || pos > static_cast<int>(out.cols.size()))
                    fail(1785,
                         QStringLiteral("ORDER BY item must be the number of a SELECT-list expression"));
            } else if (e.k == Expr::K::Name && e.parts.size() == 1) {
                int hits = 0;
                for (size_t c = 0; c < out.cols.size(); ++c)
                    if (out.cols[c].label == e.parts[0].name) {
                        if (pos < 0) pos = static_cast<int>(c) + 1;
                        ++hits;
                    }
                if (hits > 1) fail(960, QStringLiteral("ambiguous column naming in select list"));
            }
            QString term;
            if (pos > 0) {
                term = QString::number(pos);
            } else {
                if (compound)
                    fail(1785,
                         QStringLiteral("ORDER BY item must be the number of a SELECT-list expression"));
                Scope& sc = *blocks[0].scope;
                Ex x = expr(e, sc);
                if (blocks[0].aggregated)
                    checkGrouped(e, sc, blocks[0].groupSqls, !blocks[0].groupSqls.isEmpty());
                term = x.sql;
            }
            const bool nullsFirst = item.nulls == 1 || (item.nulls == 0 && item.desc);
            order << term + (item.desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                         (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    out.sql = sql;
    out.forUpdate = s.forUpdate;
    return out;
}

// --------------------------------------------------------------------------- DML

QString Translator::store(const Ex& v, const ColumnInfo& col, const ObjectInfo& table) {
    const QString ref =
        quoteLiteral(QStringLiteral("\"%1\".\"%2\".\"%3\"").arg(table.owner, table.name, col.name));
    switch (col.type.type) {
    case DataType::Number:
        if (v.type.type == DataType::Date)
            fail(932, QStringLiteral("inconsistent datatypes: expected NUMBER got DATE"));
        return QStringLiteral("ora_store_num(%1, %2, %3, %4)")
            .arg(v.sql)
            .arg(col.type.precision)
            .arg(col.type.scale)
            .arg(ref);
    case DataType::Date:
        return asDate(v);
    case DataType::Raw:
    case DataType::Blob:
        return QStringLiteral("ora_store_raw(%1)").arg(v.sql);
    case DataType::Char:
    case DataType::Varchar2:
        return QStringLiteral("ora_store_text(%1, %2, %3, %4)")
            .arg(asText(v))
            .arg(col.type.length)
            .arg(col.type.type == DataType::Char ? 1 : 0)
            .arg(ref);
    default:
        return QStringLiteral("ora_store_text(%1, 0, 0, %2)").arg(asText(v), ref);
    }
}

std::shared_ptr<Translation> Translator::dml(const Statement& st) {
    auto t = std::make_shared<Translation>();
    t->kind = Translation::Kind::Dml;
    auto target = [&](const std::vector<Ident>& name) {
        const ObjectInfo* o = resolveRelation(m_cat, m_ctx.user, name);
        if (!o) fail(942, QStringLiteral("table or view does not exist"));
        if (o->type != u"TABLE")
            fail(1732, QStringLiteral("data manipulation operation not legal on this view"));
        return o;
    };
    auto tableScope = [&](const ObjectInfo* o, const std::optional<Ident>& alias,
                          const std::vector<Ident>& name) {
        auto sc = std::make_unique<Scope>();
        Src s;
        s.alias = newAlias();
        s.object = o;
        for (const ColumnInfo& c : o->columns)
            s.cols.push_back({c.name, c.type});
        if (alias)
            s.name = alias->name;
        else {
            s.name = name.back().name;
            s.owner = name.size() == 2 ? name[0].name : o->owner;
        }
        sc->srcs.push_back(s);
        return sc;
    };
    auto returningClause = [&](const std::optional<Returning>& ret, const ObjectInfo* o,
                               const std::optional<Ident>& alias, const std::vector<Ident>& name) -> QString {
        if (!ret) return {};
        auto sc = tableScope(o, alias, name);
        sc->unqualified = true;
        QStringList cols;
        for (size_t i = 0; i < ret->exprs.size(); ++i) {
            Ex x = expr(*ret->exprs[i], *sc);
            cols << x.sql;
            t->returning.push_back(
                {ret->into[static_cast<qsizetype>(i)], x.type, x.columnRef ? x.columnName : QString()});
        }
        cols << QStringLiteral("rowid");
        return QStringLiteral(" RETURNING ") + cols.join(QStringLiteral(", "));
    };
    if (const auto* ins = std::get_if<InsertStmt>(&st)) {
        const ObjectInfo* o = target(ins->table);
        t->dml = 'I';
        t->target = o;
        std::vector<const ColumnInfo*> cols;
        if (ins->columns.empty()) {
            for (const ColumnInfo& c : o->columns)
                cols.push_back(&c);
        } else {
            QSet<QString> seen;
            for (const Ident& c : ins->columns) {
                const int i = o->columnIndex(c.name);
                if (i < 0) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(c.name));
                if (seen.contains(c.name)) fail(957, QStringLiteral("duplicate column name"));
                seen.insert(c.name);
                cols.push_back(&o->columns[static_cast<size_t>(i)]);
            }
        }
        QStringList names, values;
        if (ins->select) {
            QStringList aliases;
            for (size_t i = 0; i < cols.size(); ++i)
                aliases << QStringLiteral("c%1").arg(i + 1);
            SelectOut sub = select(*ins->select, nullptr, &aliases);
            if (sub.cols.size() < cols.size()) fail(947, QStringLiteral("not enough values"));
            if (sub.cols.size() > cols.size()) fail(913, QStringLiteral("too many values"));
            for (size_t i = 0; i < cols.size(); ++i) {
                Ex x;
                x.sql = quoteName(aliases[static_cast<qsizetype>(i)]);
                x.type = sub.cols[i].type;
                names << quoteName(cols[i]->name);
                values << store(x, *cols[i], *o);
            }
            t->sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (%4)")
                         .arg(quoteName(o->sqliteName()), names.join(u", "), values.join(u", "), sub.sql);
        } else {
            if (ins->values.size() < cols.size()) fail(947, QStringLiteral("not enough values"));
            if (ins->values.size() > cols.size()) fail(913, QStringLiteral("too many values"));
            Scope sc;
            sc.columnsAllowed = false;
            for (size_t i = 0; i < cols.size(); ++i) {
                Ex x = expr(*ins->values[i], sc);
                names << quoteName(cols[i]->name);
                values << store(x, *cols[i], *o);
            }
            // Columns left out take their defaults.
            for (const ColumnInfo& c : o->columns) {
                if (c.defaultText.isEmpty() || names.contains(quoteName(c.name))) continue;
                Scope dsc;
                dsc.columnsAllowed = false;
                const Statement parsed =
                    parseStatement(QStringLiteral("SELECT ") + c.defaultText + QStringLiteral(" FROM DUAL"));
                const auto& sel = std::get<SelectPtr>(parsed);
                Ex x = expr(*sel->terms[0].block->items[0].expr, dsc);
                names << quoteName(c.name);
                values << store(x, c, *o);
            }
            t->sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoteName(o->sqliteName()), names.join(u", "), values.join(u", "));
        }
        t->sql += returningClause(ins->returning, o, ins->alias, ins->table);
    } else if (const auto* up = std::get_if<UpdateStmt>(&st)) {
        const ObjectInfo* o = target(up->table);
        t->dml = 'U';
        t->target = o;
        auto sc = tableScope(o, up->alias, up->table);
        QStringList sets;
        for (const auto& [col, value] : up->sets) {
            const int i = o->columnIndex(col.name);
            if (i < 0) fail(904, QStringLiteral("\"%1\": invalid identifier").arg(col.name));
            Ex x = expr(*value, *sc);
            sets << quoteName(col.name) + QStringLiteral(" = ") +
                        store(x, o->columns[static_cast<size_t>(i)], *o);
        }
        t->sql = QStringLiteral("UPDATE %1 AS %2 SET %3")
                     .arg(quoteName(o->sqliteName()), quoteName(sc->srcs[0].alias), sets.join(u", "));
        if (up->where) t->sql += QStringLiteral(" WHERE ") + expr(*up->where, *sc).sql;
        t->sql += returningClause(up->returning, o, up->alias, up->table);
    } else if (const auto* del = std::get_if<DeleteStmt>(&st)) {
        const ObjectInfo* o = target(del->table);
        t->dml = 'D';
        t->target = o;
        auto sc = tableScope(o, del->alias, del->table);
        t->sql = QStringLiteral("DELETE FROM %1 AS %2")
                     .arg(quoteName(o->sqliteName()), quoteName(sc->srcs[0].alias));
        if (del->where) t->sql += QStringLiteral(" WHERE ") + expr(*del->where, *sc).sql;
        t->sql += returningClause(del->returning, o, del->alias, del->table);
    }
    t->params = params;
    t->writes = true;
    t->dynamicViews = dynamicViews;
    return t;
}

// --------------------------------------------------------------------------- PL/SQL

// Line and column (from 1) of an offset, as PL/SQL reports positions.
int lineColumn(const QString& text, qsizetype pos, int* column) {
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    *column = static_cast<int>(pos - lineStart) + 1;
    return line;
}

[[noreturn]] void plsError(int line, int column, const QString& pls) {
    const QString at = QStringLiteral("ORA-06550: line %1, column %2:\n").arg(line).arg(column);
    throw EOracleError(6550, at + pls + u'\n' + at + QStringLiteral("PL/SQL: Statement ignored"));
}

std::shared_ptr<Translation> Translator::block(const BlockStmt& b, const QString& text) {
    auto t = std::make_shared<Translation>();
    t->kind = Translation::Kind::Block;
    for (const BlockStmt::Step& step : b.steps) {
        Translation::Step out;
        out.line = step.line;
        Translator sub(m_ctx);
        Scope sc;
        sc.columnsAllowed = false;
        auto undeclared = [&](const std::vector<Ident>& parts, qsizetype pos) {
            int column = 0;
            const int line = lineColumn(text, pos, &column);
            QStringList n;
            for (const Ident& p : parts)
                n << p.name;
            plsError(line, column,
                     QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n.join(u'.')));
        };
        auto evaluate = [&](const Expr& e) -> Ex {
            try {
                return sub.expr(e, sc);
            } catch (const EOracleError& err) {
                if (err.ErrorCode() == 904 || err.ErrorCode() == 984) {
                    // Find the first name that does not resolve, for PL/SQL's message.
                    std::function<const Expr*(const Expr&)> firstName = [&](const Expr& x) -> const Expr* {
                        if ((x.k == Expr::K::Name || x.k == Expr::K::Call)) {
                            if (x.k == Expr::K::Name && x.parts.size() == 1) return &x;
                            if (!sub.resolveRoutine(x.parts)) return &x;
                        }
                        for (const ExprPtr& a : x.args)
                            if (const Expr* f = firstName(*a)) return f;
                        return nullptr;
                    };
                    if (const Expr* bad = firstName(e)) undeclared(bad->parts, bad->pos);
                }
                throw;
            }
        };
        switch (step.k) {
        case BlockStmt::Step::K::Null:
            out.k = Translation::Step::K::Null;
            break;
        case BlockStmt::Step::K::Commit:
            out.k = Translation::Step::K::Commit;
            break;
        case BlockStmt::Step::K::Rollback:
            out.k = Translation::Step::K::Rollback;
            break;
        case BlockStmt::Step::K::Assign: {
            out.k = Translation::Step::K::Assign;
            out.target = step.target;
            Ex x = evaluate(*step.expr);
            out.sql = QStringLiteral("SELECT ") + x.sql;
            out.targetType = x.type;
            break;
        }
        case BlockStmt::Step::K::Call: {
            out.k = Translation::Step::K::Call;
            const std::optional<RoutineRef> ref = sub.resolveRoutine(step.name);
            QStringList n;
            for (const Ident& p : step.name)
                n << p.name;
            if (!ref)
                plsError(step.nameLine, step.nameColumn,
                         QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n.join(u'.')));
            if (ref->unitWithoutNative)
                plsError(
                    step.nameLine, step.nameColumn,
                    QStringLiteral("PLS-00302: component '%1' must be declared").arg(step.name.back().name));
            const NativeRoutine& routine = nativeRoutines()[static_cast<size_t>(ref->index)];
            if (routine.function)
                plsError(
                    step.nameLine, step.nameColumn,
                    QStringLiteral("PLS-00221: '%1' is not a procedure or is undefined").arg(routine.name));
            const size_t minArgs =
                routine.minArgs < 0 ? routine.params.size() : static_cast<size_t>(routine.minArgs);
            if (step.args.size() < minArgs || step.args.size() > routine.params.size())
                plsError(step.nameLine, step.nameColumn,
                         QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                             .arg(routine.name));
            out.routine = ref->index;
            out.owner = ref->owner;
            QStringList cols;
            for (size_t i = 0; i < routine.params.size(); ++i) {
                const NativeRoutine::Param& p = routine.params[i];
                out.argColumn.push_back(-1);
                out.outBinds << QString();
                if (i >= step.args.size()) continue;
                const Expr& arg = *step.args[i];
                if (p.mode != NativeRoutine::Mode::In) {
                    if (arg.k != Expr::K::Bind) {
                        int column = 0;
                        const int line = lineColumn(text, arg.pos, &column);
                        plsError(line, column,
                                 QStringLiteral(
                                     "PLS-00363: expression '%1' cannot be used as an assignment target")
                                     .arg(labelOf(QStringView(text).mid(arg.pos, arg.end - arg.pos))));
                    }
                    out.outBinds[static_cast<qsizetype>(i)] = arg.text;
                    if (p.mode == NativeRoutine::Mode::Out) continue;
                }
                Ex x = evaluate(arg);
                out.argColumn.back() = static_cast<int>(cols.size());
                out.argTypes.push_back(x.type);
                cols << x.sql;
            }
            out.sql =
                cols.isEmpty() ? QString() : QStringLiteral("SELECT ") + cols.join(QStringLiteral(", "));
            out.writes = routine.writes;
            break;
        }
        }
        out.params = sub.params;
        out.writes = out.writes || sub.writes;
        for (const QString& v : sub.dynamicViews)
            if (!t->dynamicViews.contains(v)) t->dynamicViews << v;
        t->writes = t->writes || out.writes;
        t->steps.push_back(std::move(out));
    }
    return t;
}

} // namespace

const ObjectInfo* resolveRelation(const Catalog& catalog, const QString& user,
                                  const std::vector<Ident>& name) {
    auto relation = [&](const ObjectInfo* o) -> const ObjectInfo* {
        o = catalog.resolveSynonym(o);
        return o && (o->type == u"TABLE" || o->type == u"VIEW") ? o : nullptr;
    };
    if (name.size() == 2) return relation(catalog.object(name[0].name, name[1].name));
    if (name.size() != 1) return nullptr;
    if (const ObjectInfo* o = relation(catalog.object(user, name[0].name))) return o;
    return relation(catalog.object(QStringLiteral("PUBLIC"), name[0].name));
}

std::shared_ptr<Translation> translate(const QString& text, const TranslateContext& context) {
    auto parsed = std::make_shared<Statement>(parseStatement(text));
    Translator tr(context);
    if (auto* sel = std::get_if<SelectPtr>(parsed.get())) {
        auto t = std::make_shared<Translation>();
        t->kind = Translation::Kind::Query;
        Translator::SelectOut out = tr.select(**sel, nullptr);
        t->sql = out.sql;
        t->columns = out.cols;
        t->forUpdate = out.forUpdate;
        t->params = tr.params;
        t->writes = tr.writes;
        t->dynamicViews = tr.dynamicViews;
        return t;
    }
    if (std::holds_alternative<InsertStmt>(*parsed) || std::holds_alternative<UpdateStmt>(*parsed) ||
        std::holds_alternative<DeleteStmt>(*parsed))
        return tr.dml(*parsed);
    if (auto* b = std::get_if<BlockStmt>(parsed.get())) return tr.block(*b, text);
    auto t = std::make_shared<Translation>();
    if (std::holds_alternative<TransactionStmt>(*parsed))
        t->kind = Translation::Kind::Transaction;
    else if (std::holds_alternative<NoopStmt>(*parsed))
        t->kind = Translation::Kind::Noop;
    else if (std::holds_alternative<KillSessionStmt>(*parsed))
        t->kind = Translation::Kind::System; // ALTER SYSTEM does not commit
    else
        t->kind = Translation::Kind::Ddl;
    t->statement = std::move(parsed);
    return t;
}

QString translateCheck(const QString& condition, const std::vector<ColumnInfo>& columns,
                       const TranslateContext& context) {
    const Statement parsed = parseStatement(QStringLiteral("SELECT 1 FROM DUAL WHERE ") + condition);
    const Expr& where = *std::get<SelectPtr>(parsed)->terms[0].block->where;
    Translator tr(context);
    tr.inlineOnly = true;
    Scope sc;
    sc.unqualified = true;
    Src table;
    table.alias = QStringLiteral("t");
    for (const ColumnInfo& c : columns)
        table.cols.push_back({c.name, c.type});
    sc.srcs.push_back(table);
    return tr.expr(where, sc).sql;
}

Translation translateSelect(const Select& select, const TranslateContext& context,
                            const QStringList* columnNames, bool inlineOnly) {
    Translator tr(context);
    tr.inlineOnly = inlineOnly;
    Translator::SelectOut out = tr.select(select, nullptr, columnNames);
    Translation t;
    t.kind = Translation::Kind::Query;
    t.sql = out.sql;
    t.columns = out.cols;
    t.params = tr.params;
    return t;
}

} // namespace zu::db::embedded
