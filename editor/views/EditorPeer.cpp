#include "EditorPeer.h"

#include <model/StateTree.h>
#include <styles/Backgrounds.h>
#include <styles/Palette.h>

namespace brenvik
{
namespace fluxanoAAX
{
Peer::Peer(PluginProcessor& p)
    : processor(p), tree(createStateTree()), controller(tree), synchroniser(tree, processor), mainView(tree)
{
    addAndMakeVisible(mainView);

    // From now on every component without a look-and-feel of its own, the information panel
    // included, draws with the shared one; it stays the default after the editor has gone.
    auto& lookAndFeel = getSharedLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    processor.addListener(static_cast<PluginProcessor::Listener*>(this));

    // What the information panel reads when one of its buttons is clicked.
    lookAndFeel.productName = productName;
    lookAndFeel.productVersion = productVersion;
    lookAndFeel.productWebPage = productWebPage;
    lookAndFeel.userManualPath = userManualFile.getFullPathName();
    lookAndFeel.userManualAddress = userManualDownloadAddress;

    processor.addListener(static_cast<ProcessingStateProvider::Listener*>(this));

    copyParametersIntoTree();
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
    const double seconds = latestClipLength.load();
    // A new clip: the frame rate no longer applies; then its length.
    tree.getChildWithName(ids::processingNode)
        .getChildWithName(ids::timeNode)
        .setProperty(ids::frameRate, 0.0, nullptr);
    tree.getChildWithName(ids::processingNode)
        .getChildWithName(ids::timeNode)
        .setProperty(ids::sourceTime, seconds, nullptr);
}

void Peer::copyParametersIntoTree()
{
    // Without this the editor would open on the tree's defaults and show, say, a stretch factor of
    // 1 while the host's "Stretch" holds 2, until that parameter next changes. Each write goes
    // through the synchroniser back to its parameter with the value it came from.
    auto plainValueOf = [this](const char* name, float& value)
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
}
} // namespace fluxanoAAX
} // namespace brenvik
