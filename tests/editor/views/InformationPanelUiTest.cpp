// The information panel as the editor's information button opens it. The panel finds its editor
// window under the mouse pointer and copies to the clipboard, so these tests move the pointer.

#include <framework/WidgetTestSupport.h>

#include <styles/Palette.h>
#include <views/EditorInformationPanel.h>
#include <views/PluginProcessorEditor.h>

#include <PluginProcessor.h>
#include <widgets/Dialog.h>
#include <widgets/InformationsPanel.h>

#include <gtest/gtest.h>

#include <memory>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;
using widgettest::pump;
using widgettest::pumpUntil;

namespace
{
class InformationPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The real launchers are saved and restored in TearDown. Opening a web page is recorded in
        // opened and reports success, and opening a document always fails, so the panel takes its
        // path for a manual it cannot open.
        saved = externalLaunchers();
        externalLaunchers().openInBrowser = [this](const juce::URL& url)
        {
            opened.add(url.toString(false));
            return true;
        };
        externalLaunchers().openDocument = [](const juce::File&) { return false; };

        // createEditor returns the base editor type; the dynamic_cast gives null for any other
        // type, which the assertion below catches.
        editor.reset(dynamic_cast<PluginProcessorEditor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
        editor->setTopLeftPosition(100, 100);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The pointer is put inside the editor (at 100, 100, 464 x 360), and the wait lasts until
        // findActiveBasePeer reports this editor's peer, because the panel finds its editor under
        // the pointer.
        juce::Desktop::setMousePosition({300, 300});
        ASSERT_TRUE(pumpUntil([this] { return findActiveBasePeer() == &editor->getPeer(); }));
    }
    void TearDown() override
    {
        // Panels left open are top-level desktop components, so they are found through panels()
        // and deleted before the editor they cover.
        for (auto* p : panels())
            delete p;
        editor.reset();
        pump();
        externalLaunchers() = saved;
    }

    // Every top-level component on the desktop is scanned, so a panel is found however it was
    // added.
    static juce::Array<InformationsPanel*> panels()
    {
        juce::Array<InformationsPanel*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* p = dynamic_cast<InformationsPanel*>(desktop.getComponent(i)))
                found.add(p);
        return found;
    }

    // The single panel that a click opened.
    InformationsPanel* clickInfoButton()
    {
        // The wait's result is ignored: a click that opens nothing yields nullptr below, and the
        // extra pump lets a second panel show, which also yields nullptr.
        editor->getPeer().getMainView().footer.infoButton.triggerClick();
        pumpUntil([] { return !panels().isEmpty(); });
        pump();
        const auto open = panels();
        return open.size() == 1 ? open[0] : nullptr;
    }

    static Dialog* childDialog(juce::Component& panel)
    {
        for (auto* c : panel.getChildren())
            if (auto* d = dynamic_cast<Dialog*>(c))
                return d;
        return nullptr;
    }

    // The processor is declared before the editor, so the editor is destroyed first.
    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    ExternalLaunchers saved;
    juce::StringArray opened;
};
} // namespace

TEST_F(InformationPanelTest, OneClickShowsThePanelOverTheEditor)
{
    auto* panel = clickInfoButton();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    EXPECT_TRUE(panel->closeOnDoubleClick);
    // Centred over the editor's 464 x 360 at (100, 100).
    EXPECT_EQ(panel->getScreenBounds(), juce::Rectangle<int>(100 + 232 - 150, 100 + 180 - 150, 300, 300));
    const char* texts[] = {"Open user guide", "Visit brenvik online", "Copy system info to clipboard",
                           "Close"};
    juce::TextButton* buttons[] = {&panel->openUserGuideButton, &panel->visitWebsiteButton,
                                   &panel->copySystemInfoButton, &panel->closeButton};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(buttons[i]->getButtonText(), texts[i]);
        EXPECT_EQ(buttons[i]->findColour(juce::TextButton::textColourOffId).getARGB(), 0xffcdcdcdu);
        EXPECT_TRUE(buttons[i]->isVisible());
        if (i > 0)
        {
            // Each button must sit lower than the one before, so the four form a column in this
            // order.
            EXPECT_GT(buttons[i]->getY(), buttons[i - 1]->getY());
        }
    }
}

TEST_F(InformationPanelTest, EveryWayOfClosingRemovesThePanelAndTheNextClickBuildsANewOne)
{
    struct Case
    {
        const char* how;
        std::function<void(InformationsPanel&)> close;
    } cases[] = {
        {"Close", [](InformationsPanel& p) { p.closeButton.triggerClick(); }},
        {"Escape", [](InformationsPanel& p)
         { static_cast<juce::Component&>(p).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }},
        {"double click",
         [](InformationsPanel& p)
         {
             auto e = widgettest::mouseEvent(p, {150.0f, 40.0f}, {150.0f, 40.0f}, 2);
             static_cast<juce::Component&>(p).mouseDoubleClick(e);
         }},
        {"click outside",
         [](InformationsPanel& p) { static_cast<juce::Component&>(p).inputAttemptWhenModal(); }},
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE(k.how);
        auto* panel = clickInfoButton();
        ASSERT_NE(panel, nullptr);
        // The SafePointer turns null only when the panel is deleted, so the wait below checks
        // deletion, not just hiding.
        juce::Component::SafePointer<InformationsPanel> alive(panel);
        k.close(*panel);
        EXPECT_TRUE(pumpUntil([&] { return alive == nullptr; }));
        EXPECT_TRUE(panels().isEmpty());
    }
}

TEST_F(InformationPanelTest, ModeAndViewButtonsOpenNoPanel)
{
    auto& view = editor->getPeer().getMainView();
    for (auto* button : {static_cast<juce::Button*>(&view.footer.modeButton),
                         static_cast<juce::Button*>(&view.header.timeOnlyButton),
                         static_cast<juce::Button*>(&view.header.timeAndPitchButton)})
    {
        button->triggerClick();
        // Pumping after each click gives a panel opened asynchronously time to appear before the
        // check.
        pump(60);
    }
    EXPECT_TRUE(panels().isEmpty());
}

TEST_F(InformationPanelTest, TheEditorsProductTextsReachThePanelsButtons)
{
    // The web page from the shared look-and-feel.
    auto* panel = clickInfoButton();
    ASSERT_NE(panel, nullptr);
    panel->visitWebsiteButton.triggerClick();
    // Visiting the website also closes the panel, and opened must hold exactly the one address.
    EXPECT_TRUE(pumpUntil([] { return panels().isEmpty(); }));
    EXPECT_EQ(opened, juce::StringArray(productWebPage));

    // The installed manual is missing here: the question offers the download address.
    opened.clear();
    panel = clickInfoButton();
    ASSERT_NE(panel, nullptr);
    // The click below may show the question as a modal dialog inside the panel; this timer polls
    // every 5 ms while the test pumps, answers it once it is modal, and stops for good if the
    // panel is gone.
    struct Answer : juce::Timer
    {
        juce::Component::SafePointer<InformationsPanel> panel;
        bool asked = false;
        void timerCallback() override
        {
            if (panel == nullptr)
                return stopTimer();
            if (auto* d = childDialog(*panel); d != nullptr && d->isCurrentlyModal(false))
            {
                asked = true;
                stopTimer();
                d->getButton(1)->triggerClick(); // "Open website"
            }
        }
    } answer;
    answer.panel = panel;
    answer.startTimer(5);
    panel->openUserGuideButton.triggerClick();
    EXPECT_TRUE(pumpUntil([] { return panels().isEmpty(); }));
    // The timer is stopped before answer leaves scope, so no callback can reach it afterwards.
    answer.stopTimer();
    EXPECT_TRUE(answer.asked);
    EXPECT_EQ(opened, juce::StringArray(userManualDownloadAddress));
}

TEST_F(InformationPanelTest, SystemInformationCarriesTheProductNameAndVersion)
{
    // The clipboard is emptied first, so the texts found must come from this copy.
    juce::SystemClipboard::copyTextToClipboard({});
    auto* panel = clickInfoButton();
    ASSERT_NE(panel, nullptr);
    panel->copySystemInfoButton.triggerClick();
    // The confirmation is a child Dialog of the panel, looked up again after the wait.
    ASSERT_TRUE(pumpUntil([&] { return childDialog(*panel) != nullptr; }));
    auto* dialog = childDialog(*panel);
    EXPECT_EQ(dialog->getType(), Dialog::info);
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE(text.contains("fluxanoAAX")) << text;
    EXPECT_TRUE(text.contains("2.3.1+d4a5289")) << text;
    // The dialog's button 0 is clicked and the queue pumped before TearDown deletes the panel.
    dialog->getButton(0)->triggerClick();
    pump();
}
