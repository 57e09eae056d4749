/*
 * Tests images kept in the database under an id beside the notes that refer to them: identical
 * bytes are stored once, sizes are limited, and images without a reference can be found and
 * deleted. The store gets its knowledge of references from a callback in StoreMarkdownServices,
 * which ImagesStore installs for its lifetime. Finding and deleting are separate calls, so the
 * tests change notes in between to check that the delete decides on the current texts.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using StoreTest::Bytes;
using StoreTest::ImageId;
using StoreTest::Store;
using StoreTest::Str;

namespace
{
// References look like "images/<id>.png" for these tests.
bool CollectTestIds(const wxString& text, std::set<wxString>& ids)
{
    // Lets a test produce a text that cannot be read. False means "unknown", which is different
    // from true with no ids found.
    if (text.Contains("<unparsable>"))
        return false;
    size_t at = 0;
    while ((at = text.find("images/", at)) != wxString::npos)
    {
        // Steps over the 7 characters of "images/", which also moves the search on when the id is
        // rejected. The next 32 characters are the id and ".png" must follow; near the end of the
        // text Mid returns less and the comparison fails.
        at += 7;
        const wxString id = text.Mid(at, 32);
        if (IsStorableImageId(id) && text.Mid(at + 32, 4) == ".png")
            ids.insert(id);
    }
    return true;
}

wxString Ref(char digit)
{
    return "![x](images/" + ImageId(digit) + ".png)";
}

StoreMarkdownServices TestServices()
{
    StoreMarkdownServices services;
    services.collectImageIds = CollectTestIds;
    return services;
}

struct ImagesStore : Store
{
    // The base class is built first and destroyed last, so the callback is installed after the
    // store exists and removed before it goes.
    StoreTest::ServicesScope services{TestServices()};
};
} // namespace

TEST(MyDataProviderImages, ImagesAreStoredOnceAndNeverChangeTheirBytes)
{
    ImagesStore s;
    const int a = s.Add(0, "a", -1, 2);
    const int b = s.Add(0, "b", -1, 2);
    const MarkdownImageMap images{{ImageId('1'), Bytes(100, 1)}, {ImageId('2'), Bytes(50, 2)}};
    const wxDateTime now = wxDateTime::Now();
    // The note refers only to the first image, yet both are stored: saving does not filter by
    // reference. Saving the same bytes again succeeds and leaves the count at 2.
    EXPECT_EQ(s.provider.TrySaveNote(a, Ref('1'), 0, now, std::nullopt, false, images), SaveNoteOk);
    EXPECT_EQ(s.provider.TrySaveNote(a, Ref('1'), 0, now, std::nullopt, false, images), SaveNoteOk);
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM markdown_images"), 2);

    TestSupport::LogCapture log;
    // Same id and same length but different content, so comparing sizes would not be enough to
    // notice the conflict.
    const MarkdownImageMap other{{ImageId('1'), Bytes(100, 9)}};
    EXPECT_EQ(s.provider.TrySaveNote(b, "changed", 0, now, std::nullopt, false, other), SaveNoteFailed);
    EXPECT_TRUE(log.Contains("Could not save the note.\nError (19): "));
    EXPECT_TRUE(log.Contains("A different Markdown image already uses this identifier."));
    wxString text;
    int pos = 0;
    ASSERT_TRUE(s.provider.LoadNote(b, text, pos));
    // The note text is still empty: a refused image undoes the whole save and not just its own
    // row.
    EXPECT_EQ(text, "");
    EXPECT_EQ(Str(s.provider.LoadMarkdownImage(ImageId('1'))), Str(Bytes(100, 1)));
}

TEST(MyDataProviderImages, SizeLimitsOnWriteAndRead)
{
    ImagesStore s;
    const int id = s.Add(0, "a", -1, 2);
    const wxDateTime now = wxDateTime::Now();
    struct Case
    {
        size_t size;
        SaveNoteResult result;
    };
    // The store takes 1 byte to 32 MiB.
    constexpr size_t k32MiB = 33554432;
    // The first case stores the largest allowed image. The two refused saves use the same id and
    // must leave it alone, which the length check after the loop confirms.
    const Case cases[] = {{k32MiB, SaveNoteOk}, {k32MiB + 1, SaveNoteFailed}, {0, SaveNoteFailed}};
    TestSupport::LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const MarkdownImageMap images{{ImageId('7'), Bytes(c.size, 3)}};
        EXPECT_EQ(s.provider.TrySaveNote(id, "t", 0, now, std::nullopt, false, images), c.result);
    }
    EXPECT_TRUE(log.Contains("Could not save the note.\nError (19): "));
    EXPECT_TRUE(log.Contains("Invalid Markdown image."));
    EXPECT_EQ(s.provider.LoadMarkdownImage(ImageId('7')).GetDataLen(), k32MiB);

    const MarkdownImageMap small{{ImageId('8'), Bytes(2000, 4)}};
    ASSERT_EQ(s.provider.TrySaveNote(id, "t", 0, now, std::nullopt, false, small), SaveNoteOk);
    // No value means that the image exists but is larger than the limit, here 2000 bytes against
    // 1000. An id without a stored image gives an empty buffer instead, so callers can tell the
    // two apart.
    EXPECT_FALSE(s.provider.LoadImageWithinLimit(ImageId('8'), 1000).has_value());
    EXPECT_EQ(Str(*s.provider.LoadImageWithinLimit(ImageId('8'), 2000)), Str(Bytes(2000, 4)));
    EXPECT_EQ(s.provider.LoadImageWithinLimit(ImageId('9'), 2000)->GetDataLen(), 0u);
    EXPECT_EQ(s.provider.LoadImageWithinLimit(ImageId('A'), 2000)->GetDataLen(), 0u);
    EXPECT_EQ(s.provider.LoadImageWithinLimit("short", 2000)->GetDataLen(), 0u);
    // A limit above the store's maximum is capped to it.
    EXPECT_EQ(s.provider.LoadImageWithinLimit(ImageId('7'), SIZE_MAX)->GetDataLen(), k32MiB);
}

TEST(MyDataProviderImages, UnusedImagesAreFoundAndDeleted)
{
    ImagesStore s;
    const int md = s.Add(0, "md", -1, 2);
    const int plain = s.Add(0, "plain", -1, 1);
    const wxDateTime now = wxDateTime::Now();
    const MarkdownImageMap images{
        {ImageId('1'), Bytes(10, 1)}, {ImageId('2'), Bytes(20, 2)}, {ImageId('3'), Bytes(30, 3)}};
    ASSERT_EQ(s.provider.TrySaveNote(md, Ref('1'), 0, now, std::nullopt, false, images), SaveNoteOk);
    // A plain-text note does not keep an image in use.
    ASSERT_EQ(s.provider.TrySaveNote(plain, Ref('2'), 0, now, std::nullopt, false), SaveNoteOk);

    UnusedImageMap unused;
    ASSERT_TRUE(s.provider.FindUnusedImages(unused));
    EXPECT_EQ(unused, (UnusedImageMap{{ImageId('2'), 20}, {ImageId('3'), 30}}));

    // Someone starts using one of them before the delete: nothing goes.
    const int later = s.Add(0, "later", -1, 2, ("see " + Ref('3')).utf8_str());
    // The result 1 means that the list is out of date and nothing was deleted, not even image 2,
    // which is still unused. 0 means done and 2 means failure.
    EXPECT_EQ(s.provider.DeleteUnusedImages(unused), 1);
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM markdown_images"), 3);

    ASSERT_TRUE(s.provider.DeleteNote(later));
    ASSERT_TRUE(s.provider.FindUnusedImages(unused));
    const size_t before = s.provider.GetCommitCounter();
    EXPECT_EQ(s.provider.DeleteUnusedImages(unused), 0);
    // Both images go in a single commit, so the counter rises by one and not by two.
    EXPECT_EQ(s.provider.GetCommitCounter(), before + 1);
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM markdown_images"), 1);
    EXPECT_EQ(s.provider.LoadMarkdownImage(ImageId('1')).GetDataLen(), 10u);

    // Nothing unused: nothing deleted, no commit.
    ASSERT_TRUE(s.provider.FindUnusedImages(unused));
    EXPECT_TRUE(unused.empty());
    EXPECT_EQ(s.provider.DeleteUnusedImages(unused), 0);
    EXPECT_EQ(s.provider.GetCommitCounter(), before + 1);

    // A text that cannot be parsed makes the check fail rather than guess.
    ASSERT_EQ(s.provider.TrySaveNote(md, "! <unparsable>", 0, now, std::nullopt, false), SaveNoteOk);
    TestSupport::LogCapture log;
    EXPECT_FALSE(s.provider.FindUnusedImages(unused));
    EXPECT_TRUE(log.Contains("Could not check Markdown images."));
    // No note refers to image 1 any more, but with one unreadable text that cannot be proved. The
    // delete checks for itself and keeps the image, whatever list it is given.
    EXPECT_EQ(s.provider.DeleteUnusedImages({{ImageId('1'), 10}}), 2);
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM markdown_images"), 1);

    MyDataProvider closed;
    EXPECT_FALSE(closed.FindUnusedImages(unused));
    EXPECT_EQ(closed.DeleteUnusedImages(unused), 2);
}

TEST(MyDataProviderImages, WithoutAReferenceReaderNoImageCountsAsUnused)
{
    // A plain Store installs no callback. The text has no references, yet the image must stay,
    // because without a reader the answer is unknown and not "unused".
    Store s;
    const MarkdownImageMap images{{ImageId('1'), Bytes(10, 1)}};
    ASSERT_GT(s.provider.AddNote(0, -1, "n", "no refs", 2, images), 0);
    TestSupport::LogCapture log;
    UnusedImageMap unused;
    EXPECT_FALSE(s.provider.FindUnusedImages(unused));
    EXPECT_EQ(s.provider.DeleteUnusedImages({{ImageId('1'), 10}}), 2);
    EXPECT_EQ(s.Scalar("SELECT count(*) FROM markdown_images"), 1);
}

TEST(MyDataProviderImages, CopiedBranchKeepsItsImages)
{
    ImagesStore s;
    const wxDateTime now = wxDateTime::Now();
    const int parent = s.provider.AddNote(0, -1, "parent", Ref('a'), 2, {{ImageId('a'), Bytes(5, 1)}});
    const int child = s.provider.AddNote(parent, -1, "child", Ref('b'), 2, {{ImageId('b'), Bytes(6, 2)}});
    ASSERT_GT(child, 0);

    // The tree copies a branch note by note inside one guard.
    {
        // The guard encloses both copies, so the new branch appears in one transaction or not at
        // all. The parent is copied first because the child needs the id of the copy.
        TransactionGuard guard(s.provider, false);
        const int parentCopy = s.provider.CopyItem(parent, 0, 2, now);
        ASSERT_GT(parentCopy, 0);
        ASSERT_GT(s.provider.CopyItem(child, parentCopy, 1, now), 0);
        guard.Commit();
    }
    // Deletes the original with its child. The copies hold the same references, and as images are
    // stored once by id, the rows must outlive the notes they were first added with.
    ASSERT_TRUE(s.provider.DeleteNote(parent));
    UnusedImageMap unused;
    ASSERT_TRUE(s.provider.FindUnusedImages(unused));
    EXPECT_TRUE(unused.empty());
    EXPECT_EQ(Str(s.provider.LoadMarkdownImage(ImageId('a'))), Str(Bytes(5, 1)));
    EXPECT_EQ(Str(s.provider.LoadMarkdownImage(ImageId('b'))), Str(Bytes(6, 2)));
}
