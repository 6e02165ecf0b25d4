/*
 * Builds and lays out a message panel. show runs construction on the message thread, where
 * buildAndShow adds the buttons for the dialog type and hands the dialog to showPanelCallback.
 * Each button stores its result code as its component ID: buttonClicked reads it back to exit the
 * modal state, and parentHierarchyChanged uses it to bring the lowest-result button to front.
 * resized places the buttons in equal slots, rebuilds the message layout and fits the height to
 * the text, and paint draws the icon, the title beside it and the message between the title and
 * the buttons.
 */
#include "Dialog.h"

#include "lookandfeel/FontStyle.h"
#include "lookandfeel/bvkLookAndFeel.h"

#include <cmath>
#include <cstdlib>

namespace brenvik
{
const juce::Colour dialogTextColour(0xffcdcdcd);

namespace
{
const juce::Colour titleColour(0xfff1f1f1);
constexpr float unlimitedHeight = 1.0e7f;

int resultOf(const juce::Component& c)
{
    // Buttons carry their result as a decimal component ID, and atoi turns a non-numeric ID into
    // 0.
    return std::atoi(c.getComponentID().toRawUTF8());
}
} // namespace

Dialog::Dialog(const juce::String& titleText, const juce::String& messageText, int dialogType,
               juce::Component* owner)
    : Panel({200, 100}, nullptr, false, owner), type(dialogType)
{
    setName("Dialog");
    title.append(titleText, dialogTitleFontStyle.toFont(), titleColour);
    title.setJustification(juce::Justification::centredTop);
    if (messageText.isNotEmpty())
    {
        message.append(messageText, dialogMessageFontStyle.toFont(), dialogTextColour);
        message.setJustification(juce::Justification::centred);
    }

    juce::AttributedString measure;
    // Measures title and message together in the title font on a 1000-pixel wrap to choose the
    // width: at least 200, plus 40 for the two 20-pixel side margins. The 120-pixel height is
    // provisional, because resized recomputes it.
    measure.append(titleText + "\n" + messageText, dialogTitleFontStyle.toFont());
    juce::TextLayout layout;
    layout.createLayout(measure, 1000.0f, unlimitedHeight);
    const int width = juce::jmax(200, (int)layout.getWidth());
    setBounds(-20, -10, width + 40, 120);
}

Dialog::~Dialog()
{
    // Buttons are removed last first, and OwnedArray::remove deletes each one.
    for (int i = buttons.size(); --i >= 0;)
        buttons.remove(i);
}

void Dialog::addButton(const juce::String& text, int resultId)
{
    auto* button = buttons.add(new juce::TextButton(text));
    button->setComponentID(juce::String(resultId));
    button->addListener(this);
    button->setColour(juce::TextButton::textColourOffId, titleColour);
    addAndMakeVisible(button, -1);
}

namespace
{
struct ShowRequest
{
    juce::String title, message;
    int type;
    juce::Component::SafePointer<juce::Component> owner;
};

void* buildAndShow(void* p)
{
    auto* request = static_cast<ShowRequest*>(p);
    // If the owner was deleted after show was called, the SafePointer yields null.
    auto* dialog = new Dialog(request->title, request->message, request->type, request->owner.getComponent());
    // Info and error get a single OK with result 1, warning gets Cancel with 0 and OK with 1, and
    // any other type gets no button.
    if (request->type == Dialog::info || request->type == Dialog::error)
    {
        dialog->addButton("OK", 1);
    }
    else if (request->type == Dialog::warning)
    {
        dialog->addButton("Cancel", 0);
        dialog->addButton("OK", 1);
    }
    return showPanelCallback(dialog);
}
} // namespace

void Dialog::show(const juce::String& titleText, const juce::String& messageText, int dialogType,
                  juce::Component* owner)
{
    // Components are built on the message thread as well: the construction lays out text and
    // asks for the displays.
    ShowRequest request{titleText, messageText, dialogType, owner};
    // callFunctionOnMessageThread blocks until buildAndShow returns, so the request on this stack
    // stays valid for the whole call.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(buildAndShow, &request);
}

juce::TextLayout& Dialog::getMessageLayout()
{
    return messageLayout;
}

void Dialog::buttonClicked(juce::Button* button)
{
    const int result = resultOf(*button);
    // modalResult keeps the code so it can still be read after the modal state has ended.
    modalResult = result;
    exitModalState(result);
}

void Dialog::parentHierarchyChanged()
{
    // Finds the smallest result among the buttons, for example Cancel (0) rather than OK (1) in a
    // warning, and focuses that button with toFront(true). With no buttons, the search for ID -1
    // matches nothing.
    int smallest = -1;
    bool any = false;
    for (auto* b : buttons)
    {
        const int r = resultOf(*b);
        if (!any || r < smallest)
            smallest = r;
        any = true;
    }
    const juce::String id(smallest);
    for (auto* b : buttons)
        if (b->getComponentID() == id)
        {
            b->toFront(true);
            break;
        }
}

const juce::Image* Dialog::iconForType() const
{
    auto* base = dynamic_cast<bvkLookAndFeel*>(&getLookAndFeel());
    if (base == nullptr)
        return nullptr;
    const juce::Image* icon = nullptr;
    switch (type)
    {
    case info:
        icon = &base->infoIcon;
        break;
    case warning:
        icon = &base->warningIcon;
        break;
    case error:
        icon = &base->errorIcon;
        break;
    default:
        return nullptr;
    }
    return icon->isValid() ? icon : nullptr;
}

void Dialog::resized()
{
    const int W = getWidth(), H = getHeight();
    const int hh = juce::jmax(H, 20);
    // Content width is W minus the 20-pixel margins, and button height is capped at 21.
    const int cw = W > 40 ? W - 40 : 0;
    const int ch = hh - 20;
    const int bh = juce::jmin(ch, 21);

    const int n = buttons.size();
    if (n > 0)
    {
        // Every button gets the same width: the widest text fit, but at least 60, centred in equal
        // slots. For W 280 with two buttons, cw is 240, slot is 120, and the 50-wide buttons sit
        // at x 55 and 175.
        int maxW = 60;
        for (auto* b : buttons)
            maxW = juce::jmax(maxW, getLookAndFeel().getTextButtonWidthToFitText(*b, bh));
        // Rounding can make the slots overshoot cw, so each slot is clipped to the width that
        // remains.
        const int slot = juce::roundToInt((double)cw / n);
        int x = 20, remaining = cw;
        for (int i = 0; i < n; ++i)
        {
            const int s = juce::jmin(slot, remaining);
            buttons[i]->setBounds(x + (s - maxW) / 2 + 5, hh - bh - 10, maxW - 10, bh);
            x += s;
            remaining -= s;
        }
    }

    messageLayout.createLayout(message, (float)cw, unlimitedHeight);
    repaint();

    const juce::Image* icon = iconForType();
    // The title width leaves room for the icon, which is drawn at half scale.
    const int tw = juce::jmax(0, icon != nullptr ? cw - (int)(icon->getWidth() * 0.5) - 3 : cw - 3);
    juce::TextLayout titleLayout;
    titleLayout.createLayout(title, (float)tw, unlimitedHeight);
    // The dialog height becomes needed + 40, capped by the display's user area. Its width can only
    // shrink here, to fit the display.
    const int needed = (int)(titleLayout.getHeight() + messageLayout.getHeight() + 30.0f);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Without display information the size is left unchanged.
    if (!displays.displays.isEmpty())
        if (auto* display = displays.getDisplayForPoint(getPosition()))
        {
            const auto user = display->userArea;
            setSize(juce::jmin(W, user.getWidth()), juce::jmin(needed + 40, user.getHeight()));
        }
}

void Dialog::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    fillPanelBackground(g, W, H);
    drawPanelOutline(g, W, H);

    const int hh = juce::jmax(H, 20);
    const int cw = W > 40 ? W - 40 : 0;
    const int ch = hh - 20;
    juce::ignoreUnused(hh);

    const juce::Image* icon = iconForType();
    // The icon is drawn at half size; iw and ih are its drawn dimensions, rounded up.
    const int iw = icon != nullptr ? (int)std::ceil(icon->getWidth() * 0.5) : 0;
    const int ih = icon != nullptr ? (int)std::ceil(icon->getHeight() * 0.5) : 0;

    juce::TextLayout titleLayout;
    titleLayout.createLayout(title, (float)juce::jmax(cw - iw - 10, 0), unlimitedHeight);
    const float th = titleLayout.getHeight();
    // d is half the height difference between icon and title, and the shorter of the two moves
    // down by d so both share a centre line. An icon 32 tall and a title 20 tall give d 6, so the
    // title starts at y 16.
    const int d = juce::roundToInt(std::abs(ih * 0.5f - th * 0.5f));

    float titleTop, titleBox;
    int iconY;
    if (th > (float)ih)
    {
        iconY = 10 + d;
        titleTop = 10.0f;
        titleBox = juce::jmin((float)ch, th);
    }
    else
    {
        iconY = 10;
        titleTop = (float)(10 + d);
        titleBox = juce::jmin((float)juce::jmax(ch - d, 0), th);
    }
    if (icon != nullptr && !g.getClipBounds().isEmpty())
        g.drawImageTransformed(*icon, juce::AffineTransform::scale(0.5f).translated(20.0f, (float)iconY));

    titleLayout.draw(g, {(float)(iw + 20), titleTop, (float)juce::jmax(cw - iw, 0), titleBox});

    if (!buttons.isEmpty())
    {
        // The message fills the full width between the title's bottom and the first button's top;
        // without buttons, no message is drawn.
        const float titleBottom = titleTop + titleBox;
        const float buttonTop = (float)juce::jmax(buttons[0]->getY(), 0);
        messageLayout.draw(g, {0.0f, titleBottom, (float)W, juce::jmax(buttonTop - titleBottom, 0.0f)});
    }
}
} // namespace brenvik
