#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>

// Oracle's text forms of dates and numbers: format masks, implicit conversions, the stored date form.
namespace zu::db::embedded {

// Dates are stored as "YYYY-MM-DD HH:MM:SS" so that they sort and compare as text.
QString isoDate(const QDateTime& d);
// The same 19 characters as UTF-8 into out, without a text in between; false for a date that form cannot
// show (invalid, or a year outside 1..9999), which isoDate shows as it can.
bool isoDateUtf8(const QDateTime& d, char* out);
std::optional<QDateTime> parseIso(QStringView text);
// parseIso of the stored form as SQLite gives it.
std::optional<QDateTime> parseIsoUtf8(const char* text, qsizetype size);

// TO_CHAR(date, mask). Raises ORA-01821 for an element it does not know.
QString formatDate(const QDateTime& d, const QString& mask);
// TO_DATE(text, mask) without FX: one-digit fields, missing or different separators and a missing time
// are accepted as Oracle accepts them. Fields the mask does not give default to the current year and
// month, day 1 and midnight. Raises ORA-01830, ORA-01843, ORA-01847, ORA-01858, ORA-01861 ...
QDateTime parseDate(const QString& text, const QString& mask, const QDate& today = QDate::currentDate());

// Implicit conversions between dates and text use this mask.
inline constexpr const char16_t* kDefaultDateMask = u"DD.MM.YYYY HH24:MI:SS";
inline constexpr const char16_t* kDefaultDateOutputMask = u"DD.MM.YYYY";

// TO_CHAR(number, mask): width = mask length + 1 for the sign, "#" for every position on overflow.
// Raises ORA-01481 for a mask it does not know.
QString formatNumber(double v, const QString& mask);
// TO_CHAR(number) without a mask: the shortest text (".5", "-12.25", "100").
QString numberToText(double v);
QString numberToText(qint64 v);

// TO_NUMBER(text): an integer when the text is one, else a double; nullopt when it is not a number.
using Number = std::variant<qint64, double>;
std::optional<Number> parseNumber(QStringView text);

// A double as a 64-bit integer, cut towards zero and held to the integer's range (NaN gives 0).
qint64 toInt64(double v);

// Rounds half away from zero to the given number of decimals (negative: left of the point).
double roundHalfAway(double v, int decimals);
double truncTo(double v, int decimals);

// ROWIDs look like Oracle's (OOOOOOFFFBBBBBBRRR): the object, file 4, and SQLite's rowid.
QString rowidText(qint64 objectId, qint64 rowid);
// The object and rowid of a ROWID text; nullopt when it is not one.
std::optional<std::pair<qint64, qint64>> parseRowid(const QString& text);

// Date arithmetic on whole seconds.
QDateTime addDays(const QDateTime& d, double days);
double daysBetween(const QDateTime& a, const QDateTime& b);

} // namespace zu::db::embedded
