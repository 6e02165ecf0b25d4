#pragma once

// Components only point to their look-and-feel. These helpers let a component own one: a
// listener on the component detaches the look-and-feel while the component is being deleted and
// deletes it afterwards, by default through a posted message, so that it outlives the
// component's own destructor (children may still ask for it while they go).

#include <JuceHeader.h>

#include <memory>

namespace brenvik
{
// A posted message that only owns an object; the object goes when JUCE releases the message
// after delivery, or at once when no message loop can take it.
template <typename T> class AsyncDeleter : private juce::Message
{
public:
    explicit AsyncDeleter(std::unique_ptr<T> object) : m_object(std::move(object)) {}
    ~AsyncDeleter() override = default;

    // Hands this message (allocated with new) to the message queue, which then owns it.
    void post() { juce::Message::post(); }

private:
    std::unique_ptr<T> m_object;
};

template <typename T> class ComponentOwnedObjectDeleteHelper : private juce::ComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ownerComponentBeingDeleted(juce::Component& owner, T* object) = 0;
    };

    // Attaches itself to component and owns itself from then on.
    static void attach(juce::Component& component, bool deleteAsynchronously, std::unique_ptr<T> object,
                       std::unique_ptr<Listener> listener)
    {
        auto* helper = new ComponentOwnedObjectDeleteHelper(deleteAsynchronously, std::move(object),
                                                            std::move(listener));
        component.addComponentListener(helper);
    }

    ~ComponentOwnedObjectDeleteHelper() override
    {
        listener.reset();
        object.reset();
    }

private:
    ComponentOwnedObjectDeleteHelper(bool async, std::unique_ptr<T> obj, std::unique_ptr<Listener> l)
        : deleteAsynchronously(async), object(std::move(obj)), listener(std::move(l))
    {
    }

    void componentBeingDeleted(juce::Component& component) override
    {
        if (listener != nullptr)
            listener->ownerComponentBeingDeleted(component, object.get());
        if (deleteAsynchronously && object != nullptr)
            (new AsyncDeleter<T>(std::move(object)))->post();
        delete this;
    }

    bool deleteAsynchronously;
    std::unique_ptr<T> object;
    std::unique_ptr<Listener> listener;
};

// Detaches whatever look-and-feel the dying component has, so the component and its children
// are told before the owned one goes.
class ComponentOwnedLookAndFeelDeleteHelper
    : private ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener
{
public:
    using Base = ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener;

    static std::unique_ptr<Base> create()
    {
        return std::unique_ptr<Base>(new ComponentOwnedLookAndFeelDeleteHelper());
    }

private:
    void ownerComponentBeingDeleted(juce::Component& owner, juce::LookAndFeel*) override
    {
        // JUCE tells the component and its children only when a look-and-feel was set.
        owner.setLookAndFeel(nullptr);
    }
};

// Gives component a newly created look-and-feel that is deleted after the component.
inline void setOwnedLookAndFeel(juce::Component& component, juce::LookAndFeel* lookAndFeel)
{
    component.setLookAndFeel(lookAndFeel);
    auto listener = ComponentOwnedLookAndFeelDeleteHelper::create();
    ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach(
        component, true, std::unique_ptr<juce::LookAndFeel>(lookAndFeel), std::move(listener));
}
} // namespace brenvik
