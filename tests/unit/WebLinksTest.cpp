/*
 * Checks how web addresses are built from selected text and a usage query, and which language
 * version of the pages a user gets. The address tests compare finished strings and need no setup.
 * The language tests pass through two steps, first deciding whether the user speaks Russian and
 * then choosing the pages by that answer. That decision draws on environment variables and a
 * keyboard configuration file, so these tests set all four language variables and pass their own
 * file path, which keeps the machine's settings out.
 */
#include "app/WebLinks.h"
#include "common/begutils.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(WebLinks, WebSearchEncodesTheWholeSelection)
{
    const wxString address = "https://search.example/search?q={SelectedText}&lang=en";
    const struct
    {
        // Every character outside letters, digits and - . _ ~ is escaped, including those with a
        // meaning in a query such as & and #. A line break becomes one space, and \r\n counts as
        // one break.
        const char* selection;
        const char* query;
    } cases[] = {
        {"c++ tips", "c%2B%2B%20tips"},
        {"two\nlines", "two%20lines"},
        {"two\r\nlines", "two%20lines"},
        {"a&b=c#d?e/f", "a%26b%3Dc%23d%3Fe%2Ff"},
        {"100%", "100%25"},
        {"safe-._~AZaz09", "safe-._~AZaz09"},
    };
    for (const auto& c : cases)
    {
        const auto url = WebLinks::BuildWebSearchUrl(address, wxString::FromUTF8(c.selection));
        // The result is empty for a refused address, so it must be tested before it is
        // dereferenced.
        ASSERT_TRUE(url) << c.selection;
        EXPECT_EQ(*url, wxString("https://search.example/search?q=") + c.query + "&lang=en") << c.selection;
    }
    // Text beyond ASCII and beyond the BMP: its UTF-8 bytes.
    const auto url =
        WebLinks::BuildWebSearchUrl("http://s.example/?q={SelectedText}", wxString::FromUTF8("über 😀"));
    // The letter ü takes two UTF-8 bytes, C3 BC, and the emoji takes four, F0 9F 98 80; each byte
    // is escaped on its own.
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "http://s.example/?q=%C3%BCber%20%F0%9F%98%80");
}

TEST(WebLinks, OnlyHttpSearchAddressesWithThePlaceholderAreUsed)
{
    // The first four have a scheme other than HTTP, then come one with no host, one with no
    // scheme, one with no placeholder and an empty address.
    const char* refused[] = {
        "ftp://files.example/?q={SelectedText}",
        "file:///tmp/{SelectedText}",
        "javascript:alert(1)//{SelectedText}",
        "mailto:someone@example.com?subject={SelectedText}",
        "https:///{SelectedText}",
        "search.example/?q={SelectedText}",
        "https://search.example/?q=",
        "",
    };
    for (const char* address : refused)
        EXPECT_FALSE(WebLinks::BuildWebSearchUrl(address, "x")) << address;
    // Capitals in the scheme do not matter.
    EXPECT_TRUE(WebLinks::BuildWebSearchUrl("HTTPS://Search.Example/?q={SelectedText}", "x"));
    // Only the first placeholder takes the text.
    EXPECT_EQ(*WebLinks::BuildWebSearchUrl("https://s.example/?q={SelectedText}&r={SelectedText}", "a b"),
              "https://s.example/?q=a%20b&r={SelectedText}");
}

TEST(WebLinks, UsageQueryJoinsTheLink)
{
    // The query starts with ? unless the link already has one, in which case it is added with &.
    // An empty query leaves the link as it was, with no trailing ?.
    EXPECT_EQ(WebLinks::WithUsageQuery("https://a.example/", "ver=1"), "https://a.example/?ver=1");
    EXPECT_EQ(WebLinks::WithUsageQuery("https://a.example/?p=2", "ver=1"), "https://a.example/?p=2&ver=1");
    EXPECT_EQ(WebLinks::WithUsageQuery("https://a.example/", ""), "https://a.example/");
    EXPECT_TRUE(WebLinks::IsHttpAddress(WebLinks::kHomePage));
    EXPECT_TRUE(WebLinks::IsHttpAddress(WebLinks::kContactPage));
    EXPECT_TRUE(WebLinks::IsHttpAddress(WebLinks::kSocialPage));
}

namespace
{
// A path with no file behind it, so the keyboard layouts of the machine cannot decide the result.
const char kNoKeyboardConfig[] = "/nonexistent/keyboard";
}

TEST(WebLinks, RussianSpeakingUsersGetTheRussianPages)
{
    const struct
    {
        // A language code must match as a whole: rue_UA begins with ru but does not count. In the
        // LANGUAGE list a later entry is enough, as in de:ru.
        const char* variable;
        const char* value;
        bool russian;
    } cases[] = {{"LANG", "ru_RU.UTF-8", true},        {"LANG", "uk_UA.UTF-8", true},
                 {"LC_MESSAGES", "be_BY.UTF-8", true}, {"LC_ALL", "uz_UZ@cyrillic", true},
                 {"LANGUAGE", "de:ru", true},          {"LANG", "de_DE.UTF-8", false},
                 {"LANGUAGE", "en_US:en", false},      {"LANG", "rue_UA", false},
                 {"LANG", "C.UTF-8", false},           {"LANG", "", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // Gives the row's value to the variable it names and empty text to the other three, so
        // only one setting can decide.
        auto value = [&c](const char* variable)
        { return std::string(variable) == c.variable ? c.value : ""; };
        // These objects live for one pass of the loop, so no row sees the values of another.
        TestSupport::ScopedEnvironment language("LANGUAGE", value("LANGUAGE"));
        TestSupport::ScopedEnvironment all("LC_ALL", value("LC_ALL"));
        TestSupport::ScopedEnvironment messages("LC_MESSAGES", value("LC_MESSAGES"));
        TestSupport::ScopedEnvironment lang("LANG", value("LANG"));
        const WebLinks::WebPages pages = WebLinks::WebPagesFor(IsRussianSpeakingUser(kNoKeyboardConfig));
        EXPECT_EQ(pages.home, c.russian ? WebLinks::kHomePageRussian : WebLinks::kHomePage);
        EXPECT_EQ(pages.contact, c.russian ? WebLinks::kContactPageRussian : WebLinks::kContactPage);
        EXPECT_EQ(pages.clipboardManager,
                  c.russian ? WebLinks::kClipboardManagerPageRussian : WebLinks::kClipboardManagerPage);
        // The social page is the same for both groups.
        EXPECT_EQ(pages.social, WebLinks::kSocialPage);
    }
}

TEST(WebLinks, AnInstalledRussianFamilyKeyboardLayoutCounts)
{
    TestSupport::ScopedEnvironment language("LANGUAGE", "");
    TestSupport::ScopedEnvironment all("LC_ALL", "");
    TestSupport::ScopedEnvironment messages("LC_MESSAGES", "");
    // The locale is English and the other variables are empty, so a positive answer can come only
    // from the keyboard file.
    TestSupport::ScopedEnvironment lang("LANG", "en_US.UTF-8");
    TestSupport::TempDir dir(true);
    const struct
    {
        // The layout value may be unquoted, in either kind of quotes, indented, or a list with a
        // variant in brackets, and any listed layout can match. A commented line and the variant
        // setting do not count.
        const char* config;
        bool russian;
    } cases[] = {{"XKBMODEL=\"pc105\"\nXKBLAYOUT=\"us,ru\"\nXKBVARIANT=\",\"\n", true},
                 {"XKBLAYOUT=ua\n", true},
                 {"  XKBLAYOUT='by(latin)'\n", true},
                 {"XKBLAYOUT=\"de,uz\"\n", true},
                 {"XKBLAYOUT=\"us,de\"\n", false},
                 {"# XKBLAYOUT=\"ru\"\nXKBLAYOUT=\"fr\"\n", false},
                 {"XKBVARIANT=\"ru\"\n", false},
                 {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        // Each row overwrites the same file, so the function has to read it afresh at every call.
        const wxString path = dir.File("keyboard");
        ASSERT_TRUE(TestSupport::WriteBinary(path, c.config));
        EXPECT_EQ(IsRussianSpeakingUser(path), c.russian);
    }
    // A missing file is no error and simply means that no such layout was found.
    EXPECT_FALSE(IsRussianSpeakingUser(kNoKeyboardConfig));
}
