// Export of notes as plain text: one file for all notes, or a folder tree
// with one file per note. Names come only from cleaned note names and never
// overwrite anything.
#include "Core/MyDataProvider.h"
#include "Core/MyDataProviderInternal.h"

#include "Core/SqlCipherDatabase.h"
#include "Utility/begutils.h"

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
// Upper bound on name attempts, so that a folder full of taken names ends.
const int kMaxUniqueNameAttempts = 100000;

// Built once, on first use: 31 times "=-" and one "-=" give 64 characters, and the half doubled
// gives a line of 128.
const wxString& SeparatorLine()
{
    static const wxString line = []
    {
        wxString half;
        for (int i = 0; i < 31; ++i)
            half += "=-";
        half += "-=";
        return half + half;
    }();
    return line;
}

// Every line break as CR LF, also where the text already had CR LF.
wxString ToCrLf(const wxString& text)
{
    wxString out = text;
    // Folding to LF first keeps an existing CR LF from turning into CR CR LF: "a\r\nb" becomes
    // "a\nb" and then "a\r\nb" again.
    out.Replace("\r\n", "\n");
    out.Replace("\n", "\r\n");
    return out;
}

// The name for attempt i. With base "Plan", extension ".txt" and suffix "12", attempts 0, 1, 2 and
// 3 give "Plan.txt", "Plan_12.txt", "Plan_12_2.txt" and "Plan_12_3.txt".
wxString UniqueName(const wxString& base, const wxString& extension, const wxString& suffix, int i)
{
    wxString name = base;
    if (i >= 1)
        name << "_" << suffix;
    if (i >= 2)
        name << "_" << i;
    return name + extension;
}

// Does not follow links, so a link whose target is missing still counts as a taken name.
bool SomethingExists(const wxString& path)
{
    return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
}

// The name of a note's sub-folder: trailing dots and blanks removed.
wxString FolderNameFor(const wxString& cleanedName, const wxString& idText)
{
    wxString name = cleanedName;
    // "Draft. ." becomes "Draft"; a name of dots and blanks alone ends up empty and is replaced by
    // the id, such as "_12".
    while (!name.empty() && (name.Last() == '.' || name.Last() == ' '))
        name.RemoveLast();
    return name.empty() ? "_" + idText : name;
}
} // namespace

// Returns the path with file open for writing, or an empty string. Creating the file is itself the
// test for a free name, which leaves no gap between a check and the creation in which another
// program could take it.
wxString CreateUniqueFile(const wxString& basePath, const wxString& extension, const wxString& suffix,
                          wxFile& file)
{
    wxLogNull quiet;
    for (int i = 0; i < kMaxUniqueNameAttempts; ++i)
    {
        const wxString name = UniqueName(basePath, extension, suffix, i);
        // Create never overwrites and does not follow a link at the name.
        if (file.Create(name, false, wxS_DEFAULT))
            return name;
        // Creation failed although nothing has the name, so the cause is another one, such as a
        // missing folder, and further names would fail as well.
        if (!SomethingExists(name))
            return wxString();
    }
    return wxString();
}

// The folder counterpart of CreateUniqueFile, with the same order of names and the same two ways
// to end empty.
wxString CreateUniqueFolder(const wxString& basePath, const wxString& extension, const wxString& suffix)
{
    wxLogNull quiet;
    for (int i = 0; i < kMaxUniqueNameAttempts; ++i)
    {
        const wxString name = UniqueName(basePath, extension, suffix, i);
        // Without the flag for full paths the parent must exist and an existing folder is a
        // failure, so success means that this call made the folder.
        if (wxFileName::Mkdir(name, wxS_DIR_DEFAULT, 0))
            return name;
        if (!SomethingExists(name))
            return wxString();
    }
    return wxString();
}

// Writes one note under a free name made from basePath, with the note's id as suffix. False means
// the note was not exported; a file left incomplete by a failed write is removed.
bool WriteNoteTextFile(const wxString& basePath, const wxString& idText, const wxString& text)
{
    wxFile file;
    const wxString path = CreateUniqueFile(basePath, ".txt", idText, file);
    if (path.empty())
        return false;
    // A name that opened as a terminal or a pipe is closed without being written or removed.
    if (file.GetKind() != wxFILE_KIND_DISK)
    {
        file.Close();
        return false;
    }
    wxLogNull quiet;
    const bool written = file.Write(ToCrLf(text), wxConvUTF8);
    // Closed whether or not the write succeeded, so that the file is no longer open when it is
    // removed; an error on closing counts as a failed write.
    const bool closed = file.Close();
    if (!written || !closed)
    {
        wxRemoveFile(path);
        return false;
    }
    return true;
}

// Writes all notes below parentId, but not parentId itself, parents before children and siblings
// in stored order. An explicit stack replaces recursion, so deep trees don't use up the call
// stack. Returns the number of notes written and throws when a write fails.
int MyDataProvider::ExportBranchToTXTFile(wxFFile& file, int parentId, const wxString& pathPrefix)
{
    TreeRows rows;
    ReadTreeRows(rows, false);
    wxSQLite3Statement text = m_db->PrepareStatement("SELECT note FROM notes3 WHERE id=?1");
    const wxString heading = _("* Note: ");

    struct Frame
    {
        uint32_t next;
        uint32_t end;
        wxString path;
    };
    // Each row is written at most once, so parent links that form a loop, such as 3 under 4 and 4
    // under 3, still let the walk end.
    std::vector<bool> visited(rows.id.size(), false);
    std::vector<Frame> stack;
    const auto first = rows.ChildrenOf(parentId);
    stack.push_back({first.first, first.second, pathPrefix});
    int count = 0;
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next >= top.end)
        {
            stack.pop_back();
            continue;
        }
        const uint32_t r = top.next++;
        if (visited[r])
            continue;
        visited[r] = true;
        // With an empty prefix a note "Work" and its child "Plan" get "/Work" and "/Work/Plan". It
        // is a copy, since the push_back below may move the frames and leave top dangling.
        const wxString path = top.path + "/" + rows.name[r];
        text.Bind(1, rows.id[r]);
        wxString note;
        {
            wxSQLite3ResultSet rs = text.ExecuteQuery();
            if (rs.NextRow())
                note = rs.GetAsString(0);
        }
        // The result set is gone by now; the statement must be reset before the next id can be
        // bound.
        text.Reset();
        const wxString block = heading + path + "\r\n\r\n" + ToCrLf(note) + "\r\n" + SeparatorLine() + "\r\n";
        if (!file.Write(block, wxConvUTF8))
            throw wxSQLite3Exception(0, wxString::Format("Can't write notes '%s' to file", path));
        ++count;
        const auto range = rows.ChildrenOf(rows.id[r]);
        if (range.first < range.second)
            stack.push_back({range.first, range.second, path});
    }
    return count;
}

// Returns the number of notes written. 0 stands alike for a closed store, an empty branch and a
// failure. An existing file at filePath is emptied when it is opened.
int MyDataProvider::ExportDBtoSingleTXTFile(const wxString& filePath, int parentId)
{
    if (!IsOpen())
        return 0;
    wxFFile file;
    {
        wxLogNull quiet;
        file.Open(filePath, "w");
    }
    if (!file.IsOpened())
    {
        wxLogError("Can't open file for export : %s", filePath);
        return 0;
    }
    try
    {
        const int count = ExportBranchToTXTFile(file, parentId, wxString());
        // A full disk may show only when the buffered rest is written.
        if (!file.Flush() || !file.Close())
            throw wxSQLite3Exception(0, wxString::Format("Can't write notes to file %s", filePath));
        return count;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogError("Export Database to single txt file fails.\n Error (%d): %s", e.GetErrorCode() & 0xFF,
                   e.GetMessage());
        return 0;
    }
}

// Goes on after a note or a folder fails: ok turns false while count keeps counting the notes that
// were written. A branch without notes creates no folder and returns the asked one with ok still
// true.
ExportResult MyDataProvider::ExportDBtoTXTFiles(const wxString& folder, int parentId)
{
    ExportResult result{folder, 0, true};
    if (!IsOpen() || folder.empty())
    {
        result.ok = false;
        return result;
    }
    try
    {
        TreeRows rows;
        ReadTreeRows(rows, false);
        wxSQLite3Statement text = m_db->PrepareStatement("SELECT note FROM notes3 WHERE id=?1");
        const auto first = rows.ChildrenOf(parentId);
        if (first.first >= first.second)
            return result;

        struct Frame
        {
            uint32_t next;
            uint32_t end;
            wxString folder;
        };
        std::vector<Frame> stack;
        std::vector<bool> visited(rows.id.size(), false);
        // Creates the folder of one level, named after the level's first note.
        auto openLevel = [&](const wxString& asked, std::pair<uint32_t, uint32_t> range)
        {
            // The suffix is the id of the level's first note: if "export" is taken and that id is
            // 7, the folder becomes "export_7".
            const wxString created =
                CreateUniqueFolder(asked, wxString(), wxString::Format("%d", rows.id[range.first]));
            if (created.empty())
            {
                result.ok = false;
                return false;
            }
            stack.push_back({range.first, range.second, created});
            return true;
        };
        if (!openLevel(folder, first))
            return result;
        // The folder really made, which may differ from the one asked for.
        result.folder = stack.back().folder;

        while (!stack.empty())
        {
            Frame& top = stack.back();
            if (top.next >= top.end)
            {
                stack.pop_back();
                continue;
            }
            const uint32_t r = top.next++;
            // Copied because openLevel may grow the stack and move the frame that top refers to.
            const wxString levelFolder = top.folder;
            if (visited[r])
                continue;
            visited[r] = true;
            const wxString idText = wxString::Format("%d", rows.id[r]);
            wxString name = rows.name[r];
            MakeValidFileName(name, "_", false);

            text.Bind(1, rows.id[r]);
            wxString note;
            {
                wxSQLite3ResultSet rs = text.ExecuteQuery();
                if (rs.NextRow())
                    note = rs.GetAsString(0);
            }
            text.Reset();
            // Siblings of the same name are kept apart by their ids: two notes "Plan" with ids 5
            // and 9 give "Plan.txt" and "Plan_9.txt".
            if (WriteNoteTextFile(levelFolder + wxFILE_SEP_PATH + name, idText, note))
                ++result.count;
            else
                result.ok = false;

            const auto range = rows.ChildrenOf(rows.id[r]);
            // When the folder can't be made, only the notes below this one are left out; its
            // siblings still follow.
            if (range.first < range.second)
                openLevel(levelFolder + wxFILE_SEP_PATH + FolderNameFor(name, idText), range);
        }
        return result;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogError("Export Database to set of txt files fails.\n Error (%d): %s", e.GetErrorCode() & 0xFF,
                   e.GetMessage());
        result.ok = false;
        return result;
    }
}
