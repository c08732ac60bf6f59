/*
 * Turns a statement text into a flat list of tokens in one pass from left to right. The index i
 * stands at the next unread character; blanks and comments only move it, while each other branch
 * fills in one token and moves i past it, and the foot of the loop stamps the end offset and
 * stores the token. The line number and the start of the line are carried along, so string
 * literals, quoted identifiers and block comments hand the stretch they cover to advanceLines. Bad
 * input leaves through raiseOra, so no partial list is returned.
 */
#include "db/embedded/lexer.h"

#include "db/embedded/oraerrors.h"

namespace zu::db::embedded {
namespace {

bool identStart(QChar c) {
    return c.isLetter();
}
// V$SESSION or A#1 stays one token, but _, $ and # cannot open a name: identStart takes letters
// only, and these characters are refused as operators too.
bool identPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

std::vector<Token> tokenize(const QString& text) {
    std::vector<Token> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    // Counts the line feeds in the half-open range [from, to). It must run before i moves on. The
    // token's own line and column are set earlier, so a string over several lines is reported
    // where it begins.
    auto advanceLines = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (text[k] == u'\n') {
                ++line;
                lineStart = k + 1;
            }
    };
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            if (c == u'\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = close < 0 ? n : close + 2;
            advanceLines(i, stop);
            i = stop;
            continue;
        }
        Token t;
        t.pos = i;
        t.line = line;
        t.column = static_cast<int>(i - lineStart) + 1;
        if (identStart(c)) {
            qsizetype j = i + 1;
            while (j < n && identPart(text[j]))
                ++j;
            t.type = Tok::Ident;
            t.text = text.mid(i, j - i).toUpper();
            i = j;
        } else if (c == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0) raiseOra(ora::missingDoubleQuote);
            t.type = Tok::QuotedIdent;
            t.text = text.mid(i + 1, close - i - 1);
            if (t.text.isEmpty()) raiseOra(ora::emptyIdentifier);
            if (t.text.contains(QChar(0))) raiseOra(ora::invalidCharacter);
            advanceLines(i, close);
            i = close + 1;
        } else if (c == u'\'') {
            QString s;
            qsizetype j = i + 1;
            // A doubled quote stands for one: '' gives an empty text and '''' a single quote. The
            // length check comes first in each round, because the text may end inside the literal.
            for (;;) {
                if (j >= n) raiseOra(ora::unterminatedString);
                if (text[j] == u'\'') {
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        s += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                s += text[j++];
            }
            advanceLines(i, j);
            t.type = Tok::String;
            t.text = s;
            i = j + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && text[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && text[j].isDigit())
                ++j;
            // In 1..N the number is just 1 and both dots become operators; 1. and 1.5 take their
            // dot.
            if (j < n && text[j] == u'.' && !(j + 1 < n && text[j + 1] == u'.')) {
                ++j;
                while (j < n && text[j].isDigit())
                    ++j;
            }
            if (j < n && (text[j] == u'e' || text[j] == u'E')) {
                // k looks ahead and j follows only once a digit is found: 2e-3 is one number,
                // while 2em gives 2 and the identifier EM.
                qsizetype k = j + 1;
                if (k < n && (text[k] == u'+' || text[k] == u'-')) ++k;
                if (k < n && text[k].isDigit()) {
                    while (k < n && text[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            t.type = Tok::Number;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (c == u':') {
            if (i + 1 < n && text[i + 1] == u'=') {
                t.type = Tok::Op;
                t.text = QStringLiteral(":=");
                i += 2;
            } else {
                qsizetype j = i + 1;
                // Only spaces and tabs may follow the colon; a line break there raises the invalid
                // character error.
                while (j < n && (text[j] == u' ' || text[j] == u'\t'))
                    ++j;
                if (j < n && text[j] == u'"') {
                    const qsizetype close = text.indexOf(u'"', j + 1);
                    if (close < 0) raiseOra(ora::missingDoubleQuote);
                    // Unlike a quoted identifier, a quoted bind name is upper-cased, so :"id" and
                    // :ID carry the same text.
                    t.text = text.mid(j + 1, close - j - 1).toUpper();
                    j = close + 1;
                } else if (j < n && (identStart(text[j]) || text[j].isDigit())) {
                    const qsizetype s = j;
                    while (j < n && identPart(text[j]))
                        ++j;
                    t.text = text.mid(s, j - s).toUpper();
                } else {
                    raiseOra(ora::invalidCharacter);
                }
                t.type = Tok::Bind;
                i = j;
            }
        } else {
            static const char* const two[] = {"||", "<>", "!=", "^=", "<=", ">=", "=>", "**"};
            t.type = Tok::Op;
            bool matched = false;
            for (const char* op : two) {
                if (i + 1 < n && c == QLatin1Char(op[0]) && text[i + 1] == QLatin1Char(op[1])) {
                    t.text = QString::fromLatin1(op);
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                if (!QStringLiteral("()[],.;+-*/=<>%@").contains(c)) raiseOra(ora::invalidCharacter);
                t.text = QString(c);
                ++i;
            }
            // "! =" and "^ =" are not operators; a lone ! or ^ was refused above.
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    Token end;
    end.type = Tok::End;
    end.pos = end.end = n;
    end.line = line;
    end.column = static_cast<int>(n - lineStart) + 1;
    out.push_back(end);
    return out;
}

} // namespace zu::db::embedded
