// Update metadata documents, the address rule and the version rule.
#include "update/AppUpdateMetadata.h"

#include <gtest/gtest.h>
#include <string>
#include <wx/string.h>

using namespace AppUpdate;

namespace
{
const std::wstring kHost = L"quillmark.org";

// The size goes into the JSON as raw text, without quotes, so a caller can pass 2048.5, 1e999 or
// an already quoted "2048" to get a wrong number or a wrong type.
std::string Package(const std::string& url, const std::string& size)
{
    return "{\"url\":\"" + url + "\",\"size\":" + size + "}";
}

// The defaults make a valid document. A test replaces one part and leaves the rest, so a refusal
// can be traced to that part alone.
struct DocumentParts
{
    std::string version = "4.90";
    std::string installer = Package("https://quillmark.org/download/q-4.90.bin", "2048");
    std::string portable = Package("https://www.quillmark.org/download/q-4.90.zip", "4096");
    // The newest release here has the same version as the package, and it alone has a details
    // address. A test that changes the version must change this list too, because a package
    // without its release is refused.
    std::string releases = "[{\"version\":\"4.90\",\"details_url\":\"https://quillmark.org/v490\","
                           "\"whats_new\":{\"en\":\"Ninety\",\"de\":\"Neunzig\"}},"
                           "{\"version\":\"4.85\",\"whats_new\":{\"en\":\"Eighty-five\"}}]";
};

// The closing brace of the root object is the last character. The nesting test relies on this when
// it inserts a member at size() - 1.
std::string Document(const DocumentParts& p = DocumentParts())
{
    return "{\"packages\":{\"x64\":{\"version\":\"" + p.version + "\",\"installer\":" + p.installer +
           ",\"portable\":" + p.portable + "}},\"releases\":" + p.releases + "}";
}

// The record is copied to out even when parsing fails, so a caller that passes out must look at
// the result first.
bool Parse(const std::string& doc, UpdateInfo* out = nullptr, const std::string& language = "en")
{
    UpdateInfo info;
    const bool ok = ParseUpdateInfo(doc, language, info, "x64", kHost);
    if (out)
        *out = info;
    return ok;
}

// No details address is written, so a document built only from these entries parses with an empty
// detailsUrl.
std::string Release(const std::string& version, const std::string& whatsNew = "{\"en\":\"x\"}")
{
    return "{\"version\":\"" + version + "\",\"whats_new\":" + whatsNew + "}";
}
} // namespace

TEST(AppUpdateMetadataTest, ValidDocumentFillsRecordNewestFirst)
{
    DocumentParts p;
    // The list is out of order on purpose. The second version part compares like a decimal
    // fraction, so 4.9 counts as 4.90 and ranks above 4.84, while 4.90.1 ranks above both.
    p.releases = "[" + Release("4.84") + "," + Release("4.9") + "," + Release("4.90.1") + "]";
    p.version = "4.90.1";
    UpdateInfo info;
    // A UTF-8 byte order mark in front and white space behind are tolerated. Other trailing text
    // is refused, as the "trailing text" case in the next test shows.
    ASSERT_TRUE(Parse("\xEF\xBB\xBF" + Document(p) + "\r\n\t ", &info));
    EXPECT_EQ(L"4.90.1", info.version);
    EXPECT_EQ(L"https://quillmark.org/download/q-4.90.bin", info.installerUrl);
    EXPECT_EQ(L"https://www.quillmark.org/download/q-4.90.zip", info.portableUrl);
    EXPECT_EQ(2048u, info.installerSize);
    EXPECT_EQ(4096u, info.portableSize);
    ASSERT_EQ(3u, info.releases.size());
    EXPECT_EQ(L"4.90.1", info.releases[0].version);
    EXPECT_EQ(L"4.9", info.releases[1].version);
    EXPECT_EQ(L"4.84", info.releases[2].version);
    EXPECT_TRUE(info.detailsUrl.empty());

    EXPECT_TRUE(Parse(Document(), &info));
    EXPECT_EQ(L"https://quillmark.org/v490", info.detailsUrl);

    // The document has an x64 package only. Asking for another architecture must fail and not fall
    // back to the one present.
    UpdateInfo x86;
    EXPECT_FALSE(ParseUpdateInfo(Document(), "en", x86, "x86", kHost))
        << "only the asked architecture counts";
    EXPECT_FALSE(ParseUpdateInfo(Document(), "en", x86, "arm64", kHost));
}

// A caller may keep using its old record after a failed parse, so a failure must not leave a
// half-filled one behind.
TEST(AppUpdateMetadataTest, InvalidDocumentsLeaveRecordUnchanged)
{
    struct Case
    {
        const char* name;
        std::string doc;
    };
    // Applies one change to a fresh valid set of parts, so no case inherits the damage of the one
    // before.
    auto with = [](auto change)
    {
        DocumentParts p;
        change(p);
        return Document(p);
    };
    // The sizes sit just outside the allowed range: 1023 is one below 1024, and 104857601 is one
    // above 100 * 1024 * 1024. The duplicate case pairs 4.90 with 4.9, which are spelled
    // differently but are the same version.
    const Case cases[] = {
        {"empty", ""},
        {"trailing text", Document() + "x"},
        {"root array", "[" + Document() + "]"},
        {"syntax", Document().substr(1)},
        {"size 1023",
         with([](DocumentParts& p) { p.installer = Package("https://quillmark.org/a", "1023"); })},
        {"size over max",
         with([](DocumentParts& p) { p.portable = Package("https://quillmark.org/a", "104857601"); })},
        {"size fraction",
         with([](DocumentParts& p) { p.installer = Package("https://quillmark.org/a", "2048.5"); })},
        {"size as text",
         with([](DocumentParts& p) { p.installer = Package("https://quillmark.org/a", "\"2048\""); })},
        {"size huge",
         with([](DocumentParts& p) { p.installer = Package("https://quillmark.org/a", "1e999"); })},
        {"http url", with([](DocumentParts& p) { p.installer = Package("http://quillmark.org/a", "2048"); })},
        {"other host", with([](DocumentParts& p) { p.portable = Package("https://evil.org/a", "2048"); })},
        {"no portable", with([](DocumentParts& p) { p.portable = "null"; })},
        {"bad version", with([](DocumentParts& p) { p.version = "4.9a"; })},
        {"release newer than package",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90") + "," + Release("4.91") + "]"; })},
        {"duplicate releases",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90") + "," + Release("4.9") + "]"; })},
        {"package release missing", with([](DocumentParts& p) { p.releases = "[" + Release("4.85") + "]"; })},
        {"no releases", with([](DocumentParts& p) { p.releases = "[]"; })},
        {"release not object", with([](DocumentParts& p) { p.releases = "[" + Release("4.90") + ",3]"; })},
        {"no en", with([](DocumentParts& p) { p.releases = "[" + Release("4.90", "{\"de\":\"x\"}") + "]"; })},
        {"empty en",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90", "{\"en\":\"\"}") + "]"; })},
        {"NUL in text",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90", "{\"en\":\"a\\u0000b\"}") + "]"; })},
        {"bad UTF-8",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90", "{\"en\":\"a\xC3\"}") + "]"; })},
        {"chosen language not text",
         with([](DocumentParts& p) { p.releases = "[" + Release("4.90", "{\"en\":\"a\",\"fr\":1}") + "]"; })},
    };
    for (const Case& c : cases)
    {
        UpdateInfo info;
        // A marker that no document contains, so an early write to the version would show in the
        // comparison below.
        info.version = L"kept";
        UpdateInfo untouched = info;
        // The language fr_FR matters to the last case only: its "fr" entry is chosen and is a
        // number. Without that entry the valid "en" text would be used and the document would
        // pass.
        EXPECT_FALSE(ParseUpdateInfo(c.doc, "fr_FR", info, "x64", kHost)) << c.name;
        EXPECT_EQ(untouched.version, info.version) << c.name;
    }

    // One release for the package and 99 older ones, 1.0.1 to 1.0.99, make exactly 100 distinct
    // versions. Duplicates would be refused for another reason and hide the limit.
    std::string hundred = "[" + Release("4.90");
    for (int i = 1; i < 100; ++i)
        hundred += "," + Release("1.0." + std::to_string(i));
    DocumentParts p;
    p.releases = hundred + "]";
    EXPECT_TRUE(Parse(Document(p))) << "100 releases";
    p.releases = hundred + "," + Release("0.1") + "]";
    EXPECT_FALSE(Parse(Document(p))) << "101 releases";
}

TEST(AppUpdateMetadataTest, LimitsOnSizeAndNesting)
{
    const std::string base = Document();
    // Trailing spaces are valid JSON white space, so the padding changes nothing but the length.
    // The document is filled to exactly kMaxMetadataBytes, and one more space must tip it over.
    std::string padded = base + std::string(kMaxMetadataBytes - base.size(), ' ');
    EXPECT_TRUE(Parse(padded)) << "65536 bytes";
    EXPECT_FALSE(Parse(padded + " ")) << "65537 bytes";

    DocumentParts p;
    // Both limits are inclusive: 1024 bytes is the smallest size allowed and 104857600 the
    // largest.
    p.installer = Package("https://quillmark.org/a", "1024");
    p.portable = Package("https://quillmark.org/a", "104857600");
    EXPECT_TRUE(Parse(Document(p))) << "sizes at both limits";

    // The new member goes in just before the root's closing brace. The root counts as one level,
    // so depth 16 adds 15 nested arrays and depth 17 adds 16.
    auto nested = [&](int depth)
    {
        std::string doc = Document();
        doc.insert(doc.size() - 1, ",\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']'));
        return doc;
    };
    EXPECT_TRUE(Parse(nested(16))) << "16 levels with the root";
    EXPECT_FALSE(Parse(nested(17)));
    std::string quoted = Document();
    // The string begins with an escaped quote and goes on with more brackets than the nesting
    // limit allows. A depth count that took the escaped quote for the end of the string would
    // count them and refuse a flat document.
    quoted.insert(quoted.size() - 1, ",\"x\":\"\\\"[[[[[[[[[[[[[[[[[[[[\"");
    EXPECT_TRUE(Parse(quoted)) << "brackets in strings, after an escaped quote";
}

// The same bad address has two outcomes. As a details link it is optional, so it is dropped and
// the update still counts; as a package address it makes the whole document invalid.
TEST(AppUpdateMetadataTest, DetailsAddressDroppedWhenRefused)
{
    for (const char* url : {"http://quillmark.org/v", "https://quillmark.org:444/v",
                            "https://u@quillmark.org/v", "https://quillmark.org/a b", "https://other.org/v"})
    {
        DocumentParts p;
        p.releases = "[{\"version\":\"4.90\",\"details_url\":\"" + std::string(url) +
                     "\",\"whats_new\":{\"en\":\"n\"}}]";
        UpdateInfo info;
        EXPECT_TRUE(Parse(Document(p), &info)) << url;
        EXPECT_TRUE(info.detailsUrl.empty()) << url;
        // The bad details address is still in the document, but it has just been shown to pass, so
        // the refusal comes from the installer address.
        p.installer = Package(url, "2048");
        EXPECT_FALSE(Parse(Document(p))) << url;
    }
}

// The order of choice is the full language with its region, then the language alone, then English.
// An empty text counts as absent.
TEST(AppUpdateMetadataTest, WhatsNewLanguageChoice)
{
    struct Case
    {
        const char* members;
        const char* language;
        const wchar_t* expected;
    };
    // The program's pt_BR has an underscore and the document's pt-BR a hyphen, and the two must
    // match. With only "pt" present pt_BR takes P, and with neither it takes the English E.
    const Case cases[] = {
        {"\"en\":\"E\",\"de\":\"D\"", "pt_BR", L"E"},
        {"\"en\":\"E\",\"pt\":\"P\",\"pt-BR\":\"B\"", "pt_BR", L"B"},
        {"\"en\":\"E\",\"pt\":\"P\"", "pt_BR", L"P"},
        {"\"en\":\"E\",\"de\":\"\"", "de", L"E"},
        {"\"en\":\"E\",\"de\":\"D\"", "de", L"D"},
    };
    for (const Case& c : cases)
    {
        DocumentParts p;
        p.releases = "[" + Release("4.90", std::string("{") + c.members + "}") + "]";
        UpdateInfo info;
        ASSERT_TRUE(Parse(Document(p), &info, c.language)) << c.members;
        EXPECT_EQ(c.expected, info.releases[0].whatsNew) << c.members << " " << c.language;
    }
}

TEST(AppUpdateMetadataTest, AddressRule)
{
    EXPECT_TRUE(
        IsAllowedUpdateUrl(L"https://quillmark.org/download/quillmark-update.json?ver=4.83&ar=x64", kHost));
    // The host is compared without regard to case, and port 443 may be written out because it is
    // the default for https.
    EXPECT_TRUE(IsAllowedUpdateUrl(L"https://WWW.Quillmark.ORG:443/x", kHost));
    for (const wchar_t* url :
         {L"", L"http://quillmark.org/x", L"https://quillmark.org:8443/x", L"https://u:p@quillmark.org/x",
          L"https://evil.org/x", L"https://quillmark.org.evil.org/x", L"https://www.www.quillmark.org/x",
          L"https://quillmark.org/x#frag", L"https://quillmark.org/a\\b", L"https://quillmark.org/a\"b",
          L"https://quillmark.org/a\tb", L"//quillmark.org/x", L"ftp://quillmark.org/x", L"quillmark.org/x"})
        EXPECT_FALSE(IsAllowedUpdateUrl(url, kHost)) << wxString(url).utf8_string();
    // The limit is on the whole address, so the prefix length is taken off the padding: 2048
    // characters pass and 2049 do not.
    const std::wstring prefix = L"https://quillmark.org/";
    EXPECT_TRUE(IsAllowedUpdateUrl(prefix + std::wstring(2048 - prefix.size(), L'a'), kHost));
    EXPECT_FALSE(IsAllowedUpdateUrl(prefix + std::wstring(2049 - prefix.size(), L'a'), kHost));
}

TEST(AppUpdateMetadataTest, VersionRuleExamples)
{
    // Both directions are stored because two false values mean that the versions are equal, which
    // one comparison could not show.
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool aNewer;
        bool bNewer;
    };
    // A leading zero matters in the second part only: 4.083 is older than 4.83, as .083 is less
    // than .83, while 0004.83 equals 4.83.
    const Case cases[] = {
        {L"4.9", L"4.83", true, false},
        {L"4.10", L"4.1", false, false},
        {L"4.83", L"4.830", false, false},
        {L"4.83", L"4.83.0", false, false},
        {L"4.0", L"4", false, false},
        {L"4.083", L"4.83", false, true},
        {L"5", L"4.99", true, false},
        {L"4.83.1", L"4.83", true, false},
        {L"4.83.0.2", L"4.83.0.1", true, false},
        {L"0004.83", L"4.83", false, false},
        {L"999999.1", L"999998", true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.aNewer, IsNewerVersion(c.a, c.b))
            << wxString(c.a).utf8_string() << " vs " << wxString(c.b).utf8_string();
        EXPECT_EQ(c.bNewer, IsNewerVersion(c.b, c.a))
            << wxString(c.b).utf8_string() << " vs " << wxString(c.a).utf8_string();
    }
    // A version has one to four parts of one to six digits each. 1234567 and 4.1000000 both fail
    // on a part of seven digits.
    for (const wchar_t* bad :
         {L"", L"4.", L".4", L"4..3", L"1.2.3.4.5", L"1234567", L"4.83a", L"4.1000000", L"-4", L" 4.8"})
    {
        std::vector<uint32_t> parts;
        EXPECT_FALSE(ParseVersion(bad, parts)) << wxString(bad).utf8_string();
        // A malformed version is never newer and nothing is newer than it, so a damaged version
        // string cannot lead to an update offer.
        EXPECT_FALSE(IsNewerVersion(bad, L"1")) << wxString(bad).utf8_string();
        EXPECT_FALSE(IsNewerVersion(L"1", bad)) << wxString(bad).utf8_string();
    }
    std::vector<uint32_t> parts;
    ASSERT_TRUE(ParseVersion(L"4.83.999999", parts));
    // The result is filled up with zeros to four parts, and 999999 is the largest value that six
    // digits allow.
    EXPECT_EQ((std::vector<uint32_t>{4, 83, 999999, 0}), parts);
    // Trailing zeros carry no value in the second part, so 80 becomes "8" and a lone 0 becomes
    // empty, the same as having no second part.
    EXPECT_EQ(L"8", GetVersionMinorPart(L"4.80.1"));
    EXPECT_EQ(L"", GetVersionMinorPart(L"4.0"));
    EXPECT_EQ(L"", GetVersionMinorPart(L"4"));
}

TEST(AppUpdateMetadataTest, WhatsNewTextListsVersionsAfterTheRunningOne)
{
    DocumentParts p;
    // The package says 4.90 and its release 4.9. They match as equal versions although the text
    // differs.
    p.version = "4.90";
    p.releases = "[" + Release("4.83", "{\"en\":\"old\"}") + "," + Release("4.9", "{\"en\":\"new\"}") + "," +
                 Release("4.85", "{\"en\":\"mid\"}") + "]";
    UpdateInfo info;
    ASSERT_TRUE(Parse(Document(p), &info));
    // The running version 4.83 is left out and the rest come newest first. Headings show the
    // version as the release spells it, so 4.9 and not 4.90.
    EXPECT_EQ(L"Quillmark 4.9\n\nnew\n\nQuillmark 4.85\n\nmid", BuildWhatsNewText(info, L"4.83"));
    // The release 4.9 equals the running 4.90, so nothing is newer and the text is empty.
    EXPECT_EQ(L"", BuildWhatsNewText(info, L"4.90"));
}
