#include "db/embedded/natives.h"

#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/error.h"

namespace zu::db::embedded {

namespace {

using Mode = NativeRoutine::Mode;

// ZULA.GETSEQUENCE('T'): a number no row of T uses yet, different on every call. The table is looked up
// in the schema the function was called in, so a renamed installation schema works the same. The key
// column is the table's single-column primary key, else its first NUMBER column.
Value getSequence(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    const QString table = args[0].AsString().trimmed().toUpper();
    if (table.isEmpty()) throw EOracleError::ora(6502, QStringLiteral("PL/SQL: numeric or value error"));
    qint64 highest = 0;
    const auto cat = s.catalog();
    if (const ObjectInfo* t = cat->resolveSynonym(cat->object(owner, table)); t && t->type == u"TABLE") {
        QString key;
        for (const ConstraintInfo& k : t->constraints)
            if (k.type == 'P' && k.columns.size() == 1) {
                const int i = t->columnIndex(k.columns.front());
                if (i >= 0 && t->columns[static_cast<size_t>(i)].type.type == DataType::Number)
                    key = k.columns.front();
            }
        if (key.isEmpty())
            for (const ColumnInfo& c : t->columns)
                if (c.type.type == DataType::Number) {
                    key = c.name;
                    break;
                }
        if (!key.isEmpty()) {
            Stmt q(s.db(),
                   QStringLiteral("SELECT max(%1) FROM %2").arg(quoteName(key), quoteName(t->sqliteName())));
            if (q.step() && !q.isNull(0)) highest = q.int64(0);
        }
    }
    Stmt last(s.db(), "SELECT last_value FROM zdb_getsequence WHERE owner = ? AND table_name = ?");
    last.bind(1, owner).bind(2, table);
    if (last.step()) highest = std::max(highest, last.int64(0));
    const qint64 next = highest + 1;
    Stmt save(s.db(),
              "INSERT OR REPLACE INTO zdb_getsequence(owner, table_name, last_value) VALUES (?, ?, ?)");
    save.bind(1, owner).bind(2, table).bind(3, next).exec();
    return Value(next);
}

Value initParam(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    s.logParamTool = args[0].AsString();
    return {};
}

Value getUser(EmbeddedSession& s, const QString&, std::vector<Value>&) {
    return Value(s.user());
}

Value userIsValid(EmbeddedSession&, const QString&, std::vector<Value>&) {
    return Value(1);
}

Value objectName(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (args[0].IsNull()) return {};
    const auto cat = s.catalog();
    const ObjectInfo* o = cat->byId(args[0].AsInteger());
    return o ? Value(o->name) : Value();
}

NativeRoutine function(const char* package, const char* name, DataType returns,
                       std::vector<NativeRoutine::Param> params, decltype(NativeRoutine::run) run,
                       bool writes = false) {
    NativeRoutine r;
    r.package = QString::fromLatin1(package);
    r.name = QString::fromLatin1(name);
    r.function = true;
    r.returns = returns;
    r.params = std::move(params);
    r.run = std::move(run);
    r.writes = writes;
    return r;
}

NativeRoutine procedure(const char* package, const char* name, std::vector<NativeRoutine::Param> params,
                        decltype(NativeRoutine::run) run, bool writes = false) {
    NativeRoutine r = function(package, name, DataType::Unknown, std::move(params), std::move(run), writes);
    r.function = false;
    return r;
}

} // namespace

const std::vector<NativeRoutine>& nativeRoutines() {
    static const std::vector<NativeRoutine> routines = {
        function("", "GETSEQUENCE", DataType::Number, {{Mode::In, DataType::Varchar2}}, getSequence, true),
        procedure("PCKLOGPARAM", "INITPARAM", {{Mode::In, DataType::Varchar2}}, initParam),
        function("PCKLOGPARAM", "GETUSER", DataType::Varchar2, {}, getUser),
        function("PCKARDALOG", "USERISVALID", DataType::Number, {{Mode::In, DataType::Varchar2}},
                 userIsValid),
        function("ARDA_SYS", "OBJECTNAME", DataType::Varchar2, {{Mode::In, DataType::Number}}, objectName),
    };
    return routines;
}

int findNative(const QString& package, const QString& name) {
    const auto& all = nativeRoutines();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].package == package && all[i].name == name) return static_cast<int>(i);
    return -1;
}

} // namespace zu::db::embedded
