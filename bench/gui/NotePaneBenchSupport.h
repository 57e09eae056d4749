// Shared parts of the note pane benchmarks: large Markdown notes as people
// write them, a frame with the real note pane, and the event loop pump.
#pragma once

#include <chrono>
#include <cstddef>
#include <wx/string.h>

class NotePane;
class wxFrame;

namespace NotePaneBench
{
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point from);

// Dispatches the pending GTK events, wx's pending events and one idle round.
void Pump();

// A note of about `megabytes` MB, built once per size.
const wxString& Note(size_t megabytes);

struct PaneWindow
{
    PaneWindow();
    ~PaneWindow();
    PaneWindow(const PaneWindow&) = delete;
    PaneWindow& operator=(const PaneWindow&) = delete;
    wxFrame* frame = nullptr;
    NotePane* pane = nullptr;
};
} // namespace NotePaneBench
