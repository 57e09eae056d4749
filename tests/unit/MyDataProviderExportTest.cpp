/*
 * Checks the text export of a note store against real files in temporary folders: one file for
 * many notes, a folder tree with a text file per note, and the helpers that find a free name. The
 * tests fill a Store, call the provider and compare bytes on disk or a sorted listing with the
 * expected result. The single-file export returns a count, with 0 also standing for failure, while
 * the tree export returns ok, count and folder. One test forks, so that a size limit or fatal
 * signal hits a child process and not the test runner.
 */
#include "StoreTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

using StoreTest::Store;
using TestSupport::ReadBinary;

namespace
{
// Rebuilds the separator line independently of the exporter: 31 pairs give 62 characters, "-="
// makes 64, and two such halves give the 128 that the single-file test checks.
std::string Separator()
{
    std::string half;
    for (int i = 0; i < 31; ++i)
        half += "=-";
    return half + "-=" + half + "-=";
}

// Every file and folder below root, relative to it, sorted.
std::vector<std::string> Listing(const wxString& root)
{
    struct Collect : wxDirTraverser
    {
        Collect(const wxString& r, std::vector<std::string>& o) : root(r), out(o) {}
        wxDirTraverseResult OnFile(const wxString& name) override { return Add(name); }
        wxDirTraverseResult OnDir(const wxString& name) override { return Add(name); }
        wxDirTraverseResult Add(const wxString& name)
        {
            // Cuts off the root and the slash after it, so root must come without a trailing
            // slash: with root "/t/a", "/t/a/export/Top.txt" becomes "export/Top.txt".
            out.push_back(std::string(name.Mid(root.length() + 1).utf8_str()));
            return wxDIR_CONTINUE;
        }
        wxString root;
        std::vector<std::string>& out;
    };
    std::vector<std::string> out;
    Collect collect(root, out);
    // Hidden entries are needed because a note with an empty name is exported as ".txt", and a
    // leftover dot file should show up as well.
    wxDir(root).Traverse(collect, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(MyDataProviderExport, EmptyDatabaseWritesNothing)
{
    Store s(true, true);
    const wxString folder = s.dir.File("export");
    const ExportResult result = s.provider.ExportDBtoTXTFiles(folder, 0);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.count, 0u);
    EXPECT_EQ(result.folder, folder);
    EXPECT_FALSE(wxFileName::DirExists(folder));

    const wxString file = s.dir.File("all.txt");
    // Zero is also the failure value, so the existence of the empty file is what proves success
    // here. The folder export above behaves differently and creates nothing.
    EXPECT_EQ(s.provider.ExportDBtoSingleTXTFile(file, 0), 0);
    EXPECT_TRUE(wxFileName::FileExists(file));
    EXPECT_EQ(ReadBinary(file), "");
}

TEST(MyDataProviderExport, SingleFileHoldsEveryNoteWithItsPathInCrLf)
{
    Store s(true, true);
    // One text has a bare LF and the next already has CRLF. Both must come out with single CRLF
    // line ends, so an existing CR may not be doubled.
    const int parent = s.Add(0, "Parent", -1, 1, "line one\nline two");
    s.Add(parent, "Child", -1, 2, "child text\r\nwith CRLF");
    s.Add(0, "Second", -1, 1, "");
    const wxString file = s.dir.File("all.txt");
    ASSERT_EQ(s.provider.ExportDBtoSingleTXTFile(file, 0), 3);
    const std::string sep = Separator();
    EXPECT_EQ(sep.size(), 128u);
    EXPECT_EQ(ReadBinary(file), "* Note: /Parent\r\n\r\nline one\r\nline two\r\n" + sep +
                                    "\r\n* Note: /Parent/Child\r\n\r\nchild text\r\nwith CRLF\r\n" + sep +
                                    "\r\n* Note: /Second\r\n\r\n\r\n" + sep + "\r\n");
    // Starting at a note exports only what is below it, and paths begin there: "/Child", not
    // "/Parent/Child". The 19 characters are 14 for the heading, 4 for two line ends and the first
    // letter of the text.
    ASSERT_EQ(s.provider.ExportDBtoSingleTXTFile(file, parent), 1);
    EXPECT_EQ(ReadBinary(file).substr(0, 19), "* Note: /Child\r\n\r\nc");
}

TEST(MyDataProviderExport, SingleFileFailuresAreReported)
{
    Store s;
    s.Add(0, "n", -1, 1, "text");
    TestSupport::LogCapture log;
    EXPECT_EQ(s.provider.ExportDBtoSingleTXTFile(s.dir.Path(), 0), 0);
    EXPECT_TRUE(log.Contains("Can't open file for export : " + s.dir.Path()));
    // On Linux this device accepts an open but fails writes for lack of space, so a late write
    // error must be reported like a target that is a folder.
    EXPECT_EQ(s.provider.ExportDBtoSingleTXTFile("/dev/full", 0), 0);
    EXPECT_TRUE(log.Contains("Can't open file for export : /dev/full"));
}

TEST(MyDataProviderExport, AnExportThatFailsOrIsKilledLeavesThePreviousFileWhole)
{
    Store s;
    // Eight notes of 65536 bytes make 524288 bytes of text, far above the 100000 byte limit set
    // below, so the export is sure to hit it.
    std::string text(64 * 1024, 'x');
    for (int i = 0; i < 8; ++i)
        s.Add(0, "note", -1, 1, text.c_str());
    // An SQLite connection must not be carried across a fork, so the parent closes its own and the
    // child opens a new one.
    s.provider.CloseConnection();
    const wxString file = s.dir.File("export.txt");
    ASSERT_TRUE(TestSupport::WriteBinary(file, "the previous export"));

    // The file size limit fails the writes as a full disk would; with its
    // signal left at the default the process is killed in the middle.
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "killed" : "write fails");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            wxLog::EnableLogging(false);
            const rlimit noCore{0, 0};
            // The default action of SIGXFSZ dumps core, and a core file could upset the listing at
            // the end.
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            MyDataProvider store;
            // The exit codes tell the parent what went wrong: 3 for a failed open, 4 for an export
            // that claimed success. _exit skips the exit handlers and stream flushing inherited
            // from the test runner.
            if (store.OpenDatabase(s.path, wxString(), false, false) != OpenConnectionOk)
                _exit(3);
            const rlimit small{100000, 100000};
            // Set after the database is open, so that the limit meets the export and not the
            // opening.
            setrlimit(RLIMIT_FSIZE, &small);
            _exit(store.ExportDBtoSingleTXTFile(file, 0) == 0 ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (killed)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadBinary(file), "the previous export");
    }
    // Not even the killed export leaves note text behind: it writes into a
    // file without a name until it is complete.
    EXPECT_EQ(Listing(s.dir.Path()), (std::vector<std::string>{"export.txt", "notes.db"}));
}

TEST(MyDataProviderExport, FolderTreeNamesAreUniqueCleanAndInsideTheTarget)
{
    Store s(true, true);
    const int top = s.Add(0, "Top", -1, 1, "top\ntext");
    s.Add(top, "Same", -1, 1, "first");
    const int same2 = s.Add(top, "Same", -1, 1, "second");
    const int same3 = s.Add(top, "Same", -1, 1, "third");
    s.Add(top, "a:b", -1, 1, "colon");
    const int dotted = s.Add(top, "dot.", -1, 1, "dot");
    s.Add(dotted, "under dot", -1, 1, "");
    const int empty = s.Add(top, "", -1, 1, "empty name");
    s.Add(empty, "under empty", -1, 1, "");
    // Names that look like paths stay file names inside the export.
    const int up = s.Add(top, "..", -1, 1, "dots");
    s.Add(up, "../../escape", -1, 1, "x");
    s.Add(top, "/etc/passwd", -1, 1, "y");

    const wxString folder = s.dir.File("export");
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const ExportResult result = s.provider.ExportDBtoTXTFiles(folder, 0);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.count, 12u);
    // The requested folder already exists, so the export goes to a sibling with the id of the top
    // note added: for id 1, "export" becomes "export_1". The result has to name the folder really
    // used.
    const wxString created = folder + wxString::Format("_%d", top);
    EXPECT_EQ(result.folder, created);

    const std::string t = "export_" + std::to_string(top);
    // A note with children gives a text file and a folder next to it. Slashes and colons turn into
    // underscores, so "../../escape" becomes ".._.._escape". A folder for an empty name or ".."
    // falls back to "_" and the id, and "dot." loses its final dot as a folder but keeps it as a
    // file.
    const std::vector<std::string> expected = {
        "export",
        t,
        t + "/Top",
        t + "/Top.txt",
        t + "/Top/...txt",
        t + "/Top/.txt",
        t + "/Top/_" + std::to_string(empty),
        t + "/Top/_" + std::to_string(empty) + "/under empty.txt",
        t + "/Top/_" + std::to_string(up),
        t + "/Top/_" + std::to_string(up) + "/.._.._escape.txt",
        t + "/Top/_etc_passwd.txt",
        t + "/Top/a_b.txt",
        t + "/Top/dot",
        t + "/Top/dot..txt",
        t + "/Top/dot/under dot.txt",
        t + "/Top/Same.txt",
        t + "/Top/Same_" + std::to_string(same2) + ".txt",
        t + "/Top/Same_" + std::to_string(same3) + ".txt",
    };
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> all = Listing(s.dir.Path());
    // The store's own database lies in the same temporary folder and is not part of the export.
    std::erase(all, "notes.db");
    EXPECT_EQ(all, sorted);
    EXPECT_EQ(ReadBinary(created + "/Top.txt"), "top\r\ntext");
    EXPECT_EQ(ReadBinary(created + wxString::Format("/Top/Same_%d.txt", same3)), "third");
}

TEST(MyDataProviderExport, UniqueNamesCountOnWhenTheSuffixIsTaken)
{
    TestSupport::TempDir dir(true);
    const wxString base = dir.File("name");
    wxFile f1, f2, f3;
    // The search order is the plain name, then the name with the suffix, then a counter starting
    // at 2. The folders below repeat it from the start, since "name" and "name.txt" do not
    // collide.
    EXPECT_EQ(CreateUniqueFile(base, ".txt", "7", f1), base + ".txt");
    EXPECT_EQ(CreateUniqueFile(base, ".txt", "7", f2), base + "_7.txt");
    EXPECT_EQ(CreateUniqueFile(base, ".txt", "7", f3), base + "_7_2.txt");
    EXPECT_EQ(CreateUniqueFolder(base, "", "7"), base);
    EXPECT_EQ(CreateUniqueFolder(base, "", "7"), base + "_7");
    EXPECT_EQ(CreateUniqueFolder(base, "", "7"), base + "_7_2");
    // A link at the name is never followed or overwritten.
    const wxString victim = dir.File("victim.txt");
    TestSupport::WriteBinary(victim, "keep");
    ASSERT_EQ(::symlink(ToFsPath(victim).c_str(), ToFsPath(dir.File("link.txt")).c_str()), 0);
    EXPECT_TRUE(WriteNoteTextFile(dir.File("link"), "9", "new"));
    EXPECT_EQ(ReadBinary(victim), "keep");
    EXPECT_EQ(ReadBinary(dir.File("link_9.txt")), "new");
    // Nothing at the name and still no file: the folder is missing.
    EXPECT_EQ(CreateUniqueFile(dir.File("missing/x"), ".txt", "1", f1), "");
    EXPECT_EQ(CreateUniqueFolder(dir.File("missing/x"), "", "1"), "");
    EXPECT_FALSE(WriteNoteTextFile(dir.File("missing/x"), "1", "t"));
}

TEST(MyDataProviderExport, FolderTreeCountsOnlyWhatWasWritten)
{
    Store s;
    s.Add(0, "fine", -1, 1, "ok");
    // Common file systems allow 255 bytes in a name, so this file cannot be created. The result
    // must then be not ok while still counting the one note that was written.
    s.Add(0, std::string(300, 'n').c_str(), -1, 1, "name too long for the file system");
    TestSupport::LogCapture log;
    const ExportResult result = s.provider.ExportDBtoTXTFiles(s.dir.File("out"), 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(ReadBinary(result.folder + "/fine.txt"), "ok");

    const ExportResult nowhere = s.provider.ExportDBtoTXTFiles(s.dir.File("no/such/folder"), 0);
    EXPECT_FALSE(nowhere.ok);
    EXPECT_EQ(nowhere.count, 0u);
    MyDataProvider closed;
    EXPECT_FALSE(closed.ExportDBtoTXTFiles(s.dir.File("x"), 0).ok);
    EXPECT_EQ(closed.ExportDBtoSingleTXTFile(s.dir.File("x.txt"), 0), 0);
}
