/*
 * Translates expression trees into SQLite text while tracking the type, the row sources and the
 * outer join marks of the result. expr() works bottom up: it translates the operands, merges their
 * facts with take(), and then chooses SQL that keeps Oracle's meaning. Comparisons go through
 * compare(), which settles implicit conversions, and function calls through call(), which tries
 * aggregates, built-ins and special forms before the native routines. Where SQLite's own operator
 * would behave differently, an ora_ function is called instead.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

// --------------------------------------------------------------------------- expressions

Ex Translator::compare(const QString& op, Ex a, Ex b) {
    Ex r;
    r.take(a);
    r.take(b);
    r.type = SqlType::of(DataType::Boolean);
    // Applies when one side is a ROWID of the current query. A ROWID of an enclosing query has
    // rowidSrc -1 and so may be the other side, passed as text. When both sides are local, neither
    // this branch nor the swap below applies, and the encoded rowids are compared.
    if (op == u"=" && a.rowidSrc >= 0 && b.rowidSrc < 0) {
        // Compare the SQLite rowid itself, so the lookup uses the table's own key.
        r.sql = QStringLiteral("(%1 = ora_rowid_num(%2, %3))").arg(a.rowidRef, asText(b)).arg(a.rowidObject);
        return r;
    }
    // Swapping is valid because = is symmetric. It cannot loop, since the swapped call meets the
    // test above.
    if (op == u"=" && b.rowidSrc >= 0 && a.rowidSrc < 0) return compare(op, b, a);
    QString l = a.sql, rr = b.sql;
    const DataType ta = a.type.type, tb = b.type.type;
    // The first matching pair decides. Text gives way to NUMBER, RAW or DATE, so a NUMBER 9 is
    // less than the text '10'. A literal shorter than the CHAR it meets is padded with blanks:
    // against CHAR(5), 'AB' becomes 'AB' and three blanks. Padding the literal leaves the column
    // unwrapped, which SQLite needs to use a plain index on it.
    if (ta == DataType::Number && isTextType(b.type))
        rr = asNumber(b);
    else if (tb == DataType::Number && isTextType(a.type))
        l = asNumber(a);
    else if (ta == DataType::Raw && isTextType(b.type))
        rr = QStringLiteral("ora_hextoraw(%1)").arg(b.sql);
    else if (tb == DataType::Raw && isTextType(a.type))
        l = QStringLiteral("ora_hextoraw(%1)").arg(a.sql);
    else if (ta == DataType::Date && isTextType(b.type))
        rr = asDate(b);
    else if (tb == DataType::Date && isTextType(a.type))
        l = asDate(a);
    else if (ta == DataType::Char && b.literal && b.literalText.size() < a.type.length)
        rr = quoteLiteral(b.literalText.leftJustified(a.type.length));
    else if (tb == DataType::Char && a.literal && a.literalText.size() < b.type.length)
        l = quoteLiteral(a.literalText.leftJustified(b.type.length));
    else if (ta == DataType::Char && tb == DataType::Char && !a.literal && !b.literal) {
        // Two CHAR values may be padded to different lengths. 'AB' held in CHAR(3) and in CHAR(5)
        // is equal in Oracle, and trimming both sides gives that result.
        l = QStringLiteral("rtrim(%1, ' ')").arg(l);
        rr = QStringLiteral("rtrim(%1, ' ')").arg(rr);
    } else if ((ta == DataType::Number && tb == DataType::Date) ||
               (ta == DataType::Date && tb == DataType::Number)) {
        raiseOra(ora::inconsistentTypes, dataTypeName(ta), dataTypeName(tb));
    }
    r.sql = u'(' + l + u' ' + op + u' ' + rr + u')';
    return r;
}

// Each case either returns or raises, so the code after the switch is reached just for a kind that
// has no case. Subqueries in conditions get sc as their parent scope, which lets them refer to
// columns of this query.
Ex Translator::expr(const Expr& e, Scope& sc) {
    Ex r;
    switch (e.k) {
    case Expr::K::Null:
        // The type stays Unknown, which CASE, NVL, NVL2 and DECODE use as the sign to take their
        // result type from a later argument.
        r.sql = QStringLiteral("NULL");
        return r;
    case Expr::K::Number:
        r.sql = e.text;
        r.type = SqlType::number();
        return r;
    case Expr::K::String:
        // Oracle treats the empty string as NULL. literal is not set, so compare() has no text to
        // pad.
        if (e.text.isEmpty()) {
            r.sql = QStringLiteral("NULL");
            r.type = SqlType::of(DataType::Char);
            return r;
        }
        r.sql = quoteLiteral(e.text);
        r.type = SqlType::of(DataType::Char);
        // The length counts QString code units, the same measure that compare() uses when it
        // decides on padding.
        r.type.length = static_cast<int>(e.text.size());
        r.literal = true;
        r.literalText = e.text;
        return r;
    case Expr::K::Bool:
        // SQLite has no boolean type of its own; truth values are the integers 1 and 0.
        r.sql = e.text == u"TRUE" ? QStringLiteral("1") : QStringLiteral("0");
        r.type = SqlType::of(DataType::Boolean);
        return r;
    case Expr::K::Bind:
        // With inlineOnly the SQL has to stand without parameters, so a bind variable cannot be
        // expressed.
        if (inlineOnly) raiseOra(ora::bindsInDdl);
        r.sql = param(e.text);
        r.type = bindType(e.text);
        return r;
    case Expr::K::Name:
        return name(e, sc);
    case Expr::K::Call:
        return call(e, sc);
    case Expr::K::Neg: {
        Ex a = expr(*e.args[0], sc);
        r.take(a);
        // The blank after the minus matters: negating -1 without it could produce "--", which
        // starts a comment in SQL.
        r.sql = QStringLiteral("(- %1)").arg(asNumber(a));
        r.type = SqlType::number();
        return r;
    }
    case Expr::K::Arith: {
        Ex a = expr(*e.args[0], sc);
        Ex b = expr(*e.args[1], sc);
        r.take(a);
        r.take(b);
        const QString& op = e.text;
        const DataType ta = a.type.type, tb = b.type.type;
        if (op == u"+" || op == u"-") {
            // Must be tested before the single-date cases below, which would otherwise treat the
            // second date as a number of days.
            if (ta == DataType::Date && tb == DataType::Date) {
                if (op == u"+") raiseOra(ora::datePlusDate);
                r.sql = QStringLiteral("ora_date_diff(%1, %2)").arg(a.sql, b.sql);
                r.type = SqlType::number();
                return r;
            }
            if (ta == DataType::Date) {
                // Subtraction is passed as adding a negated number: D - 3 becomes ora_date_add(D,
                // - 3).
                r.sql = QStringLiteral("ora_date_add(%1, %2%3)")
                            .arg(a.sql, op == u"-" ? QStringLiteral("- ") : QString(), asNumber(b));
                r.type = SqlType::of(DataType::Date);
                return r;
            }
            // Number plus date is the same sum with its operands exchanged, so the date still goes
            // first.
            if (tb == DataType::Date && op == u"+") {
                r.sql = QStringLiteral("ora_date_add(%1, %2)").arg(b.sql, asNumber(a));
                r.type = SqlType::of(DataType::Date);
                return r;
            }
        }
        r.type = SqlType::number();
        // SQLite's / truncates between integers, giving 0 for 1 / 2 where Oracle gives 0.5, so
        // division goes through a function.
        if (op == u"/")
            r.sql = QStringLiteral("ora_div(%1, %2)").arg(asNumber(a), asNumber(b));
        else
            r.sql = QStringLiteral("(%1 %2 %3)").arg(asNumber(a), op, asNumber(b));
        return r;
    }
    case Expr::K::Concat: {
        Ex a = expr(*e.args[0], sc);
        Ex b = expr(*e.args[1], sc);
        r.take(a);
        r.take(b);
        // In SQLite || yields NULL as soon as one side is NULL, whereas Oracle treats a NULL
        // operand as empty text.
        r.sql = QStringLiteral("ora_concat(%1, %2)").arg(asText(a), asText(b));
        r.type = SqlType::varchar();
        return r;
    }
    case Expr::K::Cmp:
        return compare(e.text, expr(*e.args[0], sc), expr(*e.args[1], sc));
    case Expr::K::And:
    case Expr::K::Or: {
        QStringList parts;
        for (const ExprPtr& a : e.args) {
            Ex x = expr(*a, sc);
            r.take(x);
            parts << x.sql;
        }
        r.sql =
            u'(' + parts.join(e.k == Expr::K::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + u')';
        r.type = SqlType::of(DataType::Boolean);
        // Records that the outermost operator is OR, which a caller could not tell reliably from
        // the text.
        r.isOr = e.k == Expr::K::Or;
        return r;
    }
    case Expr::K::Not: {
        Ex a = expr(*e.args[0], sc);
        r.take(a);
        r.sql = QStringLiteral("(NOT %1)").arg(a.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Like: {
        Ex v = expr(*e.args[0], sc);
        Ex pat = expr(*e.args[1], sc);
        r.take(v);
        r.take(pat);
        // The call is left open so that the optional ESCAPE argument can be added before the
        // closing parenthesis.
        QString sql = QStringLiteral("ora_like(%1, %2").arg(asText(v), asText(pat));
        if (e.args.size() > 2) {
            Ex esc = expr(*e.args[2], sc);
            r.take(esc);
            sql += QStringLiteral(", ") + esc.sql;
        }
        sql += u')';
        r.sql = e.negated ? QStringLiteral("(NOT %1)").arg(sql) : sql;
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::In: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        QStringList items;
        QString left = v.sql;
        for (size_t i = 1; i < e.args.size(); ++i) {
            Ex item = expr(*e.args[i], sc);
            r.take(item);
            // Reuse the comparison's conversions, then take the right side back out.
            Ex cmp = compare(QStringLiteral("="), v, item);
            // For a NUMBER n and the list item '5', compare() returns "(n = converted)". Dropping
            // the first and last characters and cutting at " = ", which is three characters long,
            // leaves n on the left and the converted item for the list.
            const QString body = cmp.sql.mid(1, cmp.sql.size() - 2);
            const qsizetype eq = body.indexOf(QLatin1String(" = "));
            left = body.left(eq);
            items << body.mid(eq + 3);
        }
        r.sql =
            QStringLiteral("(%1 %2IN (%3))")
                .arg(left, e.negated ? QStringLiteral("NOT ") : QString(), items.join(QStringLiteral(", ")));
        r.type = SqlType::of(DataType::Boolean);
        // take() has merged the marks of the tested value and of the list items, so one check here
        // covers a (+) in any of them.
        if (!r.outerSrcs.isEmpty()) raiseOra(ora::outerJoinInOrOrIn);
        return r;
    }
    case Expr::K::InSelect: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        const QStringList single{QStringLiteral("c1")};
        // The column is named c1 so that the subquery can be wrapped below and its value still be
        // addressed.
        SelectOut sub = select(*e.sub, &sc, &single);
        if (sub.cols.size() > 1) raiseOra(ora::tooManyValues);
        QString left = v.sql;
        if (!sub.cols.empty()) {
            const DataType tv = v.type.type, ts = sub.cols[0].type.type;
            if (tv == DataType::Number && sub.cols[0].type.isText()) {
                // When a number is tested against a text column, the conversion has to happen for
                // the rows of the subquery, hence the wrapping SELECT. In the opposite case
                // converting the left side once is enough.
                sub.sql = QStringLiteral("SELECT ora_num(\"c1\") FROM (%1)").arg(sub.sql);
            } else if (ts == DataType::Number && v.type.isText()) {
                left = asNumber(v);
            }
        }
        r.sql = QStringLiteral("(%1 %2IN (%3))")
                    .arg(left, e.negated ? QStringLiteral("NOT ") : QString(), sub.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Exists: {
        // EXISTS asks whether there is a row, so neither the number of columns nor their types are
        // checked.
        SelectOut sub = select(*e.sub, &sc);
        r.sql = QStringLiteral("(EXISTS (%1))").arg(sub.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Between: {
        Ex v = expr(*e.args[0], sc);
        Ex lo = expr(*e.args[1], sc);
        Ex hi = expr(*e.args[2], sc);
        // Each bound gets its own conversion, so N BETWEEN '1' AND 10 converts the first bound
        // alone. The value's text appears twice in the result, and its facts reach r through the
        // two comparisons.
        Ex a = compare(QStringLiteral(">="), v, lo);
        Ex b = compare(QStringLiteral("<="), v, hi);
        r.take(a);
        r.take(b);
        r.sql = QStringLiteral("(%1(%2 AND %3))")
                    .arg(e.negated ? QStringLiteral("NOT ") : QString(), a.sql, b.sql);
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::IsNull: {
        Ex v = expr(*e.args[0], sc);
        r.take(v);
        r.sql = QStringLiteral("(%1 IS %2NULL)").arg(v.sql, e.negated ? QStringLiteral("NOT ") : QString());
        r.type = SqlType::of(DataType::Boolean);
        return r;
    }
    case Expr::K::Case: {
        QString sql = QStringLiteral("(CASE");
        size_t i = 0;
        std::optional<Ex> operand;
        if (e.hasOperand) {
            operand = expr(*e.args[0], sc);
            r.take(*operand);
            sql += u' ' + operand->sql;
            i = 1;
        }
        // The arguments are an optional operand, then WHEN and THEN pairs, then an optional ELSE.
        // CASE X WHEN 1 THEN 'a' ELSE 'b' END has four: i starts at 1 and whenEnd is 3, so the
        // loop runs once and leaves the last argument to ELSE.
        const size_t whenEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i + 1 < whenEnd + 1 && i < whenEnd; i += 2) {
            Ex w = expr(*e.args[i], sc);
            Ex t = expr(*e.args[i + 1], sc);
            r.take(w);
            r.take(t);
            // The first branch with a known type sets the result type; a THEN NULL leaves the
            // choice to the next branch.
            if (r.type.type == DataType::Unknown) r.type = t.type;
            sql += QStringLiteral(" WHEN %1 THEN %2").arg(w.sql, t.sql);
        }
        if (e.hasElse) {
            Ex el = expr(*e.args.back(), sc);
            r.take(el);
            if (r.type.type == DataType::Unknown) r.type = el.type;
            sql += QStringLiteral(" ELSE ") + el.sql;
        }
        r.sql = sql + QStringLiteral(" END)");
        return r;
    }
    case Expr::K::Subquery: {
        SelectOut sub = select(*e.sub, &sc);
        // A subquery used as a value must have exactly one column, whose type becomes the type of
        // the expression.
        if (sub.cols.size() != 1) raiseOra(ora::tooManyValues);
        r.sql = u'(' + sub.sql + u')';
        r.type = sub.cols[0].type;
        return r;
    }
    case Expr::K::Prior:
        raiseOra(ora::unimplemented);
    }
    raiseOra(ora::missingExpression);
}

// A call of a built-in function: its arguments passed as its row says.
Ex Translator::builtinCall(const BuiltinFunction& f, const std::vector<Ex>& a, Ex& r) {
    // Without a SQL name the call stands for its first argument unchanged, so such a row needs at
    // least one argument.
    if (!f.sqlName) {
        r.sql = a[0].sql;
    } else {
        QStringList args;
        for (size_t i = 0; i < a.size(); ++i) {
            // The letter for the position picks the conversion: text, number, date, or x for the
            // SQL as it is. For "tn" and two arguments, the first goes through asText() and the
            // second through asNumber().
            switch (f.argAt(i)) {
            case 't':
                args << asText(a[i]);
                break;
            case 'n':
                args << asNumber(a[i]);
                break;
            case 'd':
                args << asDate(a[i]);
                break;
            case 'x':
                args << a[i].sql;
                break;
            default:
                break; // accepted, not passed
            }
        }
        r.sql = QLatin1String(f.sqlName) + u'(' + args.join(QStringLiteral(", ")) + u')';
    }
    switch (f.result) {
    case BuiltinFunction::Result::Number:
        r.type = SqlType::number();
        break;
    case BuiltinFunction::Result::Varchar:
        r.type = SqlType::varchar();
        break;
    case BuiltinFunction::Result::Date:
        r.type = SqlType::of(DataType::Date);
        break;
    case BuiltinFunction::Result::Raw:
        r.type = SqlType::of(DataType::Raw);
        break;
    case BuiltinFunction::Result::FirstArgument:
        r.type = a[0].type;
        break;
    // Skips arguments of unknown type such as NULL. If none has a known type, the result stays
    // Unknown.
    case BuiltinFunction::Result::FirstKnown:
        for (const Ex& x : a)
            if (r.type.type == DataType::Unknown) r.type = x.type;
        break;
    }
    return r;
}

Ex Translator::call(const Expr& e, Scope& sc) {
    // A dotted name leaves fn empty, so it passes by the aggregates and built-ins and is looked up
    // as a routine.
    const QString fn = e.parts.size() == 1 ? e.parts[0].name : QString();
    Ex r;
    if (isAggregateName(fn)) {
        if (!sc.aggregatesAllowed) raiseOra(ora::groupFunctionNotAllowed);
        Scope& inner = sc;
        // Cleared while the arguments are translated, so a nested aggregate such as SUM(MAX(X))
        // raises. inner refers to the caller's own scope, so the flag has to be restored on both
        // ways out, including a raised error.
        inner.aggregatesAllowed = false;
        std::vector<Ex> args;
        try {
            for (const ExprPtr& a : e.args)
                args.push_back(expr(*a, inner));
        } catch (...) {
            inner.aggregatesAllowed = true;
            throw;
        }
        inner.aggregatesAllowed = true;
        for (const Ex& a : args) {
            r.outerSrcs.unite(a.outerSrcs);
        }
        r.aggregate = true;
        const QString distinct = e.distinct ? QStringLiteral("DISTINCT ") : QString();
        if (fn == u"COUNT") {
            if (e.star)
                r.sql = QStringLiteral("count(*)");
            else if (args.size() == 1)
                r.sql = QStringLiteral("count(%1%2)").arg(distinct, args[0].sql);
            else
                raiseOra(ora::invalidNumberOfArguments);
            r.type = SqlType::number();
            return r;
        }
        if (args.size() != 1 || e.star) raiseOra(ora::invalidNumberOfArguments);
        if (fn == u"MIN" || fn == u"MAX") {
            r.sql = QStringLiteral("%1(%2%3)").arg(fn.toLower(), distinct, args[0].sql);
            // MIN and MAX do not convert their argument, so the minimum of a date is still a date,
            // while SUM and AVG below convert to a number.
            r.type = args[0].type;
            return r;
        }
        if (fn == u"SUM" || fn == u"AVG") {
            r.sql = QStringLiteral("%1(%2%3)").arg(fn.toLower(), distinct, asNumber(args[0]));
            r.type = SqlType::number();
            return r;
        }
        raiseOra(ora::unimplemented);
    }
    std::vector<Ex> a;
    auto evalArgs = [&] {
        for (const ExprPtr& x : e.args) {
            a.push_back(expr(*x, sc));
            r.take(a.back());
        }
    };
    auto need = [&](size_t lo, size_t hi) {
        if (e.star || a.size() < lo || a.size() > hi) raiseOra(ora::invalidNumberOfArguments);
    };
    // A quoted name is not taken for a built-in and goes straight to the routine lookup.
    if (!fn.isEmpty() && !e.parts[0].quoted) {
        if (const BuiltinOverloads* f = builtinFunction(fn)) {
            evalArgs();
            need(static_cast<size_t>(f->minArgs), static_cast<size_t>(f->maxArgs));
            // The overload depends on the argument count and the first argument's type, with
            // Unknown standing in when there are no arguments.
            return builtinCall(f->pick(a.size(), a.empty() ? DataType::Unknown : a[0].type.type), a, r);
        }
        if (fn == u"NVL") {
            evalArgs();
            need(2, 2);
            // The first argument sets the type unless it is an untyped NULL. The second is then
            // converted to match, so NVL(N, '0') gives a number whichever of the two is used.
            r.type = a[0].type.type == DataType::Unknown ? a[1].type : a[0].type;
            QString second = a[1].sql;
            if (a[0].type.type == DataType::Number && a[1].type.isText())
                second = asNumber(a[1]);
            else if (a[0].type.type == DataType::Date && a[1].type.isText())
                second = asDate(a[1]);
            r.sql = QStringLiteral("coalesce(%1, %2)").arg(a[0].sql, second);
            return r;
        }
        if (fn == u"NVL2") {
            evalArgs();
            need(3, 3);
            r.type = a[1].type.type == DataType::Unknown ? a[2].type : a[1].type;
            r.sql = QStringLiteral("(CASE WHEN %1 IS NOT NULL THEN %2 ELSE %3 END)")
                        .arg(a[0].sql, a[1].sql, a[2].sql);
            return r;
        }
        if (fn == u"DECODE") {
            evalArgs();
            if (a.size() < 3) raiseOra(ora::notEnoughArguments);
            QString sql = QStringLiteral("(CASE");
            size_t i = 1;
            // Takes search and result pairs after the subject. DECODE(X, 1, 'a', 'b') has four
            // arguments: the pair at 1 and 2 is used, the loop stops at i = 3, and the argument
            // left over becomes the ELSE.
            for (; i + 1 < a.size(); i += 2) {
                QString search = a[i].sql;
                QString subject = a[0].sql;
                if (a[0].type.type == DataType::Number && a[i].type.isText())
                    search = asNumber(a[i]);
                else if (a[i].type.type == DataType::Number && a[0].type.isText())
                    subject = asNumber(a[0]);
                else if (a[0].type.type == DataType::Date && a[i].type.isText())
                    search = asDate(a[i]);
                // IS instead of = because DECODE treats two NULLs as equal; with = a NULL subject
                // would match nothing.
                sql += QStringLiteral(" WHEN %1 IS %2 THEN %3").arg(subject, search, a[i + 1].sql);
                if (r.type.type == DataType::Unknown) r.type = a[i + 1].type;
            }
            if (i < a.size()) {
                sql += QStringLiteral(" ELSE ") + a[i].sql;
                if (r.type.type == DataType::Unknown) r.type = a[i].type;
            }
            r.sql = sql + QStringLiteral(" END)");
            // The results can differ in length, so the CHAR type of the first one must not lead
            // compare() to pad to its length.
            if (r.type.type == DataType::Char) r.type = SqlType::varchar();
            return r;
        }
        if (fn == u"EMPTY_CLOB" || fn == u"EMPTY_BLOB") {
            need(0, 0);
            r.type = SqlType::of(fn == u"EMPTY_CLOB" ? DataType::Clob : DataType::Blob);
            r.sql = fn == u"EMPTY_CLOB" ? QStringLiteral("''") : QStringLiteral("x''");
            return r;
        }
        // Written with parentheses these are errors; the forms without them are handled in name().
        if (fn == u"SYSDATE" || fn == u"USER") raiseOra(ora::missingExpression);
    }
    // A routine of the served application or the utility schema.
    const std::optional<RoutineRef> ref = resolveRoutine(e.parts);
    // The name is settled before the arguments are translated, so an unknown function is reported
    // ahead of any error inside its arguments.
    if (!ref) invalidIdentifier(e.parts);
    // The unit exists and may be run but has no native routine. Its index is negative, so this
    // check must come before the table is indexed.
    if (ref->unitWithoutNative) raiseOra(ora::invalidState, ref->display);
    const NativeRoutine& routine = nativeRoutines()[static_cast<size_t>(ref->index)];
    if (!routine.function) invalidIdentifier(e.parts);
    evalArgs();
    // A negative minArgs makes all parameters required. With three parameters, -1 demands three
    // arguments, while 1 accepts one to three.
    const size_t minArgs = routine.minArgs < 0 ? routine.params.size() : static_cast<size_t>(routine.minArgs);
    if (a.size() < minArgs || a.size() > routine.params.size() || e.star)
        raiseOra(ora::wrongArguments, routine.name);
    // An expression has no place to put a value handed back through a parameter, so one such
    // parameter rules the routine out.
    for (const NativeRoutine::Param& p : routine.params)
        if (p.mode != NativeRoutine::Mode::In) raiseOra(ora::functionHasOutArguments, routine.name);
    // The first two arguments tell ora_call what to run: the position in nativeRoutines() and the
    // owner of the unit. The routine's own arguments follow, dates unchanged and the rest as text.
    QStringList args{QString::number(ref->index), quoteLiteral(ref->owner)};
    for (size_t i = 0; i < a.size(); ++i)
        args << (routine.params[i].type == DataType::Date ? a[i].sql : asText(a[i]));
    r.sql = QStringLiteral("ora_call(%1)").arg(args.join(QStringLiteral(", ")));
    r.type = SqlType::of(routine.returns);
    // A SELECT that calls such a routine changes data too. The flag is raised here and not lowered
    // again, so one call is enough.
    if (routine.writes) writes = true;
    return r;
}

} // namespace zu::db::embedded
