/*
 * Implements SQL string functions on QString, so positions and lengths count UTF-16 units,
 * starting at 1 on the SQL side. The callbacks convert their subject with anyText, which also
 * accepts numbers and raw values, and most return through resultText, where an empty result
 * becomes NULL. Trimming and padding are templates whose parameter picks the side. LIKE is matched
 * by likeMatch, which works on text that f_like has already converted and checked. Errors are
 * thrown and rely on the guarded wrapper in the table at the end.
 */
#include "db/embedded/functions_p.h"

// Text: Oracle's string functions, concatenation and LIKE.
namespace zu::db::embedded::builtin {

namespace {

// --------------------------------------------------------------------------- text

void f_concat(sqlite3_context* c, int argc, sqlite3_value** a) {
    // NULL parts are skipped instead of making the whole result NULL: 'a', NULL, 'b' give 'ab'. If
    // nothing is left, resultText returns NULL.
    QString out;
    for (int i = 0; i < argc; ++i)
        if (!isNull(a[i])) out += anyText(a[i]);
    resultText(c, out);
}

// Oracle's LIKE: case-sensitive, % and _, an optional escape character.
bool likeMatch(QStringView s, QStringView p, QChar escape) {
    // si and pi walk the text and the pattern. starP is the pattern position after the last %
    // seen, -1 while there is none, and starS is the text position up to which that % has
    // swallowed.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            QChar pc = p[pi];
            // Tested before the wildcards, so that an escaped % or _ is compared as a plain
            // character. A mismatch falls through to the retry below.
            if (!escape.isNull() && pc == escape) {
                if (pi + 1 >= p.size()) raiseOra(ora::badEscapeSequence);
                if (s[si] == p[pi + 1]) {
                    ++si;
                    pi += 2;
                    continue;
                }
            } else if (pc == u'%') {
                // The % first matches nothing; the retry below lengthens it one character at a
                // time.
                starP = ++pi;
                starS = si;
                continue;
            } else if (pc == u'_' || pc == s[si]) {
                ++si;
                ++pi;
                continue;
            }
        }
        // Without an earlier % a mismatch is final. Otherwise the last % takes one more character:
        // "aab" against "%ab" fails at the second a, restarts with the % covering the first a, and
        // then matches. Earlier % signs need no retry.
        if (starP < 0) return false;
        pi = starP;
        si = ++starS;
    }
    // The text is used up, so what remains of the pattern may consist only of % signs, which match
    // nothing.
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

void f_like(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0]) || isNull(a[1])) return sqlite3_result_null(c);
    QChar escape;
    if (argc > 2) {
        const QString e = text(a[2]);
        // A NULL escape reads as empty text and is refused here too.
        if (e.size() != 1) raiseOra(ora::badEscapeCharacter);
        escape = e.front();
    }
    sqlite3_result_int(c, likeMatch(anyText(a[0]), anyText(a[1]), escape) ? 1 : 0);
}

void f_substr(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    qint64 pos = integer(a[1]);
    // Position 0 counts as 1.
    if (pos == 0) pos = 1;
    // A negative position counts from the end: for 'ABCDE' and -2 it becomes 5 - 2 + 1 = 4, giving
    // 'DE'. With -7 it becomes -1, which the range check below turns into NULL.
    if (pos < 0) pos = s.size() + pos + 1;
    if (pos < 1 || pos > s.size()) return sqlite3_result_null(c);
    qint64 len = s.size() - pos + 1;
    if (argc > 2) {
        // Read as a double so that a length such as 0.5 is seen to be below 1 before any
        // conversion to an integer. A length past the end is cut to what remains.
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
            // The next search starts one character after the start of this match, so overlapping
            // matches count: 'aa' occurs in 'aaa' at 1 and at 2.
            from = i + 1;
        }
    } else {
        // A negative position searches backwards from that many characters before the end. In
        // 'banana', 'an' from -1 starts at index 5 and finds index 3, returned as 4; the second
        // occurrence is returned as 2.
        qsizetype from = s.size() + pos;
        for (qint64 n = 0; n < occurrence; ++n) {
            // The test for a negative start is needed because lastIndexOf would count it from the
            // end of the string and search again.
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
    // start is true at the beginning and after a character that is neither letter nor digit.
    // "o'neil 2nd" becomes "O'Neil 2nd": the digit begins the word, so the n after it stays small.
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
    // Empty text that is not NULL, such as an empty LOB, has length 0.
    sqlite3_result_int64(c, s.size());
}

template <int Side> // 1 left, 2 right, 3 both
void f_trim(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (anyNull(argc, a)) return sqlite3_result_null(c);
    QString s = anyText(a[0]);
    // The second argument is a set of characters, not a prefix or suffix: trimming 'xyxA' on the
    // left with 'xy' leaves 'A'. Text trimmed away completely becomes NULL.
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
    // Text that is already long enough is cut at its right end for both directions: 'abcdef' to 4
    // gives 'abcd' from LPAD as well.
    if (s.size() >= n) return resultText(c, s.left(n));
    QString fill;
    while (fill.size() < n - s.size())
        fill += pad;
    // The last repetition may overshoot and is cut: '7' padded on the left to 4 with 'ab' needs
    // three characters, so 'abab' becomes 'aba' and the result is 'aba7'.
    fill.truncate(n - s.size());
    resultText(c, Left ? fill + s : s + fill);
}

void f_replace(sqlite3_context* c, int argc, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    QString s = anyText(a[0]);
    // A NULL search text leaves the subject unchanged, while a NULL or absent replacement deletes
    // the matches.
    if (isNull(a[1])) return resultText(c, s);
    const QString what = anyText(a[1]);
    const QString with = argc > 2 && !isNull(a[2]) ? anyText(a[2]) : QString();
    resultText(c, s.replace(what, with));
}

void f_rawtohex(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    // anyText already writes a blob as hex, so encoding it again would double the digits. Other
    // values are encoded from their UTF-8 bytes: 'A' gives '41'.
    if (sqlite3_value_type(a[0]) == SQLITE_BLOB) return resultText(c, anyText(a[0]));
    resultText(c, QString::fromLatin1(anyText(a[0]).toUtf8().toHex().toUpper()));
}

void f_hextoraw(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    // fromHex pairs digits from the right, so 'ABC' gives the two bytes 0A and BC.
    const QByteArray b = QByteArray::fromHex(anyText(a[0]).toLatin1());
    sqlite3_result_blob(c, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

void f_chr(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    // The mask keeps the low 16 bits: 65 gives 'A', and so does 65601, which is 65536 + 65.
    resultText(c, QString(QChar(static_cast<char16_t>(integer(a[0]) & 0xffff))));
}

void f_ascii(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const QString s = anyText(a[0]);
    // front() needs at least one character, and a value that is not NULL can still be empty.
    if (s.isEmpty()) return sqlite3_result_null(c);
    sqlite3_result_int64(c, s.front().unicode());
}

} // namespace

std::span<const BuiltinFunction> textFunctions() {
    // The three trim names share one template: 1 and 2 are bits for the left and right side, 3 is
    // both. A count of -1 lets ora_concat take any number of parts.
    static const BuiltinFunction rows[] = {
        oracle("UPPER", 1, 1, When::Any, "t", Result::Varchar, "ora_upper", guarded<f_upper>),
        oracle("LOWER", 1, 1, When::Any, "t", Result::Varchar, "ora_lower", guarded<f_lower>),
        oracle("INITCAP", 1, 1, When::Any, "t", Result::Varchar, "ora_initcap", guarded<f_initcap>),
        oracle("TRIM", 1, 1, When::Any, "t", Result::Varchar, "ora_trim", guarded<f_trim<3>>),
        oracle("LTRIM", 1, 2, When::Any, "tt", Result::Varchar, "ora_ltrim", guarded<f_trim<1>>),
        oracle("RTRIM", 1, 2, When::Any, "tt", Result::Varchar, "ora_rtrim", guarded<f_trim<2>>),
        oracle("LPAD", 2, 3, When::Any, "tnt", Result::Varchar, "ora_lpad", guarded<f_pad<true>>),
        oracle("RPAD", 2, 3, When::Any, "tnt", Result::Varchar, "ora_rpad", guarded<f_pad<false>>),
        oracle("REPLACE", 2, 3, When::Any, "ttt", Result::Varchar, "ora_replace", guarded<f_replace>),
        oracle("SUBSTR", 2, 3, When::Any, "tnn", Result::Varchar, "ora_substr", guarded<f_substr>),
        oracle("INSTR", 2, 4, When::Any, "ttnn", Result::Number, "ora_instr", guarded<f_instr>),
        oracle("LENGTH", 1, 1, When::Any, "t", Result::Number, "ora_length", guarded<f_length>),
        oracle("RAWTOHEX", 1, 1, When::Any, "x", Result::Varchar, "ora_rawtohex", guarded<f_rawtohex>),
        oracle("HEXTORAW", 1, 1, When::Any, "x", Result::Raw, "ora_hextoraw", guarded<f_hextoraw>),
        oracle("CHR", 1, 1, When::Any, "n", Result::Varchar, "ora_chr", guarded<f_chr>),
        oracle("ASCII", 1, 1, When::Any, "x", Result::Number, "ora_ascii", guarded<f_ascii>),
        helper("ora_concat", -1, -1, guarded<f_concat>),
        helper("ora_like", 2, 3, guarded<f_like>),
    };
    return rows;
}

} // namespace zu::db::embedded::builtin
