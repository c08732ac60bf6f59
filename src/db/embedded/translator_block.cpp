/*
 * Compiles a PL/SQL block into a list of steps, in source order. Assignments and call arguments
 * become SELECTs, while calls also record which column feeds each parameter and which bind
 * receives its result. Names and argument counts are checked here, and the first error throws, so
 * a block with a bad later step yields no steps at all.
 */
#include "db/embedded/translator_p.h"

namespace zu::db::embedded {

namespace {

// --------------------------------------------------------------------------- PL/SQL

// Line and column (from 1) of an offset, as PL/SQL reports positions.
int lineColumn(const QString& text, qsizetype pos, int* column) {
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    *column = static_cast<int>(pos - lineStart) + 1;
    return line;
}

// A statement of the block that cannot run.
[[noreturn]] void plsError(int line, int column, const QString& pls) {
    raisePls(line, column, pls, true);
}

} // namespace

std::shared_ptr<Translation> Translator::block(const BlockStmt& b, const QString& text) {
    auto t = std::make_shared<Translation>();
    t->kind = Translation::Kind::Block;
    for (const BlockStmt::Step& step : b.steps) {
        Translation::Step out;
        out.line = step.line;
        // One translator per step: its parameter list starts empty, so the positions in a step's
        // SQL match that step's own params.
        Translator sub(m_ctx);
        Scope sc;
        sc.columnsAllowed = false;
        auto undeclared = [&](const std::vector<Ident>& parts, qsizetype pos) {
            int column = 0;
            const int line = lineColumn(text, pos, &column);
            QStringList n;
            for (const Ident& p : parts)
                n << p.name;
            plsError(line, column, plsText(pls::mustBeDeclared, n.join(u'.')));
        };
        // Translates an expression, turning ORA-00904 (invalid identifier) and ORA-00984 (column
        // not allowed here) into PL/SQL's "must be declared" error at the offending name. Other
        // errors pass through unchanged.
        auto evaluate = [&](const Expr& e) -> Ex {
            try {
                return sub.expr(e, sc);
            } catch (const EOracleError& err) {
                if (err.ErrorCode() == 904 || err.ErrorCode() == 984) {
                    // Find the first name that does not resolve, for PL/SQL's message.
                    std::function<const Expr*(const Expr&)> firstName = [&](const Expr& x) -> const Expr* {
                        if ((x.k == Expr::K::Name || x.k == Expr::K::Call)) {
                            if (x.k == Expr::K::Name && x.parts.size() == 1) return &x;
                            if (!sub.resolveRoutine(x.parts)) return &x;
                        }
                        for (const ExprPtr& a : x.args)
                            if (const Expr* f = firstName(*a)) return f;
                        return nullptr;
                    };
                    if (const Expr* bad = firstName(e)) undeclared(bad->parts, bad->pos);
                }
                // Also reached when no culprit was found, so the original error is kept.
                throw;
            }
        };
        switch (step.k) {
        case BlockStmt::Step::K::Null:
            out.k = Translation::Step::K::Null;
            break;
        case BlockStmt::Step::K::Commit:
            out.k = Translation::Step::K::Commit;
            break;
        case BlockStmt::Step::K::Rollback:
            out.k = Translation::Step::K::Rollback;
            break;
        case BlockStmt::Step::K::Assign: {
            out.k = Translation::Step::K::Assign;
            out.target = step.target;
            Ex x = evaluate(*step.expr);
            out.sql = QStringLiteral("SELECT ") + x.sql;
            out.targetType = x.type;
            break;
        }
        case BlockStmt::Step::K::Call: {
            out.k = Translation::Step::K::Call;
            const std::optional<RoutineRef> ref = sub.resolveRoutine(step.name);
            QStringList n;
            for (const Ident& p : step.name)
                n << p.name;
            // plsError does not return, so ref can be dereferenced from here on.
            if (!ref) plsError(step.nameLine, step.nameColumn, plsText(pls::mustBeDeclared, n.join(u'.')));
            // Checked before ref->index is used; the message names only the last part of the name.
            if (ref->unitWithoutNative)
                plsError(step.nameLine, step.nameColumn,
                         plsText(pls::componentMustBeDeclared, step.name.back().name));
            const NativeRoutine& routine = nativeRoutines()[static_cast<size_t>(ref->index)];
            if (routine.function)
                plsError(step.nameLine, step.nameColumn, plsText(pls::notAProcedure, routine.name));
            // A negative minArgs makes every parameter required. With three parameters, -1 accepts
            // exactly three arguments, while 1 accepts one to three.
            const size_t minArgs =
                routine.minArgs < 0 ? routine.params.size() : static_cast<size_t>(routine.minArgs);
            if (step.args.size() < minArgs || step.args.size() > routine.params.size())
                plsError(step.nameLine, step.nameColumn, plsText(pls::wrongArguments, routine.name));
            out.routine = ref->index;
            out.column = step.nameColumn;
            out.owner = ref->owner;
            QStringList cols;
            for (size_t i = 0; i < routine.params.size(); ++i) {
                const NativeRoutine::Param& p = routine.params[i];
                // Both lists get an entry even for an omitted argument, so they stay indexed by
                // parameter.
                out.argColumn.push_back(-1);
                out.outBinds << QString();
                if (i >= step.args.size()) continue;
                const Expr& arg = *step.args[i];
                // A parameter that returns a value needs a bind variable to receive it; the error
                // quotes the argument's source text.
                if (p.mode != NativeRoutine::Mode::In) {
                    if (arg.k != Expr::K::Bind) {
                        int column = 0;
                        const int line = lineColumn(text, arg.pos, &column);
                        plsError(line, column,
                                 plsText(pls::notAssignable,
                                         labelOf(QStringView(text).mid(arg.pos, arg.end - arg.pos))));
                    }
                    out.outBinds[static_cast<qsizetype>(i)] = arg.text;
                    // A pure OUT argument is not read, so its column stays -1. An IN OUT one goes
                    // on and is also evaluated as input.
                    if (p.mode == NativeRoutine::Mode::Out) continue;
                }
                Ex x = evaluate(arg);
                // The size is taken before the append, giving a zero-based column. Modes IN, OUT,
                // IN yield 0, -1, 1. argTypes runs parallel to these columns, not to the
                // parameters.
                out.argColumn.back() = static_cast<int>(cols.size());
                out.argTypes.push_back(x.type);
                cols << x.sql;
            }
            // Without input arguments the SQL stays empty, as a SELECT needs at least one column.
            out.sql =
                cols.isEmpty() ? QString() : QStringLiteral("SELECT ") + cols.join(QStringLiteral(", "));
            out.writes = routine.writes;
            break;
        }
        }
        // Read only after the step's expressions are translated, because translating them fills
        // params and writes.
        out.params = sub.params;
        // A step writes if its routine does or if something called inside its expressions does;
        // one such step marks the whole block.
        out.writes = out.writes || sub.writes;
        t->writes = t->writes || out.writes;
        t->steps.push_back(std::move(out));
    }
    return t;
}

} // namespace zu::db::embedded
