/*
 * Two stages read layout markup. tokenizeMarkup turns text into words and single-character tokens,
 * each with its line number. checkMarkupTokens runs a state machine over those tokens and renames
 * each word by its role. It copies every token except "<", ">" and unknown kinds, and reports each
 * problem through reportMarkupProblem. While checking it keeps two stacks: open brackets, for
 * matching closers and listing unclosed ones at the end, and one entry per section block level,
 * recording whether a block holds sections.
 */
#include "layout/MarkupTokens.h"

#include "layout/Diagnostics.h"

#include <deque>

namespace brenvik
{
namespace Layout
{
void reportMarkupProblem(const std::string& text, int line, bool isError)
{
    // For example, ("x", 3, true) writes "Section markup (3): error: x".
    writeDiagnosticLine("Section markup (" + std::to_string(line) + "): " + (isError ? "error" : "warning") +
                        ": " + text);
}

namespace
{
// Gives 0 for ordinary characters, so the caller's if-with-initializer falls through to the word
// branch.
int kindOfSpecialCharacter(char c)
{
    switch (c)
    {
    case ',':
        return Token::comma;
    case '=':
        return Token::equals;
    case '[':
        return Token::openBracket;
    case ']':
        return Token::closeBracket;
    case '{':
        return Token::openBrace;
    case '}':
        return Token::closeBrace;
    case '<':
        return Token::openAngle;
    case '>':
        return Token::closeAngle;
    default:
        return 0;
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

// buffer holds either the current word or the current run of whitespace. A blank ends a word only
// on the first blank of a run, and a following non-blank clears the run. In "<b c>" the tokens are
// "<", the one word "b c" and ">", because blanks inside an expression are appended without
// setting inWhitespace.
void tokenizeMarkup(std::vector<Token>& out, const std::string& markup)
{
    std::string buffer;
    bool inWhitespace = false;
    bool inExpression = false;
    int line = 1;

    auto emit = [&](int kind, std::string text)
    {
        Token token;
        token.kind = kind;
        token.text = std::move(text);
        token.line = line;
        out.push_back(std::move(token));
    };

    for (char c : markup)
    {
        if (isBlank(c))
        {
            // Inside "<" ">" whitespace (line feeds too) belongs to the expression's one word.
            if (!inExpression && !inWhitespace && !buffer.empty())
            {
                emit(Token::word, buffer);
                buffer.clear();
            }
            if (!inExpression)
                inWhitespace = true;
            buffer += c;
            // A word ended by a line feed is emitted before the count goes up, so it keeps its own
            // line.
            if (c == '\n')
                ++line;
        }
        else if (const int kind = kindOfSpecialCharacter(c))
        {
            if (!inWhitespace && !buffer.empty())
                emit(Token::word, buffer);
            buffer.clear();
            emit(kind, std::string(1, c));
            if (kind == Token::openAngle)
                inExpression = true;
            else if (kind == Token::closeAngle)
                inExpression = false;
        }
        else
        {
            if (inWhitespace)
                buffer.clear();
            buffer += c;
            inWhitespace = false;
        }
    }
    // The last word has no separator after it. Trailing whitespace outside an expression is never
    // emitted.
    if (!inWhitespace && !buffer.empty())
        emit(Token::word, buffer);
}

namespace
{
/** A stack that is never popped when empty and whose top, when empty, matches nothing. */
class SafeStack
{
public:
    void push(int value) { m_values.push_back(value); }
    void pop()
    {
        if (!m_values.empty())
            m_values.pop_back();
    }
    bool topIs(int value) const { return !m_values.empty() && m_values.back() == value; }
    void setTop(int value)
    {
        if (!m_values.empty())
            m_values.back() = value;
    }
    bool empty() const { return m_values.empty(); }
    const std::deque<int>& values() const { return m_values; }

private:
    std::deque<int> m_values;
};

// Checker states.
enum State
{
    expectSection = 0,     // at the start, after a comma, after "{"
    afterSection = 1,      // after a section name or a complete attribute
    afterAttribute = 2,    // after an attribute name
    expectValue = 3,       // after "="
    inValueExpression = 4, // inside "<" ">" of a single value
    inList = 5,            // inside "[" "]"
    inListExpression = 6,  // inside "<" ">" within a list
    afterBlock = 7         // after "}"
};

// Level stack entries.
enum Level
{
    sectionWithoutBlock = 0,
    sectionWithOpenBlock = 1,
    listHadSection = 2
};

std::string unexpected(const std::string& text)
{
    return "unexpected '" + text + "'";
}

char closingCharacterFor(int openKind)
{
    switch (openKind)
    {
    case Token::openBracket:
        return ']';
    case Token::openBrace:
        return '}';
    default:
        return '>';
    }
}
} // namespace

void checkMarkupTokens(std::vector<Token>& out, const std::vector<Token>& in, int initialState)
{
    // 0 gives expectSection (0) and 1 gives expectValue (3), so a constant's text is checked as
    // one value.
    int state = 3 * initialState;
    SafeStack levels;
    levels.push(sectionWithoutBlock);
    SafeStack brackets;

    // Only reports; the caller's state change happens anyway, so checking goes on after an error.
    auto requireState = [&state](const Token& token, std::initializer_list<int> allowed)
    {
        for (int s : allowed)
            if (s == state)
                return;
        reportMarkupProblem(unexpected(token.text), token.line, true);
    };

    for (const Token& input : in)
    {
        Token token = input;
        bool copy = true;
        switch (input.kind)
        {
        case Token::word:
            switch (state)
            {
            case expectSection:
                token.kind = Token::sectionName;
                // This marks the enclosing level as holding a section, then pushes the entry for
                // the new section's own level.
                levels.setTop(listHadSection);
                levels.push(sectionWithoutBlock);
                state = afterSection;
                break;
            case afterSection:
            case afterAttribute:
                token.kind = Token::attributeName;
                // A word right after an attribute name without "=" is one more attribute. In "Knob
                // width height", "width" and "height" are both attribute names.
                state = afterAttribute;
                break;
            case expectValue:
                state = afterSection;
                break;
            case inValueExpression:
            case inListExpression:
                token.kind = Token::expressionWord;
                break;
            case inList:
                break;
            // The word stays a plain word and the state stays afterBlock, so the loader ignores
            // it.
            default: // after "}": a comma is missing before the next section
                reportMarkupProblem("expected ',' before '" + token.text + "'", token.line, true);
                break;
            }
            break;
        case Token::comma:
            requireState(token, {afterSection, afterBlock});
            // A comma ends a sibling that opened no block. A sibling with a block already lost its
            // entry at its "}".
            if (levels.topIs(sectionWithoutBlock))
                levels.pop();
            state = expectSection;
            break;
        case Token::equals:
            requireState(token, {afterAttribute});
            state = expectValue;
            break;
        case Token::openBracket:
            requireState(token, {expectValue});
            brackets.push(Token::openBracket);
            state = inList;
            break;
        case Token::closeBracket:
            requireState(token, {inList});
            if (!brackets.topIs(Token::openBracket))
                reportMarkupProblem("no opening '[' for ']'", token.line, true);
            brackets.pop();
            state = afterSection;
            break;
        case Token::openBrace:
            requireState(token, {afterSection});
            brackets.push(Token::openBrace);
            levels.setTop(sectionWithOpenBlock);
            state = expectSection;
            break;
        case Token::closeBrace:
        {
            // The last section inside the block ends here just as at a comma.
            if (levels.topIs(sectionWithoutBlock))
                levels.pop();
            // A "}" directly after another "}" is accepted only when the entry now on top is
            // marked as holding a section. Otherwise "}" needs an empty block or a position after
            // a comma (expectSection), or one right after a section or attribute.
            const bool levelHoldsSection = levels.topIs(listHadSection);
            if (state == afterBlock && !levelHoldsSection)
                reportMarkupProblem(unexpected(token.text), token.line, true);
            else if (state != afterBlock)
                requireState(token, {expectSection, afterSection});
            if (!brackets.topIs(Token::openBrace))
                reportMarkupProblem("no opening '{' for '}'", token.line, true);
            // Both stacks are popped even after an error, so the tokens that follow are checked
            // against the outer level.
            brackets.pop();
            levels.pop();
            state = afterBlock;
            break;
        }
        case Token::openAngle:
            requireState(token, {expectValue, inList});
            brackets.push(Token::openAngle);
            copy = false;
            // Where the expression began decides where ">" returns to: afterSection for a single
            // value, inList within a list.
            state = state == expectValue ? inValueExpression : inListExpression;
            break;
        case Token::closeAngle:
            requireState(token, {inValueExpression, inListExpression});
            brackets.pop();
            copy = false;
            state = state == inValueExpression ? afterSection : inList;
            break;
        default: // roles the checker gives itself, and unknown kinds
            copy = false;
            break;
        }
        if (copy)
            out.push_back(std::move(token));
    }

    // Whatever is left on brackets was never closed. Each opener is reported innermost first, at
    // the last token's line, followed by one error. For "A { x = [" this gives "missing closing
    // ']'", then "missing closing '}'".
    if (in.empty() || brackets.empty())
        return;
    const int lastLine = in.back().line;
    const auto& open = brackets.values();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        reportMarkupProblem(std::string("missing closing '") + closingCharacterFor(*it) + "'", lastLine,
                            false);
    reportMarkupProblem("one or more closing parentheses were missing", lastLine, true);
}

} // namespace Layout
} // namespace brenvik
