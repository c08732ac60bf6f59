// Oracle's text forms of numbers and dates, as pure functions.
#include "db/core/error.h"
#include "db/embedded/formats.h"

#include <gtest/gtest.h>

using namespace zu::db::embedded;

namespace {

// The expected text is compared character by character, leading blanks included, so the padding in
// each row counts.
struct NumberCase {
    double value;
    const char* mask;
    const char* text;
};

// Unless FM is given, the text is one character wider than the mask for the sign. 12345 under
// eight nines gives nine characters, four blanks and five digits, and a minus stands directly
// before the first digit.
TEST(Formats, NumberMasksHaveOraclesFixedWidth) {
    // The last rows cover the edges. 123456 does not fit 9999 and gives five # signs, the full
    // width. 999.995 rounds up to 1000.00, which needs a fourth whole digit, so 999.99 overflows
    // as well. 97.25 is exact in binary and still becomes 97.3, so halves round away from zero.
    // Under FM the padding goes and a 9 drops a trailing zero, while a 0 keeps it.
    const NumberCase cases[] = {
        {12345, "99999999", "    12345"},
        {-12345, "99999999", "   -12345"},
        {1234567890, "9999999999", " 1234567890"},
        {1234567, "99,999,999", "  1,234,567"},
        {123, "99,999,999", "        123"},
        {1234567890123, "9,999,999,999,999", " 1,234,567,890,123"},
        {12.5, "999,999.99", "      12.50"},
        {1234.567, "999,999.99", "   1,234.57"},
        {-0.5, "999,999.99", "       -.50"},
        {97.25, "999.9", "  97.3"},
        {0.98765, "9.9999", "  .9877"},
        {0, "9999", "    0"},
        {0, "99.99", "   .00"},
        {5, "0999", " 0005"},
        {123456, "9999", "#####"},
        {999.995, "999.99", "#######"},
        {12.5, "FM999.99", "12.5"},
        {12, "FM999.00", "12.00"},
        {-7, "FM9999", "-7"},
        {7, "S999", "  +7"},
        {-7, "999MI", "  7-"},
        {3, "$999", "   $3"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.text))
            << c.value << " " << c.mask;
    // An unknown mask element is an error and is not copied through as text.
    EXPECT_THROW(formatNumber(1, QStringLiteral("99X")), zu::db::EOracleError);
}

TEST(Formats, NumbersWithoutAMaskAreTheShortestText) {
    EXPECT_EQ(numberToText(0.5), QStringLiteral(".5"));
    EXPECT_EQ(numberToText(-0.25), QStringLiteral("-.25"));
    EXPECT_EQ(numberToText(100.0), QStringLiteral("100"));
    // The sum is 0.30000000000000004 as a double; the text must not show that binary tail.
    EXPECT_EQ(numberToText(0.1 + 0.2), QStringLiteral(".3"));
    // Small values are written out in full, without an exponent.
    EXPECT_EQ(numberToText(1e-7), QStringLiteral(".0000001"));
    EXPECT_EQ(numberToText(qint64{-42}), QStringLiteral("-42"));
    // The double nearest to 2.675 lies just below it, so rounding the binary value would give
    // 2.67. The expected 2.68 rounds the decimal reading of the number.
    EXPECT_EQ(roundHalfAway(2.675, 2), 2.68);
    EXPECT_EQ(roundHalfAway(-2.5, 0), -3);
    // Truncation goes towards zero: -7.99 becomes -7.9, where a floor would give -8.
    EXPECT_EQ(truncTo(-7.99, 1), -7.9);
    // Blanks around the number and an exponent are accepted. A whole result comes back as the
    // qint64 alternative, though the text has a decimal point; std::get throws if the variant
    // holds another type.
    auto n = parseNumber(u" -12.5e1 ");
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(std::get<qint64>(*n), -125);
    EXPECT_FALSE(parseNumber(u"1,5").has_value());
    EXPECT_FALSE(parseNumber(u"").has_value());
}

TEST(Formats, DatesFormatByMask) {
    // Day, month, minute and second have one digit, so missing zero padding shows, and an hour
    // after noon tells HH from HH24.
    const QDateTime d(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    EXPECT_EQ(formatDate(d, QStringLiteral("DD.MM.YYYY HH24:MI:SS")), QStringLiteral("05.03.2024 14:07:09"));
    EXPECT_EQ(formatDate(d, QStringLiteral("DD.MM.YYYY HH:MI")), QStringLiteral("05.03.2024 02:07"));
    EXPECT_EQ(formatDate(d, QStringLiteral("MM/DD/YY")), QStringLiteral("03/05/24"));
    EXPECT_EQ(formatDate(d, QStringLiteral("fmDD. Mon YYYY")), QStringLiteral("5. Mar 2024"));
    // Quoted text is copied as it stands. DDD is the day of the year, 31 + 29 + 5 = 65, padded to
    // three digits. AM in the mask asks for the half of the day, so 14:07 prints PM.
    EXPECT_EQ(formatDate(d, QStringLiteral("\"dan\" DDD, AM")), QStringLiteral("dan 065, PM"));
    EXPECT_EQ(isoDate(d), QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(parseIso(u"2024-03-05 14:07:09"), d);
    EXPECT_THROW(formatDate(d, QStringLiteral("DD.XX")), zu::db::EOracleError);
}

TEST(Formats, TheStoredDateFormReadsAndWritesItsWholeRange) {
    struct Case {
        const char* text;
        QDateTime date; // invalid: the text is not the stored form
    };
    // The first rows are the ends of the range and a leap day. Each later row misses the form by
    // one detail: a day, month or hour that does not exist, a T as separator, a letter, a missing
    // digit, a leading blank, or a sign that a general integer parser would take.
    const Case cases[] = {
        {"0001-01-01 00:00:00", {QDate(1, 1, 1), QTime(0, 0), Qt::UTC}},
        {"9999-12-31 23:59:59", {QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC}},
        {"2024-02-29 12:00:01", {QDate(2024, 2, 29), QTime(12, 0, 1), Qt::UTC}},
        {"2023-02-29 12:00:01", {}},
        {"2024-13-01 00:00:00", {}},
        {"2024-03-05 24:00:00", {}},
        {"2024-03-05T14:07:09", {}},
        {"2024-03-05 14:07:0x", {}},
        {"2024-03-05 14:07:9", {}},
        {" 2024-03-05 14:07:09", {}},
        {"+024-03-05 14:07:09", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray utf8(c.text);
        // The UTF-16 and the UTF-8 reader must agree on each row, both in what they accept and in
        // what they refuse.
        const std::optional<QDateTime> wide = parseIso(QString::fromLatin1(utf8));
        const std::optional<QDateTime> narrow = parseIsoUtf8(utf8.constData(), utf8.size());
        EXPECT_EQ(wide.has_value(), c.date.isValid());
        EXPECT_EQ(narrow.has_value(), c.date.isValid());
        if (!c.date.isValid()) continue;
        EXPECT_EQ(*wide, c.date);
        EXPECT_EQ(*narrow, c.date);
        EXPECT_EQ(isoDate(c.date), QString::fromLatin1(utf8));
        // The form is exactly 19 characters and the buffer has no room for a terminating zero, so
        // the length is passed on explicitly below.
        char chars[19];
        ASSERT_TRUE(isoDateUtf8(c.date, chars));
        EXPECT_EQ(QByteArray(chars, 19), utf8);
    }
    // What the stored form cannot show is shown as before, never as garbage.
    char chars[19];
    // The writer into the fixed buffer reports false for an invalid date and for a year before 1;
    // isoDate still gives text for a five-digit year, which takes 20 characters.
    EXPECT_FALSE(isoDateUtf8(QDateTime(), chars));
    EXPECT_FALSE(isoDateUtf8(QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC), chars));
    EXPECT_EQ(isoDate(QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5), Qt::UTC)),
              QStringLiteral("10000-01-02 03:04:05"));
}

TEST(Formats, DatesParseLenientlyAsOracleWithoutFx) {
    // Parts the mask does not name come from this date: the year and month are taken over and the
    // day becomes 1, so 12.30 under HH24.MI is 1 June 2026. A fixed date keeps the results
    // independent of the clock.
    const QDate today(2026, 6, 15);
    struct Case {
        const char* text;
        const char* mask;
        QDateTime expected;
    };
    // Leniency here means that leading zeros and separators may be absent, one punctuation mark
    // may stand for another, and the text may end before the time part, which is then midnight. RR
    // puts 99 in the previous century, 1999, seen from 2026.
    const Case cases[] = {
        {"05.03.2024 14:07:09", "DD.MM.YYYY HH24:MI:SS", {QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC}},
        {"5.3.2024 4:07:09", "DD.MM.YYYY HH24:MI:SS", {QDate(2024, 3, 5), QTime(4, 7, 9), Qt::UTC}},
        {"05032024 14:07:09", "DD.MM.YYYY HH24:MI:SS", {QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC}},
        {"05032024", "DD.MM.YYYY HH24:MI:SS", {QDate(2024, 3, 5), QTime(0, 0), Qt::UTC}},
        {"1.1.1900", "DD.MM.YYYY HH24:MI", {QDate(1900, 1, 1), QTime(0, 0), Qt::UTC}},
        {"05.03.2024", "DD:MM:YYYY", {QDate(2024, 3, 5), QTime(0, 0), Qt::UTC}},
        {"03/05/24 23:59:58", "MM/DD/YY HH24:MI:SS", {QDate(2024, 3, 5), QTime(23, 59, 58), Qt::UTC}},
        {"29-FEB-2024", "DD-MON-YYYY", {QDate(2024, 2, 29), QTime(0, 0), Qt::UTC}},
        {"12.30", "HH24.MI", {QDate(2026, 6, 1), QTime(12, 30), Qt::UTC}},
        {"07:15 PM", "HH:MI AM", {QDate(2026, 6, 1), QTime(19, 15), Qt::UTC}},
        {"99", "RR", {QDate(1999, 6, 1), QTime(0, 0), Qt::UTC}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDate(QString::fromLatin1(c.text), QString::fromLatin1(c.mask), today), c.expected)
            << c.text;
    struct Bad {
        const char* text;
        const char* mask;
        int code;
    };
    // The code is Oracle's error number. The hour limits differ by element: 13 fails under HH with
    // 1849, while HH24 fails at 24 with 1850. Text left over after the mask is 1830, and an
    // unknown element in the mask itself is 1821.
    const Bad bad[] = {
        {"30.02.2024", "DD.MM.YYYY", 1847},
        {"01.00.2024", "DD.MM.YYYY", 1843},
        {"01.01.2024 24:00", "DD.MM.YYYY HH24:MI", 1850},
        {"01.01.2024 10:60", "DD.MM.YYYY HH24:MI", 1851},
        {"01.01.2024 1", "DD.MM.YYYY", 1830},
        {"x1.01.2024", "DD.MM.YYYY", 1858},
        {"13:00", "HH:MI", 1849},
        {"01.01.2024", "DD.MM.YYYY XX", 1821},
    };
    for (const Bad& b : bad) {
        // A plain try block is used because the error code has to be read from the exception,
        // which EXPECT_THROW alone does not offer.
        try {
            parseDate(QString::fromLatin1(b.text), QString::fromLatin1(b.mask), today);
            ADD_FAILURE() << b.text << ": no error";
        } catch (const zu::db::EOracleError& e) {
            EXPECT_EQ(e.ErrorCode(), b.code) << b.text << ": " << e.message().toStdString();
        }
    }
}

} // namespace
