/*
 * Compiles parsed Oracle SQL into a Translation. The parsed alternative picks the path: queries,
 * DML and blocks go through a Translator, which gathers parameters and the writes flag while it
 * walks the tree, so these are copied out only after the walk. Other statements get just a kind
 * and keep their parsed form.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

// The user's schema comes first, but an object there that is neither table nor view once synonyms
// are followed does not end the search: PUBLIC is tried next. A two-part name has no such
// fallback, and three or more parts give nullptr.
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
    else if (std::holds_alternative<KillSessionStmt>(*parsed) ||
             std::holds_alternative<SqlTraceStmt>(*parsed))
        t->kind = Translation::Kind::System; // ALTER SYSTEM does not commit
    else
        t->kind = Translation::Kind::Ddl;
    // The move comes last because the tests above still read the parsed alternative.
    t->statement = std::move(parsed);
    return t;
}

QString translateCheck(const QString& condition, const std::vector<ColumnInfo>& columns,
                       const TranslateContext& context) {
    const Statement parsed = parseStatement(QStringLiteral("SELECT 1 FROM DUAL WHERE ") + condition);
    // A reference into parsed, which must therefore stay alive until the expression is translated.
    const Expr& where = *std::get<SelectPtr>(parsed)->terms[0].block->where;
    Translator tr(context);
    // Only SQL text is returned, so a bind parameter would have no way to reach the caller.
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
    // Set before select runs, since it governs how SYSDATE, USER and binds are rendered during the
    // walk.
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
