#pragma once

#include <QString>
#include <vector>

namespace zu::db::embedded {

enum class Tok { End, Ident, QuotedIdent, String, Number, Bind, Op };

struct Token {
    Tok type = Tok::End;
    QString text;      // identifier upper-cased unless quoted; string literal unescaped; operator; bind name
    qsizetype pos = 0; // offset of the first character in the statement text
    qsizetype end = 0; // offset after the last character
    int line = 1;
    int column = 1;

    bool is(Tok t, QStringView s) const { return type == t && text == s; }
    bool op(QStringView s) const { return type == Tok::Op && text == s; }
    // An unquoted identifier equal to the keyword (given in upper case).
    bool kw(QStringView s) const { return type == Tok::Ident && text == s; }
};

// Splits an Oracle SQL or PL/SQL text into tokens. Blanks, line breaks and comments separate tokens and
// are dropped; a bind may have blanks after its colon (": NAME"). Raises ORA-01756 for an unclosed
// quote and ORA-00911 for a character that cannot start a token.
std::vector<Token> tokenize(const QString& text);

} // namespace zu::db::embedded
