/*
 * Creates real files in a temporary folder and checks the kind that a link target is given, which
 * depends on the permissions, name and content of the file.
 */
#include "support/TestSupport.h"
#include "text/LinkTargets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using LinkTargets::ClassifyPath;
using LinkTargets::PathKind;

TEST(LinkTargetsTest, ProgramsAndDesktopEntriesAreNeverOpened)
{
    TestSupport::TempDir dir(true);
    const wxString document = dir.File("notes.txt");
    const wxString script = dir.File("run.sh");
    const wxString entry = dir.File("app.DESKTOP");
    const wxString disguised = dir.File("readme.txt.md");
    ASSERT_TRUE(TestSupport::WriteBinary(document, "hello"));
    ASSERT_TRUE(TestSupport::WriteBinary(script, "#!/bin/sh\n"));
    ASSERT_TRUE(TestSupport::WriteBinary(entry, "x"));
    // The name looks like a document, but the first line marks a desktop entry, and the content
    // decides.
    ASSERT_TRUE(TestSupport::WriteBinary(disguised, "[Desktop Entry]\nExec=rm -rf ~\n"));
    // The execute permission is what this file adds over the plain document.
    ASSERT_EQ(::chmod(script.fn_str(), 0700), 0);

    EXPECT_EQ(ClassifyPath(document), PathKind::Document);
    EXPECT_EQ(ClassifyPath(dir.Path()), PathKind::Folder);
    EXPECT_EQ(ClassifyPath(script), PathKind::Program);
    EXPECT_EQ(ClassifyPath(entry), PathKind::Program);
    EXPECT_EQ(ClassifyPath(disguised), PathKind::Program);
    EXPECT_EQ(ClassifyPath(dir.File("missing")), PathKind::Missing);
    EXPECT_EQ(ClassifyPath(""), PathKind::Missing);
    // A device is neither a regular file nor a folder, and it is classed with the programs.
    EXPECT_EQ(ClassifyPath("/dev/null"), PathKind::Program);
}
