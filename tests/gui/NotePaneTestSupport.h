// A stand-in for the main window around a note pane, and a link opener that
// records instead of launching.
#pragma once

#include "Gui/NoteLinkOpener.h"
#include "Gui/NotePane.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>
#include <wx/frame.h>

// Placed where no other window test puts its windows.
class FakeMainWindow : public wxFrame, public NotePaneHost
{
public:
    FakeMainWindow() : wxFrame(nullptr, wxID_ANY, "note pane", wxPoint(10, 520), wxSize(380, 360))
    {
        pane = new NotePane(this);
        pane->SetFontAndColours(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)), *wxWHITE, *wxBLACK);
        Show();
    }
    bool OpenInBrowser(const wxString& link) override
    {
        opened.push_back(link);
        return true;
    }
    void ShowNoteStatus(const wxString& text) override { statuses.push_back(text); }

    NotePane* pane = nullptr;
    std::vector<wxString> opened;
    std::vector<wxString> statuses;
};

class RecordingLinkOpener : public NoteLinkOpener
{
public:
    RecordingLinkOpener() : m_previous(NoteLinkOpener::Set(this)) {}
    ~RecordingLinkOpener() override { NoteLinkOpener::Set(m_previous); }
    bool OpenWebAddress(const wxString& url) override
    {
        web.push_back(url);
        return true;
    }
    bool ConfirmOpenPath(wxWindow*, const wxString& path) override
    {
        asked.push_back(path);
        return confirm;
    }
    bool LaunchPath(const wxString& path) override
    {
        launched.push_back(path);
        return true;
    }
    void ShowOpenFailure(wxWindow*, const wxString& path) override { failures.push_back(path); }

    bool confirm = true;
    std::vector<wxString> web, asked, launched, failures;

private:
    NoteLinkOpener* m_previous;
};

// A fresh main-window stand-in per test, in memory configuration.
class NotePaneFixture : public ::testing::Test
{
protected:
    NotePaneFixture() : window(new FakeMainWindow), pane(window->pane) {}
    ~NotePaneFixture() override { window->Destroy(); }

    TestSupport::ScopedMemoryConfig config;
    FakeMainWindow* window;
    NotePane* pane;
};
