// Tests of stored note texts for a search, on their UTF-8 bytes where that
// decides as a lower-cased string would: the ordered read of every note and
// a walk that reads single notes share them.
#pragma once

#include "store/MyDataProvider.h"
#include "text/FoldedUtf8Search.h"

#include <cstddef>
#include <wx/string.h>

struct sqlite3;
struct sqlite3_stmt;

class StoredTextSearch
{
public:
    // searchText is expected lower-cased when matchCase is off.
    StoredTextSearch(const wxString& searchText, bool matchCase, bool markdownAsPlainText);

    const wxString& SearchText() const { return m_searchText; }
    // The stored name or text (null: empty) holds the search text; a
    // Markdown note is tested on its plain text when asked.
    bool NameMatches(const char* name, size_t length);
    bool TextMatches(const char* text, size_t length, int type);

private:
    bool Holds(const char* text, size_t length);

    wxString m_searchText;
    bool m_matchCase;
    bool m_markdownAsPlainText;
    FoldedUtf8Search m_bytes;
};

// Tests stored notes one at a time with the test of FillTreeForSearch (name
// aside), for a walk that stops at its first match: one statement for the
// walk, each note read when it is tested. Not to be kept across a change of
// the store's connection.
class NoteTextProbe
{
public:
    // searchText is expected lower-cased when matchCase is off.
    NoteTextProbe(MyDataProvider& store, const wxString& searchText, bool matchCase,
                  bool searchMarkdownAsPlainText);
    ~NoteTextProbe();
    NoteTextProbe(const NoteTextProbe&) = delete;
    NoteTextProbe& operator=(const NoteTextProbe&) = delete;

    // Whether the note's stored text contains searchText; false when the
    // note cannot be read.
    bool TextMatches(int noteId);
    // The bytes of note text read so far.
    size_t BytesRead() const { return m_bytesRead; }

private:
    MyDataProvider& m_store;
    StoredTextSearch m_search;
    size_t m_bytesRead = 0;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};
