// The publisher's metadata document: what the release script writes must be
// what the program reads, and a release the program would refuse is never written.
#include "update/ReleaseMetadata.h"

#include <gtest/gtest.h>

using namespace AppUpdate;

namespace
{
// A release that passes every check, so a test can spoil one value and know which rule refused it.
// The two sizes differ, which would show a mix-up of the packages, and the notes list the older
// version first.
ReleaseDescription Release()
{
    ReleaseDescription r;
    r.version = L"4.90";
    r.installer = {L"https://quillmark.org/download/quillmark_4.90_amd64.deb", 2178420};
    r.portable = {L"https://quillmark.org/download/quillmark-4.90-portable.zip", 2157503};
    r.releaseNotes = R"([{"version":"4.85","whats_new":{"en":"Older"}},
        {"version":"4.90","whats_new":{"en":"Newest","de":"Neueste"},"details_url":"https://quillmark.org/v490"}])";
    r.updateHost = L"quillmark.org";
    return r;
}
} // namespace

TEST(ReleaseMetadata, DocumentReadsBackAsTheRelease)
{
    std::string error;
    const std::string document = BuildReleaseMetadata(Release(), error);
    ASSERT_FALSE(document.empty()) << error;
    UpdateInfo info;
    // The language is German, yet the 4.85 notes exist in English alone, so the text compared
    // below also covers the fallback from "de" to "en" for a single entry.
    ASSERT_TRUE(ParseUpdateInfo(document, "de", info, "x64", L"quillmark.org"));
    EXPECT_EQ(L"4.90", info.version);
    EXPECT_EQ(2178420u, info.installerSize);
    EXPECT_EQ(2157503u, info.portableSize);
    EXPECT_EQ(L"https://quillmark.org/download/quillmark-4.90-portable.zip", info.portableUrl);
    EXPECT_EQ(L"https://quillmark.org/v490", info.detailsUrl);
    // The text starts with 4.90 although the notes were given with 4.85 first. Both entries appear
    // because both are newer than the 4.83 passed here.
    EXPECT_EQ(L"Quillmark 4.90\n\nNeueste\n\nQuillmark 4.85\n\nOlder", BuildWhatsNewText(info, L"4.83"));
}

TEST(ReleaseMetadata, ReleaseTheProgramWouldRefuseIsNotWrittenAndTheRuleIsNamed)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits
        // the release handed to it.
        void (*change)(ReleaseDescription&);
        const char* message; // part of the refusal
    };
    const Case cases[] = {
        {"notes not JSON", [](ReleaseDescription& r) { r.releaseNotes = "[{"; }, "are not JSON"},
        {"a number out of range",
         [](ReleaseDescription& r)
         { r.releaseNotes = R"([{"version":"4.90","whats_new":{"en":"x"},"n":1e999}])"; },
         "out of range"},
        {"no notes for this version",
         [](ReleaseDescription& r) { r.releaseNotes = R"([{"version":"4.85","whats_new":{"en":"x"}}])"; },
         "no entry for version 4.90"},
        {"notes without English",
         [](ReleaseDescription& r) { r.releaseNotes = R"([{"version":"4.90","whats_new":{"de":"x"}}])"; },
         "entry 1 (4.90) needs \"whats_new\" with a non-empty \"en\""},
        {"a release newer than the package",
         [](ReleaseDescription& r)
         {
             // The refusal counts entries from one, so the second array element is reported as
             // entry 2. The comparison is by version number: 5.0 is above 4.90.
             r.releaseNotes =
                 R"([{"version":"4.90","whats_new":{"en":"x"}},{"version":"5.0","whats_new":{"en":"y"}}])";
         },
         "entry 2 (5.0) is newer than the release 4.90"},
        {"a version twice",
         [](ReleaseDescription& r)
         {
             // 4.90.0 and 4.90 are different texts but the same version, so duplicates must be
             // found by comparing versions and not strings.
             r.releaseNotes =
                 R"([{"version":"4.90","whats_new":{"en":"x"}},{"version":"4.90.0","whats_new":{"en":"y"}}])";
         },
         "repeats version"},
        {"details not a text",
         [](ReleaseDescription& r)
         { r.releaseNotes = R"([{"version":"4.90","whats_new":{"en":"x"},"details_url":5}])"; },
         "\"details_url\" is not a text"},
        {"address on another host", [](ReleaseDescription& r) { r.updateHost = L"example.org"; },
         "Debian package address"},
        {"plain http", [](ReleaseDescription& r) { r.portable.url = L"http://quillmark.org/q.zip"; },
         "portable package address"},
        {"package too small", [](ReleaseDescription& r) { r.installer.size = 1023; }, "is 1023 bytes"},
        {"package too large", [](ReleaseDescription& r) { r.portable.size = 104857601; },
         "is 104857601 bytes"},
        {"bad version", [](ReleaseDescription& r) { r.version = L"4.90a"; }, "4.90a is not of the form"},
    };
    // The size cases use 1023 bytes, one below 1024, and 104857601 bytes, one above 100 * 1024 *
    // 1024 = 104857600.
    for (const Case& c : cases)
    {
        // Starts from a fresh release each time, so that changes do not pile up and a later case
        // cannot be refused for an earlier reason.
        ReleaseDescription release = Release();
        c.change(release);
        std::string error;
        EXPECT_TRUE(BuildReleaseMetadata(release, error).empty()) << c.what;
        // An empty document alone would also pass if the wrong rule had refused the release, so
        // the message must name the expected one.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }

    // Accepted, but the publisher is told what the program will not show.
    const struct
    {
        const char* notes;
        const char* warning;
    } warned[] = {
        {R"([{"version":"4.90","whats_new":{"en":"x"}}])", "has no \"details_url\""},
        {R"([{"version":"4.90","whats_new":{"en":"x"},"details_url":"https://example.org/v490"}])",
         "\"details_url\" https://example.org/v490 is not an https address on quillmark.org"},
    };
    for (const auto& w : warned)
    {
        ReleaseDescription release = Release();
        release.releaseNotes = w.notes;
        std::string error;
        std::vector<std::string> warnings;
        const std::string document = BuildReleaseMetadata(release, error, &warnings);
        EXPECT_FALSE(document.empty()) << error;
        // Must stop the test on a mismatch, since warnings[0] is read next. Exactly one warning
        // also shows that the rest of the release raised none.
        ASSERT_EQ(warnings.size(), 1u) << w.notes;
        EXPECT_NE(warnings[0].find(w.warning), std::string::npos) << warnings[0];
        UpdateInfo info;
        ASSERT_TRUE(ParseUpdateInfo(document, "en", info, "x64", L"quillmark.org"));
        // In both cases the reader ends up without a details address: the first notes have none,
        // and the second names example.org while the update host is quillmark.org. The document is
        // still accepted.
        EXPECT_TRUE(info.detailsUrl.empty());
    }
}
