/*
 * Turns SQL number functions into SQLite callbacks, with arithmetic that stays in 64-bit integers
 * where it can and falls back to doubles. Each callback tests the arguments it reads for NULL,
 * converts them with number() or real(), computes, and hands the value to resultNumber, which
 * stores a whole double below 9.2e18 as an integer. Failures are raised as exceptions, so a
 * callback has to be registered through guarded, which turns them into SQLite error texts.
 * numberFunctions() supplies the table that ties names and argument counts to the callbacks.
 */
#include "db/embedded/functions_p.h"

// Numbers: conversions to and from text, arithmetic, rounding.
namespace zu::db::embedded::builtin {

namespace {

void f_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultNumber(c, number(a[0]));
}

void f_numtext(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, anyText(a[0]));
}

void f_tochar_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (isNull(a[1])) return sqlite3_result_null(c);
    resultText(c, formatNumber(real(a[0]), text(a[1])));
}

// NULL is tested before zero, so NULL / 0 is NULL and not an error.
void f_div(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    const Number x = number(a[0]), y = number(a[1]);
    const qint64* xi = std::get_if<qint64>(&x);
    const qint64* yi = std::get_if<qint64>(&y);
    // The integer zero has to be caught before the remainder below, because % by zero is undefined
    // in C++.
    if (yi && *yi == 0) raiseOra(ora::divisorIsZero);
    // An exact quotient stays an integer and keeps digits a double would lose above 2^53. 6 / 3
    // returns 2 here, while 7 / 2 leaves a remainder and goes on to give 3.5.
    if (xi && yi && *xi % *yi == 0) return sqlite3_result_int64(c, *xi / *yi);
    const double d = real(a[1]);
    // Catches a zero that number() returned as a double, which the integer test above does not
    // see.
    if (d == 0) raiseOra(ora::divisorIsZero);
    resultNumber(c, real(a[0]) / d);
}

void f_mod(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const Number x = number(a[0]), y = number(a[1]);
    if (std::holds_alternative<qint64>(x) && std::holds_alternative<qint64>(y)) {
        const qint64 d = std::get<qint64>(y);
        // A zero divisor returns the dividend instead of an error. The result takes the sign of
        // the dividend, here and with fmod below: -7 and 3 give -1.
        return sqlite3_result_int64(c, d == 0 ? std::get<qint64>(x) : std::get<qint64>(x) % d);
    }
    const double d = real(a[1]);
    resultNumber(c, d == 0 ? real(a[0]) : std::fmod(real(a[0]), d));
}

// Op is a template argument, so each operation becomes a callback of its own with the plain
// signature that guarded needs.
template <double (*Op)(double)> void f_math(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultNumber(c, Op(real(a[0])));
}

double sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}
double floorOf(double v) {
    return std::floor(v);
}
double ceilOf(double v) {
    return std::ceil(v);
}
double squareRoot(double v) {
    // Tested first because std::sqrt gives NaN for a negative number, and resultNumber would turn
    // that into NULL without an error.
    if (v < 0) raiseOra(ora::argumentOutOfRange, numberToText(v));
    return std::sqrt(v);
}

void f_abs(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const Number n = number(a[0]);
    if (const qint64* i = std::get_if<qint64>(&n)) return sqlite3_result_int64(c, *i < 0 ? -*i : *i);
    resultNumber(c, std::fabs(std::get<double>(n)));
}

void f_power(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    // A power with no real result, such as -8 to 0.5, is NaN and so comes back as NULL.
    resultNumber(c, std::pow(real(a[0]), real(a[1])));
}

void f_round(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    // Clamped while still 64 bits wide, so that a huge argument cannot wrap in the cast to int.
    const int places = argc > 1 ? static_cast<int>(std::clamp<qint64>(integer(a[1]), -126, 126)) : 0;
    const Number n = number(a[0]);
    // An integer has no decimals to round, but negative places still change it: 1234 with -2
    // becomes 1200.
    if (std::holds_alternative<qint64>(n) && places >= 0) return resultNumber(c, n);
    resultNumber(c, roundHalfAway(real(a[0]), places));
}

void f_trunc(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const int places = argc > 1 ? static_cast<int>(std::clamp<qint64>(integer(a[1]), -126, 126)) : 0;
    const Number n = number(a[0]);
    // The same shortcut as in f_round; with negative places 1299 and -2 give 1200, where f_round
    // gives 1300.
    if (std::holds_alternative<qint64>(n) && places >= 0) return resultNumber(c, n);
    resultNumber(c, truncTo(real(a[0]), places));
}

} // namespace

std::span<const BuiltinFunction> numberFunctions() {
    // TO_CHAR has several rows, told apart by When and the argument count. The array is static
    // because the returned span points into it.
    static const BuiltinFunction rows[] = {
        oracle("TO_NUMBER", 1, 3, When::Any, "t", Result::Number, "ora_num", guarded<f_num>),
        oracle("TO_CHAR", 1, 1, When::Number, "x", Result::Varchar, "ora_numtext", guarded<f_numtext>),
        oracle("TO_CHAR", 1, 1, When::Other, "x", Result::Varchar, "ora_anytext", guarded<f_numtext>),
        oracle("TO_CHAR", 2, 3, When::NotDate, "nt", Result::Varchar, "ora_tochar_num",
               guarded<f_tochar_num>),
        oracle("ABS", 1, 1, When::Any, "n", Result::Number, "ora_abs", guarded<f_abs>),
        oracle("SIGN", 1, 1, When::Any, "n", Result::Number, "ora_sign", guarded<f_math<sign>>),
        oracle("FLOOR", 1, 1, When::Any, "n", Result::Number, "ora_floor", guarded<f_math<floorOf>>),
        oracle("CEIL", 1, 1, When::Any, "n", Result::Number, "ora_ceil", guarded<f_math<ceilOf>>),
        oracle("SQRT", 1, 1, When::Any, "n", Result::Number, "ora_sqrt", guarded<f_math<squareRoot>>),
        oracle("MOD", 2, 2, When::Any, "nn", Result::Number, "ora_mod", guarded<f_mod>),
        oracle("POWER", 2, 2, When::Any, "nn", Result::Number, "ora_power", guarded<f_power>),
        oracle("ROUND", 1, 2, When::NotDate, "nn", Result::Number, "ora_round", guarded<f_round>),
        oracle("TRUNC", 1, 2, When::NotDate, "nn", Result::Number, "ora_trunc", guarded<f_trunc>),
        helper("ora_div", 2, 2, guarded<f_div>),
    };
    return rows;
}

} // namespace zu::db::embedded::builtin
