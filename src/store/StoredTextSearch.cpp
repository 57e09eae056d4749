/*
 * Tests whether a stored note holds a search text, on its raw UTF-8 bytes where they can decide
 * and on a converted string otherwise. NoteTextProbe feeds the test single rows of notes3 through
 * one prepared statement, which it keeps while the store's raw handle stays the same.
 */
#include "store/StoredTextSearch.h"

#include "common/begutils.h"
#include "store/NoteType.h"
#include "store/SqlCipherDatabase.h"

#include <sqlite3.h>
#include <wx/intl.h>

StoredTextSearch::StoredTextSearch(const wxString& searchText, bool matchCase, bool markdownAsPlainText)
    : m_searchText(searchText), m_matchCase(matchCase), m_markdownAsPlainText(markdownAsPlainText),
      m_bytes(searchText, matchCase)
{
}

bool StoredTextSearch::Holds(const char* text, size_t length)
{
    // The condition asks whether the bytes gave an answer at all, not what it was: a definite "not
    // found" returns here too. Only an undecided result pays for the conversion below.
    if (const std::optional<bool> found = m_bytes.Contains(text, length))
        return *found;
    wxString folded = wxString::FromUTF8(text, length);
    if (!m_matchCase)
        MakeLowerCase(folded);
    return folded.find(m_searchText) != wxString::npos;
}

// An empty search text matches even a null name; any other text never matches one.
bool StoredTextSearch::NameMatches(const char* name, size_t length)
{
    return m_searchText.empty() || (name && Holds(name, length));
}

bool StoredTextSearch::TextMatches(const char* text, size_t length, int type)
{
    // Comes before the test for an empty note, so that an empty search also matches notes without
    // text.
    if (m_searchText.empty())
        return true;
    if (!text || length == 0)
        return false;
    const StoreMarkdownServices& markdown = GetStoreMarkdownServices();
    // The bytes include the markup, so they cannot answer for the plain text. With no converter
    // installed the note is tested as stored.
    if (IsMarkdownNoteType(type) && m_markdownAsPlainText && markdown.toPlainText)
    {
        wxString plain = markdown.toPlainText(wxString::FromUTF8(text, length));
        if (!m_matchCase)
            MakeLowerCase(plain);
        return plain.find(m_searchText) != wxString::npos;
    }
    return Holds(text, length);
}

NoteTextProbe::NoteTextProbe(MyDataProvider& store, const wxString& searchText, bool matchCase,
                             bool searchMarkdownAsPlainText)
    : m_store(store), m_search(searchText, matchCase, searchMarkdownAsPlainText)
{
}

NoteTextProbe::~NoteTextProbe()
{
    sqlite3_finalize(m_statement);
}

bool NoteTextProbe::TextMatches(int noteId)
{
    if (m_search.SearchText().empty())
        return true;
    if (!m_store.IsOpen())
        return false;
    sqlite3* db = m_store.GetConnection()->RawHandle();
    // A statement belongs to the connection that prepared it, so another handle needs a new one.
    if (db != m_db)
    {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        // Set again only once the prepare succeeds, so after a failure the next call tries again.
        m_db = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and reused for long.
        if (sqlite3_prepare_v3(db, "SELECT note, type FROM notes3 WHERE id=?1", -1, SQLITE_PREPARE_PERSISTENT,
                               &m_statement, nullptr) != SQLITE_OK)
        {
            QM_LOG_STORE_ERROR(
                _("Could not load the note."),
                wxSQLite3Exception(sqlite3_errcode(db), wxString::FromUTF8(sqlite3_errmsg(db))));
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            return false;
        }
        m_db = db;
    }
    sqlite3_bind_int(m_statement, 1, noteId);
    bool matches = false;
    const int rc = sqlite3_step(m_statement);
    // An id without a row ends in SQLITE_DONE, which gives false and logs nothing.
    if (rc == SQLITE_ROW)
    {
        // Counts the full length of the note, wherever in it the match lies.
        m_bytesRead += static_cast<size_t>(sqlite3_column_bytes(m_statement, 0));
        // A NULL note arrives as a null pointer with length 0, which the test answers with false.
        // The pointer is valid only until the reset below.
        matches = m_search.TextMatches(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, 0)),
                                       static_cast<size_t>(sqlite3_column_bytes(m_statement, 0)),
                                       sqlite3_column_int(m_statement, 1));
    }
    else if (rc != SQLITE_DONE)
        QM_LOG_STORE_ERROR(_("Could not load the note."),
                           wxSQLite3Exception(rc, wxString::FromUTF8(sqlite3_errmsg(db))));
    // Reset at once: a walk saves notes between its reads.
    sqlite3_reset(m_statement);
    return matches;
}
