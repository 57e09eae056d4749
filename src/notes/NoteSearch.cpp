/*
 * Searches note names and texts and replaces matches within a text. Searches over many notes fold
 * the needle and leave the matching to the store, while searches within one text run here on
 * folded copies. Callers give and receive positions in UTF-16 units; they are converted to
 * wxString character indexes for the search and back for the result. Find-next builds on a single
 * directed search plus one wrap-around, and replacing a selection uses the same path to locate the
 * next match.
 */
#include "notes/NoteSearch.h"

#include "common/Utf16.h"
#include "common/begutils.h"
#include "markdown/MarkdownHtml.h"
#include "store/MyDataProvider.h"

namespace NoteSearch
{
namespace
{
// Lower-casing maps each character to one character, so positions in a folded
// text are those of the original. With matchCase the text is not copied.
class Folded
{
public:
    // hay is bound to m_folded before that is filled, which is fine for a reference as the body
    // fills it before any use. With matchCase hay refers to the caller's text, which must
    // therefore outlive this object.
    Folded(const wxString& text, const wxString& needle, bool matchCase)
        : what(Fold(needle, matchCase)), hay(matchCase ? text : m_folded)
    {
        if (!matchCase)
            m_folded = Fold(text, false);
    }
    // A copy would have its hay still pointing into the other object.
    Folded(const Folded&) = delete;
    Folded& operator=(const Folded&) = delete;

private:
    wxString m_folded;

public:
    const wxString what;
    const wxString& hay;
};

// Takes character indexes of text. In "a", an emoji outside the basic plane and "b", index 2
// becomes 3, because the emoji takes two UTF-16 units.
TextRange ToUtf16(const wxString& text, size_t start, size_t end)
{
    return TextRange{CodePointToUtf16Index(text, start), CodePointToUtf16Index(text, end)};
}
} // namespace

wxString Fold(const wxString& text, bool matchCase)
{
    wxString folded = text;
    if (!matchCase)
        MakeLowerCase(folded);
    return folded;
}

// An empty needle is found at position 0, so it matches every text.
bool Contains(const wxString& text, const wxString& needle, bool matchCase)
{
    const Folded f(text, needle, matchCase);
    return f.hay.find(f.what) != wxString::npos;
}

wxString SearchableText(const wxString& noteText, int type, bool markdownAsPlainText)
{
    if (IsMarkdownNoteType(type) && markdownAsPlainText)
        return MarkdownHtml::ToPlainText(noteText);
    return noteText;
}

bool NoteMatches(MyDataProvider& store, int noteId, const wxString& name, const wxString& needle,
                 const Options& options)
{
    // The name is tested first, so a match there saves loading the note. A note that cannot be
    // loaded counts as not matching.
    if (Contains(name, needle, options.matchCase))
        return true;
    wxString text;
    int pos = 0;
    int64_t type = ToStored(NoteType::PlainText);
    if (!store.LoadNote(noteId, text, pos, &type))
        return false;
    return Contains(SearchableText(text, static_cast<int>(type), options.markdownAsPlainText), needle,
                    options.matchCase);
}

// None means that the search itself did not succeed; a search without matches gives an empty set.
std::optional<std::unordered_set<int>> MatchingNotes(MyDataProvider& store, const wxString& needle,
                                                     const Options& options, const NoteReadProgress& progress)
{
    std::unordered_set<int> matches;
    if (!store.FindMatchingNotes(Fold(needle, options.matchCase), options.matchCase,
                                 options.markdownAsPlainText, matches, progress))
        return std::nullopt;
    return matches;
}

bool FillFilteredTree(MyDataProvider& store, NotesTreeSink& tree, const wxString& needle,
                      const Options& options, const NoteReadProgress& progress)
{
    return store.FillTreeForSearch(tree, Fold(needle, options.matchCase), options.matchCase,
                                   options.markdownAsPlainText, 0, NotesTreeItem(), progress);
}

// Moves before it tests, so start comes last, after a full round. With count 4 and start 2 the
// order is 3, 0, 1, 2 forward and 1, 0, 3, 2 backward. The first check also rules out a count of
// 0, which would make the modulo invalid.
std::optional<size_t> FindInOrder(size_t count, size_t start, bool forward,
                                  const std::function<bool(size_t index)>& matches)
{
    if (start >= count)
        return std::nullopt;
    size_t index = start;
    for (size_t step = 0; step < count; ++step)
    {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero.
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        if (matches(index))
            return index;
    }
    return std::nullopt;
}

std::optional<int> FirstCandidateAfter(const std::vector<int>& treeOrder, int noteId,
                                       const std::set<int>& candidates)
{
    size_t from = treeOrder.size();
    for (size_t i = 0; i < treeOrder.size(); ++i)
        if (treeOrder[i] == noteId)
            from = i;
    if (from == treeOrder.size())
        return std::nullopt;
    // For the order 5, 7, 9 and note 7, candidates 5 and 7 give 5 by going round the end;
    // candidate 7 alone gives 7 itself.
    const auto found = FindInOrder(treeOrder.size(), from, true,
                                   [&](size_t i) { return candidates.count(treeOrder[i]) > 0; });
    if (!found)
        return std::nullopt;
    return treeOrder[*found];
}

std::optional<TextRange> FindInText(const wxString& text, const wxString& needle, size_t from, bool forward,
                                    bool matchCase)
{
    if (needle.empty())
        return std::nullopt;
    const Folded f(text, needle, matchCase);
    const size_t at = Utf16ToCodePointIndex(text, from);
    const size_t length = f.what.length();
    size_t found = wxString::npos;
    if (forward)
        found = f.hay.find(f.what, at);
    else if (at >= length)
        found = f.hay.rfind(f.what, at - length);
    if (found == wxString::npos)
        return std::nullopt;
    return ToUtf16(text, found, found + length);
}

std::optional<TextRange> FindFromSelection(const wxString& text, const wxString& needle,
                                           const TextRange& selection, bool forward, bool matchCase,
                                           bool* wrapped)
{
    if (wrapped)
        *wrapped = false;
    const size_t edge = forward ? 0 : Utf16Length(text);
    const size_t from = forward ? selection.end : selection.start;
    auto found = FindInText(text, needle, from, forward, matchCase);
    // From the edge itself a second search would only repeat the first. The wrapped search covers
    // the whole text, so a sole match that is already selected is found again, with wrapped set.
    if (!found && from != edge)
    {
        found = FindInText(text, needle, edge, forward, matchCase);
        if (found && wrapped)
            *wrapped = true;
    }
    return found;
}

bool SelectionMatches(const wxString& text, const TextRange& selection, const wxString& needle,
                      bool matchCase)
{
    if (selection.start >= selection.end || needle.empty())
        return false;
    const size_t start = Utf16ToCodePointIndex(text, selection.start);
    const size_t end = Utf16ToCodePointIndex(text, selection.end);
    return Fold(text.Mid(start, end - start), matchCase) == Fold(needle, matchCase);
}

// Replaces only when the selection is a match; otherwise it just looks for the next one, so a
// first call can select and a second replace.
ReplaceResult ReplaceSelection(const wxString& text, const TextRange& selection, const wxString& needle,
                               const wxString& replacement, bool forward, bool matchCase)
{
    ReplaceResult result;
    result.text = text;
    if (needle.empty())
        return result;
    if (!SelectionMatches(text, selection, needle, matchCase))
    {
        result.next = FindFromSelection(text, needle, selection, forward, matchCase);
        return result;
    }
    const size_t start = Utf16ToCodePointIndex(text, selection.start);
    const size_t end = Utf16ToCodePointIndex(text, selection.end);
    result.text = text.Left(start) + replacement + text.Mid(end);
    result.replaced = true;
    // This range refers to the old text, insertedRange to the new one.
    result.replacedRange = selection;
    result.insertedRange = TextRange{selection.start, selection.start + Utf16Length(replacement)};
    // Going on from behind the inserted text keeps a replacement such as "aa" for "a" from being
    // matched at once; only a wrap-around can come back to it.
    const TextRange caret = forward ? TextRange{result.insertedRange.end, result.insertedRange.end}
                                    : TextRange{selection.start, selection.start};
    result.next = FindFromSelection(result.text, needle, caret, forward, matchCase);
    return result;
}

// Besides the new text it gives the smallest changed stretch. For "xabyabz" with "ab" replaced by
// "Q", range is 1 to 6 of the old text, rangeText is "QyQ" and count is 2.
ReplaceAllResult ReplaceAll(const wxString& text, const wxString& needle, const wxString& replacement,
                            bool matchCase)
{
    ReplaceAllResult result;
    result.text = text;
    if (needle.empty())
        return result;
    const Folded f(text, needle, matchCase);
    const size_t first = f.hay.find(f.what);
    if (first == wxString::npos)
        return result;
    size_t at = first;
    size_t done = first;
    result.rangeText.reserve(text.length() - first);
    while (at != wxString::npos)
    {
        // Copied from the original, not from the folded text, so the parts between matches keep
        // their case.
        result.rangeText.append(text, done, at - done);
        result.rangeText.append(replacement);
        done = at + f.what.length();
        ++result.count;
        // Continues behind the match in the old text, so replacements are not searched and matches
        // do not overlap: "aaa" holds "aa" once.
        at = f.hay.find(f.what, done);
    }
    result.range = ToUtf16(text, first, done);
    result.text.reserve(first + result.rangeText.length() + text.length() - done);
    result.text.assign(text, 0, first);
    result.text.append(result.rangeText);
    result.text.append(text, done, wxString::npos);
    return result;
}
} // namespace NoteSearch
