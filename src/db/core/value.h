#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <concepts>
#include <memory>
#include <variant>

namespace zu::db {

// Oracle data types as fields and variables report them.
enum class DataType { Unknown, Varchar2, Char, Number, Date, Clob, Blob, Long, Raw, Rowid, Boolean };

// "VARCHAR2", "NUMBER" ... as the dictionary writes them.
QString dataTypeName(DataType type);

// The declared type of a variable, with the platform's names.
enum TVarType { otString, otInteger, otFloat, otDate, otCLOB, otBLOB, otBoolean };

// A large object as a locator: the data stays on the server until it is read or written.
class LobHandle {
public:
    virtual ~LobHandle() = default;
    virtual QString read() = 0;
    virtual void write(const QString& text) = 0;
    virtual qint64 length() = 0;
};

// How values become text for the person: the decimal separator of numbers. Dates are always
// "DD.MM.YYYY" followed, when the time is not midnight, by a blank and "H:MM:SS".
struct FormatSettings {
    QChar decimalSeparator;
};
// The process-wide settings; the decimal separator starts as the system locale's.
FormatSettings& formatSettings();

// One value of a field or variable. Dates carry no time zone: they are the wall-clock date and time
// Oracle stores, kept as a QDateTime in UTC so that no daylight-saving rule can shift them.
class Value {
public:
    enum class Kind : unsigned char { Null, Integer, Float, Text, Date, Boolean, Raw, Lob };

    Value() = default;
    Value(std::nullptr_t) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v) : m_data(static_cast<qint64>(v)) {}
    Value(double v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(const char* v) : m_data(QString::fromUtf8(v)) {}
    Value(const QDateTime& v);
    Value(const QDate& v);
    static Value fromBool(bool v);
    static Value fromRaw(const QByteArray& v);
    static Value fromLob(std::shared_ptr<LobHandle> lob);
    // Date and time parts as they stand, without any time-zone conversion.
    static Value fromDateTime(const QDate& date, const QTime& time);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool IsNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Float; }

    // The platform's conversions. NULL gives an empty text, 0, an invalid date and false.
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;

    // Exact contents; each is only meaningful for its kind.
    qint64 integer() const { return std::get<qint64>(m_data); }
    double real() const { return std::get<double>(m_data); }
    const QString& text() const { return std::get<QString>(m_data); }
    const QDateTime& dateTime() const { return std::get<QDateTime>(m_data); }
    bool boolean() const { return std::get<bool>(m_data); }
    const QByteArray& raw() const { return std::get<QByteArray>(m_data); }
    const std::shared_ptr<LobHandle>& lob() const { return std::get<std::shared_ptr<LobHandle>>(m_data); }

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, qint64, double, QString, QDateTime, bool, QByteArray,
                 std::shared_ptr<LobHandle>>
        m_data;
};

// A number as the person sees it: integral values without a fraction, others with up to 15 significant
// digits, the given decimal separator, a leading zero ("0,5").
QString numberText(double v, QChar decimalSeparator);
QString dateText(const QDateTime& v);
// The date part of the text "D.M.YYYY[ H:MM[:SS]]"; an invalid QDateTime when it is not one.
QDateTime parseDateText(const QString& text);

} // namespace zu::db
