// The publisher's metadata document: what the release script writes must be
// what the program reads, and a release the program would refuse is never written.
#include "update/ReleaseMetadata.h"

#include <gtest/gtest.h>

using namespace AppUpdate;

namespace
{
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
    ASSERT_TRUE(ParseUpdateInfo(document, "de", info, "x64", L"quillmark.org"));
    EXPECT_EQ(L"4.90", info.version);
    EXPECT_EQ(2178420u, info.installerSize);
    EXPECT_EQ(2157503u, info.portableSize);
    EXPECT_EQ(L"https://quillmark.org/download/quillmark-4.90-portable.zip", info.portableUrl);
    EXPECT_EQ(L"https://quillmark.org/v490", info.detailsUrl);
    EXPECT_EQ(L"Quillmark 4.90\n\nNeueste\n\nQuillmark 4.85\n\nOlder", BuildWhatsNewText(info, L"4.83"));
}

TEST(ReleaseMetadata, ReleaseTheProgramWouldRefuseIsNotWritten)
{
    struct Case
    {
        const char* what;
        void (*change)(ReleaseDescription&);
    };
    const Case cases[] = {
        {"notes not JSON", [](ReleaseDescription& r) { r.releaseNotes = "[{"; }},
        {"no notes for this version",
         [](ReleaseDescription& r) { r.releaseNotes = R"([{"version":"4.85","whats_new":{"en":"x"}}])"; }},
        {"notes without English",
         [](ReleaseDescription& r) { r.releaseNotes = R"([{"version":"4.90","whats_new":{"de":"x"}}])"; }},
        {"a release newer than the package",
         [](ReleaseDescription& r)
         {
             r.releaseNotes =
                 R"([{"version":"4.90","whats_new":{"en":"x"}},{"version":"5.0","whats_new":{"en":"y"}}])";
         }},
        {"address on another host", [](ReleaseDescription& r) { r.updateHost = L"example.org"; }},
        {"plain http", [](ReleaseDescription& r) { r.portable.url = L"http://quillmark.org/q.zip"; }},
        {"package too small", [](ReleaseDescription& r) { r.installer.size = 1023; }},
        {"package too large", [](ReleaseDescription& r) { r.portable.size = 104857601; }},
        {"bad version", [](ReleaseDescription& r) { r.version = L"4.90a"; }},
    };
    for (const Case& c : cases)
    {
        ReleaseDescription release = Release();
        c.change(release);
        std::string error;
        EXPECT_TRUE(BuildReleaseMetadata(release, error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
