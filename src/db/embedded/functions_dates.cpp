/*
 * Implements date functions as SQLite callbacks and lists the rows that tie them to Oracle names.
 * A callback with arguments first answers NULL for a NULL among those it uses, then reads them,
 * computes on QDateTime and writes the result. TRUNC and ROUND share truncDate. Computed dates are
 * built in UTC, where no daylight saving change can make a midnight or an hour invalid.
 */
#include "db/embedded/functions_p.h"

// Dates: conversions, date arithmetic, rounding to a unit, months.
namespace zu::db::embedded::builtin {

namespace {

// The output mask has no time part, so 2024-03-05 14:30:00 becomes 05.03.2024 and the time is lost
// in the text.
void f_datetext(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    resultText(c, formatDate(date(a[0]), QString::fromUtf16(kDefaultDateOutputMask)));
}

void f_tochar_date(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultText(c, formatDate(date(a[0]), text(a[1])));
}

void f_todate(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    // argc is tested first because the function is registered for one and for two arguments, and
    // a[1] exists only in the second case.
    if (argc > 1 && isNull(a[1])) return sqlite3_result_null(c);
    const QString t = anyText(a[0]);
    if (argc == 1) {
        // The stored form is tried before the implicit mask, so a date that reaches this call as
        // stored text converts too; other text must fit DD.MM.YYYY HH24:MI:SS.
        if (auto d = parseIso(t)) return resultDate(c, *d);
        return resultDate(c, parseDate(t, QString::fromUtf16(kDefaultDateMask)));
    }
    resultDate(c, parseDate(t, text(a[1])));
}

// Reads the local clock on each call, so its result must not be treated as constant for given
// arguments.
void f_sysdate(sqlite3_context* c, int, sqlite3_value**) {
    resultDate(c, QDateTime::currentDateTime());
}

// The number of days may have a fraction: 0.5 adds twelve hours.
void f_date_add(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultDate(c, addDays(date(a[0]), real(a[1])));
}

void f_date_diff(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    resultNumber(c, daysBetween(date(a[0]), date(a[1])));
}

// Cuts a date down to the start of the unit, whose name may be in any case. An empty unit means
// the day, which is how callers pass a missing argument.
QDateTime truncDate(const QDateTime& d, const QString& fmtIn) {
    const QString fmt = fmtIn.toUpper();
    const QDate day = d.date();
    if (fmt.isEmpty() || fmt == u"DD" || fmt == u"DDD" || fmt == u"J")
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    if (fmt == u"MM" || fmt == u"MON" || fmt == u"MONTH" || fmt == u"RM")
        return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::UTC);
    if (fmt == u"YYYY" || fmt == u"YEAR" || fmt == u"YY" || fmt == u"Y" || fmt == u"SYYYY" || fmt == u"RRRR")
        return QDateTime(QDate(day.year(), 1, 1), QTime(0, 0), Qt::UTC);
    // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7, so
    // July.
    if (fmt == u"Q")
        return QDateTime(QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0), Qt::UTC);
    // HH12 also keeps the hour of the 24-hour clock: 15:40 becomes 15:00.
    if (fmt == u"HH" || fmt == u"HH24" || fmt == u"HH12")
        return QDateTime(day, QTime(d.time().hour(), 0), Qt::UTC);
    if (fmt == u"MI") return QDateTime(day, QTime(d.time().hour(), d.time().minute()), Qt::UTC);
    // Weeks start on Sunday. Qt numbers Monday 1 to Sunday 7, so the remainder is the number of
    // days to go back: Wednesday 2024-05-15 goes back 3 days to 2024-05-12, and a Sunday stays.
    if (fmt == u"D" || fmt == u"DY" || fmt == u"DAY")
        return QDateTime(day.addDays(-(day.dayOfWeek() % 7)), QTime(0, 0), Qt::UTC);
    raiseOra(ora::tooManyPrecisionSpecifiers);
}

void f_trunc_date(sqlite3_context* c, int argc, sqlite3_value** a) {
    // An explicit NULL unit gives NULL, while an omitted one truncates to the day.
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    resultDate(c, truncDate(date(a[0]), argc > 1 ? text(a[1]) : QString()));
}

void f_round_date(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QDateTime d = date(a[0]);
    const QString fmt = argc > 1 ? text(a[1]).toUpper() : QString();
    // From noon on, the day counts as the next one: 2024-12-31 12:00:00 gives 2025-01-01, and
    // 11:59:59 stays on the 31st.
    if (fmt.isEmpty() || fmt == u"DD")
        return resultDate(c, truncDate(d.time().hour() >= 12 ? d.addDays(1) : d, QString()));
    resultDate(c, truncDate(d, fmt));
}

void f_add_months(sqlite3_context* c, int, sqlite3_value** a) {
    if (anyNull(2, a)) return sqlite3_result_null(c);
    const QDateTime d = date(a[0]);
    // The clamp makes the narrowing to int lossless; 120000 months are 10000 years, more than the
    // span of years 1 to 9999.
    const int months = static_cast<int>(std::clamp<qint64>(integer(a[1]), -120000, 120000));
    QDate day = d.date().addMonths(months);
    // addMonths already shortens a day the target month lacks. This line covers the other
    // direction: the last day of a month stays the last, so 2024-02-29 plus one month is
    // 2024-03-31, not 03-29.
    if (d.date().day() == d.date().daysInMonth()) day = QDate(day.year(), day.month(), day.daysInMonth());
    resultDate(c, QDateTime(day, d.time(), Qt::UTC));
}

// Moves only the day; the time of day is kept.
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
    // Equal days, or two month ends such as 31 March and 29 February 2024, give a whole number
    // whatever the times of day.
    if (x.date().day() == y.date().day() || bothLast) return resultNumber(c, months);
    // The remainder counts in months of 31 days and may be negative. From 2024-02-01 00:00 to
    // 2024-03-16 12:00 it is 15.5 days, so 1 + 15.5 / 31 = 1.5.
    const double secs = (x.date().day() - y.date().day()) * 86400.0 + y.time().secsTo(x.time());
    resultNumber(c, months + secs / (31.0 * 86400.0));
}

} // namespace

std::span<const BuiltinFunction> dateFunctions() {
    // The When::Date rows cover only calls whose first argument is a date; rows of the same name
    // in other areas must cover the remaining types without overlap, or building the table throws.
    // A third argument is accepted but not passed, so the callbacks see two at most.
    static const BuiltinFunction rows[] = {
        oracle("TO_CHAR", 1, 1, When::Date, "x", Result::Varchar, "ora_datetext", guarded<f_datetext>),
        oracle("TO_CHAR", 2, 3, When::Date, "xt", Result::Varchar, "ora_tochar_date", guarded<f_tochar_date>),
        oracle("TO_DATE", 1, 1, When::Date, "x", Result::Date, nullptr, nullptr),
        oracle("TO_DATE", 1, 1, When::NotDate, "t", Result::Date, "ora_todate", guarded<f_todate>),
        oracle("TO_DATE", 2, 3, When::Any, "tt", Result::Date, "ora_todate", guarded<f_todate>),
        oracle("ROUND", 1, 2, When::Date, "xt", Result::Date, "ora_round_date", guarded<f_round_date>),
        oracle("TRUNC", 1, 2, When::Date, "xt", Result::Date, "ora_trunc_date", guarded<f_trunc_date>),
        oracle("ADD_MONTHS", 2, 2, When::Any, "dn", Result::Date, "ora_add_months", guarded<f_add_months>),
        oracle("LAST_DAY", 1, 1, When::Any, "d", Result::Date, "ora_last_day", guarded<f_last_day>),
        oracle("MONTHS_BETWEEN", 2, 2, When::Any, "dd", Result::Number, "ora_months_between",
               guarded<f_months_between>),
        helper("ora_sysdate", 0, 0, guarded<f_sysdate>, false),
        helper("ora_date_add", 2, 2, guarded<f_date_add>),
        helper("ora_date_diff", 2, 2, guarded<f_date_diff>),
    };
    return rows;
}

} // namespace zu::db::embedded::builtin
