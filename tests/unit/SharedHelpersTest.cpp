/*
 * Checks the shared helpers for splitting text, file names, text files, backup copies, autostart
 * entries and doubled extensions. The tests do not depend on one another, and those that touch the
 * disk work in a temporary folder of their own. File contents are prepared and compared as raw
 * bytes where line ends or encodings matter, so a conversion cannot hide a difference. The
 * autostart test also changes an environment variable of the whole process and puts it back at its
 * end.
 */
#include "common/begutils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

using TestSupport::ReadBinary;
using TestSupport::TempDir;
using TestSupport::WriteBinary;

TEST(SharedHelpers, SplitString)
{
    const struct
    {
        const char* text;
        // A trailing separator closes the last piece and opens no empty one: "a;;b;" gives a, an
        // empty piece and b when empties are kept, and a and b otherwise.
        bool keepEmpty;
        std::vector<wxString> pieces;
    } cases[] = {
        {"a;;b;", true, {"a", "", "b"}}, {"a;;b;", false, {"a", "b"}}, {"", true, {}},
        {";a", true, {"", "a"}},         {"abc", false, {"abc"}},
    };
    for (const auto& c : cases)
    {
        const wxArrayString got = SplitString(c.text, ";", c.keepEmpty);
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.pieces) << c.text;
    }
    EXPECT_EQ(SplitString("a::b", "::", false).size(), 2u);
}

TEST(SharedHelpers, FileNamesAndImageTypes)
{
    wxString dots = "...";
    EXPECT_EQ(MakeValidFileName(dots, "_", true), "");
    wxString name = "a:b?c/d\\e*f\"g<h>i|j.";
    // With false as the last argument the final dot stays, while true above reduces a name of dots
    // to nothing.
    EXPECT_EQ(MakeValidFileName(name, "_", false), "a_b_c_d_e_f_g_h_i_j.");
    wxString longer = "x/y";
    EXPECT_EQ(MakeValidFileName(longer, "--", true), "x--y");

    EXPECT_EQ(GetImageTypeFromFileName("PHOTO.JPEG"), wxBITMAP_TYPE_JPEG);
    EXPECT_EQ(GetImageTypeFromFileName("a.tif"), wxBITMAP_TYPE_TIFF);
    EXPECT_EQ(GetImageTypeFromFileName("noext"), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(DivideRoundingUp(7, 2), 4);
    EXPECT_EQ(DivideRoundingUp(8, 2), 4);
}

TEST(SharedHelpers, TextFilesReadAnyEncodingAndWriteCrLf)
{
    TempDir dir(true);
    wxString text;
    // UTF-16 LE with a byte-order mark and CRLF line ends.
    WriteBinary(dir.File("utf16.txt"), std::string("\xFF\xFE"
                                                   "a\0\r\0\n\0b\0",
                                                   10));
    // The ten bytes are the mark and four two-byte units. The length is given because the data
    // holds zeros, and the literal is split so that the escape \xFE does not take in the letter a.
    ASSERT_TRUE(ReadTextFile(dir.File("utf16.txt"), text, true));
    EXPECT_EQ(text, "a\nb");

    WriteBinary(dir.File("empty.txt"), "");
    EXPECT_TRUE(ReadTextFile(dir.File("empty.txt"), text, true));
    EXPECT_TRUE(text.empty());
    // An empty file is a success with empty text; the return value alone tells it from a missing
    // one.
    EXPECT_FALSE(ReadTextFile(dir.File("missing.txt"), text, true));

    // Not UTF-8: read again with the current conversion rather than lost.
    WriteBinary(dir.File("latin1.txt"), "caf\xE9\r\nok\rx");
    ASSERT_TRUE(ReadTextFile(dir.File("latin1.txt"), text, true));
    // Just the end is compared, because what the byte E9 becomes depends on the current
    // conversion. CRLF turns into a line feed, while the lone carriage return stays.
    EXPECT_TRUE(text.EndsWith("\nok\rx"));

    ASSERT_TRUE(WriteTextFile(dir.File("out.txt"), wxString::FromUTF8("one\r\ntwo ü\n"), true));
    // The existing CRLF is not doubled, and the bare line feed gains its carriage return.
    EXPECT_EQ(ReadBinary(dir.File("out.txt")), "one\r\ntwo \xC3\xBC\r\n");
    EXPECT_FALSE(WriteTextFile(dir.File("no-folder/out.txt"), "x", false));
}

TEST(SharedHelpers, BakFileCopies)
{
    TempDir dir;
    const wxString cfg = dir.File("quillmark3.cfg");
    WriteBinary(cfg, "good");
    // True makes the backup and false restores from it. With no backup yet, restoring fails and
    // must leave the file as it was.
    EXPECT_FALSE(CopyBakFile(cfg, false));
    EXPECT_EQ(ReadBinary(cfg), "good");
    ASSERT_TRUE(CopyBakFile(cfg, true));
    WriteBinary(cfg, "damaged");
    ASSERT_TRUE(CopyBakFile(cfg, false));
    EXPECT_EQ(ReadBinary(cfg), "good");
}

TEST(SharedHelpers, AutostartEntryRoundTrip)
{
    TempDir dir(true);
    wxString saved;
    // The result tells an unset variable from an empty one, so the end of the test can restore
    // either state.
    const bool hadConfigHome = wxGetEnv("XDG_CONFIG_HOME", &saved);
    wxSetEnv("XDG_CONFIG_HOME", dir.Path());

    wxArrayString args;
    args.Add("--portable");
    const wxString command =
        MakeAutoRunCommand(wxString::FromUTF8("/opt/My Apps/Quillmark \"x\" 100%/quillmark"), args);
    // The path is quoted for its space, and each inner quote gets two backslashes. The percent
    // sign is doubled because a single one starts a field code in a desktop entry.
    EXPECT_EQ(command,
              wxString::FromUTF8("\"/opt/My Apps/Quillmark \\\\\"x\\\\\" 100%%/quillmark\" --portable"));
    EXPECT_FALSE(IsAutoRunEnabled("Quillmark", command));
    SetAutoRun(true, "Quillmark", command);
    EXPECT_TRUE(wxFileExists(dir.Path() + "/autostart/quillmark.desktop"));
    EXPECT_TRUE(IsAutoRunEnabled("Quillmark", command));
    // The entry counts as enabled only for the same command, letter case included.
    EXPECT_FALSE(IsAutoRunEnabled("Quillmark", command.Upper()));
    SetAutoRun(false, "Quillmark", command);
    EXPECT_FALSE(IsAutoRunEnabled("Quillmark", command));

    if (hadConfigHome)
        wxSetEnv("XDG_CONFIG_HOME", saved);
    else
        wxUnsetEnv("XDG_CONFIG_HOME");
}

TEST(SharedHelpers, ADoubledExtensionIsStrippedOnce)
{
    // The last extension goes only if the rest still ends in one, in any letter case, with a name
    // before it. So "a.txt.txt.txt" loses one, while ".txt.txt" would have no name left and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"export.txt.txt", "export.txt"}, {"export.TXT.txt", "export.TXT"},
        {"export.txt", "export.txt"},     {"export", "export"},
        {".txt.txt", ".txt.txt"},         {"a.txt.txt.txt", "a.txt.txt"},
        {"notes.md.txt", "notes.md.txt"}, {"txt.txt", "txt.txt"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(StripDoubledExtension(name, ".txt"), expected) << name;
}
