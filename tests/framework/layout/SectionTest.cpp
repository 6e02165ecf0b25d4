// Sections with components: placement, resizing from outside, ownership, visibility, z-order, tree edits.
#include "layout/LayoutTestSupport.h"

#include "layout/Attributes.h"
#include "layout/BasicArranger.h"

#include <gtest/gtest.h>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
/** A component that calls back when it is deleted. */
struct TrackedComponent : juce::Component
{
    explicit TrackedComponent(std::function<void()> onDelete = {}) : m_onDelete(std::move(onDelete)) {}
    ~TrackedComponent() override
    {
        if (m_onDelete)
            m_onDelete();
    }
    std::function<void()> m_onDelete;
};

/** Remembers whether it was ever shown, even for a moment. */
struct ShownRecorder : juce::Component
{
    void visibilityChanged() override { everShown = everShown || isVisible(); }
    bool everShown = false;
};
} // namespace

TEST(Section, PlacesItsComponentInsideTheMarginAndInset)
{
    Section s("s");
    s.margin = {2, 3, 4, 5};
    juce::Component c;
    s.setComponent(&c, false);
    s.setBounds({0, 0, 100, 50});
    EXPECT_EQ(text(c.getBounds()), "3 2 92 44");

    s.componentInset = {1, 1, 1, 1};
    s.setBounds({10, 10, 100, 50});
    EXPECT_EQ(text(c.getBounds()), "14 13 90 42");
    s.setComponent(nullptr, false);
}

TEST(Section, LaysItselfOutAgainWhenItsComponentIsResized)
{
    Section s("s");
    s.margin = {2, 3, 4, 5};
    s.setMarkup("a, b", {});
    juce::Component c;
    s.setComponent(&c, false);
    s.setBounds({0, 0, 100, 50});
    c.setBounds(20, 30, 80, 30);
    EXPECT_EQ(text(s.bounds), std::string("17 28 ") + std::to_string(80 + 8) + " " + std::to_string(30 + 6));
    EXPECT_EQ(text(s.children[0]->bounds), "20 30 80 15");
    // Only moving it changes nothing.
    c.setTopLeftPosition(0, 0);
    EXPECT_EQ(text(s.bounds), "17 28 88 36");
    s.setComponent(nullptr, false);
}

TEST(Section, BindsEveryComponentOfTheTreeToTheRootsComponent)
{
    juce::Component rootComponent;
    rootComponent.setSize(300, 100);
    {
        Section root("root");
        root.setComponent(&rootComponent, false);
        root.setMarkup("Main arrange=horizontal { fluxano width=fluxanoWidth, AAX width=AAXWidth }",
                       {{"fluxanoWidth", "80"}, {"AAXWidth", "40"}, {"tceWrapperSpacerHeight", "6"}});
        root.getSection("Main")->justification = juce::Justification::right;
        auto* background = new juce::Component;
        auto* fluxano = new juce::Component;
        auto* aax = new juce::Component;
        root.getSection("Main")->setComponent(background, true);
        root.getSection("*/fluxano")->setComponent(fluxano, true);
        root.getSection("*/AAX")->setComponent(aax, true);

        EXPECT_EQ(rootComponent.getNumChildComponents(), 3);
        EXPECT_EQ(fluxano->getParentComponent(), &rootComponent);
        EXPECT_EQ(aax->getParentComponent(), &rootComponent);
        // The containing section's component lies behind its children's.
        EXPECT_LT(rootComponent.getIndexOfChildComponent(background),
                  rootComponent.getIndexOfChildComponent(fluxano));
        EXPECT_LT(rootComponent.getIndexOfChildComponent(background),
                  rootComponent.getIndexOfChildComponent(aax));

        // Resizing the root's component lays the whole tree out again.
        rootComponent.setSize(464, 40);
        EXPECT_EQ(text(background->getBounds()), "344 0 120 40");
        EXPECT_EQ(text(fluxano->getBounds()), "344 0 80 40");
        EXPECT_EQ(text(aax->getBounds()), "424 0 40 40");
        EXPECT_TRUE(fluxano->isVisible());
    }
    EXPECT_EQ(rootComponent.getNumChildComponents(), 0);
}

TEST(Section, OwnershipOfComponents)
{
    // Owned: deleted with the section, after it left its parent.
    {
        juce::Component parentComponent;
        bool deleted = false;
        auto* c = new TrackedComponent([&] { deleted = true; });
        {
            Section root("root");
            root.setComponent(&parentComponent, false);
            root.setMarkup("a", {});
            root.findSection("a")->setComponent(c, true);
            EXPECT_EQ(c->getParentComponent(), &parentComponent);
        }
        EXPECT_TRUE(deleted);
        EXPECT_EQ(parentComponent.getNumChildComponents(), 0);
    }
    // Not owned: survives the section, removed from its parent.
    {
        juce::Component parentComponent;
        TrackedComponent c;
        {
            Section root("root");
            root.setComponent(&parentComponent, false);
            root.setMarkup("a", {});
            root.findSection("a")->setComponent(&c, false);
        }
        EXPECT_EQ(c.getParentComponent(), nullptr);
    }
    // Replaced: the old owned one is deleted after the new one is in place.
    {
        Section s("s");
        auto* second = new TrackedComponent;
        bool newInPlaceWhenDeleted = false;
        auto* first = new TrackedComponent([&] { newInPlaceWhenDeleted = s.component.get() == second; });
        s.setComponent(first, true);
        s.setComponent(second, true);
        EXPECT_TRUE(newInPlaceWhenDeleted);
        EXPECT_TRUE(s.ownsComponent);
    }
    // Replaced by itself: still bound, not deleted.
    {
        bool deleted = false;
        auto* c = new TrackedComponent([&] { deleted = true; });
        {
            Section s("s");
            s.setComponent(c, true);
            s.setComponent(c, true);
            EXPECT_FALSE(deleted);
            EXPECT_EQ(s.component.get(), c);
            s.setBounds({0, 0, 10, 10});
            EXPECT_EQ(c->getWidth(), 10);
        }
        EXPECT_TRUE(deleted);
    }
    // Deleted elsewhere: the section lets go of it and goes on without it.
    {
        Section root("root");
        juce::Component parentComponent;
        root.setComponent(&parentComponent, false);
        root.setMarkup("a", {});
        Section* a = root.findSection("a");
        auto* c = new juce::Component;
        a->setComponent(c, true);
        delete c;
        EXPECT_FALSE(a->ownsComponent);
        EXPECT_EQ(a->component.get(), nullptr);
        root.setBounds({0, 0, 50, 50});
        a->setComponent(nullptr, false);
        root.setComponent(nullptr, false);
    }
}

TEST(Section, ComponentsUnderHiddenOrCollapsedSectionsStayHidden)
{
    for (const std::string visibility : {"hidden", "collapsed", "visible"})
    {
        SCOPED_TRACE(visibility);
        const bool shown = visibility == "visible";
        juce::Component rootComponent;
        Section root("root");
        root.setComponent(&rootComponent, false);
        root.setMarkup("A visibility=" + visibility + " { B }", {});
        ShownRecorder b;
        root.findSection("A/B")->setComponent(&b, false);
        EXPECT_EQ(b.getParentComponent(), &rootComponent);
        EXPECT_EQ(b.isVisible(), shown);
        EXPECT_EQ(b.everShown, shown); // not even for a moment

        // Also when the subtree is attached to the root's component later.
        ShownRecorder later;
        Section* a = root.findSection("A");
        auto* c = new Section("C");
        c->setComponent(&later, false);
        a->addChild(c);
        EXPECT_EQ(later.getParentComponent(), &rootComponent);
        EXPECT_EQ(later.isVisible(), shown);
        EXPECT_EQ(later.everShown, shown);

        root.setBounds({0, 0, 100, 100});
        EXPECT_EQ(b.isVisible(), shown);
        EXPECT_EQ(b.everShown, shown);
        root.findSection("A/B")->setComponent(nullptr, false);
        c->setComponent(nullptr, false);
        root.setComponent(nullptr, false);
    }
}

TEST(Section, VisibilityAttributeHidesAtOnceAndCollapsedTakesNoSpace)
{
    juce::Component rootComponent;
    Section root("root");
    root.setComponent(&rootComponent, false);
    root.setMarkup("A", {});
    Section* a = root.findSection("A");
    juce::Component c;
    a->setComponent(&c, false);
    a->setBounds({1, 2, 30, 40});
    EXPECT_TRUE(c.isVisible());

    auto& registry = getAttributeRegistry();
    Token name, value;
    name.text = "visibility";
    value.text = "collapsed";
    registry.at("visibility")->apply(*a, name, {value});
    EXPECT_FALSE(c.isVisible());
    a->setBounds({10, 20, 300, 40});
    EXPECT_EQ(text(a->bounds), "10 20 0 0");
    EXPECT_EQ(text(c.getBounds()), "1 2 30 40");

    // A section below a hidden one below a collapsed one is laid out normally: the hidden one is nearer.
    a->setMarkup("H visibility=hidden { X }", {});
    Section* x = a->findSection("H/X");
    EXPECT_FALSE(x->isCollapsed());
    EXPECT_FALSE(x->isShown());
    x->setBounds({0, 0, 5, 6});
    EXPECT_EQ(text(x->bounds), "0 0 5 6");
    EXPECT_TRUE(a->findSection("H")->isCollapsed() == false);
    EXPECT_EQ(a->getSizeLimits().width, (MinMax<int>{0, 0}));

    // Moved to another parent component, it keeps the section's rule.
    juce::Component elsewhere;
    elsewhere.addAndMakeVisible(c);
    EXPECT_FALSE(c.isVisible());
    a->setComponent(nullptr, false);
    root.setComponent(nullptr, false);
}

TEST(Section, ZOrderReordersOnlySiblings)
{
    // Binding the root's component last: its own children are no siblings of it, and only
    // siblings change their order.
    juce::Component rootComponent;
    {
        Section root("root");
        root.setMarkup("A { B }, C", {});
        juce::Component a, b, cc;
        root.findSection("C")->setComponent(&cc, false);
        root.findSection("A/B")->setComponent(&b, false);
        root.setComponent(&rootComponent, false);
        root.findSection("A")->setComponent(&a, false);
        EXPECT_EQ(a.getParentComponent(), &rootComponent);
        EXPECT_LT(rootComponent.getIndexOfChildComponent(&a), rootComponent.getIndexOfChildComponent(&b));
        // Binding the root again while its children are bound.
        root.setComponent(&rootComponent, false);
        EXPECT_EQ(rootComponent.getNumChildComponents(), 3);
        for (auto* s : {root.findSection("A"), root.findSection("A/B"), root.findSection("C")})
            s->setComponent(nullptr, false);
        root.setComponent(nullptr, false);
    }
}

TEST(Section, AddChildMovesASectionAndRefusesCycles)
{
    Section root("root");
    root.setMarkup("A { X }, B", {});
    Section* a = root.findSection("A");
    Section* b = root.findSection("B");
    Section* x = root.findSection("A/X");

    b->addChild(x); // already a child of A: moved, not shared
    EXPECT_TRUE(a->children.isEmpty());
    ASSERT_EQ(b->children.size(), 1);
    EXPECT_EQ(x->parent, b);
    EXPECT_EQ(root.findSection("B/X"), x);

    b->addChild(x); // again under the same parent: still once
    EXPECT_EQ(b->children.size(), 1);

    x->addChild(b);     // an ancestor
    x->addChild(x);     // itself
    x->addChild(&root); // the root
    EXPECT_TRUE(x->children.isEmpty());
    EXPECT_EQ(b->parent, &root);
    EXPECT_EQ(root.children.size(), 2);
    x->addChild(nullptr);

    // Adding to a section that was laid out lays it out again.
    root.setBounds({0, 0, 100, 100});
    auto* extra = new Section("extra");
    a->addChild(extra);
    EXPECT_EQ(text(extra->bounds), text(a->bounds));
}

TEST(Section, EmptyLayoutCallbacksAreSkipped)
{
    Section s("s");
    std::vector<int> calls;
    s.layoutListeners[3] = [&calls](Section*) { calls.push_back(3); };
    s.layoutListeners[1] = {};
    s.layoutListeners[-2] = [&calls](Section* which) { calls.push_back(which != nullptr ? -2 : 0); };
    EXPECT_NO_THROW(s.setBounds({0, 0, 10, 10}));
    EXPECT_EQ(calls, (std::vector<int>{-2, 3}));

    // Also from inside JUCE's listener call, when the bound component is resized.
    juce::Component c;
    s.setComponent(&c, false);
    calls.clear();
    EXPECT_NO_THROW(c.setSize(20, 20));
    EXPECT_EQ(calls, (std::vector<int>{-2, 3}));
    // And for a collapsed section.
    s.visibility = Visibility::collapsed;
    calls.clear();
    EXPECT_NO_THROW(s.setBounds({0, 0, 10, 10}));
    EXPECT_EQ(calls, (std::vector<int>{-2, 3}));
    s.setComponent(nullptr, false);
}

TEST(Section, MinimumSizeAndSizeLimits)
{
    Section leaf("leaf");
    leaf.setBounds({3, 4, 25, 15});
    EXPECT_EQ(leaf.getMinimumSize(), std::make_pair(25, 15));

    Section s("s");
    s.margin = {1, 1, 1, 1};
    s.padding = {2, 2, 2, 2};
    s.setMarkup("a, b", {});
    s.children[0]->bounds = {0, 0, 10, 5};
    s.children[1]->bounds = {0, 0, 8, 7};
    EXPECT_EQ(s.getMinimumSize(), std::make_pair(10 + 6, 12 + 6));

    // Limits: the children's needs plus padding, then margin; fit flags off keep the section's own.
    s.children[0]->limits.width = {10, 20};
    s.children[0]->limits.height = {5, 5};
    s.children[1]->limits.height = {7, 9};
    SizeLimits l = s.getSizeLimits();
    EXPECT_EQ(l.width, (MinMax<int>{10 + 4 + 2, kUnlimited}));
    EXPECT_EQ(l.height, (MinMax<int>{12 + 4 + 2, 14 + 4 + 2}));
    EXPECT_EQ(l.specifiedHeight, l.height);
    s.fitHeightToChildren = false;
    s.limits.height = {3, 50};
    l = s.getSizeLimits();
    EXPECT_EQ(l.height, (MinMax<int>{3 + 2, 50 + 2}));
    EXPECT_EQ(l.relativeHeight, (MinMax<float>{-1.0f, -1.0f}));

    // Huge margins and paddings saturate instead of overflowing.
    s.margin = {2000000000, 2000000000, 2000000000, 2000000000};
    s.padding = {2000000000, -2000000000, 2000000000, 2000000000};
    l = s.getSizeLimits();
    EXPECT_LE(l.width.min, l.width.max);
    s.setBounds({0, 0, 100, 100});
    s.getMinimumSize();
}

TEST(Section, PathLookUpFailuresAreReported)
{
    DiagnosticCapture capture;
    Section root("root");
    root.setMarkup("A { B }, AAX { c }, D { AAX { b } }", {});
    EXPECT_EQ(root.getSection(".."), nullptr);
    Section* b = root.findSection("A/B");
    EXPECT_EQ(b->getSection("x"), nullptr);
    EXPECT_EQ(b->getSection("../.."), &root);
    EXPECT_EQ(b->getPath(), "A/B");
    EXPECT_EQ(root.getPath(), "");
    // "*" takes the first match depth first and ends there.
    EXPECT_EQ(root.findSection("*/AAX"), root.children[1]);
    EXPECT_EQ(root.getSection("*/AAX/b"), nullptr);
    EXPECT_EQ(root.findSection("D/AAX/b")->name, "b");
    EXPECT_EQ(root.findSection("*/b"), root.findSection("D/AAX/b"));
    EXPECT_EQ(root.findSection("*/AAX")->findSection("*/AAX"), root.children[1]);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "brenvik::Layout::Section: path '..' could not be found!",
                  "brenvik::Layout::Section: path 'x' could not be found, starting from 'A/B'!",
                  "brenvik::Layout::Section: path '*/AAX/b' could not be found!"}));

    // "*" alone finds only unnamed sections.
    EXPECT_EQ(root.findSection("*"), nullptr);
    root.addChild(new Section(""));
    EXPECT_EQ(root.findSection("*"), root.children.getLast());
}

TEST(Section, WithoutAnArrangerPlacesNoChildren)
{
    Section s("s");
    s.setMarkup("a size=10, b", {});
    s.arranger.reset();
    s.padding = {1, 2, 3, 4};
    Section* a = s.children[0];
    a->bounds = {5, 5, 7, 9};
    s.setBounds({0, 0, 100, 100});
    EXPECT_EQ(text(a->bounds), "5 5 7 9");
    // Its minimum size is that of its bounds plus the padding; its limits are its own.
    EXPECT_EQ(s.getMinimumSize(), std::make_pair(100 + 6, 100 + 4));
    EXPECT_EQ(s.getSizeLimits().width, (MinMax<int>{0, kUnlimited}));
}
