// The note store: the only access path to a note database file.
#pragma once

#include "common/FileIdentity.h"
#include "store/DatabaseSchema.h"
#include "store/MarkdownImageMap.h"
#include "store/NoteType.h"
#include "store/NotesTreeItems.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>
#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

class SqlCipherDatabase;
class wxFFile;
class wxFile;

// Image id to the length of its stored bytes.
using UnusedImageMap = std::map<wxString, int64_t>;
constexpr size_t kMaxMarkdownImageBytes = 0x2000000;

// What the store needs of the Markdown layer, which sets it at start. Without
// a collector no image counts as unused; without a plain-text renderer the
// search matches the Markdown source; without a file loader image files are
// unreadable.
struct StoreMarkdownServices
{
    std::function<bool(const wxString& id)> isValidImageId;
    std::function<bool(const wxString& markdown, std::set<wxString>& ids)> collectImageIds;
    std::function<wxMemoryBuffer(const wxString& path)> loadImageFile;
    std::function<wxString(const wxString& markdown)> toPlainText;
};
void SetStoreMarkdownServices(const StoreMarkdownServices& services);
const StoreMarkdownServices& GetStoreMarkdownServices();
// Told (notes read, notes in all) now and then during a long read of note
// texts; false cancels the read.
using NoteReadProgress = std::function<bool(size_t done, size_t total)>;
// 32 characters, each 0-9 or a-f.
bool IsStorableImageId(const wxString& id);

struct NoteBranchNode
{
    wxString name;
    wxString text;
    std::vector<NoteBranchNode> children;
    int id = 0;
    int type = ToStored(NoteType::PlainText);
};

enum SaveNoteResult
{
    SaveNoteOk = 0,
    SaveNoteBusy = 1,
    SaveNoteChanged = 2,
    SaveNoteFailed = 3,
};

// The working file before and after a compaction, both with content hash.
struct DatabaseReplacement
{
    FileIdentity before;
    FileIdentity after;
};

struct ExportResult
{
    wxString folder;
    uint32_t count = 0;
    bool ok = false;
};

// Steps of a file replacement and its recovery; the test seam is asked
// before each one.
enum class ReplaceStep
{
    CopyMade, // compaction and password change: the first copy is written
    Prepared, // compaction and password change: the new file is checked
    CopyRollback,
    Close,
    Move,
    Reopen,
    Restore,
    RecoverOpen,
};

// Thrown when the database file was replaced or committed to by another writer.
class DatabaseChanged : public wxSQLite3Exception
{
public:
    DatabaseChanged();
};

// 0 opened, 1 not a database (wrong or missing password), 2 other failure.
enum OpenConnectionResult
{
    OpenConnectionOk = 0,
    OpenConnectionWrongKey = 1,
    OpenConnectionFailed = 2,
};

// A copy of the previous working file kept after a replacement failed half-way.
struct PendingRollback
{
    wxString rollbackPath;
    wxString key;
    FileIdentity priorIdentity;
    FileIdentity replacementIdentity;
    bool restoreNeeded = false;
    bool wasChanged = false;
    bool reported = false; // the user was told where the copy is
};

class MyDataProvider : public wxEvtHandler
{
public:
    MyDataProvider();
    ~MyDataProvider() override;
    MyDataProvider(const MyDataProvider&) = delete;
    MyDataProvider& operator=(const MyDataProvider&) = delete;

    int OpenDatabase(const wxString& path, const wxString& key, bool createIfMissing, bool quickCheck);
    int OpenConnection(const wxString& path, const wxString& key, bool createIfMissing, bool quickCheck);
    bool CloseConnection();
    // May throw wxSQLite3Exception.
    bool IsDatabaseChanged();

    bool IsOpen() const;
    const wxString& GetKey() const { return m_key; }
    const wxString& GetPath() const { return m_path; }
    size_t GetCommitCounter() const { return m_commitCounter; }
    const FileIdentity& GetOpenedIdentity() const { return m_identity; }
    bool HasPendingRollback() const { return static_cast<bool>(m_pendingRollback); }
    // Objects of the opened file that the program does not create (another
    // program's); they never run. Read at every successful open.
    const std::vector<SchemaObject>& GetForeignSchemaObjects() const { return m_foreignObjects; }

    // The open connection, or null.
    SqlCipherDatabase* GetConnection() { return m_db.get(); }

    // Reads.
    bool FillTree(NotesTreeSink& tree, int parentId, NotesTreeItem parentItem);
    // searchText is expected lower-cased when matchCase is off.
    // progress (optional) is asked now and then; false cancels the fill, which
    // then returns false with nothing below the root.
    bool FillTreeForSearch(NotesTreeSink& tree, const wxString& searchText, bool matchCase,
                           bool searchMarkdownAsPlainText, int parentId, NotesTreeItem parentItem,
                           const NoteReadProgress& progress = NoteReadProgress());
    // The ids of every note whose name or text contains searchText (the same
    // test as FillTreeForSearch), in one ordered read; false when the read
    // failed or progress cancelled it.
    bool FindMatchingNotes(const wxString& searchText, bool matchCase, bool searchMarkdownAsPlainText,
                           std::unordered_set<int>& matches,
                           const NoteReadProgress& progress = NoteReadProgress());
    bool GetNoteTreeOrder(std::vector<int>& ids);
    bool HasNoteWithName(const wxString& name);
    bool LoadNote(int noteId, wxString& text, int& pos, int64_t* type = nullptr);
    std::optional<int64_t> GetNoteCount();
    int CountNoteDescendants(int noteId);

    // Writes. folderpos 0 inserts first, -1 last, other values as given.
    int AddNote(int parentId, int folderpos, const wxString& name, const wxString& text, int type,
                const MarkdownImageMap& images = MarkdownImageMap());
    // imageFiles: image file path to the image id its bytes are stored under.
    bool AddBranch(int parentId, NoteBranchNode& root, const std::map<wxString, wxString>& imageFiles);
    int CopyItem(int noteId, int newParentId, int folderpos, const wxDateTime& time);
    bool DeleteNote(int noteId);
    bool SetNoteName(int noteId, const wxString& name);
    // For callers holding a guard; these three throw.
    bool SetNoteParent(int noteId, int newParentId);
    bool SetFolderPositions(const std::vector<std::pair<int, int>>& positions);
    bool SetFolderPos(int noteId, int folderpos);
    bool ResetFolderPosFromTreeToDataBase(NotesTreeSink& tree, NotesTreeItem parentItem, bool recursive);
    SaveNoteResult TrySaveNote(int noteId, const wxString& text, int pos, const wxDateTime& modified,
                               std::optional<int> type, bool quietWhenBusy,
                               const MarkdownImageMap& images = MarkdownImageMap());
    bool SaveNote(int noteId, const wxString& text, int pos, const wxDateTime& modified,
                  std::optional<int> type, const MarkdownImageMap& images = MarkdownImageMap());

    // Markdown images. StoreMarkdownImages throws and runs in the caller's
    // transaction.
    void StoreMarkdownImages(const MarkdownImageMap& images);
    // Bytes; an empty buffer when absent; no value when larger than limit.
    std::optional<wxMemoryBuffer> LoadImageWithinLimit(const wxString& id, size_t limit);
    wxMemoryBuffer LoadMarkdownImage(const wxString& id);
    bool FindUnusedImages(UnusedImageMap& unused);
    // 0 deleted, 1 the unused set changed (nothing deleted), 2 failed.
    int DeleteUnusedImages(const UnusedImageMap& expected);

    // The working file as a whole. expectedTarget of kind 1: the target must
    // not exist.
    bool BackupDatabase(const wxString& target, const FileIdentity* expectedTarget = nullptr,
                        FileIdentity* outIdentity = nullptr);
    // A copy of what the open connection reads, also when the file at the
    // path was replaced or removed since it was opened; encrypted as the
    // connection is.
    bool BackupConnection(const wxString& target, const FileIdentity* expectedTarget = nullptr);
    bool CompactDatabase(wxString* errorText = nullptr, DatabaseReplacement* replacement = nullptr);
    bool ReKey(const wxString& newKey);
    bool ReplaceDatabaseFile(const wxString& newFile, const wxString& newKey, const FileIdentity& expected,
                             FileIdentity* outIdentity = nullptr);
    bool RecoverConnection();
    wxString GetPendingRollbackFile() const;
    // The user has been told where the copy is: from now on it is removed
    // only after a question.
    void MarkPendingRollbackReported();
    // Test seam: returning false makes the replacement fail at that step.
    void SetReplaceStepHook(std::function<bool(ReplaceStep)> hook) { m_replaceStepHook = std::move(hook); }

    // Text export.
    int ExportDBtoSingleTXTFile(const wxString& filePath, int parentId);
    ExportResult ExportDBtoTXTFiles(const wxString& folder, int parentId);
    // Throws; returns the number of notes written below parentId.
    int ExportBranchToTXTFile(wxFFile& file, int parentId, const wxString& pathPrefix);

private:
    friend class TransactionGuard;

    struct TreeRows;
    struct RowSearch;
    // With a search, reads the note texts and marks the rows that match;
    // false when its progress cancelled the read.
    bool ReadTreeRows(TreeRows& rows, const RowSearch* search = nullptr);
    void InsertBranchNode(NoteBranchNode& node, int parentId, int folderpos);
    static wxString NoteTextForExport(wxSQLite3Statement& query, int noteId);
    void DeleteNoteSubtree(int noteId);
    void WriteChildPositions(NotesTreeSink& tree, NotesTreeItem parentItem, bool recursive);
    void RenumberChildrenFrom2(int parentId);
    bool CollectUnusedImages(UnusedImageMap& unused);
    bool PassReplaceStep(ReplaceStep step) const { return !m_replaceStepHook || m_replaceStepHook(step); }
    bool ExportCopyWithKey(const wxString& copy, const wxString& newKey, const wxString& exported);

    std::unique_ptr<PendingRollback> m_pendingRollback;
    std::unique_ptr<SqlCipherDatabase> m_db;
    wxString m_path;
    wxString m_key;
    FileIdentity m_identity;
    // The file as this provider last left it (after the open and after each
    // of its own transactions), with the header's change counter.
    FileIdentity m_written;
    int m_dataVersion = 0;
    bool m_changedLatch = false;
    size_t m_commitCounter = 0;
    std::vector<SchemaObject> m_foreignObjects;
    std::function<bool(ReplaceStep)> m_replaceStepHook;

    bool IsUnchangedSinceOpen();
    FileIdentity ReadWrittenIdentity();
};

bool IsDatabaseChangedSafe(MyDataProvider& provider);
bool CreateDatabaseFile(const wxString& path, FileIdentity* identity = nullptr);
void ValidateDatabase(wxSQLite3Database& db, bool quickCheck);
int InsertNoteRow(wxSQLite3Database& db, int pid, int folderpos, const wxString& name, const wxString& text,
                  int type);
// PRAGMA data_version of a connection.
int ReadDataVersion(wxSQLite3Database& db);

// Scoped write transaction that first proves the file unchanged since open.
class TransactionGuard
{
public:
    TransactionGuard(MyDataProvider& provider, bool joinOuter);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void Commit();
    // False for a guard that joined an outer transaction.
    bool OwnsTransaction() const { return m_db != nullptr; }

private:
    void Rollback();

    MyDataProvider* m_provider = nullptr;
    SqlCipherDatabase* m_db = nullptr;
    bool m_ready = false; // the file was proven unchanged when the transaction began
};

// The exception's message without the "<error text>[code]: " that wxSQLite3
// puts before it, so that SQLite's text appears once.
wxString StoreErrorMessage(const wxSQLite3Exception& e);
// "<sentence>\nError (%d): %s" with the primary result code, at error level.
void LogStoreError(const char* file, int line, const char* function, const wxString& sentence,
                   const wxSQLite3Exception& e);
#define QM_LOG_STORE_ERROR(sentence, e) LogStoreError(__FILE__, __LINE__, __func__, sentence, e)

// Text export helpers: names never overwrite anything.
bool WriteNoteTextFile(const wxString& basePath, const wxString& idText, const wxString& text);
wxString CreateUniqueFile(const wxString& basePath, const wxString& extension, const wxString& suffix,
                          wxFile& file);
wxString CreateUniqueFolder(const wxString& basePath, const wxString& extension, const wxString& suffix);
