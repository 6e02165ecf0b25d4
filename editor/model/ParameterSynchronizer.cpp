/*
 * Carries changes between the host parameters and the state tree in both directions. The
 * constructor finds the five parameters by name once and listens to them and to the root. Each
 * callback looks the nodes up again by type, so the only state kept is the tree handle and the
 * five pointers. From the parameter side, a value is written only when it differs from what the
 * tree holds, judged by a threshold, by rounding or by the 0.5 switch. From the tree side, every
 * matching change is pushed.
 */
#include "ParameterSynchronizer.h"

#include "StateTree.h"

#include <cmath>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// A parameter's float round trip moves a value by far less than this; host changes this small do
// not reach the tree.
constexpr float kFactorThreshold = 1e-4f;

// Compares at float precision, the precision the parameter holds. A tree value of 1.00003 against
// a plain value of 1.0 differs by 3e-5, which is under the threshold, so nothing is written and
// the tree keeps its double.
bool differsAsNumber(const juce::var& treeValue, float plainValue)
{
    return std::abs(static_cast<float>(static_cast<double>(treeValue)) - plainValue) > kFactorThreshold;
}
} // namespace

ParameterSynchronizer::ParameterSynchronizer(juce::ValueTree& root, juce::AudioProcessor& processor)
    : tree(root)
{
    tree.addListener(this);
    stretchParameter = findAudioParameterFloat(processor, "Stretch");
    pitchParameter = findAudioParameterFloat(processor, "Pitch");
    voicingParameter = findAudioParameterFloat(processor, "Voicing");
    formantPreservationParameter = findAudioParameterFloat(processor, "FormantPreservation");
    modeParameter = findAudioParameterFloat(processor, "Mode");
    // A pointer left null is skipped here, in the destructor and in both callbacks.
    for (auto* parameter :
         {stretchParameter, pitchParameter, voicingParameter, formantPreservationParameter, modeParameter})
        if (parameter != nullptr)
            parameter->addListener(this);
}

ParameterSynchronizer::~ParameterSynchronizer()
{
    tree.removeListener(this);
    for (auto* parameter :
         {stretchParameter, pitchParameter, voicingParameter, formantPreservationParameter, modeParameter})
        if (parameter != nullptr)
            parameter->removeListener(this);
}

void ParameterSynchronizer::parameterChanged(AudioParameterFloat* parameter, float, float plainValue)
{
    if (parameter == nullptr)
        return;
    auto processing = tree.getChildWithName(ids::processingNode);
    auto time = processing.getChildWithName(ids::timeNode);
    auto pitch = processing.getChildWithName(ids::pitchNode);

    if (parameter == stretchParameter)
    {
        if (differsAsNumber(time[ids::stretchFactor], plainValue))
            time.setProperty(ids::stretchFactor, static_cast<double>(plainValue), nullptr);
    }
    else if (parameter == pitchParameter)
    {
        if (differsAsNumber(pitch[ids::pitchFactor], plainValue))
            pitch.setProperty(ids::pitchFactor, static_cast<double>(plainValue), nullptr);
    }
    else if (parameter == voicingParameter)
    {
        if (differsAsNumber(pitch[ids::voicing], plainValue))
            pitch.setProperty(ids::voicing, static_cast<double>(plainValue), nullptr);
    }
    else if (parameter == formantPreservationParameter)
    {
        // Both sides reduce to on or off at 0.5. A plain 0.7 against a tree true (read as 1.0) is
        // on both ways and writes nothing; only a crossing of 0.5 flips the bool.
        const bool on = plainValue > 0.5f;
        const bool treeOn = static_cast<float>(static_cast<double>(pitch[ids::formantPreservation])) > 0.5f;
        if (on != treeOn)
            pitch.setProperty(ids::formantPreservation, on, nullptr);
    }
    else if (parameter == modeParameter)
    {
        // A plain 1.4 rounds to 1, which matches the int the tree keeps. It is written only if the
        // tree holds another mode.
        const int mode = juce::roundToInt(plainValue);
        if (static_cast<int>(processing[ids::mode]) != mode)
            processing.setProperty(ids::mode, mode, nullptr);
    }
}

// As a listener of the root, this hears changes of every descendant, so the node's type, not only
// the property name, picks the parameter.
void ParameterSynchronizer::valueTreePropertyChanged(juce::ValueTree& changedNode,
                                                     const juce::Identifier& property)
{
    const auto type = changedNode.getType();
    AudioParameterFloat* parameter = nullptr;
    if (type == ids::timeNode && property == ids::stretchFactor)
        parameter = stretchParameter;
    else if (type == ids::pitchNode && property == ids::pitchFactor)
        parameter = pitchParameter;
    else if (type == ids::pitchNode && property == ids::voicing)
        parameter = voicingParameter;
    else if (type == ids::pitchNode && property == ids::formantPreservation)
        parameter = formantPreservationParameter;
    else if (type == ids::processingNode && property == ids::mode)
        parameter = modeParameter;

    // No test here: every change reaches the parameter and the host. The parameter calls back
    // (later) only if its value moved, and then with a value the tree already holds.
    if (parameter != nullptr)
        parameter->setPlainValueNotifyingHost(static_cast<float>(static_cast<double>(changedNode[property])));
}
} // namespace fluxanoAAX
} // namespace brenvik
