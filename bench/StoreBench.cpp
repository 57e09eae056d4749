// Note store against bare SQLite on the same file, in the same run. Each
// benchmark's manual time is the store's; the counter "ratio" is the store's
// time divided by the bare baseline's.
#include "BenchSupport.h"

#include "store/MyDataProvider.h"
#include "store/SqlCipherDatabase.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/filefn.h>
#include <wx/init.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The benchmark files, made once per process in the run's temporary folder.
class BenchFiles
{
public:
    // The object is created on first use, and its files are made one by one when first asked for,
    // so a run filtered to one benchmark does not pay for the files of the others.
    static BenchFiles& Get()
    {
        static BenchFiles files;
        return files;
    }

    // 100,000 notes of 1 KB, 40 % Markdown, in a deep and wide tree.
    wxString TreeFile() { return BenchSupport::LargeTreeDatabase("tree.db", 100000); }
    wxString BigFile()
    {
        return Made(m_big, "big.db", [this](const wxString& p) { MakeBig(p); });
    }
    wxString SiblingsFile()
    {
        return Made(m_siblings, "siblings.db", [this](const wxString& p) { MakeSiblings(p); });
    }

    // MakeSiblings inserts the parent with this id written out in its SQL, and the bare statements
    // of the sibling benchmark also spell out pid 1. A change here has to be made in those places
    // too.
    static constexpr int kSiblingParent = 1;

private:
    BenchFiles() = default;

    // An empty path means the file is not made yet. The first call stores the path and runs make
    // on it; later calls return the stored path, so all benchmarks of one process share the file
    // and whatever was written to it.
    template <typename Make> wxString Made(wxString& path, const char* name, Make make)
    {
        if (path.empty())
        {
            path = BenchSupport::TempFolder() + "/" + name;
            make(path);
        }
        return path;
    }

    // Creates a file with the store's own schema and lets rows fill it inside one transaction, so
    // that thousands of inserts cost a single commit. A file that cannot be created ends the
    // program, as no benchmark could give a figure without it.
    static void Fill(const wxString& path, const std::function<void(wxSQLite3Database&)>& rows)
    {
        if (!CreateDatabaseFile(path))
            std::abort();
        SqlCipherDatabase db;
        db.OpenWithKey(path, wxString(), WXSQLITE_OPEN_READWRITE);
        db.ExecuteUpdate("begin transaction");
        // A new file already holds a note. Removing it leaves id 1 free for the parent in
        // MakeSiblings, while the notes of MakeBig get ids from 2 on, which the save benchmark
        // counts on.
        db.ExecuteUpdate("DELETE FROM notes3");
        rows(db);
        db.ExecuteUpdate("commit transaction");
        db.Close();
    }

    // The bind numbers follow ?1 to ?4 in InsertSql, so the two must change together. The reset at
    // the end makes the statement ready for new values; without it the next bind would be refused.
    static void Insert(wxSQLite3Statement& st, int pid, int folderpos, const wxString& name,
                       const wxString& text)
    {
        st.Bind(1, pid);
        st.Bind(2, folderpos);
        st.Bind(3, name);
        st.Bind(4, text);
        st.ExecuteUpdate();
        st.Reset();
    }

    static const char* InsertSql()
    {
        return "INSERT INTO notes3(pid, folderpos, name, note, created, modified, type) VALUES(?1, ?2, ?3, "
               "?4, "
               "datetime('now','localtime'), datetime('now','localtime'), 1)";
    }

    // About 200 MB: 2,000 notes of 100 KB.
    static void MakeBig(const wxString& path)
    {
        Fill(path,
             [](wxSQLite3Database& db)
             {
                 wxSQLite3Statement st = db.PrepareStatement(InsertSql());
                 // 102,400 characters of one byte each in UTF-8; 2,000 such notes come to
                 // 204,800,000 bytes, the 200 MB of the benchmark's name.
                 const wxString text(wxUniChar('x'), 100 * 1024);
                 for (int i = 1; i <= 2000; ++i)
                     Insert(st, 0, i, wxString::Format("Note %d", i), text);
             });
    }

    // 10,000 siblings below note 1.
    static void MakeSiblings(const wxString& path)
    {
        Fill(path,
             [](wxSQLite3Database& db)
             {
                 wxSQLite3Statement st = db.PrepareStatement(InsertSql());
                 // The parent gets its id explicitly, since the siblings refer to it by
                 // kSiblingParent. They take the positions 1 to 10,000 below it.
                 db.ExecuteUpdate("INSERT INTO notes3(id, pid, folderpos, name) VALUES(1, 0, 1, 'parent')");
                 for (int i = 1; i <= 10000; ++i)
                     Insert(st, kSiblingParent, i, wxString::Format("Sibling %d", i), "text");
             });
    }

    wxString m_big;
    wxString m_siblings;
};

// wxWidgets' base library, set up once for the benchmark program.
void InitWx()
{
    // A static object, so wxWidgets is set up on the first call and stays so until the program
    // ends; further calls from other benchmarks do nothing.
    static wxInitializer init;
}

// An in-memory tree with the cost of the real one's items: one allocation of
// item data and one of the node per note.
class BenchTree : public NotesTreeSink
{
public:
    // The links to parent and children are plain pointers and own nothing. The root belongs to
    // m_root, and every other node is deleted by Free.
    struct Node
    {
        wxString text;
        std::unique_ptr<NoteItemData> data;
        bool markdown = false;
        Node* parent = nullptr;
        std::vector<Node*> children;
    };
    // m_root alone would delete just the root node and leak everything below it, so the whole
    // branch goes through Free.
    ~BenchTree() override
    {
        if (m_root)
            Free(m_root.get());
    }

    NotesTreeItem AddRootItem(const wxString& text, int noteId) override
    {
        return NewNode(text, noteId, GetRootItemTime(), GetRootItemTime(), false);
    }
    // The position argument is ignored: a child goes to the end of its parent's list, so the order
    // in the tree is the order of the calls. The item's ID is the Node pointer itself, so parent
    // has to be a live item of this tree.
    NotesTreeItem InsertNoteItem(const wxString& text, int noteId, const wxDateTime& created,
                                 const wxDateTime& modified, NotesTreeItem parent, int,
                                 bool markdown) override
    {
        Node* up = static_cast<Node*>(parent.GetID());
        const NotesTreeItem item = NewNode(text, noteId, created, modified, markdown, up);
        up->children.push_back(static_cast<Node*>(item.GetID()));
        return item;
    }
    NoteItemData* GetNoteItemData(NotesTreeItem item) override
    {
        return static_cast<Node*>(item.GetID())->data.get();
    }
    std::vector<NotesTreeItem> GetChildItems(NotesTreeItem) override { return {}; }
    NotesTreeItem GetRootNoteItem() override { return NotesTreeItem(m_root.get()); }
    bool ItemHasChildren(NotesTreeItem item) override
    {
        return !static_cast<Node*>(item.GetID())->children.empty();
    }
    // As the real tree does: the item leaves its parent and is freed with
    // its branch.
    void Delete(NotesTreeItem item) override
    {
        Node* node = static_cast<Node*>(item.GetID());
        // The root has no parent and so no list to leave. For other nodes the entry must go before
        // Free, or the parent would keep a pointer to freed memory.
        if (node->parent)
        {
            std::vector<Node*>& siblings = node->parent->children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        }
        Free(node);
    }
    size_t Size() const { return m_count; }

private:
    // Makes one node and counts it. The lack of a parent is what marks the root; for a child the
    // caller still has to add the node to the parent's list, as InsertNoteItem does.
    NotesTreeItem NewNode(const wxString& text, int id, const wxDateTime& created, const wxDateTime& modified,
                          bool md, Node* parent = nullptr)
    {
        auto* node = new Node;
        node->text = text;
        node->data = std::make_unique<NoteItemData>(id, created, modified);
        node->markdown = md;
        node->parent = parent;
        if (!parent)
            m_root.reset(node);
        ++m_count;
        return NotesTreeItem(node);
    }
    // Walks the branch with a list of its own instead of recursion, so a deep tree cannot exhaust
    // the call stack. The children's pointers are copied to the list before their node is deleted,
    // since its vector dies with it.
    void Free(Node* node)
    {
        std::vector<Node*> pending{node};
        while (!pending.empty())
        {
            Node* next = pending.back();
            pending.pop_back();
            pending.insert(pending.end(), next->children.begin(), next->children.end());
            --m_count;
            // The root is owned by m_root, so it is released through it; a plain delete would
            // leave m_root to delete the same node a second time.
            if (next == m_root.get())
                m_root.reset();
            else
                delete next;
        }
    }

    std::unique_ptr<Node> m_root;
    // Counts the root as well: a full tree of 100,000 notes gives 100,001, the number the fill
    // benchmark checks for.
    size_t m_count = 0;
};

// Compares totals over all rounds, so the bare side must have run as many rounds as the state
// counts. With 0.5 s for the store and 0.25 s bare over 5 iterations, ratio is 2 and bare_ms is
// 50. A bare time of zero gives a ratio of 0 instead of a division by zero.
void ReportRatio(benchmark::State& state, double storeSeconds, double bareSeconds)
{
    state.counters["ratio"] = bareSeconds > 0 ? storeSeconds / bareSeconds : 0;
    state.counters["bare_ms"] = 1000.0 * bareSeconds / static_cast<double>(state.iterations());
}

void BM_FillTree100kVsBareOrderedRead(benchmark::State& state)
{
    InitWx();
    MyDataProvider store;
    if (store.OpenDatabase(BenchFiles::Get().TreeFile(), wxString(), false, false) != OpenConnectionOk)
        return state.SkipWithError("open failed");
    // The bare read uses the store's own connection, so both sides work with the same settings and
    // the same page cache.
    sqlite3* raw = store.GetConnection()->RawHandle();
    double storeTotal = 0;
    double bareTotal = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            raw, "SELECT id, pid, name, created, modified, type FROM notes3 ORDER BY pid, folderpos, id", -1,
            &st, nullptr);
        int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
        {
            // Every selected column is fetched, as a value or a length, and the sum is kept by
            // DoNotOptimize, so the compiler cannot drop the reads.
            sum += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1) + sqlite3_column_int(st, 5);
            sum += sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 3) + sqlite3_column_bytes(st, 4);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        bareTotal += Seconds(start);

        start = Clock::now();
        BenchTree tree;
        if (!store.FillTree(tree, 0, NotesTreeItem()) || tree.Size() != 100001)
            return state.SkipWithError("fill failed");
        // Taken while the tree still exists: building its items counts, but freeing them at the
        // end of the round does not.
        const double took = Seconds(start);
        storeTotal += took;
        state.SetIterationTime(took);
    }
    ReportRatio(state, storeTotal, bareTotal);
}
BENCHMARK(BM_FillTree100kVsBareOrderedRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveNoteIn200MBVsBareUpdate(benchmark::State& state)
{
    InitWx();
    MyDataProvider store;
    if (store.OpenDatabase(BenchFiles::Get().BigFile(), wxString(), false, false) != OpenConnectionOk)
        return state.SkipWithError("open failed");
    SqlCipherDatabase& db = *store.GetConnection();
    const wxString text(wxUniChar('y'), 1000);
    double storeTotal = 0;
    int rounds = 0;
    for (auto _ : state)
    {
        // Each side shrinks a 100 KB note of its own that nobody wrote
        // before (the first note of a new file was removed: ids from 2).
        const int storeId = 2 + 2 * rounds;
        // The 2,000 notes have the ids 2 to 2001. Round 0 takes note 2 for the store and leaves 3
        // to the bare side, round 39 takes 80 and leaves 81, so the odd neighbour must exist as
        // well.
        if (storeId + 1 > 2001)
            return state.SkipWithError("more rounds than notes");
        ++rounds;
        const Clock::time_point start = Clock::now();
        if (store.TrySaveNote(storeId, text, rounds, wxDateTime::Now(), std::nullopt, false) != SaveNoteOk)
            return state.SkipWithError("save failed");
        const double took = Seconds(start);
        storeTotal += took;
        state.SetIterationTime(took);
    }
    // The bare updates come after the store's: a write the store did not make
    // is a change on disk to it, and it refuses to write on.
    wxSQLite3Statement bare =
        db.PrepareStatement("UPDATE notes3 SET note=?1, pos=?2, modified=?3 WHERE id=?4");
    double bareTotal = 0;
    // Repeats the store's number of rounds, so that the two totals can be compared. i starts at 1,
    // which makes 1 + 2 * i the ids 3, 5 and so on, the ones the store's loop left out.
    for (int i = 1; i <= rounds; ++i)
    {
        const Clock::time_point start = Clock::now();
        db.ExecuteUpdate("begin immediate transaction");
        bare.Bind(1, text);
        bare.Bind(2, i);
        bare.Bind(3, "2024-01-01 00:00:00");
        bare.Bind(4, 1 + 2 * i);
        if (bare.ExecuteUpdate() != 1)
            return state.SkipWithError("no note updated");
        // A statement that has run must be reset before new values can be bound to it in the next
        // round.
        bare.Reset();
        db.ExecuteUpdate("commit transaction");
        bareTotal += Seconds(start);
    }
    ReportRatio(state, storeTotal, bareTotal);
}
BENCHMARK(BM_SaveNoteIn200MBVsBareUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_AddNoteFirstOf10kSiblingsVsBareShift(benchmark::State& state)
{
    InitWx();
    MyDataProvider store;
    if (store.OpenDatabase(BenchFiles::Get().SiblingsFile(), wxString(), false, false) != OpenConnectionOk)
        return state.SkipWithError("open failed");
    SqlCipherDatabase& db = *store.GetConnection();
    double storeTotal = 0;
    double bareTotal = 0;
    for (auto _ : state)
    {
        // Both run in a transaction that is rolled back, so every round
        // starts from the same 10,000 siblings.
        Clock::time_point start = Clock::now();
        db.ExecuteUpdate("begin immediate transaction");
        // Moves the siblings from positions 1 to 10,000 up to 2 to 10,001, which frees position 1
        // for the note inserted next.
        db.ExecuteUpdate("UPDATE notes3 SET folderpos=folderpos+1 WHERE pid=1");
        db.ExecuteUpdate(
            "INSERT INTO notes3(pid, folderpos, name, note, created, modified, type) VALUES(1, 1, "
            "'new', '', datetime('now','localtime'), datetime('now','localtime'), 1)");
        // The rollback counts as part of the bare time, as it does on the store's side. It also
        // leaves nothing changed on disk, which is why bare writes and store writes can take turns
        // here, unlike in the save benchmark.
        db.ExecuteUpdate("rollback transaction");
        bareTotal += Seconds(start);

        start = Clock::now();
        {
            // The guard is not committed, so the end of this block rolls the added note back. The
            // block closes before the time is taken, which puts the rollback into the figure.
            TransactionGuard guard(store, false);
            if (store.AddNote(BenchFiles::kSiblingParent, 0, "new", "", 1) < 0)
                return state.SkipWithError("add failed");
        }
        const double took = Seconds(start);
        storeTotal += took;
        state.SetIterationTime(took);
    }
    ReportRatio(state, storeTotal, bareTotal);
}
BENCHMARK(BM_AddNoteFirstOf10kSiblingsVsBareShift)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// A copy of the generated tree with `notes` notes, of its own for each run:
// the notes added here stay in it.
wxString AddNoteFile(int notes)
{
    // The running number keeps the names apart when the same size is asked for again, so one run
    // does not copy over a file with notes from another.
    static int copies = 0;
    const wxString copy = BenchSupport::TempFolder() + wxString::Format("/add-%d-%d.db", notes, ++copies);
    // The large tree is the one the fill benchmark counts, so adding notes to it directly would
    // break that check; hence the copy. The small file's name is fixed whatever notes says, so a
    // further size would need a name of its own.
    const wxString source =
        notes == 100000 ? BenchFiles::Get().TreeFile() : BenchSupport::LargeTreeDatabase("tree-1k.db", notes);
    if (!wxCopyFile(source, copy))
        std::abort();
    // On disk before the run: the first commit would write the whole copy back.
    const int fd = ::open(ToFsPath(copy).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    return copy;
}

// The main window's "Add a note": a transaction of its own around the
// store's add at the end of the top level, then the commit.
void BM_AddNoteVsBareInsert(benchmark::State& state)
{
    InitWx();
    MyDataProvider store;
    if (store.OpenDatabase(AddNoteFile(static_cast<int>(state.range(0))), wxString(), false, false) !=
        OpenConnectionOk)
        return state.SkipWithError("open failed");
    SqlCipherDatabase& db = *store.GetConnection();
    // One add before the timing: the bare side that follows finds the pages read, too.
    if (store.AddNote(0, -1, "warm", wxString(), 1) <= 0)
        return state.SkipWithError("add failed");
    double storeTotal = 0;
    int rounds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        {
            TransactionGuard guard(store, false);
            if (store.AddNote(0, -1, "new", wxString(), 1) <= 0)
                return state.SkipWithError("add failed");
            // The commit is inside the timed span, as the bare side's is, because writing to disk
            // is part of adding a note.
            guard.Commit();
        }
        const double took = Seconds(start);
        storeTotal += took;
        state.SetIterationTime(took);
        ++rounds;
    }
    // After the store's: it refuses to write on after a write it did not make.
    double bareTotal = 0;
    for (int i = 0; i < rounds; ++i)
    {
        const Clock::time_point start = Clock::now();
        db.ExecuteUpdate("begin immediate transaction");
        // Finds the end of the top level by the highest position plus one; COALESCE turns the NULL
        // of an empty level into 0, so a first note would get position 1.
        db.ExecuteUpdate("INSERT INTO notes3(pid, folderpos, name, note, created, modified, type) VALUES(0, "
                         "(SELECT COALESCE(MAX(folderpos), 0) + 1 FROM notes3 WHERE pid=0), 'new', '', "
                         "datetime('now','localtime'), datetime('now','localtime'), 1)");
        db.ExecuteUpdate("commit transaction");
        bareTotal += Seconds(start);
    }
    ReportRatio(state, storeTotal, bareTotal);
}
BENCHMARK(BM_AddNoteVsBareInsert)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The bare side reads the file in blocks of 64 KB and throws the data away, which is the least any
// hash of the whole content has to do. It goes first in each round, so the hash finds the file as
// that read left it in the system's cache.
void BM_FileHashVsRead(benchmark::State& state)
{
    InitWx();
    const wxString path = BenchFiles::Get().BigFile();
    const std::string fs = ToFsPath(path);
    double storeTotal = 0;
    double bareTotal = 0;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        const int fd = ::open(fs.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> block(65536);
        ssize_t n = 0;
        uint64_t read = 0;
        // read returns 0 at the end of the file and -1 on an error, and either ends the loop.
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            read += static_cast<uint64_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(read);
        bareTotal += Seconds(start);

        start = Clock::now();
        uint64_t hash = 0;
        if (!ComputeFileHash(path, hash))
            return state.SkipWithError("hash failed");
        benchmark::DoNotOptimize(hash);
        const double took = Seconds(start);
        storeTotal += took;
        state.SetIterationTime(took);
        bytes += read;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    ReportRatio(state, storeTotal, bareTotal);
}
BENCHMARK(BM_FileHashVsRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
