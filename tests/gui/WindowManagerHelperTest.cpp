/*
 * Checks how a window's position, size and maximised state are read from the configuration,
 * corrected to fit the display, and written back after the window moved. Both tests work on the
 * in-memory configuration of the fixture, under the group named after the window. The second one
 * follows the full order of calls: load, create the frame, attach, save, detach, delete.
 */
#include "PrivateXServer.h"
#include "support/TestSupport.h"
#include "ui/mainframe/WindowManagerHelper.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/frame.h>

namespace
{
// Gives each test its own empty configuration, so that no stored layout carries over from one test
// to the next.
class WindowManagerHelperTest : public ::testing::Test
{
protected:
    TestSupport::ScopedMemoryConfig m_config;
};
} // namespace

TEST_F(WindowManagerHelperTest, RestoresOntoAVisibleDisplay)
{
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_GT(screen.width, 400);

    WindowManagerHelper first(nullptr, "SelDlg");
    wxPoint position(200, 200);
    wxSize size(1000, 700);
    // Position and size are both input and output: they carry the defaults in and the usable
    // values out. With nothing stored, the y of 200 comes back as 0.
    first.LoadPosition(position, size);
    EXPECT_EQ(position.y, 0);
    EXPECT_LE(size.x, screen.width);
    EXPECT_FALSE(first.IsMaximised());

    // Saved on a monitor that is no longer there.
    m_config->Write("/Layout/SelDlg/PosX", screen.GetRight() + 3000L);
    m_config->Write("/Layout/SelDlg/PosY", -2000L);
    m_config->Write("/Layout/SelDlg/SizeW", 300L);
    m_config->Write("/Layout/SelDlg/SizeH", 200L);
    m_config->Write("/Layout/SelDlg/IsMaximized", true);
    // The current path is moved away from the layout group so that the check below can tell
    // whether loading leaves it as it was.
    m_config->SetPath("/Options");
    WindowManagerHelper helper(nullptr, "SelDlg");
    helper.LoadPosition(position, size);
    EXPECT_EQ(m_config->GetPath(), "/Options");
    EXPECT_TRUE(screen.Contains(position)) << position.x << "," << position.y;
    // Only the position is corrected: the stored 300 by 200 is kept as it is.
    EXPECT_EQ(size, wxSize(300, 200));
    EXPECT_TRUE(helper.IsMaximised());
}

TEST_F(WindowManagerHelperTest, FollowsMovesAndSizesAndSavesThem)
{
    m_config->SetPath("/Options");
    // Two-step creation: the frame has no native window yet, so the loaded geometry can be passed
    // to Create, and the helper is attached once the window exists.
    auto* frame = new wxFrame();
    WindowManagerHelper* helper = new WindowManagerHelper(frame, "SelDlg");
    wxPoint position(200, 200);
    wxSize size(400, 300);
    helper->LoadPosition(position, size);
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "geometry", position, size));
    helper->Attach();
    frame->Show();
    PumpFor(100);

    frame->SetSize(120, 90, 350, 260);
    PumpFor(200);
    // The move and size events themselves, whatever the server did with them.
    wxMoveEvent move(wxPoint(120, 90), frame->GetId());
    move.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(move);
    wxSizeEvent resize(wxSize(350, 260), frame->GetId());
    resize.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(resize);
    helper->SavePosition();

    EXPECT_EQ(m_config->GetPath(), "/Options");
    // The default of -5 makes a missing entry show up as a mismatch. The expected value is the
    // frame's actual position, since the window system may place it elsewhere than asked.
    EXPECT_EQ(m_config->ReadLong("/Layout/SelDlg/PosX", -5), frame->GetPosition().x);
    EXPECT_EQ(m_config->ReadLong("/Layout/SelDlg/PosY", -5), frame->GetPosition().y);
    EXPECT_EQ(m_config->ReadLong("/Layout/SelDlg/SizeW", -5), frame->GetSize().x);
    EXPECT_EQ(m_config->ReadLong("/Layout/SelDlg/SizeH", -5), frame->GetSize().y);
    EXPECT_FALSE(m_config->ReadBool("/Layout/SelDlg/IsMaximized", true));
    EXPECT_EQ(frame->GetSize(), wxSize(350, 260));

    helper->Detach();
    // The helper goes while the frame still exists. Destroy defers the deletion of a top-level
    // window, so events are pumped once more afterwards.
    delete helper;
    frame->Destroy();
    PumpFor(50);
}
