/*
 * Tests Controller, which listens to a state tree built by createStateTree and keeps its dependent
 * properties in step with each other. Each test builds a fresh tree, may write starting values,
 * constructs a Controller on the root and then writes properties. It then checks the values and
 * var kinds left in the tree, or, through Recorder, which change notifications the writes
 * produced. The table test holds most of the rules; the other tests cover nested write-backs,
 * re-entry, lifetime, incomplete trees, exceptions, and input such as negative sources, NaN and
 * preset indices past the end.
 */
#include <model/Controller.h>
#include <model/StateTree.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

using namespace brenvik::fluxanoAAX;

namespace
{
// Node codes: R root, P Processing, T Time, S Presets, H Pitch.
juce::ValueTree node(const juce::ValueTree& root, char code)
{
    // Every code except the root goes through the Processing child, so a tree without that child
    // yields no valid node for 'P', 'T', 'S' or 'H'.
    const auto processing = root.getChildWithName(ids::processingNode);
    switch (code)
    {
    case 'P':
        return processing;
    case 'T':
        return processing.getChildWithName(ids::timeNode);
    case 'S':
        return processing.getChildWithName(ids::timeNode).getChildWithName(ids::presetsNode);
    case 'H':
        return processing.getChildWithName(ids::pitchNode);
    // Any other code, 'R' included, falls back to the root.
    default:
        return root;
    }
}

// One write or one expectation: a node code, a property and a value. The var's kind matters to
// expectProperty: 1 is an int, 2.0 a double and false a bool.
struct Write
{
    char node;
    const juce::Identifier* property;
    juce::var value;
};

// Writes go in order with no undo manager, so a listening Controller reacts to each write before
// the next one is made.
void applyWrites(const juce::ValueTree& root, const std::vector<Write>& writes)
{
    for (const auto& w : writes)
        node(root, w.node).setProperty(*w.property, w.value, nullptr);
}

// Compares value and the kind of var (int, bool, double): the rules must keep each type.
void expectProperty(const juce::ValueTree& root, const Write& expected, double tolerance = 1e-9)
{
    const auto& actual = node(root, expected.node)[*expected.property];
    SCOPED_TRACE(expected.property->toString());
    EXPECT_EQ(actual.isInt(), expected.value.isInt());
    EXPECT_EQ(actual.isBool(), expected.value.isBool());
    EXPECT_EQ(actual.isDouble(), expected.value.isDouble());
    // The default tolerance of 1e-9 lets derived ratios such as 23.976 / 24.0 match without
    // needing exact floating-point equality.
    EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(expected.value), tolerance);
}

// The tree calls the listeners of different handles in an order of its own (by address), so
// what a listener saw is compared as a sorted list of the changes and the values they stored.
struct Recorder : juce::ValueTree::Listener
{
    // Every notification is recorded as "Type.property", so a property written twice, once by the
    // caller and once by a clamp, appears twice.
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override
    {
        changes.add(changed.getType().toString() + "." + property.toString());
    }
    juce::String sorted() const
    {
        // Only a copy is sorted, so changes keeps its arrival order; sort(false) compares
        // case-sensitively.
        auto copy = changes;
        copy.sort(false);
        return copy.joinIntoString(" ");
    }
    juce::StringArray changes;
};

// One scenario for the table test. Expected lists only the properties the case is about, not the
// whole tree.
struct RuleCase
{
    const char* name;
    std::vector<Write> initial; // written before the Controller listens
    std::vector<Write> actions; // written one after the other while it listens
    std::vector<Write> expected;
};

// Short references to the time and preset identifiers that the table uses most.
const juce::Identifier& sf = ids::stretchFactor;
const juce::Identifier& src = ids::sourceValue;
const juce::Identifier& tgt = ids::targetValue;
const juce::Identifier& unit = ids::sourceAndTargetUnits;
const juce::Identifier& editable = ids::sourceValueEditable;
const juce::Identifier& preset = ids::selectedPreset;
} // namespace

TEST(Controller, RulesDeriveTheDependentProperties)
{
    // The cases rely on these starting values: source 120, target 120, unit 0, factor 1 and
    // selection -1. In units 0 and 1 the target is source / factor (120 / 2 = 60, 25 / 0.5 = 50).
    // In unit 2 it is source × factor (10 × 2 = 20). The factor stays within 0.25..4, so target
    // 1000 over source 100 becomes 400, giving factor 0.25 in bpm but 4 in clock time. A derived
    // target within 1e-5 of the stored one is not rewritten.
    const RuleCase cases[] = {
        {"factor moves target (bpm)", {}, {{'T', &sf, 2.0}}, {{'T', &tgt, 60.0}, {'T', &sf, 2.0}}},
        {"factor moves target (fps)",
         {{'T', &unit, 1}, {'T', &src, 25.0}, {'T', &tgt, 25.0}},
         {{'T', &sf, 0.5}},
         {{'T', &tgt, 50.0}}},
        {"factor moves target (clock time)",
         {{'T', &unit, 2}, {'T', &src, 10.0}, {'T', &tgt, 10.0}},
         {{'T', &sf, 2.0}},
         {{'T', &tgt, 20.0}, {'T', &sf, 2.0}}},
        {"factor above 4 stored as 4", {}, {{'T', &sf, 5.0}}, {{'T', &sf, 4.0}, {'T', &tgt, 30.0}}},
        {"factor below 0.25 stored as 0.25", {}, {{'T', &sf, 0.1}}, {{'T', &sf, 0.25}, {'T', &tgt, 480.0}}},
        {"integer factor clamped back to a double", {}, {{'T', &sf, 8}}, {{'T', &sf, 4.0}}},
        {"target above 4x source (bpm)",
         {{'T', &src, 100.0}, {'T', &tgt, 100.0}},
         {{'T', &tgt, 1000.0}},
         {{'T', &tgt, 400.0}, {'T', &sf, 0.25}}},
        {"target above 4x source (clock time)",
         {{'T', &unit, 2}, {'T', &src, 100.0}, {'T', &tgt, 100.0}},
         {{'T', &tgt, 1000.0}},
         {{'T', &tgt, 400.0}, {'T', &sf, 4.0}}},
        {"target below source / 4 (fps)",
         {{'T', &unit, 1}, {'T', &src, 100.0}, {'T', &tgt, 100.0}},
         {{'T', &tgt, 1.0}},
         {{'T', &tgt, 25.0}, {'T', &sf, 4.0}}},
        {"target within range derives factor",
         {{'T', &unit, 1}, {'T', &src, 24.0}, {'T', &tgt, 24.0}},
         {{'T', &tgt, 25.0}},
         {{'T', &tgt, 25.0}, {'T', &sf, 24.0 / 25.0}}},
        {"derived target within 1e-5 left unwritten",
         {{'T', &tgt, 60.000005}},
         {{'T', &sf, 2.0}},
         {{'T', &tgt, 60.000005}, {'T', &sf, 2.0}}},
        {"derived target beyond 1e-5 written",
         {{'T', &tgt, 60.0005}},
         {{'T', &sf, 2.0}},
         {{'T', &tgt, 60.0}, {'T', &sf, 2.0}}},
        {"zero source holds target at 0, factor 1",
         {{'T', &src, 0.0}, {'T', &tgt, 0.0}, {'T', &sf, 2.0}},
         {{'T', &tgt, 50.0}},
         {{'T', &tgt, 0.0}, {'T', &sf, 1.0}}},
        {"source 0 moves target, keeps factor",
         {{'T', &sf, 2.0}, {'T', &tgt, 60.0}},
         {{'T', &src, 0.0}},
         {{'T', &tgt, 0.0}, {'T', &sf, 2.0}}},
        {"source moves target (clock time)",
         {{'T', &unit, 2}, {'T', &sf, 2.0}},
         {{'T', &src, 30.0}},
         {{'T', &tgt, 60.0}, {'T', &sf, 2.0}}},
        {"unit 2 takes the clip length",
         {{'T', &sf, 2.0}, {'T', &tgt, 60.0}, {'T', &ids::sourceTime, 10.0}},
         {{'T', &unit, 2}},
         {{'T', &src, 10.0}, {'T', &tgt, 20.0}, {'T', &editable, false}, {'T', &sf, 2.0}}},
        {"unit 2 to 0 only makes the source editable",
         {{'T', &unit, 2}, {'T', &src, 10.0}, {'T', &tgt, 20.0}, {'T', &sf, 2.0}, {'T', &editable, false}},
         {{'T', &unit, 0}},
         {{'T', &src, 10.0}, {'T', &tgt, 20.0}, {'T', &sf, 2.0}, {'T', &editable, true}}},
        {"clip length in clock time moves source and target",
         {{'T', &unit, 2}, {'T', &src, 10.0}, {'T', &tgt, 20.0}, {'T', &sf, 2.0}, {'T', &editable, false}},
         {{'T', &ids::sourceTime, 4.5}},
         {{'T', &src, 4.5}, {'T', &tgt, 9.0}, {'T', &sf, 2.0}}},
        {"clip length in bpm leaves source",
         {},
         {{'T', &ids::sourceTime, 4.5}},
         {{'T', &src, 120.0}, {'T', &tgt, 120.0}, {'T', &editable, true}}},
        {"preset 0 copied with its types",
         {{'T', &sf, 2.0}, {'T', &tgt, 60.0}},
         {{'S', &preset, 0}},
         {{'T', &src, 23.976},
          {'T', &tgt, 24.0},
          {'T', &unit, 1},
          {'T', &editable, true},
          {'T', &sf, 23.976 / 24.0},
          {'S', &preset, 0}}},
        {"preset 11 copied",
         {},
         {{'S', &preset, 11}},
         {{'T', &src, 29.97}, {'T', &tgt, 25.0}, {'T', &sf, 29.97 / 25.0}, {'S', &preset, 11}}},
        {"preset while in clock time switches to fps",
         {{'T', &unit, 2}, {'T', &src, 10.0}, {'T', &tgt, 10.0}, {'T', &editable, false}},
         {{'S', &preset, 6}},
         {{'T', &unit, 1}, {'T', &editable, true}, {'T', &src, 25.0}, {'T', &tgt, 23.976}}},
        {"source change clears the selection",
         {},
         {{'S', &preset, 0}, {'T', &src, 30.0}},
         {{'S', &preset, -1}, {'T', &tgt, 30.0 * 24.0 / 23.976}}},
        {"factor change clears the selection",
         {},
         {{'S', &preset, 3}, {'T', &sf, 2.0}},
         {{'S', &preset, -1}}},
        {"frame rate change clears the selection",
         {},
         {{'S', &preset, 3}, {'T', &ids::frameRate, 0.0}},
         {{'S', &preset, -1}, {'T', &src, 24.0}}},
        {"clip length clears the selection",
         {},
         {{'S', &preset, 3}, {'T', &ids::sourceTime, 12.0}},
         {{'S', &preset, -1}, {'T', &src, 24.0}}},
        {"selection -1 copies nothing",
         {{'S', &preset, 2}},
         {{'S', &preset, -1}},
         {{'T', &src, 120.0}, {'T', &tgt, 120.0}, {'T', &unit, 0}, {'T', &sf, 1.0}}},
        {"mode 1 greys formant preservation, leaves it on",
         {{'H', &ids::formantPreservation, true}},
         {{'P', &ids::mode, 1}},
         {{'H', &ids::formantPreservationEditable, false}, {'H', &ids::formantPreservation, true}}},
        {"mode 0 enables formant preservation",
         {{'P', &ids::mode, 1}, {'H', &ids::formantPreservationEditable, false}},
         {{'P', &ids::mode, 0}},
         {{'H', &ids::formantPreservationEditable, true}}},
        {"formant preservation on enables voicing",
         {},
         {{'H', &ids::formantPreservation, true}},
         {{'H', &ids::voicingEditable, true}}},
        {"formant preservation off greys voicing",
         {{'H', &ids::formantPreservation, true}, {'H', &ids::voicingEditable, true}},
         {{'H', &ids::formantPreservation, false}},
         {{'H', &ids::voicingEditable, false}}},
        {"pitch factor above 4", {}, {{'H', &ids::pitchFactor, 8.0}}, {{'H', &ids::pitchFactor, 4.0}}},
        {"pitch factor below 0.25", {}, {{'H', &ids::pitchFactor, 0.2}}, {{'H', &ids::pitchFactor, 0.25}}},
        {"pitch factor in range", {}, {{'H', &ids::pitchFactor, 1.5}}, {{'H', &ids::pitchFactor, 1.5}}},
    };

    // Each case gets its own tree, so no write from one case leaks into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto root = createStateTree();
        // These writes happen before the Controller exists, so they set up the scene without any
        // rule reacting; only the actions pass through it.
        applyWrites(root, c.initial);
        Controller controller(root);
        applyWrites(root, c.actions);
        for (const auto& e : c.expected)
            expectProperty(root, e);
    }
}

// The recorder is attached after the Controller, so it must also see the writes the Controller
// makes while it is still handling the outer write.
TEST(Controller, ClampedFactorIsWrittenOnceMoreAndSeenByOtherListeners)
{
    auto root = createStateTree();
    Controller controller(root);
    Recorder recorder;
    root.addListener(&recorder);
    node(root, 'T').setProperty(sf, 5.0, nullptr);
    root.removeListener(&recorder);
    // The outer write, the clamp's nested write and its derived target; the selection is already
    // -1, so clearing it writes nothing.
    EXPECT_EQ(recorder.sorted(), "Time.stretchFactor Time.stretchFactor Time.targetValue");
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 30.0);
}

// Writing 8.0 yields only two notifications: the caller's write and the clamp to 4.0. Nothing on
// the time or presets nodes is touched.
TEST(Controller, PitchFactorTouchesNothingElse)
{
    auto root = createStateTree();
    Controller controller(root);
    Recorder recorder;
    root.addListener(&recorder);
    node(root, 'H').setProperty(ids::pitchFactor, 8.0, nullptr);
    root.removeListener(&recorder);
    EXPECT_EQ(recorder.sorted(), "Pitch.pitchFactor Pitch.pitchFactor");
}

TEST(Controller, DerivedValuesDoNotDeriveEachOtherAgain)
{
    // A derived target must not recompute the factor from itself (which would round 3.0 away),
    // and a preset copy must not clear its own selection.
    auto root = createStateTree();
    Controller controller(root);
    node(root, 'T').setProperty(src, 100.0, nullptr);
    node(root, 'T').setProperty(sf, 3.0, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[sf]), 3.0);
    // In unit 0 the target is source / factor, here 100 / 3.
    EXPECT_DOUBLE_EQ(static_cast<double>(node(root, 'T')[tgt]), 100.0 / 3.0);

    Recorder recorder;
    root.addListener(&recorder);
    node(root, 'S').setProperty(preset, 4, nullptr);
    root.removeListener(&recorder);
    // Each copied value once, the factor once, and no clearing of the selection.
    EXPECT_EQ(recorder.sorted(), "Presets.selectedPreset Time.sourceAndTargetUnits Time.sourceValue "
                                 "Time.stretchFactor Time.targetValue");
    EXPECT_EQ(static_cast<int>(node(root, 'S')[preset]), 4);
    // Listening again afterwards.
    node(root, 'T').setProperty(tgt, 24.0, nullptr);
    // A target written after the preset counts as a user change again: the selection is cleared
    // and the factor is derived as source over target.
    EXPECT_EQ(static_cast<int>(node(root, 'S')[preset]), -1);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[sf]), 1.0);
}

// Once the Controller is gone, factor 2 derives nothing, so the target keeps its starting 120
// instead of becoming 60.
TEST(Controller, DestroyedControllerNoLongerListens)
{
    auto root = createStateTree();
    {
        Controller controller(root);
    }
    node(root, 'T').setProperty(sf, 2.0, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 120.0);
}

TEST(Controller, IncompleteTreeChangesNothing)
{
    juce::ValueTree root(ids::fluxanoAAXNode);
    // The rules find Time only under Processing, so neither of the writes below is clamped or
    // derived from.
    juce::ValueTree time(ids::timeNode); // not under "Processing": the rules cannot find it
    time.setProperty(src, 120.0, nullptr);
    root.appendChild(time, nullptr);
    Controller controller(root);
    time.setProperty(sf, 2.0, nullptr);
    // With source 120, a target of 10 would otherwise be raised to 120 / 4 = 30 and move the
    // factor; here the factor stays at 2.0.
    time.setProperty(tgt, 10.0, nullptr);
    EXPECT_EQ(static_cast<double>(time[sf]), 2.0);
    EXPECT_FALSE(time.hasProperty(editable));
}

TEST(Controller, ExceptionThroughAGuardedWriteLeavesTheControllerListening)
{
    // Throws from the notification for the target, which the Controller writes while handling the
    // factor. The test expects the exception to reach the caller. Factor 4.0 then giving target
    // 120 / 4 = 30 shows that the Controller still reacts afterwards.
    struct Thrower : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
        {
            if (armed && property == ids::targetValue)
                throw std::runtime_error("listener failed");
        }
        bool armed = true;
    } thrower;

    auto root = createStateTree();
    Controller controller(root);
    root.addListener(&thrower);
    EXPECT_THROW(node(root, 'T').setProperty(sf, 2.0, nullptr), std::runtime_error);
    thrower.armed = false;
    node(root, 'T').setProperty(sf, 4.0, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 30.0);
    root.removeListener(&thrower);
}

// Values a user can type or that arrive broken must not send the rules into endless
// write-backs: each case must return, with the time model inside its bounds.
TEST(Controller, NegativeSourceSettlesTheTargetBetweenItsBounds)
{
    // Each unit runs separately, because unit 2 multiplies by the factor where units 0 and 1
    // divide.
    for (int u : {0, 1, 2})
    {
        SCOPED_TRACE(u);
        auto root = createStateTree();
        node(root, 'T').setProperty(unit, u, nullptr);
        Controller controller(root);
        // With source -10, targets run from -10 / 4 = -2.5 to -10 / 0.25 = -40 in units 0 and 1,
        // and from -10 × 0.25 to -10 × 4 in unit 2. That is the same interval, so one set of
        // bounds serves all three units.
        node(root, 'T').setProperty(src, -10.0, nullptr);
        // Covers a positive target, values on both sides of the interval and inside it, and zero.
        for (double target : {50.0, -20.0, -1.0, -100.0, 0.0})
        {
            node(root, 'T').setProperty(tgt, target, nullptr);
            const double t = node(root, 'T')[tgt];
            const double f = node(root, 'T')[sf];
            EXPECT_GE(t, -40.0);
            EXPECT_LE(t, -2.5);
            EXPECT_GE(f, 0.25);
            EXPECT_LE(f, 4.0);
            // Whatever target was written, the stored pair must still satisfy the unit's rule
            // exactly.
            EXPECT_NEAR(u == 2 ? -10.0 * f : -10.0 / f, t, 1e-9) << target;
        }
    }
}

TEST(Controller, NotANumberGivesWayToANeutralOrDerivedValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto root = createStateTree();
    Controller controller(root);
    node(root, 'T').setProperty(sf, 2.0, nullptr);

    // A NaN factor gives way to 1.0, and the target is derived again as 120 / 1.
    node(root, 'T').setProperty(sf, nan, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[sf]), 1.0);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 120.0);

    node(root, 'T').setProperty(sf, 2.0, nullptr);
    // A NaN target gives way to the value derived from the factor, 120 / 2 = 60, and the factor is
    // kept.
    node(root, 'T').setProperty(tgt, nan, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 60.0);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[sf]), 2.0);

    // Pitch has no other property to derive from, so a NaN there becomes the neutral 1.0.
    node(root, 'H').setProperty(ids::pitchFactor, nan, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'H')[ids::pitchFactor]), 1.0);

    // A source that is not a number leaves the target; a target written then gives factor 1.
    node(root, 'T').setProperty(src, nan, nullptr);
    node(root, 'T').setProperty(tgt, nan, nullptr);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[tgt]), 0.0);
    EXPECT_EQ(static_cast<double>(node(root, 'T')[sf]), 1.0);
}

TEST(Controller, PresetIndexPastThePresetsCopiesNothing)
{
    auto root = createStateTree();
    Controller controller(root);
    node(root, 'T').setProperty(sf, 2.0, nullptr);
    // Index 11 is the last one that copies in the table test. Indices 12 and 40 must leave
    // everything as the factor 2.0 write left it, var kinds included.
    for (int index : {12, 40})
    {
        node(root, 'S').setProperty(preset, index, nullptr);
        expectProperty(root, {'T', &src, 120.0});
        expectProperty(root, {'T', &tgt, 60.0});
        expectProperty(root, {'T', &unit, 0});
        expectProperty(root, {'T', &sf, 2.0});
    }
}
