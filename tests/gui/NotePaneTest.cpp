/*
 * Drives a note pane inside a fixture window and checks editing, preview, pending images, links,
 * menus and colours. Tests start from SetNoteText, which replaces the text, caret and mode and
 * drops what the previous note left waiting, such as pending images and links. The pane's
 * positions count UTF-16 units, in the source while editing and in the rendered text while
 * previewing; ToEditorPosition turns source positions into the editor's own. Links end up in lists
 * kept by the window or by the recording opener, some of them only after the event loop has run,
 * hence the pumping before those checks.
 */
#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "common/Utf16.h"
#include "markdown/MarkdownEditCommands.h"
#include "markdown/MarkdownImages.h"
#include "ui/notepane/MarkdownPreview.h"

#include <gtk/gtk.h>
#include <map>
#include <sys/stat.h>

namespace
{
// "Zeile", CJK, an emoji beyond the BMP, on several lines.
const wxString kText = wxString::FromUTF8("Zeile \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 end\nsecond "
                                          "\xF0\x9F\x8E\x89 line\nthird");

// The last line ends in "\n" too, so text appended to the result starts on a line of its own.
wxString Lines(int count, const wxString& prefix)
{
    wxString text;
    for (int i = 0; i < count; ++i)
        text << prefix << i << "\n";
    return text;
}

wxMemoryBuffer Png(int width, int height)
{
    return MarkdownImages::EncodePng(wxImage(width, height));
}
} // namespace

using NotePaneTest = NotePaneFixture;

// The arguments of SetNoteText are the text, the caret, whether it is Markdown, whether it may be
// edited, the first visible line and whether to open in preview. The tests pass -1 where they ask
// for no particular first line.
TEST_F(NotePaneTest, TextCaretSelectionAndFirstLineRoundTrip)
{
    for (bool markdown : {false, true})
    {
        SCOPED_TRACE(markdown ? "markdown" : "plain");
        const wxString text = kText + "\n" + Lines(200, "row ");
        const long emojiEnd = 11; // after "Zeile 中文 😀"
        pane->SetNoteText(text, static_cast<int>(emojiEnd), markdown, true, 40, false);
        EXPECT_EQ(pane->GetValue(), text);
        EXPECT_EQ(pane->GetInsertionPoint(), emojiEnd);
        EXPECT_EQ(pane->GetFirstVisibleLine(), 40);
        EXPECT_FALSE(pane->IsModified());
        // Loading must not be an undo step, or Undo could bring back the previous note's text.
        EXPECT_FALSE(pane->GetEditor()->CanUndo());
        EXPECT_EQ(pane->GetEditor()->GetLexer(), markdown ? wxSTC_LEX_MARKDOWN : wxSTC_LEX_NULL);
        EXPECT_EQ(pane->GetLastPosition(), static_cast<long>(Utf16Length(text)));

        // The first emoji takes units 9 and 10 and the second 23 and 24, so 9 to 25 starts and
        // ends on whole characters.
        pane->SetEditorSelection(9, 25); // from the emoji into the second line
        long from = 0, to = 0;
        pane->GetSelection(&from, &to);
        EXPECT_EQ(from, 9);
        EXPECT_EQ(to, 25);
        EXPECT_EQ(pane->GetStringSelection(),
                  wxString::FromUTF8("\xF0\x9F\x98\x80 end\nsecond \xF0\x9F\x8E\x89"));
        // The ends may come in either order.
        EXPECT_EQ(pane->GetRange(25, 9), pane->GetStringSelection());
        EXPECT_EQ(pane->GetRange(10, 25), pane->GetRange(9, 25)); // inside the pair: from its start

        // What the main window saves: text, caret and first line come back.
        const wxString saved = pane->GetValue();
        const long caret = pane->GetInsertionPoint();
        const int first = pane->GetFirstVisibleLine();
        // Emptied first, so that what is checked below can come only from the three saved values.
        pane->Clear();
        pane->SetNoteText(saved, static_cast<int>(caret), markdown, true, first, false);
        EXPECT_EQ(pane->GetValue(), text);
        EXPECT_EQ(pane->GetInsertionPoint(), caret);
        EXPECT_EQ(pane->GetFirstVisibleLine(), first);
    }
    // Carets out of range and inside a surrogate pair.
    const struct
    {
        // Unit 10 lies between the two halves of the emoji that starts at 9, so the caret moves
        // back to 9. A negative caret becomes 0, and 100000 becomes the length of the text, 36
        // units.
        int caret;
        long expected;
    } carets[] = {{-5, 0}, {10, 9}, {100000, static_cast<long>(Utf16Length(kText))}};
    for (const auto& c : carets)
    {
        pane->SetNoteText(kText, c.caret, false, true, -1, false);
        EXPECT_EQ(pane->GetInsertionPoint(), c.expected) << c.caret;
    }
    // Line ends come in as "\n".
    pane->SetNoteText("a\r\nb\rc", 0, false, true, -1, false);
    // A "\r\n" pair becomes one line end and not two, and a lone "\r" counts as a line end as
    // well. AppendText follows the same rule.
    EXPECT_EQ(pane->GetValue(), "a\nb\nc");
    pane->AppendText("\r\nd");
    EXPECT_EQ(pane->GetValue(), "a\nb\nc\nd");
    // One unit, the "a", gives way to two, so the emoji is read back as the range 0 to 2.
    pane->Replace(0, 1, wxString::FromUTF8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(pane->GetEditorRange(0, 2), wxString::FromUTF8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(pane->IsModified());
    pane->SetSavePoint();
    EXPECT_FALSE(pane->IsModified());

    // A note that may not be edited is shown disabled and refuses changes.
    pane->SetNoteText("locked", 0, true, false, -1, true);
    // The load asked for a preview, but a note that may not be edited stays in the editor view.
    EXPECT_FALSE(pane->IsPreviewMode());
    EXPECT_FALSE(pane->CanEdit());
    pane->WriteText("x");
    EXPECT_EQ(pane->GetValue(), "locked");
}

TEST_F(NotePaneTest, FormattingCommandsAndListsEditThroughTheEditor)
{
    pane->SetNoteText(wxString::FromUTF8("x \xF0\x9F\x98\x80 y"), 2, true, true, -1, false);
    pane->SetEditorSelection(2, 4);
    // The selection 2 to 4 is the emoji. The two asterisks put before it move it to 4 to 6, and it
    // stays selected without the asterisks.
    pane->ApplyMarkdownFormat(MarkdownEdit::kBold);
    EXPECT_EQ(pane->GetValue(), wxString::FromUTF8("x **\xF0\x9F\x98\x80** y"));
    long from = 0, to = 0;
    pane->GetSelection(&from, &to);
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 6);
    pane->GetEditor()->Undo(); // one step
    EXPECT_EQ(pane->GetValue(), wxString::FromUTF8("x \xF0\x9F\x98\x80 y"));

    // The caret is at the end of the text in all cases. An item with text starts a new one with
    // the same indent, and a number goes up by one, here 3 to 4. An empty item is removed, which
    // ends the list. A "-" without a space after it is no item, and neither is a line inside a
    // code fence, even one that is not closed.
    const struct
    {
        const char* text;
        bool handled;
        const char* after;
    } lists[] = {
        {"- one", true, "- one\n- "},
        {"  3) three", true, "  3) three\n  4) "},
        {"a\n- ", true, "a\n"},
        {"-", false, "-"},
        {"```\n- in code", false, "```\n- in code"},
    };
    for (const auto& c : lists)
    {
        const wxString text = wxString::FromUTF8(c.text);
        pane->SetNoteText(text, static_cast<int>(text.length()), true, true, -1, false);
        // The case with the code fence depends on this: the line is known as code only once the
        // marks are there.
        PumpFor(5); // the code marks are refreshed after the load
        EXPECT_EQ(pane->ContinueMarkdownList(), c.handled) << c.text;
        EXPECT_EQ(pane->GetValue(), wxString::FromUTF8(c.after)) << c.text;
        EXPECT_EQ(pane->GetInsertionPoint(), static_cast<long>(Utf16Length(pane->GetValue()))) << c.text;
    }
    // Plain notes have no Markdown commands.
    pane->SetNoteText("- one", 5, false, true, -1, false);
    EXPECT_FALSE(pane->ContinueMarkdownList());
    pane->ApplyMarkdownFormat(MarkdownEdit::kBold);
    EXPECT_EQ(pane->GetValue(), "- one");
}

TEST_F(NotePaneTest, LineMovesStopAtTheEdges)
{
    pane->SetNoteText("one\ntwo\nthree", 1, false, true, -1, false);
    // The caret is in the first line, so there is nothing above to change places with and the text
    // must stay as it is.
    pane->MoveSelectedLines(true);
    EXPECT_EQ(pane->GetValue(), "one\ntwo\nthree");
    pane->MoveSelectedLines(false);
    EXPECT_EQ(pane->GetValue(), "two\none\nthree");
    // "two" and its line end take 4 units, and the caret keeps column 1: 4 + 1 = 5.
    EXPECT_EQ(pane->GetInsertionPoint(), 5); // same column in the moved line
    pane->SetEditorSelection(9, 11);         // "hr" of the last line
    pane->MoveSelectedLines(false);
    EXPECT_EQ(pane->GetValue(), "two\none\nthree");
    // The last line has no line end of its own. After the move the line ends must still stand
    // between the lines, with none added at the end, and the selection goes along to 5 to 7.
    pane->MoveSelectedLines(true);
    EXPECT_EQ(pane->GetValue(), "two\nthree\none");
    long from = 0, to = 0;
    pane->GetSelection(&from, &to);
    EXPECT_EQ(pane->GetRange(from, to), "hr");
}

TEST_F(NotePaneTest, PendingImagesReachTheSaveAndGoAfterIt)
{
    std::map<wxString, wxMemoryBuffer> store;
    // The lambda holds the store by reference, so the images assigned to it further down are found
    // without setting the provider again.
    pane->SetImageProvider(
        [&store](const wxString& id, uint64_t) -> std::optional<wxMemoryBuffer>
        {
            const auto found = store.find(id);
            return found == store.end() ? wxMemoryBuffer() : found->second;
        });
    const wxMemoryBuffer png = Png(3, 2);

    // Refused: plain note, read-only note, preview, no bytes.
    pane->SetNoteText("plain", 0, false, true, -1, false);
    EXPECT_FALSE(pane->InsertImage(png, "a"));
    pane->SetNoteText("md", 2, true, true, -1, false);
    EXPECT_FALSE(pane->InsertImage(wxMemoryBuffer(), "a"));
    pane->SetEditable(false);
    EXPECT_FALSE(pane->InsertImage(png, "a"));
    pane->SetEditable(true);
    pane->SetPreviewMode(true);
    EXPECT_FALSE(pane->InsertImage(png, "a"));
    pane->SetPreviewMode(false);
    // None of the refused calls may leave a trace, neither in the text nor among the pending
    // images.
    EXPECT_EQ(pane->GetValue(), "md");
    EXPECT_TRUE(pane->GetPendingImages().empty());

    ASSERT_TRUE(pane->InsertImage(png, "pic"));
    const MarkdownImageMap pending = pane->GetPendingImages();
    ASSERT_EQ(pending.size(), 1u);
    const wxString id = pending.begin()->first;
    // The caret was right after "md", so a blank line is put in between to make the picture a
    // block of its own.
    EXPECT_EQ(pane->GetValue(), "md\n\n" + MarkdownImages::MakeImageMarkdown(id, "pic"));
    EXPECT_EQ(pane->GetImageData(id).GetDataLen(), png.GetDataLen());
    // The second argument is the largest size accepted, with the limit itself included: one byte
    // less than the picture finds nothing, the exact size finds it.
    EXPECT_FALSE(pane->FindImageData(id, png.GetDataLen() - 1));
    EXPECT_TRUE(pane->FindImageData(id, png.GetDataLen()));
    EXPECT_EQ(pane->GetImageData("0123456789abcdef0123456789abcdef").GetDataLen(), 0u);

    // A failed save keeps them; a successful one hands them to the store.
    EXPECT_EQ(pane->GetPendingImages().size(), 1u);
    // The copy comes before the removal. Once the pane has dropped its pending images, the
    // provider is the one place left to get the bytes from.
    store = pane->GetPendingImages();
    pane->RemovePendingImages(store);
    pane->SetSavePoint();
    EXPECT_TRUE(pane->GetPendingImages().empty());
    EXPECT_EQ(pane->GetImageData(id).GetDataLen(), png.GetDataLen()); // now from the store

    ASSERT_TRUE(pane->InsertImage(png, ""));
    pane->SetNoteText("next", 0, true, true, -1, false);
    // The picture inserted just before was never handed to the store, and loading another note
    // discards it.
    EXPECT_TRUE(pane->GetPendingImages().empty());
}

TEST_F(NotePaneTest, PreviewHighlightsAndScrollsToSearchMatches)
{
    // Three hundred repeats push the needle far below the first screen, so a view start above 0
    // later proves that the preview has scrolled.
    const wxString text = Lines(300, "paragraph\n\nword") + "needle at the end\n";
    pane->SetNoteText(text, 0, true, true, -1, true);
    ASSERT_TRUE(pane->IsPreviewMode());
    MarkdownPreview* preview = pane->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(pane->CanEdit());
    PumpFor(20);

    const wxString& plain = pane->GetPreviewText();
    // In preview, positions refer to the rendered text and not to the Markdown source, so the
    // offset is taken from GetPreviewText.
    const auto at = static_cast<long>(Utf16Length(plain.Left(plain.Find("needle"))));
    ASSERT_GT(at, 0);
    pane->SetSelection(at, at + 6);
    long from = 0, to = 0;
    pane->GetSelection(&from, &to);
    EXPECT_EQ(from, at);
    EXPECT_EQ(to, at + 6);
    EXPECT_EQ(pane->GetRange(from, to), "needle");
    // The highlighted match carries an anchor with this name, so looking for the anchor in the
    // cell tree tells whether a match is marked.
    const wxString anchor = "quillmark-search-match";
    ASSERT_NE(preview->GetInternalRepresentation()->Find(wxHTML_COND_ISANCHOR, &anchor), nullptr);
    int x = 0, y = 0;
    preview->GetViewStart(&x, &y);
    EXPECT_GT(y, 0);

    // Beyond the text: an empty match at its end.
    pane->SetSelection(at + 100000, at + 100001);
    // Both ends are pulled back to the last position. The empty range marks nothing, so the
    // earlier anchor must be gone as well.
    pane->GetSelection(&from, &to);
    EXPECT_EQ(from, pane->GetLastPosition());
    EXPECT_EQ(to, from);
    EXPECT_EQ(preview->GetInternalRepresentation()->Find(wxHTML_COND_ISANCHOR, &anchor), nullptr);

    // Back to editing: the source is writable again.
    pane->SetPreviewMode(false);
    EXPECT_TRUE(pane->CanEdit());
    pane->GetSelection(&from, &to);
    // The editor has kept its own caret from the load; the match selected in the preview is not
    // carried over.
    EXPECT_EQ(from, 0);
}

TEST_F(NotePaneTest, PreviewLoadsOnlyItsOwnImagesAndRoutesLinks)
{
    RecordingLinkOpener opener;
    pane->SetNoteText("text", 0, true, true, -1, false);
    ASSERT_TRUE(pane->InsertImage(Png(4, 4), "x"));
    pane->SetPreviewMode(true);
    MarkdownPreview* preview = pane->GetPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->HasImageResources());
    // The note has a picture of its own at this point, yet a memory name that is not among its
    // images is blocked just like files and web addresses.
    for (const char* url : {"file:///etc/hostname", "https://example.com/a.png", "memory:other.png"})
    {
        EXPECT_EQ(preview->OnOpeningURL(wxHTML_URL_IMAGE, url, nullptr), wxHTML_BLOCK) << url;
        EXPECT_EQ(preview->OnOpeningURL(wxHTML_URL_PAGE, url, nullptr), wxHTML_BLOCK) << url;
    }

    TestSupport::TempDir dir;
    const wxString document = dir.File("doc.txt");
    const wxString program = dir.File("tool");
    ASSERT_TRUE(TestSupport::WriteBinary(document, "x"));
    ASSERT_TRUE(TestSupport::WriteBinary(program, "#!/bin/sh\n"));
    // The execute permission makes the difference between the two files: the plain document is
    // asked about and launched, while this one goes straight to the failures without a question.
    ASSERT_EQ(::chmod(program.fn_str(), 0755), 0);

    preview->OnLinkClicked(wxHtmlLinkInfo("qm://Some%20note"));
    preview->OnLinkClicked(wxHtmlLinkInfo("https://example.com/"));
    preview->OnLinkClicked(wxHtmlLinkInfo("file://" + document));
    preview->OnLinkClicked(wxHtmlLinkInfo("file://" + program));
    preview->OnLinkClicked(wxHtmlLinkInfo("mailto:someone@example.com"));
    // Applies to the last click alone: the directory is asked about but not launched. The mail
    // link before it appears in none of the lists checked below.
    opener.confirm = false;
    preview->OnLinkClicked(wxHtmlLinkInfo("file://" + dir.Path()));
    EXPECT_TRUE(window->opened.empty()); // handed over after the click
    PumpFor(20);
    EXPECT_EQ(window->opened, std::vector<wxString>{"qm://Some%20note"});
    EXPECT_EQ(opener.web, std::vector<wxString>{"https://example.com/"});
    EXPECT_EQ(opener.asked, (std::vector<wxString>{document, dir.Path()}));
    EXPECT_EQ(opener.launched, std::vector<wxString>{document});
    EXPECT_EQ(opener.failures, std::vector<wxString>{program});
}

TEST_F(NotePaneTest, LinksUnderTheMouseAndTheCaret)
{
    const wxString line =
        wxString::FromUTF8("see https://example.com/\xE4\xB8\xAD path C:\\x qm://Note\tword");
    pane->SetNoteText(line, 0, false, true, -1, false);
    // Goes from a character index to UTF-16 units and then to the editor's position. The Chinese
    // character takes several bytes in the editor, so plain indexes would be off for everything
    // after it.
    const auto at = [&](const wxString& piece, int offset)
    { return pane->ToEditorPosition(static_cast<long>(Utf16Length(line.Left(line.Find(piece))) + offset)); };
    EXPECT_EQ(pane->GetLinkAtPosition(at("https", 3)),
              wxString::FromUTF8("https://example.com/\xE4\xB8\xAD"));
    // The first character already counts as part of the link, and the tab ends it.
    EXPECT_EQ(pane->GetLinkAtPosition(at("qm:", 0)), "qm://Note");
    // A drive letter with a colon is not taken for the scheme of an address.
    EXPECT_EQ(pane->GetLinkAtPosition(at("C:", 1)), "");
    EXPECT_EQ(pane->GetLinkAtPosition(at("path", 1)), "");
    EXPECT_EQ(pane->GetLinkAtPosition(at(" path", 0)), ""); // at the end of the address
    EXPECT_EQ(pane->GetLinkAtPosition(-1), "");

    pane->SetNoteText("go to qm://Other note", 9, true, true, -1, false);
    // The link covers units 6 to 16, so a caret at 9 is inside it.
    EXPECT_EQ(pane->GetNoteLinkAtCaret(), "qm://Other");
    EXPECT_TRUE(OpenLinkInMainWindow(pane->GetEditor(), "qm://Other"));
    PumpFor(10);
    EXPECT_EQ(window->opened, std::vector<wxString>{"qm://Other"});
    // This frame does not belong to a main window, so there is nobody to hand the link to and the
    // call must return false.
    wxFrame* stray = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(10, 520), wxSize(100, 80));
    EXPECT_FALSE(OpenLinkInMainWindow(stray, "qm://Other"));
    stray->Destroy();
}

TEST_F(NotePaneTest, ContextMenuFollowsTheEditorState)
{
    pane->SetNoteText("abc", 1, false, true, -1, false);
    // The items get their state when the menu is created, so the test builds a new menu after each
    // change to the pane.
    auto menu = pane->CreateEditorContextMenu();
    EXPECT_FALSE(menu->IsEnabled(wxID_UNDO));
    EXPECT_FALSE(menu->IsEnabled(wxID_CUT));
    EXPECT_FALSE(menu->IsEnabled(wxID_COPY));
    EXPECT_TRUE(menu->IsEnabled(wxID_SELECTALL));
    pane->WriteText("x");
    pane->SetEditorSelection(0, 2);
    menu = pane->CreateEditorContextMenu();
    EXPECT_TRUE(menu->IsEnabled(wxID_UNDO));
    EXPECT_TRUE(menu->IsEnabled(wxID_CUT));
    EXPECT_TRUE(menu->IsEnabled(wxID_DELETE));
    pane->SetEditable(false);
    menu = pane->CreateEditorContextMenu();
    EXPECT_FALSE(menu->IsEnabled(wxID_UNDO));
    EXPECT_FALSE(menu->IsEnabled(wxID_CUT));
    // Copying does not change the note, so it stays available when editing is off, provided there
    // is a selection.
    EXPECT_TRUE(menu->IsEnabled(wxID_COPY));

    // Stock labels, but none of GTK's coloured stock pictures.
    for (const int id : {wxID_UNDO, wxID_REDO, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_DELETE, wxID_SELECTALL})
    {
        const wxMenuItem* item = menu->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->GetItemLabelText().empty()) << id;
        GtkWidget* widget = item->GetMenuItem();
        // GTK has deprecated image menu items. The macros silence the warnings for this check,
        // which accepts an item of another kind or an image item with no picture set.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        EXPECT_TRUE(!GTK_IS_IMAGE_MENU_ITEM(widget) ||
                    !gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(widget)))
            << item->GetItemLabelText();
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

TEST_F(NotePaneTest, ColoursFollowTheBackground)
{
    const wxColour dark("#202020");
    pane->SetFontAndColours(wxFont(wxFontInfo(11)), dark, *wxWHITE);
    const MarkdownHtml::PageColours colours = NotePane::BuildPageColours(dark, *wxWHITE);
    EXPECT_EQ(colours.link, wxColour(0xc6, 0xe3, 0xff));
    EXPECT_EQ(colours.code, wxColour(0xfa, 0xe2, 0xbf));
    wxStyledTextCtrl* editor = pane->GetEditor();
    EXPECT_EQ(editor->StyleGetForeground(wxSTC_MARKDOWN_HEADER1), colours.link);
    EXPECT_TRUE(editor->StyleGetBold(wxSTC_MARKDOWN_HEADER1));
    EXPECT_EQ(editor->StyleGetBackground(wxSTC_STYLE_DEFAULT), dark);
    EXPECT_EQ(editor->IndicatorGetForeground(9), wxColour("#ffa0a0"));
    EXPECT_EQ(editor->IndicatorGetAlpha(10), 52);

    const MarkdownHtml::PageColours light = NotePane::BuildPageColours(*wxWHITE, *wxBLACK);
    EXPECT_EQ(light.link, wxColour(0x03, 0x23, 0x57));

    // Word wrap keeps the top of a wrapped paragraph where it was.
    wxString text;
    // The words form a single line of 3,090 characters, which wraps into many rows, so row 5 still
    // lies inside this first paragraph.
    for (int i = 0; i < 400; ++i)
        text << "word" << i << ' ';
    pane->SetNoteText(text + "\n" + Lines(50, "x"), 0, false, true, -1, false);
    pane->SetWordWrap(true);
    editor->SetFirstVisibleLine(5);
    const NotePane::ScrollPosition scroll = pane->GetScrollPosition();
    EXPECT_GT(scroll.position, 0);
    // Without wrapping the paragraph is one line and row 5 of it does not exist. The place inside
    // the paragraph has to be remembered for it to come back when wrapping is switched on again.
    pane->SetWordWrap(false);
    pane->SetWordWrap(true);
    EXPECT_EQ(editor->GetFirstVisibleLine(), 5);
}

TEST_F(NotePaneTest, CtrlClickHandsLinksToTheMainWindow)
{
    wxStyledTextCtrl* editor = pane->GetEditor();
    const auto click = [&](wxEventType type, int position, bool ctrl, bool shift)
    {
        wxMouseEvent event(type);
        // The small offset puts the pointer inside the character and not on its edge, so the
        // position found under the mouse is the one asked for.
        event.SetPosition(editor->PointFromPosition(position) + wxPoint(1, 2));
        event.SetControlDown(ctrl);
        event.SetShiftDown(shift);
        event.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(event);
    };
    const auto pressAndRelease = [&](int position, bool ctrl, bool shift)
    {
        click(wxEVT_LEFT_DOWN, position, ctrl, shift);
        click(wxEVT_LEFT_UP, position, ctrl, shift);
    };

    // Plain text: any address with a scheme, 300 ms after the press.
    pane->SetNoteText("open https://example.com/x now", 0, false, true, -1, false);
    // Position 8 is inside the address and 2 is in "open". Ctrl with Shift, a plain click and a
    // Ctrl click beside the link must all do nothing, and the 400 ms wait outlasts the delay of
    // 300 ms.
    pressAndRelease(8, true, true);
    pressAndRelease(8, false, false);
    pressAndRelease(2, true, false);
    PumpFor(400);
    EXPECT_TRUE(window->opened.empty());
    pressAndRelease(8, true, false);
    // Still empty right after the release, which shows that the link waits for the delay.
    EXPECT_TRUE(window->opened.empty());
    EXPECT_TRUE(PumpUntil([&] { return !window->opened.empty(); }));
    EXPECT_EQ(window->opened, std::vector<wxString>{"https://example.com/x"});

    // Loading another note drops a link still waiting.
    window->opened.clear();
    pressAndRelease(8, true, false);
    pane->SetNoteText("other", 0, false, true, -1, false);
    PumpFor(400);
    EXPECT_TRUE(window->opened.empty());

    // Markdown source: only note links, at once on release.
    pane->SetNoteText("see https://example.com/ and qm://Target", 0, true, true, -1, false);
    pressAndRelease(8, true, false);
    PumpFor(20);
    EXPECT_TRUE(window->opened.empty());
    pressAndRelease(32, true, false);
    PumpFor(20);
    EXPECT_EQ(window->opened, std::vector<wxString>{"qm://Target"});
}

namespace
{
// Depth of the preview's cell tree and the number of cells in it.
std::pair<int, int> CellTreeShape(const wxHtmlCell* root)
{
    int deepest = 0, cells = 0;
    // A list of cells still to visit takes the place of recursion, so a very deep tree cannot
    // exhaust the call stack. The root must not be null and counts as depth 1: a root with two
    // childless children gives {2, 3}.
    std::vector<std::pair<const wxHtmlCell*, int>> pending{{root, 1}};
    while (!pending.empty())
    {
        // Copied out before pop_back, which destroys the entry.
        const auto [cell, depth] = pending.back();
        pending.pop_back();
        ++cells;
        deepest = std::max(deepest, depth);
        for (const wxHtmlCell* child = cell->GetFirstChild(); child; child = child->GetNext())
            pending.emplace_back(child, depth + 1);
    }
    return {deepest, cells};
}
} // namespace

TEST_F(NotePaneTest, PreviewShowsDeeplyNestedNotes)
{
    // Each of these crashed the preview (20,000 nested quotes or ordered lists)
    // or made its layout exponential (nested bullet lists); the nesting that
    // reaches the HTML window is bounded.
    struct Case
    {
        std::string unit;
        int count;
        bool lines; // one item per line, indented
    };
    const Case cases[] = {
        {"> ", 20000, false}, {"1. ", 20000, false},    {"- ", 25, false},
        {"- ", 22, true},     {"> 1. - ", 3000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unit + std::to_string(c.count));
        std::string note;
        // With lines set, item i is indented by 2 * i spaces, which nests it in the item above.
        // The final "- x" of the 22-item case therefore has 44 spaces in front. Otherwise the
        // markers simply follow one another on one line, as in "> > > x".
        for (int i = 0; i < c.count; ++i)
            note += c.lines ? std::string(2 * static_cast<size_t>(i), ' ') + c.unit + "level\n" : c.unit;
        note += c.lines ? std::string(2 * static_cast<size_t>(c.count), ' ') + "- x" : "x";
        pane->SetNoteText(wxString::FromUTF8(note), 0, true, true, -1, true);
        ASSERT_TRUE(pane->IsPreviewMode());
        MarkdownPreview* preview = pane->GetPreview();
        ASSERT_NE(preview, nullptr);
        PumpFor(10);
        const auto [depth, cells] = CellTreeShape(preview->GetInternalRepresentation());
        EXPECT_LE(depth, 256);
        // More than the root alone, so an empty page cannot pass the depth check.
        EXPECT_GT(cells, 1);
        // The innermost text must survive the bound on nesting: levels may be dropped, but not the
        // "x" inside them.
        EXPECT_TRUE(pane->GetPreviewText().EndsWith("x"));
        preview->SelectAll();
        // The selected text may have white space around it, so both ends are stripped before the
        // comparison.
        EXPECT_TRUE(preview->GetSelectedText().Strip(wxString::both).EndsWith("x"));
    }
}
