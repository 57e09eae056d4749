// Copy and paste through the system clipboard. The clipboard is one per
// display, so this test runs itself again on a private X server.
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "markdown/MarkdownImages.h"
#include "ui/notepane/MarkdownClipboard.h"

#include <cstdlib>
#include <wx/clipbrd.h>
// Xlib's macros: after gtest and wx.
#include "X11ClipboardOwner.h"

namespace
{
void Put(wxDataObject* data)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
}

wxCustomDataObject* Bytes(const char* format, const std::string& bytes)
{
    auto* data = new wxCustomDataObject(wxDataFormat(format));
    data->SetData(bytes.size(), bytes.data());
    return data;
}

std::string PngFile(int width, int height)
{
    const wxMemoryBuffer png = MarkdownImages::EncodePng(wxImage(width, height));
    return std::string(static_cast<const char*>(png.GetData()), png.GetDataLen());
}

void PastesIntoNotes(FakeMainWindow& window)
{
    NotePane* pane = window.pane;
    // Plain notes take only text, with "\n" line ends.
    auto* mixed = new wxDataObjectComposite;
    mixed->Add(new wxTextDataObject("one\r\ntwo"), true);
    mixed->Add(Bytes("text/html", "<h1>Title</h1>"));
    Put(mixed);
    pane->SetNoteText("[]", 1, false, true, -1, false);
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "[one\ntwo]");

    // Markdown notes turn copied HTML into a block of Markdown.
    pane->SetNoteText("before", 6, true, true, -1, false);
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "before\n\n# Title");

    // A picture becomes a pending image referenced from the text.
    Put(Bytes("image/png", PngFile(5, 4)));
    pane->SetNoteText("pic", 3, true, true, -1, false);
    pane->Paste();
    const MarkdownImageMap pending = pane->GetPendingImages();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(MarkdownImages::GetPngSize(pending.begin()->second), wxSize(5, 4));
    EXPECT_EQ(pane->GetValue(), "pic\n\n" + MarkdownImages::MakeImageMarkdown(pending.begin()->first, ""));

    // A picture that does not decode changes nothing and says why.
    Put(Bytes("image/png", "not a picture"));
    pane->SetNoteText("same", 4, true, true, -1, false);
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "same");
    EXPECT_TRUE(pane->GetPendingImages().empty());
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_TRUE(window.statuses.back().StartsWith("Could not paste the image"));
}

void CopiedImagesTravelWithTheText(FakeMainWindow& window)
{
    NotePane* pane = window.pane;
    pane->SetNoteText("intro ", 6, true, true, -1, false);
    ASSERT_TRUE(pane->InsertImage(MarkdownImages::EncodePng(wxImage(2, 3)), "alt"));
    const MarkdownImageMap images = pane->GetPendingImages();
    const wxString id = images.begin()->first;
    const wxString source = pane->GetValue();
    pane->SelectAll();
    pane->Cut();
    EXPECT_EQ(pane->GetValue(), "");
    EXPECT_TRUE(MarkdownImages::HasClipboardImages());

    // Another note: the images come back as pending images under their ids.
    pane->SetNoteText("", 0, true, true, -1, false);
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), source);
    ASSERT_EQ(pane->GetPendingImages().size(), 1u);
    EXPECT_EQ(pane->GetPendingImages().begin()->first, id);

    // The same id with other bytes in the store: the paste fails as a whole.
    pane->SetNoteText("kept", 4, true, true, -1, false);
    pane->SetImageProvider([](const wxString&, uint64_t) -> std::optional<wxMemoryBuffer>
                           { return MarkdownImages::EncodePng(wxImage(9, 9)); });
    window.statuses.clear();
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "kept");
    EXPECT_TRUE(pane->GetPendingImages().empty());
    ASSERT_EQ(window.statuses.size(), 1u);
    EXPECT_TRUE(window.statuses[0].StartsWith("Could not paste the copied Markdown images"));

    // An image that is missing everywhere is left out; the text is copied.
    pane->SetImageProvider(nullptr);
    pane->SetNoteText("![x](quillmark-images/0123456789abcdef0123456789abcdef.png)", 0, true, true, -1,
                      false);
    pane->SelectAll();
    pane->Copy();
    EXPECT_FALSE(MarkdownImages::HasClipboardImages());
    pane->SetNoteText("plain", 5, false, true, -1, false);
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "plain![x](quillmark-images/0123456789abcdef0123456789abcdef.png)");
}

// Paste is offered as the clipboard changes hands, also to another program.
void PasteFollowsTheClipboardsOwner(FakeMainWindow& window)
{
    NotePane* pane = window.pane;
    pane->SetNoteText("[]", 1, false, true, -1, false);
    Put(Bytes("image/png", PngFile(1, 1)));
    EXPECT_TRUE(PumpUntil([&] { return !pane->CanPaste(); }));

    ClipboardOwner other(std::getenv("DISPLAY"));
    ASSERT_TRUE(other.IsOk());
    other.Copy("from elsewhere", false);
    ASSERT_TRUE(PumpUntil([&] { return pane->CanPaste(); }));
    pane->Paste();
    EXPECT_EQ(pane->GetValue(), "[from elsewhere]");

    Put(Bytes("image/png", PngFile(1, 1)));
    EXPECT_TRUE(PumpUntil([&] { return !pane->CanPaste(); }));
}
} // namespace

TEST(NotePaneClipboardTest, CopyAndPasteThroughTheClipboard)
{
    int rc = 0;
    std::string out;
    if (RunOnPrivateDisplay("NotePaneClipboardTest.CopyAndPasteThroughTheClipboard", rc, out))
    {
        EXPECT_EQ(rc, 0) << out;
        return;
    }
    TestSupport::ScopedMemoryConfig config;
    auto* window = new FakeMainWindow;
    PastesIntoNotes(*window);
    CopiedImagesTravelWithTheText(*window);
    PasteFollowsTheClipboardsOwner(*window);
    window->Destroy();
    PumpFor(10);
}
