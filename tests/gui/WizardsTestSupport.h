// The main window with its wizards driven by the test instead of a modal loop.
#pragma once

#include "MainFrameTestSupport.h"

#include <functional>
#include <wx/button.h>
#include <wx/dialog.h>

class WizardsTest : public MainFrameTest
{
protected:
    void TearDown() override
    {
        MainFrameTestDoor::SetWizardHook(nullptr);
        MainFrameTest::TearDown();
    }

    // Each run of a wizard calls the next step; a run beyond them answers Cancel.
    void DriveWizards(std::vector<std::function<int(wxDialog&)>> runs)
    {
        m_runs = std::move(runs);
        m_runCount = 0;
        MainFrameTestDoor::SetWizardHook(
            [this](wxDialog& dialog)
            {
                const size_t index = m_runCount++;
                EXPECT_TRUE(Door().IsModalDialogOpen()) << "the modal flag is not set around the wizard";
                return index < m_runs.size() ? m_runs[index](dialog) : static_cast<int>(wxID_CANCEL);
            });
    }

    void RunCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
    }

    template <typename T> static T* Find(wxWindow& dialog, const wxString& name)
    {
        T* found = dynamic_cast<T*>(wxWindow::FindWindowByName(name, &dialog));
        EXPECT_NE(found, nullptr) << name.utf8_string();
        return found;
    }

    // As a click or a choice by the user: the control's own event.
    static void Fire(wxWindow* control, wxEventType type, int value = 0)
    {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(value);
        control->GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxButton* button) { Fire(button, wxEVT_BUTTON); }

    std::vector<std::function<int(wxDialog&)>> m_runs;
    size_t m_runCount = 0;
};
