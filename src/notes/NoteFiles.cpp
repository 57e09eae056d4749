// Reading text and Markdown files into notes.
#include "notes/NoteFiles.h"

#include "common/FileIdentity.h"
#include "common/begutils.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <set>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace NoteFiles
{
namespace
{
// Two images count as the same when both length and hash agree, so the import can compare an image
// with earlier ones without keeping their bytes.
struct ImageSignature
{
    size_t size = 0;
    uint64_t hash = 0;
    bool operator==(const ImageSignature&) const = default;
};

ImageSignature SignatureOf(const wxMemoryBuffer& bytes)
{
    return ImageSignature{bytes.GetDataLen(), Fnv1a64(bytes.GetData(), bytes.GetDataLen())};
}

// Resolves links and ".." so that ImportContext::Inside can compare plain path prefixes. With a
// null buffer realpath allocates the result, which is why it is freed here. A path that does not
// exist, or a dangling link, gives none.
std::optional<std::string> RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

// A name that is not valid in the file-name encoding comes out empty; ReadFolderNotes tests for
// that and reports the file as unreadable.
wxString FromFsPath(const std::string& path)
{
    return wxString(path.c_str(), *wxConvFileName);
}

// State of one import.
struct ImportContext
{
    std::string root; // real path of what was chosen; nothing is read outside it
    MyDataProvider* store = nullptr;
    bool keepBytes = false; // a single file: images as bytes, not as files
    // Real path of an image file to its id, filled when keepBytes is false; otherwise the bytes go
    // into images under the same id.
    std::map<wxString, wxString> imageFiles;
    MarkdownImageMap images;
    std::map<std::string, wxString> idOfFile; // real path of an image file to the id it got
    std::map<wxString, ImageSignature> taken; // ids given to image files so far
    // Answers already had from the store, including "not held", so each id is loaded from it at
    // most once per import.
    std::map<wxString, std::optional<ImageSignature>> storedImages;
    std::vector<wxString> problems;

    void Report(const wxString& message)
    {
        wxLogError("%s", message);
        problems.push_back(message);
    }

    // Expects a path that RealPath has resolved. The character after the prefix must be a slash:
    // with root "/a/b", "/a/b/c" is inside but "/a/bc" is not. Root "/" needs its own case because
    // the character after it is never a slash.
    bool Inside(const std::string& real) const
    {
        return root == "/" || real == root ||
               (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                real[root.size()] == '/');
    }

    // The signature of the stored image with this id; none when the store
    // does not hold it.
    const std::optional<ImageSignature>& Stored(const wxString& id)
    {
        auto it = storedImages.find(id);
        if (it == storedImages.end())
        {
            // Stays empty without a store or when the store returns no bytes, and that result is
            // remembered as well.
            std::optional<ImageSignature> signature;
            if (store)
                if (const wxMemoryBuffer bytes = store->LoadMarkdownImage(id); bytes.GetDataLen() > 0)
                    signature = SignatureOf(bytes);
            it = storedImages.emplace(id, signature).first;
        }
        // The reference stays valid while later ids are added, because inserting into a std::map
        // does not move its elements.
        return it->second;
    }
};

// Points every reference to the stored image oldId at newId.
bool RewriteImageId(wxString& text, const wxString& oldId, const wxString& newId)
{
    // The sources as written: the reference path after any number of "./".
    std::map<wxString, wxString> sourceToId;
    const wxString path = MarkdownImages::MakeImagePath(oldId);
    for (size_t at = text.find(path); at != wxString::npos; at = text.find(path, at + 1))
    {
        // Steps back over each "./" so that the key is the source exactly as written: for "././"
        // and the path, begin moves back four characters. The same spelling found twice gives one
        // key.
        size_t begin = at;
        while (begin >= 2 && text.compare(begin - 2, 2, "./") == 0)
            begin -= 2;
        sourceToId[text.Mid(begin, at + path.length() - begin)] = newId;
    }
    const std::vector<MarkdownHtml::ImageReferenceEdit> edits =
        MarkdownHtml::CollectImageReferenceEdits(text, sourceToId);
    if (edits.empty())
        return false;
    // The edits count in UTF-8 bytes, not in wxString characters, so the text is spliced in its
    // UTF-8 form and converted back afterwards.
    const wxScopedCharBuffer source = text.utf8_str();
    std::string out;
    size_t done = 0;
    for (const MarkdownHtml::ImageReferenceEdit& edit : edits)
    {
        // Copies the untouched bytes between two edits. This relies on the edits being in
        // ascending order without overlap; otherwise the unsigned difference would wrap around.
        out.append(source.data() + done, edit.begin - done);
        out += edit.replacement.utf8_string();
        done = edit.end;
    }
    out.append(source.data() + done, source.length() - done);
    const wxString result = wxString::FromUTF8(out);
    // The result is parsed again before it is accepted. If the old id is still referenced, text
    // keeps its former content and the caller fails the import, since the note would otherwise
    // show the wrong image.
    std::set<wxString> ids;
    if (!MarkdownImages::CollectImageIds(result, ids) || ids.count(oldId))
        return false;
    text = result;
    return true;
}

// One image reference of a Markdown file: the file beside it, or the stored
// image when there is no file. An image file whose id the store or this
// import already holds with other bytes gets a new id in the text. False
// (reported) when the image is missing, unreadable or lies outside.
bool AddImage(ImportContext& ctx, const wxString& file, wxString& text, const wxString& id)
{
    const wxString candidate = MarkdownImages::GetImageFolder(file) + "/" + id + ".png";
    const std::string fs = ToFsPath(candidate);
    auto unreadable = [&]
    {
        ctx.Report(wxString::Format(_("Could not read Markdown image: %s"), candidate));
        return false;
    };
    struct stat st
    {
    };
    // lstat does not follow links, so a dangling link counts as present and is refused below
    // instead of falling back to the stored image.
    if (::lstat(fs.c_str(), &st) != 0)
    {
        // Only a file that is really absent may be replaced by the stored image. Other errors,
        // such as a denied permission, fail even when the store holds the id.
        if ((errno != ENOENT && errno != ENOTDIR) || !ctx.Stored(id))
            return unreadable();
        return true;
    }
    const std::optional<std::string> real = RealPath(fs);
    if (!real || !ctx.Inside(*real))
    {
        ctx.Report(wxString::Format(
            _("The Markdown image \"%s\" lies outside the imported files; it was not read."), candidate));
        return false;
    }
    wxString finalId = id;
    // The same file reached from several notes, or through a link, keeps the id it got the first
    // time; it is neither read nor stored again, but this text may still need the new id.
    if (const auto seen = ctx.idOfFile.find(*real); seen != ctx.idOfFile.end())
        finalId = seen->second;
    else
    {
        // Only a regular file: a pipe or device would block or never end.
        if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return unreadable();
        // Reads the resolved path, the one that was checked against the root, not the candidate
        // that may be a link.
        const wxMemoryBuffer bytes = MarkdownImages::LoadImageFile(FromFsPath(*real));
        if (bytes.GetDataLen() == 0)
            return unreadable();
        const ImageSignature signature = SignatureOf(bytes);
        const auto taken = ctx.taken.find(id);
        const std::optional<ImageSignature>& stored = ctx.Stored(id);
        // Ids given out in this import take precedence over the store. Example: folders a and b
        // both hold an image X with different bytes, and the store has none. The first one read
        // keeps X; for the second, the signature in taken differs, so it gets a new id.
        const bool clash =
            taken != ctx.taken.end() ? !(taken->second == signature) : stored && !(*stored == signature);
        if (clash)
            finalId = MarkdownImages::NewImageId();
        if (finalId.empty())
            return unreadable();
        ctx.idOfFile[*real] = finalId;
        // Must be worked out before the next line enters finalId in taken, or every image would
        // look known and none would be handed over. An image is known when this import has already
        // delivered the id or the store holds it with equal bytes; after a clash the stored entry
        // belongs to the old id and does not count.
        const bool known = ctx.taken.count(finalId) > 0 || (!clash && stored);
        ctx.taken[finalId] = signature;
        if (!known)
        {
            if (ctx.keepBytes)
                ctx.images[finalId] = bytes;
            else
                ctx.imageFiles[FromFsPath(*real)] = finalId;
        }
    }
    // Done for a file seen before too, because each note has its own text to correct.
    if (finalId != id && !RewriteImageId(text, id, finalId))
        return unreadable();
    return true;
}

// Fills text with the note, its image ids already adjusted. The first problem ends the work and is
// reported once, here or in AddImage.
bool ReadMarkdownNote(ImportContext& ctx, const wxString& file, wxString& text)
{
    if (!ReadUtf8File(file, text))
    {
        ctx.Report(wxString::Format(_("Could not read Markdown file: %s"), file));
        return false;
    }
    // ReadUtf8File leaves a byte-order mark in place; it is dropped here so that it does not
    // become the first character of the note.
    if (text.StartsWith(wxString(wxUniChar(0xFEFF))))
        text.erase(0, 1);
    text = NormalizeLineEndings(text);
    std::set<wxString> ids;
    if (!MarkdownImages::CollectImageIds(text, ids))
    {
        ctx.Report(wxString::Format(_("Could not check Markdown images in file: %s"), file));
        return false;
    }
    // The ids were collected beforehand, so AddImage may rewrite text during the loop without
    // disturbing it.
    for (const wxString& id : ids)
        if (!AddImage(ctx, file, text, id))
            return false;
    return true;
}

// Compares lower-cased names by the collation rules of the locale; names equal in that order, such
// as "Note" and "note", are then ordered by their exact characters.
bool LessByName(const NoteBranchNode& a, const NoteBranchNode& b)
{
    wxString la = a.name, lb = b.name;
    MakeLowerCase(la);
    MakeLowerCase(lb);
    const int order = std::wcscoll(la.wc_str(), lb.wc_str());
    return order != 0 ? order < 0 : a.name.Cmp(b.name) < 0;
}

// Fills node with one folder level and calls itself for each sub-folder. The first failure returns
// false through all levels, leaving a partly filled tree that ReadFolder clears.
bool ReadFolderNotes(ImportContext& ctx, const wxString& folder, NoteBranchNode& node)
{
    const std::string folderFs = ToFsPath(folder);
    DIR* dir = ::opendir(folderFs.c_str());
    if (!dir)
    {
        ctx.Report(wxString::Format(_("Could not list files in the folder \"%s\"."), folder));
        return false;
    }
    // All names are gathered and the folder closed before any is processed, so the recursion does
    // not hold one open handle per level.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be zero before each call.
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0)
    {
        ctx.Report(wxString::Format(_("Could not list files in the folder \"%s\"."), folder));
        return false;
    }

    for (const std::string& name : names)
    {
        const wxString wname = FromFsPath(name);
        const wxString path = folder + "/" + wname;
        const std::string fs = folderFs + "/" + name;
        auto unreadable = [&]
        {
            ctx.Report(wxString::Format(_("Could not read the file \"%s\"."),
                                        wname.empty() ? FromFsPath(folderFs) + "/?" : path));
            return false;
        };
        struct stat st
        {
        };
        // lstat again, so that a link to a folder is not taken for a folder; this also keeps a
        // link to a parent from causing endless recursion.
        if (wname.empty() || ::lstat(fs.c_str(), &st) != 0)
            return unreadable();
        if (S_ISDIR(st.st_mode))
        {
            NoteBranchNode child;
            child.name = wname;
            if (!ReadFolderNotes(ctx, path, child))
                return false;
            // An image folder with nothing importable in it leaves no note.
            if (child.children.empty() && wname.IsSameAs(MarkdownImages::kImageFolderName, false))
                continue;
            node.children.push_back(std::move(child));
            continue;
        }
        const wxString extension = wxFileName(wname).GetExt();
        const bool markdown = IsMarkdownExtension(extension);
        // Tested before links are resolved: a link with another extension is skipped, even if it
        // is broken or leads outside.
        if (!markdown && !IsTextExtension(extension))
            continue;
        if (S_ISLNK(st.st_mode))
        {
            const std::optional<std::string> real = RealPath(fs);
            if (!real)
                return unreadable();
            if (!ctx.Inside(*real))
            {
                ctx.Report(wxString::Format(
                    _("The file \"%s\" lies outside the chosen folder; it was not read."), path));
                return false;
            }
            // Replaces the data of the link by that of its target, so the next test also skips a
            // link named like a note that leads to a folder inside the root.
            if (::stat(real->c_str(), &st) != 0)
                return unreadable();
        }
        if (!S_ISREG(st.st_mode))
            continue;
        NoteBranchNode child;
        child.name = NoteNameForFile(wname);
        if (markdown)
        {
            child.type = ToStored(NoteType::Markdown);
            // Passes the path of the link, not of its target, so images are looked for beside the
            // link.
            if (!ReadMarkdownNote(ctx, path, child.text))
                return false;
        }
        else if (!ReadTextFile(path, child.text, true))
            return unreadable();
        node.children.push_back(std::move(child));
    }
    // Two files such as "a.txt" and "a.md" both give the name "a"; the stable sort leaves such
    // equals in the order in which the folder listed them.
    std::stable_sort(node.children.begin(), node.children.end(), LessByName);
    return true;
}

// The real path of a folder, or none (reported).
std::optional<std::string> ChosenRoot(ImportContext& ctx, const wxString& folder)
{
    const std::optional<std::string> real = RealPath(ToFsPath(folder));
    if (!real)
        ctx.Report(wxString::Format(_("Could not list files in the folder \"%s\"."), folder));
    return real;
}
} // namespace

bool IsMarkdownExtension(const wxString& extension)
{
    return extension.IsSameAs("md", false) || extension.IsSameAs("markdown", false);
}

bool IsTextExtension(const wxString& extension)
{
    return extension.IsSameAs("txt", false);
}

bool ReadUtf8File(const wxString& path, wxString& text)
{
    text.clear();
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    char block[4096];
    bool ok = true;
    for (;;)
    {
        // A read interrupted by a signal is simply repeated; zero bytes mean the end of the file.
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(INT_MAX))
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    // An empty file is valid and has to be accepted here, because an empty result of the
    // conversion below is taken as the sign of invalid UTF-8.
    if (bytes.empty())
        return true;
    if (bytes.find('\0') != std::string::npos)
        return false;
    text = wxString::FromUTF8(bytes.data(), bytes.size());
    return !text.empty();
}

wxString NoteNameForFile(const wxString& path)
{
    const wxFileName name(path);
    return name.GetName().empty() ? name.GetFullName() : name.GetName();
}

NoteFileImport ReadNoteFile(const wxString& chosenPath, MyDataProvider* store)
{
    wxFileName absolute(chosenPath);
    // A bare file name would have no folder part to use as the root for its images.
    absolute.MakeAbsolute();
    const wxString path = absolute.GetFullPath();
    NoteFileImport result;
    ImportContext ctx;
    ctx.store = store;
    ctx.keepBytes = true;
    result.name = NoteNameForFile(path);
    struct stat st
    {
    };
    // stat follows links, so the chosen file may itself be a link leading anywhere; Inside is only
    // asked about its images.
    if (::stat(ToFsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        ctx.Report(wxString::Format(_("Could not read the file \"%s\"."), path));
    else if (IsMarkdownExtension(wxFileName(path).GetExt()))
    {
        result.type = ToStored(NoteType::Markdown);
        // Its images must lie in the folder of the chosen file.
        const std::optional<std::string> root = ChosenRoot(ctx, absolute.GetPath());
        if (root)
        {
            ctx.root = *root;
            result.ok = ReadMarkdownNote(ctx, path, result.text);
        }
        if (result.ok)
            result.images = std::move(ctx.images);
    }
    else
    {
        result.ok = ReadTextFile(path, result.text, true);
        if (!result.ok)
            ctx.Report(wxString::Format(_("Could not read the file \"%s\"."), path));
    }
    result.problems = std::move(ctx.problems);
    return result;
}

FolderImport ReadFolder(const wxString& folder, MyDataProvider* store)
{
    FolderImport result;
    ImportContext ctx;
    ctx.store = store;
    wxString chosen = folder;
    // "/home/x//" becomes "/home/x" and gives the name "x". A lone "/" is kept; nothing follows
    // its last slash, so the root note is named "/".
    while (chosen.length() > 1 && chosen.EndsWith("/"))
        chosen.RemoveLast();
    const wxString last = chosen.AfterLast('/');
    result.root.name = last.empty() ? chosen : last;
    if (const std::optional<std::string> root = ChosenRoot(ctx, chosen))
    {
        ctx.root = *root;
        result.ok = ReadFolderNotes(ctx, chosen, result.root);
    }
    if (!result.ok)
        result.root.children.clear();
    else
        result.imageFiles = std::move(ctx.imageFiles);
    result.problems = std::move(ctx.problems);
    return result;
}
} // namespace NoteFiles
