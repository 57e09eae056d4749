/*
 * Checks the ExTime macros in three steps: formatting one argument at a fixed time, finding a
 * macro in text, and expanding all of them in place. Formatting changes the process locale for a
 * while, so its restoration is tested too. The last test follows the macros into the template for
 * new note names.
 */
#include "support/TestSupport.h"
#include "text/ExTimeMacros.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <wx/config.h>
#include <wx/fileconf.h>

namespace
{
// 2026-03-05 07:08:09, a Thursday.
std::tm FixedTime()
{
    std::tm t{};
    // Years count from 1900 and months from 0, so 126 and 2 mean March 2026. The day of the year
    // also counts from 0: 31 + 28 + 5 - 1 = 63, which #j prints as 064.
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_wday = 4;
    t.tm_yday = 63;
    t.tm_isdst = -1;
    return t;
}

const wxString kInvalid = " <Invalid ExTime(...) parameter> ";
} // namespace

TEST(ExTimeMacros, ArgumentsFollowTheWindowsRuntimeFormats)
{
    // A single # introduces a conversion and \# is a literal #, so \##d gives "#05". The form ###d
    // drops the leading zero and gives "5". A null expected value stands for the invalid-parameter
    // text.
    const struct
    {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"#Y-#m-#d", "2026-03-05"},
        {"#H\\)#M", "07)08"},
        {"\\##d", "#05"},
        {"###d", "5"},
        {"###m/###d/###Y ###H:###M", "3/5/2026 7:8"},
        {"#A #B", "Thursday March"},
        {"###x", "Thursday, March 5, 2026"},
        {"###c", "Thursday, March 5, 2026, 07:08:09"},
        {"#j #y #I#p", "064 26 07AM"},
        {"100##", "100%"},
        {"", nullptr},
        {"#Q", nullptr},
        {"#-d", nullptr},
        {"#", nullptr},
        {"#s", nullptr}, // glibc-only conversion
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatExTimeAt(c.argument, "C", FixedTime()), c.expected ? wxString(c.expected) : kInvalid)
            << c.argument;
}

TEST(ExTimeMacros, FindingMacros)
{
    size_t start = 0, end = 0;
    wxString arg;
    ASSERT_TRUE(FindExTimeMacro("ab %ExTime(#H\\)#M)% cd", start, end, arg));
    EXPECT_EQ(start, 3u);
    // The end is one past the closing percent sign: the macro starts at 3 and is 16 characters
    // long. The argument keeps its backslash, as unescaping belongs to formatting.
    EXPECT_EQ(end, 19u);
    EXPECT_EQ(arg, "#H\\)#M");
    EXPECT_FALSE(FindExTimeMacro("Note %ExTime(#Y", start, end, arg));
    EXPECT_FALSE(FindExTimeMacro("%extime(#Y)%", start, end, arg));
    EXPECT_FALSE(FindExTimeMacro("%ExTime(#Y\\)%", start, end, arg));
    // A second opening doesn't restart the search; it becomes part of the first macro's argument.
    ASSERT_TRUE(FindExTimeMacro("%ExTime(#Y and %ExTime(#m)%", start, end, arg));
    EXPECT_EQ(arg, "#Y and %ExTime(#m");
}

TEST(ExTimeMacros, ExpansionReplacesEveryMacroAndEnds)
{
    wxString text = "Note %ExTime(#Y)% and %ExTime(#Y)% done";
    ExpandExTimeMacros(text, "C");
    const wxString year = FormatExTime("#Y", "C");
    EXPECT_EQ(text, "Note " + year + " and " + year + " done");

    wxString unclosed = "Note %ExTime(#Y";
    ExpandExTimeMacros(unclosed, "C");
    EXPECT_EQ(unclosed, "Note %ExTime(#Y");

    wxString plain = "no macro";
    ExpandExTimeMacros(plain, "");
    EXPECT_EQ(plain, "no macro");

    // An argument that formats to a new macro is expanded again, but not without end.
    wxString hostile = "%ExTime(##ExTime(##ExTime(\\)##\\)##)%";
    ExpandExTimeMacros(hostile, "C");
    // Formatting turns ## into % and \) into ), which builds new macros out of the argument. The
    // length bound shows that repeated expansion neither loops nor grows without limit.
    EXPECT_LT(hostile.length(), 2000u);
}

TEST(ExTimeMacros, LocaleIsRestoredAndNewNoteNamesUseTheTemplate)
{
    // Copied into a string, since later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    FormatExTime("#c", "no_SUCH.locale");
    FormatExTime("#c", "");
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));

    EXPECT_TRUE(GetNewNoteName().StartsWith("New Note "));
    // In memory only: a file configuration on "/dev/null" replaces that device
    // with a regular file when it is flushed with enough rights.
    TestSupport::ScopedMemoryConfig config;
    config->Write("/Macros/NewNoteName", "Day %ExTime(#Y)%!");
    EXPECT_EQ(GetNewNoteName(), "Day " + FormatExTime("#Y", "") + "!");
}
