/*
 * Lays out the editor's content and keeps the view mode, processing mode and information button in
 * step with the state tree through juce::Value members. The main view builds the header, normal
 * view and footer, takes the 464 x 360 shape, then binds its Values. After that a viewMode change
 * reaches three listeners: the main view resizes itself, the normal view shows or hides the pitch
 * view, and the header sets its time-only button. User choices travel the other way, from the
 * header's and footer's Values into the tree.
 */
#include "MainView.h"

#include "EditorInformationPanel.h"

#include <styles/ControlStyles.h>
#include <styles/Palette.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
constexpr int viewWidth = 464;
constexpr int fullHeight = 360;     // time and pitch view
// Keeps the time view's height: at 360 the normal view is 288 high and the time view 144 - 7 =
// 137; at 209 the normal view is 209 - 14 - 22 - 24 - 12 = 137 high.
constexpr int timeOnlyHeight = 209; // time view alone
constexpr int viewSelectorGroup = 1;
} // namespace

// --- NormalView -------------------------------------------------------------------------------

NormalView::NormalView()
{
    addAndMakeVisible(timeView);
    addAndMakeVisible(pitchView);
    viewModeValue.addListener(this);
}

NormalView::~NormalView()
{
    viewModeValue.removeListener(this);
}

void NormalView::resized()
{
    const int w = getWidth(), h = getHeight();
    if (pitchView.isVisible())
    {
        const int half = h / 2;
        // A 7-pixel gap on each side of the midline; h = 288 puts the time view at 0..137 and the
        // pitch view at 151..288. The jmax keeps both heights from going negative.
        timeView.setBounds(0, 0, w, juce::jmax(half, 7) - 7);
        pitchView.setBounds(0, half + 7, w, juce::jmax(h - half - 7, 0));
    }
    else
    {
        timeView.setBounds(0, 0, w, h);
    }
}

void NormalView::valueChanged(juce::Value& value)
{
    if (!value.refersToSameSourceAs(viewModeValue))
        return;
    // Any value other than 1 hides the pitch view, as the main view then takes its 209-pixel
    // shape.
    pitchView.setVisible(static_cast<int>(viewModeValue.getValue()) == 1);
    // If the main view's listener has already resized this view, that layout used the old
    // visibility; otherwise the coming resize lays it out again.
    resized();
}

// --- Header -----------------------------------------------------------------------------------

MainView::Header::Header()
{
    for (auto* button : {&timeOnlyButton, &timeAndPitchButton})
    {
        button->setRadioGroupId(viewSelectorGroup);
        button->setClickingTogglesState(true);
    }
    // Matches the main view's starting 360-pixel shape until the binding sets the buttons from the
    // tree.
    timeAndPitchButton.setToggleState(true, juce::dontSendNotification);
    ViewSelectorStyle::apply(timeOnlyButton, timeAndPitchButton);

    addAndMakeVisible(timeOnlyButton);
    addAndMakeVisible(timeAndPitchButton);
    addAndMakeVisible(logo);
    viewModeValue.addListener(this);
    // The time-only button alone tells the view mode: the radio group switches it off when the
    // other button is switched on.
    timeOnlyButton.addListener(this);
}

MainView::Header::~Header()
{
    timeOnlyButton.removeListener(this);
    viewModeValue.removeListener(this);
}

void MainView::Header::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin(w, 50);
    const int a = juce::jmin(s, 25);
    // w = 450 gives the buttons 0..25 and 25..50 and the logo 400 pixels from x = 50.
    timeOnlyButton.setBounds(0, 0, a, h);
    timeAndPitchButton.setBounds(a, 0, s - a, h);
    logo.setBounds(s, 0, w - s, h);
}

// Nothing to do here; the mode is written from buttonStateChanged.
void MainView::Header::buttonClicked(juce::Button*) {}

void MainView::Header::buttonStateChanged(juce::Button*)
{
    // Also called for mouse-over and press changes; writing an unchanged mode changes nothing.
    viewModeValue = timeOnlyButton.getToggleState() ? 0 : 1;
}

void MainView::Header::valueChanged(juce::Value& value)
{
    if (!value.refersToSameSourceAs(viewModeValue))
        return;
    // Any viewMode other than 0 leaves the time-only button off.
    timeOnlyButton.setToggleState(static_cast<int>(viewModeValue.getValue()) == 0,
                                  juce::dontSendNotification);
}

// --- Footer -----------------------------------------------------------------------------------

MainView::Footer::Footer()
{
    // The item indexes 0 and 1 are the values modeValue carries.
    modeButton.addItem("general mode");
    modeButton.addItem("dialogue mode");
    ModeButtonStyle::apply(modeButton);
    InfoButtonStyle::apply(infoButton);

    addAndMakeVisible(modeButton);
    addAndMakeVisible(infoButton);
    modeValue.addListener(this);
    modeEditableValue.addListener(this);
    // Registered after the style's listener, so the footer hears of a selection first.
    modeButton.addListener(this);
}

MainView::Footer::~Footer()
{
    modeValue.removeListener(this);
    modeEditableValue.removeListener(this);
    modeButton.removeListener(this);
}

void MainView::Footer::resized()
{
    const int w = getWidth(), h = getHeight();
    // w = 450 gives t = 150, left = 300, m = 150 and d = 11: the mode button spans 161..289, inset
    // 11 pixels at each side of the 150..300 slot.
    const int t = juce::jmin(juce::roundToInt(static_cast<float>(w) * 0.3333f), w);
    const int left = w - t;
    const int m = juce::jmin(juce::roundToInt(static_cast<float>(left) * 0.5f), left);
    const int d = juce::roundToInt(static_cast<float>(m) * 0.075f);
    modeButton.setBounds(left - m + d, 0, juce::jmax(m - 2 * d, 0), juce::jmax(h, 0));

    // The info button takes the last min(t, 60) - min(t, 30) pixels, 30 when t >= 60, flush with
    // the right edge.
    const int infoRight = juce::jmin(t, 60);
    const int infoLeft = juce::jmin(t, 30);
    infoButton.setBounds(w - infoRight + infoLeft, 0, infoRight - infoLeft, h);
}

void MainView::Footer::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(modeValue))
        modeButton.setSelectedItemIndex(static_cast<int>(modeValue.getValue()));
    else if (value.refersToSameSourceAs(modeEditableValue))
        modeButton.setEnabled(static_cast<bool>(modeEditableValue.getValue()));
}

void MainView::Footer::selectedItemChanged(CyclingSelectorButton*)
{
    // Writes the chosen index into the tree's mode property: 0 general, 1 dialogue.
    modeValue = modeButton.getSelectedItemIndex();
}

// --- MainView ---------------------------------------------------------------------------------

MainView::MainView(const juce::ValueTree& root)
{
    addAndMakeVisible(header);
    addAndMakeVisible(normalView);
    addAndMakeVisible(footer);
    // Registered before bindModel, so that binding applies the tree's viewMode to this view's size
    // at once.
    viewModeValue.addListener(this);
    footer.infoButton.addListener(this);

    resized();
    // The view has no parent yet, so this only sets its size; later size changes reach the peer
    // through childBoundsChanged.
    setBounds(0, 0, viewWidth, fullHeight);

    // Last, so that every component and listener exists when referTo calls the handlers.
    bindModel(root);
}

MainView::~MainView()
{
    viewModeValue.removeListener(this);
    footer.infoButton.removeListener(this);
}

void MainView::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);
}

void MainView::resized()
{
    const int W = juce::jmax(getWidth() - 14, 0);
    const int H = juce::jmax(getHeight() - 14, 0);
    const int headerHeight = juce::jmin(H, 22);
    header.setBounds(7, 7, W, headerHeight);

    const int rest = H - headerHeight;
    const int footerHeight = juce::jmin(rest, 24);
    footer.setBounds(7, 7 + H - footerHeight, W, footerHeight);

    // 7 pixels below the header, 5 above the footer.
    const int content = rest - footerHeight;
    // At 464 x 360, content is 300, so the normal view is 288 high from y = 36 and ends at 324,
    // above the footer at 329. The jmax keeps the height at least 2.
    normalView.setBounds(7, headerHeight + 14, W, juce::jmax(content, 14) - 12);
}

void MainView::valueChanged(juce::Value& value)
{
    if (!value.refersToSameSourceAs(viewModeValue))
        return;
    const bool bothViews = static_cast<int>(viewModeValue.getValue()) == 1;
    // Only the height changes; the peer then resizes its own parent to this size.
    setBounds(0, 0, viewWidth, bothViews ? fullHeight : timeOnlyHeight);
}

void MainView::buttonClicked(juce::Button* button)
{
    // The returned pointer is dropped: the panel owns itself.
    if (button == &footer.infoButton)
        showInformationPanel();
}
} // namespace fluxanoAAX
} // namespace brenvik
