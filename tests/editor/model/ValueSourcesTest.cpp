/*
 * Tests two value sources: one that binds a juce::Value to a single property of one ValueTree
 * node, and one that wraps another Value and converts between two types through a converter it
 * owns. The property source is checked for how it filters writes (a small tolerance between
 * doubles, the stored type kept on equal writes), for telling every sharing Value synchronously
 * during the tree's own write, for dropping write-backs made from inside its notification, and for
 * its lifetime and its handle on the node. The converting source is stacked on top and driven by
 * numeric text, a logarithmic slider position, JUCE's asynchronous property Value and real
 * TextEditors. A Recorder listener counts notifications and can act inside them, which is how the
 * re-entrant writes are provoked.
 */
#include <model/EditorConverters.h>
#include <model/ValueSources.h>

#include <gtest/gtest.h>

#include <functional>

using brenvik::LogarithmicConverter;
using brenvik::ValueConverter;
using brenvik::fluxanoAAX::ConvertingValueSource;
using brenvik::fluxanoAAX::NumericValueConverter;
using brenvik::fluxanoAAX::ValueTreePropertyValueSource;

namespace
{
// Names of the test's own small tree: a "Time" node with a "Presets" child.
const juce::Identifier kTime("Time"), kPresets("Presets");
// Property names set on the Time node; one test also sets kStretch on the Presets child to show
// that a same-named property of another node is ignored.
const juce::Identifier kStretch("stretchFactor"), kSource("sourceValue"), kTarget("targetValue"),
    kUnits("sourceAndTargetUnits"), kEditable("sourceValueEditable"), kSelected("selectedPreset");

// A fresh node for each test or case, so no state leaks between them; it mixes double, int and
// bool properties so that type handling can be checked.
juce::ValueTree makeTimeNode()
{
    juce::ValueTree time(kTime);
    time.setProperty(kStretch, 1.0, nullptr);
    time.setProperty(kSource, 120.0, nullptr);
    time.setProperty(kTarget, 120.0, nullptr);
    time.setProperty(kUnits, 0, nullptr);
    time.setProperty(kEditable, true, nullptr);
    juce::ValueTree presets(kPresets);
    presets.setProperty(kSelected, -1, nullptr);
    time.appendChild(presets, nullptr);
    return time;
}

// The Value takes the reference-counted source, so the source lives as long as any Value still
// refers to it.
juce::Value propertyValue(const juce::ValueTree& node, const juce::Identifier& property)
{
    return juce::Value(new ValueTreePropertyValueSource(node, property));
}

// Counts its calls and runs an optional action in each.
struct Recorder : juce::Value::Listener
{
    // Registers in the constructor and unregisters in the destructor; declaring the Recorder after
    // its Value makes it be destroyed first, so the referenced Value is still alive at removal.
    explicit Recorder(juce::Value& v) : value(v) { value.addListener(this); }
    ~Recorder() override { value.removeListener(this); }
    void valueChanged(juce::Value& changed) override
    {
        ++calls;
        // Keeps the last notified value so a test can check what a listener read, such as the
        // converted text "1.5000".
        seen = changed.getValue();
        // Runs inside the notification, which lets a test write back to the Value while the source
        // is still telling its listeners.
        if (onChange)
            onChange(changed);
    }
    juce::Value& value;
    int calls = 0;
    juce::var seen;
    std::function<void(juce::Value&)> onChange;
};

enum class Kind
{
    Int,
    Bool,
    Double
};

Kind kindOf(const juce::var& v)
{
    // Anything that is neither an int nor a bool counts as Double; the tests only pass numbers and
    // flags.
    return v.isInt() ? Kind::Int : (v.isBool() ? Kind::Bool : Kind::Double);
}

// Records its deletion.
struct DeletionSpy : ValueConverter<double, double>
{
    // Only the pointer is kept, so the flag must outlive the converter; the test keeps it on its
    // own stack.
    explicit DeletionSpy(bool* deleted) : deleted(deleted) {}
    ~DeletionSpy() override { *deleted = true; }
    // Identity in both directions, so values pass through unchanged and only the destructor
    // matters.
    bool convert(const double& in, double& out) const override
    {
        out = in;
        return true;
    }
    bool convertBack(const double& in, double& out) const override
    {
        out = in;
        return true;
    }
    bool* deleted;
};
} // namespace

TEST(ValueTreePropertyValueSource, FiltersWritesAndStoresTheWrittenType)
{
    // Each case stores a value, writes another and states whether listeners are told, what the
    // property holds afterwards and its type. Doubles closer than about 1e-4 count as equal
    // (1.00005 and 0.99991 leave 1.0), while 1.00011 is already a change; an int against a double
    // gets no tolerance, and an equal write of another type keeps the stored type.
    struct Case
    {
        juce::var stored, written;
        bool changes;
        juce::var after;
        Kind kind;
    } cases[] = {
        {1.0, 1.00005, false, 1.0, Kind::Double},    // within the tolerance of two doubles
        {1.0, 0.99991, false, 1.0, Kind::Double},    //
        {1.0, 1.001, true, 1.001, Kind::Double},     //
        {1.0, 1.00011, true, 1.00011, Kind::Double}, //
        {1, 1.00005, true, 1.00005, Kind::Double},   // no tolerance between an int and a double
        {1.0, 1, false, 1.0, Kind::Double},          // equal: the double stays
        {1, 1.0, false, 1, Kind::Int},               // equal: the int stays
        {0, 2, true, 2, Kind::Int},                  //
        {-1, 3, true, 3, Kind::Int},                 //
        {true, false, true, false, Kind::Bool},      //
        {true, 1, false, true, Kind::Bool},          // equal: the flag stays
        {120.0, 120.0, false, 120.0, Kind::Double},  //
    };
    for (const auto& c : cases)
    {
        // A fresh node per case keeps one row's write from changing the next row's starting value.
        auto node = makeTimeNode();
        node.setProperty(kSource, c.stored, nullptr);
        auto value = propertyValue(node, kSource);
        // Attached after the stored value is set, so only the write below is counted.
        Recorder recorder(value);
        value = c.written;
        const auto after = node.getProperty(kSource);
        const auto description = c.stored.toString() + " <- " + c.written.toString();
        EXPECT_EQ(recorder.calls, c.changes ? 1 : 0) << description;
        EXPECT_TRUE(after.equalsWithSameType(c.after)) << description << " gives " << after.toString();
        EXPECT_EQ(kindOf(after), c.kind) << description;
        // The Value must read back exactly what the tree holds, type included, so a filtered-out
        // write is never visible through it.
        EXPECT_TRUE(value.getValue().equalsWithSameType(after)) << description;
    }
}

TEST(ValueTreePropertyValueSource, TellsItsValuesInsideTheTreeWriteWhoeverWrites)
{
    auto node = makeTimeNode();
    auto value = propertyValue(node, kStretch);
    juce::Value sharing(value); // a second Value on the same source
    Recorder first(value), second(sharing);
    bool insideWrite = false;
    bool calledInside = false;
    // Records whether the notification arrived while insideWrite was still true, that is
    // synchronously inside setProperty rather than on a later message-loop turn.
    first.onChange = [&](juce::Value&) { calledInside = insideWrite; };

    insideWrite = true;
    // A write straight to the tree, not through any Value; both Values are told because they share
    // one source.
    node.setProperty(kStretch, 2.0, nullptr); // someone else writes the tree
    insideWrite = false;
    EXPECT_TRUE(calledInside);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(static_cast<double>(first.seen), 2.0);

    insideWrite = true;
    sharing = 3.0; // a write through the source comes back the same way
    insideWrite = false;
    EXPECT_TRUE(calledInside);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 2);
    EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), 3.0);
}

TEST(ValueTreePropertyValueSource, OtherPropertiesAndChildNodesTellNobody)
{
    auto node = makeTimeNode();
    auto value = propertyValue(node, kStretch);
    Recorder recorder(value);
    // Neither another property of the same node nor a property of its child reaches the listener.
    node.setProperty(kSource, 100.0, nullptr);
    node.setProperty(kUnits, 2, nullptr);
    node.getChildWithName(kPresets).setProperty(kSelected, 3, nullptr);
    node.getChildWithName(kPresets).setProperty(kStretch, 3.0, nullptr); // same name, other node
    EXPECT_EQ(recorder.calls, 0);
}

TEST(ValueTreePropertyValueSource, AWriteBackWhileNotifyingIsDroppedAndAfterwardsWritten)
{
    auto node = makeTimeNode();
    auto value = propertyValue(node, kSource);
    Recorder recorder(value);
    // A control that shows 123.46 for 123.4567 and writes what it shows back.
    recorder.onChange = [](juce::Value& v) { v = 123.46; };
    node.setProperty(kSource, 123.4567, nullptr);
    // The write-back of 123.46 made inside the notification was dropped, so the tree keeps the
    // full-precision number and no second call was made.
    EXPECT_EQ(static_cast<double>(node.getProperty(kSource)), 123.4567);
    EXPECT_EQ(recorder.calls, 1);

    recorder.onChange = nullptr;
    // The same write from outside any notification goes through and is counted, so the dropping
    // depends only on re-entry, not on the value.
    value = 123.46;
    EXPECT_EQ(static_cast<double>(node.getProperty(kSource)), 123.46);
    EXPECT_EQ(recorder.calls, 2);
}

TEST(ValueTreePropertyValueSource, AWriteBackStaysDroppedAfterANestedChangeOfTheSameNode)
{
    // A listener that first derives another property of the node (as the model rules do) brings
    // the source back into its change handler, nested; its write-back must still be dropped.
    auto node = makeTimeNode();
    auto value = propertyValue(node, kSource);
    Recorder recorder(value);
    recorder.onChange = [&](juce::Value& v)
    {
        // A nested change of the same node from inside the handler; 123.4567 doubled gives the
        // 246.9134 checked below.
        node.setProperty(kTarget, static_cast<double>(v.getValue()) * 2.0, nullptr);
        v = 123.46;
    };
    node.setProperty(kSource, 123.4567, nullptr);
    EXPECT_EQ(static_cast<double>(node.getProperty(kSource)), 123.4567);
    EXPECT_EQ(static_cast<double>(node.getProperty(kTarget)), 246.9134);
    EXPECT_EQ(recorder.calls, 1);
}

TEST(ValueTreePropertyValueSource, AnAbsentPropertyIsCreatedByAnyWrite)
{
    const juce::Identifier fresh("fresh");
    struct Case
    {
        juce::var written;
        Kind kind;
    } cases[] = {{0, Kind::Int}, {false, Kind::Bool}, {0.0, Kind::Double}, {2.5, Kind::Double}};
    for (const auto& c : cases)
    {
        auto node = makeTimeNode();
        auto value = propertyValue(node, fresh);
        // A property the node does not have reads as void.
        EXPECT_TRUE(value.getValue().isVoid());
        Recorder recorder(value);
        // Any written value, even 0, false or 0.0, differs from void, so the property is created
        // with the written type and the listener is told once.
        value = c.written;
        ASSERT_TRUE(node.hasProperty(fresh)) << c.written.toString();
        EXPECT_TRUE(node.getProperty(fresh).equalsWithSameType(c.written)) << c.written.toString();
        EXPECT_EQ(kindOf(node.getProperty(fresh)), c.kind);
        EXPECT_EQ(recorder.calls, 1) << c.written.toString();
    }
}

TEST(ValueTreePropertyValueSource, AnInvalidNodeReadsVoidAndIgnoresWrites)
{
    // A default-constructed ValueTree is invalid; the source neither stores the write nor
    // notifies.
    auto value = propertyValue(juce::ValueTree(), kStretch);
    Recorder recorder(value);
    value = 2.0;
    EXPECT_TRUE(value.getValue().isVoid());
    EXPECT_EQ(recorder.calls, 0);
}

TEST(ValueTreePropertyValueSource, DiesWithTheLastValueAndLetsGoOfTheNode)
{
    auto node = makeTimeNode();
    // Counts the handles already held so the source's own handle shows up as exactly one more.
    const int handlesBefore = node.getReferenceCount();
    int calls = 0;
    {
        auto value = propertyValue(node, kStretch);
        EXPECT_EQ(node.getReferenceCount(), handlesBefore + 1); // the source's own handle
        {
            juce::Value copy(value);
            Recorder recorder(copy);
            node.setProperty(kStretch, 2.0, nullptr);
            calls = recorder.calls;
        }
        EXPECT_EQ(node.getReferenceCount(), handlesBefore + 1); // one Value still refers to it
    }
    EXPECT_EQ(calls, 1);
    // When the last Value goes, the source is destroyed and releases its handle on the node.
    EXPECT_EQ(node.getReferenceCount(), handlesBefore);
    // The source has left the node's listeners: later writes reach nothing and do not crash.
    node.setProperty(kStretch, 3.0, nullptr);
    EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), 3.0);
}

TEST(ValueTreePropertyValueSource, AValueOutlivesTheTreeAndKeepsItsNode)
{
    juce::Value value;
    {
        juce::ValueTree root("root");
        auto time = makeTimeNode();
        root.appendChild(time, nullptr);
        // referTo makes this Value share the temporary's source, whose handle keeps the Time node
        // alive after root and time leave scope.
        value.referTo(propertyValue(root.getChildWithName(kTime), kStretch));
        time.setProperty(kStretch, 1.5, nullptr);
    }
    // The detached node still answers reads with the last stored value.
    EXPECT_EQ(static_cast<double>(value.getValue()), 1.5);
    Recorder recorder(value);
    // Writes to the orphaned node still store and notify.
    value = 2.5;
    EXPECT_EQ(static_cast<double>(value.getValue()), 2.5);
    EXPECT_EQ(recorder.calls, 1);
}

TEST(ConvertingValueSource, TextOfANumberBothWays)
{
    auto node = makeTimeNode();
    // The converter is passed as a raw new pointer and is destroyed with the source, as the
    // DeletionSpy test checks; this test expects strings such as "1.0000" from
    // NumericValueConverter(6).
    juce::Value text(new ConvertingValueSource<juce::String, double>(propertyValue(node, kStretch),
                                                                     new NumericValueConverter(6)));
    Recorder recorder(text);
    EXPECT_EQ(text.toString(), "1.0000");

    // The text is parsed back to a double and stored as a double; listeners see the reformatted
    // text, not the typed one.
    text = "1.5";
    EXPECT_TRUE(node.getProperty(kStretch).equalsWithSameType(1.5));
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.seen.toString(), "1.5000");

    // A direct tree write reaches the text Value's listeners synchronously, already converted.
    node.setProperty(kStretch, 0.25, nullptr);
    EXPECT_EQ(recorder.calls, 2);
    EXPECT_EQ(recorder.seen.toString(), "0.2500");
    EXPECT_EQ(text.toString(), "0.2500");
}

TEST(ConvertingValueSource, AnUnreadableTextKeepsTheNumberAndShowsItAgain)
{
    auto node = makeTimeNode();
    node.setProperty(kStretch, 1.5, nullptr);
    juce::Value text(new ConvertingValueSource<juce::String, double>(propertyValue(node, kStretch),
                                                                     new NumericValueConverter(6)));
    Recorder recorder(text);
    int expectedCalls = 0;
    for (const char* unreadable : {"abc", "", "  ", "2 x"})
    {
        // When the text cannot be read back the property is left alone, yet listeners are still
        // told each time, so a control showing the unreadable text gets the stored number's text
        // back; "", blanks and trailing junk all count as unreadable.
        text = unreadable;
        EXPECT_TRUE(node.getProperty(kStretch).equalsWithSameType(1.5)) << '"' << unreadable << '"';
        EXPECT_EQ(recorder.calls, ++expectedCalls) << '"' << unreadable << '"';
        EXPECT_EQ(recorder.seen.toString(), "1.5000");
    }
}

TEST(ConvertingValueSource, AControlRepeatingAnUnreadableTextIsToldOnce)
{
    auto node = makeTimeNode();
    juce::Value text(new ConvertingValueSource<juce::String, double>(propertyValue(node, kStretch),
                                                                     new NumericValueConverter(6)));
    Recorder recorder(text);
    // A control that writes the same unreadable text again from inside its notification is told
    // only once, so the exchange does not loop.
    recorder.onChange = [](juce::Value& v) { v = "abc"; };
    text = "abc";
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), 1.0);
}

TEST(ConvertingValueSource, SliderPositionOfAFactor)
{
    auto node = makeTimeNode();
    juce::Value position(new ConvertingValueSource<double, double>(
        propertyValue(node, kStretch), new LogarithmicConverter<double>(0.25, 4.0, 0.0, 1.0)));
    Recorder recorder(position);
    EXPECT_DOUBLE_EQ(static_cast<double>(position.getValue()), 0.5);

    struct Case
    {
        double position, factor;
    } cases[] = {{1.0, 4.0}, {0.25, 0.5}, {0.0, 0.25}, {0.75, 2.0}, {1.5, 4.0}, {-1.0, 0.25}};
    for (const auto& c : cases)
    {
        position = c.position;
        EXPECT_NEAR(static_cast<double>(node.getProperty(kStretch)), c.factor, 1e-12) << c.position;
        // Converting back always stores a double, whatever was stored before.
        EXPECT_TRUE(node.getProperty(kStretch).isDouble());
    }

    bool insideWrite = true;
    bool calledInside = false;
    recorder.onChange = [&](juce::Value&) { calledInside = insideWrite; };
    // A tree write reaches the position listener synchronously: factor 2.0 becomes position 0.75.
    node.setProperty(kStretch, 2.0, nullptr);
    insideWrite = false;
    EXPECT_TRUE(calledInside);
    EXPECT_NEAR(static_cast<double>(recorder.seen), 0.75, 1e-12);
}

TEST(ConvertingValueSource, PassesOnAJuceAsynchronousSourceWhenThatOneTells)
{
    auto node = makeTimeNode();
    juce::Value text(new ConvertingValueSource<juce::String, double>(
        node.getPropertyAsValue(kStretch, nullptr), new NumericValueConverter(6)));
    Recorder recorder(text);
    node.setProperty(kStretch, 2.0, nullptr);
    node.setProperty(kStretch, 3.0, nullptr);
    // Nothing has arrived yet because the underlying Value notifies asynchronously.
    EXPECT_EQ(recorder.calls, 0);
    // Runs the message loop until the notification arrives, capped at 50 turns of 10 ms.
    for (int turn = 0; turn < 50 && recorder.calls == 0; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // Both writes produce a single notification carrying the later value.
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.seen.toString(), "3.0000");
}

TEST(ConvertingValueSource, DiesWithTheLastValueWithItsConverterAndItsHoldOnTheSource)
{
    auto node = makeTimeNode();
    auto property = propertyValue(node, kStretch);
    // The converting source takes one reference to the wrapped source while it lives.
    const int sourceHoldersBefore = property.getValueSource().getReferenceCount();
    bool converterDeleted = false;
    int calls = 0;
    {
        juce::Value position(
            new ConvertingValueSource<double, double>(property, new DeletionSpy(&converterDeleted)));
        EXPECT_EQ(property.getValueSource().getReferenceCount(), sourceHoldersBefore + 1);
        Recorder recorder(position);
        node.setProperty(kStretch, 2.0, nullptr);
        calls = recorder.calls;
        EXPECT_FALSE(converterDeleted);
    }
    EXPECT_EQ(calls, 1);
    // The converter and the reference go with the last Value of the converting source.
    EXPECT_TRUE(converterDeleted);
    EXPECT_EQ(property.getValueSource().getReferenceCount(), sourceHoldersBefore);
    node.setProperty(kStretch, 3.0, nullptr); // reaches no dead listener
}

TEST(ConvertingValueSource, WithoutAConverterReadsEmptyAndWritesNothing)
{
    auto node = makeTimeNode();
    // Without a converter the text reads empty and writes change nothing.
    juce::Value text(new ConvertingValueSource<juce::String, double>(propertyValue(node, kStretch), nullptr));
    EXPECT_EQ(text.toString(), "");
    text = "2";
    EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), 1.0);
}

TEST(ConvertingValueSource, ATextEditorShowsTheStoredNumberAndCommitsOnlyReadableText)
{
    // The time view's factor field: a text editor over a converting source over a property source.
    auto node = makeTimeNode();
    juce::TextEditor field;
    // referTo makes the editor's text Value share the converting source, so the field reads and
    // commits through the converter.
    field.getTextValue().referTo(juce::Value(new ConvertingValueSource<juce::String, double>(
        propertyValue(node, kStretch), new NumericValueConverter(6))));
    EXPECT_EQ(field.getText(), "1.0000");

    node.setProperty(kStretch, 1.23456789, nullptr);
    // The rounded text shown in the field is not written back, so the tree keeps all its digits.
    EXPECT_EQ(field.getText(), "1.2346");
    EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), 1.23456789); // the rounding stays out

    // "abc" and "" leave 2.0 and show it again; " 0.5" with a leading blank is read as 0.5;
    // "0.50001" is within the double tolerance of the stored 0.5, so nothing is stored, nobody is
    // told and the field keeps the typed text.
    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {{"2", 2.0, "2.0000"},
                 {"abc", 2.0, "2.0000"},
                 {"", 2.0, "2.0000"},
                 {" 0.5", 0.5, "0.5000"},
                 {"0.50001", 0.5, "0.50001"}};
    for (const auto& c : cases)
    {
        const auto before = node.getProperty(kStretch);
        field.selectAll();
        // Replacing the whole text first with selectAll makes each row's typed text the complete
        // field content.
        field.insertTextAtCaret(c.typed); // typing reaches the tree only when the field lets go
        EXPECT_TRUE(node.getProperty(kStretch).equalsWithSameType(before)) << c.typed;
        field.getTextValue(); // what losing the keyboard focus does: hand the text to the value
        EXPECT_EQ(static_cast<double>(node.getProperty(kStretch)), c.stored) << c.typed;
        EXPECT_EQ(field.getText(), juce::String(c.shown)) << c.typed;
    }
}

TEST(ConvertingValueSource, ATextEditorOverAnAsynchronousSourceNeverWritesWhatItOnlyShows)
{
    // The pitch view's field: JUCE's property value tells it on a later turn, outside the guard
    // of any tree source, so the field's rewrite of its rounded text comes back to this source.
    auto node = makeTimeNode();
    // Counts every property change on the node, so any write-back would show up as an extra write.
    struct : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++writes; }
        int writes = 0;
    } tree;
    node.addListener(&tree);
    juce::TextEditor field;
    field.getTextValue().referTo(juce::Value(new ConvertingValueSource<juce::String, double>(
        node.getPropertyAsValue(kStretch, nullptr), new NumericValueConverter(7))));
    // Waits up to 100 turns of 5 ms for the expected text, then 20 ms more so that a late
    // write-back would have time to reach the tree.
    const auto settle = [&field](const char* text)
    {
        for (int turn = 0; turn < 100 && field.getText() != text; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return field.getText();
    };

    // Each stored number must appear rounded in the field while the tree keeps the exact value;
    // for example 1.0499999 shows as "1.05000".
    const struct
    {
        double stored;
        const char* shown;
    } cases[] = {{1.0499999, "1.05000"}, {2.0, "2.00000"}, {0.574349177, "0.57435"}};
    for (const auto& c : cases)
    {
        node.setProperty(kStretch, c.stored, nullptr);
        EXPECT_EQ(settle(c.shown), c.shown) << c.stored;
        EXPECT_TRUE(node.getProperty(kStretch).equalsWithSameType(c.stored)) << c.stored;
    }
    EXPECT_EQ(tree.writes, 3); // the three above, nothing in between

    // An unreadable text: the stored number is shown again, and that rounded text is not taken
    // for an edit either.
    field.selectAll();
    field.insertTextAtCaret("abc");
    // Commits "abc", which cannot be read; the stored number's text comes back asynchronously and
    // must not be taken for an edit.
    field.getTextValue();
    EXPECT_EQ(settle("0.57435"), "0.57435");
    EXPECT_TRUE(node.getProperty(kStretch).equalsWithSameType(0.574349177));
    EXPECT_EQ(tree.writes, 3);
    // The listener is destroyed before the node, so it is removed here first.
    node.removeListener(&tree);
}
