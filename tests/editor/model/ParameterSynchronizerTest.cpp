/*
 * Checks the two-way link between five processor parameters and the state tree. A tree write sets
 * its parameter at once and tells the host once. A parameter change, from any thread, reaches the
 * tree only when the message loop runs, only as the latest value, and only when it differs by more
 * than 1e-4. Each test builds a fresh tree with createStateTree, constructs a
 * ParameterSynchronizer over it and a processor, and records what the host and the tree listeners
 * hear; some add a Controller so the model rules react too, and the last two use the real
 * PluginProcessor.
 */
#include <model/Controller.h>
#include <model/ParameterSynchronizer.h>
#include <model/StateTree.h>

#include <AudioParameterFloat.h>
#include <PluginProcessor.h>
#include <StubAudioProcessor.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;

namespace
{
// Runs the message loop for 20 ms so that updates queued by parameter changes are delivered; tests
// that expect an echo of those updates call it several times.
void deliverUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

AudioParameterFloat* makeRange(const char* name, float start, float end, float defaultPlain)
{
    return new AudioParameterFloat(
        name, {}, true, new NormalisableRangeConverter<float>(juce::NormalisableRange<float>(start, end)), 0,
        defaultPlain);
}

// Builds a parameter with a NullValueConverter, used here for Voicing and FormantPreservation;
// ownership passes to addParameter as with makeRange.
AudioParameterFloat* makeIdentity(const char* name, float defaultPlain)
{
    return new AudioParameterFloat(name, {}, true, new NullValueConverter<float>(), 0, defaultPlain);
}

// The processor's five parameters without its Mode/FormantPreservation link, so that each pair
// can be seen alone; optionally without "Voicing" or with a "Voicing" of another class.
struct Processor : testsupport::StubAudioProcessor
{
    // Chooses how Voicing appears, so a test can check that a missing parameter, or a plain
    // juce::AudioParameterFloat in its place, disconnects only its own pair.
    enum class Voicing
    {
        Present,
        Missing,
        OtherClass
    };

    explicit Processor(Voicing voicing = Voicing::Present)
    {
        // Parameters are added in this order, so with Voicing present or of the other class it
        // sits at index 2, which the foreign-parameter test relies on; with Voicing missing, Mode
        // and FormantPreservation move down by one.
        addParameter(makeRange("Stretch", 0.25f, 4.0f, 1.0f));
        addParameter(makeRange("Pitch", 0.25f, 4.0f, 1.0f));
        if (voicing == Voicing::Present)
            addParameter(makeIdentity("Voicing", 0.5f));
        else if (voicing == Voicing::OtherClass)
            addParameter(new juce::AudioParameterFloat("Voicing", "Voicing", 0.0f, 1.0f, 0.5f));
        addParameter(makeRange("Mode", 0.0f, 1.0f, 0.0f));
        addParameter(makeIdentity("FormantPreservation", 0.0f));
    }

    // Looks a parameter up by name and dereferences the result, so it is only used with names this
    // processor has.
    AudioParameterFloat& operator[](const char* name) { return *findAudioParameterFloat(*this, name); }
};

// Counts what the host hears: every sendValueChangedMessageToListeners of every parameter.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter of the processor, the foreign Voicing included, through the
    // base-class listener list.
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->juce::AudioProcessorParameter::addListener(this);
    }
    // Unregisters from every parameter; each recorder is declared after its processor, so it is
    // destroyed first.
    ~HostRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->juce::AudioProcessorParameter::removeListener(this);
    }
    // Stores the parameter's name, found from its index, and the normalised value it was sent, so
    // a test can check both who was notified and with what.
    void parameterValueChanged(int index, float value) override
    {
        names.add(processor.getParameters()[index]->getName(100));
        values.add(value);
    }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessor& processor;
    juce::StringArray names;
    juce::Array<float> values;
};

// Records every property change heard on the tree it listens to, as node type and property, e.g.
// "Time.stretchFactor".
struct TreeRecorder : juce::ValueTree::Listener
{
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override
    {
        changes.add(changed.getType().toString() + "." + property.toString());
    }
    juce::StringArray changes;
};

// Listeners of different handles are called in an order of the tree's own: compare sorted.
juce::String sorted(juce::StringArray changes)
{
    // Case-sensitive ascending sort; the joined result is compared with a literal such as
    // "Time.stretchFactor Time.targetValue".
    changes.sort(false);
    return changes.joinIntoString(" ");
}

// Processing is returned itself, Presets is found under Processing/Time, and any other type is
// looked up as a direct child of Processing; the root's own type therefore yields an invalid tree,
// which is why one test picks the root by hand.
juce::ValueTree node(const juce::ValueTree& root, const juce::Identifier& type)
{
    const auto processing = root.getChildWithName(ids::processingNode);
    if (type == ids::processingNode)
        return processing;
    if (type == ids::presetsNode)
        return processing.getChildWithName(ids::timeNode).getChildWithName(ids::presetsNode);
    return processing.getChildWithName(type);
}

// The thread is joined before returning, so the change comes from off the message thread and the
// by-reference capture stays valid.
void setOnAnotherThread(AudioParameterFloat& parameter, float plainValue)
{
    std::thread([&] { parameter.setPlainValueNotifyingHost(plainValue); }).join();
}

// One property of one node with a value; the identifiers are pointers to the ids constants so that
// rows can be written in aggregate tables.
struct TreeValue
{
    const juce::Identifier* nodeType;
    const juce::Identifier* property;
    juce::var value;
};
} // namespace

// Each case seeds a property, moves one parameter from another thread and checks that the tree
// changes only after the loop runs, exactly once and with the right var type. The 1e-4 rows show
// the threshold: 2.00005 against 2.0 differs by 5e-5 and is left, 2.0003 differs by 3e-4 and is
// written. FormantPreservation above 0.5 gives true while 0.5 gives false; Mode above 0.5 gives
// int 1 while 0.5 gives 0; a value that already matches writes nothing.
TEST(ParameterSynchronizer, ParameterChangesReachTheTreeOnTheMessageThreadWhenTheyDiffer)
{
    struct Case
    {
        const char* name;
        TreeValue initial;
        const char* parameter;
        float plainValue;
        juce::var expected; // void: nothing written
    };
    const Case cases[] = {
        {"stretch 2", {&ids::timeNode, &ids::stretchFactor, 1.0}, "Stretch", 2.0f, 2.0},
        {"stretch 0.25", {&ids::timeNode, &ids::stretchFactor, 1.0}, "Stretch", 0.25f, 0.25},
        {"stretch within 1e-4", {&ids::timeNode, &ids::stretchFactor, 2.00005}, "Stretch", 2.0f, {}},
        {"stretch just beyond 1e-4", {&ids::timeNode, &ids::stretchFactor, 2.0003}, "Stretch", 2.0f, 2.0},
        {"pitch 0.5", {&ids::pitchNode, &ids::pitchFactor, 1.0}, "Pitch", 0.5f, 0.5},
        {"pitch within 1e-4", {&ids::pitchNode, &ids::pitchFactor, 3.00009}, "Pitch", 3.0f, {}},
        {"voicing 0.3", {&ids::pitchNode, &ids::voicing, 0.5}, "Voicing", 0.3f, static_cast<double>(0.3f)},
        {"voicing within 1e-4", {&ids::pitchNode, &ids::voicing, 0.29995}, "Voicing", 0.3f, {}},
        {"formant 0.7 turns on",
         {&ids::pitchNode, &ids::formantPreservation, false},
         "FormantPreservation",
         0.7f,
         true},
        {"formant 0.5 turns off",
         {&ids::pitchNode, &ids::formantPreservation, true},
         "FormantPreservation",
         0.5f,
         false},
        {"formant 0.7 while on",
         {&ids::pitchNode, &ids::formantPreservation, true},
         "FormantPreservation",
         0.7f,
         {}},
        {"mode 0.6 gives 1", {&ids::processingNode, &ids::mode, 0}, "Mode", 0.6f, 1},
        {"mode 0.5 gives 0", {&ids::processingNode, &ids::mode, 1}, "Mode", 0.5f, 0},
        {"mode 0.4 while 0", {&ids::processingNode, &ids::mode, 0}, "Mode", 0.4f, {}},
        {"mode 1 while 1", {&ids::processingNode, &ids::mode, 1}, "Mode", 1.0f, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Processor processor;
        auto root = createStateTree();
        auto target = node(root, *c.initial.nodeType);
        // Seeded before the synchroniser exists, so the seed is neither pushed to the parameter
        // nor recorded.
        target.setProperty(*c.initial.property, c.initial.value, nullptr);
        ParameterSynchronizer synchronizer(root, processor);
        TreeRecorder recorder;
        root.addListener(&recorder);

        setOnAnotherThread(processor[c.parameter], c.plainValue);
        EXPECT_TRUE(recorder.changes.isEmpty()); // not before the message thread runs
        deliverUpdates();
        root.removeListener(&recorder);

        // Read after the listener is removed; a void expectation requires both no change event and
        // the same value with the same type.
        const auto& stored = target[*c.initial.property];
        if (c.expected.isVoid())
        {
            EXPECT_TRUE(recorder.changes.isEmpty()) << recorder.changes.joinIntoString(" ");
            EXPECT_TRUE(stored.equalsWithSameType(c.initial.value));
            continue;
        }
        ASSERT_EQ(recorder.changes.size(), 1) << recorder.changes.joinIntoString(" ");
        // The var type must match too: stretch, pitch and voicing are doubles, formant a bool and
        // mode an int.
        EXPECT_EQ(stored.isDouble(), c.expected.isDouble());
        EXPECT_EQ(stored.isBool(), c.expected.isBool());
        EXPECT_EQ(stored.isInt(), c.expected.isInt());
        // The plain value as the parameter holds it: within its float round trip.
        EXPECT_NEAR(static_cast<double>(stored), static_cast<double>(c.expected), 1e-6);
    }
}

// Three values set before the loop runs must give a single tree write carrying only the last one,
// 3.5.
TEST(ParameterSynchronizer, SeveralChangesBeforeTheUpdateGiveTheLatestOnly)
{
    Processor processor;
    auto root = createStateTree();
    ParameterSynchronizer synchronizer(root, processor);
    TreeRecorder recorder;
    root.addListener(&recorder);
    std::thread(
        [&]
        {
            for (float v : {1.5f, 2.5f, 3.5f})
                processor["Stretch"].setPlainValueNotifyingHost(v);
        })
        .join();
    deliverUpdates();
    root.removeListener(&recorder);
    EXPECT_EQ(recorder.changes.joinIntoString(" "), "Time.stretchFactor");
    EXPECT_NEAR(static_cast<double>(node(root, ids::timeNode)[ids::stretchFactor]), 3.5, 1e-6);
}

// Tree writes act at once, without the message loop. Each mapped property moves its parameter and
// sends exactly one host notification with the new normalised value; unmapped properties, and
// mapped names written on another node, move nothing.
TEST(ParameterSynchronizer, TreeChangesSetTheirParameterAndTellTheHostAtOnce)
{
    struct Case
    {
        TreeValue write;
        const char* parameter; // null: no parameter may move nor the host hear anything
        float plainValue;
    };
    const Case cases[] = {
        {{&ids::timeNode, &ids::stretchFactor, 2.0}, "Stretch", 2.0f},
        {{&ids::timeNode, &ids::stretchFactor, 0.3}, "Stretch", 0.3f},
        {{&ids::pitchNode, &ids::pitchFactor, 0.5}, "Pitch", 0.5f},
        {{&ids::pitchNode, &ids::voicing, 0.3}, "Voicing", 0.3f},
        {{&ids::pitchNode, &ids::formantPreservation, true}, "FormantPreservation", 1.0f},
        {{&ids::processingNode, &ids::mode, 1}, "Mode", 1.0f},
        {{&ids::timeNode, &ids::sourceValue, 60.0}, nullptr, 0},
        {{&ids::timeNode, &ids::targetValue, 60.0}, nullptr, 0},
        {{&ids::timeNode, &ids::sourceAndTargetUnits, 1}, nullptr, 0},
        {{&ids::pitchNode, &ids::displayUnit, 1}, nullptr, 0},
        {{&ids::pitchNode, &ids::voicingEditable, true}, nullptr, 0},
        {{&ids::processingNode, &ids::modeEditable, false}, nullptr, 0},
        {{&ids::fluxanoAAXNode, &ids::viewMode, 0}, nullptr, 0},
        // The right names on the wrong nodes.
        {{&ids::pitchNode, &ids::stretchFactor, 2.0}, nullptr, 0},
        {{&ids::fluxanoAAXNode, &ids::mode, 1}, nullptr, 0},
        {{&ids::presetsNode, &ids::voicing, 0.1}, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.write.property->toString() + " on " + c.write.nodeType->toString());
        Processor processor;
        // Normalised values before the write, to show that an ignored write leaves every parameter
        // as it was.
        std::map<juce::String, float> before;
        for (auto* parameter : processor.getParameters())
            before[parameter->getName(100)] = parameter->getValue();
        auto root = createStateTree();
        ParameterSynchronizer synchronizer(root, processor);
        HostRecorder host(processor);

        // node() only looks under Processing, so the root must be chosen directly.
        auto target = c.write.nodeType == &ids::fluxanoAAXNode ? root : node(root, *c.write.nodeType);
        target.setProperty(*c.write.property, c.write.value, nullptr);

        if (c.parameter == nullptr)
        {
            EXPECT_TRUE(host.names.isEmpty());
            for (auto* parameter : processor.getParameters())
                EXPECT_EQ(parameter->getValue(), before[parameter->getName(100)]);
            continue;
        }
        EXPECT_FLOAT_EQ(processor[c.parameter].getPlainValue(), c.plainValue);
        ASSERT_EQ(host.names.size(), 1);
        EXPECT_EQ(host.names[0], c.parameter);
        // The host receives the normalised value, the same one the parameter reports afterwards.
        EXPECT_EQ(host.values[0], processor[c.parameter].getValue());
    }
    // A Preset node's properties are none of the five.
    Processor processor;
    auto root = createStateTree();
    ParameterSynchronizer synchronizer(root, processor);
    HostRecorder host(processor);
    // presetSourceValue shares its identifier with the Time node's sourceValue, yet written on a
    // Preset node it makes the host hear nothing.
    node(root, ids::presetsNode).getChild(0).setProperty(ids::presetSourceValue, 2.0, nullptr);
    EXPECT_TRUE(host.names.isEmpty());
}

// Construction copies nothing in either direction: the tree keeps 3.0 and Stretch keeps its
// default 1.0. A later write that does change the property still tells the host, even though the
// value is already the parameter's own.
TEST(ParameterSynchronizer, EveryTreeChangeTellsTheHostEvenWhenTheParameterHoldsTheValue)
{
    Processor processor;
    auto root = createStateTree();
    auto time = node(root, ids::timeNode);
    time.setProperty(ids::stretchFactor, 3.0, nullptr); // before the synchroniser: not copied
    ParameterSynchronizer synchronizer(root, processor);
    deliverUpdates();
    EXPECT_EQ(processor["Stretch"].getPlainValue(), 1.0f);
    EXPECT_EQ(static_cast<double>(time[ids::stretchFactor]), 3.0);

    HostRecorder host(processor);
    time.setProperty(ids::stretchFactor, 3.0, nullptr); // no change: no notification at all
    EXPECT_TRUE(host.names.isEmpty());
    time.setProperty(ids::stretchFactor, 1.0, nullptr); // the parameter's own value
    EXPECT_EQ(host.names.joinIntoString(" "), "Stretch");
    EXPECT_EQ(processor["Stretch"].getPlainValue(), 1.0f);
}

// The road of one edit and back, with the model rules listening too: each side changes once and
// the echo ends after at most one more asynchronous round that writes nothing.
TEST(ParameterSynchronizer, BothDirectionsEndWithoutFeedback)
{
    // The Controller applies the model rules, so a stretch change also moves targetValue in the
    // tree.
    Processor processor;
    auto root = createStateTree();
    Controller controller(root);
    ParameterSynchronizer synchronizer(root, processor);
    HostRecorder host(processor);
    TreeRecorder recorder;
    root.addListener(&recorder);
    auto time = node(root, ids::timeNode);

    // Tree first.
    time.setProperty(ids::stretchFactor, 1.7, nullptr);
    // Three loop runs leave room for the echo of the synchroniser's own write; the tree must still
    // hold exactly 1.7, since the echoed parameter value differs by less than 1e-4.
    for (int i = 0; i < 3; ++i)
        deliverUpdates();
    EXPECT_EQ(sorted(recorder.changes), "Time.stretchFactor Time.targetValue");
    EXPECT_EQ(host.names.joinIntoString(" "), "Stretch");
    EXPECT_NEAR(processor["Stretch"].getPlainValue(), 1.7f, 1e-6f);
    EXPECT_EQ(static_cast<double>(time[ids::stretchFactor]), 1.7); // not overwritten by the echo

    // Parameter first, from a host thread: the tree follows once, the rules move the target, the
    // parameter is set to the value it came from and the host hears it once.
    recorder.changes.clear();
    host.names.clear();
    // setValue changes the normalised value without telling the host, so the single notification
    // expected below comes from the tree write going back. 0.6 maps to plain 0.25 + 3.75 * 0.6 =
    // 2.5, and the rules set the target to 120 / 2.5 = 48.
    std::thread([&] { processor["Stretch"].setValue(0.6f); }).join();
    for (int i = 0; i < 3; ++i)
        deliverUpdates();
    EXPECT_EQ(sorted(recorder.changes), "Time.stretchFactor Time.targetValue");
    EXPECT_EQ(host.names.joinIntoString(" "), "Stretch");
    EXPECT_NEAR(static_cast<double>(time[ids::stretchFactor]), 0.25 + 3.75 * 0.6, 1e-6);
    EXPECT_NEAR(static_cast<double>(time[ids::targetValue]), 120.0 / (0.25 + 3.75 * 0.6), 1e-4);
    EXPECT_NEAR(processor["Stretch"].getValue(), 0.6f, 1e-7f);

    // A factor the rules clamp reaches the parameter clamped.
    recorder.changes.clear();
    host.names.clear();
    // 9.0 lies above the Stretch range; the rules bring it to 4.0, which then reaches the
    // parameter, and the target becomes 120 / 4 = 30.
    time.setProperty(ids::stretchFactor, 9.0, nullptr);
    for (int i = 0; i < 3; ++i)
        deliverUpdates();
    EXPECT_EQ(static_cast<double>(time[ids::stretchFactor]), 4.0);
    EXPECT_EQ(processor["Stretch"].getPlainValue(), 4.0f);
    EXPECT_EQ(static_cast<double>(time[ids::targetValue]), 30.0);
    root.removeListener(&recorder);
}

// After preset 2 is selected, a host move of Stretch to 2.0 gives the target 23.976 / 2 = 11.988,
// following that preset's source value, and drops the selection to -1.
TEST(ParameterSynchronizer, HostStretchMovesTheTargetThroughTheRules)
{
    Processor processor;
    auto root = createStateTree();
    Controller controller(root);
    ParameterSynchronizer synchronizer(root, processor);
    node(root, ids::presetsNode).setProperty(ids::selectedPreset, 2, nullptr);
    processor["Stretch"].setPlainValueNotifyingHost(2.0f);
    deliverUpdates();
    auto time = node(root, ids::timeNode);
    EXPECT_NEAR(static_cast<double>(time[ids::stretchFactor]), 2.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(time[ids::targetValue]), 23.976 / 2.0, 1e-5);
    EXPECT_EQ(static_cast<int>(node(root, ids::presetsNode)[ids::selectedPreset]), -1);
}

// A missing Voicing, or a plain juce::AudioParameterFloat in its place, disconnects only the
// voicing pair: writing voicing tells the host nothing and moving the foreign parameter leaves the
// tree at 0.9, while Pitch and Mode still sync. The inner scope destroys the synchroniser, after
// which neither direction reacts.
TEST(ParameterSynchronizer, MissingOrForeignParameterLeavesOnlyItsPairInert)
{
    for (auto voicing : {Processor::Voicing::Missing, Processor::Voicing::OtherClass})
    {
        Processor processor(voicing);
        auto root = createStateTree();
        auto pitch = node(root, ids::pitchNode);
        {
            ParameterSynchronizer synchronizer(root, processor);
            HostRecorder host(processor);
            pitch.setProperty(ids::voicing, 0.9, nullptr);
            EXPECT_TRUE(host.names.isEmpty());
            if (voicing == Processor::Voicing::OtherClass)
            {
                // Index 2 is Voicing because of the order in which the Processor adds its
                // parameters.
                auto* foreign = processor.getParameters()[2];
                foreign->setValueNotifyingHost(0.1f);
                deliverUpdates();
                EXPECT_EQ(static_cast<double>(pitch[ids::voicing]), 0.9);
            }
            pitch.setProperty(ids::pitchFactor, 2.0, nullptr);
            EXPECT_EQ(processor["Pitch"].getPlainValue(), 2.0f);
            processor["Mode"].setPlainValueNotifyingHost(1.0f);
            deliverUpdates();
            EXPECT_EQ(static_cast<int>(node(root, ids::processingNode)[ids::mode]), 1);
        }
        // Unregistered both ways once destroyed.
        pitch.setProperty(ids::pitchFactor, 3.0, nullptr);
        EXPECT_EQ(processor["Pitch"].getPlainValue(), 2.0f);
        // The loop runs, yet stretchFactor keeps its default 1.0.
        processor["Stretch"].setPlainValueNotifyingHost(2.0f);
        deliverUpdates();
        EXPECT_EQ(static_cast<double>(node(root, ids::timeNode)[ids::stretchFactor]), 1.0);
    }
}

// With the real processor: dialogue mode holds formant preservation off, and leaving it brings
// the earlier setting back; the tree follows "FormantPreservation" each time.
TEST(ParameterSynchronizer, ModeLinkReachesTheTreeThroughFormantPreservation)
{
    // The real processor links Mode to FormantPreservation, and the Controller's rules drive the
    // editable flags in the tree.
    PluginProcessor processor;
    auto root = createStateTree();
    Controller controller(root);
    ParameterSynchronizer synchronizer(root, processor);
    auto processing = node(root, ids::processingNode);
    auto pitch = node(root, ids::pitchNode);
    auto& formant = *findAudioParameterFloat(processor, "FormantPreservation");
    auto& mode = *findAudioParameterFloat(processor, "Mode");

    pitch.setProperty(ids::formantPreservation, true, nullptr);
    deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 1.0f);
    EXPECT_TRUE(static_cast<bool>(pitch[ids::voicingEditable]));

    // The mode parameter follows the tree at once; the processor's resulting change to
    // FormantPreservation reaches the tree only through the message loop, as a bool false.
    processing.setProperty(ids::mode, 1, nullptr);
    EXPECT_EQ(mode.getPlainValue(), 1.0f);
    for (int i = 0; i < 3; ++i)
        deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 0.0f);
    EXPECT_TRUE(pitch[ids::formantPreservation].isBool());
    EXPECT_FALSE(static_cast<bool>(pitch[ids::formantPreservation]));
    EXPECT_FALSE(static_cast<bool>(pitch[ids::formantPreservationEditable]));
    EXPECT_FALSE(static_cast<bool>(pitch[ids::voicingEditable]));
    EXPECT_EQ(static_cast<int>(processing[ids::mode]), 1);

    // Leaving mode 1 brings back the formant setting held before it, 1.0, together with both
    // editable flags.
    processing.setProperty(ids::mode, 0, nullptr);
    for (int i = 0; i < 3; ++i)
        deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 1.0f);
    EXPECT_TRUE(static_cast<bool>(pitch[ids::formantPreservation]));
    EXPECT_TRUE(static_cast<bool>(pitch[ids::formantPreservationEditable]));
    EXPECT_TRUE(static_cast<bool>(pitch[ids::voicingEditable]));
}

// setTceLengths is called from another thread and must return true; after the loop the time node
// shows stretch 2.5, matching 25 / 10, and target 120 / 2.5 = 48.
TEST(ParameterSynchronizer, TceLengthsFromAHostThreadReachTheTimeModel)
{
    PluginProcessor processor;
    auto root = createStateTree();
    Controller controller(root);
    ParameterSynchronizer synchronizer(root, processor);
    bool accepted = false;
    std::thread([&] { accepted = processor.setTceLengths(10.0, 25.0); }).join();
    ASSERT_TRUE(accepted);
    deliverUpdates();
    auto time = node(root, ids::timeNode);
    EXPECT_NEAR(static_cast<double>(time[ids::stretchFactor]), 2.5, 1e-6);
    EXPECT_NEAR(static_cast<double>(time[ids::targetValue]), 48.0, 1e-4);
}
