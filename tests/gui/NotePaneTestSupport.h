// A stand-in for the main window around a note pane, and a link opener that
// records instead of launching.
#pragma once

#include "support/TestSupport.h"
#include "ui/notepane/NoteLinkOpener.h"
#include "ui/notepane/NotePane.h"

#include <gtest/gtest.h>
#include <vector>
#include <wx/frame.h>

// Placed where no other window test puts its windows; each test file of the
// note pane takes an area of its own.
class FakeMainWindow : public wxFrame, public NotePaneHost
{
public:
    explicit FakeMainWindow(const wxPoint& position = wxPoint(10, 520), const wxSize& size = wxSize(380, 360))
        : wxFrame(nullptr, wxID_ANY, "note pane", position, size)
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

// A Markdown note of about the given length in bytes, as people write them:
// headings, paragraphs with emphasis, code and links, lists, a table, a quote
// and a fence, each block numbered so that no two are the same.
inline wxString LongMarkdownNote(size_t bytes)
{
    wxString note;
    for (int i = 0; note.length() < bytes; ++i)
    {
        const wxString n = wxString::Format("%d", i);
        note += "## Section " + n + "\n\nWords of block " + n + " with **bold " + n + "**, *italic*, `code " +
                n + "` and [a link](https://example.com/" + n +
                "), then plain words to fill a line or two of the "
                "preview so that it wraps at least once somewhere along the way.\n\n";
        if (i % 4 == 0)
            note += "- item " + n + "\n- item with `code`\n  - nested " + n + "\n\n1. first\n2. second " + n +
                    "\n\n";
        if (i % 8 == 1)
            note += "| a | b " + n + " |\n|---|:-:|\n| " + n + " | **x** |\n\n> quoted " + n +
                    "\n> > nested\n\n```\ncode line " + n + "\n    indented\n```\n\n";
    }
    return note;
}

// A fresh main-window stand-in per test, in memory configuration.
class NotePaneFixture : public ::testing::Test
{
protected:
    explicit NotePaneFixture(const wxPoint& position = wxPoint(10, 520),
                             const wxSize& size = wxSize(380, 360))
        : window(new FakeMainWindow(position, size)), pane(window->pane)
    {
    }
    ~NotePaneFixture() override { window->Destroy(); }

    TestSupport::ScopedMemoryConfig config;
    FakeMainWindow* window;
    NotePane* pane;
};
