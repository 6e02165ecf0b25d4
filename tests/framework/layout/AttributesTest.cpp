// Every attribute with good and bad values: the fields it writes and the exact diagnostics.
#include "layout/LayoutTestSupport.h"

#include "layout/Attributes.h"
#include "layout/BasicArranger.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
// Splits a describe() line at whitespace into a set, so the comparison ignores field order and a
// field listed twice counts once; a bracketed insets value such as "m[1 2 3 4]" is checked word by
// word.
std::set<std::string> fieldsOf(const std::string& description)
{
    std::istringstream in(description);
    std::set<std::string> fields;
    for (std::string f; in >> f;)
        fields.insert(f);
    return fields;
}

// One case: markup that must define a section named "A", the describe() words that must all appear
// (any others go unchecked), and the exact diagnostic lines in order.
struct AttributeCase
{
    std::string markup; // one section "A" with its attributes
    std::string expectedFields;
    std::vector<std::string> diagnostics;
};

// Each case runs on a fresh root, so attributes from one case cannot carry over into the next.
void runAttributeCases(const std::vector<AttributeCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.markup);
        // Created before setMarkup so that every message from parsing lands in this case's list;
        // its destructor at the end of the iteration puts the previous sink back.
        DiagnosticCapture capture;
        Section root("root");
        // "w" feeds the case "A width=w", which gives 12 with a warning because of "px". "list"
        // feeds "A size=list", which gives w{3,3} h{4,4}.
        root.setMarkup(c.markup, {{"w", "12px"}, {"list", "[3 4]"}});
        auto* a = root.findSection("A");
        // A fatal assertion returns from runAttributeCases, so if one case has no "A", the cases
        // after it are not run.
        ASSERT_NE(a, nullptr);
        const auto actual = fieldsOf(describe(*a));
        // This is only a subset check: an expected "w{12,12}" passes whatever height and flags the
        // section has.
        for (const auto& expected : fieldsOf(c.expectedFields))
            EXPECT_TRUE(actual.count(expected)) << expected << " not in " << describe(*a);
        // The comparison is exact, so an extra or reordered message fails the case.
        EXPECT_EQ(capture.lines(), c.diagnostics);
    }
}
} // namespace

TEST(Attributes, NewSectionDefaults)
{
    Section s("s");
    // Defaults: 999999 is the largest value (width=1000001 is clamped to it), -1 marks an unset
    // relative bound, j36 is centred (4 + 32), dir1 is what arrange=vertical gives, and pl0 means
    // no spacer placement.
    EXPECT_EQ(describe(s), "w{0,999999} h{0,999999} sw{0,999999} sh{0,999999} rw{-1,-1} rh{-1,-1} fit11 "
                           "m[0 0 0 0] p[0 0 0 0] j36 v0 dir1 sp{0,999999} pl0");
}

TEST(Attributes, SizeLimits)
{
    // A failed size value writes 0 to both bounds. A min above the current max raises the max, and
    // a later max below the min lowers the min. Negative exact sizes are kept, while minWidth=-3
    // becomes 0. Width sets both fit flags and height clears both, so whichever comes last wins.
    runAttributeCases({
        {"A size=[120 40]", "w{120,120} h{40,40} sw{120,120} sh{40,40} rw{-1,-1} rh{-1,-1} fit00", {}},
        {"A size=50", "w{50,50} h{50,50} fit00", {}},
        {"A size=list", "w{3,3} h{4,4}", {}},
        {"A minSize=[10 20]", "w{10,999999} h{20,999999} fit00", {}},
        {"A maxSize=[200 100]", "w{0,200} h{0,100} sw{0,200} sh{0,100} fit00", {}},
        {"A size=[1 2 3]", "w{0,0} h{0,0} fit00", {err(1, "invalid element count for 'size'")}},
        {"A size",
         "w{0,0} h{0,0}",
         {err(1, "no value tokens for vector"), err(1, "invalid element count for 'size'")}},
        {"A size=[1 2",
         "w{0,0} h{0,0}",
         {warn(1, "missing closing ']'"), err(1, "one or more closing parentheses were missing"),
          err(1, "expected square brackets"), err(1, "invalid element count for 'size'")}},
        {"A width=100", "w{100,100} sw{100,100} fit11", {}},
        {"A height=30", "h{30,30} fit00", {}},
        {"A maxWidth=200 minWidth=300", "w{300,300} fit11", {}},
        {"A minWidth=300 maxWidth=200", "w{200,200} sw{200,200}", {}},
        {"A minHeight=5 maxHeight=9", "h{5,9} fit00", {}},
        {"A height=-5", "h{-5,-5}", {}},
        {"A width=1000001", "w{999999,999999}", {}},
        {"A minWidth=-3", "w{0,999999}", {}},
        // The attribute that comes last decides the fit flags.
        {"A width=100 height=50", "fit00", {}},
        {"A height=50 width=100", "fit11", {}},
        // A size attribute unsets the relative value it replaces.
        {"A relativeWidth=0.5 minWidth=10", "rw{-1,0.5} w{10,999999}", {}},
        {"A width",
         "w{0,999999} fit11",
         {err(1, "no value tokens for vector"), err(1, "invalid element count for 'width'")}},
        {"A width=[10 20]", "w{10,10}", {err(1, "invalid element count for 'width'")}},
    });
}

TEST(Attributes, NumbersAndTheirWarnings)
{
    // A value that parses but whose text differs from the printed result warns and keeps that
    // result: 2.5 becomes 2, and "1e+06" from an expression becomes 1. A value that does not
    // parse, or that overflows an int like 99999999999, gives an error and writes 0.
    runAttributeCases({
        {"A width=12px", "w{12,12}", {warn(1, "value '12px' may be parsed incorrectly to (i)12")}},
        {"A width=2.5", "w{2,2}", {warn(1, "value '2.5' may be parsed incorrectly to (i)2")}},
        {"A width=+5", "w{5,5}", {warn(1, "value '+5' may be parsed incorrectly to (i)5")}},
        {"A width=05", "w{5,5}", {warn(1, "value '05' may be parsed incorrectly to (i)5")}},
        {"A width=abc", "w{0,0}", {err(1, "value 'abc' could not be parsed as i")}},
        {"A width=99999999999", "w{0,0}", {err(1, "value '99999999999' could not be parsed as i")}},
        {"A width=<1000 * 1000>", "w{1,1}", {warn(1, "value '1e+06' may be parsed incorrectly to (i)1")}},
        {"A width=w",
         "w{12,12}",
         {warn(1, "value '12px' (constant 'w') may be parsed incorrectly to (i)12")}},
        {"A width==",
         "w{0,0}",
         {err(1, "unexpected '='"), err(1, "expected scalar"), err(1, "value '=' could not be parsed as i")}},
        // Number messages carry the value's line, the others the attribute name's.
        {"A\n width=\n abc", "w{0,0}", {err(3, "value 'abc' could not be parsed as i")}},
        {"A\n size=\n [1 x 3]",
         "w{0,0}",
         {err(3, "value 'x' could not be parsed as i"), err(2, "invalid element count for 'size'")}},
        {"A relativeWidth=1.0", "rw{1,1}", {warn(1, "value '1.0' may be parsed incorrectly to (f)1")}},
        {"A relativeWidth=x", "rw{0,0}", {err(1, "value 'x' could not be parsed as f")}},
    });
}

TEST(Attributes, RelativeSizes)
{
    // Relative bounds above 1 are clamped to 1 (both 1.5 and a max of 2 give 1), but negatives
    // such as -2 are kept. A single relativeSize value applies to both axes, and a min- or max-
    // attribute leaves the other bound at -1.
    runAttributeCases({
        {"A relativeWidth=1.5", "rw{1,1} rh{-1,-1} fit11", {}},
        {"A relativeWidth=0.25", "rw{0.25,0.25} w{0,999999} fit11", {}},
        {"A minRelativeWidth=0.2", "rw{0.2,-1} fit11", {}},
        {"A maxRelativeWidth=0.7", "rw{-1,0.7} fit11", {}},
        {"A relativeHeight=0.5", "rh{0.5,0.5} fit00", {}},
        {"A minRelativeHeight=0.1 maxRelativeHeight=0.3", "rh{0.1,0.3} fit00", {}},
        {"A relativeSize=[0.5 0.25]", "rw{0.5,0.5} rh{0.25,0.25} fit00", {}},
        {"A relativeSize=0.5", "rw{0.5,0.5} rh{0.5,0.5}", {}},
        {"A minRelativeSize=0.5", "rw{0.5,-1} rh{0.5,-1}", {}},
        {"A maxRelativeSize=[2 0.5]", "rw{-1,1} rh{-1,0.5}", {}},
        {"A relativeSize=[1 2 3]", "rw{0,0} rh{0,0}", {err(1, "invalid element count for 'relativeSize'")}},
        {"A relativeHeight=[0.5 0.6]", "rh{0.5,0.5}", {err(1, "invalid element count for 'relativeHeight'")}},
        {"A relativeHeight=-2", "rh{-2,-2}", {}},
    });
}

TEST(Attributes, MarginAndPadding)
{
    // Insets print as top, left, bottom, right. A two-element value gives left/right first and
    // top/bottom second, so [4 8] gives top 8 and left 4. Four elements are taken in print order,
    // and a later padding with no value resets all four to 0.
    runAttributeCases({
        {"A padding=[4 8]", "p[8 4 8 4] fit11", {}},
        {"A margin=[1 2 3 4]", "m[1 2 3 4]", {}},
        {"A margin=7", "m[7 7 7 7]", {}},
        {"A margin=[1 2 3]", "m[0 0 0 0]", {err(1, "invalid element count for 'margin'")}},
        {"A padding=[5 5] padding",
         "p[0 0 0 0]",
         {err(1, "no value tokens for vector"), err(1, "invalid element count for 'padding'")}},
    });
}

TEST(Attributes, JustificationNames)
{
    // Names map to juce::Justification flags, and each combined name is the sum of its parts, e.g.
    // topLeft 9 = top 8 + left 1.
    const std::vector<std::pair<std::string, int>> names = {
        {"left", 1},        {"right", 2},          {"horizontallyCentred", 4},
        {"top", 8},         {"bottom", 16},        {"verticallyCentred", 32},
        {"centred", 36},    {"centredLeft", 33},   {"centredRight", 34},
        {"centredTop", 12}, {"centredBottom", 20}, {"topLeft", 9},
        {"topRight", 10},   {"bottomLeft", 17},    {"bottomRight", 18}};
    std::vector<AttributeCase> cases;
    for (const auto& [name, flags] : names)
        cases.push_back({"A justification=" + name, "j" + std::to_string(flags), {}});
    // Names are matched exactly, so an unknown or differently cased name writes 0.
    cases.push_back(
        {"A justification=middle", "j0", {err(1, "invalid value 'middle' for juce::Justification")}});
    cases.push_back({"A justification=Left", "j0", {err(1, "invalid value 'Left' for juce::Justification")}});
    // A bracketed pair reports the element count first and then the "[" token as the invalid
    // value.
    cases.push_back({"A justification=[left right]",
                     "j0",
                     {err(1, "invalid element count for juce::Justification"),
                      err(1, "invalid value '[' for juce::Justification")}});
    // With no value at all, only the count error appears and the default 36 stays; an invalid
    // value, by contrast, writes 0.
    cases.push_back({"A justification", "j36", {err(1, "invalid element count for juce::Justification")}});
    runAttributeCases(cases);
}

TEST(Attributes, ArrangerSettings)
{
    // A later arrange replaces an earlier one, and an invalid direction keeps dir1 with the
    // message on the value's line. A nonzero childSpacerSize sets placement 1, and a zero or
    // invalid size sets 0, but a placement already set (after, 4) is kept. In [10 5] the max is
    // raised to the min, giving {10,10}. Placement bits are inBetween 1, before 2, after 4, so a
    // bracketed list still ORs to 6, and a placement with no value clears to 0.
    runAttributeCases({
        {"A arrange=horizontal", "dir0", {}},
        {"A arrange=horizontal arrange=vertical", "dir1", {}},
        {"A arrange=\n diagonal", "dir1", {err(2, "invalid value 'diagonal' for 'arrange'")}},
        {"A arrange", "dir1", {err(1, "invalid element count for 'arrange'")}},
        {"A arrange=[horizontal]",
         "dir1",
         {err(1, "invalid element count for 'arrange'"), err(1, "invalid value '[' for 'arrange'")}},
        {"A childSpacerSize=10", "sp{10,10} pl1", {}},
        {"A childSpacerSize=[10 5]", "sp{10,10} pl1", {}},
        {"A childSpacerSize=[5 10]", "sp{5,10} pl1", {}},
        {"A childSpacerSize=0", "sp{0,0} pl0", {}},
        {"A childSpacerSize=[1 2 3]", "sp{0,0} pl0", {err(1, "invalid element count for 'childSpacerSize'")}},
        {"A childSpacerPlacement=after childSpacerSize=4", "sp{4,4} pl4", {}},
        {"A childSpacerPlacement=beforeAndAfter", "pl6", {}},
        {"A childSpacerPlacement=all", "pl7", {}},
        {"A childSpacerPlacement=inBetween", "pl1", {}},
        {"A childSpacerPlacement=[before after]",
         "pl6",
         {err(1, "invalid value '[' for 'childSpacerPlacement'"),
          err(1, "invalid value ']' for 'childSpacerPlacement'")}},
        {"A childSpacerPlacement=sideways",
         "pl0",
         {err(1, "invalid value 'sideways' for 'childSpacerPlacement'")}},
        {"A childSpacerSize=3 childSpacerPlacement",
         "pl0",
         {err(1, "invalid element count for 'childSpacerPlacement'")}},
    });
}

TEST(Attributes, ArrangerSettingsNeedABasicArranger)
{
    // A minimal arranger that is not a BasicArranger, with do-nothing overrides, just enough to be
    // installed on a section.
    struct OtherArranger : ArrangerBase
    {
        SizeLimits getSizeLimits(juce::Array<Section*>&) override { return {}; }
        void arrange(const juce::Array<Section*>&, const juce::Rectangle<int>&) override {}
        juce::Rectangle<int> getMinimumBounds(juce::Array<Section*>&) override { return {}; }
    };
    auto& registry = getAttributeRegistry();
    // Filled only when empty, so a registry that is already filled is not filled a second time.
    if (registry.empty())
        fillAttributeRegistry(registry);
    // The 25 entries are one for each attribute name exercised in this file, from size to
    // visibility.
    EXPECT_EQ(registry.size(), 25u);

    Token value;
    // The same value goes to all three attributes. The expected output holds only the warning, so
    // childSpacerSize reports no parse error for "horizontal" when the arranger is missing or of
    // another type.
    value.text = "horizontal";
    for (const std::string name : {"arrange", "childSpacerSize", "childSpacerPlacement"})
    {
        Token nameToken;
        nameToken.kind = Token::attributeName;
        nameToken.text = name;
        // The warning is expected to carry this line of the name token.
        nameToken.line = 4;
        for (int withOther = 0; withOther < 2; ++withOther)
        {
            Section s("s");
            // A new Section carries a BasicArranger (describe shows its settings), so reset() is
            // what leaves it without one.
            if (withOther)
                s.arranger = std::make_unique<OtherArranger>();
            else
                s.arranger.reset();
            DiagnosticCapture capture;
            // Calls the attribute's apply directly with the name token and its value tokens,
            // bypassing markup parsing.
            registry.at(name)->apply(s, nameToken, {value});
            EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                           warn(4, "setting '" + name +
                                                       "' is only supported if the Section has an arranger "
                                                       "of type BasicArranger")}));
        }
    }
}

TEST(Attributes, Visibility)
{
    // The values are visible 0, hidden 1 and collapsed 2. An invalid value writes 0 even over an
    // earlier collapsed, and a bracketed value reports the count and then "[".
    runAttributeCases({
        {"A visibility=hidden", "v1", {}},
        {"A visibility=collapsed", "v2", {}},
        {"A visibility=collapsed visibility=visible", "v0", {}},
        {"A visibility=collapsed visibility=invisible",
         "v0",
         {err(1, "invalid value 'invisible' for brenvik::Layout::Visibility")}},
        {"A visibility=[hidden]",
         "v0",
         {err(1, "invalid element count for brenvik::Layout::Visibility"),
          err(1, "invalid value '[' for brenvik::Layout::Visibility")}},
        {"A visibility", "v0", {err(1, "invalid element count for brenvik::Layout::Visibility")}},
    });
}
