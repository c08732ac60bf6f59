/*
 * Implements the helper calls wrapped around values in translated SQL: who the session's user is
 * and what it may see, ROWID conversion, fitting values to column types, native routines and
 * sequences. The functions that need a session fetch it from SQLite's user data through session().
 * The storing functions take the value first and the column's limits after it, return a fitting
 * value as it is or adjusted, and raise an Oracle error otherwise. The sequence functions share
 * the session's currvals map, which f_nextval fills and f_currval reads, so both must build the
 * same owner.name key.
 */
#include "db/embedded/functions_p.h"
#include "db/embedded/natives.h"
#include "db/embedded/sqlite.h"

#include <array>

// What the translator writes around values: the session's user, ROWIDs, storing into columns, server
// routines and sequences.
namespace zu::db::embedded::builtin {

namespace {

void f_user(sqlite3_context* c, int, sqlite3_value**) {
    resultText(c, session(c).user());
}

// ora_visible(owner, name, type): whether the session's user sees the object (the ALL_ views). Type
// INDEX names an index, NULL any object of the shared namespace.
void f_visible(sqlite3_context* c, int, sqlite3_value** a) {
    EmbeddedSession& s = session(c);
    const QString owner = text(a[0]);
    // Own objects are answered before the catalog is fetched, so whether the name exists is not
    // checked on this path.
    if (owner == s.user()) return sqlite3_result_int(c, 1);
    // Kept in a local so that the lookup and the visibility test below use the same catalog, even
    // if the instance swaps in a newer one meanwhile.
    const auto cat = s.catalog();
    const QString name = text(a[1]);
    const QString type = isNull(a[2]) ? QString() : text(a[2]);
    const ObjectInfo* o = type.isEmpty()     ? cat->object(owner, name)
                          : type == u"INDEX" ? cat->index(owner, name)
                                             : cat->object(owner, name, type);
    // An object the catalog does not know gives 0, not an error.
    sqlite3_result_int(c, o && cat->visible(s.user(), *o));
}

// ora_holder(grantee): whether grants to it reach the session's user (the user, PUBLIC, its roles).
void f_holder(sqlite3_context* c, int, sqlite3_value** a) {
    EmbeddedSession& s = session(c);
    const QString grantee = text(a[0]);
    sqlite3_result_int(c, grantee == s.user() || s.catalog()->rights(s.user())->holders.contains(grantee));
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
    // Text that cannot be read as a ROWID is an error, but a well-formed ROWID of another object
    // gives NULL. A ROWID made for object 12 and asked about object 15 therefore matches no row.
    const auto r = parseRowid(anyText(a[0]));
    if (!r) raiseOra(ora::invalidRowid);
    if (r->first != sqlite3_value_int64(a[1])) return sqlite3_result_null(c);
    sqlite3_result_int64(c, r->second);
}

// --------------------------------------------------------------------------- storing into columns

double powerOfTen(int n) {
    // Built once by repeated multiplication, for exponents 0 to 127. Negative and larger exponents
    // go to std::pow.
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
    // NUMBER(5,2) leaves 5 - 2 = 3 integer digits, so the limit is 1000. A negative precision
    // gives -1, which switches the check off.
    const int intDigits = precision >= 0 ? precision - std::max(scale, 0) : -1;
    auto tooLarge = [&](double v) { return intDigits >= 0 && std::fabs(v) >= powerOfTen(intDigits); };
    const int type = sqlite3_value_type(a[0]);
    // A stored integer needs no rounding, so it is checked against the limit and handed back
    // unchanged.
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
        // Scaling leaves tiny binary errors, so the distance to the nearest whole number is
        // compared with a tolerance that grows with the value. With scale 2, 12.34 scales to about
        // 1234 and is kept, while 12.345 scales to about 1234.5 and is rounded.
        if (std::fabs(scaled - std::nearbyint(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled)))
            v = roundHalfAway(v, scale);
    }
    // Checked after rounding, because rounding can add a digit: 999.996 in NUMBER(5,2) becomes
    // 1000 and is refused.
    if (tooLarge(v)) raiseOra(ora::valueTooLargeForPrecision);
    resultNumber(c, v);
}

// Into VARCHAR2(n) or CHAR(n): ORA-12899 when longer than n characters; CHAR values padded with blanks.
void f_store_text(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNull(a[0])) return sqlite3_result_null(c);
    const int max = sqlite3_value_int(a[1]);
    const bool isChar = sqlite3_value_int(a[2]) != 0;
    // Text for a VARCHAR2 column that fits is returned without a conversion to QString.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT && !isChar) {
        const auto* p = sqlite3_value_text(a[0]);
        const int bytes = sqlite3_value_bytes(a[0]);
        int chars = bytes;
        // UTF-8 never has fewer bytes than characters, so counting is needed only when the bytes
        // exceed the limit. The loop skips continuation bytes (10xxxxxx): "añb" has 4 bytes but
        // counts as 3 and fits a limit of 3.
        if (max > 0 && bytes > max) {
            chars = 0;
            for (int i = 0; i < bytes; ++i)
                chars += (p[i] & 0xC0) != 0x80 ? 1 : 0;
        }
        if (max <= 0 || chars <= max) return sqlite3_result_value(c, a[0]);
    }
    QString s = anyText(a[0]);
    if (max > 0 && s.size() > max) {
        // Blanks beyond the limit do not count against a CHAR column: "AB" with three blanks is
        // cut to three characters for CHAR(3). Any other character beyond the limit stops the loop
        // and leads to the error below.
        if (isChar) {
            qsizetype end = s.size();
            while (end > max && s[end - 1] == u' ')
                --end;
            s.truncate(end);
        }
        if (s.size() > max) raiseOra(ora::valueTooLargeForColumn, text(a[3]), s.size(), max);
    }
    if (isChar && s.size() < max) s = s.leftJustified(max);
    // Returned directly, because resultText would turn the empty string into NULL.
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
    // fromHex skips characters that are not hex digits, so converting back shows whether any were
    // dropped: "0AZZ" yields one byte, which reads back as "0A" and differs. Both sides are
    // upper-cased, so lower-case digits pass.
    if (b.toHex().toUpper() != t.toUpper().toLatin1() && t.size() % 2 == 0) raiseOra(ora::invalidHexNumber);
    sqlite3_result_blob(c, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// --------------------------------------------------------------------------- server routines and sequences

void f_call(sqlite3_context* c, int argc, sqlite3_value** a) {
    const int index = sqlite3_value_int(a[0]);
    const QString owner = text(a[1]);
    // The index is a position in nativeRoutines(), so it has to come from the same order of that
    // list. One out of range makes at() throw, which guarded reports as an SQL error.
    const NativeRoutine& r = nativeRoutines().at(static_cast<size_t>(index));
    // Sized by the routine's parameters, not by the call. Trailing arguments left out stay default
    // Values, the same as valueOf gives for NULL.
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
    // last_number is the last number given out, so the new one lies one increment further: 10 with
    // increment 5 gives 15, which is then stored as last_number.
    qint64 next = q.int64(1) + increment;
    const bool hasMax = !q.isNull(4), hasMin = !q.isNull(3);
    // The limit depends on the direction: an ascending sequence is tested against its maximum, a
    // descending one against its minimum.
    if ((increment > 0 && hasMax && next > q.int64(4)) || (increment < 0 && hasMin && next < q.int64(3))) {
        if (q.text(5) != u"Y") raiseOra(ora::sequenceExhausted, name);
        // A cycling ascending sequence restarts at its minimum, or at 1 without one. With last
        // number 99, maximum 99 and minimum 5, the next value is 5.
        next = increment > 0 ? (hasMin ? q.int64(3) : 1) : q.int64(4);
    }
    Stmt u(s.db(), "UPDATE zdb_sequences SET last_number = ? WHERE object_id = ?");
    u.bind(1, next).bind(2, id).exec();
    // Recorded after the update has succeeded, so a failed update leaves the session's current
    // value as it was.
    s.currvals.insert(owner + u'.' + name, next);
    sqlite3_result_int64(c, next);
}

void f_currval(sqlite3_context* c, int, sqlite3_value** a) {
    EmbeddedSession& s = session(c);
    const QString key = text(a[0]) + u'.' + text(a[1]);
    // Looks in the session's own map and not in the table, so the session must have called
    // f_nextval for this sequence first; numbers drawn by other sessions do not show here.
    auto it = s.currvals.find(key);
    if (it == s.currvals.end()) raiseOra(ora::currvalNotDefined, text(a[1]));
    sqlite3_result_int64(c, *it);
}

} // namespace

std::span<const BuiltinFunction> storageFunctions() {
    // A trailing false marks functions whose result can differ for equal arguments, because it
    // depends on the session or on stored state. Two calls of ora_nextval with the same name give
    // two numbers.
    static const BuiltinFunction rows[] = {
        helper("ora_user", 0, 0, guarded<f_user>, false),
        helper("ora_visible", 3, 3, guarded<f_visible>, false),
        helper("ora_holder", 1, 1, guarded<f_holder>, false),
        helper("ora_rowid", 2, 2, guarded<f_rowid>),
        helper("ora_rowid_num", 2, 2, guarded<f_rowid_num>),
        helper("ora_store_num", 4, 4, guarded<f_store_num>),
        helper("ora_store_text", 4, 4, guarded<f_store_text>),
        helper("ora_store_raw", 1, 1, guarded<f_store_raw>),
        helper("ora_call", -1, -1, guarded<f_call>, false),
        helper("ora_nextval", 2, 2, guarded<f_nextval>, false),
        helper("ora_currval", 2, 2, guarded<f_currval>, false),
    };
    return rows;
}

} // namespace zu::db::embedded::builtin
