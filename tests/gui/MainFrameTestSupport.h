// The fixture of the main-window tests: a fresh data folder and configuration,
// a main window kept off the shared screen, questions answered by the test.
#pragma once

#include "PrivateXServer.h"
#include "app/AppContext.h"
#include "store/MyDataProvider.h"
#include "support/MainFrameTestDoor.h"
#include "support/TestSupport.h"
#include "ui/mainframe/MainFrame.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <vector>
#include <wx/app.h>
#include <wx/weakref.h>

using TestSupport::TempDir;

struct Question
{
    wxString message;
    long style = 0;
};

// A main window over a fresh data folder, its questions answered by m_answer
// and recorded in m_questions.
class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedContext = GetAppContext();
        AppContext& context = GetAppContext();
        context = AppContext();
        context.dataFolder = m_dir.Path() + "/";
        context.databasePath = m_dir.File("notes2.db");
        m_config->Write("/Options/HotKey", 0);
        m_config->Write("/Options/HotKeyVK", 0);
        m_config->Write("/Options/MinimizeOnRun", false);
        m_config->Write("/Options/ShowIconInSystray", false);
        MainFrameTestDoor::SetMessageBoxHook(
            [this](const wxString& message, const wxString&, long style)
            {
                m_questions.push_back({message, style});
                return m_answer;
            });
    }

    void TearDown() override
    {
        if (m_frame)
        {
            m_frame->ExitApplication(true);
            WaitUntilGone();
        }
        MainFrameTestDoor::SetMessageBoxHook(nullptr);
        MainFrameTestDoor::SetTrayAvailableForTesting(std::nullopt);
        GetAppContext() = m_savedContext;
    }

    // The window is made hidden, moved off the shared screen (other tests take
    // screenshots there) and then shown when the options say so.
    void CreateFrame()
    {
        const bool minimizeOnRun = m_config->ReadBool("/Options/MinimizeOnRun", false);
        m_config->Write("/Options/MinimizeOnRun", true);
        MainFrameTestDoor::SetTrayAvailableForTesting(true);
        auto* frame = new MainFrame;
        m_frame = frame;
        frame->Create(nullptr, 10000, "Quillmark: a place for your quick notes", wxPoint(200, 200),
                      wxSize(1000, 700), wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
        const bool hidden = !frame->IsShown();
        frame->Move(4000, 0);
        MainFrameTestDoor::SetTrayAvailableForTesting(m_trayAvailable);
        m_config->Write("/Options/MinimizeOnRun", minimizeOnRun);
        EXPECT_TRUE(hidden) << "shown in spite of /Options/MinimizeOnRun";
        if (!minimizeOnRun)
            frame->Show();
        Pump(100);
    }

    void SetTrayAvailable(std::optional<bool> available)
    {
        m_trayAvailable = available;
        MainFrameTestDoor::SetTrayAvailableForTesting(available);
    }

    // The window's private members, for the test.
    MainFrameTestDoor Door() const { return MainFrameTestDoor(m_frame); }

    static void Pump(int ms)
    {
        PumpUntil(
            []
            {
                wxTheApp->ProcessIdle();
                return false;
            },
            ms);
    }

    // Pumps, idle turns included, until done() holds; a minute at most.
    static bool Eventually(const std::function<bool()>& done)
    {
        return PumpUntil(
            [&done]
            {
                wxTheApp->ProcessIdle();
                return done();
            },
            60000);
    }

    bool WaitUntilGone()
    {
        return PumpUntil(
            [this]
            {
                wxTheApp->ProcessIdle();
                return !m_frame;
            });
    }

    void TypeIntoNote(const wxString& text)
    {
        NotePane* pane = Door().GetNotePane();
        ASSERT_TRUE(pane && pane->CanEdit());
        pane->GetEditor()->SetText(text); // as typing does: the pane is modified
    }

    wxString StoredNoteText() const
    {
        MyDataProvider store;
        EXPECT_EQ(store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true),
                  OpenConnectionOk);
        std::vector<int> ids;
        store.GetNoteTreeOrder(ids);
        wxString text;
        int pos = 0;
        if (ids.empty() || !store.LoadNote(ids[0], text, pos))
            return "(no note)";
        return text;
    }

    AppContext m_savedContext;
    TempDir m_dir;
    TestSupport::ScopedMemoryConfig m_config;
    wxWeakRef<MainFrame> m_frame;
    std::vector<Question> m_questions;
    int m_answer = wxOK;
    std::optional<bool> m_trayAvailable;
};
