#include "common/Utf16.h"
#include "text/NoteLinks.h"

#include <gtest/gtest.h>

namespace
{
struct LinkCase
{
    const char* text;
    const char* link; // expected first link, "" for none
};

wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

wxString FirstLink(const wxString& text)
{
    const NoteLinkSpan span = FindNoteLink(text, 0);
    if (!span.found)
        return wxString();
    // The span counts UTF-16 units, so it is cut from the UTF-16 form of the text and not from the
    // wxString.
    return FromUtf16(ToUtf16(text).substr(span.start, span.end - span.start));
}
} // namespace

TEST(NoteLinks, FindsLinksByTheDelimiterRules)
{
    // A space ends a link unless it stands in angle brackets, and a line break ends it even there.
    // A prefix without a target is passed over and the search goes on.
    const LinkCase cases[] = {
        {"See qm://Shopping list", "qm://Shopping"},
        {"<qm://Shopping list>", "qm://Shopping list"},
        {"<qm://Shopping\nlist>", "qm://Shopping"},
        {"(qm://note)", "qm://note"},
        {"QuillMark://Note", "QuillMark://Note"},
        {"QM://Note", "QM://Note"},
        {"xqm://a", ""},
        {"xxquillmark://a", ""},
        {"qm:// then qm://b", "qm://b"},
        {"qm://", ""},
        {"qm://) qm://c", "qm://c"},
        {"https://example.com then qm://later", "qm://later"},
        {"quillmark://x'y", "quillmark://x"},
        {"[qm://a]`qm://b`", "qm://a"},
        {"\xC3\xA9 qm://\xC3\xBC x", "qm://\xC3\xBC"},
        {"\xC3\xA9qm://x", ""},
        {"<qm://\xC3\xBC \xC3\xB6>", "qm://\xC3\xBC \xC3\xB6"},
    };
    for (const LinkCase& c : cases)
    {
        EXPECT_EQ(FirstLink(U(c.text)), U(c.link)) << c.text;
        // The same over UTF-8 bytes.
        const std::string_view bytes(c.text);
        const NoteLinkSpan span = FindNoteLinkUtf8(bytes, 0);
        EXPECT_EQ(span.found ? bytes.substr(span.start, span.end - span.start) : "", c.link) << c.text;
    }
}

TEST(NoteLinks, FromInsideAWordFindsNothingThere)
{
    const wxString text = "abqm://x";
    EXPECT_FALSE(FindNoteLink(text, 1).found);
    // The double negative means that a link is found: starting inside "word" does not hide the
    // link that follows it.
    EXPECT_FALSE(FindNoteLink(wxString("word qm://x"), 2).found == false);
}

TEST(NoteLinks, PositionsAreUtf16BeyondTheBmp)
{
    // Two emoji (two UTF-16 units each) and a CJK character before the link.
    const wxString text = U("😀😀笔 qm://目标 end");
    const NoteLinkSpan span = FindNoteLink(text, 0);
    ASSERT_TRUE(span.found);
    EXPECT_EQ(span.start, 6u);
    EXPECT_EQ(span.end, 13u);
    EXPECT_EQ(GetNoteLinkAt(text, 6), U("qm://目标"));
    // The position just behind the link still counts as on it; one further does not.
    EXPECT_EQ(GetNoteLinkAt(text, 13), U("qm://目标"));
    EXPECT_EQ(GetNoteLinkAt(text, 14), "");
    EXPECT_EQ(GetNoteLinkAt(text, 5), "");
}

TEST(NoteLinks, LinkAtPositionAndPrefixLength)
{
    const wxString text = "a qm://one b qm://two";
    EXPECT_EQ(GetNoteLinkAt(text, 2), "qm://one");
    EXPECT_EQ(GetNoteLinkAt(text, 5), "qm://one");
    EXPECT_EQ(GetNoteLinkAt(text, 10), "qm://one");
    EXPECT_EQ(GetNoteLinkAt(text, 11), "");
    EXPECT_EQ(GetNoteLinkAt(text, 20), "qm://two");

    // The prefix is counted with its colon and slashes: 9+3 = 12.
    EXPECT_EQ(GetNoteLinkPrefixLength("QUILLMARK://x"), 12u);
    EXPECT_EQ(GetNoteLinkPrefixLength("qm://x"), 5u);
    EXPECT_EQ(GetNoteLinkPrefixLength("qm:"), 0u);
    EXPECT_EQ(GetNoteLinkPrefixLength(""), 0u);
}

TEST(Utf16, IndexMappingRoundTrips)
{
    const wxString text = U("a😀b笔😀");
    // 1+2+1+1+2 = 7, as each emoji takes two units.
    EXPECT_EQ(Utf16Length(text), 7u);
    const size_t cp[] = {0, 1, 2, 3, 4, 5};
    const size_t u16[] = {0, 1, 3, 4, 5, 7};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(CodePointToUtf16Index(text, cp[i]), u16[i]);
        EXPECT_EQ(Utf16ToCodePointIndex(text, u16[i]), cp[i]);
    }
    EXPECT_EQ(Utf16ToCodePointIndex(text, 2), 1u); // inside a surrogate pair
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
}
