// Printing notes: Markdown printouts with their images, plain-text pages, the
// main window's print and preview commands, printed into PDF files.
#include "AppearanceTestSupport.h"
#include "GtkPrintDialogDriver.h"
#include "MainFrameTestSupport.h"
#include "PdfPrintout.h"
#include "PrintedUnderline.h"
#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImages.h"
#include "ui/printing/MarkdownPrintout.h"
#include "ui/printing/NotePrinting.h"
#include "ui/printing/NotePrintout.h"
#include "ui/printing/PrintSteps.h"
#include "ui/printing/UnderlinedTextDC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/infobar.h>
#include <wx/print.h>
#include <wx/prntbase.h>
#include <wx/progdlg.h>
// Xlib's macros last.
#include "WindowManagerDisplay.h"

namespace
{
// Shared by printouts that are compared with each other: they take its point size and face name,
// so a difference in page count or drawing can't come from a different font.
wxFont NoteFont()
{
    return wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
}

// A PNG of one colour.
wxMemoryBuffer Png(int width, int height, unsigned char red)
{
    // Green and blue stay at 40, under the green limit of 90 in CountReddish, so a picture made
    // with red 230 or 240 is counted there while white paper and black text are not.
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 40, 40);
    return MarkdownImages::EncodePng(image);
}

// Red pixels of the page image, a stand-in for "the image was printed".
int CountReddish(const wxImage& image)
{
    // A pixel counts with red over 180 and green under 90. White fails on green (255), black fails
    // on red (0); blue is not looked at.
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += image.GetRed(x, y) > 180 && image.GetGreen(x, y) < 90 ? 1 : 0;
    return count;
}

// Page 1 of a printout as an image: printed into a PDF, rasterised by pdftoppm.
wxImage DrawPage(wxPrintout& printout, const TempDir& dir)
{
    // With -singlefile pdftoppm appends no page number, so the output is page.png, the name loaded
    // below. A job of fewer than one page or a failed pdftoppm gives an invalid image, which
    // callers have to test with IsOk. A second call in the same directory overwrites both files.
    const wxString pdf = dir.File("page.pdf");
    if (PdfPrintout::Print(printout, pdf) < 1 ||
        TestSupport::RunCommand({"pdftoppm", "-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile",
                                 ToFsPath(pdf), ToFsPath(dir.File("page"))}) != 0)
        return wxImage();
    return wxImage(dir.File("page.png"), wxBITMAP_TYPE_PNG);
}

// Watches for the print progress dialog from a GLib timeout, which runs in
// the dialog's own updates; once its progress has reached fromPermille,
// presses its Cancel when asked to: with the pointer through XTest, or as
// the button's click event.
class ProgressDialogWatch
{
public:
    enum class Press
    {
        Never,
        Click,
        Pointer
    };
    // fromPermille is compared with the dialog's value in Step. A test that wants Cancel to arrive
    // during layout passes PrintSteps::ParsePermille; with the default 0 the press comes as soon
    // as a dialog is shown.
    explicit ProgressDialogWatch(Press press = Press::Never, int fromPermille = 0)
        : m_press(press), m_from(fromPermille)
    {
        // GLib holds the raw this pointer from here on. The object must therefore stay at its
        // address until the destructor removes the source, which is why copying is deleted.
        m_source = g_timeout_add(2, &ProgressDialogWatch::Tick, this);
    }
    ~ProgressDialogWatch() { g_source_remove(m_source); }
    ProgressDialogWatch(const ProgressDialogWatch&) = delete;
    ProgressDialogWatch& operator=(const ProgressDialogWatch&) = delete;

    bool Seen() const { return m_seen; }
    bool Pressed() const { return m_pressed; }

private:
    static gboolean Tick(gpointer data)
    {
        static_cast<ProgressDialogWatch*>(data)->Step();
        // Keeps the source alive until the destructor; a source that ended by itself would leave
        // m_source as a stale id for g_source_remove.
        return G_SOURCE_CONTINUE;
    }

    // Handles at most one shown progress dialog per tick. Each condition that isn't met yet simply
    // returns, and the next tick, about 2 ms later, tries again.
    void Step()
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* dialog = dynamic_cast<wxProgressDialog*>(window);
            if (!dialog || !dialog->IsShown())
                continue;
            // Noted before the press conditions are tested, so a watch with Press::Never still
            // reports that a dialog appeared.
            m_seen = true;
            wxWindow* button = dialog->FindWindow(wxID_CANCEL);
            if (m_press == Press::Never || m_pressed || !button || dialog->GetValue() < m_from)
                return;
            if (m_press == Press::Click)
            {
                // The event is handed straight to the button, so this way needs neither a window
                // on the screen nor the pointer. GLib doesn't dispatch a source again while its
                // callback is running, so an event loop inside the handler can't cause a second
                // press.
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(button);
                button->ProcessWindowEvent(click);
                m_pressed = true;
                return;
            }
            // The pointer acts on whatever the X server shows at that place, so the press waits
            // until dialog and button are really on the screen. m_pressed stays false and the next
            // tick tries again.
            if (!XTestInput::IsOnScreen(dialog) || !button->IsShownOnScreen())
                return;
            // Screen coordinates, aimed at the middle of the button: x 100 with width 80 gives
            // 140.
            const wxRect rect = button->GetScreenRect();
            XTestInput::MovePointer(rect.x + rect.width / 2, rect.y + rect.height / 2);
            XTestInput::Button(1, true);
            XTestInput::Button(1, false);
            m_pressed = true;
            return;
        }
    }

    Press m_press;
    // Lowest dialog value, in thousandths, at which Cancel may be pressed.
    int m_from;
    guint m_source = 0;
    bool m_seen = false;
    bool m_pressed = false;
};
} // namespace

TEST(NotePrinting, PlainTextPagesShowTheTextLiterallyWithItsLineBreaks)
{
    // The fourth case guards the order of escaping: text that already looks like an entity must
    // have its ampersand escaped, so "&lt;" becomes "&amp;lt;" and is shown as typed. The empty
    // note still yields a whole page with an empty body.
    const struct
    {
        const char* text;
        const char* body;
    } cases[] = {
        {"", ""},
        {"a < b > c & d", "a &lt; b &gt; c &amp; d"},
        {"<b>bold?</b>\nnext", "&lt;b&gt;bold?&lt;/b&gt;<br>next"},
        {"&lt;", "&amp;lt;"},
        {"two\n\nlines", "two<br><br>lines"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainTextToHtml(wxString::FromUTF8(c.text)),
                  "<html><head><title></title></head><body>" + wxString::FromUTF8(c.body) + "</body></html>")
            << c.text;
}

// A page of a paginated printout drawn alone on a context of its own, as the
// preview draws the page it shows.
wxImage PageAlone(wxPrintout& printout, int page)
{
    // The size is fixed so that images of two printouts can be compared byte by byte. The printout
    // must have been paginated before, here by an earlier PdfPrintout::Print, since only the
    // drawing is repeated.
    wxBitmap bitmap(620, 877);
    {
        // The inner scope ends the DC before the bitmap is converted; a bitmap should not be read
        // while it is still selected into a memory DC.
        wxMemoryDC dc(bitmap);
        // A new bitmap has undefined contents, so without the clearing two equal pages could
        // differ in their background.
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout.SetDC(&dc);
        printout.OnPrintPage(page);
        // The printout outlives this DC, so its pointer is taken back before the DC goes.
        printout.SetDC(nullptr);
    }
    return bitmap.ConvertToImage();
}

bool SameImage(const wxImage& a, const wxImage& b)
{
    // The size is compared before the bytes, so std::equal can't read past the end of b. Three
    // bytes per pixel are compared without tolerance: 620 by 877 pixels make 1,631,220 bytes.
    // Invalid images are never equal, not even to each other.
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// The framework's printout of a page, measured and drawn as ours are.
class FrameworkPrintout : public wxHtmlPrintout
{
public:
    FrameworkPrintout() : wxHtmlPrintout("Framework") {}
    void OnPreparePrinting() override
    {
        // Has to come before the base call, which measures and paginates the text with the
        // settings in force at that moment.
        NotePrintout::MatchThePrinter(*this);
        wxHtmlPrintout::OnPreparePrinting();
    }
    bool OnPrintPage(int page) override
    {
        // Repeated for drawing because the DC can be another one than at pagination, as when
        // PageAlone draws page 9 on a bitmap after the PDF job.
        NotePrintout::MatchThePrinter(*this);
        wxDC* printer = GetDC();
        std::unique_ptr<wxDC> pageDC = printer ? UnderlinedTextDC::For(*printer) : nullptr;
        if (!pageDC)
            return wxHtmlPrintout::OnPrintPage(page);
        // The base class draws on whatever GetDC returns, so the wrapper is swapped in for this
        // one page. The printer's DC is put back before returning, because pageDC is destroyed at
        // the end of this method and the printout would keep a dangling pointer. The result is
        // held in a variable to allow that order.
        SetDC(pageDC.get());
        const bool printed = wxHtmlPrintout::OnPrintPage(page);
        SetDC(printer);
        return printed;
    }
};

// Long pages, plain and Markdown, parsed, laid out and paginated in steps
// behind a progress dialog: the pages and their text are the framework's own
// pagination of the page; Cancel in the dialog after parsing leaves no pages.
TEST(NotePrinting, ALongPagePaginatesInStepsAsTheFrameworkWouldWithProgressAndCancel)
{
    TempDir dir;
    wxString text, markdown;
    for (int i = 0; i < 8000; ++i)
        text += wxString::Format("Line %d of a long note that needs many pages\n", i);
    for (int i = 0; i < 1200; ++i)
        markdown += wxString::Format(
            "## Part %d\n\nSome *text* with `code` and a [link](https://example.invalid/%d) that wraps "
            "over more than one line of the page, as paragraphs do when they go on.\n\n- one\n- two\n  - "
            "nested %d\n\n| a | b |\n|---|---|\n| cell %d | cell |\n\n```\ncode line %d\nmore\n```\n\n",
            i, i, i, i, i);
    wxString markdownPage;
    const MarkdownHtml::PageColours colours{*wxWHITE, wxColour(90, 20, 120), *wxBLUE, *wxRED};
    ASSERT_TRUE(MarkdownHtml::RenderPage(markdown, colours, markdownPage));
    NotePrinting printing("Note", nullptr);
    // Both printouts take their margins from this one setup; other margins would wrap lines
    // differently and make the page counts incomparable.
    const wxPageSetupDialogData& setup = *printing.GetPageSetupData();

    for (const wxString& page : {PlainTextToHtml(text), markdownPage})
    {
        // The reference for this page: its page count and extracted text are what the stepped
        // printout must reproduce.
        FrameworkPrintout whole;
        whole.SetStandardFonts(NoteFont().GetPointSize(), NoteFont().GetFaceName(), "Monospace");
        whole.SetMargins(setup);
        whole.SetHtmlText(page, wxEmptyString, true);
        const int wholePages = PdfPrintout::Print(whole, dir.File("whole.pdf"));
        // More than ten pages ensures that page 9, drawn alone below, exists, and that pagination
        // has enough work to show progress.
        ASSERT_GT(wholePages, 10);
        const std::string wholeText = PdfPrintout::Text(dir.File("whole.pdf"));

        // The uncancelled run comes first and is compared with the reference; the second run
        // cancels a printout of its own, so no state of the finished one is carried over.
        for (const bool cancel : {false, true})
        {
            NotePrintout stepped("Stepped");
            stepped.SetStandardFonts(NoteFont().GetPointSize(), NoteFont().GetFaceName(), "Monospace");
            stepped.SetMargins(setup);
            stepped.SetSteppedHtml(page);
            // Lives for this one print job. The threshold holds the click back until the dialog's
            // value reaches the end of parsing, so Cancel hits layout or pagination.
            ProgressDialogWatch watch(cancel ? ProgressDialogWatch::Press::Click
                                             : ProgressDialogWatch::Press::Never,
                                      PrintSteps::ParsePermille);
            const int pages = PdfPrintout::Print(stepped, dir.File("stepped.pdf"));
            EXPECT_TRUE(watch.Seen()) << "no progress dialog";
            if (cancel)
            {
                EXPECT_TRUE(watch.Pressed()) << "no Cancel after parsing";
                EXPECT_TRUE(stepped.Cancelled());
                // Less than one rather than exactly zero, so a negative result of Print counts as
                // no pages too.
                EXPECT_LT(pages, 1) << "a cancelled job printed pages";
            }
            else
            {
                EXPECT_EQ(pages, wholePages);
                EXPECT_EQ(PdfPrintout::Text(dir.File("stepped.pdf")), wholeText) << "pages differ";
                // A page far down, drawn with the font and colours set above it.
                EXPECT_TRUE(SameImage(PageAlone(stepped, 9), PageAlone(whole, 9)))
                    << "page 9 looks different";
            }
        }
    }
}

TEST(NotePrinting, AMarkdownPrintoutPrintsItsTextAndStoredImagesIntoAPdf)
{
    TempDir dir;
    NotePrinting printing("Quillmark: Print note", nullptr);
    const wxString id = MarkdownImages::NewImageId();
    // Red 230 with a size of 60 by 40. The content matters little here, since this test recognises
    // the image by the absence of its label in the extracted text.
    const wxMemoryBuffer png = Png(60, 40, 230);
    wxString markdown = "# Shopping list\n\nBuy *fresh* bread and `milk`.\n\n" +
                        MarkdownImages::MakeImageMarkdown(id, "picture") +
                        "\n\n| col | umn |\n|---|---|\n| "
                        "cell one | cell two |\n";
    for (int i = 0; i < 120; ++i)
        markdown += wxString::Format("\nParagraph number %d of a long note.\n", i);
    // Counts the calls of the image lookup. It is checked right after the printout is made, before
    // a page is printed, so the one call must have happened while the HTML was prepared.
    int asked = 0;
    std::unique_ptr<wxHtmlPrintout> printout = printing.MakeMarkdownPrintout(
        markdown,
        [&](const wxString& wanted)
        {
            ++asked;
            // An id other than the stored one gets an empty buffer, so a mangled id would show up
            // as a missing image.
            return wanted == id ? png : wxMemoryBuffer();
        },
        {}, NoteFont());
    ASSERT_TRUE(printout);
    EXPECT_EQ(asked, 1) << "images are registered once, before printing";

    const wxString pdf = dir.File("note.pdf");
    const int pages = PdfPrintout::Print(*printout, pdf);
    EXPECT_GE(pages, 2) << "a long note is paginated";
    const std::string text = PdfPrintout::Text(pdf);
    // The first and the last of the 120 paragraphs are looked for, so text lost at either end of
    // the pagination is noticed. The trailing space ends the number, which keeps a shorter number
    // from matching the start of a longer one.
    for (const char* expected : {"Shopping list", "fresh", "milk", "cell one", "cell two",
                                 "Paragraph number 0 ", "Paragraph number 119 "})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing in:\n"
                                                          << text.substr(0, 600);
    // The label "picture" is part of the Markdown for the image; finding it in the PDF text would
    // mean that words were printed in place of the picture.
    EXPECT_EQ(text.find("picture"), std::string::npos) << "the stored image printed as its label";
    EXPECT_EQ(text.find("**"), std::string::npos);
}

TEST(NotePrinting, PrintoutsOfUnusablePagesOrUnparsableTextHaveNoPages)
{
    NotePrinting printing("Quillmark: Print note", nullptr);
    std::unique_ptr<wxHtmlPrintout> printout = printing.MakeMarkdownPrintout("text", {}, {}, NoteFont());
    ASSERT_TRUE(printout);
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    // Sets by hand what a printing framework would set before it calls OnPreparePrinting: the DC,
    // the page size in pixels and millimetres, and the two resolutions.
    printout->SetDC(&dc);
    printout->SetPageSizePixels(100, 100);
    printout->SetPageSizeMM(0, 0); // unusable
    printout->SetPPIPrinter(72, 72);
    printout->SetPPIScreen(96, 96);
    printout->OnPreparePrinting();
    // Started at -1 so that the zeros expected below must have been written by GetPageInfo and
    // can't be left over from the initialisation.
    int minPage = -1, maxPage = -1, from = -1, to = -1;
    printout->GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 0);
    EXPECT_EQ(maxPage, 0);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    // The DC was declared after the printout and is therefore destroyed before it; the printout
    // must not hold the pointer then.
    printout->SetDC(nullptr);
}

// The main window's commands with a printing hook in place of the printer
// and the preview window.
class PrintCommandsTest : public MainFrameTest
{
protected:
    void TearDown() override
    {
        // The hook is global to the process. Clearing it here keeps it from reaching the next
        // test, whatever way this one ended.
        NotePrinting::SetPrintoutHook(nullptr);
        MainFrameTest::TearDown();
    }

    // Runs the command and prints what it hands over into a PDF: its text.
    std::string RunCommand(int id, int* previewPages = nullptr)
    {
        // Returned unchanged when the hook isn't called, when the job has no pages and when the
        // command is a preview, whose results go to previewPages and m_previewPage instead.
        std::string text = "(nothing printed)";
        // The hook captures locals of this call by reference, so it may be installed only while
        // the command runs and is removed again before returning. A second printout marks a
        // preview; a print job hands over just the first.
        NotePrinting::SetPrintoutHook(
            [&](wxHtmlPrintout* first, wxHtmlPrintout* second)
            {
                if (second)
                {
                    // The preview window's pair, shown in a preview frame that owns them.
                    wxPrintDialogData data;
                    auto* preview = new wxPrintPreview(first, second, &data);
                    auto* frame =
                        new wxPreviewFrame(preview, nullptr, "Preview", wxPoint(4000, 0), wxSize(500, 700));
                    frame->InitializeWithModality(wxPreviewFrame_NonModal);
                    // Rendering page 1 makes the preview paginate, so the page count is read after
                    // it.
                    if (preview->IsOk() && preview->RenderPage(1))
                    {
                        if (previewPages)
                            *previewPages = preview->GetMaxPage();
                        // Must come before the frame is closed, because closing it ends the life
                        // of the printouts it owns. If rendering failed, m_previewPage stays as it
                        // was and a test that needs it checks IsOk.
                        m_previewPage = DrawPage(*first, m_dir);
                    }
                    frame->Close(true);
                    return;
                }
                const wxString pdf = m_dir.File("printed.pdf");
                if (PdfPrintout::Print(*first, pdf) > 0)
                    text = PdfPrintout::Text(pdf);
            });
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
        NotePrinting::SetPrintoutHook(nullptr);
        return text;
    }

    // Writes through a database connection of its own, which ends with the function. The type is 1
    // for a plain note and 2 for a Markdown note. A database that can't be opened gives 0, so
    // callers assert a positive id.
    int AddNote(const wxString& name, const wxString& text, int type, const MarkdownImageMap& images = {})
    {
        MyDataProvider store;
        if (store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, true, true) != OpenConnectionOk)
            return 0;
        return store.AddNote(0, -1, name, text, type, images);
    }

    // The window started on a new note of its own.
    void StartOnNewNote(const wxString& name, const wxString& text, int type)
    {
        // The order counts: the note must be in the database and its id in the configuration
        // before the frame is created, since the frame picks its first note while starting.
        const int id = AddNote(name, text, type);
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_GT(id, 0);
        m_config->Write("/Options/LastSelectedNote", id);
        CreateFrame();
        ASSERT_EQ(Door().GetCurrentNoteId(), id);
    }

    // Reads through a fresh connection, so the result is what has been stored and not what the
    // pane still holds. A failure comes back as a text, which makes a comparison fail with a
    // readable message.
    wxString StoredNoteTextOf(int id)
    {
        MyDataProvider store;
        wxString text;
        int pos = 0;
        if (store.OpenDatabase(GetAppContext().databasePath, wxEmptyString, false, true) !=
                OpenConnectionOk ||
            !store.LoadNote(id, text, pos))
            return "(no note)";
        return text;
    }

    wxImage m_previewPage;
};

TEST_F(PrintCommandsTest, APlainNotePrintsLiterallyAndNothingPrintsWithoutANote)
{
    const int id = AddNote("Plain", "Dear <b>reader</b>\nsecond line", 1);
    ASSERT_GT(id, 0);
    m_config->Write("/Options/LastSelectedNote", id);
    CreateFrame();
    ASSERT_EQ(Door().GetCurrentNoteId(), id);
    const std::string text = RunCommand(wxID_PRINT);
    EXPECT_NE(text.find("Dear <b>reader</b>"), std::string::npos) << text;
    EXPECT_NE(text.find("second line"), std::string::npos) << text;
    // PDF text extraction would join the two lines with a space if the break were dropped, so that
    // joined form must not occur.
    EXPECT_EQ(text.find("reader</b> second"), std::string::npos) << "the line break is lost: " << text;

    // Changes the editor alone. The next print therefore shows whether the command takes the
    // pane's text, and the database read after it whether the text was saved on the way.
    Door().GetNotePane()->GetEditor()->SetText("typed, not yet saved");
    EXPECT_NE(RunCommand(wxID_PRINT).find("typed, not yet saved"), std::string::npos)
        << "the pane's text is printed";
    EXPECT_EQ(StoredNoteTextOf(id), "typed, not yet saved") << "printing saves the note first";

    // Leaves the window without a current note; the print command must then end without handing a
    // printout to the hook.
    Door().GetNotesTree()->UnselectAll();
    Door().ClearNotesView();
    EXPECT_EQ(RunCommand(wxID_PRINT), "(nothing printed)");
    EXPECT_EQ(RunCommand(wxID_PREVIEW), "(nothing printed)");
}

TEST_F(PrintCommandsTest, APreviewOfAMarkdownNoteRendersItsPagesWithAnUnsavedImage)
{
    ASSERT_NO_FATAL_FAILURE(StartOnNewNote("Markdown", "# Title\n\nSome *Markdown* text.\n", 2));
    NotePane* pane = Door().GetNotePane();
    ASSERT_TRUE(pane->IsMarkdown());
    // A pasted image lives only in the pane until the note is saved.
    pane->SetPreviewMode(false);
    ASSERT_TRUE(pane->CanEdit());
    pane->GetEditor()->DocumentEnd();
    ASSERT_TRUE(pane->InsertImage(Png(300, 200, 240), "red"));

    int pages = 0;
    // The returned text says nothing for a preview; the page count and m_previewPage are what this
    // call is made for.
    RunCommand(wxID_PREVIEW, &pages);
    EXPECT_GE(pages, 1);
    ASSERT_TRUE(m_previewPage.IsOk());
    // The page is rasterised at 40 dpi, so the 300 by 200 picture arrives scaled. More than 100
    // reddish pixels tell it from a page without a picture, whose black text on white gives none.
    EXPECT_GT(CountReddish(m_previewPage), 100) << "the pending image is not on the page";

    const std::string text = RunCommand(wxID_PRINT);
    EXPECT_NE(text.find("Title"), std::string::npos) << text;
    EXPECT_NE(text.find("Markdown text."), std::string::npos) << text;
}

// The preview window the preview command opened: its page count once it
// has shown more than one page, or after a minute; the window is closed. -1
// without one.
int PagesOfOpenPreview()
{
    // Searched from the end because new top-level windows are appended there. A closed frame can
    // stay in the list until it is deleted, hence the test for IsBeingDeleted.
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
    {
        auto* frame = dynamic_cast<wxPreviewFrame*>(node->GetData());
        if (!frame || frame->IsBeingDeleted())
            continue;
        wxPrintPreviewBase* preview = nullptr;
        for (wxWindow* child : frame->GetChildren())
            if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child))
                preview = bar->GetPrintPreview();
        int pages = -1;
        if (preview)
            PumpUntil(
                [&]
                {
                    // Idle events are processed by hand in each poll, so work that the preview
                    // leaves to idle time goes on while waiting.
                    wxTheApp->ProcessIdle();
                    pages = preview->GetMaxPage();
                    // A count of 1 may be just the state before pagination has finished, so it
                    // isn't accepted early: a preview that really has one page is returned only
                    // after the full minute.
                    return pages > 1;
                },
                60000);
        frame->Close(true);
        return pages;
    }
    return -1;
}

// The first preview of a run paginates as the printer will, and so do the
// previews after a job; long notes, where a small difference adds up.
TEST_F(PrintCommandsTest, EveryJobOffersAllPagesAndPrintsThePagesOfThePreview)
{
    wxString plain, markdown;
    for (int i = 0; i < 2000; ++i)
    {
        plain += wxString::Format("Line %d of a long note\n", i);
        markdown += wxString::Format("Line %d with [a link](https://example.invalid/%d) in it\n\n", i, i);
    }
    const int plainId = AddNote("Plain", plain, 1);
    const int markdownId = AddNote("Markdown", markdown, 2);
    ASSERT_GT(plainId, 0);
    ASSERT_GT(markdownId, 0);
    m_config->Write("/Options/LastSelectedNote", markdownId);
    CreateFrame();
    GtkPrintDialogDriver driver;
    // Every job prints into one file, removed after each: the dialog keeps
    // the file of the last job and would ask to replace it.
    const std::string pdf = ToFsPath(m_dir.File("job.pdf"));
    driver.PrintInto(pdf);
    int job = 0;
    for (const int id : {markdownId, plainId})
    {
        // The frame opens on the Markdown note, so the first round needs no selection; the second
        // one switches to the plain note through the tree.
        if (Door().GetCurrentNoteId() != id)
            Door().GetNotesTree()->SelectItem(Door().GetNotesTree()->FindItemByID(id));
        Pump(100);
        ASSERT_EQ(Door().GetCurrentNoteId(), id);
        wxCommandEvent preview(wxEVT_MENU, wxID_PREVIEW);
        m_frame->ProcessWindowEvent(preview);
        const int previewPages = PagesOfOpenPreview();
        // At least two pages are needed to tell a finished count from the 1 that
        // PagesOfOpenPreview returns when its wait runs out.
        ASSERT_GE(previewPages, 2) << "no preview of note " << id;
        // Two jobs in a row: the second one starts as the first did.
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            // Counts across both notes because the driver's count of answered dialogs goes on as
            // well: jobs 1 and 2 print the Markdown note, 3 and 4 the plain one.
            ++job;
            wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
            m_frame->ProcessWindowEvent(print);
            ASSERT_EQ(driver.Answered(), job) << "no print dialog";
            // A page range left over from the preview or the job before would show up here as
            // something other than all pages.
            EXPECT_EQ(driver.OfferedPages(), GTK_PRINT_PAGES_ALL)
                << "job " << job << " offered the pages " << driver.OfferedRanges();
            // The file is polled because it needn't be complete when the command returns; the page
            // count turns positive once it can be read.
            int pages = -1;
            PumpUntil(
                [&]
                {
                    wxTheApp->ProcessIdle();
                    pages = PdfPageCount(pdf);
                    return pages > 0;
                },
                60000);
            EXPECT_EQ(pages, previewPages) << "job " << job << " of note " << id;
            ASSERT_EQ(std::remove(pdf.c_str()), 0) << "job " << job << " printed no file";
        }
    }
}

// A live preview window of the preview command.
wxPreviewFrame* OpenPreview()
{
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(node->GetData()); frame && !frame->IsBeingDeleted())
            return frame;
    return nullptr;
}

// The preview of a long note is prepared behind a progress dialog; Cancel in
// it, pressed with the pointer while the page is laid out and paginated, ends
// without a preview window and leaves the main window usable.
TEST_F(PrintCommandsTest, ALongNotePreviewShowsProgressAndCancelEndsWithoutAPreview)
{
    QM_RUN_UNDER_WINDOW_MANAGER();
    wxString plain;
    // Much longer than the note of the other cancel test, so that the layout is still going on
    // when a press through the X server arrives.
    for (int i = 0; i < 60000; ++i)
        plain += wxString::Format("Line %d of a long note that needs many pages\n", i);
    ASSERT_NO_FATAL_FAILURE(StartOnNewNote("Long", plain, 1));
    m_frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return XTestInput::IsOnScreen(m_frame); }));

    for (const bool cancel : {false, true})
    {
        // Each round has its own watch, so the dialog seen in the first can't satisfy the checks
        // of the second.
        ProgressDialogWatch watch(cancel ? ProgressDialogWatch::Press::Pointer
                                         : ProgressDialogWatch::Press::Never,
                                  PrintSteps::ParsePermille);
        wxCommandEvent preview(wxEVT_MENU, wxID_PREVIEW);
        m_frame->ProcessWindowEvent(preview);
        if (!cancel)
        {
            // This also closes the preview, so the second round starts without one and any preview
            // found there belongs to the cancelled command.
            EXPECT_GT(PagesOfOpenPreview(), 10);
            EXPECT_TRUE(watch.Seen()) << "no progress dialog";
            continue;
        }
        // Both conditions are needed: before the press there may be no preview window simply
        // because the work is still under way.
        const bool gone = PumpUntil(
            [&]
            {
                wxTheApp->ProcessIdle();
                return watch.Pressed() && !OpenPreview();
            },
            60000);
        EXPECT_TRUE(watch.Pressed()) << "Cancel was not pressed while laying out";
        EXPECT_TRUE(gone) << "a preview window is open after Cancel";
        // A progress dialog can disable the other windows while it is shown; they must be usable
        // again after Cancel.
        EXPECT_TRUE(m_frame->IsEnabled());
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_FALSE(dynamic_cast<wxProgressDialog*>(window) && window->IsShown())
                << "the progress dialog is still shown";
        // Reached with a frame only when the expectation above failed; closing it keeps the window
        // out of the tests that follow.
        if (wxPreviewFrame* frame = OpenPreview())
            frame->Close(true);
    }
}

// Cancel while a real print job paginates ends the job: no pages, no file,
// and no complaint of the printing framework about a job without pages.
TEST_F(PrintCommandsTest, CancelWhileAPrintJobPaginatesEndsTheJob)
{
    wxString plain;
    for (int i = 0; i < 12000; ++i)
        plain += wxString::Format("Line %d of a long note that needs many pages\n", i);
    ASSERT_NO_FATAL_FAILURE(StartOnNewNote("Long", plain, 1));

    // wxAssertHandler_t is a plain function pointer, so the lambda can't capture and needs a
    // static counter. As a static outlives the test, it is set to zero for each run.
    static int asserts = 0;
    asserts = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++asserts; });
    GtkPrintDialogDriver driver;
    const std::string pdf = ToFsPath(m_dir.File("cancelled.pdf"));
    driver.PrintInto(pdf);
    ProgressDialogWatch watch(ProgressDialogWatch::Press::Click, PrintSteps::ParsePermille);
    wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
    m_frame->ProcessWindowEvent(print);
    // Put back before the first ASSERT, because a failing ASSERT returns from the test and would
    // leave the counting handler installed for the whole process.
    wxSetAssertHandler(previous);
    ASSERT_EQ(driver.Answered(), 1) << "no print dialog";
    EXPECT_TRUE(watch.Pressed()) << "Cancel was not pressed while laying out";
    EXPECT_EQ(asserts, 0) << "the printing framework was handed a job without pages";
    EXPECT_LT(PdfPageCount(pdf), 1) << "a cancelled job printed pages";
    EXPECT_TRUE(m_frame->IsEnabled());
}

// Printed links are underlined as on the screen: a bar thinner than the
// letters' strokes just below the words, clear of the next line.
TEST_F(PrintCommandsTest, PrintedLinksHaveTheUnderlineOfTheirFont)
{
    // The two spaces at the end of a line are a Markdown hard break, so the six lines stand
    // directly below each other and an underline placed too low would run into the next one.
    wxString markdown;
    for (int i = 0; i < 6; ++i)
        markdown += "Line with [a link](https://example.invalid/) in it  \n";
    ASSERT_NO_FATAL_FAILURE(StartOnNewNote("Links", markdown, 2));
    GtkPrintDialogDriver driver;
    const std::string pdf = ToFsPath(m_dir.File("links.pdf"));
    driver.PrintInto(pdf);
    wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
    m_frame->ProcessWindowEvent(print);
    ASSERT_EQ(driver.Answered(), 1) << "no print dialog";
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            wxTheApp->ProcessIdle();
            return PdfPageCount(pdf) > 0;
        },
        60000))
        << "nothing printed";
    // At 300 dpi a point is a little over four pixels, enough to measure the thickness and
    // distance of a thin bar; at the 40 dpi of DrawPage it would be about half a pixel.
    ASSERT_EQ(TestSupport::RunCommand({"pdftoppm", "-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile",
                                       pdf, ToFsPath(m_dir.File("links"))}),
              0);
    const wxImage page(m_dir.File("links.png"), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(page.IsOk());

    const PrintedUnderline::Underline u = PrintedUnderline::FindUnderline(page);
    // The fields are checked in turn, since a negative position means that this part wasn't found
    // and the final comparison would have nothing to measure.
    ASSERT_GE(u.top, 0) << "no underline";
    ASSERT_GE(u.baseline, 0) << "no words over the underline";
    ASSERT_GT(u.stem, 0);
    PrintedUnderline::ExpectTheFontsUnderline(u);
}

namespace
{
// The white page the preview canvas shows at its centre, without its frame.
wxImage PageOnCanvas(const wxImage& canvas)
{
    // Pure white only. The grey around the page or its frame ends the walks below.
    const auto white = [&canvas](int x, int y)
    { return canvas.GetRed(x, y) == 255 && canvas.GetGreen(x, y) == 255 && canvas.GetBlue(x, y) == 255; };
    const int cx = canvas.GetWidth() / 2, cy = canvas.GetHeight() / 2;
    if (!canvas.IsOk() || !white(cx, cy))
        return wxImage();
    // Walks along the middle row, so that row must be free of text: a letter there would be taken
    // for the page's edge. The six short lines of the note stand at the top of the page.
    int left = cx, right = cx;
    while (left > 0 && white(left - 1, cy))
        --left;
    while (right + 1 < canvas.GetWidth() && white(right + 1, cy))
        ++right;
    int top = cy, bottom = cy;
    // Up and down in the left margin, clear of the text.
    while (top > 0 && white(left, top - 1))
        --top;
    while (bottom + 1 < canvas.GetHeight() && white(left, bottom + 1))
        ++bottom;
    // Both edges belong to the page, hence the + 1: left 10 and right 109 give a width of 100.
    return canvas.GetSubImage(wxRect(left, top, right - left + 1, bottom - top + 1));
}

// The box around the page's ink.
wxRect InkOnPage(const wxImage& page)
{
    // Starts empty, and the union of an empty rectangle with a pixel is that pixel, so the box
    // doesn't grow from the origin. A page without ink gives an empty box. The darkest channel
    // decides, so coloured links count as ink too: pure blue has a minimum of 0.
    wxRect box;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if (std::min({page.GetRed(x, y), page.GetGreen(x, y), page.GetBlue(x, y)}) < 160)
                box.Union(wxRect(x, y, 1, 1));
    return box;
}
} // namespace

// The preview window draws links as the page does, at small and large
// zooms: a thin bar just below the words, clear of the next line.
TEST_F(PrintCommandsTest, PreviewedLinksHaveTheUnderlineOfTheirFont)
{
    wxString markdown;
    for (int i = 0; i < 6; ++i)
        markdown += "Line with [a link to a page far away](https://example.invalid/) in it  \n";
    ASSERT_NO_FATAL_FAILURE(StartOnNewNote("Links", markdown, 2));
    wxCommandEvent command(wxEVT_MENU, wxID_PREVIEW);
    m_frame->ProcessWindowEvent(command);
    wxPreviewFrame* frame = OpenPreview();
    ASSERT_TRUE(frame) << "no preview window";
    wxPreviewControlBar* bar = nullptr;
    wxPreviewCanvas* canvas = nullptr;
    for (wxWindow* child : frame->GetChildren())
    {
        if (auto* found = dynamic_cast<wxPreviewControlBar*>(child))
            bar = found;
        if (auto* found = dynamic_cast<wxPreviewCanvas*>(child))
            canvas = found;
    }
    wxChoice* zoom = nullptr;
    for (wxWindow* child : bar ? bar->GetChildren() : wxWindowList())
        if (auto* found = dynamic_cast<wxChoice*>(child))
            zoom = found;
    // Closed before the assertion below, which would otherwise leave the test with the window
    // still open.
    if (!canvas || !zoom)
        frame->Close(true);
    ASSERT_TRUE(canvas && zoom) << "no canvas or zoom choice";
    // On the screen, where its pixels can be read back.
    frame->SetSize(0, 0, 1000, 900);
    // The canvas as painted anew: two captures in a row agree, differ from
    // the last one painted and show the page.
    const auto same = [](const wxImage& a, const wxImage& b)
    {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
    };
    // shown is the latest capture, last the one that ended the previous wait. Both start invalid,
    // and same treats invalid images as different, so the first wait can't be satisfied by a
    // single capture.
    wxImage shown, last;
    // Waits for a finished drawing without a signal for it. Say the canvas shows A and is then
    // zoomed: captures A, A are refused because they equal last, a half-drawn B differs from the
    // one before, and C, C is accepted if it holds a page and done agrees. When done returns false
    // the polling goes on.
    const auto painted = [&](const std::function<bool(const wxImage&)>& done)
    {
        const bool ok = Eventually(
            [&]
            {
                const wxImage before = shown;
                shown = AppearanceTest::CaptureScreen(
                    wxRect(canvas->ClientToScreen(wxPoint(0, 0)), canvas->GetClientSize()));
                if (!same(before, shown) || same(shown, last))
                    return false;
                const wxImage page = PageOnCanvas(shown);
                return page.IsOk() && done(page);
            });
        // Updated after a failed wait too, so the next zoom is still compared with what was on the
        // screen most recently.
        last = shown;
        return ok;
    };
    // The page as the window first shows it, at the zoom it opens with.
    const int opening = bar->GetPrintPreview()->GetZoom();
    wxImage first;
    ASSERT_TRUE(painted(
        [&](const wxImage& page)
        {
            first = page;
            return true;
        }))
        << "no page on the canvas";
    // The opening zoom comes last, after three others, so that its page has to be drawn anew and
    // can be compared with the first one.
    for (const int percent : {30, 50, 150, opening})
    {
        SCOPED_TRACE(std::to_string(percent) + " %");
        // Sets the choice only; the preview changes its zoom when the choice event, sent by hand
        // below, is handled.
        bar->SetZoomControl(percent);
        wxCommandEvent choose(wxEVT_CHOICE, zoom->GetId());
        choose.SetEventObject(zoom);
        zoom->ProcessWindowEvent(choose);
        EXPECT_EQ(bar->GetPrintPreview()->GetZoom(), percent);
        if (percent == opening)
        {
            // Drawn again, the page's text has the size and place it had.
            wxImage again;
            EXPECT_TRUE(painted(
                [&](const wxImage& page)
                {
                    again = page;
                    return true;
                }))
                << "the page was not drawn again";
            // The boxes around the text are compared and not the pixels. Two pixels of tolerance
            // allow for small differences in rounding, while a changed font size or margin would
            // exceed them.
            const wxRect before = InkOnPage(first), after = InkOnPage(again);
            EXPECT_FALSE(after.IsEmpty()) << "no text on the page";
            EXPECT_EQ(first.GetSize(), again.GetSize());
            EXPECT_NEAR(before.x, after.x, 2);
            EXPECT_NEAR(before.y, after.y, 2);
            EXPECT_NEAR(before.width, after.width, 2);
            EXPECT_NEAR(before.height, after.height, 2);
            continue;
        }
        // The same set of ink limits must serve for finding the line and for judging it. Below 100
        // % thin strokes are smoothed into paler pixels, so another set is used there.
        const PrintedUnderline::Inks inks =
            percent < 100 ? PrintedUnderline::FaintInks() : PrintedUnderline::Inks();
        PrintedUnderline::Underline u;
        const bool found = painted(
            [&](const wxImage& onCanvas)
            {
                u = PrintedUnderline::FindUnderline(onCanvas, inks);
                // Demands words above the line and a measured stroke width, so a page whose
                // letters aren't drawn yet is polled again.
                return u.baseline >= 0 && u.stem > 0;
            });
        EXPECT_TRUE(found) << "no link's line on the page";
        if (found)
            PrintedUnderline::ExpectTheFontsUnderline(u, inks);
    }
    frame->Close(true);
}

namespace
{
// Answers the framework's message boxes from a GLib timeout, as a user who
// presses OK or Cancel; records their texts.
class MessageBoxWatch
{
public:
    explicit MessageBoxWatch(bool ok) : m_ok(ok)
    {
        // A modal message box runs its own loop inside the command, so the test can't go on to
        // answer it. The timeout fires within that loop and ends it. As in ProgressDialogWatch,
        // the raw pointer requires the object to stay in place until its destructor.
        m_source = g_timeout_add(50, &MessageBoxWatch::Tick, this);
    }
    ~MessageBoxWatch() { g_source_remove(m_source); }
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    static gboolean Tick(gpointer data)
    {
        static_cast<MessageBoxWatch*>(data)->Step();
        return G_SOURCE_CONTINUE;
    }

    void Step()
    {
        // The list is ours to free but the windows in it are not, hence g_list_free alone at the
        // end.
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
        {
            if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_mapped(GTK_WIDGET(w->data)) ||
                g_object_get_data(G_OBJECT(w->data), "answered"))
                continue;
            // An answered dialog can remain among the windows for some ticks. The mark on it keeps
            // it from being recorded and answered twice, so Texts holds one entry per box.
            g_object_set_data(G_OBJECT(w->data), "answered", GINT_TO_POINTER(1));
            gchar* text = nullptr;
            // g_object_get hands over a copy of the string, which is freed once it has been
            // recorded.
            g_object_get(w->data, "text", &text, nullptr);
            m_texts.emplace_back(text ? text : "");
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(w->data), m_ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        }
        g_list_free(windows);
    }

    bool m_ok;
    guint m_source = 0;
    std::vector<std::string> m_texts;
};

// The texts of the labels in widget.
void LabelsOf(GtkWidget* widget, std::vector<std::string>& texts)
{
    // Looks at the label's own visible flag, so labels that a bar keeps hidden are left out. The
    // recursion below reaches labels nested in boxes at any depth.
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
        texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget))
    {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            LabelsOf(GTK_WIDGET(c->data), texts);
        g_list_free(children);
    }
}

// The labels of the open preview's info bar once its first page is ready;
// none when it shows no bar.
std::vector<std::string> PreviewInfo(wxPreviewFrame& frame)
{
    wxPrintPreviewBase* preview = nullptr;
    for (wxWindow* child : frame.GetChildren())
        if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child))
            preview = bar->GetPrintPreview();
    // Whether the page fits is known only after it has been laid out, so the bar is read once a
    // page is counted. A missing preview gives one marker text, which neither equals the expected
    // message nor passes as an empty list.
    if (!preview || !PumpUntil(
                        [&]
                        {
                            wxTheApp->ProcessIdle();
                            return preview->GetMaxPage() >= 1;
                        },
                        60000))
        return {"(no preview)"};
    std::vector<std::string> texts;
    for (wxWindow* child : frame.GetChildren())
        if (auto* bar = dynamic_cast<wxInfoBar*>(child); bar && bar->IsShown())
            LabelsOf(bar->GetHandle(), texts);
    return texts;
}
} // namespace

// A note wider than the page: a print job asks whether to print it cut off
// (Cancel prints nothing, OK prints it) and its preview says so; a note that
// fits is printed and previewed without a word.
TEST_F(PrintCommandsTest, ANoteWiderThanThePageAsksBeforeItIsPrintedCutOff)
{
    // 2000 letters without a space offer no place to wrap, so the line runs past the page's edge;
    // the short lines around it would fit.
    const int wideId = AddNote("Wide", "Before\n" + wxString('x', 2000) + "\nafter", 1);
    const int narrowId = AddNote("Narrow", "A short line\n\nand *another*", 2);
    ASSERT_GT(wideId, 0);
    ASSERT_GT(narrowId, 0);
    m_config->Write("/Options/LastSelectedNote", wideId);
    CreateFrame();
    GtkPrintDialogDriver driver;
    const std::string pdf = ToFsPath(m_dir.File("wide.pdf"));
    driver.PrintInto(pdf);
    const std::string question =
        "The document \"Quillmark: Print note\" doesn't fit on the page horizontally and "
        "will be truncated if printed.\n\nWould you like to proceed with printing it "
        "nevertheless?";
    // Cancel comes first for the wide note, then OK, then a note that fits and mustn't raise a
    // question. All three run in one window, so an earlier answer must not change what a later job
    // asks.
    const struct
    {
        int id;
        bool ok;
        bool asks;
    } cases[] = {{wideId, false, true}, {wideId, true, true}, {narrowId, true, false}};
    int job = 0;
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(c.id) + (c.ok ? " answered OK" : " answered Cancel");
        if (Door().GetCurrentNoteId() != c.id)
            Door().GetNotesTree()->SelectItem(Door().GetNotesTree()->FindItemByID(c.id));
        Pump(100);
        ASSERT_EQ(Door().GetCurrentNoteId(), c.id);
        // A new watch for each case starts with no texts and gives the answer this case wants.
        MessageBoxWatch watch(c.ok);
        wxCommandEvent print(wxEVT_MENU, wxID_PRINT);
        m_frame->ProcessWindowEvent(print);
        ASSERT_EQ(driver.Answered(), ++job) << "no print dialog";
        EXPECT_EQ(watch.Texts(), c.asks ? std::vector<std::string>{question} : std::vector<std::string>{})
            << what;
        if (!c.ok)
        {
            // Nothing was written, so there is no file to remove and the preview part is left to
            // the next case, which uses the same note.
            EXPECT_LT(PdfPageCount(pdf), 1) << "printed after Cancel";
            continue;
        }
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                wxTheApp->ProcessIdle();
                return PdfPageCount(pdf) > 0;
            },
            60000))
            << "nothing printed: " << what;
        // Without the removal the next wait would find this file at once, and the dialog would ask
        // whether to replace it.
        ASSERT_EQ(std::remove(pdf.c_str()), 0) << what;

        wxCommandEvent preview(wxEVT_MENU, wxID_PREVIEW);
        m_frame->ProcessWindowEvent(preview);
        wxPreviewFrame* frame = OpenPreview();
        ASSERT_NE(frame, nullptr) << "no preview: " << what;
        const std::vector<std::string> info = PreviewInfo(*frame);
        const std::string told =
            "This document doesn't fit on the page horizontally and will be truncated when "
            "it is printed.";
        if (c.asks)
            EXPECT_NE(std::find(info.begin(), info.end(), told), info.end()) << what;
        else
            EXPECT_TRUE(info.empty()) << "the preview tells: " << info.front();
        // The watch is still running during the preview, so the count must stay at what the print
        // job left: one box for the wide note, none for the narrow one. The preview tells it in
        // its bar and doesn't ask.
        EXPECT_TRUE(watch.Texts().size() == (c.asks ? 1u : 0u)) << "the preview asked: " << what;
        frame->Close(true);
        // Lets the closed frame be deleted before the next case looks for an open preview.
        Pump(100);
    }
}
