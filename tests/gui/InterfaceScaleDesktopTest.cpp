// The interface scale on a desktop: the program's event filter installed as
// the program installs it, the window managed by openbox, the scale chosen in
// the settings and kept across a restart, and the dialogs and menus opened
// with real keys and pointer input.
#include "appearance/InterfaceScale.h"
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "store/MyDataProvider.h"
#include "ui/appearance/AppEventFilter.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OptionsDlg.h"

#include <string>
#include <vector>
#include <wx/stattext.h>
#include <wx/menu.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

namespace
{
// Keeps the application-wide event filter registered for the length of each test. The filter finds
// its host through a callback that reads m_frame when it is called, so a test that closes the
// window and creates another needs no new filter.
class InterfaceScaleDesktopTest : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        wxEvtHandler::AddFilter(&m_filter);
    }
    void TearDown() override
    {
        // The hook is set through a static call and does not belong to this fixture, so it is
        // cleared here as well and cannot carry over into the next test.
        MainFrameTestDoor::SetOptionsDialogHook(nullptr);
        // wxWidgets keeps only a pointer to the filter, so it has to be unregistered while the
        // member still exists.
        wxEvtHandler::RemoveFilter(&m_filter);
        MainFrameTest::TearDown();
    }

    // Shows the window and waits until the desktop made it the active one.
    bool ShowActive()
    {
        m_frame->Move(100, 80);
        m_frame->ShowMainWindow();
        return PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); });
    }

    // The scale chosen on the Interface page of the settings and confirmed.
    void ChooseScaleInTheSettings(double scale)
    {
        // The hook has to be in place before the menu event is sent. It confirms with wxID_OK only
        // when ApplyPages succeeds, so callers read the scale back from the configuration to know
        // that it was stored.
        MainFrameTestDoor::SetOptionsDialogHook(
            [scale](COptionsDlg& dialog)
            {
                dialog.GetInterfacePage()->SelectInterfaceScale(scale);
                return dialog.ApplyPages() ? wxID_OK : wxID_CANCEL;
            });
        wxCommandEvent event(wxEVT_MENU, wxID_PREFERENCES);
        // The handler runs inside this call, not from the event queue, which is why the hook can
        // be removed straight after it.
        m_frame->ProcessWindowEvent(event);
        MainFrameTestDoor::SetOptionsDialogHook(nullptr);
        Pump(100);
    }

    AppEventFilter m_filter{[this]() -> AppEventFilterHost* { return m_frame.get(); }};
};

// What a window shows cut: a label smaller than its text, a control smaller
// than GTK's least size for it, or one that reaches past the client area.
std::vector<std::string> CutControls(wxTopLevelWindow& window)
{
    std::vector<std::string> cut;
    const wxSize client = window.GetClientSize();
    // Only direct children are measured; a control nested in a panel is not looked at.
    for (wxWindow* child : window.GetChildren())
    {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        const wxRect rect = child->GetRect();
        const std::string name = wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                                 child->GetLabel().utf8_string() + "'";
        wxSize needed;
        if (auto* text = dynamic_cast<wxStaticText*>(child))
        {
            // The best size is cached, and a value from before a font change would hide a label
            // that has become too small.
            child->InvalidateBestSize();
            needed = text->GetBestSize();
            // Takes the larger value on each axis: a best size of 120x18 and a text extent of
            // 130x17 give 130x18.
            needed.IncTo(text->GetTextExtent(text->GetLabel()));
        }
        else
        {
            GtkRequisition least;
            // The second argument receives the minimum size. The natural size is not asked for,
            // since a control may be smaller than that and still be whole.
            gtk_widget_get_preferred_size(child->GetHandle(), &least, nullptr);
            needed = wxSize(least.width, least.height);
        }
        if (needed.x > rect.width || needed.y > rect.height)
            cut.push_back(name + " needs " + std::to_string(needed.x) + "x" + std::to_string(needed.y) +
                          ", has " + std::to_string(rect.width) + "x" + std::to_string(rect.height));
        // GetRight and GetBottom name the last pixel inside the rectangle. In a client area 300
        // wide, a control at x 200 with width 100 ends at 299 and passes; with width 101 it ends
        // at 300 and is reported.
        if (rect.GetRight() >= client.x || rect.GetBottom() >= client.y)
            cut.push_back(name + " reaches past the client area " + std::to_string(client.x) + "x" +
                          std::to_string(client.y));
    }
    return cut;
}

// Filled by the timer handler while the dialog is open and judged after it closed. While seen is
// false the other fields hold only their defaults.
struct RenameDialogSeen
{
    bool seen = false;
    wxString label;
    double labelPoints = 0;
    std::vector<std::string> cut;
};

TEST_F(InterfaceScaleDesktopTest, TheRenameDialogShowsItsWholeLabelAtTheLargestScale)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    {
        // The name is written before the frame is created, and this store goes out of scope first.
        // Exactly one note is expected, so order[0] is the note that F2 renames.
        MyDataProvider store;
        ASSERT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true),
                  OpenConnectionOk);
        std::vector<int> order;
        ASSERT_TRUE(store.GetNoteTreeOrder(order));
        ASSERT_EQ(order.size(), 1u);
        ASSERT_TRUE(store.SetNoteName(order[0], "Delta"));
    }
    // F2 as the user presses it; the dialog is read once the desktop made it
    // the active window and closed with Escape.
    const auto renameDelta = [this]
    {
        RenameDialogSeen seen;
        int ticks = 0;
        int steadyTicks = 0;
        wxSize lastSize;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER,
                  [&](wxTimerEvent&)
                  {
                      wxTextEntryDialog* dialog = nullptr;
                      for (wxWindow* window : wxTopLevelWindows)
                          if (auto* entry = dynamic_cast<wxTextEntryDialog*>(window);
                              entry && entry->IsModal())
                              dialog = entry;
                      if (!dialog)
                          return;
                      // Ticks count only while a modal dialog is open. At 50 ms each the limit is
                      // reached after about ten seconds, and ending the dialog here keeps its
                      // modal loop from holding the test forever.
                      if (++ticks > 200) // never activated
                      {
                          poll.Stop();
                          dialog->EndModal(wxID_ABORT);
                          return;
                      }
                      // The timer goes on ticking until the dialog has closed; without the first
                      // check a later tick would read it again and send a second Escape.
                      if (seen.seen || !XTestInput::IsDesktopActive(dialog))
                          return;
                      // Read once GTK and the window manager agreed on one size
                      // for a few ticks in a row.
                      GdkWindow* native = gtk_widget_get_window(dialog->GetHandle());
                      const wxSize size = dialog->GetClientSize();
                      // A mismatch or a new size restarts the count, so the dialog is read on the
                      // fourth agreeing tick, some 150 ms after the size settled. From tick 100 on
                      // it is read even if the size never settles.
                      if (size != wxSize(gdk_window_get_width(native), gdk_window_get_height(native)) ||
                          size != lastSize)
                          steadyTicks = 0;
                      lastSize = size;
                      if (++steadyTicks < 4 && ticks < 100)
                          return;
                      seen.seen = true;
                      for (wxWindow* child : dialog->GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                          {
                              seen.label = text->GetLabel();
                              seen.labelPoints = text->GetFont().GetFractionalPointSize();
                          }
                      seen.cut = CutControls(*dialog);
                      XTestInput::Chord({}, XK_Escape);
                  });
        // Polling starts before the key is sent because the dialog runs its own modal loop, in
        // which timer events still arrive.
        poll.Start(50);
        XTestInput::Chord({}, XK_F2);
        // Waits for the dialog to be gone as well as read, so the Escape has done its work before
        // the caller goes on.
        PumpUntil([&] { return seen.seen && !Door().IsModalDialogOpen(); });
        poll.Stop();
        return seen;
    };
    // The expected label size comes from the program's own font function. The entry is deleted
    // again before CreateFrame, so the window starts without a stored scale.
    const double largePoints = [this]
    {
        m_config->Write("/Options/InterfaceFontScale", 1.5);
        const double points = GetInterfaceFont().GetFractionalPointSize();
        m_config->DeleteEntry("/Options/InterfaceFontScale");
        return points;
    }();

    CreateFrame();
    ASSERT_TRUE(ShowActive()) << "the window manager did not activate the window";
    // The order matters: the second round sets no scale itself and relies on the one the first
    // round saved.
    for (const char* when : {"changed live", "after a restart"})
    {
        SCOPED_TRACE(when);
        if (std::string(when) == "changed live")
        {
            ChooseScaleInTheSettings(1.5);
            ASSERT_NEAR(ReadInterfaceFontScale(*m_config), 1.5, 1e-9);
        }
        else
        {
            m_frame->ExitApplication(true);
            ASSERT_TRUE(WaitUntilGone());
            CreateFrame();
            ASSERT_TRUE(ShowActive()) << "the window manager did not activate the window";
        }
        const RenameDialogSeen seen = renameDelta();
        ASSERT_TRUE(seen.seen) << "the rename dialog did not open, or was never activated";
        EXPECT_EQ(seen.label, "Enter a new name for 'Delta':");
        EXPECT_DOUBLE_EQ(seen.labelPoints, largePoints) << "the label is not in the interface font";
        EXPECT_TRUE(seen.cut.empty()) << ::testing::PrintToString(seen.cut);
    }
}
} // namespace

namespace
{
// Menus opened once before the scale changes, then opened again.
TEST_F(InterfaceScaleDesktopTest, MenusOpenWholeAfterALiveScaleChange)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    CreateFrame();
    ASSERT_TRUE(ShowActive()) << "the window manager did not activate the window";
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_TRUE(bar);
    // keys[i] has to be the access key of menu i, so this list follows the order of the menu bar.
    const KeySym keys[] = {XK_f, XK_d, XK_e, XK_n, XK_i, XK_t, XK_h};
    ASSERT_EQ(bar->GetMenuCount(), std::size(keys));
    // Each menu opened with its access key and closed with Escape.
    const auto openEach = [&](const char* when, std::vector<int>& heights)
    {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        {
            wxMenu* menu = bar->GetMenu(i);
            SCOPED_TRACE(bar->GetMenuLabelText(i).utf8_string());
            GtkWidget* widget = menu->m_menu;
            XTestInput::Chord({XK_Alt_L}, keys[i]);
            ASSERT_TRUE(PumpUntil([widget] { return gtk_widget_get_mapped(widget); })) << "did not open";
            // A mapped popup may not have its final size yet, so it gets a moment before it is
            // measured.
            PumpFor(200);
            GtkWidget* popup = gtk_widget_get_toplevel(widget);
            // A popup below the menu's natural size scrolls and cuts its shortcuts off.
            GtkRequisition natural;
            gtk_widget_get_preferred_size(widget, nullptr, &natural);
            heights.push_back(natural.height);
            EXPECT_GE(gtk_widget_get_allocated_height(popup), natural.height) << when << ": scroll arrows";
            EXPECT_GE(gtk_widget_get_allocated_width(popup), natural.width) << when << ": cut off";
            XTestInput::Chord({}, XK_Escape);
            // The next access key is meant for the menu bar, so this menu has to be closed first.
            ASSERT_TRUE(PumpUntil([widget] { return !gtk_widget_get_mapped(widget); })) << "did not close";
            PumpFor(100);
        }
    };
    std::vector<int> before, after;
    openEach("before the change", before);
    ChooseScaleInTheSettings(1.5);
    ASSERT_NEAR(ReadInterfaceFontScale(*m_config), 1.5, 1e-9);
    // Key presses go to the active window, so the main window must be active again after the
    // settings.
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); }));
    openEach("after the change", after);
    // A failed assertion inside openEach leaves only the lambda, so the lists may differ in length
    // and are compared before they are indexed.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_GT(after[i], before[i]) << "menu " << i << " did not take the larger scale";
}
} // namespace
