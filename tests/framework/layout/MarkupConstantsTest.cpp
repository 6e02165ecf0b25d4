// Expansion of named constants and expressions in attribute values.
#include "layout/LayoutTestSupport.h"

#include "layout/MarkupConstants.h"

#include <gtest/gtest.h>

#include <locale>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
/** The checked value tokens after the first "=" of markup, as an attribute would receive them. */
std::vector<Token> valuesOf(const std::string& markup)
{
    std::vector<Token> raw, checkedTokens, values;
    tokenizeMarkup(raw, markup);
    checkMarkupTokens(checkedTokens, raw, 0);
    bool afterEquals = false;
    for (const auto& t : checkedTokens)
    {
        if (afterEquals)
            values.push_back(t);
        afterEquals = afterEquals || t.kind == Token::equals;
    }
    return values;
}

/** Tokens as "text|constantName|line". */
std::vector<std::string> describe(const std::vector<Token>& tokens)
{
    std::vector<std::string> d;
    for (const auto& t : tokens)
        d.push_back(t.text + "|" + t.constantName + "|" + std::to_string(t.line));
    return d;
}
} // namespace

TEST(MarkupConstants, ExpandWordsAndExpressions)
{
    struct Case
    {
        std::string markup;
        std::map<std::string, std::string> constants;
        std::vector<std::string> tokens;
        std::vector<std::string> diagnostics;
    };
    const std::vector<Case> cases = {
        {"A width=w", {{"w", "120"}}, {"120|w|1"}, {}},
        {"A\n size=a",
         {{"a", "b"}, {"b", "[10 20]"}},
         {"[|a > b|2", "10|a > b|2", "20|a > b|2", "]|a > b|2"},
         {}},
        {"A size=[w 5]", {{"w", "7"}}, {"[||1", "7|w|1", "5||1", "]||1"}, {}},
        {"A width=<w + 30>", {{"w", "120"}}, {"150||1"}, {}},
        {"A width=<w / 4>", {{"w", "10"}}, {"2.5||1"}, {}},
        {"A width=<1000 * 1000>", {}, {"1e+06||1"}, {}},
        {"A width=<0.1 * 3>", {}, {"0.3||1"}, {}},
        // Constants refer to each other inside expressions, and may use functions of two arguments.
        {"A width=<m * 2>", {{"m", "max(n, 4)"}, {"n", "3"}}, {"8||1"}, {}},
        {"A width=<c>", {{"c", "<5>"}}, {}, {err(1, "unknown symbol 'c' in expression <c>!")}},
        {"A\n\n width=<v + 1>", {}, {}, {err(3, "unknown symbol 'v' in expression <v + 1>!")}},
        {"A width=<2 +>", {}, {}, {err(1, "unknown symbol '2 +' in expression <2 +>!")}},
        // JUCE's own evaluation failures count as 0 without a message.
        {"A width=<x>", {{"x", "x + 1"}}, {"0||1"}, {}},
        {"A width=<nofunction(2)>", {}, {"0||1"}, {}},
        // Only plain words are looked up.
        {"w width=<w>", {{"w", "5"}, {"width", "9"}}, {"5||1"}, {}},
        {"A width=[x x]", {{"x", "4"}}, {"[||1", "4|x|1", "4|x|1", "]||1"}, {}},
        // Messages about a constant's text carry the lines of that text.
        {"A\n\nwidth=c",
         {{"c", "\n[1"}},
         {"[|c|3", "1|c|3"},
         {warn(2, "missing closing ']'"), err(2, "one or more closing parentheses were missing")}},
        // A constant reached twice without a cycle is fine; one that names itself is reported once.
        {"A size=d", {{"d", "[e e]"}, {"e", "3"}}, {"[|d|1", "3|d > e|1", "3|d > e|1", "]|d|1"}, {}},
        {"A width=a", {{"a", "a"}}, {}, {err(1, "constant 'a' refers to itself through 'a > a'")}},
        {"A\n\n\n size=a",
         {{"a", "b"}, {"b", "[1 a]"}},
         {"[|a > b|4", "1|a > b|4", "]|a > b|4"},
         {err(4, "constant 'a' refers to itself through 'a > b > a'")}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.markup);
        const auto values = valuesOf(c.markup);
        DiagnosticCapture capture;
        EXPECT_EQ(describe(expandConstants(values, c.constants)), c.tokens);
        EXPECT_EQ(capture.lines(), c.diagnostics);
    }
}

namespace
{
/** A global locale that groups thousands with "." and writes decimals with ",". */
struct GroupingPunctuation : std::numpunct<char>
{
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

class GroupingGlobalLocale
{
public:
    GroupingGlobalLocale()
        : m_previous(std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation)))
    {
    }
    ~GroupingGlobalLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};
} // namespace

TEST(MarkupConstants, NumbersIgnoreTheGlobalLocale)
{
    GroupingGlobalLocale locale;
    DiagnosticCapture capture;
    EXPECT_EQ(describe(expandConstants(valuesOf("A width=<w * 10>"), {{"w", "100.25"}})),
              (std::vector<std::string>{"1002.5||1"}));

    Section root("root");
    root.setMarkup("A width=123456 relativeHeight=0.5 margin=[1000 2000]", {});
    auto* a = root.findSection("A");
    EXPECT_EQ(a->limits.width, (MinMax<int>{123456, 123456}));
    EXPECT_EQ(a->limits.relativeHeight, (MinMax<float>{0.5f, 0.5f}));
    EXPECT_EQ(a->margin.left, 1000);
    EXPECT_TRUE(capture.lines().empty());
}
