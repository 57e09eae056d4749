/*
 * Checks how manifests and snapshots of the legacy sync layout are read and verified. Each test
 * starts from a fixture copied into a temporary folder, with two devices whose manifests sit
 * beside their snapshots, and then damages or adds files there. A manifest set is judged as a
 * whole: one bad manifest, or a cycle among the included devices, makes all of it invalid.
 */
#include "support/TestSupport.h"
#include "sync/SyncLegacy.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

using TestSupport::TempDir;

namespace
{
const wxString kOld = "00000000000000000000000000000001";
const wxString kNew = "00000000000000000000000000000002";
// No fixture file belongs to this device, so a test can add its manifest without replacing one of
// the set.
const wxString kOther = "00000000000000000000000000000003";

class LegacyFolder : public ::testing::Test
{
protected:
    TempDir dir{true};
    // Must stay below dir, since members are initialised in the order of their declaration and
    // this one reads the path of dir.
    SyncFolders folders = GetSyncFolders(dir.Path());

    void SetUp() override
    {
        ASSERT_TRUE(EnsureDirectoryExists(folders.snapshots));
        TestSupport::CopyFixture("sync/legacy/notes2.db", dir.Path());
        for (const wxString& device : {kOld, kNew})
        {
            TestSupport::CopyFixture("sync/legacy/Quillmark snapshots/" + device + ".db", folders.snapshots);
            TestSupport::CopyFixture("sync/legacy/Quillmark snapshots/" + device + ".rev", folders.snapshots);
        }
    }

    wxString ManifestPath(const wxString& device) const
    {
        return JoinSyncPath(folders.snapshots, device + ".rev");
    }

    // Builds the seven lines of a manifest: header, device, included devices separated by commas,
    // size, hash, time and sender. No newline follows the sender, and the first malformed case
    // below relies on that.
    std::string Manifest(const wxString& device, const std::string& includes = "",
                         const std::string& hash = "0123456789abcdef", const std::string& time = "1600000000")
    {
        return "Quillmark sync 1\n" + device.utf8_string() + "\n" + includes + "\n4096\n" + hash + "\n" +
               time + "\nsender";
    }
};
} // namespace

TEST_F(LegacyFolder, FixtureSetIsOrderedNewestFirstAndItsSnapshotsVerify)
{
    const SyncManifestSet set = ReadManifestSet(folders);
    ASSERT_TRUE(set.valid);
    // The manifest of kNew includes kOld, so it must come first.
    EXPECT_EQ(set.order, (std::vector<wxString>{kNew, kOld}));
    const SyncManifest& newest = set.manifests.at(kNew);
    EXPECT_EQ(newest.includes, std::vector<wxString>{kOld});
    EXPECT_EQ(newest.sender, "Sender 2");
    EXPECT_EQ(newest.time.GetTicks(), 1600000000);
    EXPECT_TRUE(HasManifestFiles(folders));

    const FileIdentity verified = VerifySnapshotFile(folders, newest);
    EXPECT_EQ(verified.kind, FileKind::Regular);
    EXPECT_EQ(verified.size, newest.snapshotSize);
    EXPECT_EQ(verified.hash, newest.snapshotHash);

    const wxString snapshot = GetSnapshotPath(folders, kNew);
    std::string bytes = TestSupport::ReadBinary(snapshot);
    // Flipping one bit keeps the size, so only the hash can reveal the change.
    bytes[bytes.size() - 1] ^= 1;
    ASSERT_TRUE(TestSupport::WriteBinary(snapshot, bytes));
    EXPECT_EQ(VerifySnapshotFile(folders, newest), FileIdentity{});

    EXPECT_EQ(GetLegacyFilePath(folders, "notes2"), dir.Path() + "/notes2.db");
    EXPECT_EQ(GetFileIdentity(GetLegacyFilePath(folders, "notes2")).kind, FileKind::Regular);
    // A name that would lead out of the folder gives an empty path.
    EXPECT_EQ(GetLegacyFilePath(folders, "../notes2"), "");
}

TEST_F(LegacyFolder, AnyMalformedManifestMakesTheSetInvalid)
{
    const std::string good = Manifest(kOther);
    const std::string cases[] = {
        good + "\n",
        "Quillmark sync 1\r\n" + kOther.utf8_string() +
            "\r\n\r\n4096\r\n0123456789abcdef\r\n1600000000\r\nsender",
        Manifest(kOther, kOther.utf8_string()),
        Manifest(kOther, kOld.utf8_string() + "," + kOld.utf8_string()),
        Manifest(kOther, "00000000000000000000000000000009"), // not in the set
        Manifest(kOther, "", "0123456789abcde"),
        Manifest(kOther, "", "0123456789abcdef", "-1"),
        Manifest(kOther, "", "0123456789abcdef", "253402300800"),
        Manifest(kNew),
        "Quillmark sync 2" + good.substr(16),
        good + "\xff",
        good + std::string(65536, 'x'),
    };
    // The unmodified text has to be valid first; otherwise the cases below could fail for a reason
    // that they all share.
    ASSERT_TRUE(TestSupport::WriteBinary(ManifestPath(kOther), good));
    ASSERT_TRUE(ReadManifestSet(folders).valid);
    for (const std::string& text : cases)
    {
        // Overwrites the previous case, so each one is judged alone beside the two valid fixture
        // manifests.
        ASSERT_TRUE(TestSupport::WriteBinary(ManifestPath(kOther), text));
        EXPECT_FALSE(ReadManifestSet(folders).valid) << text.substr(0, 200);
    }
}

TEST_F(LegacyFolder, CyclesAndMissingFoldersAreInvalidAnEmptyFolderIsNot)
{
    // The fixture's kNew already includes kOld, so this closes a cycle of two.
    ASSERT_TRUE(TestSupport::WriteBinary(ManifestPath(kOld), Manifest(kOld, kNew.utf8_string())));
    EXPECT_FALSE(ReadManifestSet(folders).valid);

    TempDir empty;
    const SyncFolders none = GetSyncFolders(empty.Path());
    EXPECT_FALSE(ReadManifestSet(none).valid);
    EXPECT_FALSE(HasManifestFiles(none));
    // A missing snapshots folder is invalid, while an existing one without manifests is a valid,
    // empty set.
    ASSERT_TRUE(EnsureDirectoryExists(none.snapshots));
    const SyncManifestSet set = ReadManifestSet(none);
    EXPECT_TRUE(set.valid);
    EXPECT_TRUE(set.order.empty());
}
