// Text and Markdown files as notes: reading one file, or a folder tree as a
// branch of notes, with the images a Markdown file refers to in the
// "quillmark-images" folder beside it; and writing a note or a branch of
// notes back out as files. Nothing is read from outside what was chosen: a
// link or an image path that leads outside is refused. An import is all or
// nothing: a file or image that cannot be read, or is refused, is logged,
// listed in problems and fails the whole import.
#pragma once

#include "markdown/MarkdownExport.h"
#include "store/MarkdownImageMap.h"
#include "store/MyDataProvider.h"
#include "store/NoteType.h"

#include <map>
#include <vector>
#include <wx/string.h>

namespace NoteFiles
{
// "md" or "markdown", without regard to case.
bool IsMarkdownExtension(const wxString& extension);
// "txt", without regard to case.
bool IsTextExtension(const wxString& extension);
// A whole UTF-8 file: fails on a zero byte, an invalid sequence or more than
// 2 GiB. A byte-order mark stays in the text as U+FEFF.
bool ReadUtf8File(const wxString& path, wxString& text);
// The file's name without its extension, or the whole name when that is empty.
wxString NoteNameForFile(const wxString& path);

struct NoteFileImport
{
    bool ok = false;
    wxString name;
    wxString text;
    int type = ToStored(NoteType::PlainText);
    // The images to store with the note (MyDataProvider::AddNote).
    MarkdownImageMap images;
    std::vector<wxString> problems;
};
// One file as a note: Markdown by extension, any other file as text (its
// encoding detected). store, when given, supplies images that are already
// stored and need no file.
NoteFileImport ReadNoteFile(const wxString& path, MyDataProvider* store);

struct FolderImport
{
    // False when any folder, file or image could not be read or was refused;
    // then root has no children and imageFiles is empty.
    bool ok = false;
    // Named after the folder; its children sorted by name without regard to case.
    NoteBranchNode root;
    // Image file to image id, for MyDataProvider::AddBranch.
    std::map<wxString, wxString> imageFiles;
    std::vector<wxString> problems;
};
// The ".txt", ".md" and ".markdown" files of a folder and its sub-folders
// (folders as notes; links to folders are not followed).
FolderImport ReadFolder(const wxString& folder, MyDataProvider* store);

// The note's name with ".md" or ".txt", characters not allowed in a file name
// replaced by "_".
wxString ProposedFileName(const wxString& noteName, bool markdown);
// The current note to a chosen file, replacing it (the user confirmed): a
// Markdown note with its images, a plain note as UTF-8 with CR LF line ends.
bool SaveNoteToFile(const wxString& path, const wxString& text, bool markdown,
                    const MarkdownImages::ImageProvider& images);
// Image bytes from the store.
MarkdownImages::ImageProvider StoreImages(MyDataProvider& store);

struct BranchExport
{
    bool ok = false;
    // The file or folder written for the note.
    wxString path;
    int notes = 0;
    std::vector<wxString> problems;
};
// The note and its descendants into folder: a note without children as a
// file, one with children as a folder of its children (beside a file of its
// own text when it has any); ".md" with images for Markdown notes, ".txt"
// otherwise. noteId 0 writes every note below a folder named noteName.
// Existing files and folders are never replaced: a taken name gets "_" and
// the note id (then a number).
BranchExport ExportBranch(MyDataProvider& store, int noteId, const wxString& noteName, const wxString& folder,
                          const MarkdownImages::ImageProvider& images);
} // namespace NoteFiles
