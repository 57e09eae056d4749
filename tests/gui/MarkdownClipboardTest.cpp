/*
 * Puts Markdown, PNG and HTML data on the real system clipboard and checks what the clipboard
 * readers make of it. Each step builds a data object, hands it over through Put, which replaces
 * what was there before, and reads it back. A single TEST runs the steps in turn and empties the
 * clipboard at the end.
 */
#include "markdown/MarkdownImages.h"
#include "ui/notepane/MarkdownClipboard.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/mstream.h>

using namespace MarkdownImages;

namespace
{
const wxString kId = "0123456789abcdef0123456789abcdef";
const wxString kOther = "fedcba9876543210fedcba9876543210";

// SetData makes the clipboard the owner, so callers pass a released or newly allocated pointer and
// never delete it.
void Put(wxDataObject* data)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(data);
    wxTheClipboard->Close();
}
} // namespace

static void CopiedMarkdownCarriesItsImages()
{
    const wxMemoryBuffer png = EncodePng(wxImage(3, 2));
    const wxString text = "line\n![a](quillmark-images/" + kId + ".png)";
    auto data = CreateClipboardData(text, {{kId, png}, {kOther, png}});
    ASSERT_TRUE(data);
    Put(data.release());
    EXPECT_TRUE(HasClipboardImages());
    wxString pasted;
    MarkdownImageMap images;
    ASSERT_TRUE(ReadClipboardImages(pasted, images));
    EXPECT_EQ(pasted, text);
    ASSERT_EQ(images.size(), 1u); // only what the text refers to
    EXPECT_EQ(images.begin()->first, kId);

    EXPECT_FALSE(CreateClipboardData("x", {{kId.Upper(), png}}));
}

static void PasteRefusesImagesThatAreNoPng()
{
    const wxString text = "![a](quillmark-images/" + kId + ".png)";
    wxMemoryBuffer junk;
    junk.AppendData("not a png", 9);
    // Creation accepts the junk bytes, so the check under test is the one made on reading.
    auto data = CreateClipboardData(text, {{kId, junk}});
    ASSERT_TRUE(data);
    Put(data.release());
    // A refused read must leave the caller's text as it was, which this starting value shows.
    wxString pasted = "unchanged";
    MarkdownImageMap images;
    EXPECT_FALSE(ReadClipboardImages(pasted, images));
    EXPECT_EQ(pasted, "unchanged");
}

static void PicturesAreReencoded()
{
    wxImage image(4, 5);
    wxMemoryOutputStream out;
    ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    auto* custom = new wxCustomDataObject(wxDataFormat("image/png"));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    custom->SetData(bytes.size(), bytes.data());
    Put(custom);
    EXPECT_TRUE(HasClipboardBitmap());
    const ClipboardBitmap bitmap = ReadClipboardBitmap();
    EXPECT_EQ(bitmap.status, 0);
    EXPECT_EQ(GetPngSize(bitmap.png), wxSize(4, 5));

    // A header that claims too many pixels is refused without decoding.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0\0\0\0\0", 33);
    auto* hostile = new wxCustomDataObject(wxDataFormat("image/png"));
    hostile->SetData(huge.size(), huge.data());
    Put(hostile);
    EXPECT_EQ(ReadClipboardBitmap().png.GetDataLen(), 0u);
}

static void HtmlBecomesMarkdown()
{
    // The composite owns the objects added to it and the clipboard owns the composite. Text and
    // HTML are two formats of one copy.
    auto* composite = new wxDataObjectComposite;
    composite->Add(new wxTextDataObject("Title\nbold"), true);
    auto* html = new wxCustomDataObject(HtmlToMarkdown::GetClipboardFormat());
    const std::string fragment = "<h1>Title</h1><p><b>bold</b></p>";
    html->SetData(fragment.size(), fragment.data());
    composite->Add(html);
    Put(composite);
    EXPECT_TRUE(HtmlToMarkdown::IsClipboardAvailable());
    const HtmlToMarkdown::ClipboardHtml read = HtmlToMarkdown::ReadClipboardHtml();
    EXPECT_TRUE(read.hasPlainText);
    const HtmlToMarkdown::Conversion conversion = HtmlToMarkdown::ConvertClipboard();
    // The heading becomes "# Title", a blank line parts the blocks and the bold text gets its
    // asterisks. The heading counts as a block at the start, while the closing paragraph does not
    // count as one at the end.
    EXPECT_EQ(conversion.text, "# Title\n\n**bold**");
    EXPECT_TRUE(conversion.startsWithBlock);
    EXPECT_FALSE(conversion.endsWithBlock);
}

// The system clipboard is one per display: one test process uses it at a time.
TEST(MarkdownClipboardTest, ClipboardFormatsRoundTrip)
{
    // A failed ASSERT returns only from its own helper, so the later steps still run.
    CopiedMarkdownCarriesItsImages();
    PasteRefusesImagesThatAreNoPng();
    PicturesAreReencoded();
    HtmlBecomesMarkdown();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->Clear();
    wxTheClipboard->Close();
}
