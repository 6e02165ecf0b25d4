// Generated, mutated and random markup: no crash, no hang, and every problem reported as a diagnostic.
// The checker is compared with an independent reading of the grammar: it is silent exactly on markup
// that the grammar accepts.
#include "layout/LayoutTestSupport.h"

#include "layout/MarkupTokens.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
/** The grammar by recursive descent over the tokenizer's output. */
class GrammarReader
{
public:
    // Keeps a reference to the token vector, so the tokens must outlive the reader; the flag
    // decides whether an attribute's '=' as the very last token is accepted.
    GrammarReader(const std::vector<Token>& tokens, bool acceptTrailingEquals)
        : m_tokens(tokens), m_acceptTrailingEquals(acceptTrailingEquals)
    {
    }

    // An empty token list is valid; otherwise the tokens must form one list that uses up every
    // token, so leftovers such as the "C" in "A { B } C" make the markup invalid.
    bool markupIsValid()
    {
        if (m_tokens.empty())
            return true;
        return list() && atEnd();
    }

private:
    bool atEnd() const { return m_i >= m_tokens.size(); }
    // Returns false past the end, so each rule can test the next token without its own bounds
    // check.
    bool at(int kind) const { return !atEnd() && m_tokens[m_i].kind == kind; }

    // Called only when the current token is '<'; at most one word may sit inside, so "<>" is
    // accepted and "<1 <2>>" fails when the second '<' stands where '>' is required.
    bool expression()
    {
        ++m_i; // "<"
        if (at(Token::word))
            ++m_i;
        if (!at(Token::closeAngle))
            return false;
        ++m_i;
        return true;
    }

    // A value is a word, an expression, or a bracket holding words and expressions; a nested
    // bracket stops the loop, so in "[1 [2]]" the inner '[' is found where ']' is required and the
    // value fails.
    bool value()
    {
        if (at(Token::word))
        {
            ++m_i;
            return true;
        }
        if (at(Token::openAngle))
            return expression();
        if (!at(Token::openBracket))
            return false;
        ++m_i;
        while (at(Token::word) || at(Token::openAngle))
            if (at(Token::word))
                ++m_i;
            else if (!expression())
                return false;
        if (!at(Token::closeBracket))
            return false;
        ++m_i;
        return true;
    }

    // After the name come attributes, each optionally followed by '=' and a value; a block may
    // follow only if the last attribute had a value or there were none, so "A x { B }" fails while
    // "A x=1 { B }" passes.
    bool section()
    {
        if (!at(Token::word))
            return false;
        ++m_i;
        while (at(Token::word)) // attributes
        {
            ++m_i;
            if (at(Token::equals))
            {
                ++m_i;
                // The checker leaves a value missing at the very end to the attribute, which reports it.
                if (atEnd())
                    return m_acceptTrailingEquals;
                if (!value())
                    return false;
            }
            else if (!atEnd() && !at(Token::word))
                return false; // without a value, only another attribute or the end may follow
        }
        if (at(Token::openBrace))
        {
            ++m_i;
            // An empty block "{}" is allowed, which is why a list is parsed only when the next
            // token is not '}'.
            if (!at(Token::closeBrace) && !list())
                return false;
            if (!at(Token::closeBrace))
                return false;
            ++m_i;
        }
        return true;
    }

    // Commas separate sections; a comma followed by anything but a word ends the list, which
    // accepts "A," but leaves the second comma of "A,," unused, so markupIsValid rejects it.
    bool list()
    {
        if (!section())
            return false;
        while (at(Token::comma))
        {
            ++m_i;
            if (!at(Token::word))
                return true; // a comma after the last section
            if (!section())
                return false;
        }
        return true;
    }

    const std::vector<Token>& m_tokens;
    bool m_acceptTrailingEquals;
    // Cursor into m_tokens; it only moves forward and may reach the size of the vector, which
    // atEnd treats as the end.
    size_t m_i = 0;
};

// Tokenizes with the same tokenizer as the loader, so any disagreement found by the fuzz test
// comes from the checker's rules, not from splitting.
bool grammarAccepts(const std::string& markup, bool acceptTrailingEquals)
{
    std::vector<Token> tokens;
    tokenizeMarkup(tokens, markup);
    return GrammarReader(tokens, acceptTrailingEquals).markupIsValid();
}

// Initial state 0 checks the text as markup rather than as a constant's value; only the captured
// diagnostics matter, the checked tokens are thrown away.
bool checkerIsSilent(const std::string& markup)
{
    DiagnosticCapture capture;
    std::vector<Token> raw, out;
    tokenizeMarkup(raw, markup);
    checkMarkupTokens(out, raw, 0);
    return capture.lines().empty();
}

/** Random markup that is valid and whose values are all good. */
class MarkupGenerator
{
public:
    // Shares the engine with mutate and loadAndLayOut, so the one seed in the test fixes every
    // choice of the whole run.
    explicit MarkupGenerator(std::mt19937& random) : m_random(random) {}

    // The count covers every section made, nested ones included, but not the root that the markup
    // is later loaded into.
    std::string generate(int& sectionCount)
    {
        sectionCount = 0;
        return list(0, sectionCount);
    }

private:
    // Uniform over 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <typename T> const T& pickFrom(const std::vector<T>& v)
    {
        return v[(size_t)pick((int)v.size())];
    }
    // Several kinds of blank, including CR LF, so the tokenizer's handling of each is exercised
    // between tokens.
    std::string space() { return pickFrom<std::string>({" ", " ", "\n", "\t", "  ", " \r\n "}); }
    std::string integer() { return std::to_string(pick(120)); }
    std::string fraction() { return pickFrom<std::string>({"0.5", "0.25", "0.1", "1", "0", "0.75"}); }
    // One case in four gives the constant "w", one the expression "<w / 2>", and the other two a
    // number from 0 to 119, or a bracket of two such numbers when a pair is allowed.
    std::string intValue(bool pair)
    {
        switch (pick(4))
        {
        case 0:
            return "w";
        case 1:
            return "<w / 2>";
        default:
            return pair ? "[" + integer() + space() + integer() + "]" : integer();
        }
    }

    std::string attribute()
    {
        static const std::vector<std::string> justifications = {
            "left",       "right",         "horizontallyCentred",
            "top",        "bottom",        "verticallyCentred",
            "centred",    "centredLeft",   "centredRight",
            "centredTop", "centredBottom", "topLeft",
            "topRight",   "bottomLeft",    "bottomRight"};
        // Twelve cases with "width"-like and "arrange" attributes taking two each, so those come
        // up twice as often as the rest.
        switch (pick(12))
        {
        case 0:
            return pickFrom<std::string>({"margin", "padding"}) + "=" +
                   pickFrom<std::string>({integer(), "[" + integer() + " " + integer() + "]", "[1 2 3 4]"});
        case 1:
            return pickFrom<std::string>({"size", "minSize", "maxSize"}) + "=" + intValue(pick(2) == 0);
        case 2:
        case 3:
            return pickFrom<std::string>(
                       {"width", "minWidth", "maxWidth", "height", "minHeight", "maxHeight"}) +
                   "=" + intValue(false);
        case 4:
            return pickFrom<std::string>({"relativeSize", "minRelativeSize", "maxRelativeSize"}) + "=" +
                   (pick(2) ? fraction() : "[" + fraction() + " " + fraction() + "]");
        case 5:
            return pickFrom<std::string>({"relativeWidth", "minRelativeWidth", "maxRelativeWidth",
                                          "relativeHeight", "minRelativeHeight", "maxRelativeHeight"}) +
                   "=" + fraction();
        case 6:
            return "justification=" + pickFrom(justifications);
        case 7:
        case 8:
            return "arrange=" + pickFrom<std::string>({"horizontal", "vertical"});
        case 9:
            // "spacer" is one of kConstants and stands for a two-element value.
            return "childSpacerSize=" + pickFrom<std::string>({"4", "[2 8]", "0", "spacer"});
        case 10:
            return "childSpacerPlacement=" +
                   pickFrom<std::string>({"inBetween", "before", "after", "all", "beforeAndAfter"});
        default:
            return "visibility=" + pickFrom<std::string>({"visible", "visible", "hidden", "collapsed"});
        }
    }

    // The count goes up before any children are generated; blocks appear only below depth 3 and in
    // one section of three, and one block in five of those is left empty.
    std::string section(int depth, int& count)
    {
        ++count;
        // The last name is a two-byte UTF-8 sequence, which the tokenizer treats as ordinary word
        // characters.
        std::string s = pickFrom<std::string>({"A", "B", "row", "Main", "AAX", "x1", "\xc3\xa9"});
        const int attributes = pick(4);
        for (int i = 0; i < attributes; ++i)
            s += space() + attribute();
        if (depth < 3 && pick(3) == 0)
            s += space() + "{" + space() + (pick(5) == 0 ? "" : list(depth + 1, count)) + space() + "}";
        return s;
    }

    // One to three sections, and in one case of four a trailing comma, which the grammar accepts.
    std::string list(int depth, int& count)
    {
        std::string s = section(depth, count);
        const int more = pick(3);
        for (int i = 0; i < more; ++i)
            s += "," + space() + section(depth, count);
        if (pick(4) == 0)
            s += ",";
        return s;
    }

    std::mt19937& m_random;
};

// Applies one to three random edits; the local pick clamps its upper bound at 0, so pick(0)
// returns 0 instead of building an invalid range.
std::string mutate(std::string s, std::mt19937& random)
{
    auto pick = [&random](int n)
    { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(random); };
    static const std::string alphabet = ",=[]{}<> \nAx1-.+*/()\x01\x80\xff";
    const int mutations = 1 + pick(3);
    for (int m = 0; m < mutations; ++m)
    {
        const int n = (int)s.size();
        switch (pick(5))
        {
        case 0: // delete a range
            if (n > 0)
            {
                const int at = pick(n);
                // Because at is below n, the erase length is between 1 and the characters left, at
                // most 6.
                s.erase((size_t)at, (size_t)(1 + pick(std::min(6, n - at))));
            }
            break;
        case 1: // insert a character
            // Inserts at any position, the end included, one character from an alphabet that mixes
            // markup punctuation with other characters.
            s.insert(s.begin() + pick(n + 1), alphabet[(size_t)pick((int)alphabet.size())]);
            break;
        case 2: // duplicate a range
            if (n > 0)
            {
                const int at = pick(n);
                // substr stops at the end of the string, so a copy starting near the end is
                // shorter than asked.
                const std::string part = s.substr((size_t)at, (size_t)(1 + pick(8)));
                s.insert((size_t)pick(n + 1), part);
            }
            break;
        case 3: // swap two characters
            if (n > 1)
                std::swap(s[(size_t)pick(n)], s[(size_t)pick(n)]);
            break;
        default: // a number that no int holds
            s.insert((size_t)pick(n + 1), pick(2) ? "99999999999" : "2000000000");
            break;
        }
    }
    return s;
}

// Gives 0 to 60 characters, so empty text also occurs; characters listed twice in the alphabet are
// drawn twice as often.
std::string randomText(std::mt19937& random)
{
    static const std::string alphabet = ",=[]{}<>  \n\tABab01=<>{}.-+*/";
    std::uniform_int_distribution<int> length(0, 60), character(0, (int)alphabet.size() - 1);
    std::string s;
    for (int n = length(random); n > 0; --n)
        s += alphabet[(size_t)character(random)];
    return s;
}

// The generator uses only "w" and "spacer"; the other entries refer to themselves, to each other,
// or hold malformed or compound values, for names that mutated text may form.
const std::map<std::string, std::string> kConstants = {
    {"w", "40"},         {"spacer", "[3 6]"}, {"loop", "loop"},    {"ping", "pong"}, {"pong", "<ping + 1>"},
    {"list", "[1 w 3]"}, {"bad", "[1"},       {"expr", "<w * 2>"}, {"x", "x"}};

bool isDiagnosticLine(const std::string& line)
{
    // Only lines in the diagnostic format pass: a possibly negative line number, the severity,
    // then a non-empty message that may span lines.
    static const std::regex markupLine(R"(Section markup \(-?[0-9]+\): (error|warning): [\s\S]+)");
    return std::regex_match(line, markupLine);
}

/** Loads markup with the constants, lays it out at a few sizes, looks some paths up. Returns the lines. */
std::vector<std::string> loadAndLayOut(const std::string& markup, std::mt19937& random, bool withComponents)
{
    // The capture spans the inner block, so messages raised while the sections are destroyed are
    // collected too; take is called only after root is gone.
    DiagnosticCapture capture;
    // Declared outside the inner block so it outlives root, which is given this component.
    juce::Component rootComponent;
    {
        Section root("root");
        if (withComponents)
            root.setComponent(&rootComponent, false);
        root.setMarkup(markup, kConstants);
        // Gives a component to each section found by these paths that has none yet; paths that
        // match nothing are skipped.
        if (withComponents)
            for (const char* path : {"*/A", "*/B", "*/row", "A", "*/x1"})
                if (auto* s = root.findSection(path))
                    if (s->component == nullptr)
                        s->setComponent(new juce::Component, true);
        std::uniform_int_distribution<int> size(0, 400);
        // Two layouts at random sizes: with components they go through resizing the root's
        // component, otherwise through setBounds with positions that may be negative and sizes
        // down to 0.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (withComponents)
                rootComponent.setSize(size(random), size(random));
            else
                root.setBounds({size(random) - 50, size(random) - 50, size(random), size(random)});
        }
        // Lookups of odd paths whose results are ignored; any diagnostics they raise are checked
        // by the caller.
        for (const char* path : {"*/AAX", "A/B", "../x", "*/", "//", "*/*/row", "Main/.."})
            root.findSection(path);
        // Loading again adds a second copy of the sections to the laid-out tree.
        root.setMarkup(markup, kConstants);
    }
    return capture.take();
}
} // namespace

TEST(MarkupFuzz, GrammarReadingAgreesOnHandWrittenCases)
{
    // Each pair holds markup and whether it is valid; "A x=" is valid because the missing value at
    // the end is left to the attribute.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},           {"A", true},         {"A,", true},
        {"A {}", true},       {"A { B, }", true},  {"A x=[1 <y>]", true},
        {"A x=<>", true},     {"A x y=1 z", true}, {"A x=", true},
        {",", false},         {"A,,", false},      {"A { , B }", false},
        {"A x { B }", false}, {"A x, B", false},   {"A { B } C", false},
        {"A {", false},       {"A }", false},      {"A x=[1 [2]]", false},
        {"A x=1 = 2", false}};
    // Both the grammar reading and the checker must give the expected answer, so they also agree
    // with each other on these cases.
    for (const auto& [markup, valid] : cases)
    {
        EXPECT_EQ(grammarAccepts(markup, true), valid) << markup;
        EXPECT_EQ(checkerIsSilent(markup), valid) << markup;
    }
}

TEST(MarkupFuzz, GeneratedMutatedAndRandomMarkup)
{
    // A fixed seed makes every failure reproducible from the case number that SCOPED_TRACE
    // reports.
    std::mt19937 random(20261214);
    MarkupGenerator generator(random);
    int mutatedInvalid = 0, mutatedSilent = 0;

    for (int n = 0; n < 3000; ++n)
    {
        int sections = 0;
        const std::string valid = generator.generate(sections);
        // Cases cycle through generated, mutated and random markup, a thousand of each.
        const int kind = n % 3;
        const std::string markup = kind == 0 ? valid : kind == 1 ? mutate(valid, random) : randomText(random);
        SCOPED_TRACE("case " + std::to_string(n) + ": " + markup);

        const bool accepted = grammarAccepts(markup, true);
        // The checker must be silent exactly when the grammar, with a trailing '=' allowed,
        // accepts the markup.
        ASSERT_EQ(checkerIsSilent(markup), accepted);

        // One case in ten also attaches components, so layout through component resizing is
        // exercised.
        const auto lines = loadAndLayOut(markup, random, n % 10 == 0);
        for (const auto& line : lines)
            ASSERT_TRUE(isDiagnosticLine(line)) << line;

        // Generated markup must load without any line, and the tree must hold as many sections as
        // the generator made.
        if (kind == 0)
        {
            ASSERT_TRUE(accepted);
            ASSERT_TRUE(lines.empty()) << lines.front();
            Section root("root");
            root.setMarkup(markup, kConstants);
            // The lambda calls itself through the std::function it is stored in, which is why it
            // captures count by reference; the root itself is not counted.
            std::function<int(const Section&)> count = [&count](const Section& s)
            {
                int c = s.children.size();
                for (auto* child : s.children)
                    c += count(*child);
                return c;
            };
            ASSERT_EQ(count(root), sections);
        }
        else if (!grammarAccepts(markup, false))
        {
            ++mutatedInvalid;
            ASSERT_FALSE(lines.empty()); // every problem is reported
        }
        else if (kind == 1)
            ++mutatedSilent;
    }
    // The mutations exercise both sides.
    EXPECT_GT(mutatedInvalid, 500);
    // Both counts must be reached, so the mutations produce plenty of invalid markup and some
    // valid markup.
    EXPECT_GT(mutatedSilent, 20);
}
