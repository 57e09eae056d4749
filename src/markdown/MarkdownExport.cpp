/*
 * Exports a note in an order that leaves the target untouched until the last step. ExportMarkdown
 * collects the image ids, resolves links, writes the text to a temporary file, then writes the
 * images and finally moves the temporary file onto the target. ExportRollback records each thing
 * created on the way, and its destructor removes them on any return before Commit. WriteImage and
 * EnsureFolder accept what already exists but register only what they made themselves.
 */
#include "markdown/MarkdownExport.h"

#include "common/FileIdentity.h"
#include "markdown/MarkdownImages.h"
#include "markdown/MarkdownSource.h"
#include "platform/PosixFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace MarkdownImages
{
namespace
{
// An existing image file equals bytes: a regular file, not a link, of the
// same length and content.
bool ExistingFileEquals(const std::string& path, const wxMemoryBuffer& bytes)
{
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // The length is compared before any content is read, which also bounds the buffer below by
    // kMaxPngBytes. An empty file never matches.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 &&
                static_cast<size_t>(st.st_size) <= kMaxPngBytes &&
                static_cast<size_t>(st.st_size) == bytes.GetDataLen();
    if (same)
    {
        std::vector<char> content(bytes.GetDataLen());
        size_t done = 0;
        // read may deliver less than asked or be interrupted by a signal. If the file ends early,
        // done stays short and the files count as different.
        while (done < content.size())
        {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        same = done == content.size() && std::memcmp(content.data(), bytes.GetData(), done) == 0;
    }
    ::close(fd);
    return same;
}

// What one export created, undone unless it was committed.
class ExportRollback
{
public:
    ExportRollback() = default;
    // A copy would close the same descriptors and remove the same files a second time.
    ExportRollback(const ExportRollback&) = delete;
    ExportRollback& operator=(const ExportRollback&) = delete;

    // Images go before the folder, because rmdir removes only an empty directory; a folder that
    // holds anything else stays. The descriptors are closed after a commit as well.
    ~ExportRollback()
    {
        for (const CreatedImage& image : m_images)
        {
            // Only the file this export made goes, even if another took its name.
            struct stat held
            {
            }, now{};
            // The name is compared with the open descriptor by device and inode. Holding the
            // descriptor keeps the inode from being reused, so a match means the same file.
            if (!m_committed && ::fstat(image.fd, &held) == 0 && ::lstat(image.path.c_str(), &now) == 0 &&
                held.st_dev == now.st_dev && held.st_ino == now.st_ino && ::unlink(image.path.c_str()) != 0)
                wxLogError(_("Could not remove an incomplete Markdown image export.") + " (%d)", errno);
            ::close(image.fd);
        }
        if (m_tempFd >= 0)
            ::close(m_tempFd);
        if (!m_committed && !m_tempPath.empty())
            ::unlink(m_tempPath.c_str());
        if (!m_committed && m_folderCreated)
            ::rmdir(m_folder.c_str());
    }

    void Commit() { m_committed = true; }
    void AddImage(const std::string& path, int fd) { m_images.push_back({path, fd}); }
    void SetTemp(const std::string& path, int fd)
    {
        m_tempPath = path;
        m_tempFd = fd;
    }
    // After the move the temporary name belongs to the target.
    void ForgetTempName() { m_tempPath.clear(); }
    void SetCreatedFolder(const std::string& folder)
    {
        m_folder = folder;
        m_folderCreated = true;
    }

private:
    struct CreatedImage
    {
        std::string path;
        int fd;
    };
    std::vector<CreatedImage> m_images;
    std::string m_tempPath;
    int m_tempFd = -1;
    std::string m_folder;
    bool m_folderCreated = false;
    bool m_committed = false;
};

bool WriteImage(const std::string& path, const wxMemoryBuffer& bytes, ExportRollback& rollback)
{
    // Data without a readable PNG size is refused before a file is created.
    if (GetPngSize(bytes) == wxSize(0, 0))
        return false;
    // O_EXCL creates only a new file, so an image already there is never overwritten; it is
    // compared instead.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST && ExistingFileEquals(path, bytes);
    // Registered before writing, so that a half-written image is removed too.
    rollback.AddImage(path, fd);
    return PosixFiles::WriteAll(fd, static_cast<const char*>(bytes.GetData()), bytes.GetDataLen()) &&
           ::fsync(fd) == 0;
}

bool EnsureFolder(const std::string& folder, ExportRollback& rollback)
{
    // Creating first and asking afterwards tells whether this export made the folder, and only
    // then may the rollback remove it. stat follows links, so a link to a directory is accepted.
    if (::mkdir(folder.c_str(), 0777) == 0)
    {
        rollback.SetCreatedFolder(folder);
        return true;
    }
    struct stat st
    {
    };
    return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

bool ExportMarkdown(const wxString& target, const wxString& text, const ImageProvider& images,
                    ExistingTarget existing)
{
    std::set<wxString> ids;
    if (!CollectImageIds(text, ids))
    {
        wxLogError(_("Could not check Markdown images."));
        return false;
    }
    // A link at the target is written through, like every text file we write.
    const std::string targetFs = PosixFiles::ResolveLinks(ToFsPath(target));
    // The temporary file and the image folder are placed by the resolved path, so they lie beside
    // the real file and not beside a link to it.
    const wxString resolved(targetFs.c_str(), *wxConvFileName);
    ExportRollback rollback;
    auto fileFailed = [&target]
    {
        wxLogError(_("Could not save Markdown file: %s"), target);
        return false;
    };

    struct stat present
    {
    };
    // An early refusal saves the work; lstat also counts a dangling link as existing. The move at
    // the end is told to keep an existing file as well, for one that appears in the meantime.
    if (existing == ExistingTarget::Keep && ::lstat(targetFs.c_str(), &present) == 0)
    {
        wxLogError(_("The file \"%s\" already exists; it was not replaced."), target);
        return false;
    }

    ScopedTempFile tempFile(resolved);
    if (!tempFile.IsOk())
        return fileFailed();
    const std::string temp = ToFsPath(tempFile.GetPath());
    const int tempFd = ::open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (tempFd < 0)
        return fileFailed();
    rollback.SetTemp(temp, tempFd);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The umask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(tempFd, 0666 & ~mask) != 0 || !PosixFiles::WriteAll(tempFd, utf8.data(), utf8.length()))
        return fileFailed();

    if (!ids.empty())
    {
        const wxString folder = GetImageFolder(resolved);
        const bool folderOk = EnsureFolder(ToFsPath(folder), rollback);
        // A failed folder is reported from inside the loop, so that the message names the first
        // image that could not be saved.
        for (const wxString& id : ids)
        {
            const wxString path = folder + "/" + id + ".png";
            if (!folderOk || !WriteImage(ToFsPath(path), images ? images(id) : wxMemoryBuffer(), rollback))
            {
                wxLogError(_("Could not save Markdown image: %s"), path);
                return false;
            }
        }
        // All images share one folder, so syncing the parent of any one of them covers their
        // names.
        PosixFiles::SyncParentFolder(ToFsPath(folder + "/" + *ids.begin() + ".png"));
    }

    // The move comes after the images, so the target never refers to images that are not written
    // yet.
    if (!PosixFiles::DurableRename(tempFd, temp, targetFs, existing == ExistingTarget::Keep))
    {
        if (errno != EEXIST)
            return fileFailed();
        wxLogError(_("The file \"%s\" already exists; it was not replaced."), target);
        return false;
    }
    // The temporary name no longer exists after the move, so the rollback must not unlink it.
    rollback.ForgetTempName();
    rollback.Commit();
    return true;
}
} // namespace MarkdownImages
