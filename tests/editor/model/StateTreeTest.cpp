/*
 * Checks the tree that createStateTree builds: its node nesting, each property's name, position,
 * var type and default, the twelve frame-rate presets, and how juce::ValueTree treats reads from
 * absent nodes and writes of another number type. The property table lists properties in the order
 * they are built, so the test walks it and checks each row by its index within its node.
 */
#include <model/StateTree.h>

#include <gtest/gtest.h>

using namespace brenvik::fluxanoAAX;

namespace
{
// The var type a default must carry, so ints, bools and doubles are told apart and not only their
// numbers.
enum class Type
{
    Int,
    Bool,
    Double
};

struct PropertyCase
{
    const char* path; // node types below the root, "/"-separated; "" for the root
    const juce::Identifier* property;
    const char* name;
    Type type;
    // Compared after a cast to double, so bools are written as 1 or 0.
    double value;
};

// Follows each "/"-separated type down from the given node. An empty path has no tokens and gives
// the node itself; a type not found yields an invalid tree, and later steps keep it invalid.
juce::ValueTree nodeAt(juce::ValueTree node, const juce::String& path)
{
    for (const auto& type : juce::StringArray::fromTokens(path, "/", ""))
        node = node.getChildWithName(type);
    return node;
}

// Checks the exact var type; the final return only covers a value outside the enum.
bool hasType(const juce::var& v, Type type)
{
    switch (type)
    {
    case Type::Int:
        return v.isInt();
    case Type::Bool:
        return v.isBool();
    case Type::Double:
        return v.isDouble();
    }
    return false;
}

// Records every change heard, as node type and property.
struct Recorder : juce::ValueTree::Listener
{
    void valueTreePropertyChanged(juce::ValueTree& node, const juce::Identifier& property) override
    {
        changes.add(node.getType().toString() + "." + property.toString());
    }
    juce::StringArray changes;
};
} // namespace

// The root holds only Processing, which holds Time then Pitch; Time holds only Presets with twelve
// children, and Pitch has none.
TEST(StateTree, NodesNestInTheirOrder)
{
    const auto root = createStateTree();
    EXPECT_EQ(root.getType().toString(), "fluxanoAAX");
    ASSERT_EQ(root.getNumChildren(), 1);
    const auto processing = root.getChild(0);
    EXPECT_EQ(processing.getType().toString(), "Processing");
    ASSERT_EQ(processing.getNumChildren(), 2);
    EXPECT_EQ(processing.getChild(0).getType().toString(), "Time");
    EXPECT_EQ(processing.getChild(1).getType().toString(), "Pitch");
    EXPECT_EQ(processing.getChild(1).getNumChildren(), 0);
    const auto time = processing.getChild(0);
    ASSERT_EQ(time.getNumChildren(), 1);
    EXPECT_EQ(time.getChild(0).getType().toString(), "Presets");
    EXPECT_EQ(time.getChild(0).getNumChildren(), 12);
}

TEST(StateTree, EveryPropertyHasItsTypeAndDefaultInBuildOrder)
{
    const PropertyCase cases[] = {
        {"", &ids::viewMode, "viewMode", Type::Int, 1},
        {"Processing", &ids::mode, "mode", Type::Int, 0},
        {"Processing", &ids::modeEditable, "modeEditable", Type::Bool, 1},
        {"Processing/Time", &ids::stretchFactor, "stretchFactor", Type::Double, 1.0},
        {"Processing/Time", &ids::sourceTime, "sourceTime", Type::Double, 0.0},
        {"Processing/Time", &ids::frameRate, "frameRate", Type::Double, 25.0},
        {"Processing/Time", &ids::sourceValue, "sourceValue", Type::Double, 120.0},
        {"Processing/Time", &ids::sourceValueEditable, "sourceValueEditable", Type::Bool, 1},
        {"Processing/Time", &ids::targetValue, "targetValue", Type::Double, 120.0},
        {"Processing/Time", &ids::sourceAndTargetUnits, "sourceAndTargetUnits", Type::Int, 0},
        {"Processing/Time/Presets", &ids::selectedPreset, "selectedPreset", Type::Int, -1},
        {"Processing/Pitch", &ids::pitchFactor, "pitchFactor", Type::Double, 1.0},
        {"Processing/Pitch", &ids::displayUnit, "displayUnit", Type::Int, 0},
        {"Processing/Pitch", &ids::formantPreservation, "formantPreservation", Type::Bool, 0},
        {"Processing/Pitch", &ids::formantPreservationEditable, "formantPreservationEditable", Type::Bool, 1},
        {"Processing/Pitch", &ids::voicing, "voicing", Type::Double, 0.5},
        {"Processing/Pitch", &ids::voicingEditable, "voicingEditable", Type::Bool, 0},
    };
    const auto root = createStateTree();
    juce::String lastPath = "-";
    int indexInNode = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The index restarts at 0 whenever the path changes, so rows of one node must be
        // consecutive and in build order; the "-" start matches no path, so the first row gets 0.
        indexInNode = lastPath == c.path ? indexInNode + 1 : 0;
        lastPath = c.path;
        const auto node = nodeAt(root, c.path);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(c.property->toString(), c.name);
        ASSERT_LT(indexInNode, node.getNumProperties());
        EXPECT_EQ(node.getPropertyName(indexInNode), *c.property);
        const auto& v = node[*c.property];
        EXPECT_TRUE(hasType(v, c.type));
        // Exact comparison, since the defaults are whole numbers or the same literals as in the
        // table.
        EXPECT_EQ(static_cast<double>(v), c.value);
    }
    // No property beyond the table.
    EXPECT_EQ(root.getNumProperties(), 1);
    EXPECT_EQ(nodeAt(root, "Processing").getNumProperties(), 2);
    EXPECT_EQ(nodeAt(root, "Processing/Time").getNumProperties(), 7);
    EXPECT_EQ(nodeAt(root, "Processing/Time/Presets").getNumProperties(), 1);
    EXPECT_EQ(nodeAt(root, "Processing/Pitch").getNumProperties(), 6);
}

// Each of the four frame rates is paired with the other three, in ascending order, giving 4 × 3 =
// 12 presets, each with an int unit of 1.
TEST(StateTree, TwelvePresetsPairEveryFrameRateWithTheOtherThree)
{
    const double expected[12][2] = {
        {23.976, 24.0}, {23.976, 25.0}, {23.976, 29.97}, {24.0, 23.976},  {24.0, 25.0},  {24.0, 29.97},
        {25.0, 23.976}, {25.0, 24.0},   {25.0, 29.97},   {29.97, 23.976}, {29.97, 24.0}, {29.97, 25.0},
    };
    const auto presets = nodeAt(createStateTree(), "Processing/Time/Presets");
    ASSERT_EQ(presets.getNumChildren(), 12);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const auto preset = presets.getChild(i);
        EXPECT_EQ(preset.getType(), ids::presetNode);
        EXPECT_EQ(preset.getType().toString(), "Preset");
        ASSERT_EQ(preset.getNumProperties(), 3);
        EXPECT_EQ(preset.getPropertyName(0), ids::presetSourceValue);
        EXPECT_EQ(preset.getPropertyName(1), ids::presetTargetValue);
        EXPECT_EQ(preset.getPropertyName(2), ids::presetSourceAndTargetUnits);
        // The decimal numbers as written, exactly.
        EXPECT_TRUE(preset[ids::presetSourceValue].isDouble());
        EXPECT_EQ(static_cast<double>(preset[ids::presetSourceValue]), expected[i][0]);
        EXPECT_EQ(static_cast<double>(preset[ids::presetTargetValue]), expected[i][1]);
        EXPECT_TRUE(preset[ids::presetSourceAndTargetUnits].isInt());
        EXPECT_EQ(static_cast<int>(preset[ids::presetSourceAndTargetUnits]), 1);
    }
}

// The preset properties use the very identifiers of the Time node's properties.
TEST(StateTree, PresetPropertiesShareTheTimeNodesNames)
{
    EXPECT_EQ(ids::presetSourceValue, ids::sourceValue);
    EXPECT_EQ(ids::presetTargetValue, ids::targetValue);
    EXPECT_EQ(ids::presetSourceAndTargetUnits, ids::sourceAndTargetUnits);
}

// Builds one preset directly: both doubles are kept as given and the unit is an int, not a double.
TEST(StateTree, PresetNodeKeepsItsArgumentsAndAnIntUnit)
{
    const auto preset = createPresetNode(23.976, 25.0);
    EXPECT_EQ(preset.getType().toString(), "Preset");
    EXPECT_TRUE(preset[ids::presetTargetValue].isDouble());
    EXPECT_EQ(static_cast<double>(preset[ids::presetSourceValue]), 23.976);
    EXPECT_EQ(static_cast<double>(preset[ids::presetTargetValue]), 25.0);
    EXPECT_TRUE(preset[ids::presetSourceAndTargetUnits].isInt());
    EXPECT_FALSE(preset[ids::presetSourceAndTargetUnits].isDouble());
}

// Changes to one tree do not reach a tree built later, and two fresh trees are equivalent.
TEST(StateTree, EachTreeStartsFromTheDefaults)
{
    auto first = createStateTree();
    nodeAt(first, "Processing/Time").setProperty(ids::stretchFactor, 3.0, nullptr);
    first.setProperty(ids::viewMode, 0, nullptr);
    const auto second = createStateTree();
    EXPECT_FALSE(second.isEquivalentTo(first));
    EXPECT_EQ(static_cast<double>(nodeAt(second, "Processing/Time")[ids::stretchFactor]), 1.0);
    EXPECT_EQ(static_cast<int>(second[ids::viewMode]), 1);
    EXPECT_TRUE(second.isEquivalentTo(createStateTree()));
}

TEST(StateTree, AbsentPresetsAndNodesReadVoid)
{
    const auto root = createStateTree();
    const auto presets = nodeAt(root, "Processing/Time/Presets");
    // Indices -1, 12 and 100 lie outside the twelve presets and give an invalid tree whose
    // properties read void and cast to 0.0.
    for (int index : {-1, 12, 100})
    {
        const auto preset = presets.getChild(index);
        EXPECT_FALSE(preset.isValid()) << index;
        EXPECT_TRUE(preset[ids::presetSourceValue].isVoid());
        EXPECT_EQ(static_cast<double>(preset[ids::presetSourceValue]), 0.0);
    }
    auto missing = root.getChildWithName(ids::timeNode); // "Time" lies below "Processing"
    EXPECT_FALSE(missing.isValid());
    missing.setProperty(ids::stretchFactor, 2.0, nullptr); // does nothing
    EXPECT_FALSE(missing.hasProperty(ids::stretchFactor));
    EXPECT_TRUE(root[ids::stretchFactor].isVoid());
}

// juce::ValueTree counts a change only when the new var differs in value or type: int 1 over int 1
// is silent, while double 1.0 over int 1 is a change and leaves a double stored.
TEST(StateTree, ANumberOfAnotherTypeCountsAsAChange)
{
    auto root = createStateTree();
    Recorder recorder;
    root.addListener(&recorder);
    root.setProperty(ids::viewMode, 1, nullptr); // same int: no change
    EXPECT_TRUE(recorder.changes.isEmpty());
    root.setProperty(ids::viewMode, 1.0, nullptr);
    ASSERT_EQ(recorder.changes.size(), 1);
    EXPECT_EQ(recorder.changes[0], "fluxanoAAX.viewMode");
    EXPECT_TRUE(root[ids::viewMode].isDouble());
    // A listener on the root hears the nodes below it.
    nodeAt(root, "Processing/Pitch").setProperty(ids::voicing, 0.25, nullptr);
    EXPECT_EQ(recorder.changes[1], "Pitch.voicing");
    root.removeListener(&recorder);
}
