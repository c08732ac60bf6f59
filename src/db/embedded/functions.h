#pragma once

#include "db/core/value.h"

#include <QString>
#include <cstddef>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

// The built-in functions: one table that the translator reads to compile a call and that registers the
// SQLite functions doing the work. Adding an Oracle function is one row beside its implementation, in
// the functions_*.cpp file of its area. DECODE, NVL, NVL2, the aggregates, EMPTY_CLOB/EMPTY_BLOB and calls
// of server routines are not functions of this kind; the translator compiles them itself.
namespace zu::db::embedded {

class EmbeddedSession;

using SqliteFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

struct BuiltinFunction {
    // Which row of an overloaded name a call takes, by the type of its first argument.
    enum class When {
        Any,
        Number,
        Date,
        NotDate,
        Other, // neither a number nor a date
    };
    enum class Result {
        Number,
        Varchar,
        Date,
        Raw,
        FirstArgument, // the first argument's type
        FirstKnown,    // the type of the first argument whose type is known
    };

    const char* oracleName; // nullptr: a helper the translator writes itself (operators, storing ...)
    int minArgs;
    int maxArgs; // helpers: -1 for any number
    When when;
    // How each argument is passed, in order: x as it is, t as text, n as a number, d as a date. A final
    // * repeats the letter before it; arguments past the letters are accepted and not passed (Oracle's
    // NLS parameters).
    const char* args;
    Result result;
    const char* sqlName; // the SQLite function; nullptr: the call is its one argument
    SqliteFunction impl; // nullptr: SQLite's own function of that name
    bool deterministic;

    bool applies(size_t argc, DataType first) const;
    // The argument letter for position i; 0 when the argument is not passed.
    char argAt(size_t i) const;
};

// Every row of an Oracle function's name, with the number of arguments it takes in any of its forms.
struct BuiltinOverloads {
    int minArgs = 0;
    int maxArgs = 0;
    std::vector<const BuiltinFunction*> rows;
    // The row for a call with argc arguments (within minArgs..maxArgs) whose first argument has this type.
    const BuiltinFunction& pick(size_t argc, DataType first) const;
};

// nullptr when the engine has no built-in function of that (upper-case) name.
const BuiltinOverloads* builtinFunction(const QString& oracleName);

// Registers the SQLite side of the table (ora_*) on a connection of this session.
void registerFunctions(sqlite3* db, EmbeddedSession* session);

} // namespace zu::db::embedded
