#pragma once

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
// The time and pitch views share their frame and upper half: a 7-pixel margin, the inner area split
// in two halves, and in the upper half the title with the factor field beside it above the factor
// slider. Places those three and returns the inner size and the halves for the view's lower half.
struct FactorViewHalves
{
    int innerWidth;  // the view's width less the margins, never below 0
    int upperHeight; // half the inner height
    int lowerHeight; // the rest of the inner height
};

inline FactorViewHalves layoutFactorRow(const juce::Component& view, juce::Component& title,
                                        juce::Component& field, juce::Component& slider, int maxFieldWidth)
{
    using juce::jmax;
    using juce::jmin;
    const int Wi = jmax(view.getWidth() - 14, 0);
    const int Hi = jmax(view.getHeight() - 14, 0);
    const int T = Hi / 2;

    const int Wu = jmax(Wi - 14, 0);
    const int S = jmin(T, 30);
    const int E = jmin(Wu, maxFieldWidth);
    slider.setBounds(14, 7 + T - S, Wu, S);
    field.setBounds(14 + Wu - E, 14, E, jmax(T - S - 7, 0));
    title.setBounds(14, 7, Wu - E, T - S);
    return {Wi, T, Hi - T};
}
} // namespace fluxanoAAX
} // namespace brenvik
