// The main window's note-file commands: load folder, save to file, load from
// file, and captured text reaching the note.
#include "MainFrameTestSupport.h"
#include "unit/NoteFilesTestSupport.h"

#include <gtest/gtest.h>

using namespace NoteFilesTest;

namespace
{
// Sends the file commands to the main window as menu events and compares the notes tree, the store
// and the written files with a fixture folder. No chooser opens: a hook records the caption and
// the proposed name and returns m_chosen. A test therefore sets m_chosen, and m_answer where a
// question is asked, before it calls Run(). Most checks count the tree's items before and after a
// command, to tell a new note from a replaced one.
const char* const kImageId = "0123456789abcdef0123456789abcdef";

class NoteFilesCommandsTest : public MainFrameTest
{
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // Kept so that TearDown() can put them back. The tests run with default-constructed
        // services in their place.
        m_services = GetStoreMarkdownServices();
        SetStoreMarkdownServices(MarkdownServices());
        // The hook captures this fixture, so TearDown() has to remove it before the object is
        // gone.
        MainFrameTestDoor::SetFileChooserHook(
            [this](const wxString& caption, const wxString& proposed)
            {
                m_captions.push_back(caption);
                m_proposed.push_back(proposed);
                return m_chosen;
            });
    }
    void TearDown() override
    {
        MainFrameTestDoor::SetFileChooserHook(nullptr);
        MainFrameTest::TearDown();
        // Put back only after the base class has torn down, so its teardown still runs with the
        // same services as the test.
        SetStoreMarkdownServices(m_services);
    }

    void Run(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        // The handler runs inside this call; the pump afterwards lets events it has queued be
        // handled before the test looks at the result.
        m_frame->ProcessWindowEvent(event);
        Pump(50);
    }

    // name(child,child*,...) with * for Markdown notes.
    std::string Outline(const wxTreeItemId& item)
    {
        CMyQMTreeCtrl* tree = Door().GetNotesTree();
        std::string out = tree->GetItemText(item).utf8_string();
        // Image 1 is the icon of a Markdown note.
        if (tree->GetItemImage(item) == 1)
            out += "*";
        // A note without children gets no parentheses: a plain note "a" gives "a", and a Markdown
        // note "B" gives "B*".
        if (!tree->ItemHasChildren(item))
            return out;
        out += "(";
        wxTreeItemIdValue cookie;
        bool first = true;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie), first = false)
            out += (first ? "" : ",") + Outline(child);
        return out + ")";
    }

    void SelectNamed(const wxString& name)
    {
        CMyQMTreeCtrl* tree = Door().GetNotesTree();
        const wxTreeItemId item = FindTreeItemByText(tree, tree->GetRootItem(), name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(item.IsOk()) << name;
        tree->SelectItem(item);
        // Selecting an item does not have to load its note at once. The flush forces the load, so
        // that the command which follows works on this note and not on the previous one.
        Door().FlushPendingNoteLoad();
        Pump(50);
        ASSERT_EQ(Door().GetCurrentNoteId(), tree->GetItemDataID(item));
    }

    static wxTreeItemId FindTreeItemByText(CMyQMTreeCtrl* tree, const wxTreeItemId& parent,
                                           const wxString& text)
    {
        // Each level of the recursion needs its own cookie, because it holds the position among
        // the children of one parent.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
             child = tree->GetNextChild(parent, cookie))
        {
            // The search goes depth first and takes the first match, so of two notes with the same
            // name the upper one is found. The text of the starting item itself is not compared.
            if (tree->GetItemText(child) == text)
                return child;
            if (const wxTreeItemId found = FindTreeItemByText(tree, child, text); found.IsOk())
                return found;
        }
        return wxTreeItemId();
    }

    // The import fixture copied to in/Reise; returns the fixture's own path.
    static wxString CopyImportFixture(const TempDir& in)
    {
        const wxString fixture = TestSupport::FixturePath("import/Reise");
        std::filesystem::copy(P(fixture), P(in.File("Reise")), std::filesystem::copy_options::recursive);
        return fixture;
    }

    StoreMarkdownServices m_services;
    wxString m_chosen;
    std::vector<wxString> m_captions, m_proposed;
};
} // namespace

TEST_F(NoteFilesCommandsTest, LoadFolderAddsTheBranchAndSaveToFileWritesItsNotesBack)
{
    TempDir in(true);
    const wxString fixture = CopyImportFixture(in);
    CreateFrame();
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    const size_t before = tree->GetChildrenCount(tree->GetRootItem(), true);

    m_chosen = in.File("Reise");
    Run(MainFrame::ID_LOAD_FOLDER);
    ASSERT_EQ(m_captions, std::vector<wxString>{"Choose a directory"});
    // After loading, the top note of the new branch is the selected one.
    const wxTreeItemId branch = tree->GetSelection();
    ASSERT_TRUE(branch.IsOk());
    // The literal is split after \xbc because a hex escape takes in all hex digits that follow,
    // and "be" in "ber" would be read as part of it.
    EXPECT_EQ(Outline(branch), "Reise(a,B*,Unterordner \xc3\xa4\xc3\xb6(c*,Notiz \xc3\xbc"
                               "ber K\xc3\xb6ln))");
    // Six new items: Reise, a, B, the subfolder and its two notes. The image folder adds none.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before + 6);
    // The image is stored under the name of its file without the extension. Only the sizes are
    // compared here; the bytes are compared through the saved files below.
    EXPECT_EQ(m_frame->GetStore()->LoadMarkdownImage(kImageId).GetDataLen(),
              TestSupport::ReadBinary(fixture + "/quillmark-images/" + kImageId + ".png").size());

    // Saving the notes again gives the files that were loaded.
    TempDir out(true);
    SelectNamed("B");
    m_chosen = out.File("B.md");
    Run(wxID_SAVE);
    // The proposed name is the note's name with an extension chosen by its format: .md for
    // Markdown, .txt for plain text.
    EXPECT_EQ(m_proposed.back(), "B.md");
    SelectNamed("a");
    m_chosen = out.File("a.txt");
    Run(wxID_SAVE);
    EXPECT_EQ(m_proposed.back(), "a.txt");
    std::map<std::string, std::string> expected = Files(fixture);
    // Only B and a are saved, so files in subfolders are dropped from the expectation, except
    // those of the image folder, which saving B.md writes beside it. erase() returns the next
    // iterator, so the loop moves on in either branch.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.find('/') != std::string::npos && it->first.rfind("quillmark-images/", 0) != 0
                 ? expected.erase(it)
                 : std::next(it);
    // Plain notes are written with CR LF line ends, as the fixture has them.
    ASSERT_NE(expected["a.txt"].find("\r\n"), std::string::npos);
    // Compares names and contents at once, so a file too many in the output folder fails as well.
    EXPECT_EQ(Files(out.Path()), expected);

    // A folder that cannot be listed adds nothing.
    m_chosen = in.File("missing");
    Run(MainFrame::ID_LOAD_FOLDER);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before + 6);
}

TEST_F(NoteFilesCommandsTest, LoadFromFileAddsOrReplacesNotesAndCapturesAppend)
{
    TempDir in(true);
    const wxString fixture = CopyImportFixture(in);
    CreateFrame();
    // Replacing the text needs a current note that can be edited, so this is made sure before the
    // command runs.
    ASSERT_NE(Door().GetCurrentNoteId(), 0);
    ASSERT_TRUE(Door().IsNoteEditable());
    ASSERT_TRUE(Door().CanEditCurrentNote());
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    const size_t before = tree->GetChildrenCount(tree->GetRootItem(), true);

    // No: the current note's text is replaced.
    m_answer = wxNO;
    m_chosen = in.File("Reise/a.txt");
    Run(wxID_OPEN);
    ASSERT_EQ(m_questions.size(), 1u);
    // The file has CR LF line ends, but the editor holds LF only.
    EXPECT_EQ(Door().GetNotePane()->GetValue(), wxString::FromUTF8("First line\nSecond line \xc3\xa4\n"));
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before);

    // Captured text goes to the end of the note, and its CR LF pairs become LF there too.
    Door().InsertCapturedText("\r\n--\r\ncaptured\r\n--\r\n");
    EXPECT_TRUE(Door().GetNotePane()->GetValue().EndsWith("\n--\ncaptured\n--\n"));

    // Yes: a Markdown file becomes a new note with its image.
    m_answer = wxYES;
    m_chosen = in.File("Reise/B.md");
    Run(wxID_OPEN);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before + 1);
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "B");
    EXPECT_TRUE(Door().GetNotePane()->IsMarkdown());
    // Saved first, so that the image is looked for in the store after the new note has been
    // written.
    ASSERT_TRUE(m_frame->SaveNote());
    EXPECT_GT(m_frame->GetStore()->LoadMarkdownImage(kImageId).GetDataLen(), 0u);
}

TEST_F(NoteFilesCommandsTest, LoadingAFileOfTheOtherFormatIntoTheNoteChangesTheNotesFormat)
{
    TempDir in(true);
    const wxString fixture = CopyImportFixture(in);
    CreateFrame();
    NotePane* pane = Door().GetNotePane();
    const int id = Door().GetCurrentNoteId();
    ASSERT_NE(id, 0);
    ASSERT_FALSE(pane->IsMarkdown());
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    const size_t before = tree->GetChildrenCount(tree->GetRootItem(), true);
    const wxTreeItemId item = tree->GetSelection();

    struct Case
    {
        const char* file;
        int type;
        const char* text;
    };
    // The order matters: the note starts as plain text, B.md turns it into Markdown, and a.txt
    // turns it back. Types 2 and 1 are the stored numbers for these two formats.
    const Case cases[] = {
        {"B.md", 2,
         "# B\n\nText with an image:\n\n![Bild](quillmark-images/0123456789abcdef0123456789abcdef.png)\n"},
        {"a.txt", 1, "First line\nSecond line \xc3\xa4\n"},
    };
    m_answer = wxNO;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Gives the note a pending change, which the loaded file must replace without leaving the
        // note marked as modified.
        TypeIntoNote("unsaved edit");
        m_chosen = in.File(wxString("Reise/") + c.file);
        Run(wxID_OPEN);
        EXPECT_EQ(Door().GetCurrentNoteId(), id);
        EXPECT_EQ(pane->IsMarkdown(), c.type == 2);
        EXPECT_EQ(tree->GetItemImage(item) == 1, c.type == 2);
        EXPECT_EQ(pane->GetValue(), wxString::FromUTF8(c.text));
        EXPECT_FALSE(pane->IsModified());
        // Stored at once, with its type and images.
        wxString stored;
        // Starts at -1 so that the 0 expected below must come from the store and not from this
        // variable.
        int caret = -1;
        int64_t type = 0;
        ASSERT_TRUE(m_frame->GetStore()->LoadNote(id, stored, caret, &type));
        EXPECT_EQ(stored, wxString::FromUTF8(c.text));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(caret, 0);
    }
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before);
    // The image is still in the store although the second file made the note plain again and no
    // longer refers to it.
    EXPECT_EQ(m_frame->GetStore()->LoadMarkdownImage(kImageId).GetDataLen(),
              TestSupport::ReadBinary(fixture + "/quillmark-images/" + kImageId + ".png").size());
}

TEST_F(NoteFilesCommandsTest, AMarkdownFileWhoseImageCannotBeReadStoresNothing)
{
    TempDir in(true);
    CopyImportFixture(in);
    // B.md refers to an image that is no longer beside it, nor in the store.
    std::filesystem::remove_all(P(in.File("Reise/quillmark-images")));
    CreateFrame();
    // An image already in the store could stand in for the missing file, so the test first makes
    // sure that there is none.
    ASSERT_FALSE(m_frame->GetStore()->LoadMarkdownImage(kImageId).GetDataLen());
    CMyQMTreeCtrl* tree = Door().GetNotesTree();
    const size_t before = tree->GetChildrenCount(tree->GetRootItem(), true);
    const wxString text = Door().GetNotePane()->GetValue();
    struct Case
    {
        const char* what;
        int command;
        wxString chosen;
        int answer;
    };
    const Case cases[] = {
        {"Ctrl+O as a new note", wxID_OPEN, in.File("Reise/B.md"), wxYES},
        {"Ctrl+O into the current note", wxID_OPEN, in.File("Reise/B.md"), wxNO},
        {"Load folder", MainFrame::ID_LOAD_FOLDER, in.File("Reise"), wxYES},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so a message from an earlier command cannot satisfy the
        // check.
        TestSupport::LogCapture log;
        m_answer = c.answer;
        m_chosen = c.chosen;
        Run(c.command);
        EXPECT_TRUE(log.Contains("Could not read Markdown image: " + in.File("Reise/quillmark-images/") +
                                 kImageId + ".png"));
        // The failure must come before anything is changed: no note or branch is added, and the
        // current note keeps its text and its plain format, even where the file was meant to
        // replace it.
        EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), before);
        EXPECT_EQ(Door().GetNotePane()->GetValue(), text);
        EXPECT_FALSE(Door().GetNotePane()->IsMarkdown());
    }
}
