#pragma once

// The whole content of the editor window: a header with the two view-selector buttons and the
// logo, the normal view holding the time and the pitch view, and a footer with the processing-mode
// button and the information button.
//
// The views never hold the state tree: they offer juce::Value members that bindModel ties to the
// tree's properties once, as the last step of the main view's construction. The root property
// viewMode chooses the shape: 464 x 360 with both views for 1, 464 x 209 with the time view alone
// otherwise. The editor's peer follows the main view's size.

#include "PitchView.h"
#include "TimeView.h"

#include <styles/Backgrounds.h>
#include <widgets/CyclingSelectorButton.h>

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
// The content area: the time view above the pitch view, or the time view alone.
class NormalView : public juce::Component, private juce::Value::Listener
{
public:
    NormalView();
    ~NormalView() override;

    void resized() override;

    // Open to the binding and to tests.
    TimeView timeView;
    PitchView pitchView;
    juce::Value viewModeValue; // root viewMode (int), through a value source of its own

private:
    void valueChanged(juce::Value& value) override;

    JUCE_DECLARE_NON_COPYABLE(NormalView)
};

class MainView : public juce::Component, private juce::Value::Listener, private juce::Button::Listener
{
public:
    // The strip at the top: which views are shown, and the product logo.
    class Header : public juce::Component, private juce::Button::Listener, private juce::Value::Listener
    {
    public:
        Header();
        ~Header() override;

        void resized() override;

        juce::Value viewModeValue;           // root viewMode (int), the main view's source
        juce::TextButton timeOnlyButton;     // on while the time view is shown alone
        juce::TextButton timeAndPitchButton; // on while both views are shown
        FluxanoAAXLogo logo;

    private:
        void buttonClicked(juce::Button* button) override;
        void buttonStateChanged(juce::Button* button) override;
        void valueChanged(juce::Value& value) override;

        JUCE_DECLARE_NON_COPYABLE(Header)
    };

    // The strip at the bottom: the processing mode and the information button.
    class Footer : public juce::Component,
                   private juce::Value::Listener,
                   private CyclingSelectorButton::SelectedItemChangedListener
    {
    public:
        Footer();
        ~Footer() override;

        void resized() override;

        juce::TextButton infoButton;   // the main view listens to it
        juce::Value modeValue;         // "Processing" mode (int): 0 general, 1 dialogue
        juce::Value modeEditableValue; // "Processing" modeEditable (bool)
        CyclingSelectorButton modeButton;

    private:
        void valueChanged(juce::Value& value) override;
        void selectedItemChanged(CyclingSelectorButton* button) override;

        JUCE_DECLARE_NON_COPYABLE(Footer)
    };

    // root: the root node of a complete state tree. The main view keeps no handle of it.
    explicit MainView(const juce::ValueTree& root);
    ~MainView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Open to the binding, the peer and tests.
    NormalView normalView;
    juce::Value viewModeValue; // root viewMode (int)
    Header header;
    Footer footer;

private:
    void valueChanged(juce::Value& value) override;
    void buttonClicked(juce::Button* button) override;

    // Ties every Value of the main view and its views to the tree; once, from the constructor.
    void bindModel(const juce::ValueTree& root);

    JUCE_DECLARE_NON_COPYABLE(MainView)
};
} // namespace fluxanoAAX
} // namespace brenvik
