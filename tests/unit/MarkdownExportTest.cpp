// Markdown export with the images in "quillmark-images" beside the file.
#include "markdown/MarkdownExport.h"

#include "unit/NoteFilesTestSupport.h"

#include <gtest/gtest.h>

using namespace NoteFilesTest;
using MarkdownImages::ExistingTarget;

namespace
{
// Both ids are 32 lower-case hex digits, the form an image path needs. The export tests use them
// as map keys, as file names and inside the Markdown text.
const char* const kIdA = "0123456789abcdef0123456789abcdef";
const char* const kIdB = "fedcba9876543210fedcba9876543210";

// Each test runs on a fresh fixture object, so a test may change stored or fill dir without
// touching the next one. The two stored images are made from different numbers, which shows
// whether each id got its own bytes.
struct ExportTest : ::testing::Test
{
    TestSupport::TempDir dir{true};
    TestSupport::LogCapture log;
    std::map<wxString, std::string> stored{{kIdA, Png(1)}, {kIdB, Png(2)}};
    // Looks the id up when it is called, not when the fixture is built, so a test can erase an
    // entry beforehand. An unknown id gives an empty buffer, which the export must treat as a
    // failure.
    MarkdownImages::ImageProvider images = [this](const wxString& id)
    { return stored.count(id) ? Buffer(stored[id]) : wxMemoryBuffer(); };

    wxString Target() const { return dir.File("note.md"); }
    wxString Image(const char* id) const { return dir.File("quillmark-images/") + id + ".png"; }
    // The title ends in CRLF and the image lines in LF, so an export that normalised line ends
    // would fail the comparison.
    static wxString Text(std::initializer_list<const char*> ids)
    {
        wxString text = "Title\r\n";
        for (const char* id : ids)
            text += "![i](" + MarkdownImages::MakeImagePath(id) + ")\n";
        return text;
    }
};
} // namespace

TEST_F(ExportTest, TextWithoutImagesWritesOnlyTheFileAsItIs)
{
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the next letter is an "e".
    const wxString text = wxString::FromUTF8("Stra\xc3\x9f"
                                             "e\r\nline\n");
    ASSERT_TRUE(MarkdownImages::ExportMarkdown(Target(), text, images));
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"note.md", "Stra\xc3\x9f"
                                                                                 "e\r\nline\n"}}));
}

TEST_F(ExportTest, ImagesBesideTheFileAndASecondExportLeavesThemAlone)
{
    const wxString text = Text({kIdB, kIdA});
    ASSERT_TRUE(MarkdownImages::ExportMarkdown(Target(), text, images));
    const std::map<std::string, std::string> expected{
        {"note.md", text.utf8_string()},
        {std::string("quillmark-images/") + kIdA + ".png", Png(1)},
        {std::string("quillmark-images/") + kIdB + ".png", Png(2)},
    };
    EXPECT_EQ(Files(dir.Path()), expected);
    // Equal contents cannot tell an untouched image from one rewritten with the same bytes, so the
    // file's identity is compared across the second export.
    const FileIdentity before = GetFileIdentity(Image(kIdA));
    ASSERT_TRUE(MarkdownImages::ExportMarkdown(Target(), text, images));
    EXPECT_EQ(Files(dir.Path()), expected);
    EXPECT_TRUE(IsSameFileIdentity(before, GetFileIdentity(Image(kIdA))));
}

TEST_F(ExportTest, AConflictingImageUndoesTheWholeExport)
{
    Write(Target(), "old");
    // These bytes differ from the stored Png(2), which makes the conflict. kIdA comes first in the
    // text and has no file yet, so its absence afterwards shows that nothing of the failed export
    // stays behind.
    Write(Image(kIdB), Png(9));
    Write(dir.File("quillmark-images/other.png"), "keep");
    EXPECT_FALSE(MarkdownImages::ExportMarkdown(Target(), Text({kIdA, kIdB}), images));
    EXPECT_TRUE(log.Contains("Could not save Markdown image: " + Image(kIdB)));
    // The old file, the existing images and nothing else.
    const std::map<std::string, std::string> expected{
        {"note.md", "old"},
        {std::string("quillmark-images/") + kIdB + ".png", Png(9)},
        {"quillmark-images/other.png", "keep"},
    };
    EXPECT_EQ(Files(dir.Path()), expected);
}

TEST_F(ExportTest, AMissingImageFailsAndRemovesTheFolderItMade)
{
    stored.erase(kIdB);
    EXPECT_FALSE(MarkdownImages::ExportMarkdown(Target(), Text({kIdA, kIdB}), images));
    EXPECT_TRUE(log.Contains("Could not save Markdown image: " + Image(kIdB)));
    EXPECT_TRUE(Files(dir.Path()).empty());
    EXPECT_FALSE(std::filesystem::exists(P(dir.File("quillmark-images"))));
}

TEST_F(ExportTest, AnExistingFileIsKeptUnlessReplacingWasAgreed)
{
    Write(Target(), "old");
    // The expected files hold no image either: a refused target must not leave kIdA in the image
    // folder.
    EXPECT_FALSE(MarkdownImages::ExportMarkdown(Target(), Text({kIdA}), images, ExistingTarget::Keep));
    EXPECT_TRUE(log.Contains("already exists"));
    EXPECT_EQ(Files(dir.Path()), (std::map<std::string, std::string>{{"note.md", "old"}}));

    // Keep refuses only a name that is taken; a free name is written as usual.
    ASSERT_TRUE(MarkdownImages::ExportMarkdown(dir.File("new.md"), "new", images, ExistingTarget::Keep));
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("new.md")), "new");
    ASSERT_TRUE(MarkdownImages::ExportMarkdown(Target(), "replaced", images, ExistingTarget::Replace));
    EXPECT_EQ(TestSupport::ReadBinary(Target()), "replaced");
}
