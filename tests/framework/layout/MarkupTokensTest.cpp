// Tokenizer and checker: tokens with their kinds and lines, and every diagnostic in order.
#include "layout/LayoutTestSupport.h"

#include "layout/MarkupTokens.h"
#include "layout/Section.h"

#include <gtest/gtest.h>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
// Letters for the kinds the tokenizer and checker give words; punctuation has no letter, so
// describeTokens writes its text instead.
std::string kindCode(int kind)
{
    switch (kind)
    {
    case Token::word:
        return "W";
    case Token::sectionName:
        return "S";
    case Token::attributeName:
        return "A";
    case Token::expressionWord:
        return "E";
    default:
        return "";
    }
}

/** Tokens as "W:text@line", punctuation as its text with its line. */
std::string describeTokens(const std::vector<Token>& tokens)
{
    std::string d;
    for (const auto& t : tokens)
    {
        const std::string code = kindCode(t.kind);
        // For example "W:Main@1" for a word and "{@1" for a brace.
        d += (d.empty() ? "" : " ") + (code.empty() ? t.text : code + ":" + t.text) + "@" +
             std::to_string(t.line);
    }
    return d;
}

// Tokenizes, checks from the given state, fills the diagnostics in the order they were raised and
// returns the checked tokens described.
std::string checked(const std::string& markup, int initialState, std::vector<std::string>& diagnostics)
{
    DiagnosticCapture capture;
    std::vector<Token> raw, out;
    tokenizeMarkup(raw, markup);
    checkMarkupTokens(out, raw, initialState);
    diagnostics = capture.take();
    return describeTokens(out);
}
} // namespace

TEST(MarkupTokenizer, SplitsWordsAndSingleCharacters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \n\t\r ", ""},
        {"Main arrange=horizontal { fluxano width=fluxanoWidth, AAX width=AAXWidth }",
         "W:Main@1 W:arrange@1 =@1 W:horizontal@1 {@1 W:fluxano@1 W:width@1 =@1 W:fluxanoWidth@1 ,@1 W:AAX@1 "
         "W:width@1 =@1 W:AAXWidth@1 }@1"},
        {"a{b}c", "W:a@1 {@1 W:b@1 }@1 W:c@1"},
        {"a\nb\n\nc", "W:a@1 W:b@2 W:c@4"},
        {"  a  ,b\t", "W:a@1 ,@1 W:b@1"},
        // Inside "<" ">" whitespace stays; leading blanks only when "<" follows a non-blank.
        {"x=<a + 1>", "W:x@1 =@1 <@1 W:a + 1@1 >@1"},
        {"x=< a>", "W:x@1 =@1 <@1 W: a@1 >@1"},
        {"x = < a>", "W:x@1 =@1 <@1 W:a@1 >@1"},
        {"x=<a\nb>", "W:x@1 =@1 <@1 W:a\nb@2 >@2"},
        {"x=<max(1, 2)>", "W:x@1 =@1 <@1 W:max(1@1 ,@1 W: 2)@1 >@1"},
        // Bytes above 127, vertical tab and form feed are ordinary characters.
        {"\xc3\xa9t\xc3\xa9\v\f", "W:\xc3\xa9t\xc3\xa9\v\f@1"},
        {"[1 2]", "[@1 W:1@1 W:2@1 ]@1"},
    };
    for (const auto& [markup, expected] : cases)
    {
        std::vector<Token> tokens;
        tokenizeMarkup(tokens, markup);
        EXPECT_EQ(describeTokens(tokens), expected) << markup;
        // The tokenizer never sets a constant name; only later stages give one.
        for (const auto& t : tokens)
            EXPECT_TRUE(t.constantName.empty());
    }
}

TEST(MarkupChecker, GivesRolesAndReportsEveryProblem)
{
    struct Case
    {
        std::string markup;
        int initialState;
        std::string tokens;
        std::vector<std::string> diagnostics;
    };
    // The checker names the first word of a section S and later words A, keeps values as W and
    // marks words inside "<" ">" E, dropping the angle tokens themselves.
    const std::vector<Case> cases = {
        {"Main arrange=horizontal { fluxano width=fluxanoWidth, AAX width=AAXWidth }",
         0,
         "S:Main@1 A:arrange@1 =@1 W:horizontal@1 {@1 S:fluxano@1 A:width@1 =@1 W:fluxanoWidth@1 ,@1 S:AAX@1 "
         "A:width@1 =@1 W:AAXWidth@1 }@1",
         {}},
        {"A x=<a + 1>", 0, "S:A@1 A:x@1 =@1 E:a + 1@1", {}},
        {"A x=[1 <b> 2]", 0, "S:A@1 A:x@1 =@1 [@1 W:1@1 E:b@1 W:2@1 ]@1", {}},
        {"A x = 3 y", 0, "S:A@1 A:x@1 =@1 W:3@1 A:y@1", {}},
        {"A, B,", 0, "S:A@1 ,@1 S:B@1 ,@1", {}},
        {"A B", 0, "S:A@1 A:B@1", {}},
        {"A {}, B { C, D { E } }", 0, "S:A@1 {@1 }@1 ,@1 S:B@1 {@1 S:C@1 ,@1 S:D@1 {@1 S:E@1 }@1 }@1", {}},
        {"A {",
         0,
         "S:A@1 {@1",
         {warn(1, "missing closing '}'"), err(1, "one or more closing parentheses were missing")}},
        {"A }", 0, "S:A@1 }@1", {err(1, "no opening '{' for '}'")}},
        {"A x=<max(1, 2)>",
         0,
         "S:A@1 A:x@1 =@1 E:max(1@1 ,@1 S: 2)@1",
         {err(1, "unexpected ','"), err(1, "unexpected '>'")}},
        {"A { B } D", 0, "S:A@1 {@1 S:B@1 }@1 W:D@1", {err(1, "expected ',' before 'D'")}},
        {"A { B } x=1",
         0,
         "S:A@1 {@1 S:B@1 }@1 W:x@1 =@1 W:1@1",
         {err(1, "expected ',' before 'x'"), err(1, "unexpected '='")}},
        {"A x=[1 <b",
         0,
         "S:A@1 A:x@1 =@1 [@1 W:1@1 E:b@1",
         {warn(1, "missing closing '>'"), warn(1, "missing closing ']'"),
          err(1, "one or more closing parentheses were missing")}},
        {"A x=1]",
         0,
         "S:A@1 A:x@1 =@1 W:1@1 ]@1",
         {err(1, "unexpected ']'"), err(1, "no opening '[' for ']'")}},
        {"A =", 0, "S:A@1 =@1", {err(1, "unexpected '='")}},
        {", A", 0, ",@1 S:A@1", {err(1, "unexpected ','")}},
        {"A x { B }", 0, "S:A@1 A:x@1 {@1 S:B@1 }@1", {err(1, "unexpected '{'")}},
        {"A x=[1 [2]]",
         0,
         "S:A@1 A:x@1 =@1 [@1 W:1@1 [@1 W:2@1 ]@1 ]@1",
         {err(1, "unexpected '['"), err(1, "unexpected ']'")}},
        {"A x=<1 <2>>",
         0,
         "S:A@1 A:x@1 =@1 E:1 @1 E:2@1",
         {err(1, "unexpected '<'"), err(1, "unexpected '>'")}},
        // Lines: messages carry the line of their token; end-of-text messages that of the last token.
        {"A\n{\n B,\n C\n}\n}", 0, "S:A@1 {@2 S:B@3 ,@3 S:C@4 }@5 }@6", {err(6, "no opening '{' for '}'")}},
        {"A {\n B\n\n",
         0,
         "S:A@1 {@1 S:B@2",
         {warn(2, "missing closing '}'"), err(2, "one or more closing parentheses were missing")}},
        // A constant's text is one value.
        {"[10 20]", 1, "[@1 W:10@1 W:20@1 ]@1", {}},
        {"<w + 30>", 1, "E:w + 30@1", {}},
        {"10 20", 1, "W:10@1 A:20@1", {}},
        {"{",
         1,
         "{@1",
         {err(1, "unexpected '{'"), warn(1, "missing closing '}'"),
          err(1, "one or more closing parentheses were missing")}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> diagnostics;
        EXPECT_EQ(checked(c.markup, c.initialState, diagnostics), c.tokens) << c.markup;
        EXPECT_EQ(diagnostics, c.diagnostics) << c.markup;
    }
}

// Incoming tokens of the kinds the checker assigns itself, and of unknown kinds such as 4096, are
// dropped silently, leaving nothing.
TEST(MarkupChecker, DropsKindsItGivesItself)
{
    std::vector<Token> in(4), out;
    in[0].kind = Token::sectionName;
    in[1].kind = Token::attributeName;
    in[2].kind = Token::expressionWord;
    in[3].kind = 4096;
    DiagnosticCapture capture;
    checkMarkupTokens(out, in, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(capture.lines().empty());
}

// The line number is printed as given, negative ones included, and the flag selects "error" or
// "warning".
TEST(MarkupDiagnostics, LineFormat)
{
    DiagnosticCapture capture;
    reportMarkupProblem("some text", 12, true);
    reportMarkupProblem("other", -3, false);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Section markup (12): error: some text",
                                                         "Section markup (-3): warning: other"}));
}

// Without a capture the lines go to standard error, markup problems first and then failed path
// lookups in their own format, the second naming the section it started from.
TEST(MarkupDiagnostics, GoToStandardErrorWithoutASink)
{
    testing::internal::CaptureStderr();
    {
        Section root("root");
        root.setMarkup("A {\n B colour=red", {});
        root.getSection("..");
        root.findSection("A/B")->getSection("x");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Section markup (2): warning: missing closing '}'\n"
              "Section markup (2): error: one or more closing parentheses were missing\n"
              "Section markup (2): warning: unknown attribute 'colour'\n"
              "brenvik::Layout::Section: path '..' could not be found!\n"
              "brenvik::Layout::Section: path 'x' could not be found, starting from 'A/B'!\n");
}
