// Import of text and Markdown files and folder trees, and export of notes.
#include "notes/NoteFiles.h"

#include "unit/NoteFilesTestSupport.h"
#include "unit/StoreTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace NoteFilesTest;
using StoreTest::U;

namespace
{
// Two different ids of 32 hex digits. They name image files on disk and appear in Markdown
// references, so a test can tell a kept id from a replaced one.
const char* const kIdA = "0123456789abcdef0123456789abcdef";
const char* const kIdB = "fedcba9876543210fedcba9876543210";

// "name(child,child)", Markdown notes marked with "*".
std::string Outline(const NoteBranchNode& node)
{
    // Type 2 is a Markdown note. Text notes and folders carry no mark, so an empty folder and a
    // text note look alike in the outline.
    std::string out = node.name.utf8_string() + (node.type == 2 ? "*" : "");
    if (!node.children.empty())
    {
        out += "(";
        for (size_t i = 0; i < node.children.size(); ++i)
            out += (i ? "," : "") + Outline(node.children[i]);
        out += ")";
    }
    return out;
}

// Looks at the direct children and returns the first with this name, or null when there is none.
// The pointer leads into node and is valid as long as node is.
const NoteBranchNode* Child(const NoteBranchNode& node, const char* name)
{
    for (const NoteBranchNode& child : node.children)
        if (child.name == U(name))
            return &child;
    return nullptr;
}

// Looks for a part of the message, so a test can give the words that matter and leave the rest of
// the wording open.
bool Mentions(const std::vector<wxString>& problems, const wxString& fragment)
{
    for (const wxString& p : problems)
        if (p.Contains(fragment))
            return true;
    return false;
}

// Takes the path from MarkdownImages instead of spelling it out, so the references written by the
// tests follow its format.
wxString ImageRef(const char* id)
{
    return MarkdownImages::MakeImagePath(id);
}

struct ImportTest : ::testing::Test
{
    // As a member it is built before the test body runs, so the Markdown helpers are in place
    // before a store or an import uses them.
    StoreTest::ServicesScope services{MarkdownServices()};
    TestSupport::LogCapture log;
};
} // namespace

// A full round trip: a folder is read into a tree, the tree is stored as a branch, and the branch
// is exported and compared with the folder it came from.
TEST_F(ImportTest, FolderTreeWithImagesImportsAndExportsBackFileByFile)
{
    StoreTest::Store s(true, true);
    TestSupport::TempDir in(true);
    const wxString fixture = TestSupport::FixturePath("import/Reise");
    // The import works on a copy, and the fixture itself stays the reference for the comparisons
    // below.
    std::filesystem::copy(P(fixture), P(in.File("Reise")), std::filesystem::copy_options::recursive);

    // The slash at the end must not cost the root its name: it is still expected to be Reise.
    NoteFiles::FolderImport imported = NoteFiles::ReadFolder(in.File("Reise") + "/", &s.provider);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.problems.empty());
    // The literal is split after \xbc because a hex escape takes in the hex digits that follow it,
    // and the next letters, b and e, are such digits.
    EXPECT_EQ(Outline(imported.root), "Reise(a,B*,Unterordner \xc3\xa4\xc3\xb6(c*,Notiz \xc3\xbc"
                                      "ber K\xc3\xb6ln))");
    EXPECT_EQ(Child(imported.root, "a")->text, U("First line\nSecond line \xc3\xa4\n"));
    EXPECT_EQ(imported.imageFiles.size(), 2u);
    // The export below starts from imported.root.id in the store, so the branch has to be added
    // first.
    ASSERT_TRUE(s.provider.AddBranch(0, imported.root, imported.imageFiles));
    // This image lies in the image folder of the subfolder, so the check shows that pictures of
    // nested notes reach the store too. It compares the lengths.
    EXPECT_EQ(s.provider.LoadMarkdownImage(kIdB).GetDataLen(),
              TestSupport::ReadBinary(fixture + U("/Unterordner \xc3\xa4\xc3\xb6/quillmark-images/") + kIdB +
                                      ".png")
                  .size());

    TestSupport::TempDir out(true);
    const NoteFiles::BranchExport first = NoteFiles::ExportBranch(
        s.provider, imported.root.id, imported.root.name, out.Path(), NoteFiles::StoreImages(s.provider));
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.path, out.File("Reise"));
    // The outline has six nodes, but Reise and Unterordner are folders and do not count as notes,
    // which leaves a, B, c and the Notiz.
    EXPECT_EQ(first.notes, 4);
    // Files maps relative paths to bytes, so a missing file, an extra one or a changed byte makes
    // the maps differ.
    EXPECT_EQ(Files(first.path), Files(fixture));

    // A second export beside the first never writes over it.
    const NoteFiles::BranchExport second = NoteFiles::ExportBranch(
        s.provider, imported.root.id, imported.root.name, out.Path(), NoteFiles::StoreImages(s.provider));
    ASSERT_TRUE(second.ok);
    // The name Reise is taken by the first export, so the note id is appended: a root with id 7
    // would go to Reise_7.
    EXPECT_EQ(second.path, out.File(wxString::Format("Reise_%d", imported.root.id)));
    EXPECT_EQ(Files(second.path), Files(fixture));
    EXPECT_EQ(Files(first.path), Files(fixture));
}

TEST_F(ImportTest, OnlyTextAndMarkdownFilesBecomeNotesSortedWithoutCase)
{
    TestSupport::TempDir dir;
    const wxString f = dir.File("F");
    Write(f + "/b.TXT", "plain\r\n");
    // One file with three things to normalise: a byte order mark at the start, a CR LF pair and a
    // lone CR. The mark is dropped and both line ends become \n.
    Write(f + "/A.Markdown", "\xef\xbb\xbf# A\r\nline\rend");
    Write(f + "/c.jpg", "not a note");
    // No note refers to this image, so it must not turn up in imageFiles, and its folder must not
    // become a node.
    Write(f + "/quillmark-images/" + kIdA + ".png", Png(1));
    std::filesystem::create_directories(P(f + "/leer"));

    // Without a provider there is no store to look up image ids in; reading the folder works all
    // the same.
    const NoteFiles::FolderImport imported = NoteFiles::ReadFolder(f, nullptr);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.problems.empty());
    // The picture c.jpg and the image folder leave no node, while the empty folder leer does. The
    // endings .TXT and .Markdown are recognised whatever their case.
    EXPECT_EQ(Outline(imported.root), "F(A*,b,leer)");
    EXPECT_EQ(Child(imported.root, "A")->text, "# A\nline\nend");
    EXPECT_EQ(Child(imported.root, "b")->text, "plain\n");
    EXPECT_TRUE(imported.imageFiles.empty());
}

// The import is all or nothing: one bad entry deep in the tree must empty the result, and the same
// Markdown file read alone must fail with the same message.
TEST_F(ImportTest, AFileOrImageThatCannotBeReadFailsTheWholeImport)
{
    // Each case adds one bad entry to a folder that is otherwise fine; file is
    // the Markdown file that also fails on its own (empty when none).
    struct Case
    {
        const char* what;
        // f is the folder that gets the bad entry. outside is a path beside the chosen folder that
        // does not exist until a case writes to it.
        std::function<void(const wxString& f, const wxString& outside)> make;
        const char* file;
        wxString message;
    };
    const wxString imageA = wxString("/quillmark-images/") + kIdA + ".png";
    const std::string refA = ("![x](" + ImageRef(kIdA) + ")").utf8_string();
    // The %s in a message stands for the folder, which is known only inside the loop. The lambdas
    // hold refA and imageA by reference, so both must outlive this table.
    const Case cases[] = {
        {"Markdown file not UTF-8",
         [](const wxString& f, const wxString&) { Write(f + "/latin.md", "caf\xe9"); }, "latin.md",
         "Could not read Markdown file: %s/latin.md"},
        {"Markdown file with a zero byte",
         [](const wxString& f, const wxString&) { Write(f + "/zero.md", std::string("a\0b", 3)); }, "zero.md",
         "Could not read Markdown file: %s/zero.md"},
        {"dangling text link",
         [](const wxString& f, const wxString& outside)
         { std::filesystem::create_symlink(P(outside + "/nowhere.txt"), P(f + "/dangling.txt")); },
         "", "Could not read the file \"%s/dangling.txt\"."},
        {"missing image", [&](const wxString& f, const wxString&) { Write(f + "/missing.md", refA); },
         "missing.md", "Could not read Markdown image: %s" + imageA},
        {"image that is no picture",
         [&](const wxString& f, const wxString&)
         {
             // The picture file is there under the right name, so it is found and its content
             // alone makes the read fail.
             Write(f + "/junk.md", refA);
             Write(f + imageA, "not a picture");
         },
         "junk.md", "Could not read Markdown image: %s" + imageA},
        {"image that is a pipe",
         [&](const wxString& f, const wxString&)
         {
             Write(f + "/pipe.md", refA);
             // Unlike Write, mkfifo does not create parent folders, so the image folder has to be
             // made first.
             std::filesystem::create_directories(P(f + "/quillmark-images"));
             // A failed ASSERT returns from this lambda and not from the test; the loop would go
             // on with the case half prepared.
             ASSERT_EQ(::mkfifo(ToFsPath(f + imageA).c_str(), 0600), 0);
         },
         "pipe.md", "Could not read Markdown image: %s" + imageA},
        {"image linked to the outside",
         [&](const wxString& f, const wxString& outside)
         {
             Write(f + "/pic.md", refA);
             // The target is a real picture, so nothing but its place outside the folder can be
             // the reason for the failure.
             Write(outside + "/x.png", Png(3));
             std::filesystem::create_directories(P(f + "/quillmark-images"));
             std::filesystem::create_symlink(P(outside + "/x.png"), P(f + imageA));
         },
         "pic.md", "The Markdown image \"%s" + imageA + "\" lies outside"},
        {"image folder linked to the outside",
         [&](const wxString& f, const wxString& outside)
         {
             Write(f + "/pic.md", refA);
             Write(outside + "/imgs/" + kIdA + ".png", Png(4));
             // Here the picture itself is no link, but the folder above it is. Checking the last
             // part of the path alone would miss this case.
             std::filesystem::create_directory_symlink(P(outside + "/imgs"), P(f + "/quillmark-images"));
         },
         "pic.md", "The Markdown image \"%s" + imageA + "\" lies outside"},
        {"Markdown file linked to the outside",
         [](const wxString& f, const wxString& outside)
         {
             Write(outside + "/secret.md", "secret");
             // The limit is the chosen folder. A single file has no such folder around it, so this
             // case names no file for the second read below.
             std::filesystem::create_symlink(P(outside + "/secret.md"), P(f + "/link.md"));
         },
         "", "The file \"%s/link.md\" lies outside the chosen folder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new store and a new folder for each case, so that bad entries do not pile up and hide
        // which one caused the failure.
        StoreTest::Store s;
        TestSupport::TempDir dir;
        const wxString f = dir.File("F");
        // Two good notes, one of them right beside the bad entry. If the import merely skipped the
        // bad file, they would show up as children.
        Write(f + "/good.txt", "fine");
        Write(f + "/sub/ok.md", "# ok");
        // The bad entry goes into the subfolder, so the failure has to travel up from there to the
        // root.
        c.make(f + "/sub", dir.File("outside"));
        const wxString message = wxString::Format(c.message, f + "/sub");

        const NoteFiles::FolderImport imported = NoteFiles::ReadFolder(f, &s.provider);
        EXPECT_FALSE(imported.ok);
        // A failed import hands back neither notes nor images, so a caller has no half-read tree
        // to store.
        EXPECT_TRUE(imported.root.children.empty());
        EXPECT_TRUE(imported.imageFiles.empty());
        EXPECT_TRUE(Mentions(imported.problems, message)) << message;
        // The problem is both returned to the caller and written to the log.
        EXPECT_TRUE(log.Contains(message));

        // Tests the first character, so an empty file name skips the single read.
        if (*c.file)
        {
            const NoteFiles::NoteFileImport one = NoteFiles::ReadNoteFile(f + "/sub/" + c.file, &s.provider);
            EXPECT_FALSE(one.ok);
            EXPECT_TRUE(one.images.empty());
            EXPECT_TRUE(Mentions(one.problems, message)) << message;
        }
    }
}

TEST_F(ImportTest, AnImageTheStoreHoldsNeedsNoFile)
{
    StoreTest::Store s;
    TestSupport::TempDir dir;
    const wxString f = dir.File("F");
    Write(f + "/missing.md", ("![x](" + ImageRef(kIdA) + ")").utf8_string());
    // The counter-check: while the store does not hold the image either, the missing file makes
    // the import fail.
    EXPECT_FALSE(NoteFiles::ReadFolder(f, &s.provider).ok);

    MarkdownImageMap images;
    images[kIdA] = Buffer(Png(2));
    // Adding a note with an image map is what puts the bytes for kIdA into the store.
    ASSERT_GT(s.provider.AddNote(0, -1, "holder", "", 2, images), 0);
    const NoteFiles::FolderImport imported = NoteFiles::ReadFolder(f, &s.provider);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.problems.empty());
    // The store already has the picture, so the import has nothing to bring along for it.
    EXPECT_TRUE(imported.imageFiles.empty());
    EXPECT_EQ(Outline(imported.root), "F(missing*)");
    const NoteFiles::NoteFileImport one = NoteFiles::ReadNoteFile(f + "/missing.md", &s.provider);
    EXPECT_TRUE(one.ok);
    EXPECT_TRUE(one.images.empty());
}

TEST_F(ImportTest, NothingIsReadFromOutsideTheChosenFiles)
{
    TestSupport::TempDir dir;
    const wxString f = dir.File("F");
    const wxString outside = dir.File("outside");
    // A real picture for the third reference below to hit if it were followed: with its dots
    // folded, quillmark-images/../.. is the parent of F, which holds outside/x.png.
    Write(outside + "/x.png", Png(3));

    // References that are no image ids of this form are kept as text, never read.
    const wxString refs =
        "![a](../../etc/x.png) ![b](/etc/passwd) ![c](quillmark-images/../../outside/x.png)";
    Write(f + "/refs.md", refs.utf8_string());
    Write(f + "/sub/real.md", "real");
    // This link ends inside the chosen folder, so it is accepted and becomes a note of its own
    // with the text of its target.
    std::filesystem::create_symlink(P(f + "/sub/real.md"), P(f + "/inside.md"));
    // Links to folders are not followed.
    std::filesystem::create_directory_symlink(P(outside), P(f + "/folder link"));
    // Pipes are never opened: reading one would block.
    ASSERT_EQ(::mkfifo(ToFsPath(f + "/pipe.txt").c_str(), 0600), 0);

    const NoteFiles::FolderImport imported = NoteFiles::ReadFolder(f, nullptr);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.problems.empty());
    // The folder link and the pipe are left out without a problem being reported, unlike a link to
    // a file outside, which fails the import.
    EXPECT_EQ(Outline(imported.root), "F(inside*,refs*,sub(real*))");
    EXPECT_EQ(Child(imported.root, "refs")->text, refs);
    EXPECT_EQ(Child(imported.root, "inside")->text, "real");
    EXPECT_TRUE(imported.imageFiles.empty());
}

TEST_F(ImportTest, ImageIdsTakenWithOtherBytesGetNewIds)
{
    StoreTest::Store s;
    // The store holds kIdA with picture 10 and kIdB with picture 11. The files below bring kIdA
    // with picture 20, a clash, and kIdB with picture 11, which is the same image.
    MarkdownImageMap stored;
    stored[kIdA] = Buffer(Png(10));
    stored[kIdB] = Buffer(Png(11));
    ASSERT_GT(s.provider.AddNote(0, -1, "old", "", 2, stored), 0);

    TestSupport::TempDir dir;
    const wxString f = dir.File("F");
    // n refers to kIdA twice, whose file was edited; same refers to kIdB unchanged.
    Write(f + "/n.md",
          ("![one](" + ImageRef(kIdA) + ") ![two](./" + ImageRef(kIdA) + " \"t\")").utf8_string());
    Write(f + "/quillmark-images/" + kIdA + ".png", Png(20));
    Write(f + "/s/same.md", ("![s](" + ImageRef(kIdB) + ")").utf8_string());
    Write(f + "/s/quillmark-images/" + kIdB + ".png", Png(11));
    // Two files of this import with one new id and different bytes.
    const wxString idC = StoreTest::ImageId('c');
    Write(f + "/t1/x.md", ("![x](" + ImageRef(idC) + ")").utf8_string());
    Write(f + "/t1/quillmark-images/" + idC + ".png", Png(30));
    Write(f + "/t2/y.md", ("![y](" + ImageRef(idC) + ")").utf8_string());
    Write(f + "/t2/quillmark-images/" + idC + ".png", Png(31));

    NoteFiles::FolderImport imported = NoteFiles::ReadFolder(f, &s.provider);
    ASSERT_TRUE(imported.ok);
    EXPECT_TRUE(imported.problems.empty());
    const wxString n = Child(imported.root, "n")->text;
    const std::set<wxString> nIds = MarkdownImages::GetReferencedImageIds(n);
    // Both references named the same file, so they must share one new id and not get one each.
    ASSERT_EQ(nIds.size(), 1u);
    const wxString newId = *nIds.begin();
    EXPECT_NE(newId, kIdA);
    // The rewritten reference loses the leading ./ but keeps its title, and the text around it is
    // unchanged.
    EXPECT_EQ(n, "![one](" + ImageRef(newId) + ") ![two](" + ImageRef(newId) + " \"t\")");
    EXPECT_EQ(Child(imported.root, "s")->children[0].text, "![s](" + ImageRef(kIdB) + ")");
    const std::set<wxString> x =
        MarkdownImages::GetReferencedImageIds(Child(imported.root, "t1")->children[0].text);
    const std::set<wxString> y =
        MarkdownImages::GetReferencedImageIds(Child(imported.root, "t2")->children[0].text);
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(y.size(), 1u);
    // Which of the two keeps idC, if either does, is left open; they just must not end up with the
    // same id.
    EXPECT_NE(*x.begin(), *y.begin());
    // Three files have to be stored: picture 20 for n, 30 for x and 31 for y. Picture 11 is
    // already in the store.
    EXPECT_EQ(imported.imageFiles.size(), 3u);

    ASSERT_TRUE(s.provider.AddBranch(0, imported.root, imported.imageFiles));
    // The old note's picture must survive under its old id, with the new one stored beside it.
    EXPECT_EQ(StoreTest::Str(s.provider.LoadMarkdownImage(kIdA)), Png(10));
    EXPECT_EQ(StoreTest::Str(s.provider.LoadMarkdownImage(newId)), Png(20));
}

TEST_F(ImportTest, SingleFilesAsNotes)
{
    TestSupport::TempDir dir(true);
    Write(dir.File("Plan.md"), ("Plan\r\n![p](" + ImageRef(kIdA) + ")").utf8_string());
    Write(dir.File("quillmark-images/") + kIdA + ".png", Png(5));
    Write(dir.File("list.TXT"), "one\r\ntwo");

    const NoteFiles::NoteFileImport md = NoteFiles::ReadNoteFile(dir.File("Plan.md"), nullptr);
    ASSERT_TRUE(md.ok);
    EXPECT_EQ(md.name, "Plan");
    EXPECT_EQ(md.type, 2);
    EXPECT_EQ(md.text, "Plan\n![p](" + ImageRef(kIdA) + ")");
    // An ASSERT, because at() in the next check throws when the id is missing.
    ASSERT_EQ(md.images.count(kIdA), 1u);
    EXPECT_EQ(StoreTest::Str(md.images.at(kIdA)), Png(5));

    const NoteFiles::NoteFileImport text = NoteFiles::ReadNoteFile(dir.File("list.TXT"), nullptr);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.name, "list");
    EXPECT_EQ(text.type, 1);
    EXPECT_EQ(text.text, "one\ntwo");

    const NoteFiles::NoteFileImport gone = NoteFiles::ReadNoteFile(dir.File("gone.txt"), nullptr);
    EXPECT_FALSE(gone.ok);
    // A missing file is reported once and does not throw.
    EXPECT_EQ(gone.problems.size(), 1u);
}

TEST(NoteFiles, ReadUtf8FileAcceptsOnlyUtf8WithoutZeroBytes)
{
    TestSupport::TempDir dir;
    struct Case
    {
        // A std::string, because one case holds a zero byte, at which a C string would end.
        std::string bytes;
        bool ok;
        const char* text;
    } cases[] = {
        {"", true, ""},
        {"\xef\xbb\xbf\xc3\xa4", true, "\xef\xbb\xbf\xc3\xa4"},
        {"a\r\nb", true, "a\r\nb"},
        {std::string("a\0b", 3), false, ""},
        {"\xc3", false, ""},
        {"\xe9t\xe9", false, ""},
    };
    for (const Case& c : cases)
    {
        // Writes the same file again for each case; text is a new variable each time, so nothing
        // is carried over from the case before.
        TestSupport::WriteBinary(dir.File("f.md"), c.bytes);
        wxString text;
        EXPECT_EQ(NoteFiles::ReadUtf8File(dir.File("f.md"), text), c.ok) << c.bytes;
        // The byte order mark and the CR LF come back untouched, as this function only checks and
        // decodes. After a failure the text is empty.
        EXPECT_EQ(text, U(c.text)) << c.bytes;
    }
    wxString text;
    EXPECT_FALSE(NoteFiles::ReadUtf8File(dir.File("missing.md"), text));
}

TEST(NoteFiles, CurrentNoteToAFile)
{
    // The slash and the colon each become an underscore while the space stays. The flag chooses
    // between .txt and .md.
    EXPECT_EQ(NoteFiles::ProposedFileName("a/b: c", false), "a_b_ c.txt");
    EXPECT_EQ(NoteFiles::ProposedFileName("Plan?", true), "Plan_.md");

    TestSupport::TempDir dir(true);
    ASSERT_TRUE(NoteFiles::SaveNoteToFile(dir.File("p.txt"), "one\ntwo", false, nullptr));
    // A text note is written with CR LF line ends, although it holds \n in memory.
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("p.txt")), "one\r\ntwo");
    // The user agreed to replace the file.
    ASSERT_TRUE(NoteFiles::SaveNoteToFile(dir.File("p.txt"), "new", false, nullptr));
    // The new text is shorter than the old one, so bytes left over from the first save would show
    // here.
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("p.txt")), "new");

    const wxString md = "one\n![i](" + ImageRef(kIdA) + ")";
    // An empty buffer stands for an image that is not known.
    auto images = [](const wxString& id) { return id == kIdA ? Buffer(Png(7)) : wxMemoryBuffer(); };
    ASSERT_TRUE(NoteFiles::SaveNoteToFile(dir.File("m.md"), md, true, images));
    // Markdown keeps its \n line ends, unlike the text note above.
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("m.md")), md.utf8_string());
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("quillmark-images/") + kIdA + ".png"), Png(7));
}

TEST(NoteFiles, ExportedNamesStayInsideTheTargetFolder)
{
    StoreTest::Store s;
    const int root = s.Add(0, "R");
    // Used as a folder name, this would lead from R up to out, and x.txt would land beside R.
    const int dots = s.Add(root, "..");
    s.Add(dots, "x", -1, 1, "x");
    // A note with the name of the image folder gets its id appended, so its notes do not mix with
    // exported pictures.
    const int images = s.Add(root, "quillmark-images");
    s.Add(images, "y", -1, 1, "y");
    s.Add(root, "a/b", -1, 1, "ab");
    const int unnamed = s.Add(root, "", -1, 1, "e");

    TestSupport::TempDir out;
    const NoteFiles::BranchExport exported =
        NoteFiles::ExportBranch(s.provider, root, "R", out.Path(), NoteFiles::StoreImages(s.provider));
    ASSERT_TRUE(exported.ok);
    const std::map<std::string, std::string> expected{
        {wxString::Format("R/_%d/x.txt", dots).utf8_string(), "x"},
        {wxString::Format("R/quillmark-images_%d/y.txt", images).utf8_string(), "y"},
        {"R/a_b.txt", "ab"},
        {wxString::Format("R/_%d.txt", unnamed).utf8_string(), "e"},
    };
    // Everything below out is compared, so a file that escaped from R into out would show up as an
    // extra entry.
    EXPECT_EQ(Files(out.Path()), expected);
}
