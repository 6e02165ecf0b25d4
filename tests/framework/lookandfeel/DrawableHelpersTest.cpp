/*
 * Tests the drawable helpers on an SVG tree. `findDrawables` walks the tree one path segment at a
 * time. A segment can be "**", "*", a name in braces, or a type selector in brackets, which a "!"
 * prefix reverses. The tests also cover the selector key for each key kind, matching of direct
 * children, and `recolourDrawable`. Recolouring replaces visible fills and strokes but leaves
 * fill-less paths and rectangle drawables unchanged. Both "inner" paths share one name, so the
 * results show order and depth.
 */
#include <widgets/DrawableHelpers.h>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace brenvik;

namespace
{
// Paths at several depths, a filled rectangle, an unfilled path and a group with an id.
const char* const svgText = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <path id="top" d="M 0 0 L 10 0 L 10 10 Z" fill="#ff0000"/>
  <g id="outer">
    <path id="inner" d="M 0 0 L 10 0 L 10 10 Z" fill="#0000ff" stroke="none"/>
    <path id="hollow" d="M 0 0 L 10 10" fill="none" stroke="#123456"/>
    <g id="deep">
      <path id="inner" d="M 0 0 L 5 0 L 5 5 Z" fill="#ff00ff"/>
    </g>
  </g>
</svg>)";

// The rectangle is inserted at child index 1, so the root's children run top, box, outer.
std::unique_ptr<juce::Drawable> makeTree()
{
    auto xml = juce::XmlDocument::parse(svgText);
    auto tree = juce::Drawable::createFromSVG(*xml);
    // The SVG reader makes paths of <rect>; a real rectangle drawable is added by hand.
    auto* box = new juce::DrawableRectangle();
    box->setName("box");
    box->setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(20, 20, 10, 10)));
    box->setFill(juce::Colour(0xff00ff00));
    tree->addAndMakeVisible(box, 1);
    return tree;
}

// Keeps the order `findDrawables` returns, so the expected lists also check order.
juce::StringArray namesOf(const juce::Array<juce::Component*>& found)
{
    juce::StringArray names;
    for (auto* c : found)
        names.add(c->getName());
    return names;
}

// `typeid` names differ between compilers, so the selector is built at run time instead of written
// out.
juce::String pathType()
{
    return makeTypeSelector(typeid(juce::DrawablePath).name());
}
} // namespace

TEST(DrawableHelpers, SelectorsAndPaths)
{
    auto tree = makeTree();
    ASSERT_NE(tree, nullptr);
    struct Case
    {
        juce::StringArray path;
        juce::StringArray expected;
    } cases[] = {
        {{"**", "{inner}"}, {"inner", "inner"}},
        {{"{outer}", "{inner}"}, {"inner"}},
        {{"{outer}", "!" + pathType()}, {"deep"}},
        {{"{outer}", "!!" + pathType()}, {"deep"}},
        {{"*"}, {"top", "box", "outer"}},
        {{""}, {}},
        {{"**", pathType()}, {"top", "inner", "hollow", "inner"}},
        {{"**", "{deep}"}, {"deep"}},
        {{"**", "{outer}"}, {"outer"}}, // not the drawables inside a match
        {{"**", "{inner}", "{x}"}, {}},
    };
    for (auto& k : cases)
    {
        // The "outer" case shows that "**" returns a matching drawable but not the drawables
        // inside it.
        const auto names = namesOf(findDrawables(k.path, tree.get()));
        EXPECT_EQ(names, k.expected) << k.path.joinIntoString("/") << " -> " << names.joinIntoString(",");
    }
    // An empty path yields the root itself.
    auto self = findDrawables({}, tree.get());
    ASSERT_EQ(self.size(), 1);
    EXPECT_EQ(self[0], tree.get());
    EXPECT_EQ(makeTypeSelector(""), "[]");
    EXPECT_EQ(makeTypeSelector("N4juce12DrawablePathE"), "[N4juce12DrawablePathE]");
}

TEST(DrawableHelpers, SelectorKeys)
{
    juce::DrawablePath path;
    path.setName("shape");
    path.setComponentID("id7");
    // The second argument picks the kind of key: 1 gives the name in braces, 2 gives the component
    // ID, and 0 gives the bracketed type selector.
    EXPECT_EQ(drawableSelectorKey(path, 1), "{shape}");
    EXPECT_EQ(drawableSelectorKey(path, 2), "id7");
    EXPECT_EQ(drawableSelectorKey(path, 0), pathType());
    juce::Component parent;
    parent.addChildComponent(path);
    // The child is added hidden, and it still matches by its ID; an empty key matches nothing.
    EXPECT_EQ(matchChildDrawables("id7", parent).size(), 1);
    EXPECT_EQ(matchChildDrawables("", parent).size(), 0);
}

TEST(DrawableHelpers, RecolourKeepsInvisibleFillsAndRectangles)
{
    auto tree = makeTree();
    recolourDrawable(tree.get(), juce::Colours::orange);
    std::map<juce::String, std::pair<juce::uint32, juce::uint32>>
        colours; // fill, stroke (last of a name wins)
    // The walk visits children after their parent, so the deeper "inner" is written last and its
    // colours are the ones kept.
    std::function<void(juce::Component&)> walk = [&](juce::Component& c)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*>(&c))
            colours[c.getName()] = {shape->getFill().colour.getARGB(),
                                    shape->getStrokeFill().colour.getARGB()};
        for (auto* child : c.getChildren())
            walk(*child);
    };
    walk(*tree);
    const juce::uint32 orange = juce::Colours::orange.getARGB();
    EXPECT_EQ(colours["top"].first, orange);
    EXPECT_EQ(colours["inner"].first, orange); // also the one two levels down
    // The rectangle keeps its green fill after the recolour.
    EXPECT_EQ(colours["box"].first, 0xff00ff00u);
    EXPECT_TRUE(juce::Colour(colours["hollow"].first).isTransparent()); // no fill stays no fill
    // The hollow path has no fill, so only its stroke takes the new colour.
    EXPECT_EQ(colours["hollow"].second, orange);

    // A gradient with a visible stop is replaced by the plain colour.
    juce::DrawablePath gradientPath;
    // The gradient goes from transparent to red; its red stop is visible, so the recolour applies.
    gradientPath.setFill(juce::FillType(
        juce::ColourGradient(juce::Colours::transparentBlack, 0, 0, juce::Colours::red, 10, 0, false)));
    recolourDrawable(&gradientPath, juce::Colours::blue);
    EXPECT_TRUE(gradientPath.getFill().isColour());
    EXPECT_EQ(gradientPath.getFill().colour, juce::Colours::blue);
}
