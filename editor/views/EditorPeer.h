#pragma once

// The editor's content component: it owns the state tree, the model rules, the parameter
// synchroniser and the main view, and brings the processor's two notifications into the tree:
// the processing state (which decides whether the mode may be changed) and the length of the clip
// that the host means to render. It opens on the processor as it is: the parameters, the
// processing state and the last clip length, without telling the host anything.
//
// The clip length arrives on a host thread: it is stored atomically and written into the tree by
// the peer's own asynchronous update on the message thread. Nothing else here runs off the
// message thread.

#include "MainView.h"

#include <model/Controller.h>
#include <model/ParameterSynchronizer.h>

#include <PluginProcessor.h>
#include <widgets/Panel.h>

#include <JuceHeader.h>

#include <atomic>

namespace brenvik
{
namespace fluxanoAAX
{
class Peer : public BasePeer,
             private ProcessingStateProvider::Listener,
             private PluginProcessor::Listener,
             private juce::AsyncUpdater
{
public:
    // Message thread. The processor must outlive the peer.
    explicit Peer(PluginProcessor& processor);
    ~Peer() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

    MainView& getMainView() { return mainView; }
    // A handle of the root of the peer's state tree.
    juce::ValueTree getStateTree() const { return tree; }

private:
    void processingStateChanged(bool processing) override;
    // Any thread: stores the length and posts the update; touches neither tree nor components.
    void clipLengthChanged(double seconds) override;
    void handleAsyncUpdate() override;

    // Destroyed in reverse order: the main view leaves the tree first, the peer's handle last.
    // The peer's handle lies before the controller's, so the synchroniser, which listens on the
    // peer's handle, is told of each change before the model rules.
    PluginProcessor& processor;
    std::atomic<double> latestClipLength{0.0};
    juce::ValueTree tree;
    Controller controller;
    ParameterSynchronizer synchroniser;
    MainView mainView;

    JUCE_DECLARE_NON_COPYABLE(Peer)
};
} // namespace fluxanoAAX
} // namespace brenvik
