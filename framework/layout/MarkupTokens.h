#pragma once

#include <string>
#include <vector>

namespace brenvik
{
namespace Layout
{
/** One token of layout markup. */
struct Token
{
    /** Single bits, so that sets of kinds can be tested with a mask. */
    enum Kind : int
    {
        word = 1,
        sectionName = 2,
        comma = 4,
        attributeName = 8,
        equals = 16,
        openBracket = 32,
        closeBracket = 64,
        openBrace = 128,
        closeBrace = 256,
        openAngle = 512,
        closeAngle = 1024,
        expressionWord = 2048
    };

    int kind = word;
    std::string text;
    /** The markup line, counted from 1. */
    int line = 1;
    /** Empty in markup; for a token that came from a named constant, the chain "outer > inner". */
    std::string constantName;
};

/** Splits markup into words and the eight single-character tokens , = [ ] { } < >. Outside "<" ">"
    whitespace separates words; inside, it stays part of the one word. */
void tokenizeMarkup(std::vector<Token>& out, const std::string& markup);

/** Checks tokens against the grammar, gives each word its role (section name, attribute name, value,
    expression) and reports every problem; never stops. initialState is 0 for markup and 1 for the text
    of a constant (one value). The "<" and ">" tokens are not copied to out. */
void checkMarkupTokens(std::vector<Token>& out, const std::vector<Token>& in, int initialState);

/** Writes "Section markup (<line>): error|warning: <text>" as one diagnostic line. */
void reportMarkupProblem(const std::string& text, int line, bool isError);

} // namespace Layout
} // namespace brenvik
