#pragma once

// What the built-in functions' files share: arguments read as Oracle converts them, results given back
// as the engine stores them, and the row builders of the table. Private to those files.
#include "db/embedded/formats.h"
#include "db/embedded/functions.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/session.h"

#include <QDateTime>
#include <cmath>
#include <span>
#include <sqlite3.h>

// The Oracle functions as SQLite functions (ora_*). Each converts its arguments as Oracle would and
// reports Oracle's errors as "ORA-nnnnn: ..." texts, which the session turns back into EOracleError.
namespace zu::db::embedded::builtin {

inline QString text(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

inline bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// A number argument: numbers as they are, text converted (ORA-01722 when it is not a number).
inline Number number(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Number{static_cast<qint64>(sqlite3_value_int64(v))};
    case SQLITE_FLOAT:
        return Number{sqlite3_value_double(v)};
    default: {
        const auto n = parseNumber(text(v));
        if (!n) raiseOra(ora::invalidNumber);
        return *n;
    }
    }
}

inline double real(sqlite3_value* v) {
    const Number n = number(v);
    if (const qint64* i = std::get_if<qint64>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
}

inline qint64 integer(sqlite3_value* v) {
    const Number n = number(v);
    if (const qint64* i = std::get_if<qint64>(&n)) return *i;
    return toInt64(std::get<double>(n));
}

inline QDateTime date(sqlite3_value* v) {
    const QString t = text(v);
    if (auto d = parseIso(t)) return *d;
    return parseDate(t, QString::fromUtf16(kDefaultDateMask));
}

// Text of any argument as Oracle converts it implicitly.
inline QString anyText(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return numberToText(static_cast<qint64>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return numberToText(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return QString::fromLatin1(
            QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v))
                .toHex()
                .toUpper());
    default:
        return text(v);
    }
}

inline void resultText(sqlite3_context* ctx, const QString& t) {
    if (t.isEmpty()) {
        sqlite3_result_null(ctx); // Oracle's empty string is NULL
        return;
    }
    const QByteArray u = t.toUtf8();
    sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

inline void resultNumber(sqlite3_context* ctx, double v) {
    if (std::isnan(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<qint64>(v));
    else
        sqlite3_result_double(ctx, v);
}

inline void resultNumber(sqlite3_context* ctx, const Number& n) {
    if (const qint64* i = std::get_if<qint64>(&n))
        sqlite3_result_int64(ctx, *i);
    else
        resultNumber(ctx, std::get<double>(n));
}

inline void resultDate(sqlite3_context* ctx, const QDateTime& d) {
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    if (d.date().year() < 1 || d.date().year() > 9999) raiseOra(ora::yearOutOfRange);
    resultText(ctx, isoDate(d));
}

inline void resultValue(sqlite3_context* ctx, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        sqlite3_result_null(ctx);
        return;
    case Value::Kind::Integer:
        sqlite3_result_int64(ctx, v.integer());
        return;
    case Value::Kind::Float:
        resultNumber(ctx, v.real());
        return;
    case Value::Kind::Boolean:
        sqlite3_result_int(ctx, v.boolean() ? 1 : 0);
        return;
    case Value::Kind::Date:
        resultDate(ctx, v.dateTime());
        return;
    case Value::Kind::Raw:
        sqlite3_result_blob(ctx, v.raw().constData(), static_cast<int>(v.raw().size()), SQLITE_TRANSIENT);
        return;
    case Value::Kind::Text:
    case Value::Kind::Lob:
        resultText(ctx, v.AsString());
        return;
    }
}

inline Value valueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Value(static_cast<qint64>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return Value(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const QString t = text(v);
        if (auto d = parseIso(t)) return Value(*d);
        return Value(t);
    }
    case SQLITE_BLOB:
        return Value::fromRaw(
            QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return {};
    }
}

inline EmbeddedSession& session(sqlite3_context* ctx) {
    return *static_cast<EmbeddedSession*>(sqlite3_user_data(ctx));
}

// Runs an implementation with its errors given to SQLite as the function's error text.
template <SqliteFunction F> void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    try {
        F(ctx, argc, argv);
    } catch (const zu::Error& e) {
        const QByteArray m = e.message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

inline bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) return true;
    return false;
}

using When = BuiltinFunction::When;
using Result = BuiltinFunction::Result;

// A row of an Oracle function.
constexpr BuiltinFunction oracle(const char* name, int minArgs, int maxArgs, When when, const char* args,
                                 Result result, const char* sqlName, SqliteFunction impl,
                                 bool deterministic = true) {
    return {name, minArgs, maxArgs, when, args, result, sqlName, impl, deterministic};
}

// A row of a helper the translator writes itself: its SQLite name and number of arguments (-1: any).
constexpr BuiltinFunction helper(const char* sqlName, int minArgs, int maxArgs, SqliteFunction impl,
                                 bool deterministic = true) {
    return {nullptr, minArgs, maxArgs, When::Any, "", Result::Varchar, sqlName, impl, deterministic};
}

// The rows of each area, each in its own file.
std::span<const BuiltinFunction> numberFunctions();
std::span<const BuiltinFunction> textFunctions();
std::span<const BuiltinFunction> dateFunctions();
std::span<const BuiltinFunction> storageFunctions();

} // namespace zu::db::embedded::builtin
