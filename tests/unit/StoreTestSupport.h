// Helpers of the note store tests: an in-memory notes tree and small
// database queries.
#pragma once

#include "store/MemoryNotesTree.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace StoreTest
{
// The password of the encrypted fixture.
inline const char* const kFixturePassword = "Correct horse \xe2\x98\x83";

inline wxString U(const char* s)
{
    return wxString::FromUTF8(s);
}

// Restores the Markdown services at the end of a test.
struct ServicesScope
{
    explicit ServicesScope(const StoreMarkdownServices& services) : saved(GetStoreMarkdownServices())
    {
        SetStoreMarkdownServices(services);
    }
    ~ServicesScope() { SetStoreMarkdownServices(saved); }
    StoreMarkdownServices saved;
};

class FakeTree : public MemoryNotesTree
{
public:
    // "name(child,child),name" below a node, names as shown.
    static std::string Outline(const Node* node)
    {
        std::string out;
        for (size_t i = 0; i < node->children.size(); ++i)
        {
            const Node* child = node->children[i];
            if (i)
                out += ",";
            out += std::string(child->text.utf8_str());
            if (child->markdown)
                out += "*";
            if (!child->children.empty())
                out += "(" + Outline(child) + ")";
        }
        return out;
    }
    std::string Outline() const { return Root() ? Outline(Root()) : std::string(); }
};

// A statement of the test's own through the provider's connection, in a
// transaction of the provider's, as every write of the program runs.
inline void ExecuteOwnWrite(MyDataProvider& provider, const wxString& sql)
{
    TransactionGuard guard(provider, false);
    provider.GetConnection()->ExecuteUpdate(sql);
    guard.Commit();
}

// A provider open on a new database in a temporary folder. empty removes the
// first note that every new file holds.
struct Store
{
    explicit Store(bool empty = true, bool nonAscii = false) : dir(nonAscii)
    {
        path = dir.File("notes.db");
        if (provider.OpenDatabase(path, wxString(), true, false) != OpenConnectionOk)
            std::abort();
        if (empty)
            ExecuteOwnWrite(provider, "DELETE FROM notes3");
    }

    int Add(int pid, const char* name, int folderpos = -1, int type = 1, const char* text = "")
    {
        return provider.AddNote(pid, folderpos, wxString::FromUTF8(name), wxString::FromUTF8(text), type);
    }

    // "name:pos" of the children of pid in sibling order.
    std::string Children(int pid)
    {
        wxSQLite3Statement st = provider.GetConnection()->PrepareStatement(
            "SELECT name, folderpos FROM notes3 WHERE pid=?1 ORDER BY folderpos, id");
        st.Bind(1, pid);
        wxSQLite3ResultSet rs = st.ExecuteQuery();
        std::string out;
        while (rs.NextRow())
        {
            if (!out.empty())
                out += " ";
            out += std::string(rs.GetAsString(0).utf8_str()) + ":" + std::to_string(rs.GetInt(1));
        }
        return out;
    }

    int64_t Scalar(const char* sql) { return provider.GetConnection()->ExecuteScalar(sql); }
    std::string Text(const char* sql)
    {
        wxSQLite3ResultSet rs = provider.GetConnection()->ExecuteQuery(sql);
        return rs.NextRow() ? std::string(rs.GetAsString(0).utf8_str()) : std::string("<none>");
    }

    TestSupport::TempDir dir;
    wxString path;
    MyDataProvider provider;
};

inline wxMemoryBuffer Bytes(size_t size, unsigned char fill)
{
    wxMemoryBuffer buffer(size);
    if (size == 0)
        return buffer;
    memset(buffer.GetWriteBuf(size), fill, size);
    buffer.UngetWriteBuf(size);
    return buffer;
}

inline std::string Str(const wxMemoryBuffer& buffer)
{
    return std::string(static_cast<const char*>(buffer.GetData()), buffer.GetDataLen());
}

inline wxString ImageId(char digit)
{
    return wxString(static_cast<wxUniChar>(digit), 32);
}

// Every row of notes3 and markdown_images as text, for equality checks.
inline std::string DumpDatabase(wxSQLite3Database& db)
{
    std::string out;
    wxSQLite3ResultSet rs = db.ExecuteQuery(
        "SELECT id, pid, folderpos, name, note, pos, created, modified, trash, type FROM notes3 ORDER BY id");
    while (rs.NextRow())
    {
        for (int c = 0; c < 10; ++c)
            out += std::string(rs.GetAsString(c).utf8_str()) + "|";
        out += "\n";
    }
    if (db.TableExists("markdown_images"))
    {
        wxSQLite3ResultSet images = db.ExecuteQuery("SELECT id, hex(png) FROM markdown_images ORDER BY id");
        while (images.NextRow())
            out += std::string(images.GetAsString(0).utf8_str()) + "=" +
                   std::string(images.GetAsString(1).utf8_str()) + "\n";
    }
    if (db.TableExists("sqlite_sequence"))
        out += "seq=" + std::to_string(db.ExecuteScalar("SELECT coalesce(max(seq),0) FROM sqlite_sequence"));
    return out;
}

inline std::string DumpFile(const wxString& path, const wxString& key)
{
    SqlCipherDatabase db;
    db.OpenWithKey(path, key, WXSQLITE_OPEN_READONLY);
    return DumpDatabase(db);
}
} // namespace StoreTest
