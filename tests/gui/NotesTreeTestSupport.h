// Helpers of the notes tree window tests: a tree in its own frame on a note
// store, outlines of the tree and of the database file, and a host that
// records messages instead of showing them.
#pragma once

#include "gui/AppearanceTestSupport.h"
#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"
#include "support/TestSupport.h"
#include "ui/tree/MyQMTreeCtrl.h"
#include "unit/StoreTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>
#include <wx/frame.h>

namespace NotesTreeTest
{
struct RecordingHost : NotesTreeHost
{
    bool IsTreeFiltered() override { return filtered; }
    bool GetNoteText(CMyQMTreeCtrl& tree, int noteId, wxString& text) override
    {
        return textReadable && NotesTreeHost::GetNoteText(tree, noteId, text);
    }
    void ShowMessage(const wxString& message) override { messages.push_back(message); }

    bool filtered = false;
    bool textReadable = true;
    std::vector<wxString> messages;
};

// A tree whose focus state the test decides.
class TestTree : public CMyQMTreeCtrl
{
public:
    using CMyQMTreeCtrl::CMyQMTreeCtrl;
    bool IsTreeActive() const override { return active; }
    bool active = false;
};

// "name(child,child),name" of the tree below item (the root when none).
inline std::string Outline(CMyQMTreeCtrl& tree, wxTreeItemId item = wxTreeItemId())
{
    if (!item.IsOk())
        item = tree.GetRootItem();
    std::string out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
         child = tree.GetNextChild(item, cookie))
    {
        if (!out.empty())
            out += ",";
        out += tree.GetItemText(child).utf8_string();
        if (tree.GetChildrenCount(child, false) > 0)
            out += "(" + Outline(tree, child) + ")";
    }
    return out;
}

// The same outline read from the file through a connection of its own, in
// folder-position order; a position shared by two siblings shows as "!".
inline std::string DatabaseOutline(wxSQLite3Database& db, int pid)
{
    wxSQLite3Statement st =
        db.PrepareStatement("SELECT id, name, folderpos FROM notes3 WHERE pid=?1 ORDER BY folderpos, id");
    st.Bind(1, pid);
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    std::string out;
    std::optional<int> last;
    while (rs.NextRow())
    {
        if (!out.empty())
            out += ",";
        const int pos = rs.GetInt(2);
        if (last && *last == pos)
            out += "!";
        last = pos;
        out += rs.GetAsString(1).utf8_string();
        const std::string children = DatabaseOutline(db, rs.GetInt(0));
        if (!children.empty())
            out += "(" + children + ")";
    }
    return out;
}

inline std::string FileOutline(const wxString& path)
{
    SqlCipherDatabase db;
    db.OpenWithKey(path, wxString(), WXSQLITE_OPEN_READONLY);
    return DatabaseOutline(db, 0);
}

class TreeFixture : public ::testing::Test
{
protected:
    // Off the screen unless a test looks at it (those get a place of their
    // own), and never taking the focus: other tests need their windows active.
    void MakeTree(const wxPoint& where = wxPoint(-1600, 20), const wxSize& size = wxSize(300, 320))
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Notes tree", where, size);
        m_tree = new TestTree(m_frame, 10040);
        m_tree->SetDataProvider(&m_store.provider);
        m_tree->SetHost(&m_host);
        gtk_window_set_accept_focus(GTK_WINDOW(m_frame->GetHandle()), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(m_frame->GetHandle()), FALSE);
        m_frame->Show();
        Reload();
    }

    // A, B(B1, B2), C, D
    void AddStandardNotes()
    {
        m_store.Add(0, "A", -1, 1, "text of A");
        const int b = m_store.Add(0, "B");
        m_store.Add(b, "B1");
        m_store.Add(b, "B2");
        m_store.Add(0, "C");
        m_store.Add(0, "D");
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        AppearanceTest::Pump(20);
    }

    void Reload()
    {
        m_tree->DeleteAllItems();
        ASSERT_TRUE(m_store.provider.FillTree(*m_tree, 0, NotesTreeItem()));
        m_tree->UpdateLayout();
    }

    wxTreeItemId Item(const char* name)
    {
        return FindTreeItem(m_tree->GetRootItem(), wxString::FromUTF8(name));
    }
    wxTreeItemId FindTreeItem(const wxTreeItemId& parent, const wxString& name)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree->GetFirstChild(parent, cookie); c.IsOk();
             c = m_tree->GetNextChild(parent, cookie))
        {
            if (m_tree->GetItemText(c) == name)
                return c;
            if (const wxTreeItemId hit = FindTreeItem(c, name); hit.IsOk())
                return hit;
        }
        return wxTreeItemId();
    }

    // A point on the item's row, on its text.
    wxPoint OnRow(const wxTreeItemId& item)
    {
        m_tree->UpdateLayout();
        wxRect rect;
        EXPECT_TRUE(m_tree->GetBoundingRect(item, rect, true));
        return wxPoint(rect.x + 2, rect.y + rect.height / 2);
    }

    std::string TreeOutline() { return Outline(*m_tree); }
    std::string FileOrder() { return FileOutline(m_store.path); }

    // Commits a change through another connection to the same file (one that
    // changes bytes: SQLite writes nothing for an update to equal values).
    void WriteFromElsewhere()
    {
        SqlCipherDatabase other;
        other.OpenWithKey(m_store.path, wxString(), WXSQLITE_OPEN_READWRITE);
        other.ExecuteUpdate("UPDATE notes3 SET pos=pos+1");
    }

    TestSupport::ScopedMemoryConfig m_config;
    StoreTest::Store m_store;
    RecordingHost m_host;
    wxFrame* m_frame = nullptr;
    TestTree* m_tree = nullptr;
};
} // namespace NotesTreeTest
