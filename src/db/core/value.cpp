/*
 * Holds the conversions between a Value and text, numbers, dates and booleans. The As... methods
 * switch on the kind of the stored value: NULL gives a neutral result, and a kind or text that
 * cannot be converted raises zu::Error, except in AsBoolean, which gives false. Number texts
 * depend on the shared formatSettings, so changing the separator there changes both what AsString
 * writes and what AsFloat accepts. Dates pass through dateText and parseDateText, which use one
 * fixed layout.
 */
#include "db/core/value.h"

#include "ground/error.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace zu::db {

QString dataTypeName(DataType type) {
    switch (type) {
    case DataType::Varchar2:
        return QStringLiteral("VARCHAR2");
    case DataType::Char:
        return QStringLiteral("CHAR");
    case DataType::Number:
        return QStringLiteral("NUMBER");
    case DataType::Date:
        return QStringLiteral("DATE");
    case DataType::Clob:
        return QStringLiteral("CLOB");
    case DataType::Blob:
        return QStringLiteral("BLOB");
    case DataType::Long:
        return QStringLiteral("LONG");
    case DataType::Raw:
        return QStringLiteral("RAW");
    case DataType::Rowid:
        return QStringLiteral("ROWID");
    case DataType::Boolean:
        return QStringLiteral("BOOLEAN");
    case DataType::Unknown:
        break;
    }
    return {};
}

// The locale is asked once, on the first call; later changes are made through the returned
// reference.
FormatSettings& formatSettings() {
    static FormatSettings settings{[] {
        const QString point = QLocale::system().decimalPoint();
        return point.isEmpty() ? QChar(u'.') : point.front();
    }()};
    return settings;
}

// The date and time are relabelled as UTC, not converted: 14:30 in any zone stays 14:30. An
// invalid QDateTime leaves the value NULL.
Value::Value(const QDateTime& v) {
    if (v.isValid()) m_data = QDateTime(v.date(), v.time(), Qt::UTC);
}

Value::Value(const QDate& v) {
    if (v.isValid()) m_data = QDateTime(v, QTime(0, 0), Qt::UTC);
}

Value Value::fromBool(bool v) {
    Value r;
    r.m_data = v;
    return r;
}

Value Value::fromRaw(const QByteArray& v) {
    Value r;
    r.m_data = v;
    return r;
}

Value Value::fromLob(std::shared_ptr<LobHandle> lob) {
    Value r;
    // A null handle becomes NULL, so a value made here with kind Lob has a handle that AsString
    // can read through.
    if (lob) r.m_data = std::move(lob);
    return r;
}

Value Value::fromDateTime(const QDate& date, const QTime& time) {
    Value r;
    if (date.isValid()) r.m_data = QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
    return r;
}

QString numberText(double v, QChar decimalSeparator) {
    if (std::isnan(v) || std::isinf(v)) return {};
    // Below 1e15 an integral double converts to qint64 exactly and prints all its digits. From
    // there on the general form applies, so 1e15 comes out as "1E15".
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    // Fifteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3, not 0.30000000000000004.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        // 1e-06 -> 1E-6, as the platform writes exponents.
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        if (exponent.startsWith(u'+') || negative) exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        s = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    // Done last, because the exponent handling leaves the point alone: 0.0000015 goes from
    // "1.5e-06" to "1.5E-6" and, with a comma, to "1,5E-6".
    s.replace(u'.', decimalSeparator);
    return s;
}

QString dateText(const QDateTime& v) {
    if (!v.isValid()) return {};
    QString s = v.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.time() != QTime(0, 0)) s += u' ' + v.time().toString(QStringLiteral("H:mm:ss"));
    return s;
}

// The pattern checks only the layout; QDate and QTime then refuse values such as 31.02.2024 or
// 25:00. Missing seconds count as 0, so "7.3.2024 9:05" gives 09:05:00.
QDateTime parseDateText(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime t = m.captured(4).isEmpty()
                        ? QTime(0, 0)
                        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t, Qt::UTC);
}

QString Value::AsString() const {
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QString::number(integer());
    case Kind::Float:
        return numberText(real(), formatSettings().decimalSeparator);
    case Kind::Text:
        return text();
    case Kind::Date:
        return dateText(dateTime());
    case Kind::Boolean:
        return boolean() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Raw:
        return QString::fromLatin1(raw().toHex().toUpper());
    case Kind::Lob:
        return lob()->read();
    }
    return {};
}

namespace {

double parseNumber(const QString& text, bool* ok) {
    QString t = text.trimmed();
    t.replace(formatSettings().decimalSeparator, u'.');
    t.replace(u',', u'.');
    return t.toDouble(ok);
}

} // namespace

qint64 Value::AsInteger() const {
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return integer();
    case Kind::Float:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return std::llround(real());
    case Kind::Boolean:
        return boolean() ? 1 : 0;
    case Kind::Text:
    case Kind::Lob: {
        const QString t = AsString().trimmed();
        bool ok = false;
        // Text must be a whole number: " 12 " is accepted after trimming, while "1.5" and an empty
        // text raise the error, unlike a Float of 1.5, which is rounded.
        const qint64 v = t.toLongLong(&ok);
        if (ok) return v;
        throw zu::Error(QStringLiteral("'%1' is not a valid integer value").arg(t));
    }
    case Kind::Date:
    case Kind::Raw:
        break;
    }
    throw zu::Error(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
}

double Value::AsFloat() const {
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return static_cast<double>(integer());
    case Kind::Float:
        return real();
    case Kind::Boolean:
        return boolean() ? 1 : 0;
    case Kind::Text:
    case Kind::Lob: {
        bool ok = false;
        const double v = parseNumber(AsString(), &ok);
        if (ok) return v;
        break;
    }
    case Kind::Date:
    case Kind::Raw:
        break;
    }
    throw zu::Error(QStringLiteral("'%1' is not a valid floating point value").arg(AsString()));
}

QDateTime Value::AsDateTime() const {
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Date:
        return dateTime();
    case Kind::Text: {
        const QDateTime d = parseDateText(text());
        // Only text in the layout of parseDateText converts; numbers are not taken as day counts
        // and raise the error below.
        if (d.isValid()) return d;
        break;
    }
    default:
        break;
    }
    throw zu::Error(QStringLiteral("'%1' is not a valid date and time").arg(AsString()));
}

bool Value::AsBoolean() const {
    switch (kind()) {
    case Kind::Null:
        return false;
    case Kind::Integer:
        return integer() != 0;
    case Kind::Float:
        return real() != 0;
    case Kind::Boolean:
        return boolean();
    case Kind::Text: {
        // T(rue), Y(es), D(a) and 1 read as true.
        const QString t = text().trimmed();
        // Only the first character counts, so "Yes", "y" and "1" are true, and "0", "No" and an
        // empty text are false.
        return !t.isEmpty() && QStringLiteral("TtYyDd1").contains(t.front());
    }
    default:
        return false;
    }
}

// Two integers compare exactly; a mixed pair compares as doubles, so integer 5 equals 5.0.
// Otherwise the kinds must agree as well as the contents: the text "5" is not equal to the number
// 5, and NULL equals NULL, unlike in SQL.
bool operator==(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer)
            return a.integer() == b.integer();
        return a.AsFloat() == b.AsFloat();
    }
    // Large objects compare by content, which reads them through their handles on each comparison.
    if (a.kind() == Value::Kind::Lob || b.kind() == Value::Kind::Lob) return a.AsString() == b.AsString();
    return a.m_data == b.m_data;
}

} // namespace zu::db
