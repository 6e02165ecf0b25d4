// Styles that react to the mouse and to the keyboard focus: these move the X pointer and take the
// focus, which every process on the display shares.

#include "StyleTestSupport.h"

#include <styles/ControlStyles.h>
#include <styles/Palette.h>

#include <gtest/gtest.h>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;
using styletest::hex;
using styletest::near;
using styletest::pumpUntil;

namespace
{
// Moves the pointer to a point of the window and hands the window's peer the move at once, as the
// windowing system would (its own motion event may come late for a window just mapped). JUCE asks
// the pointer's live position when it checks what lies under the mouse.
void moveMouseTo(juce::Component& top, juce::Point<float> local)
{
    juce::Desktop::setMousePosition(top.localPointToGlobal(local).roundToInt());
    if (auto* peer = top.getPeer())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, local, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

// A top-level window at (100, 100) holding one control at its origin.
struct Window
{
    explicit Window(juce::Component& control, int width, int height)
    {
        top.setBounds(100, 100, width, height);
        control.setBounds(0, 0, width, height);
        top.addAndMakeVisible(control);
        top.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        top.setVisible(true);
        styletest::pump(50);
    }
    ~Window() { juce::Desktop::setMousePosition({5, 1000}); }
    juce::Component top;
};
} // namespace

TEST(FactorSliderStyleUi, TrackAndHaloBrightenUnderTheMouse)
{
    juce::Slider slider;
    slider.setRange(0.0, 1.0, 0.0);
    slider.setValue(0.5, juce::dontSendNotification);
    FactorSliderStyle::apply(slider);
    FactorSliderStyle::setMarks(slider, {{0.0f, {}, "25%"}, {0.5f, {}, "100%"}, {1.0f, {}, "400%"}});
    Window window(slider, 200, 40);
    const int cx = juce::roundToInt(slider.getPositionOfValue(0.5));

    moveMouseTo(window.top, {30.0f, 30.0f});
    ASSERT_TRUE(pumpUntil([&] { return slider.isMouseOver(false); }));
    auto image = styletest::snapshot(slider);
    EXPECT_EQ(image.getPixelAt(2, 27).getARGB(), 0xff909090u) << hex(image.getPixelAt(2, 27));
    EXPECT_TRUE(near(image.getPixelAt(cx, 26), juce::Colour(0x9900ffff), 3)) << hex(image.getPixelAt(cx, 26));

    moveMouseTo(window.top, {-50.0f, 500.0f});
    ASSERT_TRUE(pumpUntil([&] { return !slider.isMouseOver(false); }));
    image = styletest::snapshot(slider);
    EXPECT_EQ(image.getPixelAt(2, 27).getARGB(), 0xff666666u) << hex(image.getPixelAt(2, 27));
    EXPECT_TRUE(near(image.getPixelAt(cx, 26), juce::Colour(0x1900ffff), 3)) << hex(image.getPixelAt(cx, 26));
}

// Focus as a user gives it: the window first gets the windowing system's focus, once, and every
// focus event that brings is handled before a key takes the focus away again (a late one would
// give the field its focus back). Raising an already focused window again can send such events.
bool giveFocus(Window& window, juce::Component& control)
{
    if (!window.top.getPeer()->isFocused())
        window.top.toFront(true);
    if (!pumpUntil([&] { return window.top.getPeer()->isFocused(); }))
        return false;
    styletest::pump(50);
    control.grabKeyboardFocus();
    return pumpUntil([&] { return control.hasKeyboardFocus(false); });
}

TEST(TextEditorStyleUi, ReturnAndEscapeTakeTheFocusEscapeEmptiesTheField)
{
    juce::TextEditor editor;
    TextEditorStyle::apply(editor, "x");
    setNumericInputFilter(editor, 9);
    Window window(editor, 120, 22);
    const auto focus = [&] { return giveFocus(window, editor); };

    ASSERT_TRUE(focus());
    editor.insertTextAtCaret("1.5");
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return !editor.hasKeyboardFocus(false); }));
    EXPECT_EQ(editor.getText(), "1.5");

    ASSERT_TRUE(focus());
    editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(pumpUntil([&] { return !editor.hasKeyboardFocus(false); }));
    EXPECT_EQ(editor.getText(), "");
}

TEST(TextEditorStyleUi, OutlinesLightUpUnderTheKeyboardFocusNotUnderTheMouse)
{
    // The framework's text-field look-and-feels highlight the field that takes the typing; the
    // mouse passing over a field does not.
    TextEditorWithUnit withUnit(39);
    TextEditorWithUnitStyle::apply(withUnit);
    juce::TextEditor plain;
    TextEditorStyle::apply(plain, "x");
    const struct
    {
        const char* name;
        juce::Component* control;
        juce::TextEditor* editor;
    } fields[] = {{"factor field", &plain, &plain}, {"field with unit", &withUnit, &withUnit.editor}};
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.name);
        Window window(*f.control, 140, 24);
        juce::TextEditor& editor = *f.editor;
        // The top edge, half way along the text field: the outline's colour, opaque.
        const auto outline = [&]
        {
            const auto image = styletest::snapshot(editor);
            return image.getPixelAt(editor.getWidth() / 2, 0);
        };

        moveMouseTo(window.top, editor.getBounds().getCentre().toFloat());
        ASSERT_TRUE(pumpUntil([&] { return editor.isMouseOver(true); }));
        ASSERT_FALSE(editor.hasKeyboardFocus(true));
        EXPECT_EQ(outline().getARGB(), 0xff666666u) << hex(outline()) << " under the mouse";

        ASSERT_TRUE(giveFocus(window, editor));
        EXPECT_EQ(outline().getARGB(), 0xffa5a5a5u) << hex(outline()) << " with the focus, under the mouse";
        moveMouseTo(window.top, {-50.0f, 500.0f});
        ASSERT_TRUE(pumpUntil([&] { return !editor.isMouseOver(true); }));
        EXPECT_EQ(outline().getARGB(), 0xffa5a5a5u) << hex(outline()) << " with the focus";

        juce::Component::unfocusAllComponents();
        ASSERT_TRUE(pumpUntil([&] { return !editor.hasKeyboardFocus(true); }));
        EXPECT_EQ(outline().getARGB(), 0xff666666u) << hex(outline()) << " without either";
    }
}
