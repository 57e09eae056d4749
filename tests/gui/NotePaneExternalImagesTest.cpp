/*
 * Points a note pane at a local HTTP server and checks what becomes of pictures that a note
 * references by web address. A test sets up the server's replies first, because loading a note in
 * preview starts the downloads; it then pumps the event loop until the pane's status for the
 * addresses has settled. Finished pictures sit in the pane's downloaded set, keyed by address, and
 * saving them into the note turns them into pending images with ids. The tests follow that path
 * through refusal, time-out, the option being off, saving on request and automatic saving.
 */
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "markdown/ExternalImages.h"
#include "markdown/MarkdownSource.h"
#include "support/ExternalImagesTestServer.h"
#include "ui/notepane/MarkdownPreview.h"

#include <wx/config.h>

namespace
{
class NotePaneExternalImagesTest : public NotePaneFixture
{
protected:
    NotePaneExternalImagesTest() : NotePaneFixture(wxPoint(10, 20), wxSize(380, 360)) {}

    // Comes before the load or reload that should obey it. With 0 the server gets no request, 1
    // lets downloads start, and 2 also stores a finished picture in the note by itself.
    void SetMode(int mode) { config->Write("/Options/MarkdownExternalImages", mode); }
    wxString Image(const std::string& target, const char* alt = "p")
    {
        return wxString::Format("![%s](%s)", alt, server.Url(target));
    }
    // True while at least one address still has the loading text, so a wait on !Loading ends when
    // all of them have settled, whether by success or failure.
    bool Loading(const std::vector<wxString>& urls)
    {
        for (const wxString& url : urls)
            if (pane->GetExternalImageStatus(url) == _("(Loading image...)"))
                return true;
        return false;
    }
    wxString PreviewText() { return pane->GetPreview()->ToText(); }

    ImageTest::HttpServer server;
    const std::string png = ImageTest::PngBytes(8, 6);
};
} // namespace

TEST_F(NotePaneExternalImagesTest, DownloadsAreShownOrRefusedInThePreview)
{
    ASSERT_TRUE(server.IsRunning());
    server.Serve("/pic.png", png);
    // Begins with the same bytes as the good picture, so the size is what sets it apart: 5000 zero
    // bytes alone already exceed the limit of 4096.
    const std::string big = png + std::string(5000, '\0');
    server.Serve("/big.png", big);
    server.Serve("/page.png", "<html><body>not a picture</body></html>", "text/html");
    MarkdownImages::ExternalImageLimits limits;
    limits.maxBodyBytes = 4096;
    limits.stepTimeoutMs = 400;
    limits.wholeTimeoutMs = 1500;
    pane->SetExternalImageLimits(limits);
    ASSERT_GT(big.size(), limits.maxBodyBytes);

    const wxString pic = server.Url("/pic.png"), large = server.Url("/big.png"),
                   page = server.Url("/page.png");
    pane->SetNoteText("Text " + Image("/pic.png") + "\n\n" + Image("/big.png") + "\n\n" + Image("/page.png"),
                      0, true, true, -1, true);
    ASSERT_TRUE(pane->IsPreviewMode());
    // No events have been pumped since the load, so the placeholders must already be in the first
    // rendering.
    EXPECT_NE(PreviewText().Find(_("(Loading image...)")), wxNOT_FOUND);
    ASSERT_TRUE(PumpUntil([&] { return !Loading({pic, large, page}); }));
    PumpFor(150); // the pump's render after collecting

    const MarkdownImageMap downloaded = pane->GetDownloadedExternalImages();
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded.begin()->first, pic);
    EXPECT_EQ(downloaded.begin()->second.GetDataLen(), png.size());
    EXPECT_EQ(pane->GetExternalImage(pic).GetDataLen(), png.size());
    EXPECT_TRUE(pane->GetPreview()->HasImageResources());
    // Counting "(" counts failure texts: the note's own words and the alt text "p" contain none,
    // so two refused pictures give 2.
    const wxString shown = PreviewText();
    EXPECT_EQ(shown.Find(_("(Loading image...)")), wxNOT_FOUND);
    // The picture shows as an image; the other two as the failure text.
    EXPECT_EQ(shown.Freq('('), 2u) << shown;
    EXPECT_EQ(pane->GetExternalImageStatus(large), _("(Could not load external image)"));
    EXPECT_EQ(pane->GetExternalImageStatus(page), _("(Could not load external image)"));

    // A server that goes quiet is cut off by the time-outs.
    ImageTest::Reply stalled;
    stalled.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    stalled.body = png;
    stalled.stallAfter = 10;
    // Outlasts both limits set above, 400 ms for a step and 1500 ms for the whole download.
    stalled.stallMs = 3000;
    server.Set("/slow.png", stalled);
    const wxString slow = server.Url("/slow.png");
    pane->SetNoteText(Image("/slow.png"), 0, true, true, -1, true);
    EXPECT_TRUE(pane->GetDownloadedExternalImages().empty()); // loading a note drops the old downloads
    ASSERT_TRUE(PumpUntil([&] { return !Loading({slow}); }));
    EXPECT_EQ(pane->GetExternalImageStatus(slow), _("(Could not load external image)"));
    EXPECT_TRUE(MarkdownImages::WaitForExternalImageThreads(std::chrono::seconds(5)));
}

TEST_F(NotePaneExternalImagesTest, NothingIsFetchedWhenTheOptionIsOff)
{
    server.Serve("/pic.png", png);
    SetMode(0);
    const wxString pic = server.Url("/pic.png");
    pane->SetNoteText(Image("/pic.png"), 0, true, true, -1, true);
    PumpFor(400);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(pane->GetExternalImage(pic).GetDataLen(), 0u);
    // The text searched for stops before its closing bracket, so whatever the message says after
    // these words does not matter.
    EXPECT_NE(PreviewText().Find(_("(External image loading disabled")), wxNOT_FOUND);

    // Switching it on takes effect with the reload.
    SetMode(1);
    pane->ReloadExternalImages();
    EXPECT_TRUE(PumpUntil([&] { return !pane->GetDownloadedExternalImages().empty(); }));
}

TEST_F(NotePaneExternalImagesTest, SavingIntoTheNoteStoresTheImagesAndRewritesTheReferences)
{
    server.Serve("/pic.png", png);
    server.Serve("/gone.png", "", "image/png");
    const wxString pic = server.Url("/pic.png");
    // The same address appears twice with different alt texts: both references must be rewritten
    // to one id, giving one pending image. The reply for gone.png has an image type but an empty
    // body, so that download fails.
    const wxString text = "See " + Image("/pic.png") + " and " + Image("/gone.png") + " and " +
                          Image("/pic.png", "again") + " end";
    pane->SetNoteText(text, 0, true, true, -1, true);
    MarkdownPreview* preview = pane->GetPreview();
    ASSERT_TRUE(PumpUntil([&] { return pane->CanSaveExternalImages(); }));
    PumpFor(150);

    pane->SaveExternalImagesIntoNote(false); // the preview's "Save external images in note"
    const MarkdownImageMap pending = pane->GetPendingImages();
    ASSERT_EQ(pending.size(), 1u);
    const wxString id = pending.begin()->first;
    EXPECT_EQ(pending.begin()->second.GetDataLen(), png.size());
    const wxString saved = pane->GetValue();
    EXPECT_EQ(saved.Find(pic), wxNOT_FOUND);
    EXPECT_NE(saved.Find(server.Url("/gone.png")), wxNOT_FOUND); // failed download: kept
    EXPECT_EQ(saved.Freq('!'), 3u);
    EXPECT_TRUE(saved.EndsWith(" end"));
    EXPECT_EQ(MarkdownImages::GetReferencedImageIds(saved), std::set<wxString>{id});
    // The one "(" left is the failure text of gone.png.
    EXPECT_EQ(preview->ToText().Freq('('), 1u); // the saved image shows from the pending images

    // The save hands them to the store, after which the pane forgets them.
    std::map<wxString, wxMemoryBuffer> store = pane->GetPendingImages();
    pane->SetImageProvider(
        [&store](const wxString& key, uint64_t) -> std::optional<wxMemoryBuffer>
        {
            const auto found = store.find(key);
            // An id that is not in the store yields an empty buffer, not an empty optional.
            return found == store.end() ? wxMemoryBuffer() : found->second;
        });
    pane->RemovePendingImages(store);
    EXPECT_TRUE(pane->GetPendingImages().empty());
    EXPECT_EQ(pane->GetImageData(id).GetDataLen(), png.size());

    // One undo brings the addresses back.
    pane->SetPreviewMode(false);
    // Both references were rewritten in a single undo step, so one Undo must restore the whole
    // text.
    pane->GetEditor()->Undo();
    EXPECT_EQ(pane->GetValue(), text);
}

TEST_F(NotePaneExternalImagesTest, AutomaticSavingKeepsTheCaretAndRespectsAnUndo)
{
    server.Serve("/pic.png", png);
    SetMode(2);
    const wxString pic = server.Url("/pic.png");
    pane->SetNoteText("x", 1, true, true, -1, false);
    const wxString image = Image("/pic.png");
    pane->WriteText(image + " tail");
    // The note is now "x", the image reference, a space and "tail". One unit for "x" and one for
    // the space put the caret at image.length() + 2, just before "tail".
    pane->SetEditorSelection(static_cast<long>(image.length()) + 2, static_cast<long>(image.length()) + 2);
    ASSERT_TRUE(PumpUntil([&] { return !pane->GetPendingImages().empty(); }));
    const wxString saved = pane->GetValue();
    EXPECT_EQ(saved.Find(pic), wxNOT_FOUND);
    long from = 0, to = 0;
    pane->GetEditorSelection(&from, &to);
    // The rewrite changes the length of the text before the caret, so the check is on what follows
    // the caret and not on a fixed offset.
    EXPECT_EQ(pane->GetRange(from, static_cast<long>(saved.length())), "tail");

    pane->GetEditor()->Undo();
    EXPECT_EQ(pane->GetValue(), "x" + image + " tail");
    PumpFor(900); // checks and pump ticks: the undone address stays
    EXPECT_EQ(pane->GetValue(), "x" + image + " tail");
}
