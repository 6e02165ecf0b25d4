#include "EditorPeer.h"

#include <model/StateTree.h>
#include <styles/Backgrounds.h>
#include <styles/Palette.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// A new clip: the frame rate no longer applies; then its length.
void writeClipLength(const juce::ValueTree& tree, double seconds)
{
    auto time = tree.getChildWithName(ids::processingNode).getChildWithName(ids::timeNode);
    time.setProperty(ids::frameRate, 0.0, nullptr);
    time.setProperty(ids::sourceTime, seconds, nullptr);
}

// Brings a fresh tree in line with the processor as it is when the editor opens: the five
// parameters and whether a render runs. Written while only the model rules listen: the
// synchroniser would send each parameter back to the host, which in its automation write and
// touch modes records that as a change the user never made. The views, bound after this, show
// the real state from their first paint. Returns the tree for the synchroniser.
juce::ValueTree& takeProcessorState(juce::ValueTree& tree, PluginProcessor& processor)
{
    auto plainValueOf = [&processor](const char* name, float& value)
    {
        if (auto* parameter = findAudioParameterFloat(processor, name))
        {
            value = parameter->getPlainValue();
            return true;
        }
        return false;
    };
    auto processing = tree.getChildWithName(ids::processingNode);
    auto time = processing.getChildWithName(ids::timeNode);
    auto pitch = processing.getChildWithName(ids::pitchNode);
    float value = 0.0f;
    if (plainValueOf("Stretch", value))
        time.setProperty(ids::stretchFactor, static_cast<double>(value), nullptr);
    if (plainValueOf("Pitch", value))
        pitch.setProperty(ids::pitchFactor, static_cast<double>(value), nullptr);
    if (plainValueOf("Voicing", value))
        pitch.setProperty(ids::voicing, static_cast<double>(value), nullptr);
    if (plainValueOf("FormantPreservation", value))
        pitch.setProperty(ids::formantPreservation, value > 0.5f, nullptr);
    if (plainValueOf("Mode", value))
        processing.setProperty(ids::mode, juce::roundToInt(value), nullptr);

    processing.setProperty(ids::modeEditable, !processor.isProcessing(), nullptr);
    return tree;
}
} // namespace

Peer::Peer(PluginProcessor& p)
    : processor(p), tree(createStateTree()), controller(tree),
      synchroniser(takeProcessorState(tree, processor), processor), mainView(tree)
{
    addAndMakeVisible(mainView);

    // From now on every component without a look-and-feel of its own, the information panel
    // included, draws with the shared one; it stays the default after the editor has gone.
    auto& lookAndFeel = getSharedLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    processor.addListener(static_cast<PluginProcessor::Listener*>(this));
    // The clip length the host asked for before the editor opened (0 until it first asks for the
    // output bounds: the tree's default stands then). Read after the registration, so that no
    // report falls between the two; the time view's sources show it at once.
    if (const double seconds = processor.getClipLengthSeconds(); seconds > 0.0)
        writeClipLength(tree, seconds);

    // What the information panel reads when one of its buttons is clicked.
    lookAndFeel.productName = productName;
    lookAndFeel.productVersion = productVersion;
    lookAndFeel.productWebPage = productWebPage;
    lookAndFeel.userManualPath = userManualFile.getFullPathName();
    lookAndFeel.userManualAddress = userManualDownloadAddress;

    // A change of the processing state after the first look is delivered to the listeners later,
    // on this thread, so it reaches the peer registered here.
    processor.addListener(static_cast<ProcessingStateProvider::Listener*>(this));
}

Peer::~Peer()
{
    processor.removeListener(static_cast<ProcessingStateProvider::Listener*>(this));
    // Once this has returned, no clip length reaches the peer; only then is a pending update
    // cancelled, so none is left behind.
    processor.removeListener(static_cast<PluginProcessor::Listener*>(this));
    cancelPendingUpdate();
}

void Peer::paint(juce::Graphics& g)
{
    g.fillAll(backgroundColour);
}

void Peer::resized()
{
    mainView.setBounds(0, 0, getWidth(), getHeight());
}

void Peer::childBoundsChanged(juce::Component* child)
{
    if (child != &mainView)
        return;
    if (auto* parent = getParentComponent())
        parent->setBounds(0, 0, mainView.getWidth(), mainView.getHeight());
}

void Peer::processingStateChanged(bool processing)
{
    tree.getChildWithName(ids::processingNode).setProperty(ids::modeEditable, !processing, nullptr);
}

void Peer::clipLengthChanged(double seconds)
{
    latestClipLength.store(seconds);
    triggerAsyncUpdate();
}

void Peer::handleAsyncUpdate()
{
    writeClipLength(tree, latestClipLength.load());
}
} // namespace fluxanoAAX
} // namespace brenvik
