// Copying from the Markdown preview on a desktop: a mouse selection, then
// Ctrl+C, the context menu's Copy or Edit › Copy put the text on CLIPBOARD,
// as another program reads it; Ctrl+A in the preview selects the whole page.
#include "gui/MainFrameTestSupport.h"
#include "gui/WindowManagerDisplay.h"
#include "ui/notepane/MarkdownPreview.h"
#include "ui/notepane/NotePane.h"

#include <future>
#include <poll.h>
#include <string>
#include <wx/clipbrd.h>

namespace
{
// CLIPBOARD as UTF-8 text, read by a client of its own while the GUI thread
// keeps answering; empty when nobody owns it.
std::string ReadClipboardFromAnotherClient(const char* selectionName)
{
    // Copied into a string before the thread starts, so the worker does not touch the environment.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // The selection is normally owned by this very process, and its requests are answered from the
    // GUI thread's event loop. Waiting for the reply on that thread would block the answer, so the
    // reading happens on a worker.
    std::future<std::string> reply = std::async(
        std::launch::async,
        [display, name = std::string(selectionName)]
        {
            // A separate connection makes the worker a different client to the X server, so the
            // text has to travel through the selection protocol.
            Display* d = XOpenDisplay(display.c_str());
            if (!d)
                return std::string("(no display)");
            const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            const Atom selection = XInternAtom(d, name.c_str(), False);
            const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
            const Atom property = XInternAtom(d, "QM_TEST_READ", False);
            std::string text;
            if (XGetSelectionOwner(d, selection) != None)
            {
                // The owner writes the converted text into the property on this window and then
                // sends SelectionNotify, which the loop below waits for.
                XConvertSelection(d, selection, utf8, property, window, CurrentTime);
                XFlush(d);
                pollfd fd{ConnectionNumber(d), POLLIN, 0};
                bool answered = false;
                // At most 600 polls of up to 100 ms each, so about a minute. XPending is asked
                // before each poll because events that Xlib has already read into its queue no
                // longer make the socket readable.
                for (int waited = 0; !answered && waited < 600; ++waited)
                {
                    while (!answered && XPending(d) > 0)
                    {
                        XEvent event;
                        XNextEvent(d, &event);
                        if (event.type != SelectionNotify)
                            continue;
                        answered = true;
                        // The owner answered but could not deliver UTF8_STRING. The text stays
                        // empty, as it does without an owner.
                        if (event.xselection.property == None)
                            break;
                        Atom type = None;
                        int format = 0;
                        unsigned long count = 0, after = 0;
                        unsigned char* data = nullptr;
                        // The length is counted in units of 32 bits, so 1 << 20 allows 4 MiB. True
                        // deletes the property once it is read to its end. The item count equals
                        // the number of bytes for data of format 8, which UTF-8 text has.
                        if (XGetWindowProperty(d, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                                               &format, &count, &after, &data) == Success &&
                            data)
                            text.assign(reinterpret_cast<const char*>(data), count);
                        if (data)
                            XFree(data);
                    }
                    if (!answered)
                        poll(&fd, 1, 100);
                }
                // A marker instead of an empty string, so a silent owner can be told from a
                // missing one in a failure message.
                if (!answered)
                    text = "(no answer)";
            }
            XDestroyWindow(d, window);
            XCloseDisplay(d);
            return text;
        });
    // Pumping lets the GUI thread serve the worker's request. The zero wait only asks whether the
    // result is there and never blocks.
    PumpUntil(
        [&reply]
        {
            wxTheApp->ProcessIdle();
            return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        },
        60000);
    // Calling get() after a timeout would block. Even then the future's destructor joins the
    // worker on return, which ends because its own polling is bounded.
    return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready ? reply.get()
                                                                                     : "(no answer)";
}

// Another program takes CLIPBOARD, so that a copy must replace it.
void ClearClipboard()
{
    // Selects CLIPBOARD instead of PRIMARY for the clipboard object that the whole program shares.
    wxTheClipboard->UsePrimarySelection(false);
    if (wxTheClipboard->Open())
    {
        // The clipboard takes ownership of the data object. A copy that does nothing leaves
        // "before" in place, which then differs from the selected text.
        wxTheClipboard->SetData(new wxTextDataObject("before"));
        wxTheClipboard->Close();
    }
}

class PreviewClipboardTest : public MainFrameTest
{
protected:
    // A Markdown note in the preview, the window active on the desktop.
    MarkdownPreview* ShowPreview()
    {
        CreateFrame();
        EXPECT_GT(Door().GetCurrentNoteId(), 0);
        // The note is switched to Markdown before the text is typed and before the preview opens,
        // so the preview has a Markdown note to render.
        wxCommandEvent format(wxEVT_MENU, MainFrame::ID_FORMAT_MARKDOWN);
        m_frame->ProcessWindowEvent(format);
        TypeIntoNote("alphaword betaword gammaword\n\nsecondline");
        m_frame->Move(50, 50);
        m_frame->ShowMainWindow();
        EXPECT_TRUE(PumpUntil([this] { return XTestInput::IsDesktopActive(m_frame); }, 60000))
            << "the window manager did not activate the window";
        NotePane* pane = Door().GetNotePane();
        pane->SetPreviewMode(true);
        Pump(200);
        return pane->GetPreview();
    }

    // Drags across the first line's first word with the mouse.
    void SelectWithTheMouse(MarkdownPreview* preview)
    {
        // XTest moves the pointer in screen coordinates, so the preview's corner is translated
        // first. The drag starts 2 pixels in and 14 down, within the first line of text.
        const wxPoint origin = preview->ClientToScreen(wxPoint(0, 0));
        const wxPoint start = origin + wxPoint(2, 14);
        XTestInput::MovePointer(start.x, start.y);
        Pump(50);
        XTestInput::Button(1, true);
        // Seven positions from 0 to 60 pixels, with events pumped after each, so the preview sees
        // a drag with the button held and not a single jump.
        for (int x = 0; x <= 60; x += 10)
        {
            XTestInput::MovePointer(start.x + x, start.y);
            Pump(30);
        }
        XTestInput::Button(1, false);
        Pump(100);
    }
};
} // namespace

TEST_F(PreviewClipboardTest, CopyReachesTheClipboardAndCtrlASelectsAll)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    MarkdownPreview* preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    preview->SetFocus();
    ASSERT_TRUE(PumpUntil([preview] { return wxWindow::FindFocus() == preview; }, 60000));

    struct Way
    {
        const char* name;
        std::function<void()> copy;
    };
    // The three ways enter at different depths: real key events from the X server, a menu command
    // sent to the frame, and a direct call on the preview.
    const Way ways[] = {
        {"Ctrl+C", [] { XTestInput::Chord({XK_Control_L}, XK_c); }},
        {"Edit > Copy",
         [this]
         {
             wxCommandEvent copy(wxEVT_MENU, wxID_COPY);
             m_frame->ProcessWindowEvent(copy);
         }},
        {"the context menu's Copy",
         [preview]
         {
             // The menu's own handler, as a click on its item runs it.
             wxCommandEvent copy(wxEVT_MENU, wxID_COPY);
             preview->CopySelectedText();
         }},
    };
    for (const Way& way : ways)
    {
        // Repeated for each way, so that text copied by the previous one cannot satisfy the check
        // at the end of the round.
        ClearClipboard();
        SelectWithTheMouse(preview);
        const wxString selected = preview->GetSelectedText();
        ASSERT_FALSE(selected.empty()) << "the drag selected nothing, before " << way.name;
        // Read before the copy, so PRIMARY can only come from the drag itself.
        EXPECT_EQ(wxString::FromUTF8(ReadClipboardFromAnotherClient("PRIMARY")), selected)
            << "the mouse selection is PRIMARY";
        way.copy();
        Pump(100);
        EXPECT_EQ(wxString::FromUTF8(ReadClipboardFromAnotherClient("CLIPBOARD")), selected) << way.name;
    }

    // Ctrl+A with the focus in the preview, then Ctrl+C: the whole page.
    ClearClipboard();
    // The chord goes to whichever window has the keyboard focus, so it is put back on the preview
    // first.
    preview->SetFocus();
    Pump(50);
    XTestInput::Chord({XK_Control_L}, XK_a);
    Pump(100);
    EXPECT_EQ(preview->GetSelectedText(), preview->ToText()) << "Ctrl+A selects the page";
    XTestInput::Chord({XK_Control_L}, XK_c);
    Pump(100);
    const wxString all = wxString::FromUTF8(ReadClipboardFromAnotherClient("CLIPBOARD"));
    // The two words stand in different paragraphs, so a copy of only the first one fails.
    EXPECT_TRUE(all.Contains("alphaword") && all.Contains("secondline")) << all;
}
