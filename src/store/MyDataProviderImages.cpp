// Markdown images kept in the note database beside the notes.
#include "store/MyDataProvider.h"

#include "store/DatabaseSchema.h"
#include "store/SqlCipherDatabase.h"

#include <sqlite3.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
// Keeps image bytes in the markdown_images table, keyed by id, and removes those no longer named
// by a note. StoreMarkdownImages runs inside the transaction of the method that saves the note, so
// a refused image takes the note's change down with it. No table links notes to images:
// CollectUnusedImages works out which are in use by having the Markdown services parse the note
// texts. FindUnusedImages gives that result to its caller, and DeleteUnusedImages takes such a
// result back and deletes only if a new check still agrees.
bool IsValidImageId(const wxString& id)
{
    const StoreMarkdownServices& markdown = GetStoreMarkdownServices();
    // The store's own rule holds whatever the Markdown layer accepts.
    return IsStorableImageId(id) && (!markdown.isValidImageId || markdown.isValidImageId(id));
}
} // namespace

void MyDataProvider::StoreMarkdownImages(const MarkdownImageMap& images)
{
    // Leaving before the table is created means that a database without images need not have one,
    // hence the TableExists checks in the readers.
    if (images.empty())
        return;
    m_db->ExecuteUpdate(kCreateImagesTableSql);
    wxSQLite3Statement insert =
        m_db->PrepareStatement("INSERT OR IGNORE INTO markdown_images(id,png) VALUES(?1,?2)");
    wxSQLite3Statement same =
        m_db->PrepareStatement("SELECT count(*) FROM markdown_images WHERE id=?1 AND png=?2");
    for (const auto& [id, bytes] : images)
    {
        // Zero bytes are refused because the load methods return an empty buffer to mean "no
        // image".
        if (!IsValidImageId(id) || bytes.GetDataLen() == 0 || bytes.GetDataLen() > kMaxMarkdownImageBytes)
            throw wxSQLite3Exception(SQLITE_CONSTRAINT, _("Invalid Markdown image."));
        insert.Bind(1, id);
        insert.Bind(2, static_cast<const unsigned char*>(bytes.GetData()),
                    static_cast<int>(bytes.GetDataLen()));
        // No changed row means the insert was ignored. Storing the same bytes again under an id is
        // fine; different bytes under a taken id must throw, or the notes already using it would
        // show another picture.
        if (insert.ExecuteUpdate() == 0)
        {
            same.Bind(1, id);
            same.Bind(2, static_cast<const unsigned char*>(bytes.GetData()),
                      static_cast<int>(bytes.GetDataLen()));
            const int count = same.ExecuteScalar();
            same.Reset();
            if (count == 0)
                throw wxSQLite3Exception(SQLITE_CONSTRAINT,
                                         _("A different Markdown image already uses this identifier."));
        }
        insert.Reset();
    }
}

// An empty buffer means no usable image: store closed, bad id, no row or a read error. nullopt
// means the image exists but exceeds the caller's limit.
std::optional<wxMemoryBuffer> MyDataProvider::LoadImageWithinLimit(const wxString& id, size_t limit)
{
    if (!IsOpen() || !IsValidImageId(id))
        return wxMemoryBuffer();
    try
    {
        if (!m_db->TableExists("markdown_images"))
            return wxMemoryBuffer();
        const size_t cap = std::min(limit, kMaxMarkdownImageBytes);
        // The CASE spares reading a blob that is too large. With a cap of 1000 and a stored image
        // of 5000 bytes, the row holds 5000 and NULL, and the result is nullopt. A row above the
        // store's own maximum is filtered out and counts as missing.
        wxSQLite3Statement st = m_db->PrepareStatement(
            "SELECT length(png), CASE WHEN length(png)<=?1 THEN png END FROM markdown_images WHERE id=?2 AND "
            "length(png)<=?3");
        st.Bind(1, static_cast<wxLongLong>(static_cast<long long>(cap)));
        st.Bind(2, id);
        st.Bind(3, static_cast<int>(kMaxMarkdownImageBytes));
        wxSQLite3ResultSet rs = st.ExecuteQuery();
        if (!rs.NextRow())
            return wxMemoryBuffer();
        if (static_cast<uint64_t>(rs.GetInt64(0).GetValue()) > cap)
            return std::nullopt;
        wxMemoryBuffer bytes;
        rs.GetBlob(1, bytes);
        return bytes;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogDebug("Could not read Markdown image: %s", StoreErrorMessage(e));
        return wxMemoryBuffer();
    }
}

wxMemoryBuffer MyDataProvider::LoadMarkdownImage(const wxString& id)
{
    std::optional<wxMemoryBuffer> bytes = LoadImageWithinLimit(id, kMaxMarkdownImageBytes);
    return bytes ? *bytes : wxMemoryBuffer();
}

// Starts with every stored image as unused and strikes off the ids found in notes. After false the
// map may still hold images in use, so callers must discard it.
bool MyDataProvider::CollectUnusedImages(UnusedImageMap& unused)
{
    unused.clear();
    if (!m_db->TableExists("markdown_images"))
        return true;
    {
        wxSQLite3ResultSet rs = m_db->ExecuteQuery("SELECT id, length(png) FROM markdown_images");
        while (rs.NextRow())
            unused[rs.GetAsString(0)] = rs.GetInt64(1).GetValue();
    }
    if (unused.empty())
        return true;
    const StoreMarkdownServices& markdown = GetStoreMarkdownServices();
    // Without a collector nothing could be struck off and images in use would pass for unused.
    if (!markdown.collectImageIds)
        return false;
    // Markdown writes an image as ![...](...), so notes without "!" need no parsing.
    wxSQLite3Statement st =
        m_db->PrepareStatement("SELECT note FROM notes3 WHERE type=? AND instr(note,'!')>0");
    st.Bind(1, ToStored(NoteType::Markdown));
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    while (!unused.empty() && rs.NextRow())
    {
        std::set<wxString> ids;
        if (!markdown.collectImageIds(rs.GetAsString(0), ids))
            return false;
        for (const wxString& id : ids)
            unused.erase(id);
    }
    return true;
}

bool MyDataProvider::FindUnusedImages(UnusedImageMap& unused)
{
    unused.clear();
    if (!IsOpen())
        return false;
    try
    {
        // The immediate transaction keeps writers out while notes and images
        // are compared; it is rolled back, nothing is written.
        TransactionGuard guard(*this, false);
        if (!CollectUnusedImages(unused))
        {
            unused.clear();
            wxLogError("%s", _("Could not check Markdown images."));
            return false;
        }
        return true;
    }
    catch (const wxSQLite3Exception& e)
    {
        unused.clear();
        wxLogError(_("Could not check Markdown images: %s"), StoreErrorMessage(e));
        return false;
    }
}

// Returns 0 when done or nothing is left to do, 1 when the database or the set of unused images
// has changed, 2 on failure.
int MyDataProvider::DeleteUnusedImages(const UnusedImageMap& expected)
{
    if (!IsOpen())
        return 2;
    try
    {
        // Held by pointer so that the inner try covers just the opening, while the transaction
        // lasts to the end of the method.
        std::unique_ptr<TransactionGuard> guard;
        try
        {
            guard = std::make_unique<TransactionGuard>(*this, false);
        }
        catch (const DatabaseChanged&)
        {
            return 1;
        }
        UnusedImageMap fresh;
        if (!CollectUnusedImages(fresh))
        {
            wxLogError("%s", _("Could not check Markdown images."));
            return 2;
        }
        // If a note has begun to use one of the expected images since the earlier check, the fresh
        // map lacks it and nothing is deleted.
        if (fresh != expected)
            return 1;
        if (fresh.empty())
            return 0;
        wxSQLite3Statement st = m_db->PrepareStatement("DELETE FROM markdown_images WHERE id=?");
        for (const auto& entry : fresh)
        {
            st.Bind(1, entry.first);
            if (st.ExecuteUpdate() != 1)
                throw wxSQLite3Exception(SQLITE_ERROR, _("Could not delete a Markdown image."));
            st.Reset();
        }
        guard->Commit();
        return 0;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogError(_("Could not delete Markdown images: %s"), StoreErrorMessage(e));
        return 2;
    }
}
