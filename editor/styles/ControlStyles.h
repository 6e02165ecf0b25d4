#pragma once

// The styles of the editor's controls. A view builds a control with JUCE's defaults and hands it
// to a style once, right after building it: the style installs a look-and-feel and sets the
// control's colours and settings. A style holds no state of its own. The look-and-feels of the
// view selectors and of the information button are function-statics shared by every editor of
// the process; every other one is created for its control and owned by it (deleted through a
// posted message after the control has gone). Message thread only.

#include <widgets/CyclingSelectorButton.h>
#include <widgets/TextEditorWithUnit.h>

#include <JuceHeader.h>

#include <list>

namespace brenvik
{
namespace fluxanoAAX
{
// The header's two view-selector buttons, drawn as one control split in two, with an icon of one
// view (time only) or two stacked views (time and pitch).
struct ViewSelectorStyle
{
    static void apply(juce::Button& timeOnlyButton, juce::Button& timeAndPitchButton);
};

// The footer's information button: the default style with a question mark in its outline colour.
struct InfoButtonStyle
{
    static void apply(juce::Button& infoButton);
};

// The stretch and pitch factor sliders: a one-pixel track, a small glowing thumb and texts above
// or below the track at chosen positions.
struct FactorSliderStyle
{
    struct Mark
    {
        // Where the texts are centred, as a proportion 0 to 1 of the slider's width.
        float position = 0.0f;
        // Drawn below the track; empty draws nothing.
        juce::String lowerText;
        // Drawn above the track; empty draws nothing.
        juce::String upperText;
    };

    static void apply(juce::Slider& slider);
    // Replaces the slider's marks; when they have texts on one side only, the track moves 7
    // pixels away from them. Does nothing on a slider that this style has not been applied to.
    static void setMarks(juce::Slider& slider, const std::list<Mark>& marks);
};

// The look-and-feel that FactorSliderStyle gives each factor slider (owned by the slider).
// Everything it draws is placed from the slider's own size; it ignores the enabled state.
class FactorSliderStyleLookAndFeel : public juce::LookAndFeel_V3
{
public:
    FactorSliderStyleLookAndFeel();
    ~FactorSliderStyleLookAndFeel() override;

    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;

    std::list<FactorSliderStyle::Mark> marks;
    float thumbWidth = 14.0f;
    float thumbHeight = 6.0f;
    float thumbCornerSize = 3.5f;
    float thumbOutlineThickness = 1.0f;
    // Added to thumbHeight: the distance from the track line to a mark text's centre (one pixel
    // more below the track).
    float markTextGap = 4.0f;
    // Vertical shift of track, thumb and marks from the slider's centre line (setMarks).
    float trackOffset = 0.0f;

private:
    void drawMarkText(juce::Graphics& g, const juce::Slider& slider, const juce::String& text, float position,
                      float offset) const;
};

// A text field in the accent colour with an optional unit text drawn at its left; Return takes
// the keyboard focus away, Escape empties the field and takes the focus away.
struct TextEditorStyle
{
    static void apply(juce::TextEditor& editor, juce::String backgroundText);
};

// Restricts the field to maxLength characters of "+.0123456789" (others are dropped silently).
void setNumericInputFilter(juce::TextEditor& editor, int maxLength);

// A text field with its unit selector, drawn as one control: the field's right corners and the
// selector's left corners square.
struct TextEditorWithUnitStyle
{
    static void apply(TextEditorWithUnit& field);
};

// The footer's mode button: unfilled with grey text at "general mode", filled with the accent
// colour and dark text at "dialogue mode".
struct ModeButtonStyle
{
    static void apply(CyclingSelectorButton& modeButton);
};

// The views' labels: Roboto Medium of the given height and colour, no border, the shared
// look-and-feel (not owned).
struct LabelStyle
{
    static void apply(juce::Label& label, float fontHeight, juce::Justification justification,
                      juce::Colour colour);
};
} // namespace fluxanoAAX
} // namespace brenvik
