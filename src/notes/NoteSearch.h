// The search over notes and find and replace inside one note's text, without
// windows. Positions are UTF-16 indices of the text. Unless matchCase is set,
// the text and the looked-for text are compared lower-cased, character by
// character, as a plain substring search.
#pragma once

#include "store/MyDataProvider.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>
#include <wx/string.h>

namespace NoteSearch
{
struct Options
{
    bool matchCase = false;
    // Markdown notes are searched in their rendered plain text.
    bool markdownAsPlainText = false;
};

// The text lower-cased unless matchCase.
wxString Fold(const wxString& text, bool matchCase);
// Whether text contains needle, both folded here; an empty needle matches.
bool Contains(const wxString& text, const wxString& needle, bool matchCase);
// The text that a search of a stored note of that stored type looks at.
wxString SearchableText(const wxString& noteText, int type, bool markdownAsPlainText);

// A note that is not open in the pane: its name or its stored text contains
// needle. A note that cannot be loaded does not match.
bool NoteMatches(MyDataProvider& store, int noteId, const wxString& name, const wxString& needle,
                 const Options& options);
// The notes whose name or stored text contains needle, as NoteMatches
// decides it, found in one read of the whole store; no value when the read
// failed or progress cancelled it.
std::optional<std::unordered_set<int>> MatchingNotes(MyDataProvider& store, const wxString& needle,
                                                     const Options& options,
                                                     const NoteReadProgress& progress = NoteReadProgress());
// Fills the tree with the notes whose name or text contains needle and their
// ancestors, each match marked in its item data.
bool FillFilteredTree(MyDataProvider& store, NotesTreeSink& tree, const wxString& needle,
                      const Options& options, const NoteReadProgress& progress = NoteReadProgress());

// The walk over the notes of a tree in depth-first order: the first index
// after start (before it when backward) for which matches holds, wrapping
// round; start itself is tried last.
std::optional<size_t> FindInOrder(size_t count, size_t start, bool forward,
                                  const std::function<bool(size_t index)>& matches);
// The candidate that follows noteId most closely in the full tree order,
// counting round from noteId; noteId itself counts only as the last resort.
std::optional<int> FirstCandidateAfter(const std::vector<int>& treeOrder, int noteId,
                                       const std::set<int>& candidates);

struct TextRange
{
    size_t start = 0;
    size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

// forward: the first occurrence that starts at or after from; backward: the
// last occurrence that ends at or before from.
std::optional<TextRange> FindInText(const wxString& text, const wxString& needle, size_t from, bool forward,
                                    bool matchCase);
// From a selection: forward after its end, backward before its start; when
// nothing is found and the search did not start at the text's edge, once more
// from the edge (wrapped is then set).
std::optional<TextRange> FindFromSelection(const wxString& text, const wxString& needle,
                                           const TextRange& selection, bool forward, bool matchCase,
                                           bool* wrapped = nullptr);
// The selection is not empty and its text equals needle.
bool SelectionMatches(const wxString& text, const TextRange& selection, const wxString& needle,
                      bool matchCase);

struct ReplaceResult
{
    // The selection matched and was replaced.
    bool replaced = false;
    wxString text;
    // The replaced range in the old text and the range of the replacement.
    TextRange replacedRange;
    TextRange insertedRange;
    // The next match in the new text, searched from the caret.
    std::optional<TextRange> next;
};
// One replacement: when the selection holds needle it is replaced and the
// search goes on from the end of the replacement (forward) or from its start
// (backward); otherwise the text stays and next is the match to replace on
// the next call.
ReplaceResult ReplaceSelection(const wxString& text, const TextRange& selection, const wxString& needle,
                               const wxString& replacement, bool forward, bool matchCase);

struct ReplaceAllResult
{
    size_t count = 0;
    // From the first occurrence to the end of the last one, in the old text,
    // and what replaces it: one edit of the whole range.
    TextRange range;
    wxString rangeText;
    wxString text;
};
// Every occurrence, left to right and without overlap; count 0 and the text
// unchanged when there is none.
ReplaceAllResult ReplaceAll(const wxString& text, const wxString& needle, const wxString& replacement,
                            bool matchCase);
} // namespace NoteSearch
