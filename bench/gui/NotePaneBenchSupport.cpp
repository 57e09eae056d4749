/*
 * Builds the fixtures for timing the note pane: generated Markdown text and a shown frame holding
 * a real pane. A fixed-seed generator first makes a vocabulary, then sentences drawn from it, then
 * blocks of Markdown until the asked length is reached. Finished notes stay in a static map, so
 * their cost is paid once per size. The window fixture runs the event pump after showing its frame
 * and again after deleting it.
 */
#include "NotePaneBenchSupport.h"
#include "ui/notepane/NotePane.h"

#include <cstdint>
#include <gtk/gtk.h>
#include <map>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>

namespace NotePaneBench
{
double Since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void Pump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    // ProcessIdle's result is dropped, so a caller that needs all idle work finished must loop on
    // it itself.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// A note as people write them: a vocabulary of a few thousand words (some
// not ASCII), headings, emphasis, code, links, lists, tables and fences.
static wxString LargeNote(size_t bytes)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // they are shifted out before the modulo.
        return (seed >> 8) % n;
    };
    std::vector<wxString> words;
    const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "qui", "zen", "ar", "el"};
    const wxString accented[] = {wxString::FromUTF8("été"), wxString::FromUTF8("Straße"),
                                 wxString::FromUTF8("naïve"), wxString::FromUTF8("日本語"),
                                 wxString::FromUTF8("Ωμέγα")};
    for (int i = 0; i < 4000; ++i)
    {
        wxString word;
        for (uint32_t s = 0, n = 1 + next(4); s < n; ++s)
            word += syllables[next(12)];
        if (i % 50 == 0)
            word += accented[next(5)];
        words.push_back(word);
    }
    auto sentence = [&](int count)
    {
        wxString out;
        for (int i = 0; i < count; ++i)
        {
            const wxString& w = words[next(static_cast<uint32_t>(words.size()))];
            // Four of the twenty draws add markup, so about one word in five is marked up.
            switch (next(20))
            {
            case 0:
                out += "**" + w + "**";
                break;
            case 1:
                out += "*" + w + "*";
                break;
            case 2:
                out += "`" + w + "()`";
                break;
            case 3:
                out += "[" + w + "](https://example.com/" + w + ")";
                break;
            default:
                out += w;
            }
            out += i + 1 < count ? " " : ".";
        }
        return out;
    };
    wxString text;
    // The length counts characters, not UTF-8 bytes, and is tested only between blocks, so the
    // last block may overshoot it.
    for (int block = 0; text.length() < bytes; ++block)
    {
        if (block % 12 == 0)
            text += "## " + sentence(4) + "\n\n";
        else if (block % 12 == 5)
            text += "- " + sentence(8) + "\n- " + sentence(6) + "\n  - " + sentence(5) + "\n\n";
        else if (block % 12 == 8)
            text += "| a | b |\n|---|---|\n| " + sentence(3) + " | " + sentence(4) + " |\n\n";
        else if (block % 24 == 11)
            text += "```\n" + sentence(6) + "\n" + sentence(5) + "\n```\n\n";
        else
            text += sentence(40) + "\n\n";
    }
    return text;
}

const wxString& Note(size_t megabytes)
{
    static std::map<size_t, wxString> notes;
    // Map references survive later insertions, so a returned note stays valid when another size is
    // built.
    wxString& note = notes[megabytes];
    if (note.empty())
        note = LargeNote(megabytes << 20);
    return note;
}

PaneWindow::PaneWindow()
{
    frame = new wxFrame(nullptr, wxID_ANY, "note pane", wxPoint(0, 0), wxSize(900, 700));
    pane = new NotePane(frame);
    pane->SetFontAndColours(wxFont(wxFontInfo(10)), *wxWHITE, *wxBLACK);
    frame->Show();
    for (int i = 0; i < 3; ++i)
        Pump();
}
PaneWindow::~PaneWindow()
{
    // The pane is the frame's child and is destroyed with it.
    delete frame;
    Pump();
}
} // namespace NotePaneBench
