/*
 * Checks Dialog inside an Owner that carries bvkLookAndFeel. The static show builds its buttons
 * from the dialog type. A button's numeric component ID becomes the modal result. The tests also
 * cover the layout numbers, the wrapping of long messages, the height limit of the display's user
 * area, an empty message, and a show called from a worker thread. Tests that hold a dialog in a
 * unique_ptr set keepWhenDismissed and remove it from the owner at the end, so the owner's
 * deleteAllChildren does not also delete it.
 */
#include "WidgetTestSupport.h"

#include <lookandfeel/FontStyle.h>
#include <lookandfeel/bvkLookAndFeel.h>
#include <widgets/Dialog.h>

#include <gtest/gtest.h>

#include <thread>

using namespace brenvik;
using namespace widgettest;

namespace
{
// An owner that carries the base look-and-feel, so dialogs inside it find their icons.
struct Owner : juce::Component
{
    Owner(int w, int h)
    {
        // Children such as dialogs then inherit this look-and-feel from the owner.
        setLookAndFeel(&laf);
        setSize(w, h);
    }
    ~Owner() override
    {
        // This deletes dialogs made by the static show, then detaches the member look-and-feel
        // before the member itself is destroyed.
        deleteAllChildren();
        setLookAndFeel(nullptr);
    }
    bvkLookAndFeel laf;
};

Dialog* findDialog(juce::Component& owner)
{
    // Returns the first child that is a Dialog, or null if there is none.
    for (auto* c : owner.getChildren())
        if (auto* d = dynamic_cast<Dialog*>(c))
            return d;
    return nullptr;
}
} // namespace

TEST(Dialog, StaticShowMakesButtonsByType)
{
    struct Case
    {
        int type;
        juce::StringArray texts;
        juce::StringArray ids;
        juce::String focused;
    } cases[] = {{Dialog::info, {"OK"}, {"1"}, "OK"},
                 {Dialog::warning, {"Cancel", "OK"}, {"0", "1"}, "Cancel"},
                 {Dialog::error, {"OK"}, {"1"}, "OK"},
                 {7, {}, {}, {}}};
    for (auto& k : cases)
    {
        Owner owner(300, 300);
        Dialog::show("Title", "Message", k.type, &owner);
        auto* dialog = findDialog(owner);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Dialog");
        EXPECT_TRUE(dialog->isCurrentlyModal(false));
        ASSERT_EQ(dialog->getNumButtons(), k.texts.size());
        for (int i = 0; i < k.texts.size(); ++i)
        {
            EXPECT_EQ(dialog->getButton(i)->getButtonText(), k.texts[i]);
            EXPECT_EQ(dialog->getButton(i)->getComponentID(), k.ids[i]);
            EXPECT_EQ(dialog->getButton(i)->findColour(juce::TextButton::textColourOffId).getARGB(),
                      0xfff1f1f1u);
        }
        if (k.texts.size() == 2)
            EXPECT_LT(dialog->getButton(0)->getX(), dialog->getButton(1)->getX());
        // The button with the smallest result is in front of the others (and takes the focus).
        if (!k.texts.isEmpty())
        {
            auto* last = owner.getChildren().isEmpty() ? nullptr : dialog->getChildren().getLast();
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(static_cast<juce::Button*>(last)->getButtonText(), k.focused);
        }
    }
}

TEST(Dialog, ButtonClickEndsWithItsResult)
{
    Owner owner(300, 300);
    auto dialog = std::make_unique<Dialog>("Question", "Really?", Dialog::warning, &owner);
    dialog->addButton("No", 0);
    dialog->addButton("Yes", 1);
    dialog->addButton("Odd", 0);
    dialog->getButton(2)->setComponentID("abc"); // not a number: reads as 0
    dialog->keepWhenDismissed = true;
    dialog->show();
    // "Yes" carries ID 1, so the dialog leaves its modal state with result 1.
    dialog->getButton(1)->triggerClick();
    pump();
    EXPECT_FALSE(dialog->isCurrentlyModal(false));
    EXPECT_EQ(dialog->getModalResult(), 1);

    // keepWhenDismissed allows the same dialog to be shown again.
    dialog->show();
    dialog->getButton(2)->triggerClick();
    pump();
    EXPECT_EQ(dialog->getModalResult(), 0);
    owner.removeChildComponent(dialog.get());
}

TEST(Dialog, LayoutInsideAnOwner)
{
    Owner owner(300, 300);
    auto dialog = std::make_unique<Dialog>("Title", "A message", Dialog::warning, &owner);
    dialog->addButton("Cancel", 0);
    dialog->addButton("OK", 1);
    dialog->keepWhenDismissed = true;
    dialog->show();
    EXPECT_EQ(dialog->getWidth(), 200);
    // A 200-wide dialog centred in a 300-wide owner starts at x (300 - 200) / 2 = 50.
    EXPECT_EQ(dialog->getX(), 50);
    EXPECT_EQ(dialog->getY(), 100);
    // Title and message heights plus 30, plus 40; the title measured beside the half-size icon.
    juce::AttributedString t, m;
    t.append("Title", dialogTitleFontStyle.toFont());
    t.setJustification(juce::Justification::centredTop);
    m.append("A message", dialogMessageFontStyle.toFont());
    m.setJustification(juce::Justification::centred);
    juce::TextLayout title, message;
    // The usable width of 160 (200 less 20 on each side) minus 28 for the half-size icon and 3 for
    // the gap.
    title.createLayout(t, 160.0f - 28.0f - 3.0f, 1.0e7f);
    message.createLayout(m, 160.0f, 1.0e7f);
    const int h = dialog->getHeight();
    EXPECT_EQ(h, (int)(title.getHeight() + message.getHeight() + 30.0f) + 40);
    // Two buttons in a 200-wide dialog: slots of 80 from x 20, each button centred in its slot.
    const int maxW = dialog->getButton(0)->getWidth() + 10;
    // Worked example: a 50-wide button gives maxW = 60, so its x is 20 + (80 - 60) / 2 + 5 = 35.
    EXPECT_EQ(dialog->getButton(0)->getX(), 20 + (80 - maxW) / 2 + 5);
    EXPECT_EQ(dialog->getButton(1)->getX(), 100 + (80 - maxW) / 2 + 5);
    // The button row sits 10 pixels above the dialog's bottom, and the buttons share one height of
    // 21 and one width.
    EXPECT_EQ(dialog->getButton(0)->getBounds().getBottom(), h - 10);
    EXPECT_EQ(dialog->getButton(0)->getHeight(), 21);
    EXPECT_EQ(dialog->getButton(0)->getWidth(), dialog->getButton(1)->getWidth());
    owner.removeChildComponent(dialog.get());
}

TEST(Dialog, LongMessageWrapsAndGrowsWithinTheDisplay)
{
    Owner owner(300, 300);
    auto shortOne = std::make_unique<Dialog>("Title", "Short", Dialog::info, &owner);
    shortOne->addButton("OK", 1);
    shortOne->keepWhenDismissed = true;
    shortOne->show();
    const int shortHeight = shortOne->getHeight();
    owner.removeChildComponent(shortOne.get());

    juce::String text;
    // Forty words are far more than one 160-wide line holds, which forces wrapping.
    for (int i = 0; i < 40; ++i)
        text << "word" << i << " ";
    auto longOne = std::make_unique<Dialog>("Title", text, Dialog::info, &owner);
    longOne->addButton("OK", 1);
    longOne->keepWhenDismissed = true;
    longOne->show();
    EXPECT_EQ(longOne->getWidth(), 200);
    EXPECT_GT(longOne->getMessageLayout().getNumLines(), 3);
    EXPECT_LE(longOne->getMessageLayout().getWidth(), 160.0f);
    EXPECT_GT(longOne->getHeight(), shortHeight + 40);

    // Never taller than the display's user area.
    juce::String huge;
    // This text is taller than any display, so the height is clamped to the primary display's user
    // area; this dialog has no buttons.
    for (int i = 0; i < 3000; ++i)
        huge << "word" << i << " ";
    auto hugeOne = std::make_unique<Dialog>("Title", huge, Dialog::info, &owner);
    hugeOne->keepWhenDismissed = true;
    hugeOne->show();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(hugeOne->getHeight(), display->userArea.getHeight());
    owner.removeChildComponent(longOne.get());
    owner.removeChildComponent(hugeOne.get());
}

TEST(Dialog, EmptyMessageLeavesTheBandEmpty)
{
    Owner owner(300, 300);
    auto withText = std::make_unique<Dialog>("Title", "Something to say here", Dialog::info, &owner);
    auto without = std::make_unique<Dialog>("Title", "", Dialog::info, &owner);
    juce::Image images[2];
    int bandBottom[2];
    int index = 0;
    for (auto* d : {withText.get(), without.get()})
    {
        d->addButton("OK", 1);
        d->keepWhenDismissed = true;
        d->show();
        // The band ends 2 pixels above the button row and starts at y 36, below the title.
        bandBottom[index] = d->getButton(0)->getY() - 2;
        images[index++] = paintOf(*d);
    }
    EXPECT_EQ(without->getMessageLayout().getNumLines(), 0);
    // Between the title and the button row: text pixels only where there is a message.
    auto lightPixels = [](const juce::Image& image, int bottom)
    {
        int n = 0;
        for (int y = 36; y < bottom; ++y)
            for (int x = 20; x < 180; ++x)
                n += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    };
    EXPECT_GT(lightPixels(images[0], bandBottom[0]), 20);
    // An empty message leaves no light pixels in the band.
    EXPECT_EQ(lightPixels(images[1], bandBottom[1]), 0);
    owner.removeChildComponent(withText.get());
    owner.removeChildComponent(without.get());
}

TEST(Dialog, ShowFromAnotherThread)
{
    Owner owner(300, 300);
    std::atomic<bool> returned{false};
    std::thread worker(
        [&]
        {
            // This call returns only after the message thread has shown the dialog, so `returned`
            // also marks that the dialog exists.
            Dialog::show("From a worker", "Hello", Dialog::info, &owner);
            returned = true;
        });
    // The worker waits until the message thread has built and shown the dialog.
    for (int i = 0; i < 100 && !returned; ++i)
        pump(10);
    worker.join();
    EXPECT_TRUE(returned);
    auto* dialog = findDialog(owner);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isCurrentlyModal(false));
    // An info dialog made through the static show has exactly one button.
    EXPECT_EQ(dialog->getNumButtons(), 1);
}
