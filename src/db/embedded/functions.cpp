#include "db/embedded/formats.h"
#include "db/embedded/natives.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

// The Oracle functions as SQLite functions (ora_*). Each converts its arguments as Oracle would and
// reports Oracle's errors as "ORA-nnnnn: ..." texts, which the session turns back into EOracleError.
namespace zu::db::embedded {

namespace {

QString text(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

bool isNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// A number argument: numbers as they are, text converted (ORA-01722 when it is not a number).
Number number(sqlite3_value* v) {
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

double real(sqlite3_value* v) {
    const Number n = number(v);
    if (const qint64* i = std::get_if<qint64>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
}

qint64 integer(sqlite3_value* v) {
    const Number n = number(v);
    if (const qint64* i = std::get_if<qint64>(&n)) return *i;
    return toInt64(std::get<double>(n));
}

QDateTime date(sqlite3_value* v) {
    const QString t = text(v);
    if (auto d = parseIso(t)) return *d;
    return parseDate(t, QString::fromUtf16(kDefaultDateMask));
}

// Text of any argument as Oracle converts it implicitly.
QString anyText(sqlite3_value* v) {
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

void resultText(sqlite3_context* ctx, const QString& t) {
    if (t.isEmpty()) {
        sqlite3_result_null(ctx); // Oracle's empty string is NULL
        return;
    }
    const QByteArray u = t.toUtf8();
    sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double v) {
    if (std::isnan(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (v == std::floor(v) && std::fabs(v) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<qint64>(v));
    else
        sqlite3_result_double(ctx, v);
}

void resultNumber(sqlite3_context* ctx, const Number& n) {
    if (const qint64* i = std::get_if<qint64>(&n))
        sqlite3_result_int64(ctx, *i);
    else
        resultNumber(ctx, std::get<double>(n));
}

void resultDate(sqlite3_context* ctx, const QDateTime& d) {
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    if (d.date().year() < 1 || d.date().year() > 9999) raiseOra(ora::yearOutOfRange);
    resultText(ctx, isoDate(d));
}

void resultValue(sqlite3_context* ctx, const Value& v) {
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

Value valueOf(sqlite3_value* v) {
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

EmbeddedSession& session(sqlite3_context* ctx) {
    return *static_cast<EmbeddedSession*>(sqlite3_user_data(ctx));
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

template <Fn F> void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    try {
        F(ctx, argc, argv);
    } catch (const zu::Error& e) {
        const QByteArray m = e.message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) return true;
    return false;
}

// --------------------------------------------------------------------------- conversions

void f_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultNumber(c, number(a[0]));
}

void f_numtext(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, anyText(a[0]));
}

void f_datetext(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, formatDate(date(a[0]), QString::fromUtf16(kDefaultDateOutputMask)));
}

void f_tochar_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (isNull(a[1])) return sqlite3_result_null(c);
    resultText(c, formatNumber(real(a[0]), text(a[1])));
}

void f_tochar_date(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultText(c, formatDate(date(a[0]), text(a[1])));
}

void f_todate(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (argc > 1 && isNull(a[1])) return sqlite3_result_null(c);
    const QString t = anyText(a[0]);
    if (argc == 1) {
        if (auto d = parseIso(t)) return resultDate(c, *d);
        return resultDate(c, parseDate(t, QString::fromUtf16(kDefaultDateMask)));
    }
    resultDate(c, parseDate(t, text(a[1])));
}

void f_sysdate(sqlite3_context* c, int, sqlite3_value**) {
    resultDate(c, QDateTime::currentDateTime());
}

void f_user(sqlite3_context* c, int, sqlite3_value**) {
    resultText(c, session(c).user());
}

// --------------------------------------------------------------------------- arithmetic

void f_div(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    const Number x = number(a[0]), y = number(a[1]);
    const qint64* xi = std::get_if<qint64>(&x);
    const qint64* yi = std::get_if<qint64>(&y);
    if (yi && *yi == 0) raiseOra(ora::divisorIsZero);
    if (xi && yi && *xi % *yi == 0) return sqlite3_result_int64(c, *xi / *yi);
    const double d = real(a[1]);
    if (d == 0) raiseOra(ora::divisorIsZero);
    resultNumber(c, real(a[0]) / d);
}

void f_date_add(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultDate(c, addDays(date(a[0]), real(a[1])));
}

void f_date_diff(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultNumber(c, daysBetween(date(a[0]), date(a[1])));
}

void f_mod(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const Number x = number(a[0]), y = number(a[1]);
    if (std::holds_alternative<qint64>(x) && std::holds_alternative<qint64>(y)) {
        const qint64 d = std::get<qint64>(y);
        return sqlite3_result_int64(c, d == 0 ? std::get<qint64>(x) : std::get<qint64>(x) % d);
    }
    const double d = real(a[1]);
    resultNumber(c, d == 0 ? real(a[0]) : std::fmod(real(a[0]), d));
}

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
    resultNumber(c, std::pow(real(a[0]), real(a[1])));
}

void f_round(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const int places = argc > 1 ? static_cast<int>(std::clamp<qint64>(integer(a[1]), -126, 126)) : 0;
    const Number n = number(a[0]);
    if (std::holds_alternative<qint64>(n) && places >= 0) return resultNumber(c, n);
    resultNumber(c, roundHalfAway(real(a[0]), places));
}

void f_trunc(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const int places = argc > 1 ? static_cast<int>(std::clamp<qint64>(integer(a[1]), -126, 126)) : 0;
    const Number n = number(a[0]);
    if (std::holds_alternative<qint64>(n) && places >= 0) return resultNumber(c, n);
    resultNumber(c, truncTo(real(a[0]), places));
}

QDateTime truncDate(const QDateTime& d, const QString& fmtIn) {
    const QString fmt = fmtIn.toUpper();
    const QDate day = d.date();
    if (fmt.isEmpty() || fmt == u"DD" || fmt == u"DDD" || fmt == u"J")
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    if (fmt == u"MM" || fmt == u"MON" || fmt == u"MONTH" || fmt == u"RM")
        return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::UTC);
    if (fmt == u"YYYY" || fmt == u"YEAR" || fmt == u"YY" || fmt == u"Y" || fmt == u"SYYYY" || fmt == u"RRRR")
        return QDateTime(QDate(day.year(), 1, 1), QTime(0, 0), Qt::UTC);
    if (fmt == u"Q")
        return QDateTime(QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0), Qt::UTC);
    if (fmt == u"HH" || fmt == u"HH24" || fmt == u"HH12")
        return QDateTime(day, QTime(d.time().hour(), 0), Qt::UTC);
    if (fmt == u"MI") return QDateTime(day, QTime(d.time().hour(), d.time().minute()), Qt::UTC);
    if (fmt == u"D" || fmt == u"DY" || fmt == u"DAY")
        return QDateTime(day.addDays(-(day.dayOfWeek() % 7)), QTime(0, 0), Qt::UTC);
    raiseOra(ora::tooManyPrecisionSpecifiers);
}

void f_trunc_date(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    resultDate(c, truncDate(date(a[0]), argc > 1 ? text(a[1]) : QString()));
}

void f_round_date(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QDateTime d = date(a[0]);
    const QString fmt = argc > 1 ? text(a[1]).toUpper() : QString();
    if (fmt.isEmpty() || fmt == u"DD")
        return resultDate(c, truncDate(d.time().hour() >= 12 ? d.addDays(1) : d, QString()));
    resultDate(c, truncDate(d, fmt));
}

// --------------------------------------------------------------------------- text

void f_concat(sqlite3_context* c, int argc, sqlite3_value** a) {
    QString out;
    for (int i = 0; i < argc; ++i)
        if (!isNull(a[i])) out += anyText(a[i]);
    resultText(c, out);
}

// Oracle's LIKE: case-sensitive, % and _, an optional escape character.
bool likeMatch(QStringView s, QStringView p, QChar escape) {
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            QChar pc = p[pi];
            if (!escape.isNull() && pc == escape) {
                if (pi + 1 >= p.size()) raiseOra(ora::badEscapeSequence);
                if (s[si] == p[pi + 1]) {
                    ++si;
                    pi += 2;
                    continue;
                }
            } else if (pc == u'%') {
                starP = ++pi;
                starS = si;
                continue;
            } else if (pc == u'_' || pc == s[si]) {
                ++si;
                ++pi;
                continue;
            }
        }
        if (starP < 0) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

void f_like(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    QChar escape;
    if (argc > 2) {
        const QString e = text(a[2]);
        if (e.size() != 1) raiseOra(ora::badEscapeCharacter);
        escape = e.front();
    }
    sqlite3_result_int(c, likeMatch(anyText(a[0]), anyText(a[1]), escape) ? 1 : 0);
}

void f_substr(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    qint64 pos = integer(a[1]);
    if (pos == 0) pos = 1;
    if (pos < 0) pos = s.size() + pos + 1;
    if (pos < 1 || pos > s.size()) return sqlite3_result_null(c);
    qint64 len = s.size() - pos + 1;
    if (argc > 2) {
        const double l = real(a[2]);
        if (l < 1) return sqlite3_result_null(c);
        len = std::min<qint64>(len, toInt64(l));
    }
    resultText(c, s.mid(pos - 1, len));
}

void f_instr(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    const QString t = anyText(a[1]);
    const qint64 pos = argc > 2 ? integer(a[2]) : 1;
    const qint64 occurrence = argc > 3 ? integer(a[3]) : 1;
    if (pos == 0 || occurrence < 1) raiseOra(ora::argumentOutOfRange, pos == 0 ? pos : occurrence);
    qint64 found = 0;
    if (pos > 0) {
        qsizetype from = pos - 1;
        for (qint64 n = 0; n < occurrence; ++n) {
            const qsizetype i = s.indexOf(t, from);
            if (i < 0) return sqlite3_result_int64(c, 0);
            found = i + 1;
            from = i + 1;
        }
    } else {
        qsizetype from = s.size() + pos;
        for (qint64 n = 0; n < occurrence; ++n) {
            const qsizetype i = from < 0 ? -1 : s.lastIndexOf(t, from);
            if (i < 0) return sqlite3_result_int64(c, 0);
            found = i + 1;
            from = i - 1;
        }
    }
    sqlite3_result_int64(c, found);
}

void f_upper(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, anyText(a[0]).toUpper());
}

void f_lower(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, anyText(a[0]).toLower());
}

void f_initcap(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = anyText(a[0]).toLower();
    bool start = true;
    for (QChar& ch : s) {
        if (ch.isLetterOrNumber()) {
            if (start) ch = ch.toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    resultText(c, s);
}

void f_length(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    sqlite3_result_int64(c, s.size());
}

template <int Side> // 1 left, 2 right, 3 both
void f_trim(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    QString s = anyText(a[0]);
    const QString set = argc > 1 ? anyText(a[1]) : QStringLiteral(" ");
    if (Side & 1) {
        qsizetype i = 0;
        while (i < s.size() && set.contains(s[i]))
            ++i;
        s.remove(0, i);
    }
    if (Side & 2) {
        qsizetype i = s.size();
        while (i > 0 && set.contains(s[i - 1]))
            --i;
        s.truncate(i);
    }
    resultText(c, s);
}

template <bool Left> void f_pad(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    // SQL strings end at 4000 characters in Oracle; LPAD/RPAD give no more.
    const qint64 n = std::min<qint64>(integer(a[1]), 4000);
    const QString pad = argc > 2 ? anyText(a[2]) : QStringLiteral(" ");
    if (n < 1) return sqlite3_result_null(c);
    if (s.size() >= n) return resultText(c, s.left(n));
    QString fill;
    while (fill.size() < n - s.size())
        fill += pad;
    fill.truncate(n - s.size());
    resultText(c, Left ? fill + s : s + fill);
}

void f_replace(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = anyText(a[0]);
    if (isNull(a[1])) return resultText(c, s);
    const QString what = anyText(a[1]);
    const QString with = argc > 2 && !isNull(a[2]) ? anyText(a[2]) : QString();
    resultText(c, s.replace(what, with));
}

void f_rawtohex(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB) return resultText(c, anyText(a[0]));
    resultText(c, QString::fromLatin1(anyText(a[0]).toUtf8().toHex().toUpper()));
}

void f_hextoraw(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QByteArray b = QByteArray::fromHex(anyText(a[0]).toLatin1());
    sqlite3_result_blob(c, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

void f_chr(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, QString(QChar(static_cast<char16_t>(integer(a[0]) & 0xffff))));
}

void f_ascii(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    if (s.isEmpty()) return sqlite3_result_null(c);
    sqlite3_result_int64(c, s.front().unicode());
}

void f_add_months(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const QDateTime d = date(a[0]);
    const int months = static_cast<int>(std::clamp<qint64>(integer(a[1]), -120000, 120000));
    QDate day = d.date().addMonths(months);
    if (d.date().day() == d.date().daysInMonth()) day = QDate(day.year(), day.month(), day.daysInMonth());
    resultDate(c, QDateTime(day, d.time(), Qt::UTC));
}

void f_last_day(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QDateTime d = date(a[0]);
    resultDate(
        c, QDateTime(QDate(d.date().year(), d.date().month(), d.date().daysInMonth()), d.time(), Qt::UTC));
}

void f_months_between(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const QDateTime x = date(a[0]), y = date(a[1]);
    const int months = (x.date().year() - y.date().year()) * 12 + x.date().month() - y.date().month();
    const bool bothLast =
        x.date().day() == x.date().daysInMonth() && y.date().day() == y.date().daysInMonth();
    if (x.date().day() == y.date().day() || bothLast) return resultNumber(c, months);
    const double secs = (x.date().day() - y.date().day()) * 86400.0 + y.time().secsTo(x.time());
    resultNumber(c, months + secs / (31.0 * 86400.0));
}

// --------------------------------------------------------------------------- rowids

void f_rowid(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const qint64 object = sqlite3_value_int64(a[0]);
    const qint64 rowid = sqlite3_value_int64(a[1]);
    resultText(c, rowidText(object, rowid));
}

void f_rowid_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const auto r = parseRowid(anyText(a[0]));
    if (!r) raiseOra(ora::invalidRowid);
    if (r->first != sqlite3_value_int64(a[1])) return sqlite3_result_null(c);
    sqlite3_result_int64(c, r->second);
}

// --------------------------------------------------------------------------- storing into columns

double powerOfTen(int n) {
    static const auto table = [] {
        std::array<double, 128> t{};
        double v = 1;
        for (double& x : t) {
            x = v;
            v *= 10;
        }
        return t;
    }();
    return n >= 0 && n < static_cast<int>(table.size()) ? table[static_cast<size_t>(n)] : std::pow(10.0, n);
}

// Into NUMBER(p,s): rounded to s decimals, ORA-01438 when the integer part has more than p - s digits.
void f_store_num(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int precision = sqlite3_value_int(a[1]);
    const int scale = sqlite3_value_int(a[2]);
    const int intDigits = precision >= 0 ? precision - std::max(scale, 0) : -1;
    auto tooLarge = [&](double v) { return intDigits >= 0 && std::fabs(v) >= powerOfTen(intDigits); };
    const int type = sqlite3_value_type(a[0]);
    if (type == SQLITE_INTEGER) {
        if (tooLarge(static_cast<double>(sqlite3_value_int64(a[0]))))
            raiseOra(ora::valueTooLargeForPrecision);
        return sqlite3_result_value(c, a[0]);
    }
    Number n = number(a[0]);
    if (const qint64* i = std::get_if<qint64>(&n)) {
        if (tooLarge(static_cast<double>(*i))) raiseOra(ora::valueTooLargeForPrecision);
        return sqlite3_result_int64(c, *i);
    }
    double v = std::get<double>(n);
    if (scale >= 0) {
        // Most values already have no more decimals than the column: keep them as they are.
        const double scaled = v * powerOfTen(scale);
        if (std::fabs(scaled - std::nearbyint(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled)))
            v = roundHalfAway(v, scale);
    }
    if (tooLarge(v)) raiseOra(ora::valueTooLargeForPrecision);
    resultNumber(c, v);
}

// Into VARCHAR2(n) or CHAR(n): ORA-12899 when longer than n characters; CHAR values padded with blanks.
void f_store_text(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int max = sqlite3_value_int(a[1]);
    const bool isChar = sqlite3_value_int(a[2]) != 0;
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && !isChar) {
        const auto* p = sqlite3_value_text(a[0]);
        const int bytes = sqlite3_value_bytes(a[0]);
        int chars = bytes;
        if (max > 0 && bytes > max) {
            chars = 0;
            for (int i = 0; i < bytes; ++i)
                chars += (p[i] & 0xC0) != 0x80 ? 1 : 0;
        }
        if (max <= 0 || chars <= max) return sqlite3_result_value(c, a[0]);
    }
    QString s = anyText(a[0]);
    if (max > 0 && s.size() > max) {
        if (isChar) {
            qsizetype end = s.size();
            while (end > max && s[end - 1] == u' ')
                --end;
            s.truncate(end);
        }
        if (s.size() > max) raiseOra(ora::valueTooLargeForColumn, text(a[3]), s.size(), max);
    }
    if (isChar && s.size() < max) s = s.leftJustified(max);
    if (s.isEmpty()) {
        // empty_clob(): an empty LOB is not NULL.
        sqlite3_result_text(c, "", 0, SQLITE_STATIC);
        return;
    }
    resultText(c, s);
}

void f_store_raw(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB) return sqlite3_result_value(c, a[0]);
    const QString t = anyText(a[0]);
    const QByteArray b = QByteArray::fromHex(t.toLatin1());
    if (b.toHex().toUpper() != t.toUpper().toLatin1() && t.size() % 2 == 0) raiseOra(ora::invalidHexNumber);
    sqlite3_result_blob(c, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// --------------------------------------------------------------------------- server routines and sequences

void f_call(sqlite3_context* c, int argc, sqlite3_value** a) {
    const int index = sqlite3_value_int(a[0]);
    const QString owner = text(a[1]);
    const NativeRoutine& r = nativeRoutines().at(static_cast<size_t>(index));
    std::vector<Value> args(r.params.size());
    for (int i = 2; i < argc; ++i)
        args[static_cast<size_t>(i - 2)] = valueOf(a[i]);
    resultValue(c, r.run(session(c), owner, args));
}

void f_nextval(sqlite3_context* c, int, sqlite3_value** a) {
    EmbeddedSession& s = session(c);
    const QString owner = text(a[0]), name = text(a[1]);
    Stmt q(s.db(),
           "SELECT q.object_id, q.last_number, q.increment_by, q.min_value, q.max_value, q.cycle_flag "
           "FROM zdb_sequences q JOIN zdb_objects o ON o.object_id = q.object_id "
           "WHERE o.owner = ? AND o.object_name = ?");
    q.bind(1, owner).bind(2, name);
    if (!q.step()) raiseOra(ora::sequenceDoesNotExist);
    const qint64 id = q.int64(0), increment = q.int64(2);
    qint64 next = q.int64(1) + increment;
    const bool hasMax = !q.isNull(4), hasMin = !q.isNull(3);
    if ((increment > 0 && hasMax && next > q.int64(4)) || (increment < 0 && hasMin && next < q.int64(3))) {
        if (q.text(5) != u"Y") raiseOra(ora::sequenceExhausted, name);
        next = increment > 0 ? (hasMin ? q.int64(3) : 1) : q.int64(4);
    }
    Stmt u(s.db(), "UPDATE zdb_sequences SET last_number = ? WHERE object_id = ?");
    u.bind(1, next).bind(2, id).exec();
    s.currvals.insert(owner + u'.' + name, next);
    sqlite3_result_int64(c, next);
}

void f_currval(sqlite3_context* c, int, sqlite3_value** a) {
    EmbeddedSession& s = session(c);
    const QString key = text(a[0]) + u'.' + text(a[1]);
    auto it = s.currvals.find(key);
    if (it == s.currvals.end()) raiseOra(ora::currvalNotDefined, text(a[1]));
    sqlite3_result_int64(c, *it);
}

struct Def {
    const char* name;
    int args; // -1: any number
    Fn fn;
    bool deterministic;
};

} // namespace

void registerFunctions(sqlite3* db, EmbeddedSession* session) {
    static const Def defs[] = {
        {"ora_num", 1, guarded<f_num>, true},
        {"ora_numtext", 1, guarded<f_numtext>, true},
        {"ora_anytext", 1, guarded<f_numtext>, true},
        {"ora_datetext", 1, guarded<f_datetext>, true},
        {"ora_tochar_num", 2, guarded<f_tochar_num>, true},
        {"ora_tochar_date", 2, guarded<f_tochar_date>, true},
        {"ora_todate", 1, guarded<f_todate>, true},
        {"ora_todate", 2, guarded<f_todate>, true},
        {"ora_sysdate", 0, guarded<f_sysdate>, false},
        {"ora_user", 0, guarded<f_user>, false},
        {"ora_div", 2, guarded<f_div>, true},
        {"ora_date_add", 2, guarded<f_date_add>, true},
        {"ora_date_diff", 2, guarded<f_date_diff>, true},
        {"ora_mod", 2, guarded<f_mod>, true},
        {"ora_abs", 1, guarded<f_abs>, true},
        {"ora_sign", 1, guarded<f_math<sign>>, true},
        {"ora_floor", 1, guarded<f_math<floorOf>>, true},
        {"ora_ceil", 1, guarded<f_math<ceilOf>>, true},
        {"ora_sqrt", 1, guarded<f_math<squareRoot>>, true},
        {"ora_power", 2, guarded<f_power>, true},
        {"ora_round", 1, guarded<f_round>, true},
        {"ora_round", 2, guarded<f_round>, true},
        {"ora_trunc", 1, guarded<f_trunc>, true},
        {"ora_trunc", 2, guarded<f_trunc>, true},
        {"ora_trunc_date", 1, guarded<f_trunc_date>, true},
        {"ora_trunc_date", 2, guarded<f_trunc_date>, true},
        {"ora_round_date", 1, guarded<f_round_date>, true},
        {"ora_round_date", 2, guarded<f_round_date>, true},
        {"ora_concat", -1, guarded<f_concat>, true},
        {"ora_like", 2, guarded<f_like>, true},
        {"ora_like", 3, guarded<f_like>, true},
        {"ora_substr", 2, guarded<f_substr>, true},
        {"ora_substr", 3, guarded<f_substr>, true},
        {"ora_instr", -1, guarded<f_instr>, true},
        {"ora_upper", 1, guarded<f_upper>, true},
        {"ora_lower", 1, guarded<f_lower>, true},
        {"ora_initcap", 1, guarded<f_initcap>, true},
        {"ora_length", 1, guarded<f_length>, true},
        {"ora_trim", 1, guarded<f_trim<3>>, true},
        {"ora_ltrim", -1, guarded<f_trim<1>>, true},
        {"ora_rtrim", -1, guarded<f_trim<2>>, true},
        {"ora_lpad", -1, guarded<f_pad<true>>, true},
        {"ora_rpad", -1, guarded<f_pad<false>>, true},
        {"ora_replace", -1, guarded<f_replace>, true},
        {"ora_rawtohex", 1, guarded<f_rawtohex>, true},
        {"ora_hextoraw", 1, guarded<f_hextoraw>, true},
        {"ora_chr", 1, guarded<f_chr>, true},
        {"ora_ascii", 1, guarded<f_ascii>, true},
        {"ora_add_months", 2, guarded<f_add_months>, true},
        {"ora_last_day", 1, guarded<f_last_day>, true},
        {"ora_months_between", 2, guarded<f_months_between>, true},
        {"ora_rowid", 2, guarded<f_rowid>, true},
        {"ora_rowid_num", 2, guarded<f_rowid_num>, true},
        {"ora_store_num", 4, guarded<f_store_num>, true},
        {"ora_store_text", 4, guarded<f_store_text>, true},
        {"ora_store_raw", 1, guarded<f_store_raw>, true},
        {"ora_call", -1, guarded<f_call>, false},
        {"ora_nextval", 2, guarded<f_nextval>, false},
        {"ora_currval", 2, guarded<f_currval>, false},
    };
    for (const Def& d : defs) {
        const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, d.name, d.args, flags, session, d.fn, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw zu::Error(sqliteError(db));
    }
}

} // namespace zu::db::embedded
