/*
 * Joins the built-in function rows of five areas into one table, built on first use and shared by
 * all connections. One half of the table serves compilation: builtinFunction finds the overloads
 * of a name, and pick chooses a row by argument count and first argument type. The other half
 * serves execution: registerFunctions gives a connection each distinct pair of SQLite name and
 * argument count. Rows that leave a gap, overlap or contradict each other make the build throw, so
 * such a mistake shows on the first lookup or registration.
 */
#include "db/embedded/functions_p.h"
#include "db/embedded/sqlite.h"

#include <QHash>
#include <algorithm>
#include <cstring>

namespace zu::db::embedded {

namespace builtin {
namespace {

// SQLite's own functions under Oracle's names.
std::span<const BuiltinFunction> sqliteFunctions() {
    // Static because the returned span and the table's pointers refer to these elements for the
    // rest of the program.
    static const BuiltinFunction rows[] = {
        oracle("COALESCE", 1, 1, When::Any, "x", Result::FirstKnown, nullptr, nullptr),
        oracle("COALESCE", 2, 255, When::Any, "x*", Result::FirstKnown, "coalesce", nullptr),
        oracle("NULLIF", 2, 2, When::Any, "xx", Result::FirstArgument, "nullif", nullptr),
        // SQLite's max() and min() of one argument are aggregates.
        oracle("GREATEST", 1, 1, When::Any, "x", Result::FirstArgument, nullptr, nullptr),
        oracle("GREATEST", 2, 255, When::Any, "x*", Result::FirstArgument, "max", nullptr),
        oracle("LEAST", 1, 1, When::Any, "x", Result::FirstArgument, nullptr, nullptr),
        oracle("LEAST", 2, 255, When::Any, "x*", Result::FirstArgument, "min", nullptr),
    };
    return rows;
}

struct Table {
    std::vector<const BuiltinFunction*> all;
    // Not changed once the table is built, so the pointers builtinFunction hands out to its values
    // stay valid.
    QHash<QString, BuiltinOverloads> byName;
    // What SQLite is given: each implementation with each number of arguments it is called with.
    std::vector<std::pair<const BuiltinFunction*, int>> registrations;
};

// The numbers of arguments SQLite sees for a row (-1: any).
QList<int> sqliteArities(const BuiltinFunction& f) {
    QList<int> out;
    if (!f.oracleName && f.maxArgs < 0) return {-1};
    for (int n = f.minArgs; n <= f.maxArgs; ++n) {
        // An Oracle function passes on the arguments that have a letter.
        int passed = n;
        // For "xt" with 2 to 3 arguments, both counts pass 2, because the third position has no
        // letter; the function is then registered once, for 2. For "xt" with 1 to 2 arguments the
        // result is 1 and 2.
        if (f.oracleName) {
            passed = 0;
            while (passed < n && f.argAt(static_cast<size_t>(passed)))
                ++passed;
        }
        if (!out.contains(passed)) out << passed;
    }
    return out;
}

// The rows of every area, checked once: a call of a name must find exactly one row for each number of
// arguments it takes and each type of its first argument.
const Table& table() {
    // If the build throws, the static stays uninitialised and the next call builds and checks
    // again.
    static const Table t = [] {
        Table out;
        for (std::span<const BuiltinFunction> part :
             {sqliteFunctions(), numberFunctions(), textFunctions(), dateFunctions(), storageFunctions()})
            for (const BuiltinFunction& f : part)
                out.all.push_back(&f);
        for (const BuiltinFunction* f : out.all) {
            if (!f->oracleName) continue;
            BuiltinOverloads& o = out.byName[QString::fromLatin1(f->oracleName)];
            // The first row sets both limits outright; taking the minimum with the initial 0 would
            // leave minArgs at 0 for good.
            o.minArgs = o.rows.empty() ? f->minArgs : std::min(o.minArgs, f->minArgs);
            o.maxArgs = o.rows.empty() ? f->maxArgs : std::max(o.maxArgs, f->maxArgs);
            o.rows.push_back(f);
        }
        // These four types are enough: applies tells apart only numbers, dates and the rest, and
        // Unknown and Varchar2 stand for the rest. A count of 0 is a gap, for instance rows for 1
        // and 3 arguments but none for 2; a count above 1 is an ambiguous call.
        for (auto it = out.byName.cbegin(); it != out.byName.cend(); ++it)
            for (int argc = it->minArgs; argc <= it->maxArgs; ++argc)
                for (DataType first :
                     {DataType::Unknown, DataType::Number, DataType::Date, DataType::Varchar2}) {
                    const auto n =
                        std::count_if(it->rows.begin(), it->rows.end(), [&](const BuiltinFunction* f) {
                            return f->applies(static_cast<size_t>(argc), first);
                        });
                    if (n != 1)
                        throw zu::Error(QStringLiteral("Built-in function %1 has %2 forms for %3 arguments")
                                            .arg(it.key())
                                            .arg(n)
                                            .arg(argc));
                }
        QHash<QString, SqliteFunction> registered;
        for (const BuiltinFunction* f : out.all) {
            if (!f->impl) continue;
            for (int n : sqliteArities(*f)) {
                const QString key = QString::fromLatin1(f->sqlName) + u'/' + QString::number(n);
                // Rows may share a function, as long as the name and count lead to the same
                // implementation. The first such row is the one registered, so its deterministic
                // flag is the one SQLite gets.
                if (registered.contains(key)) {
                    if (registered.value(key) != f->impl)
                        throw zu::Error(
                            QStringLiteral("SQLite function %1 has two implementations").arg(key));
                    continue;
                }
                registered.insert(key, f->impl);
                out.registrations.emplace_back(f, n);
            }
        }
        return out;
    }();
    return t;
}

} // namespace
} // namespace builtin

// A maxArgs of -1 turns into the largest size_t here, so it sets no upper limit.
bool BuiltinFunction::applies(size_t argc, DataType first) const {
    if (argc < static_cast<size_t>(minArgs) || argc > static_cast<size_t>(maxArgs)) return false;
    switch (when) {
    case When::Any:
        return true;
    case When::Number:
        return first == DataType::Number;
    case When::Date:
        return first == DataType::Date;
    case When::NotDate:
        return first != DataType::Date;
    case When::Other:
        return first != DataType::Number && first != DataType::Date;
    }
    return false;
}

char BuiltinFunction::argAt(size_t i) const {
    const size_t n = std::strlen(args);
    // With "x*", position 0 and every later one give x. The length test keeps args[n - 2] inside
    // the string.
    if (n >= 2 && args[n - 1] == '*') return i < n - 1 ? args[i] : args[n - 2];
    return i < n ? args[i] : 0;
}

// Row order does not matter within the checked range, since exactly one row applies there.
const BuiltinFunction& BuiltinOverloads::pick(size_t argc, DataType first) const {
    for (const BuiltinFunction* f : rows)
        if (f->applies(argc, first)) return *f;
    return *rows.front(); // the table's check leaves no gap
}

const BuiltinOverloads* builtinFunction(const QString& oracleName) {
    const auto& byName = builtin::table().byName;
    auto it = byName.constFind(oracleName);
    return it == byName.cend() ? nullptr : &*it;
}

// The session is handed over as plain user data with no destructor, so it must outlive the
// functions' use on this connection. A failure throws at once and leaves the functions registered
// before it in place.
void registerFunctions(sqlite3* db, EmbeddedSession* session) {
    for (const auto& [f, argc] : builtin::table().registrations) {
        const int flags = SQLITE_UTF8 | (f->deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f->sqlName, argc, flags, session, f->impl, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw zu::Error(sqliteError(db));
    }
}

} // namespace zu::db::embedded
