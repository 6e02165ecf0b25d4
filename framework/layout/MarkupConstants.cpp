/*
 * Expands named constants and evaluates expressions in markup token lists. expand replaces a
 * constant word by the tokens of its text, expanded recursively while a stack of active names
 * catches cycles. It replaces an expression word by one word holding its value as classic-locale
 * text. Expressions resolve symbols through ConstantsScope, whose throw for an unknown symbol is
 * caught and reported.
 */
#include "layout/MarkupConstants.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace brenvik
{
namespace Layout
{
juce::Expression ConstantsScope::getSymbolValue(const juce::String& symbol) const
{
    // A known constant whose text parses is returned unevaluated, so JUCE evaluates it in this
    // same scope and constants can refer to each other.
    const auto found = m_constants.find(symbol.toStdString());
    if (found != m_constants.end())
    {
        juce::String parseError;
        juce::Expression expression(juce::String(found->second), parseError);
        if (parseError.isEmpty())
            return expression;
    }
    throw std::invalid_argument(symbol.toStdString());
}

std::string formatNumber(double value)
{
    // juce::String(double) writes through a stream with the global locale, which may group digits.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

namespace
{
// Example: names {a, b} with last a give "a > b > a".
std::string joinChain(const std::vector<std::string>& names, const std::string& last)
{
    std::string chain;
    for (const auto& name : names)
        chain += name + " > ";
    return chain + last;
}

void evaluateExpression(std::vector<Token>& result, const Token& token,
                        const std::map<std::string, std::string>& constants)
{
    const std::string& text = token.text;
    auto reportUnknown = [&](const std::string& symbol) {
        reportMarkupProblem("unknown symbol '" + symbol + "' in expression <" + text + ">!", token.line,
                            true);
    };

    juce::String parseError;
    juce::Expression expression(juce::String(text), parseError);
    // A parse failure is reported with the whole expression text as the symbol.
    if (parseError.isNotEmpty())
    {
        reportUnknown(text);
        return;
    }

    double value = 0.0;
    try
    {
        juce::String evaluationError;
        value = expression.evaluate(ConstantsScope(constants), evaluationError);
        if (evaluationError.isNotEmpty())
            value = 0.0; // JUCE's own failures (recursive symbols, unknown functions) count as 0
    }
    catch (const std::invalid_argument& unknown)
    {
        reportUnknown(unknown.what());
        return;
    }

    // The value becomes a plain word token on the expression's line, so later parsing reads it
    // like a typed number.
    Token number;
    number.kind = Token::word;
    number.text = formatNumber(value);
    number.line = token.line;
    result.push_back(std::move(number));
}

/** active holds the constants being expanded, outermost first; cycleLine is the line of the markup word
    that led into them, at which a cycle is reported. */
std::vector<Token> expand(const std::vector<Token>& tokens,
                          const std::map<std::string, std::string>& constants,
                          std::vector<std::string>& active, int cycleLine)
{
    std::vector<Token> result;
    for (const Token& token : tokens)
    {
        if (token.kind == Token::expressionWord)
        {
            evaluateExpression(result, token, constants);
            continue;
        }
        const auto found = token.kind == Token::word ? constants.find(token.text) : constants.end();
        if (found == constants.end())
        {
            result.push_back(token);
            continue;
        }

        // At the top level a problem points at the word's own line; nested levels keep the line of
        // the top-level word that led in.
        const int outerLine = active.empty() ? token.line : cycleLine;
        if (std::find(active.begin(), active.end(), token.text) != active.end())
        {
            // Expanding it again would never end.
            reportMarkupProblem("constant '" + token.text + "' refers to itself through '" +
                                    joinChain(active, token.text) + "'",
                                outerLine, true);
            continue;
        }

        // Pushing before and popping after the recursive call keeps only the current chain on the
        // stack, so a constant used twice side by side, as in a = "b b", is not a cycle.
        std::vector<Token> raw, checked;
        tokenizeMarkup(raw, found->second);
        checkMarkupTokens(checked, raw, 1);
        active.push_back(token.text);
        std::vector<Token> inner = expand(checked, constants, active, outerLine);
        active.pop_back();

        for (Token& t : inner)
        {
            // Names are prefixed outward: a token from b reached through a ends as "a > b", and it
            // takes the line of the markup word that led to it.
            t.constantName = t.constantName.empty() ? token.text : token.text + " > " + t.constantName;
            t.line = token.line;
            result.push_back(std::move(t));
        }
    }
    return result;
}
} // namespace

std::vector<Token> expandConstants(const std::vector<Token>& tokens,
                                   const std::map<std::string, std::string>& constants)
{
    std::vector<std::string> active;
    return expand(tokens, constants, active, 0);
}

} // namespace Layout
} // namespace brenvik
