// Markup loaded into a root section and laid out: bounds of sections found by path, and the exact
// diagnostic lines, for the arranger, the attributes, constants and expressions, and paths.
#include "layout/LayoutTestSupport.h"

#include "layout/BasicArranger.h"

#include <gtest/gtest.h>

using namespace brenvik::Layout;
using namespace layouttest;

// Each case gives markup, constants, the width and height to lay out at, expected bounds as "x y
// width height" by path, and the expected diagnostics.
TEST(MarkupLayout, ArrangesAsTheMarkupSays)
{
    // In the first case padding 5 leaves 190 by 30 at (5, 5); two spacers of 10 and the fixed 50
    // and 30 leave 90 for b, which therefore starts at 5 + 50 + 10 = 65.
    runLayoutCases({
        // Spacers between, padding, a child that takes the space left.
        {"Row arrange=horizontal childSpacerSize=10 padding=5 { a width=50, b, c width=30 }",
         {},
         200,
         40,
         {{"Row", "0 0 200 40"}, {"Row/a", "5 5 50 30"}, {"Row/b", "65 5 90 30"}, {"Row/c", "165 5 30 30"}},
         {}},
        // A collapsed child takes no space; the row is as wide as its children and centred.
        {"A arrange=horizontal { x width=20, y width=20 visibility=collapsed, z width=20 }",
         {},
         100,
         10,
         {{"A", "30 0 40 10"}, {"A/x", "30 0 20 10"}, {"A/y", "50 5 0 0"}, {"A/z", "50 0 20 10"}},
         {}},
        // Vertical by default; the unlimited child takes what the fixed ones leave.
        {"Col { a height=10, b, c height=20 }",
         {},
         50,
         100,
         {{"Col/a", "0 0 50 10"}, {"Col/b", "0 10 50 70"}, {"Col/c", "0 80 50 20"}},
         {}},
        // Spacers before, between and after, growing together up to their maximum.
        {"R arrange=horizontal childSpacerSize=[5 10] childSpacerPlacement=all { a width=20, b width=20 }",
         {},
         100,
         10,
         {{"R", "15 0 70 10"}, {"R/a", "25 0 20 10"}, {"R/b", "55 0 20 10"}},
         {}},
        // Minimum and maximum: the large minimum waits, the limited one stops, the rest is shared.
        {"R arrange=horizontal { a minWidth=30, b maxWidth=20, c }",
         {},
         120,
         10,
         {{"R/a", "0 0 50 10"}, {"R/b", "50 0 20 10"}, {"R/c", "70 0 50 10"}},
         {}},
        // Relative sizes of the parent's content.
        {"R arrange=horizontal { a relativeWidth=0.25, b }",
         {},
         200,
         10,
         {{"R/a", "0 0 50 10"}, {"R/b", "50 0 150 10"}},
         {}},
        {"C { a relativeHeight=0.5, b height=10 }",
         {},
         40,
         100,
         {{"C/a", "0 0 40 50"}, {"C/b", "0 50 40 10"}},
         {}},
        // Margin around the padding.
        {"P padding=[2 4] margin=3 { a }", {}, 100, 50, {{"P", "0 0 100 50"}, {"P/a", "5 7 90 36"}}, {}},
        // Justification across the stacking axis.
        {"V size=[200 100] { a maxWidth=50 justification=left, b maxWidth=50, c maxWidth=50 "
         "justification=right }",
         {},
         200,
         100,
         {{"V/a", "0 0 50 33"}, {"V/b", "75 33 50 34"}, {"V/c", "150 67 50 33"}},
         {}},
        {"H arrange=horizontal size=[100 40] { a width=10 maxHeight=10 justification=top, b width=10 "
         "maxHeight=10, "
         "c width=10 maxHeight=10 justification=bottom }",
         {},
         100,
         40,
         {{"H/a", "0 0 10 10"}, {"H/b", "10 15 10 10"}, {"H/c", "20 30 10 10"}},
         {}},
        // Hidden keeps its space; collapsed gives none, also to its subtree.
        {"R arrange=horizontal { a width=20 visibility=hidden, b width=20 }",
         {},
         40,
         10,
         {{"R/a", "0 0 20 10"}, {"R/b", "20 0 20 10"}},
         {}},
        {"R arrange=horizontal { a visibility=collapsed { b width=10 }, c width=10 }",
         {},
         100,
         10,
         {{"R", "45 0 10 10"}, {"R/a", "45 5 0 0"}, {"R/a/b", "0 0 0 0"}, {"R/c", "45 0 10 10"}},
         {}},
        // Children wider than the area keep their minimum and run past it.
        {"R arrange=horizontal { a width=30, b width=40 }",
         {},
         50,
         10,
         {{"R", "-10 0 70 10"}, {"R/a", "-10 0 30 10"}, {"R/b", "20 0 40 10"}},
         {}},
        // An unclosed block still gives its sections.
        {"A {",
         {},
         100,
         50,
         {{"A", "0 0 100 50"}},
         {warn(1, "missing closing '}'"), err(1, "one or more closing parentheses were missing")}},
    });
}

TEST(MarkupLayout, ConstantsAndExpressionsGiveSizes)
{
    // "chain" goes through "alias" to <w + 10>, that is 50; "loop" and "again" name each other;
    // "px" has a unit suffix.
    const std::map<std::string, std::string> constants = {{"w", "40"},           {"chain", "alias"},
                                                          {"alias", "<w + 10>"}, {"loop", "again"},
                                                          {"again", "loop"},     {"px", "12px"}};
    // 40 + 20 + 50 = 110, centred in 200, puts a at 45.
    runLayoutCases({
        {"R arrange=horizontal { a width=w, b width=<w / 2>, c width=chain }",
         constants,
         200,
         10,
         {{"R/a", "45 0 40 10"}, {"R/b", "85 0 20 10"}, {"R/c", "105 0 50 10"}},
         {}},
        {"R arrange=horizontal { a width=<v + 1>, b width=10 }",
         constants,
         100,
         10,
         {{"R/a", "0 0 90 10"}, {"R/b", "90 0 10 10"}},
         {err(1, "unknown symbol 'v' in expression <v + 1>!"), err(1, "no value tokens for vector"),
          err(1, "invalid element count for 'width'")}},
        // A constant that names itself through another is reported at the markup word, not followed.
        {"R arrange=horizontal {\n a width=loop,\n b width=10 }",
         constants,
         100,
         10,
         {{"R/a", "0 0 90 10"}, {"R/b", "90 0 10 10"}},
         {err(2, "constant 'loop' refers to itself through 'loop > again > loop'"),
          err(2, "no value tokens for vector"), err(2, "invalid element count for 'width'")}},
        {"R arrange=horizontal { a width=px }",
         constants,
         100,
         10,
         {{"R/a", "44 0 12 10"}},
         {warn(1, "value '12px' (constant 'px') may be parsed incorrectly to (i)12")}},
    });
}

TEST(MarkupLayout, PathsFindSections)
{
    // A and E share the 90 height as 45 each; inside A, B and D get 22 and 23, and B's C fills B.
    const std::string markup = "A { B { C }, D }, E { C }";
    runLayoutCases({{markup,
                     {},
                     100,
                     90,
                     {{"", "0 0 100 90"},
                      {"/", "0 0 100 90"},
                      {"*/C", "0 0 100 22"},
                      {"E/C", "0 45 100 45"},
                      {"A/B/../D", "0 22 100 23"},
                      {"/A/B/", "0 0 100 22"},
                      {"*/E", "0 45 100 45"},
                      {"*/C/x", "missing"},
                      {"a", "missing"},
                      {"..", "missing"},
                      {"missing", "missing"}},
                     {}}});
}

TEST(MarkupLoader, BuildsTheEditorsTitle)
{
    DiagnosticCapture capture;
    Section root("root");
    // The third constant is unused, and that produces no diagnostic.
    root.setMarkup("Main arrange=horizontal { fluxano width=fluxanoWidth, AAX width=AAXWidth }",
                   {{"fluxanoWidth", "80"}, {"AAXWidth", "40"}, {"tceWrapperSpacerHeight", "6"}});
    ASSERT_EQ(root.children.size(), 1);
    Section* main = root.children[0];
    EXPECT_EQ(main->name, "Main");
    EXPECT_EQ(dynamic_cast<BasicArranger*>(main->arranger.get())->direction, BasicArranger::horizontal);
    ASSERT_EQ(main->children.size(), 2);
    EXPECT_EQ(main->children[0]->name, "fluxano");
    EXPECT_EQ(main->children[1]->name, "AAX");
    // A width given by a constant fixes both minimum and maximum to its value.
    EXPECT_EQ(main->children[0]->limits.width, (MinMax<int>{80, 80}));
    EXPECT_EQ(main->children[1]->limits.width, (MinMax<int>{40, 40}));
    // Checked on AAX, which has no block of its own.
    EXPECT_TRUE(main->children[1]->fitWidthToChildren && main->children[1]->fitHeightToChildren);
    EXPECT_EQ(root.findSection("*/AAX"), main->children[1]);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(MarkupLoader, ReadsWhatItCanAndReportsTheRest)
{
    struct Case
    {
        std::string markup;
        std::string tree; // names, nested in braces
        std::vector<std::string> diagnostics;
    };
    // The tree string lists names with commas and nests children in braces; duplicate names give
    // separate sections, text after a misplaced '=' adds nothing, and after a leading '=' no
    // section is made.
    const std::vector<Case> cases = {
        {"A colour=red", "A", {warn(1, "unknown attribute 'colour'")}},
        {"A { B } x=1", "A{B}", {err(1, "expected ',' before 'x'"), err(1, "unexpected '='")}},
        {"A { B",
         "A{B}",
         {warn(1, "missing closing '}'"), err(1, "one or more closing parentheses were missing")}},
        {"A, A", "A,A", {}},
        {"A {}, B { C, D { E } }", "A,B{C,D{E}}", {}},
        {"= x y=1", "", {err(1, "unexpected '='")}},
    };
    // Recursive through the std::function it is stored in, like the counter in the fuzz test.
    std::function<std::string(const Section&)> treeOf = [&treeOf](const Section& s)
    {
        std::string t;
        for (int i = 0; i < s.children.size(); ++i)
        {
            const Section& c = *s.children[i];
            t += (i > 0 ? "," : "") + c.name.toStdString();
            if (!c.children.isEmpty())
                t += "{" + treeOf(c) + "}";
        }
        return t;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.markup);
        DiagnosticCapture capture;
        Section root("root");
        root.setMarkup(c.markup, {});
        EXPECT_EQ(treeOf(root), c.tree);
        EXPECT_EQ(capture.lines(), c.diagnostics);
    }
}

TEST(MarkupLoader, SecondLoadAppendsAndPathFindsTheFirst)
{
    Section root("root");
    root.setMarkup("A size=10", {});
    // The second load appends instead of replacing, so the name "A" appears twice.
    root.setMarkup("A size=20", {});
    ASSERT_EQ(root.children.size(), 2);
    // findSection returns the first match, and its width minimum of 10 shows that size=10 came
    // from the first load.
    EXPECT_EQ(root.findSection("A"), root.children[0]);
    EXPECT_EQ(root.findSection("A")->limits.width.min, 10);
}

TEST(MarkupLoader, BlankMarkupChangesNothing)
{
    for (const std::string markup : {"", "   ", " \n\t\r\n"})
    {
        Section root("root");
        root.bounds = {1, 2, 3, 4};
        int passes = 0;
        // Counts layout passes, so the test sees that blank markup triggers none.
        root.layoutListeners[0] = [&passes](Section*) { ++passes; };
        root.setMarkup(markup, {});
        EXPECT_EQ(passes, 0);
        EXPECT_EQ(text(root.bounds), "1 2 3 4");
        EXPECT_TRUE(root.children.isEmpty());
    }
}

// Both loads lay the section out at its current position; the minimum size is taken from the last
// layout of the children.
TEST(MarkupLoader, LaysTheSectionOutAtItsMinimumSizeAtItsPosition)
{
    Section root("root");
    root.setBounds({7, 9, 0, 0});
    // Leaves that were never laid out count as 0 by 0 ...
    root.setMarkup("R arrange=horizontal { a size=[10 20], b size=[5 5] }", {});
    EXPECT_EQ(text(root.bounds), "7 9 0 0");
    // ... and afterwards with the bounds of their last layout.
    root.setMarkup("S size=[1 1]", {});
    // After the first layout, a and b side by side need 10 + 5 wide and the larger height 20.
    EXPECT_EQ(text(root.bounds), "7 9 15 20");
    EXPECT_EQ(text(root.findSection("R")->bounds), "7 9 15 20");
}

TEST(MarkupLoader, StrayClosingBraceStaysInsideTheLoadedSection)
{
    DiagnosticCapture capture;
    Section root("root");
    root.setMarkup("S", {});
    Section* s = root.findSection("S");
    // The stray '}' closes nothing outside S: B still becomes S's child and the root keeps one
    // child.
    s->setMarkup("A }, B", {});
    EXPECT_EQ(root.children.size(), 1);
    ASSERT_EQ(s->children.size(), 2);
    EXPECT_EQ(s->children[1]->name, "B");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{err(1, "no opening '{' for '}'")}));
}
