// Writing notes back out as text and Markdown files.
#include "notes/NoteFiles.h"

#include "common/FileIdentity.h"
#include "common/begutils.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "store/MemoryNotesTree.h"

#include <memory>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace NoteFiles
{
namespace
{
// File names are kept well below the usual 255-byte limit, leaving room for
// a suffix and the extension.
constexpr size_t kMaxNameBytes = 200;

// Cuts by UTF-8 bytes but only between characters: after 199 bytes, a two-byte character would
// make 201 and is dropped whole, with everything behind it.
wxString LimitLength(const wxString& name)
{
    if (name.utf8_str().length() <= kMaxNameBytes)
        return name;
    wxString out;
    size_t bytes = 0;
    for (wxUniChar c : name)
    {
        bytes += wxString(c).utf8_str().length();
        if (bytes > kMaxNameBytes)
            break;
        out += c;
    }
    return out;
}

// A file name from a note name, never empty and never only dots.
wxString FileBaseName(const wxString& noteName, const wxString& idText)
{
    wxString name = noteName;
    MakeValidFileName(name, "_", false);
    name = LimitLength(name);
    // Also true for an empty name. Note 17 named ".." or with no name becomes "_17", as such names
    // would mean a folder or nothing at all.
    if (name.find_first_not_of('.') == wxString::npos)
        return "_" + idText;
    return name;
}

// A folder name: also without trailing dots and blanks, and never the name
// of an image folder.
wxString FolderBaseName(const wxString& noteName, const wxString& idText)
{
    wxString name = FileBaseName(noteName, idText);
    // Stripping can use up a name that FileBaseName accepts, such as one of blanks only, so
    // emptiness is tested again afterwards.
    while (!name.empty() && (name.Last() == '.' || name.Last() == ' '))
        name.RemoveLast();
    if (name.empty())
        return "_" + idText;
    // Compared without regard to case, as ReadFolderNotes does, so that a folder of notes is not
    // mistaken for one of images.
    if (name.IsSameAs(MarkdownImages::kImageFolderName, false))
        name << "_" << idText;
    return name;
}

// Writes one branch, depth first. Unlike an import it does not stop at a problem: Problem records
// it and clears result.ok, and the remaining siblings are still written.
struct BranchWriter
{
    MyDataProvider& store;
    const MarkdownImages::ImageProvider& images;
    BranchExport& result;

    void Problem(const wxString& message)
    {
        wxLogError("%s", message);
        result.problems.push_back(message);
        result.ok = false;
    }

    // A new file for the note's text; empty when it could not be written.
    wxString WriteFile(const wxString& folder, const wxString& name, const wxString& idText,
                       const wxString& text, bool markdown)
    {
        // The name is claimed by creating an empty file first, and the content is then written
        // over it. That is why ExportMarkdown is told to replace an existing target although the
        // export replaces no earlier file.
        wxFile reserved;
        const wxString path = CreateUniqueFile(folder + "/" + FileBaseName(name, idText),
                                               markdown ? ".md" : ".txt", idText, reserved);
        if (path.empty())
        {
            Problem(
                wxString::Format(_("Could not create a file for the note \"%s\" in \"%s\"."), name, folder));
            return wxString();
        }
        // Closed first because the writers below open the file again by its path.
        reserved.Close();
        const bool written =
            markdown
                ? MarkdownImages::ExportMarkdown(path, text, images, MarkdownImages::ExistingTarget::Replace)
                : WriteTextFile(path, NormalizeLineEndings(text), false);
        if (!written)
        {
            // Only the empty file reserved above goes.
            const FileIdentity left = GetFileIdentity(path);
            // A file that already has content is left in place, even though the write failed.
            if (left.kind == FileKind::Regular && left.size == 0)
                wxRemoveFile(path);
            Problem(wxString::Format(_("Could not write the file \"%s\"."), path));
            return wxString();
        }
        ++result.notes;
        return path;
    }

    // Returns the path that stands for the node: its folder when it has children, otherwise its
    // file, or empty when nothing was written.
    wxString Write(const MemoryNotesTree::Node& node, const wxString& folder)
    {
        const int id = node.data.m_noteId;
        const wxString idText = wxString::Format("%d", id);
        wxString text;
        int64_t type = ToStored(NoteType::PlainText);
        // Id 0 is the root above all notes and has no text to load.
        if (id > 0)
        {
            int pos = 0;
            // A note that cannot be loaded ends its whole subtree: no folder is made and its
            // children are not visited.
            if (!store.LoadNote(id, text, pos, &type))
            {
                Problem(wxString::Format(_("Could not load the note \"%s\"."), node.text));
                return wxString();
            }
        }
        wxString written;
        // A leaf gets a file even when its text is empty; a note with children gets one only for a
        // text of its own. So a parent without text leaves just a folder, and one with text leaves
        // a file and a folder side by side.
        if (id > 0 && (node.children.empty() || !text.empty()))
            written = WriteFile(folder, node.text, idText, text, IsMarkdownNoteType(type));
        if (node.children.empty())
            return written;
        const wxString sub =
            CreateUniqueFolder(folder + "/" + FolderBaseName(node.text, idText), wxString(), idText);
        if (sub.empty())
        {
            Problem(wxString::Format(_("Could not create a folder for the note \"%s\" in \"%s\"."), node.text,
                                     folder));
            return written;
        }
        // The paths returned for children are not needed; their failures reach the caller through
        // result.ok and problems.
        for (const MemoryNotesTree::Node* child : node.children)
            Write(*child, sub);
        return sub;
    }
};
} // namespace

wxString ProposedFileName(const wxString& noteName, bool markdown)
{
    wxString name = noteName + (markdown ? ".md" : ".txt");
    return MakeValidFileName(name, "_", false);
}

// Only the plain-text branch logs a failure here; for Markdown the result of ExportMarkdown is
// passed on as it is.
bool SaveNoteToFile(const wxString& path, const wxString& text, bool markdown,
                    const MarkdownImages::ImageProvider& images)
{
    if (markdown)
        return MarkdownImages::ExportMarkdown(path, text, images, MarkdownImages::ExistingTarget::Replace);
    if (WriteTextFile(path, text, false))
        return true;
    wxLogError(_("Could not write the file \"%s\"."), path);
    return false;
}

MarkdownImages::ImageProvider StoreImages(MyDataProvider& store)
{
    // The store is captured by reference, so it must outlive the returned provider.
    return [&store](const wxString& id) { return store.LoadMarkdownImage(id); };
}

BranchExport ExportBranch(MyDataProvider& store, int noteId, const wxString& noteName, const wxString& folder,
                          const MarkdownImages::ImageProvider& images)
{
    BranchExport result;
    // Starts as true because BranchWriter only ever clears it.
    result.ok = true;
    MemoryNotesTree shape;
    MemoryNotesTree::Node* root = shape.SetRoot(noteName, noteId);
    // Loads only the shape of the branch, ids and names, into memory; texts are read one by one as
    // Write reaches each note. A closed store or a failed fill returns without an entry in
    // problems.
    if (!store.IsOpen() || !store.FillTree(shape, noteId, NotesTreeItem(root)))
    {
        result.ok = false;
        return result;
    }
    BranchWriter writer{store, images, result};
    result.path = writer.Write(*root, folder);
    // An empty path means nothing stands for the top note, so the export counts as failed whatever
    // was recorded on the way.
    if (result.path.empty())
        result.ok = false;
    return result;
}
} // namespace NoteFiles
