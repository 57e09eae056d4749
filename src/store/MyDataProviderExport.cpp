// Export of notes as plain text: one file for all notes, or a folder tree
// with one file per note. Names come only from cleaned note names and never
// overwrite anything.
#include "store/MyDataProvider.h"
#include "store/MyDataProviderInternal.h"

#include "common/begutils.h"
#include "store/SqlCipherDatabase.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <sys/stat.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
// Upper bound on name attempts, so that a folder full of taken names ends.
const int kMaxUniqueNameAttempts = 100000;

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
    out.Replace("\r\n", "\n");
    out.Replace("\n", "\r\n");
    return out;
}

wxString UniqueName(const wxString& base, const wxString& extension, const wxString& suffix, int i)
{
    wxString name = base;
    if (i >= 1)
        name << "_" << suffix;
    if (i >= 2)
        name << "_" << i;
    return name + extension;
}

bool SomethingExists(const wxString& path)
{
    return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
}

// Tries the names in turn; a failure with nothing at the name ends the search.
template <typename Create>
wxString FirstFreeName(const wxString& base, const wxString& extension, const wxString& suffix, Create create)
{
    wxLogNull quiet;
    for (int i = 0; i < kMaxUniqueNameAttempts; ++i)
    {
        const wxString name = UniqueName(base, extension, suffix, i);
        if (create(name))
            return name;
        if (!SomethingExists(name))
            return wxString();
    }
    return wxString();
}

// The name of a note's sub-folder: trailing dots and blanks removed.
wxString FolderNameFor(const wxString& cleanedName, const wxString& idText)
{
    wxString name = cleanedName;
    while (!name.empty() && (name.Last() == '.' || name.Last() == ' '))
        name.RemoveLast();
    return name.empty() ? "_" + idText : name;
}
} // namespace

wxString CreateUniqueFile(const wxString& basePath, const wxString& extension, const wxString& suffix,
                          wxFile& file)
{
    // Create never overwrites and does not follow a link at the name.
    return FirstFreeName(basePath, extension, suffix,
                         [&file](const wxString& name) { return file.Create(name, false, wxS_DEFAULT); });
}

wxString CreateUniqueFolder(const wxString& basePath, const wxString& extension, const wxString& suffix)
{
    return FirstFreeName(basePath, extension, suffix,
                         [](const wxString& name) { return wxFileName::Mkdir(name, wxS_DIR_DEFAULT, 0); });
}

bool WriteNoteTextFile(const wxString& basePath, const wxString& idText, const wxString& text)
{
    wxFile file;
    const wxString path = CreateUniqueFile(basePath, ".txt", idText, file);
    if (path.empty())
        return false;
    if (file.GetKind() != wxFILE_KIND_DISK)
    {
        file.Close();
        return false;
    }
    wxLogNull quiet;
    const bool written = file.Write(ToCrLf(text), wxConvUTF8);
    const bool closed = file.Close();
    if (!written || !closed)
    {
        wxRemoveFile(path);
        return false;
    }
    return true;
}

wxString MyDataProvider::NoteTextForExport(wxSQLite3Statement& query, int noteId)
{
    query.Bind(1, noteId);
    wxString note;
    {
        wxSQLite3ResultSet rs = query.ExecuteQuery();
        if (rs.NextRow())
            note = rs.GetAsString(0);
    }
    query.Reset();
    return note;
}

int MyDataProvider::ExportBranchToTXTFile(wxFFile& file, int parentId, const wxString& pathPrefix)
{
    // The tree's shape is read at once; texts one by one, never all in memory.
    TreeRows rows;
    ReadTreeRows(rows);
    wxSQLite3Statement query = m_db->PrepareStatement("SELECT note FROM notes3 WHERE id=?1");
    const wxString heading = _("* Note: ");
    int count = 0;
    rows.Walk(parentId, pathPrefix,
              [&](uint32_t r, const wxString& parentPath)
              {
                  const wxString path = parentPath + "/" + rows.name[r];
                  const wxString block = heading + path + "\r\n\r\n" +
                                         ToCrLf(NoteTextForExport(query, rows.id[r])) + "\r\n" +
                                         SeparatorLine() + "\r\n";
                  if (!file.Write(block, wxConvUTF8))
                      throw wxSQLite3Exception(0, wxString::Format("Can't write notes '%s' to file", path));
                  ++count;
                  return path;
              });
    return count;
}

int MyDataProvider::ExportDBtoSingleTXTFile(const wxString& filePath, int parentId)
{
    if (!IsOpen())
        return 0;
    // Written into a file without a name in the target's folder where the
    // file system allows it (a kill leaves no note text behind), named only
    // once complete and renamed over the target, so that an interrupted
    // export leaves no truncated file under the chosen name.
    std::unique_ptr<ScopedTempFile> temp;
    int unnamedFd = -1;
    wxFFile file;
    // Missing or a regular file, never a folder or device.
    if (GetFileIdentity(filePath).kind != FileKind::Other)
    {
        const std::string folder = ToFsPath(wxFileName(filePath).GetPath());
        unnamedFd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamedFd >= 0)
        {
            const int writeFd = ::dup(unnamedFd);
            FILE* stream = writeFd >= 0 ? ::fdopen(writeFd, "w") : nullptr;
            if (stream)
                file.Attach(stream, filePath);
            else if (writeFd >= 0)
                ::close(writeFd);
        }
        else
        {
            temp = std::make_unique<ScopedTempFile>(filePath);
            if (temp->IsOk())
            {
                wxLogNull quiet;
                file.Open(temp->GetPath(), "w");
            }
        }
    }
    struct UnnamedFile
    {
        int fd;
        ~UnnamedFile()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } unnamed{unnamedFd};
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
        if (unnamed.fd >= 0)
        {
            temp = std::make_unique<ScopedTempFile>(filePath, unnamed.fd);
            if (!temp->IsOk())
                throw wxSQLite3Exception(0, wxString::Format("Can't write notes to file %s", filePath));
        }
        // The usual mode of a new file; a replaced one keeps its own.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(ToFsPath(temp->GetPath()).c_str(), 0666 & ~mask);
        if (!ReplaceFileIfUnchanged(temp->GetPath(), filePath))
            throw wxSQLite3Exception(0, wxString::Format("Can't write notes to file %s", filePath));
        return count;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogError("Export Database to single txt file fails.\n Error (%d): %s", e.GetErrorCode() & 0xFF,
                   StoreErrorMessage(e));
        return 0;
    }
}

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
        ReadTreeRows(rows);
        wxSQLite3Statement query = m_db->PrepareStatement("SELECT note FROM notes3 WHERE id=?1");
        // The folder of one level, named after the level's first note; empty
        // when it could not be made, and then the level is left out.
        auto levelFolder = [&](const wxString& asked, int levelParent)
        {
            const auto range = rows.ChildrenOf(levelParent);
            if (range.first >= range.second)
                return wxString();
            const wxString created =
                CreateUniqueFolder(asked, wxString(), wxString::Format("%d", rows.id[range.first]));
            if (created.empty())
                result.ok = false;
            return created;
        };
        if (rows.ChildrenOf(parentId).first >= rows.ChildrenOf(parentId).second)
            return result;
        const wxString top = levelFolder(folder, parentId);
        if (top.empty())
            return result;
        result.folder = top;

        rows.Walk(parentId, top,
                  [&](uint32_t r, const wxString& parentFolder)
                  {
                      if (parentFolder.empty())
                          return wxString();
                      const wxString idText = wxString::Format("%d", rows.id[r]);
                      wxString name = rows.name[r];
                      MakeValidFileName(name, "_", false);
                      if (WriteNoteTextFile(parentFolder + wxFILE_SEP_PATH + name, idText,
                                            NoteTextForExport(query, rows.id[r])))
                          ++result.count;
                      else
                          result.ok = false;
                      return levelFolder(parentFolder + wxFILE_SEP_PATH + FolderNameFor(name, idText),
                                         rows.id[r]);
                  });
        return result;
    }
    catch (const wxSQLite3Exception& e)
    {
        wxLogError("Export Database to set of txt files fails.\n Error (%d): %s", e.GetErrorCode() & 0xFF,
                   StoreErrorMessage(e));
        result.ok = false;
        return result;
    }
}
