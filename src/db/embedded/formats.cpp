/*
 * Converts dates, numbers and rowids to text and back in the manner of Oracle. Date masks are
 * first split into elements, which formatDate prints one by one and parseDate matches against the
 * input from left to right. Stored dates use a fixed 19-character form with its own fast reader
 * and writer, and parsed dates are in UTC so that no daylight saving rule shifts them. Numbers
 * pass through a 15-digit decimal form before rounding and printing, which hides binary noise. Bad
 * masks and values raise Oracle errors, while the parsers returning an optional report bad text as
 * empty.
 */
#include "db/embedded/formats.h"

#include "db/embedded/oraerrors.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zu::db::embedded {

namespace {

const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Starts with Sunday because the index is dayOfWeek() % 7: Qt counts Monday as 1 and Sunday as 7,
// so Sunday becomes 0 and Saturday 6.
const char* const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// One element of a date mask.
struct DateElement {
    QString code;    // upper case: DD, MM, YYYY, HH24, MON, ... ; "" for literal text
    QString literal; // punctuation or quoted text
    QString written; // as written, for the letter case of names
};

std::vector<DateElement> dateElements(const QString& mask) {
    // The first code that matches wins, so a longer code must stand before its own prefixes. With
    // HH ahead of HH24, the mask HH24MI would leave 24 behind, which matches no code and raises an
    // error.
    static const char* const codes[] = {
        "SYYYY", "YYYY", "RRRR", "MONTH", "SSSSS", "HH24", "HH12", "A.M.", "P.M.", "YYY", "DDD", "MON",
        "DAY",   "SCC",  "YY",   "RR",    "MM",    "DD",   "DY",   "HH",   "MI",   "SS",  "AM",  "PM",
        "FM",    "FX",   "CC",   "WW",    "IW",    "Y",    "D",    "J",    "Q",    "W"};
    std::vector<DateElement> out;
    const QString upper = mask.toUpper();
    qsizetype i = 0;
    while (i < mask.size()) {
        const QChar c = mask[i];
        // Text in double quotes is taken literally, so letters in it are not read as codes. A
        // quote without its partner makes the mask invalid.
        if (c == u'"') {
            const qsizetype close = mask.indexOf(u'"', i + 1);
            if (close < 0) raiseOra(ora::dateFormatNotRecognized);
            out.push_back({QString(), mask.mid(i + 1, close - i - 1), QString()});
            i = close + 1;
            continue;
        }
        if (!c.isLetterOrNumber()) {
            out.push_back({QString(), QString(c), QString()});
            ++i;
            continue;
        }
        bool matched = false;
        for (const char* code : codes) {
            const QLatin1String k(code);
            // Matching uses the upper-case copy, while the element also keeps the original
            // spelling for cased.
            if (upper.mid(i, k.size()) == k) {
                out.push_back({QString(k), QString(), mask.mid(i, k.size())});
                i += k.size();
                matched = true;
                break;
            }
        }
        if (!matched) raiseOra(ora::dateFormatNotRecognized);
    }
    return out;
}

// Expects the name in upper case. Only the first two written letters count, so MOn still gives
// JAN.
QString cased(const QString& name, const QString& written) {
    // MON -> JAN, Mon -> Jan, mon -> jan.
    if (written.size() >= 2 && written[0].isUpper() && written[1].isLower())
        return name.left(1) + name.mid(1).toLower();
    if (!written.isEmpty() && written[0].isLower()) return name.toLower();
    return name;
}

// Without fill, as after FM, the number keeps its natural length: 7 at width 2 gives 07 with fill
// and 7 without. A number wider than the width is not cut.
QString pad(qint64 v, int width, bool fill) {
    return fill ? QStringLiteral("%1").arg(v, width, 10, QChar(u'0')) : QString::number(v);
}

} // namespace

// Writes exactly 19 characters without a terminating zero, so out needs room for 19. A date that
// does not fit the form returns false before anything is written.
bool isoDateUtf8(const QDateTime& d, char* out) {
    const QDate date = d.date();
    const QTime time = d.time();
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999) return false;
    // Every date a stored value or a view shows passes here: digits by hand, no formatting machinery.
    auto two = [out](int at, int v) {
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, date.year() / 100);
    two(2, date.year() % 100);
    out[4] = '-';
    two(5, date.month());
    out[7] = '-';
    two(8, date.day());
    out[10] = ' ';
    two(11, time.hour());
    out[13] = ':';
    two(14, time.minute());
    out[16] = ':';
    two(17, time.second());
    return true;
}

QString isoDate(const QDateTime& d) {
    char chars[19];
    if (isoDateUtf8(d, chars)) return QString::fromLatin1(chars, 19);
    // Reached only for dates the fast path refused. A year above 9999 prints all its digits, and
    // the longer text is then not accepted by parseIso.
    const QDate date = d.date();
    const QTime time = d.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(time.hour(), 2, 10, QChar(u'0'))
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.second(), 2, 10, QChar(u'0'));
}

namespace {

// Works on UTF-16 and on bytes alike, as it compares with ASCII characters only. The size test
// comes first because the separator tests and the digit loop index up to position 18.
template <typename Char> std::optional<QDateTime> parseIsoChars(const Char* t, qsizetype size) {
    if (size != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    int v[6] = {};
    // The start of each field in the fixed form; the year has four digits, the other five fields
    // have two.
    static constexpr int kAt[6] = {0, 5, 8, 11, 14, 17};
    for (int k = 0; k < 6; ++k) {
        for (int i = kAt[k], end = kAt[k] + (k == 0 ? 4 : 2); i < end; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v[k] = v[k] * 10 + static_cast<int>(t[i] - '0');
        }
    }
    // QDate and QTime check the ranges, so 2023-02-29 or an hour of 24 gives an empty result
    // instead of rolling over.
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseIso(QStringView t) {
    return parseIsoChars(t.utf16(), t.size());
}

std::optional<QDateTime> parseIsoUtf8(const char* text, qsizetype size) {
    return parseIsoChars(text, size);
}

// Prints the elements in mask order. For 5 March 2024 the mask DD MONTH YYYY gives 05, MARCH
// padded to nine characters, and 2024; with FM in front it gives 5 MARCH 2024. The date has to be
// valid, as the month name is looked up by month - 1.
QString formatDate(const QDateTime& d, const QString& mask) {
    const QDate date = d.date();
    const QTime time = d.time();
    QString out;
    // FM switches this over each time it occurs, so a second FM turns the padding on again.
    bool fill = true;
    for (const DateElement& e : dateElements(mask)) {
        const QString& k = e.code;
        if (k.isEmpty())
            out += e.literal;
        else if (k == u"FM")
            fill = !fill;
        else if (k == u"FX") {
        } else if (k == u"YYYY" || k == u"RRRR" || k == u"SYYYY")
            out += pad(date.year(), 4, fill);
        else if (k == u"YYY")
            out += pad(date.year() % 1000, 3, fill);
        else if (k == u"YY" || k == u"RR")
            out += pad(date.year() % 100, 2, fill);
        else if (k == u"Y")
            out += QString::number(date.year() % 10);
        else if (k == u"MM")
            out += pad(date.month(), 2, fill);
        else if (k == u"MON")
            out += cased(QString::fromLatin1(kMonths[date.month() - 1]).left(3), e.written);
        else if (k == u"MONTH") {
            // Nine is the length of SEPTEMBER, so full month names take the same width unless FM
            // is on.
            QString m = cased(QString::fromLatin1(kMonths[date.month() - 1]), e.written);
            out += fill ? m.leftJustified(9) : m;
        } else if (k == u"DD")
            out += pad(date.day(), 2, fill);
        else if (k == u"DDD")
            out += pad(date.dayOfYear(), 3, fill);
        else if (k == u"D")
            out += QString::number(date.dayOfWeek() % 7 + 1);
        else if (k == u"DY")
            out += cased(QString::fromLatin1(kDays[date.dayOfWeek() % 7]).left(3), e.written);
        else if (k == u"DAY") {
            QString n = cased(QString::fromLatin1(kDays[date.dayOfWeek() % 7]), e.written);
            out += fill ? n.leftJustified(9) : n;
        } else if (k == u"HH24")
            out += pad(time.hour(), 2, fill);
        else if (k == u"HH" || k == u"HH12") {
            // Midnight and noon both show as 12, and 13 shows as 1.
            const int h = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
            out += pad(h, 2, fill);
        } else if (k == u"MI")
            out += pad(time.minute(), 2, fill);
        else if (k == u"SS")
            out += pad(time.second(), 2, fill);
        else if (k == u"SSSSS")
            out += pad(time.msecsSinceStartOfDay() / 1000, 5, fill);
        else if (k == u"AM" || k == u"PM")
            out += cased(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"), e.written);
        else if (k == u"A.M." || k == u"P.M.")
            out += time.hour() < 12 ? QStringLiteral("A.M.") : QStringLiteral("P.M.");
        else if (k == u"J")
            out += QString::number(date.toJulianDay());
        else if (k == u"Q")
            out += QString::number((date.month() - 1) / 3 + 1);
        else if (k == u"CC" || k == u"SCC")
            out += pad((date.year() + 99) / 100, 2, fill);
        else if (k == u"WW")
            out += pad((date.dayOfYear() - 1) / 7 + 1, 2, fill);
        else if (k == u"IW")
            out += pad(date.weekNumber(), 2, fill);
        else if (k == u"W")
            out += QString::number((date.day() - 1) / 7 + 1);
        else
            raiseOra(ora::dateFormatNotRecognized);
    }
    return out;
}

// Walks mask and text together, collects the fields and checks them as a date at the end, because
// the fields may come in any order. Text that ends early is accepted: 2024 read with YYYY-MM-DD
// gives the first day of today's month in 2024.
QDateTime parseDate(const QString& text, const QString& mask, const QDate& today) {
    const std::vector<DateElement> elements = dateElements(mask);
    // Defaults for fields that are not given: the year and month of today, the first day of the
    // month, midnight.
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    int dayOfYear = -1, hour12 = -1;
    bool pm = false, ampm = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    // Takes at most maxDigits digits, so fields without separators still split: 20240305 with
    // YYYYMMDD gives 2024, 03 and 05. No digit at the position gives an empty result, which the
    // caller turns into an error.
    auto readDigits = [&](int maxDigits) -> std::optional<int> {
        skipBlanks();
        // A sign is not part of a date field.
        qsizetype j = i;
        while (j < n && j - i < maxDigits && text[j].isDigit())
            ++j;
        if (j == i) return std::nullopt;
        const int v = text.mid(i, j - i).toInt();
        i = j;
        return v;
    };
    for (const DateElement& e : elements) {
        const QString& k = e.code;
        if (k == u"FM" || k == u"FX") continue;
        skipBlanks();
        if (i >= n) break; // the rest of the mask takes its defaults
        if (k.isEmpty()) {
            // Punctuation matches any run of punctuation; a digit or letter means the separator was left out.
            if (!text[i].isLetterOrNumber()) {
                // Any punctuation fits, so 2024/03/05 is read with YYYY-MM-DD. If a digit or
                // letter stands here instead, a single punctuation mark of the mask consumes
                // nothing, and 20240305 fits that mask too.
                while (i < n && !text[i].isLetterOrNumber() && !text[i].isSpace())
                    ++i;
            } else if (e.literal.size() > 1 || e.literal.front().isLetterOrNumber()) {
                // Quoted words, unlike punctuation, must be present in the text, though letter
                // case is ignored.
                if (text.mid(i, e.literal.size()).compare(e.literal, Qt::CaseInsensitive) != 0)
                    raiseOra(ora::literalDoesNotMatchFormat);
                i += e.literal.size();
            }
            continue;
        }
        if (k == u"MON" || k == u"MONTH") {
            bool found = false;
            for (int m = 0; m < 12 && !found; ++m) {
                const QString full = QString::fromLatin1(kMonths[m]);
                // The full name is tried before its first three letters; otherwise MARCH would
                // match as MAR and leave CH in the text. MON and MONTH accept both forms.
                for (const QString& cand : {full, full.left(3)}) {
                    if (text.mid(i, cand.size()).compare(cand, Qt::CaseInsensitive) == 0) {
                        month = m + 1;
                        i += cand.size();
                        found = true;
                        break;
                    }
                }
            }
            if (!found) raiseOra(ora::invalidMonth);
            continue;
        }
        if (k == u"DY" || k == u"DAY") {
            // A weekday name is skipped without comparing it with the date.
            while (i < n && text[i].isLetter())
                ++i;
            continue;
        }
        if (k == u"AM" || k == u"PM" || k == u"A.M." || k == u"P.M.") {
            // Either spelling is accepted whichever the mask uses, so p.m. also fits AM. Four
            // characters are enough for the dotted form.
            const QString t = text.mid(i, 4).toUpper();
            if (t.startsWith(u"A.M.") || t.startsWith(u"P.M.")) {
                pm = t.startsWith(u'P');
                i += 4;
            } else if (t.startsWith(u"AM") || t.startsWith(u"PM")) {
                pm = t.startsWith(u'P');
                i += 2;
            } else {
                raiseOra(ora::meridianRequired);
            }
            ampm = true;
            continue;
        }
        // The largest number of digits each code may take; two for those not listed. RR may take
        // four, so a full year such as 1999 is read whole.
        int width = 2;
        if (k == u"YYYY" || k == u"RRRR" || k == u"SYYYY")
            width = 4;
        else if (k == u"YYY" || k == u"DDD")
            width = 3;
        else if (k == u"Y" || k == u"D" || k == u"Q" || k == u"W")
            width = 1;
        else if (k == u"RR")
            width = 4;
        else if (k == u"SSSSS")
            width = 5;
        else if (k == u"J")
            width = 7;
        const std::optional<int> v = readDigits(width);
        if (!v) raiseOra(ora::nonNumericCharacter);
        const int digits = static_cast<int>(QString::number(*v).size());
        // Shorter year codes borrow the leading digits from today. In 2024, YYY with 999 gives
        // 2999, YY with 99 gives 2099 and Y with 7 gives 2027.
        if (k == u"YYYY" || k == u"RRRR" || k == u"SYYYY")
            year = *v;
        else if (k == u"YYY")
            year = today.year() / 1000 * 1000 + *v;
        else if (k == u"YY")
            year = today.year() / 100 * 100 + *v;
        else if (k == u"Y")
            year = today.year() / 10 * 10 + *v;
        else if (k == u"RR") {
            if (digits > 2)
                year = *v;
            else {
                // Picks the century by halves. In 2024, 49 becomes 2049 and 50 becomes 1950; in
                // 1999, 05 becomes 2005 and 75 stays 1975.
                const int century = today.year() / 100 * 100;
                const int yy = today.year() % 100;
                year = century + *v;
                if (*v < 50 && yy >= 50)
                    year += 100;
                else if (*v >= 50 && yy < 50)
                    year -= 100;
            }
        } else if (k == u"MM")
            month = *v;
        else if (k == u"DD")
            day = *v;
        else if (k == u"DDD")
            dayOfYear = *v;
        else if (k == u"HH24") {
            if (*v > 23) raiseOra(ora::hour24OutOfRange);
            hour = *v;
        } else if (k == u"HH" || k == u"HH12") {
            if (*v < 1 || *v > 12) raiseOra(ora::hour12OutOfRange);
            // Kept apart from hour until the end, because the AM or PM mark can stand before or
            // after it.
            hour12 = *v;
        } else if (k == u"MI") {
            if (*v > 59) raiseOra(ora::minutesOutOfRange);
            minute = *v;
        } else if (k == u"SS") {
            if (*v > 59) raiseOra(ora::secondsOutOfRange);
            second = *v;
        } else if (k == u"SSSSS") {
            if (*v > 86399) raiseOra(ora::secondsInDayOutOfRange);
            // Splits the seconds since midnight: 45296 gives 12 hours, 34 minutes and 56 seconds.
            hour = *v / 3600;
            minute = *v / 60 % 60;
            second = *v % 60;
        } else if (k == u"J") {
            // A Julian day sets year, month and day at once: 2451545 is 1 January 2000.
            const QDate j = QDate::fromJulianDay(*v);
            year = j.year();
            month = j.month();
            day = j.day();
        } else if (k == u"D" || k == u"Q" || k == u"W" || k == u"WW" || k == u"IW" || k == u"CC" ||
                   k == u"SCC") {
            // Read and checked, not used for the date (as Oracle).
        } else {
            raiseOra(ora::dateFormatNotRecognized);
        }
    }
    skipBlanks();
    // Text left over after the last mask element is an error, while leftover mask elements are
    // not.
    if (i < n) raiseOra(ora::dateFormatEndsEarly);
    // The remainder turns 12 AM into 0 and 12 PM into 12, and 3 PM gives 15. With a 24-hour field
    // PM only lifts hours below 12, so 15 stays 15.
    if (hour12 >= 0)
        hour = hour12 % 12 + (pm ? 12 : 0);
    else if (ampm && pm && hour < 12)
        hour += 12;
    // Checked before any QDate is built from the year; it also keeps results within the four-digit
    // years of the stored form.
    if (year < 1 || year > 9999) raiseOra(ora::yearOutOfRange);
    QDate date;
    if (dayOfYear > 0) {
        // A day of the year replaces month and day: 60 gives 29 February in 2024 and 1 March in
        // 2023. Day 366 of 2023 lands in the next year and is refused below.
        date = QDate(year, 1, 1).addDays(dayOfYear - 1);
        if (date.year() != year) raiseOra(ora::dayOfYearOutOfRange);
    } else {
        // The month is tested first because the length of a month is only known for a valid one.
        if (month < 1 || month > 12) raiseOra(ora::invalidMonth);
        if (day < 1 || day > QDate(year, month, 1).daysInMonth()) raiseOra(ora::dayOfMonthOutOfRange);
        date = QDate(year, month, day);
    }
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

// --------------------------------------------------------------------------- numbers

qint64 toInt64(double v) {
    // Casting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
    // and large values stop at the limits. The bound of 9.2e18 lies just below the largest qint64.
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (v <= -9.2e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(v));
}

double roundHalfAway(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    // A negative number of decimals rounds left of the point: with -2, 1250 becomes 1300.
    const double f = std::pow(10.0, decimals);
    // The printed decimal form decides, so 2.675 rounds as the person wrote it.
    const double scaled = std::stod(QString::number(v * f, 'g', 15).toStdString());
    // Halves go away from zero, so -2.5 becomes -3. Without the decimal step 1.005 times 100 would
    // be slightly under 100.5 and round to 1 instead of 1.01.
    const double r = std::round(scaled);
    return r / f;
}

double truncTo(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    const double f = std::pow(10.0, decimals);
    // The same decimal step matters for cutting: 0.29 times 100 is a little below 29 in binary,
    // and would otherwise truncate to 0.28.
    const double scaled = std::stod(QString::number(v * f, 'g', 15).toStdString());
    return std::trunc(scaled) / f;
}

namespace {

// Fixed notation from the 15-digit form, without an exponent.
QString fixedText(double v) {
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0) return s;
    const bool negative = s.startsWith(u'-');
    QString mantissa = s.left(e);
    const int exponent = s.mid(e + 1).toInt();
    if (negative) mantissa.remove(0, 1);
    QString digits = mantissa;
    digits.remove(u'.');
    // Moves the decimal point by the exponent. For 1.5e-07 the digits are 15 and the new point is
    // 1 - 7 = -6, giving 0.00000015; for 1.5e+20 it is 21, so 19 zeros follow the digits.
    const qsizetype point = mantissa.indexOf(u'.') < 0 ? mantissa.size() : mantissa.indexOf(u'.');
    qsizetype newPoint = point + exponent;
    QString out;
    if (newPoint <= 0)
        out = QStringLiteral("0.") + QString(-newPoint, u'0') + digits;
    else if (newPoint >= digits.size())
        out = digits + QString(newPoint - digits.size(), u'0');
    else
        out = digits.left(newPoint) + u'.' + digits.mid(newPoint);
    return negative ? u'-' + out : out;
}

} // namespace

QString numberToText(qint64 v) {
    return QString::number(v);
}

QString numberToText(double v) {
    if (std::isnan(v)) return QStringLiteral("Nan");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("~") : QStringLiteral("-~");
    // Whole numbers print through an integer, which keeps more than 15 digits and turns negative
    // zero into 0.
    if (v == std::floor(v) && std::fabs(v) < 9.2e18) return QString::number(static_cast<qint64>(v));
    QString s = fixedText(v);
    // The zero before the point is dropped, so 0.5 prints as .5 and -0.5 as -.5.
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

std::optional<Number> parseNumber(QStringView text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*([+-]?)(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch()) return std::nullopt;
    const QString body = m.captured(2);
    // Plain integers are read without a double, which could not hold 9007199254740993 exactly. One
    // too large for 64 bits falls through to the double below.
    if (!m.hasCaptured(3) && !body.contains(u'.')) {
        bool ok = false;
        const qint64 v = (m.captured(1) + body).toLongLong(&ok);
        if (ok) return Number{v};
    }
    bool ok = false;
    double d = (m.captured(1) + body + m.captured(3)).toDouble(&ok);
    if (!ok) return std::nullopt;
    // Whole values return as integers however they were written, so 1e3 and 1000 give the same
    // result.
    if (d == std::floor(d) && std::fabs(d) < 9.2e18) return Number{static_cast<qint64>(d)};
    return Number{d};
}

// Strips the markers around the mask, checks the rest, rounds, then fills the digit positions from
// right to left. For 1234.5 the mask 9,999.00 gives 1,234.50 with one leading blank, where a
// negative number has its minus sign.
QString formatNumber(double v, const QString& maskIn) {
    QString mask = maskIn.toUpper();
    bool fm = false, signPrefix = false, signSuffix = false, miSuffix = false, dollar = false,
         blankZero = false;
    // Each marker is looked for once and in this order. One that stands elsewhere remains in the
    // mask and is refused by the loop below.
    if (mask.startsWith(u"FM")) {
        fm = true;
        mask.remove(0, 2);
    }
    if (mask.startsWith(u'S')) {
        signPrefix = true;
        mask.remove(0, 1);
    } else if (mask.endsWith(u'S')) {
        signSuffix = true;
        mask.chop(1);
    } else if (mask.endsWith(QLatin1String("MI"))) {
        miSuffix = true;
        mask.chop(2);
    }
    if (mask.startsWith(u'$')) {
        dollar = true;
        mask.remove(0, 1);
    }
    if (mask.startsWith(u'B')) {
        blankZero = true;
        mask.remove(0, 1);
    }
    // What is left: digits (9, 0), group separators (",", G) and at most one decimal point (".", D).
    int intDigits = 0, fracDigits = 0;
    qsizetype point = -1;
    // In 9909 this is 2, so 5 prints as 05 with blanks before it.
    int firstZero = -1; // integer position (from the left) of the first 0
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'9' || c == u'0') {
            if (point < 0) {
                if (c == u'0' && firstZero < 0) firstZero = intDigits;
                ++intDigits;
            } else {
                ++fracDigits;
            }
        } else if (c == u'.' || c == u'D') {
            if (point >= 0) raiseOra(ora::invalidNumberFormat);
            point = i;
        } else if (c == u',' || c == u'G') {
            if (point >= 0 || i == 0) raiseOra(ora::invalidNumberFormat);
        } else {
            raiseOra(ora::invalidNumberFormat);
        }
    }
    if (intDigits == 0 && fracDigits == 0) raiseOra(ora::invalidNumberFormat);
    // The length of the result when it is all # or all blank. A sign position is added unless the
    // mask already holds one: both 999 and S999 give 4.
    const int width = static_cast<int>(maskIn.size()) - (fm ? 2 : 0) + (signSuffix || miSuffix ? 0 : 1) -
                      (signPrefix ? 1 : 0);
    const bool negative = v < 0;
    const double r = roundHalfAway(std::fabs(v), fracDigits);
    QString digits = QString::number(r, 'f', fracDigits);
    QString intPart = digits.section(u'.', 0, 0);
    QString fracPart = fracDigits > 0 ? digits.section(u'.', 1, 1) : QString();
    if (intPart == u"0") intPart.clear();
    // Tested after rounding, so 999.6 with the mask 999 has become 1000 and gives ####.
    if (intPart.size() > intDigits) return QString(width, u'#');
    if (blankZero && r == 0) return QString(fm ? 0 : width, u' ');
    // Integer positions from the right; a position left of the first significant digit stays blank unless
    // a 0 in the mask asks for leading zeros from there on.
    const int zeroFrom = firstZero < 0 ? intDigits : firstZero; // positions >= zeroFrom print 0
    // Lets a plain 0 print with a mask of nines such as 999, where the digit loop alone would
    // leave only blanks.
    const bool zeroShown = intPart.isEmpty() && fracDigits == 0 && zeroFrom == intDigits;
    QString out;
    int digitIndex = intDigits - 1; // integer position, counted from the left
    int printed = 0;
    qsizetype k = intPart.size() - 1;
    const qsizetype intEnd = point < 0 ? mask.size() : point;
    for (qsizetype i = intEnd - 1; i >= 0; --i) {
        const QChar c = mask[i];
        if (c == u'9' || c == u'0') {
            if (k >= 0) {
                out.prepend(intPart[k--]);
                ++printed;
            } else if (digitIndex >= zeroFrom || (zeroShown && printed == 0)) {
                out.prepend(u'0');
                ++printed;
            } else {
                out.prepend(u' ');
            }
            --digitIndex;
        } else {
            // A group separator shows only between printed digits.
            const bool left = k >= 0 || digitIndex >= zeroFrom;
            out.prepend(left ? (c == u'G' ? QChar(u',') : c) : QChar(u' '));
        }
    }
    if (point >= 0) {
        out += u'.';
        // The rounded text has exactly fracDigits decimals, one for each position counted in the
        // mask, so the index stays in range.
        for (qsizetype i = point + 1, f = 0; i < mask.size(); ++i)
            if (mask[i] == u'9' || mask[i] == u'0') out += fracPart[f++];
    }
    auto firstNonBlank = [](const QString& t) {
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] != u' ') return i;
        return t.size();
    };
    if (dollar) out.insert(firstNonBlank(out), u'$');
    if (fm) {
        out = out.trimmed();
        if (point >= 0) {
            // Trailing zeros of 9 positions go; those of 0 positions stay.
            qsizetype last = mask.size() - 1;
            // With FM999.99, 12 loses both zeros and prints as 12. with its point kept; FM999.90
            // stops at the 0 position.
            while (out.endsWith(u'0') && last > point && mask[last] == u'9') {
                out.chop(1);
                --last;
            }
        }
    }
    const QChar sign = negative ? QChar(u'-') : QChar(u'+');
    if (signSuffix) return out + sign;
    if (miSuffix) return out + (negative ? QStringLiteral("-") : (fm ? QString() : QStringLiteral(" ")));
    const bool showSign = negative || signPrefix;
    if (fm) return showSign ? sign + out : out;
    // The leading position is the sign's: it goes right before the first printed character.
    out.prepend(u' ');
    // The blank just added guarantees a position before the first printed character, so the index
    // cannot go below zero.
    if (showSign) out[firstNonBlank(out) - 1] = sign;
    return out;
}

namespace {

const char kRowidDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character holds six bits, the last one the lowest. With width 6, 65 is one times 64 plus 1
// and gives AAAABB; bits beyond the width are dropped.
QString base64Digits(quint64 v, int width) {
    QString out(width, u'A');
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(kRowidDigits[v & 63]);
        v >>= 6;
    }
    return out;
}

std::optional<quint64> fromBase64Digits(QStringView s) {
    quint64 v = 0;
    for (QChar ch : s) {
        // The test for zero is needed because strchr also finds the terminating zero of the table,
        // which would count as a digit.
        const char* p =
            ch.unicode() < 128 && ch.unicode() > 0 ? std::strchr(kRowidDigits, ch.toLatin1()) : nullptr;
        if (!p) return std::nullopt;
        v = (v << 6) | static_cast<quint64>(p - kRowidDigits);
    }
    return v;
}

} // namespace

// Object, a fixed middle part and row take 6, 3 and 9 characters. Object 65 with row 1 gives
// AAAABBAAEAAAAAAAAB.
QString rowidText(qint64 objectId, qint64 rowid) {
    return base64Digits(static_cast<quint64>(objectId), 6) + QStringLiteral("AAE") +
           base64Digits(static_cast<quint64>(rowid), 9);
}

std::optional<std::pair<qint64, qint64>> parseRowid(const QString& t) {
    if (t.size() != 18) return std::nullopt;
    const auto object = fromBase64Digits(QStringView(t).left(6));
    // The middle part must consist of valid digits, but its value is not compared or returned.
    const auto file = fromBase64Digits(QStringView(t).mid(6, 3));
    const auto row = fromBase64Digits(QStringView(t).mid(9));
    if (!object || !file || !row) return std::nullopt;
    return std::pair<qint64, qint64>{static_cast<qint64>(*object), static_cast<qint64>(*row)};
}

QDateTime addDays(const QDateTime& d, double days) {
    // Far beyond any valid date: the caller refuses the year (ORA-01841).
    const double clamped = std::clamp(days, -4.0e6, 4.0e6);
    // Rounding to whole seconds absorbs the inexact fraction: a third of a day gives 28800
    // seconds.
    const qint64 secs = std::llround(clamped * 86400.0);
    return d.addSecs(secs);
}

// Gives a minus b, so the result is positive when a is later: noon minus the midnight before it is
// 0.5.
double daysBetween(const QDateTime& a, const QDateTime& b) {
    return b.secsTo(a) / 86400.0;
}

} // namespace zu::db::embedded
