/*
 * Checks how a file is recognised, replaced and copied on a POSIX file system. An identity is
 * taken first and handed over later as the expected state; the operation goes ahead only while the
 * file still matches it and no SQLite companion is in the way. The order of steps within a test
 * therefore matters, since a write after taking the identity is the change under test. Each test
 * works in its own temporary folder and shares nothing with the others.
 */
#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

using TestSupport::TempDir;
using TestSupport::WriteBinary;

TEST(FileIdentity, KindsAndTheEmptyFileHash)
{
    TempDir dir(true);
    // A missing parent folder counts as a missing file, not as some other kind.
    EXPECT_EQ(GetFileIdentity(dir.File("no-such-folder/file")).kind, FileKind::Missing);
    EXPECT_EQ(GetFileIdentity(dir.File("missing")).kind, FileKind::Missing);
    EXPECT_EQ(GetFileIdentity(dir.Path()).kind, FileKind::Other);
    EXPECT_EQ(GetFileIdentity(dir.Path()), FileIdentity{});

    ASSERT_TRUE(WriteBinary(dir.File("empty"), ""));
    const FileIdentity id = GetFileIdentityWithHash(dir.File("empty"));
    EXPECT_EQ(id.kind, FileKind::Regular);
    EXPECT_EQ(id.size, 0u);
    // With no bytes to hash, FNV-1a returns its 64-bit starting value.
    EXPECT_EQ(id.hash, 0xcbf29ce484222325ULL);
    EXPECT_NE(id.fileIndex, 0u);
    EXPECT_NE(id.lastWriteTime, 0);
}

TEST(FileIdentity, HashIsFnv1aOverTheWholeFile)
{
    TempDir dir;
    // Crosses a 64 KiB block boundary.
    std::string content(70000, 'q');
    // Index 65535 is the last byte of the first block and 4464 bytes follow in the second, so a
    // byte lost at the boundary would change the result.
    content[65535] = 'x';
    ASSERT_TRUE(WriteBinary(dir.File("f"), content));
    uint64_t hash = 0;
    ASSERT_TRUE(ComputeFileHash(dir.File("f"), hash));
    EXPECT_EQ(hash, Fnv1a64(content.data(), content.size()));
    EXPECT_EQ(Fnv1a64("a", 1), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(FormatHash(0xaf63dc4c8601ec8cULL), "af63dc4c8601ec8c");
    EXPECT_EQ(FormatHash(1), "0000000000000001");
    EXPECT_FALSE(ComputeFileHash(dir.File("missing"), hash));
}

TEST(FileIdentity, ReplaceRefusesAnAppearedTargetOrBusyCompanions)
{
    TempDir dir(true);
    const wxString target = dir.File("notes.db");
    const wxString source = dir.File("new.db");
    WriteBinary(source, "new");

    // Expected missing, but a file appeared: the move must not replace it.
    const FileIdentity missing = GetFileIdentity(target);
    ASSERT_EQ(missing.kind, FileKind::Missing);
    WriteBinary(target, "appeared");
    EXPECT_FALSE(ReplaceFileIfUnchanged(source, target, &missing));
    EXPECT_EQ(TestSupport::ReadBinary(target), "appeared");

    // Expected identity matches, but a non-empty journal sits beside the target.
    const FileIdentity expected = GetFileIdentityWithHash(target);
    WriteBinary(target + "-journal", "j");
    EXPECT_FALSE(ReplaceFileIfUnchanged(source, target, &expected));
    // An empty journal holds nothing to roll back and does not block. A -wal entry does, even as a
    // folder.
    WriteBinary(target + "-journal", "");
    EXPECT_FALSE(HasDatabaseSidecarFiles(target));
    wxFileName::Mkdir(target + "-wal");
    EXPECT_TRUE(HasDatabaseSidecarFiles(target));
    EXPECT_FALSE(ReplaceFileIfUnchanged(source, target, &expected));
    // Has to go first, or the next refusal could come from the companion and not from the changed
    // content.
    wxFileName::Rmdir(target + "-wal");

    // Target changed since it was expected.
    WriteBinary(target, "changed!");
    // Old and new content are both 8 bytes long, so the size alone would not show the change.
    EXPECT_FALSE(ReplaceFileIfUnchanged(source, target, &expected));

    // Unchanged: replaced, and the out identity describes the moved file with its hash.
    const FileIdentity now = GetFileIdentityWithHash(target);
    FileIdentity moved;
    ASSERT_TRUE(ReplaceFileIfUnchanged(source, target, &now, &moved));
    EXPECT_EQ(TestSupport::ReadBinary(target), "new");
    EXPECT_FALSE(wxFileExists(source));
    EXPECT_EQ(moved, GetFileIdentityWithHash(target));
}

TEST(FileIdentity, CreateNewMoveNeverReplaces)
{
    // The move used when the target must not exist, for a file that appears after the check.
    TempDir dir;
    WriteBinary(dir.File("src"), "src");
    WriteBinary(dir.File("dst"), "dst");
    const int fd = ::open(ToFsPath(dir.File("src")).c_str(), O_RDONLY);
    // The last argument asks for a rename that fails if the target exists. errno is read right
    // after, before another call can change it.
    EXPECT_FALSE(PosixFiles::DurableRename(fd, ToFsPath(dir.File("src")), ToFsPath(dir.File("dst")), true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("dst")), "dst");
    // The failed attempt left the source in place, so the same descriptor and path serve again.
    EXPECT_TRUE(PosixFiles::DurableRename(fd, ToFsPath(dir.File("src")), ToFsPath(dir.File("new")), true));
    ::close(fd);
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("new")), "src");
}

TEST(FileIdentity, ReplaceKeepsTheTargetModeAndFollowsALink)
{
    TempDir dir;
    const wxString real = dir.File("real.db");
    const wxString link = dir.File("link.db");
    WriteBinary(real, "old");
    ::chmod(ToFsPath(real).c_str(), 0640);
    ASSERT_EQ(::symlink(ToFsPath(real).c_str(), ToFsPath(link).c_str()), 0);
    WriteBinary(dir.File("new"), "new");
    // No expected identity is given, so there is none to compare with. The file behind the link is
    // replaced and the new one takes over mode 0640, while the link itself remains.
    ASSERT_TRUE(ReplaceFileIfUnchanged(dir.File("new"), link));
    EXPECT_EQ(TestSupport::ReadBinary(real), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(ToFsPath(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(ToFsPath(real).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileIdentity, CopyOnlyWhileTheSourceIsUnchanged)
{
    TempDir dir;
    const wxString src = dir.File("a.db");
    WriteBinary(src, "content");
    const FileIdentity id = GetFileIdentityWithHash(src);
    ASSERT_TRUE(CopyFileIfUnchanged(src, dir.File("b.db"), id));
    EXPECT_EQ(TestSupport::ReadBinary(dir.File("b.db")), "content");

    EXPECT_FALSE(CopyFileIfUnchanged(src, dir.File("c.db"), GetFileIdentity(src))); // expected without hash
    EXPECT_FALSE(CopyFileIfUnchanged(src, dir.File("c.db"), FileIdentity{}));
    // The content of src is unchanged, but a journal beside it can mean that the database file
    // alone is incomplete, so the copy is refused.
    WriteBinary(src + "-journal", "x");
    EXPECT_FALSE(CopyFileIfUnchanged(src, dir.File("c.db"), id));
}

TEST(FileIdentity, SameFileAndScopedTempFiles)
{
    TempDir dir(true);
    const wxString a = dir.File("a");
    WriteBinary(a, "x");
    EXPECT_TRUE(IsSameFile(a, dir.Path() + "/./sub/../a"));
    ASSERT_EQ(::link(ToFsPath(a).c_str(), ToFsPath(dir.File("hard")).c_str()), 0);
    EXPECT_TRUE(IsSameFile(a, dir.File("hard")));
    // A copy has the same bytes but is a file of its own, so equal content is not enough; the hard
    // link above is one file under a second name.
    wxCopyFile(a, dir.File("copy"));
    EXPECT_FALSE(IsSameFile(a, dir.File("copy")));

    wxString kept, removed;
    {
        ScopedTempFile t(dir.File("notes.db"));
        ASSERT_TRUE(t.IsOk());
        kept = t.GetPath();
        EXPECT_EQ(wxFileName(kept).GetPath(), dir.Path());
        // Gives up the duty to delete, so the file outlives t and its name and mode can be checked
        // below.
        t.Disarm();
    }
    {
        // Used as a database: SQLite's companions go with it.
        ScopedTempFile t(dir.File("notes.db"));
        removed = t.GetPath();
        // The first file still exists, so the same base name has to yield a different path.
        EXPECT_NE(removed, kept);
        WriteBinary(removed + "-journal", "hot");
        WriteBinary(removed + "-wal", "log");
    }
    EXPECT_TRUE(wxFileExists(kept));
    EXPECT_FALSE(wxFileExists(removed));
    EXPECT_FALSE(wxFileExists(removed + "-journal"));
    EXPECT_FALSE(wxFileExists(removed + "-wal"));
    // Named with the program's mark, created new and for the owner alone.
    const wxString name = wxFileName(kept).GetFullName();
    EXPECT_TRUE(name.StartsWith("notes.db.quillmark-tmp-")) << name;
    EXPECT_EQ(name.length(), wxString("notes.db.quillmark-tmp-").length() + 6);
    EXPECT_TRUE(TemporaryFiles::IsTemporaryName(name));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(ToFsPath(kept).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        // Moved away before destruction: nothing to remove, nothing else touched.
        ScopedTempFile t(dir.File("x"));
        ASSERT_TRUE(wxRenameFile(t.GetPath(), dir.File("moved")));
    }
    EXPECT_TRUE(wxFileExists(dir.File("moved")));
    {
        // A link put in its place is not followed, and not removed.
        ScopedTempFile t(dir.File("y"));
        // From here on the path no longer leads to the file that t created. The destructor has to
        // notice this, because deleting by name alone would remove the link.
        ASSERT_EQ(::unlink(ToFsPath(t.GetPath()).c_str()), 0);
        ASSERT_EQ(::symlink(ToFsPath(dir.File("moved")).c_str(), ToFsPath(t.GetPath()).c_str()), 0);
        removed = t.GetPath();
    }
    EXPECT_TRUE(wxFileExists(dir.File("moved")));
    // These flags test for the link itself, not for the file it leads to.
    EXPECT_TRUE(wxFileName::Exists(removed, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW));
    EXPECT_FALSE(ScopedTempFile(dir.File("no-folder/x")).IsOk());
}
