/*
 * Drives the about panel through its buttons against a real desktop window. SetUp makes the
 * look-and-feel the default and swaps the external launchers for recorders of what would be
 * opened. It also shows a top-level component holding a BasePeer and keeps the mouse over it until
 * findActiveBasePeer reports that peer. Each test calls open() to create and show the panel, then
 * click() to press a button and wait on the message loop. When a button raises a question dialog
 * inside the panel's own modal loop, whenDialogShows arms a timer that acts on that dialog once it
 * is modal; the SafePointer panel shows whether the panel deleted itself, and TearDown deletes any
 * survivor.
 */
#include "WidgetTestSupport.h"

#include <lookandfeel/bvkLookAndFeel.h>
#include <widgets/Dialog.h>
#include <widgets/InformationsPanel.h>

#include <gtest/gtest.h>

#include <functional>

using namespace brenvik;
using namespace widgettest;

namespace
{
// The base look-and-feel as JUCE's default, and launchers that record instead of opening.
class InformationsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&laf);
        // The real launchers are kept so TearDown can restore them; the recording lambdas capture
        // this and must not outlive the fixture.
        saved = externalLaunchers();
        externalLaunchers().openInBrowser = [this](const juce::URL& url)
        {
            // Records the address without its GET parameters, so the expected strings in the tests
            // are bare addresses.
            opened.add(url.toString(false));
            // The return value tells the panel whether the browser opened; a case sets
            // browserWorks to false to see the panel stay open after a failure.
            return browserWorks;
        };
        externalLaunchers().openDocument = [this](const juce::File& f)
        {
            documents.add(f.getFullPathName());
            return documentOpens;
        };
        // The window's centre on screen is (100 + 232, 100 + 180) = (332, 280), which
        // ButtonsAndLayout uses to place the 300 by 300 panel.
        window.top.setBounds(100, 100, 464, 360);
        window.peer.setBounds(0, 0, 464, 360);
        window.top.addAndMakeVisible(window.peer);
        window.top.addToDesktop(0);
        window.top.setVisible(true);
        // (300, 300) lies inside the window's screen area of 100..564 by 100..460, so the base
        // peer is the one under the mouse.
        juce::Desktop::setMousePosition({300, 300});
        // A panel opened without an owner looks for the base peer under the mouse, so every test
        // starts only after that lookup finds this window.
        pumpUntil([this] { return findActiveBasePeer() == &window.peer; });
    }
    void TearDown() override
    {
        // Stopped first so no pending poll runs against a panel that is about to be deleted.
        watcher.stopTimer();
        // The panel may already have deleted itself, in which case the SafePointer is null and
        // nothing is deleted twice.
        if (panel != nullptr)
            delete panel.getComponent();
        // Lets pending asynchronous deletions and callbacks run while the recording launchers are
        // still installed.
        pump();
        externalLaunchers() = saved;
        // Cleared before the laf member is destroyed, so JUCE never keeps a default that points at
        // a dead object.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    InformationsPanel* open()
    {
        // The first argument is the product name that later shows up in the title and the
        // clipboard text; the second is the version string.
        panel = new InformationsPanel("fluxanoAAX", "2.3.1+d4a5289");
        panel->show();
        // Thirty message-loop turns let the panel reach the desktop and become modal before a test
        // touches it.
        pump(30);
        // The raw pointer is only good while the panel lives; tests that expect it to close check
        // the SafePointer instead.
        return panel.getComponent();
    }

    Dialog* childDialog()
    {
        // Without a panel there can be no dialog; otherwise the first Dialog among the panel's
        // children is returned, or null if there is none.
        if (panel == nullptr)
            return nullptr;
        for (auto* c : panel->getChildren())
            if (auto* d = dynamic_cast<Dialog*>(c))
                return d;
        return nullptr;
    }

    // Runs action on the manual dialog once it shows (inside the panel's nested modal loop).
    struct DialogWatcher : juce::Timer
    {
        // Returns true once the action has run, which stops the timer so the action runs exactly
        // once.
        std::function<bool()> poll;
        void timerCallback() override
        {
            if (poll())
                stopTimer();
        }
    };
    void whenDialogShows(std::function<void(Dialog&)> action)
    {
        // The action is copied into the poll because whenDialogShows returns at once and the
        // caller's lambda must outlive this frame.
        watcher.poll = [this, action]
        {
            auto* d = childDialog();
            // The dialog can exist as a child before it is modal; acting only once it is modal
            // means the action runs inside the question's loop.
            if (d == nullptr || !d->isCurrentlyModal(false))
                return false;
            dialogSeen = true;
            action(*d);
            return true;
        };
        // A 5 ms timer keeps firing while the click's handler sits in the nested modal loop, which
        // is what lets the action reach the dialog.
        watcher.startTimer(5);
    }
    DialogWatcher watcher;

    // Clicks as JUCE does (on the message loop) and waits until the click has been handled.
    static void click(juce::Button& button)
    {
        bool clicked = false;
        juce::Component::SafePointer<juce::Button> alive(&button);
        // The handler only flags that the click reached the button; it captures a local by
        // reference, so it is cleared again before this function returns.
        button.onClick = [&clicked] { clicked = true; };
        button.triggerClick();
        // Stops as well when the click deleted the button, as when the panel closes itself.
        pumpUntil([&] { return clicked || alive == nullptr; });
        // Only touches the button if it still exists; otherwise the SafePointer is null.
        if (alive != nullptr)
            alive->onClick = nullptr;
        pump(); // asynchronous deletions after a modal state ended
    }

    struct
    {
        juce::Component top;
        BasePeer peer;
    } window;
    bvkLookAndFeel laf;
    ExternalLaunchers saved;
    juce::StringArray opened, documents;
    // dialogSeen is only set by the watcher, so it proves the question dialog became modal.
    bool browserWorks = true, documentOpens = true, dialogSeen = false;
    // Turns null when the panel deletes itself, which is how the tests tell that a button closed
    // it.
    juce::Component::SafePointer<InformationsPanel> panel;
};

juce::String runText(const juce::TextLayout& layout, const juce::String& all, int line, int run)
{
    // The run's stringRange indexes into the whole title text, so the caller must pass the same
    // text the layout was built from.
    auto& r = *layout.getLine(line).runs[run];
    return all.substring(r.stringRange.getStart(), r.stringRange.getEnd());
}
} // namespace

TEST_F(InformationsPanelTest, ButtonsAndLayout)
{
    auto* p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isOnDesktop());
    EXPECT_TRUE(p->closeOnDoubleClick);
    // The 300 by 300 panel is centred on the window's centre (332, 280), so its top-left corner is
    // (332 - 150, 280 - 150) = (182, 130).
    EXPECT_EQ(p->getScreenBounds(), juce::Rectangle<int>(100 + 232 - 150, 100 + 180 - 150, 300, 300));
    struct Case
    {
        juce::TextButton& button;
        const char* text;
        int top;
    } cases[] = {{p->openUserGuideButton, "Open user guide", 110},
                 {p->visitWebsiteButton, "Visit brenvik online", 132},
                 {p->copySystemInfoButton, "Copy system info to clipboard", 154},
                 {p->closeButton, "Close", 177}};
    // Every button is 240 wide at x 30, which leaves 30 on each side in the 300-wide panel; the
    // tops step down by about 22.
    for (auto& k : cases)
    {
        EXPECT_EQ(k.button.getButtonText(), k.text);
        EXPECT_EQ(k.button.getBounds(), juce::Rectangle<int>(30, k.top, 240, 21)) << k.text;
        EXPECT_EQ(k.button.findColour(juce::TextButton::textColourOffId).getARGB(), 0xffcdcdcdu);
    }
    // Too low for the band: all four on top of each other.
    p->setSize(300, 210);
    // After setSize(300, 210) each button's top collapses to 100.
    for (auto& k : cases)
        EXPECT_EQ(k.button.getY(), 100);
}

TEST_F(InformationsPanelTest, TitleSplitsTheNameAtItsFirstCapital)
{
    struct Case
    {
        const char* name;
        juce::StringArray runs;
    } cases[] = {{"fluxanoAAX", {"About", " fluxano", "AAX"}},
                 {"fluxano", {"About", " fluxano"}},
                 {"", {"About", " "}}};
    for (auto& k : cases)
    {
        const auto layout = createProductTitleLayout("About", k.name);
        ASSERT_EQ(layout.getNumLines(), 1);
        // Built the same way as the title so runText can map each run's range back to its
        // characters.
        const juce::String all = "About " + juce::String(k.name);
        // A name without a capital gives two runs; a capital after the start gives a third run
        // that begins at that capital.
        ASSERT_EQ(layout.getLine(0).runs.size(), k.runs.size()) << k.name;
        for (int i = 0; i < k.runs.size(); ++i)
            EXPECT_EQ(runText(layout, all, 0, i), k.runs[i]);
        // Only the first two runs are checked for style: "About" in one font and colour, the
        // name's start in a lighter one.
        auto& first = *layout.getLine(0).runs[0];
        EXPECT_EQ(first.colour.getARGB(), 0xfff1f1f1u);
        EXPECT_EQ(first.font.getTypefaceStyle(), "Medium");
        EXPECT_EQ(layout.getLine(0).runs[1]->font.getTypefaceStyle(), "Light");
        EXPECT_EQ(layout.getLine(0).runs[1]->colour.getARGB(), 0xff9c9c9cu);
    }
}

TEST_F(InformationsPanelTest, VisitWebsite)
{
    struct Case
    {
        juce::String page;
        bool browser;
        juce::String expectedOpened;
        bool closes;
    } cases[] = {{"", true, makerWebSiteAddress, true},
                 {"https://www.brenvik.com/fluxano", true, "https://www.brenvik.com/fluxano", true},
                 {"https://www.brenvik.com/fluxano", false, "https://www.brenvik.com/fluxano", false},
                 {"file:///etc/passwd", true, {}, false},
                 {"/Applications/Calculator.app", true, {}, false}};
    for (auto& k : cases)
    {
        opened.clear();
        // The web page comes from the look-and-feel, so each case sets it before opening a fresh
        // panel.
        laf.productWebPage = k.page;
        browserWorks = k.browser;
        auto* p = open();
        click(p->visitWebsiteButton);
        EXPECT_EQ(opened.joinIntoString(","), k.expectedOpened) << k.page;
        // A successful open closes the panel, which deletes itself, so the SafePointer is null.
        EXPECT_EQ(panel == nullptr, k.closes) << k.page;
        // A panel that stayed open is deleted here so the next case starts from a single new
        // panel.
        if (panel != nullptr)
            delete panel.getComponent();
        pump();
    }
}

TEST_F(InformationsPanelTest, ExistingManualOpensAndCloses)
{
    juce::TemporaryFile temp(".pdf");
    // Only an existing file with a .pdf extension is handed to openDocument, so the temporary file
    // is given both.
    ASSERT_TRUE(temp.getFile().replaceWithText("%PDF-1.4"));
    laf.userManualPath = temp.getFile().getFullPathName();
    // The click's handler opens the document directly, asks no question and closes the panel.
    click(open()->openUserGuideButton);
    EXPECT_EQ(documents, juce::StringArray(temp.getFile().getFullPathName()));
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(panel.getComponent(), nullptr);
}

TEST_F(InformationsPanelTest, MissingManualAsksAndOpensTheDownloadAddress)
{
    // The path does not exist, so the panel asks whether to fetch the manual from
    // userManualAddress instead.
    laf.userManualPath = "/nonexistent/fluxanoAAX User Manual.pdf";
    laf.userManualAddress = "https://www.brenvik.com/manuals/fluxanoAAX.pdf";
    juce::String focused;
    whenDialogShows(
        [&](Dialog& d)
        {
            EXPECT_EQ(d.getNumButtons(), 2);
            // The last child of the dialog is recorded as the focused one; a component ID of "0"
            // is the cancel button's.
            focused = d.getChildren().getLast()->getComponentID();
            // Pressing button 1 inside the nested loop ends the question, opens the download
            // address and closes the panel.
            d.getButton(1)->triggerClick(); // "Open website"
        });
    click(open()->openUserGuideButton);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(focused, "0"); // "Cancel" has the focus
    EXPECT_TRUE(documents.isEmpty());
    EXPECT_EQ(opened, juce::StringArray(laf.userManualAddress));
    EXPECT_EQ(panel.getComponent(), nullptr);
}

TEST_F(InformationsPanelTest, CancelOrEscapeReturnToThePanel)
{
    for (bool escape : {false, true})
    {
        dialogSeen = false;
        opened.clear();
        juce::File script =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("manual.sh");
        // The script exists but has no .pdf extension, so the manual check refuses it and the
        // question dialog is shown.
        script.replaceWithText("#!/bin/sh\n");
        laf.userManualPath = script.getFullPathName(); // exists, but is no document: never started
        whenDialogShows(
            [escape](Dialog& d)
            {
                // Escape goes straight to the dialog's keyPressed, just as a key press would reach
                // it.
                if (escape)
                    static_cast<juce::Component&>(d).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
                else
                    d.getButton(0)->triggerClick();
            });
        click(open()->openUserGuideButton);
        // Deleted right after the click has returned, since the handler no longer needs the file.
        script.deleteFile();
        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(documents.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_NE(panel.getComponent(), nullptr);
        // Cancelling the question leaves the panel modal, so the user is back where they clicked.
        EXPECT_TRUE(panel->isCurrentlyModal(false));
        EXPECT_EQ(childDialog(), nullptr); // the handler's dialog is gone
        // Each round ends by deleting the panel so the next one opens a new panel.
        delete panel.getComponent();
        pump();
    }
}

TEST_F(InformationsPanelTest, WindowClosingDuringTheManualQuestionIsSafe)
{
    // An empty manual path always leads to the question dialog.
    laf.userManualPath = {};
    // Hiding the window dismisses the panel while its handler is still inside the question's
    // modal loop: the panel must only hide then, and go once the handler has returned.
    bool aliveAfterHiding = false, hiddenAfterHiding = false;
    whenDialogShows(
        [&](Dialog&)
        {
            // Hiding the base peer dismisses the panel while the click handler is still waiting in
            // the dialog's loop.
            window.peer.setVisible(false);
            aliveAfterHiding = panel != nullptr;
            hiddenAfterHiding = aliveAfterHiding && !panel->isVisible();
        });
    click(open()->openUserGuideButton);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(aliveAfterHiding);
    EXPECT_TRUE(hiddenAfterHiding);
    EXPECT_EQ(panel.getComponent(), nullptr); // deleted once the handler had returned
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(InformationsPanelTest, CopySystemInformationReportsTheOutcome)
{
    struct Case
    {
        bool mouseOverWindow;
        int type;
    } cases[] = {{true, Dialog::info}, {false, Dialog::error}};
    for (auto& k : cases)
    {
        auto* p = open();
        // (5, 1000) is outside the window, which spans 100..460 vertically.
        juce::Desktop::setMousePosition(k.mouseOverWindow ? juce::Point<int>(300, 300)
                                                          : juce::Point<int>(5, 1000));
        // Waits until the lookup agrees with where the mouse now is, so the copy sees the intended
        // state.
        pumpUntil([&] { return (findActiveBasePeer() != nullptr) == k.mouseOverWindow; });
        click(p->copySystemInfoButton);
        auto* d = childDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getType(), k.type);
        EXPECT_TRUE(d->isCurrentlyModal(false));
        ASSERT_NE(panel.getComponent(), nullptr); // the panel stays
        if (k.mouseOverWindow)
            EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().contains("ProductName=\"fluxanoAAX\""));
        // Closes the result dialog with its only button so the panel can be deleted cleanly.
        click(*d->getButton(0));
        EXPECT_EQ(childDialog(), nullptr);
        delete panel.getComponent();
        pump();
        // Moves the mouse back over the window so the next case and TearDown start from the state
        // SetUp left.
        juce::Desktop::setMousePosition({300, 300});
        pumpUntil([this] { return findActiveBasePeer() == &window.peer; });
    }
}

TEST(InformationsPanelSafety, OnlyWebAddressesAndPdfDocuments)
{
    struct Case
    {
        const char* address;
        bool safe;
    } cases[] = {{"https://www.brenvik.com", true},
                 {"http://brenvik.com/a?b=c", true},
                 {"HTTPS://X.COM", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"smb://host/share", false},
                 {"/usr/bin/xterm", false},
                 {"", false},
                 {"https://", false},
                 {"https://a.com\" --x", false}};
    for (auto& k : cases)
        EXPECT_EQ(isSafeWebAddress(k.address), k.safe) << k.address;

    // Both files are created with content so that existence alone does not decide; only the
    // extension differs.
    juce::TemporaryFile pdf(".pdf"), exe(".sh");
    pdf.getFile().replaceWithText("x");
    exe.getFile().replaceWithText("x");
    EXPECT_TRUE(isSafeManualFile(pdf.getFile()));
    EXPECT_FALSE(isSafeManualFile(exe.getFile()));
    // A directory is refused even though it exists, and so is a .pdf path that does not exist.
    EXPECT_FALSE(isSafeManualFile(juce::File::getSpecialLocation(juce::File::tempDirectory)));
    EXPECT_FALSE(isSafeManualFile(juce::File("/nonexistent/manual.pdf")));
}
