#include "Controller.h"

#include "StateTree.h"

#include <cmath>
#include <utility>

namespace brenvik
{
namespace fluxanoAAX
{
int Controller::selfUpdateDepth = 0;

namespace
{
constexpr double kMinimumFactor = 0.25;
constexpr double kMaximumFactor = 4.0;
// A derived target closer than this to the stored one is left as it is.
constexpr double kTargetTolerance = 1e-5;

// bpm and fps are rates: more output means a smaller value. Every other unit is clock time.
bool isRateUnit(int unit)
{
    return unit == 0 || unit == 1;
}

// Not a number is no factor at all: the neutral 1.0 takes its place. Left as it was, it would
// differ from itself at every comparison and the write-back of the clamp would never end.
double clampFactor(double value)
{
    if (std::isnan(value))
        return 1.0;
    return value < kMinimumFactor ? kMinimumFactor : std::min(value, kMaximumFactor);
}

double deriveTarget(int unit, double source, double factor)
{
    return isRateUnit(unit) ? source / factor : source * factor;
}

// The target lies between 0.25 and 4 times the source. The bounds are put in order so that a
// negative source (which the user can type) still gives a range the clamp settles in, instead of
// two bounds that send the value back and forth for ever.
double clampTarget(double target, double source)
{
    double lower = kMinimumFactor * source;
    double upper = kMaximumFactor * source;
    if (lower > upper)
        std::swap(lower, upper);
    return target < lower ? lower : (target > upper ? upper : target);
}
} // namespace

Controller::ScopedSelfUpdate::ScopedSelfUpdate(Controller& owner) : m_owner(owner)
{
    if (selfUpdateDepth == 0)
        m_owner.tree.removeListener(&m_owner);
    ++selfUpdateDepth;
}

Controller::ScopedSelfUpdate::~ScopedSelfUpdate()
{
    if (--selfUpdateDepth == 0)
        m_owner.tree.addListener(&m_owner);
}

Controller::Controller(const juce::ValueTree& root) : tree(root)
{
    tree.addListener(this);
}

Controller::~Controller()
{
    tree.removeListener(this);
}

void Controller::valueTreePropertyChanged(juce::ValueTree& changedNode, const juce::Identifier& property)
{
    const auto type = changedNode.getType();
    if (type == ids::timeNode)
    {
        timePropertyChanged(changedNode, property);
        // Any other change of the time model means it no longer shows the chosen preset.
        findPresetsNode().setProperty(ids::selectedPreset, -1, nullptr);
    }
    else if (type == ids::pitchNode)
    {
        pitchPropertyChanged(changedNode, property);
    }
    else if (type == ids::presetsNode && property == ids::selectedPreset)
    {
        presetSelected();
    }
    else if (type == ids::processingNode && property == ids::mode)
    {
        const int mode = changedNode[ids::mode];
        changedNode.getChildWithName(ids::pitchNode)
            .setProperty(ids::formantPreservationEditable, mode == 0, nullptr);
    }
}

void Controller::timePropertyChanged(juce::ValueTree& time, const juce::Identifier& property)
{
    if (property == ids::stretchFactor)
    {
        const double value = time[ids::stretchFactor];
        const double clamped = clampFactor(value);
        // The clamped value comes back here, nested, and derives the target then.
        if (clamped != value)
            time.setProperty(ids::stretchFactor, clamped, nullptr);
        else
            updateTargetValue();
    }
    else if (property == ids::sourceValue)
    {
        updateTargetValue();
    }
    else if (property == ids::targetValue)
    {
        const double source = time[ids::sourceValue];
        const double value = time[ids::targetValue];
        double clamped = clampTarget(value, source);
        // A target that is not a number gives way to the one that source and factor make.
        if (std::isnan(value))
        {
            const double derived =
                deriveTarget(time[ids::sourceAndTargetUnits], source, time[ids::stretchFactor]);
            clamped = std::isnan(derived) ? 0.0 : derived;
        }
        if (clamped != value)
            time.setProperty(ids::targetValue, clamped, nullptr);
        else
            updateStretchFactor();
    }
    else if (property == ids::sourceAndTargetUnits || property == ids::sourceTime)
    {
        updateSourceValue();
    }
}

void Controller::pitchPropertyChanged(juce::ValueTree& pitch, const juce::Identifier& property)
{
    if (property == ids::pitchFactor)
    {
        const double value = pitch[ids::pitchFactor];
        const double clamped = clampFactor(value);
        if (clamped != value)
            pitch.setProperty(ids::pitchFactor, clamped, nullptr);
    }
    else if (property == ids::formantPreservation)
    {
        pitch.setProperty(ids::voicingEditable, static_cast<bool>(pitch[ids::formantPreservation]), nullptr);
    }
}

void Controller::presetSelected()
{
    auto presets = findPresetsNode();
    const int index = presets[ids::selectedPreset];
    if (index < 0)
        return;
    const auto preset = presets.getChild(index);
    // An index past the presets finds none: nothing is copied, rather than void values that
    // would wipe source, target and unit.
    if (!preset.isValid())
        return;

    auto time = findTimeNode();
    const ScopedSelfUpdate guard(*this);
    time.setProperty(ids::sourceValue, preset[ids::presetSourceValue], nullptr);
    time.setProperty(ids::targetValue, preset[ids::presetTargetValue], nullptr);
    time.setProperty(ids::sourceAndTargetUnits, preset[ids::presetSourceAndTargetUnits], nullptr);
    updateStretchFactor();
    updateSourceValue();
}

juce::ValueTree Controller::findTimeNode() const
{
    return tree.getChildWithName(ids::processingNode).getChildWithName(ids::timeNode);
}

juce::ValueTree Controller::findPresetsNode() const
{
    return findTimeNode().getChildWithName(ids::presetsNode);
}

void Controller::updateTargetValue()
{
    auto time = findTimeNode();
    const double target =
        deriveTarget(time[ids::sourceAndTargetUnits], time[ids::sourceValue], time[ids::stretchFactor]);

    const ScopedSelfUpdate guard(*this);
    const double current = time[ids::targetValue];
    if (std::abs(current - target) > kTargetTolerance)
        time.setProperty(ids::targetValue, target, nullptr);
}

void Controller::updateStretchFactor()
{
    auto time = findTimeNode();
    const int unit = time[ids::sourceAndTargetUnits];
    const double source = time[ids::sourceValue];
    const double target = time[ids::targetValue];

    // A zero source or target says nothing about the factor: the neutral one stands.
    double factor = 1.0;
    if (source != 0.0 && target != 0.0)
        factor = isRateUnit(unit) ? source / target : target / source;

    const ScopedSelfUpdate guard(*this);
    time.setProperty(ids::stretchFactor, clampFactor(factor), nullptr);
}

void Controller::updateSourceValue()
{
    auto time = findTimeNode();
    const int unit = time[ids::sourceAndTargetUnits];

    const ScopedSelfUpdate guard(*this);
    // In clock time the source is the clip's length.
    if (unit == 2)
    {
        time.setProperty(ids::sourceValue, time[ids::sourceTime], nullptr);
        updateTargetValue();
    }
    time.setProperty(ids::sourceValueEditable, unit != 2, nullptr);
}
} // namespace fluxanoAAX
} // namespace brenvik
