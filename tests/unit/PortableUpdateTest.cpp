// The portable-update helper applied to a temporary program folder.
#include "UpdateTestServer.h"
#include "update/PortableUpdate.h"
#include "update/PortableUpdateJournal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>

using namespace AppUpdate;

namespace
{
// The top folder of the test packages. It is stripped on installation, so
// quillmark-4.90/resource.bin ends up as resource.bin in the program folder.
const char kRoot[] = "quillmark-4.90/";

// Plays the part of the running program, the process launcher and the error window. The answers
// are plain fields whose defaults let an update succeed, so a test sets just the one that should
// go wrong and then reads the recorded calls.
struct FakeHost : PortableUpdateHost
{
    bool AttachToSource(long) override { return attach; }
    bool RequestShutdown(const PortableUpdateRequest&) override
    {
        ++shutdownRequests;
        // The callback runs while the helper is still asking for the shutdown, which lets a test
        // inspect the folder at that very moment.
        if (onShutdown)
            onShutdown();
        return acceptShutdown;
    }
    bool WaitForSourceExit(int) override { return exits; }
    bool StartProgram(const std::vector<std::string>& argv, const std::string& folder) override
    {
        starts.push_back(argv);
        startFolders.push_back(folder);
        // The call is recorded before it is judged. With failStarts at 1 the first call compares 1
        // > 1 and fails, the second 2 > 1 and succeeds, which is how a new program fails to start
        // and the old one then does.
        return starts.size() > failStarts;
    }
    void ShowFailure(const wxString&, const wxString& text) override { failures.push_back(text); }

    bool attach = true;
    bool acceptShutdown = true;
    bool exits = true;
    size_t failStarts = 0; // the first n starts fail
    std::function<void()> onShutdown;
    int shutdownRequests = 0;
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> startFolders;
    std::vector<wxString> failures;
};

class PortableUpdateTest : public ::testing::Test
{
protected:
    // Besides the framework, the test that kills the helper calls this at the top of each round to
    // put the old files back. That works because creating a folder with the full flag accepts one
    // that already exists.
    void SetUp() override
    {
        app = std::string(dir.Path().utf8_str()) + "/app";
        for (const char* sub : {"", "/Updates", "/languages", "/languages/de", "/lib"})
            ASSERT_TRUE(wxFileName::Mkdir(app + sub, 0755, wxPATH_MKDIR_FULL));
        WriteOldInstallation();
    }

    // The installed release beside the user's notes, in folders that exist.
    void WriteOldInstallation()
    {
        // Writes files but creates no folders, so the caller has to make them first. The full disk
        // test uses it again on its own freshly mounted file system.
        Write("quillmark", oldProgram);
        ::chmod((app + "/quillmark").c_str(), 0755);
        Write("resource.bin", "old resources");
        Write("languages/de/messages.mo", "old de");
        Write("lib/libwx_baseu-3.2.so.0", "old library");
        Write("notes2.db", "the user's notes");
    }
    void Write(const std::string& relative, const std::string& data)
    {
        // A failed ASSERT returns from this function only; the test records the failure but
        // carries on.
        ASSERT_TRUE(TestSupport::WriteBinary(app + "/" + relative, data));
    }
    std::string Read(const std::string& relative) const
    {
        return TestSupport::ReadBinary(app + "/" + relative);
    }

    // Four entries are meant to be installed: the program, the resources, the translation and the
    // library. The other three files are decoys that must be skipped without failing the update.
    // The builder is returned by value, so a test can add entries of its own before taking the
    // bytes.
    UpdateTest::ZipBuilder GoodPackage() const
    {
        UpdateTest::ZipBuilder zip;
        zip.AddFolder(kRoot);
        // The mode marks a regular file with execute permission, which the installed program has
        // to keep.
        zip.Add(std::string(kRoot) + "quillmark", newProgram, 0100755);
        zip.Add(std::string(kRoot) + "resource.bin", "new resources");
        zip.Add(std::string(kRoot) + "languages/de/messages.mo", "new de");
        zip.Add(std::string(kRoot) + "lib/libwx_baseu-3.2.so.0", "new library");
        zip.Add(std::string(kRoot) + "notes2.db", "a stranger's notes");
        zip.Add(std::string(kRoot) + "lib/plugin.py", "not a library");
        zip.Add("README.md", "outside the package root");
        return zip;
    }

    // Puts the archive where the hand-over leaves it, signed unless told otherwise.
    PortableUpdateRequest Request(const std::string& zipBytes, bool sign = true)
    {
        // Writes the archive afresh on every call, which repeated updates in one test need, since
        // a finished run deletes it. The path is kept in the fixture so that tests can find the
        // log beside it.
        archive = app + "/Updates/qmu1A2B.tmp.zip";
        EXPECT_TRUE(TestSupport::WriteBinary(archive, zipBytes));
        // Without signing, a signature file left by an earlier call stays where it is, so the
        // caller has to remove it first.
        if (sign)
        {
            EXPECT_TRUE(TestSupport::WriteBinary(archive + ".sig", key.Sign(zipBytes)));
        }
        PortableUpdateRequest r;
        r.archive = wxString::FromUTF8(archive).ToStdWstring();
        // The target is passed with a trailing slash, while the expected start folder and program
        // path have a single separator or none at the end.
        r.targetFolder = wxString::FromUTF8(app + "/").ToStdWstring();
        r.executableName = L"quillmark";
        r.sourceProcessId = 4242;
        r.architecture = r.sourceArchitecture = "x64";
        r.publicKey = key.PublicKey();
        return r;
    }

    // Compares the content of the five files written at set-up. Additional files go unnoticed
    // here, so tests that could leave some behind check for them by name.
    bool FolderUnchanged() const
    {
        return Read("quillmark") == oldProgram && Read("resource.bin") == "old resources" &&
               Read("languages/de/messages.mo") == "old de" &&
               Read("lib/libwx_baseu-3.2.so.0") == "old library" && Read("notes2.db") == "the user's notes";
    }

    // A transaction folder holds the staged files and the backups of one update. A count of 0
    // means the update cleaned up after itself, and 1 that something was kept for recovery.
    size_t TransactionFolders() const
    {
        wxDir updates(wxString::FromUTF8(app + "/Updates"));
        wxString name;
        size_t n = 0;
        for (bool more = updates.GetFirst(&name, "portable-*", wxDIR_DIRS); more;
             more = updates.GetNext(&name))
            ++n;
        return n;
    }

    TestSupport::TempDir dir;
    // The key signs the archive and also supplies the public key in the request, so signatures
    // match unless a test alters the bytes.
    UpdateTest::SigningKey key;
    std::string app;
    std::string archive;
    // The two programs differ in length as well as content, so a partly written file equals
    // neither.
    const std::string oldProgram = UpdateTest::ElfBytes(3000);
    const std::string newProgram = UpdateTest::ElfBytes(5000) + "new";
};
} // namespace

TEST_F(PortableUpdateTest, AppliesPackageKeepsUserFilesAndStartsNewProgram)
{
    FakeHost host;
    // The check runs inside the shutdown request, after the package was examined and before the
    // swap may begin.
    host.onShutdown = [&] { EXPECT_TRUE(FolderUnchanged()) << "nothing is touched before the program ends"; };
    const PortableUpdateRequest request = Request(GoodPackage().Bytes());
    ASSERT_EQ(0, ApplyPortableUpdate(request, host))
        << (host.failures.empty() ? "" : host.failures[0].utf8_string());
    EXPECT_EQ(newProgram, Read("quillmark"));
    EXPECT_EQ("new resources", Read("resource.bin"));
    EXPECT_EQ("new de", Read("languages/de/messages.mo"));
    EXPECT_EQ("new library", Read("lib/libwx_baseu-3.2.so.0"));
    EXPECT_EQ("the user's notes", Read("notes2.db"));
    // The decoys from outside the package root and of a kind not allowed in lib must not have been
    // unpacked.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/README.md")));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/lib/plugin.py")));
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat((app + "/quillmark").c_str(), &st));
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ASSERT_EQ(1u, host.starts.size());
    EXPECT_EQ((std::vector<std::string>{app + "/quillmark", "--portable"}), host.starts[0]);
    EXPECT_EQ(app, host.startFolders[0]);
    EXPECT_EQ(0u, TransactionFolders());
    // The archive and its signature go after the update, but the log stays next to where the
    // archive was.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(archive)));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(archive + ".sig")));
    const std::string log = TestSupport::ReadBinary(archive + ".log");
    EXPECT_NE(std::string::npos,
              log.find("[Updater] portable: preserving user data / ignoring package entry: notes2.db\r\n"));
    EXPECT_NE(std::string::npos, log.find("replaced resource.bin"));
    EXPECT_NE(std::string::npos, log.find("portable update complete"));
}

TEST_F(PortableUpdateTest, FailureHalfWayRollsBackWhole)
{
    // "languages" is a file, so the third replacement cannot make its folder.
    ASSERT_TRUE(wxFileName::Rmdir(wxString::FromUTF8(app + "/languages"), wxPATH_RMDIR_RECURSIVE));
    // The translation went with its folder, so FolderUnchanged could not hold here and the files
    // are compared one by one.
    Write("languages", "a file in the way");
    FakeHost host;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), host));
    EXPECT_EQ(oldProgram, Read("quillmark"));
    EXPECT_EQ("old resources", Read("resource.bin"));
    EXPECT_EQ("a file in the way", Read("languages"));
    ASSERT_EQ(1u, host.starts.size()) << "the old program is started again";
    EXPECT_EQ(app + "/quillmark", host.starts[0][0]);
    ASSERT_EQ(1u, host.failures.size());
    // The message shown to the user has to name the log file.
    EXPECT_TRUE(host.failures[0].Contains(wxString::FromUTF8(archive + ".log")));
    EXPECT_EQ(0u, TransactionFolders());
    EXPECT_NE(std::string::npos,
              TestSupport::ReadBinary(archive + ".log").find("replacement or launch failed, rolling back"));

    // A new program that does not start rolls back too, then the old one starts.
    ::unlink((app + "/languages").c_str());
    FakeHost noStart;
    // The first start is the new program and is refused; the second is the old one after the
    // rollback, hence two recorded starts.
    noStart.failStarts = 1;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), noStart));
    EXPECT_EQ(oldProgram, Read("quillmark"));
    EXPECT_EQ("old resources", Read("resource.bin"));
    // There was no translation before this run, so rolling back means deleting the new file, not
    // restoring one.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/languages/de/messages.mo")));
    EXPECT_EQ("old library", Read("lib/libwx_baseu-3.2.so.0"));
    EXPECT_EQ(2u, noStart.starts.size());

    // A library put in place by someone else after the helper moved its own in is not removed:
    // its backup is kept in the transaction folder.
    struct ReplacingHost : FakeHost
    {
        void OnSwapStep(size_t replaced) override
        {
            // The package installs four files and the program goes last, so after three
            // replacements the new library is in place and can be swapped for a foreign one.
            if (replaced == 3)
            {
                // Written beside it and renamed over it, so that it is another file.
                const std::string lib = folder + "/lib/libwx_baseu-3.2.so.0";
                EXPECT_TRUE(TestSupport::WriteBinary(lib + ".new", "someone else's library"));
                EXPECT_EQ(0, ::rename((lib + ".new").c_str(), lib.c_str()));
            }
        }
        std::string folder;
    };
    ReplacingHost replacing;
    replacing.folder = app;
    // The refused start forces the rollback, which then meets a library it did not install.
    replacing.failStarts = 1;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), replacing));
    EXPECT_EQ("someone else's library", Read("lib/libwx_baseu-3.2.so.0"));
    // The folder has to survive, since it holds the sole copy of the old library.
    EXPECT_EQ(1u, TransactionFolders());
    EXPECT_NE(std::string::npos, TestSupport::ReadBinary(archive + ".log").find("ROLLBACK FAILED"));
}

TEST_F(PortableUpdateTest, HostileOrBrokenPackagesAreRefusedBeforeShutdown)
{
    // One unwanted entry is added to an otherwise good package, so the refusal can be put down to
    // that entry. The reason is matched as a part of the failure text.
    struct Case
    {
        const char* name;
        std::function<void(UpdateTest::ZipBuilder&)> change;
        const char* reason;
    };
    const std::string root = kRoot;
    // The name rules are stricter than Linux needs: backslashes separate folders, drive letters
    // and device names are refused, and RESOURCE.BIN collides with resource.bin although the
    // letter case differs.
    const Case cases[] = {
        {"parent path", [&](auto& z) { z.Add(root + "../resource.bin", "x"); }, "Invalid archive path."},
        {"parent path with backslash", [&](auto& z) { z.Add("..\\x", "x"); }, "Invalid archive path."},
        {"absolute path", [&](auto& z) { z.Add("/tmp/resource.bin", "x"); },
         "Absolute archive path rejected."},
        {"drive path", [&](auto& z) { z.Add("C:/x", "x"); }, "Absolute archive path rejected."},
        {"dot part", [&](auto& z) { z.Add(root + "./resource.bin", "x"); }, "Invalid archive path."},
        {"name ending in a dot", [&](auto& z) { z.Add(root + "sounds/a.", "x"); }, "Invalid archive path."},
        {"device name", [&](auto& z) { z.Add(root + "CON.txt", "x"); }, "Invalid archive path."},
        {"symlink entry", [&](auto& z) { z.AddLink(root + "license.txt", "/etc/passwd"); }, "Links"},
        {"second program", [&](auto& z) { z.Add("other-portable", newProgram, 0100755); }, "exactly one"},
        {"duplicate destination", [&](auto& z) { z.Add(root + "RESOURCE.BIN", "x"); },
         "Duplicate destination"},
    };
    for (const Case& c : cases)
    {
        UpdateTest::ZipBuilder zip = GoodPackage();
        c.change(zip);
        FakeHost host;
        EXPECT_EQ(1, ApplyPortableUpdate(Request(zip.Bytes()), host)) << c.name;
        // No shutdown request means the refusal came while the user's program was still running
        // undisturbed.
        EXPECT_EQ(0, host.shutdownRequests) << c.name;
        EXPECT_TRUE(host.starts.empty()) << c.name;
        EXPECT_TRUE(FolderUnchanged()) << c.name;
        EXPECT_EQ(0u, TransactionFolders()) << c.name;
        ASSERT_EQ(1u, host.failures.size()) << c.name;
        EXPECT_TRUE(host.failures[0].Contains(c.reason)) << c.name << ": " << host.failures[0].utf8_string();
        // This is where the first case would land once the package root is stripped and the parent
        // step followed.
        EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/../resource.bin"))) << c.name;
    }

    // These packages are wrong as a whole and not through one added entry, so the complete bytes
    // are given along with whether to sign them.
    struct Other
    {
        const char* name;
        std::string zip;
        bool sign;
        const char* reason;
    };
    UpdateTest::ZipBuilder noProgram;
    noProgram.Add(std::string(kRoot) + "resource.bin", std::string(2000, 'r'));
    UpdateTest::ZipBuilder x86;
    x86.Add(std::string(kRoot) + "quillmark", UpdateTest::ElfBytes(3000, false));
    UpdateTest::ZipBuilder notElf;
    notElf.Add(std::string(kRoot) + "quillmark", std::string(3000, 'M'));
    const Other others[] = {
        {"unsigned", GoodPackage().Bytes(), false, "not signed"},
        {"no program", noProgram.Bytes(), true, "exactly one"},
        {"32-bit program", x86.Bytes(), true, "architecture must be x64"},
        {"not an executable", notElf.Bytes(), true, "header is invalid"},
    };
    // The old signature is removed at the start of each round. Otherwise the unsigned case could
    // find one left over from an earlier request for the same archive name.
    for (const Other& o : others)
    {
        ::unlink((app + "/Updates/qmu1A2B.tmp.zip.sig").c_str());
        FakeHost host;
        EXPECT_EQ(1, ApplyPortableUpdate(Request(o.zip, o.sign), host)) << o.name;
        EXPECT_EQ(0, host.shutdownRequests) << o.name;
        EXPECT_TRUE(FolderUnchanged()) << o.name;
        ASSERT_EQ(1u, host.failures.size()) << o.name;
        EXPECT_TRUE(host.failures[0].Contains(o.reason)) << o.name << ": " << host.failures[0].utf8_string();
    }

    std::string tampered = GoodPackage().Bytes();
    PortableUpdateRequest request = Request(tampered);
    // The request above has already signed and written the original bytes. Flipping one bit in the
    // middle keeps the size the same, so the signature is what no longer fits.
    tampered[tampered.size() / 2] ^= 1;
    ASSERT_TRUE(TestSupport::WriteBinary(archive, tampered));
    FakeHost host;
    EXPECT_EQ(1, ApplyPortableUpdate(request, host)) << "changed after signing";
    EXPECT_TRUE(FolderUnchanged());
}

TEST_F(PortableUpdateTest, RefusedShutdownOrMissingSourceChangesNothing)
{
    // The hand-over is broken at four points: the program declines to close, does not exit in
    // time, cannot be attached to, or was never named. A new request is built each time, because
    // the archive is deleted after a failure as well.
    FakeHost refuses;
    refuses.acceptShutdown = false;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), refuses));
    EXPECT_TRUE(refuses.failures.at(0).Contains("did not accept"));
    EXPECT_TRUE(refuses.starts.empty()) << "the program never ended, so nothing restarts";

    FakeHost hangs;
    hangs.exits = false;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), hangs));
    EXPECT_TRUE(hangs.failures.at(0).Contains("Timed out"));

    FakeHost gone;
    gone.attach = false;
    EXPECT_EQ(1, ApplyPortableUpdate(Request(GoodPackage().Bytes()), gone));
    EXPECT_TRUE(gone.failures.at(0).Contains("Cannot open source process."));

    PortableUpdateRequest noSource = Request(GoodPackage().Bytes());
    // A process number of 0 counts as no source at all and gets a message of its own.
    noSource.sourceProcessId = 0;
    FakeHost host;
    EXPECT_EQ(1, ApplyPortableUpdate(noSource, host));
    EXPECT_TRUE(host.failures.at(0).Contains("Missing source instance."));
    EXPECT_TRUE(FolderUnchanged());
    EXPECT_EQ(0u, TransactionFolders());
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(archive)))
        << "the archive goes whether or not the update worked";
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(archive + ".log")));
}

TEST_F(PortableUpdateTest, TargetPathRule)
{
    // The folder may be given with or without its trailing slash, and a backslash in the relative
    // path becomes a folder separator.
    EXPECT_EQ(app + "/languages/de/messages.mo", GetPortableTarget(app + "/", L"languages/de/messages.mo"));
    EXPECT_EQ(app + "/a/b", GetPortableTarget(app, L"a\\b"));
    // Refused are an empty path or part, dot parts, a part ending in a dot or space, device names
    // in either letter case and with an extension, wildcards and control characters.
    for (const wchar_t* bad :
         {L"", L"a//b", L"..", L"a/..", L"a/.", L"a ", L"x/NUL", L"lpt1.txt", L"a*b", L"a\tb"})
        EXPECT_THROW(GetPortableTarget(app, bad), std::runtime_error) << wxString(bad).utf8_string();
    // A link inside the program folder could lead a write out of it, so neither a path through the
    // link nor the link itself is accepted as a target.
    ASSERT_EQ(0, ::symlink("/tmp", (app + "/linked").c_str()));
    EXPECT_THROW(GetPortableTarget(app, L"linked/file"), std::runtime_error);
    EXPECT_THROW(GetPortableTarget(app, L"linked"), std::runtime_error);

    // What the swap may replace besides the program.
    for (const wchar_t* file : {L"resource.bin", L"credits.txt", L"languages/de/messages.mo", L"sounds/a.wav",
                                L"lib/libwx_baseu-3.2.so.0", L"lib/libSM.so.6", L"lib/libstdc++.so.6.0.30",
                                L"licences/libwxgtk3.2-1.txt"})
        EXPECT_TRUE(IsReplaceablePortableFile(file, false)) << wxString(file).utf8_string();
    // Several names miss by one detail: libx.so.1.py ends wrongly, lib/sub/libx.so is one folder
    // too deep, and libx.so.1 lies outside lib.
    for (const wchar_t* file :
         {L"notes2.db", L"quillmark3.cfg", L"lib/plugin.py", L"lib/libx.so.1.py", L"lib/sub/libx.so",
          L"libx.so.1", L"licences/a.md", L"licences/x/a.txt", L"Updates/qmu1.tmp.zip"})
        EXPECT_FALSE(IsReplaceablePortableFile(file, false)) << wxString(file).utf8_string();
}

TEST_F(PortableUpdateTest, HelperArgumentsAndEntry)
{
    // The arguments come as switch and value pairs after the first two, so the tests below change
    // values by position: 9 is the process number and 11 the architecture.
    const std::vector<wxString> args{"quillmark",        kPortableUpdateSwitch,
                                     "-Archive",         "/p/Updates/qmu1.tmp.zip",
                                     "-TargetFolder",    "/p",
                                     "-ExecutableName",  "quillmark",
                                     "-SourceProcessId", "77",
                                     "-Architecture",    "x64"};
    PortableUpdateRequest r;
    ASSERT_TRUE(ParsePortableUpdateArguments(args, r));
    EXPECT_EQ(L"/p/Updates/qmu1.tmp.zip", r.archive);
    EXPECT_EQ(77, r.sourceProcessId);
    EXPECT_EQ("x64", r.sourceArchitecture) << "defaults to the package's";
    EXPECT_EQ(L"Quillmark updates", r.failureTitle);
    EXPECT_TRUE(r.publicKey.empty()) << "no key from the command line";

    std::vector<wxString> bad = args;
    bad[9] = "-1";
    EXPECT_FALSE(ParsePortableUpdateArguments(bad, r));
    bad = args;
    // A key switch makes the whole command line fail. Whoever starts the helper can therefore not
    // choose the key that the package is checked against.
    bad.push_back("-PublicKey");
    bad.push_back("AAAA");
    EXPECT_FALSE(ParsePortableUpdateArguments(bad, r));
    bad = args;
    bad[11] = "arm";
    EXPECT_FALSE(ParsePortableUpdateArguments(bad, r));

    // The entry takes the key from the settings.
    PortableUpdateRequest good = Request(GoodPackage().Bytes());
    UpdateServerSettings settings;
    settings.publicKey = key.PublicKey();
    // The same pairs, now with paths that exist. They carry no key, so success shows that the one
    // in the settings was used.
    const std::vector<wxString> real{"quillmark",        kPortableUpdateSwitch,
                                     "-Archive",         wxString(good.archive),
                                     "-TargetFolder",    wxString(good.targetFolder),
                                     "-ExecutableName",  "quillmark",
                                     "-SourceProcessId", "4242",
                                     "-Architecture",    "x64"};
    FakeHost host;
    EXPECT_EQ(0, RunPortableUpdateHelper(real, settings, host));
    EXPECT_EQ(newProgram, Read("quillmark"));
}

// A full disk while the new files are staged: the message names the write's own error, and the
// folder keeps the old program.
TEST_F(PortableUpdateTest, AFullDiskIsReportedAsSuch)
{
    // The work happens in a child process, whose test failures the parent would not see. The child
    // therefore sends its result through this pipe as one text.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(report[0]);
        // Sends the text and ends the process at once, so it never returns to its caller. Leaving
        // through _exit skips destructors and the rest of the test run, which belong to the
        // parent.
        const auto say = [&](const std::string& text)
        {
            const ssize_t written = ::write(report[1], text.data(), text.size());
            ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        };
        // A small file system of its own in a private mount namespace: room for the folder and the
        // archive, not for a staged copy of the new program.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", app.c_str(), "tmpfs", 0, "size=640k,mode=0755") != 0)
            say(std::string("no private tmpfs: ") + std::strerror(errno));
        // The mount hides the folders made at set-up, so they are created again on the new file
        // system before the old files are written.
        for (const char* sub : {"/Updates", "/languages", "/languages/de", "/lib"})
            ::mkdir((app + sub).c_str(), 0755);
        WriteOldInstallation();
        // The program takes 400 KiB of the 640 KiB available. The archive is about as large, so a
        // staged copy beside it would need some 800 KiB.
        std::string big = UpdateTest::ElfBytes(400 * 1024);
        // Random bytes hardly compress, which keeps the archive large, and the fixed seed gives
        // the same bytes on every run. The first 64 bytes are left alone because they hold the ELF
        // header.
        std::mt19937 random(7);
        for (size_t i = 64; i < big.size(); ++i)
            big[i] = static_cast<char>(random());
        UpdateTest::ZipBuilder zip;
        zip.AddFolder(kRoot);
        zip.Add(std::string(kRoot) + "quillmark", big, 0100755);
        FakeHost host;
        const int rc = ApplyPortableUpdate(Request(zip.Bytes()), host);
        // The parts are the return code, the state of the folder and the failure text, split by
        // bars. The text comes last, so a bar within it does no harm.
        say(std::to_string(rc) + "|" + (FolderUnchanged() ? "unchanged" : "changed") + "|" +
            (host.failures.empty() ? std::string() : host.failures[0].utf8_string()));
    }
    ::close(report[1]);
    // The parent has just closed its own writing end. While that stayed open, the loop below would
    // wait forever instead of seeing the end of the pipe.
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Where the system does not permit the private mount, the test fails with the reason rather
    // than passing without having filled a disk.
    ASSERT_EQ(out.rfind("no private tmpfs", 0), std::string::npos) << out;
    // Cuts at the second bar: in "1|unchanged|text" the bars are at 1 and 11, so the first 11
    // characters remain.
    EXPECT_EQ(out.substr(0, out.find('|', out.find('|') + 1)), "1|unchanged") << out;
    EXPECT_NE(out.find(std::strerror(ENOSPC)), std::string::npos) << out;
}

// The helper killed at each step of the swap: the next start finds the old program with all its
// files or the new one with all of its, and the transaction folder gone.
TEST_F(PortableUpdateTest, KilledAtEachStepOfTheSwapIsFinishedOrRolledBackAtTheNextStart)
{
    struct KillingHost : FakeHost
    {
        void OnSwapStep(size_t replaced) override
        {
            // SIGKILL cannot be caught and runs no destructors, so the disk stays exactly as the
            // swap left it at this step.
            if (replaced == killAfter)
                ::raise(SIGKILL);
        }
        size_t killAfter = 0;
    };
    // Journal written, then after each of the six files, the program (swapped in last) the sixth.
    for (size_t step = 0; step <= 6; ++step)
    {
        SCOPED_TRACE(testing::Message() << "killed after " << step << " replaced files");
        // Puts the old files back, since this loop runs inside a single test and the fixture is
        // set up by the framework just once.
        SetUp();
        // Two files are added to the four of the good package, which makes the six steps. Neither
        // has an original, so a rollback has to delete them instead of restoring a backup.
        UpdateTest::ZipBuilder withNewFile = GoodPackage();
        withNewFile.Add(std::string(kRoot) + "sounds/new.wav", "a new sound"); // no original
        withNewFile.Add(std::string(kRoot) + "licences/libwxbase3.2-1.txt", "a new licence");
        const PortableUpdateRequest request = Request(withNewFile.Bytes());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            KillingHost host;
            host.killAfter = step;
            ApplyPortableUpdate(request, host);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // If the step never came, the child would end normally with 0, and the round would prove
        // nothing about an interrupted swap.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was never reached";
        ASSERT_EQ(1u, TransactionFolders());
        const std::string log = TestSupport::ReadBinary(archive + ".log");
        EXPECT_EQ(step == 6, log.find("replaced quillmark") != std::string::npos) << "the program goes last";

        // Given with a trailing slash here and without one in the second call, so both forms are
        // covered.
        const PortableRecovery recovery = RecoverPortableUpdates(app + "/");
        // The first kept entry is looked up only if the check fails, when the list is not empty.
        EXPECT_TRUE(recovery.kept.empty()) << recovery.kept.at(0);
        EXPECT_EQ(0u, TransactionFolders());
        EXPECT_EQ("the user's notes", Read("notes2.db"));
        // The comparison works both ways: the new program must be there after step 6 and must not
        // be there after an earlier one.
        EXPECT_EQ(step == 6, Read("quillmark") == newProgram);
        // Once the program has been swapped in, every new file is in place and recovery completes
        // the update. Before that it goes back, even at step 0, where nothing was replaced yet.
        if (step == 6)
        {
            EXPECT_EQ(1u, recovery.finished.size());
            EXPECT_EQ("new resources", Read("resource.bin"));
            EXPECT_EQ("new de", Read("languages/de/messages.mo"));
            EXPECT_EQ("new library", Read("lib/libwx_baseu-3.2.so.0"));
            EXPECT_EQ("a new sound", Read("sounds/new.wav"));
            EXPECT_EQ("a new licence", Read("licences/libwxbase3.2-1.txt"));
        }
        else
        {
            EXPECT_EQ(1u, recovery.rolledBack.size());
            EXPECT_TRUE(FolderUnchanged());
            EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/sounds/new.wav")));
            EXPECT_FALSE(wxFileExists(wxString::FromUTF8(app + "/licences/libwxbase3.2-1.txt")));
        }
        // A second start finds nothing to do.
        const PortableRecovery again = RecoverPortableUpdates(app);
        EXPECT_TRUE(again.finished.empty() && again.rolledBack.empty() && again.kept.empty());
    }
}

// A live helper's transaction, a folder without a journal and a file changed after it was
// installed are left alone.
TEST_F(PortableUpdateTest, StartUpLeavesWhatItCannotProveAlone)
{
    // The name matches the pattern of a transaction folder, but there is no journal inside.
    // Recovery must report it as kept and leave its content alone.
    const std::string root = app + "/Updates/portable-0123456789abcdef0123456789abcdef";
    ASSERT_EQ(0, ::mkdir(root.c_str(), 0700));
    ASSERT_TRUE(TestSupport::WriteBinary(root + "/something", "not ours"));
    PortableRecovery recovery = RecoverPortableUpdates(app);
    ASSERT_EQ(1u, recovery.kept.size());
    EXPECT_TRUE(TestSupport::ReadBinary(root + "/something") == "not ours");

    // A swap whose resource was replaced by someone after the kill: the journal no longer proves it.
    ::unlink((root + "/something").c_str());
    // From here an interrupted swap is built by hand: originals go to backup, and new files wait
    // in stage.
    ASSERT_EQ(0, ::mkdir((root + "/backup").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((root + "/stage").c_str(), 0700));
    ASSERT_TRUE(TestSupport::WriteBinary(root + "/stage/quillmark", newProgram));
    ASSERT_TRUE(TestSupport::WriteBinary(root + "/stage/resource.bin", "new resources"));
    struct stat staged
    {
    };
    // The device, inode and size are read while the file is still in stage. A rename within one
    // file system changes none of them, so they still identify the file once it is in place.
    ASSERT_EQ(0, ::stat((root + "/stage/resource.bin").c_str(), &staged));
    struct stat program
    {
    };
    ASSERT_EQ(0, ::stat((root + "/stage/quillmark").c_str(), &program));
    // Only the resource is swapped, original out and new one in. The program stays in stage, so
    // this is a swap stopped half way.
    ASSERT_EQ(0, ::rename((app + "/resource.bin").c_str(), (root + "/backup/resource.bin").c_str()));
    ASSERT_EQ(0, ::rename((root + "/stage/resource.bin").c_str(), (app + "/resource.bin").c_str()));
    PortableJournal journal;
    journal.state = JournalState::Swapping;
    // The program is the last item and carries the flag, in keeping with the order of the swap.
    journal.items = {{"resource.bin", false, static_cast<uint64_t>(staged.st_dev),
                      static_cast<uint64_t>(staged.st_ino), static_cast<uint64_t>(staged.st_size)},
                     {"quillmark", true, static_cast<uint64_t>(program.st_dev),
                      static_cast<uint64_t>(program.st_ino), static_cast<uint64_t>(program.st_size)}};
    ASSERT_TRUE(WritePortableJournal(root, journal));
    // The file is deleted and written anew, so it is a different one. Even if the inode number
    // were reused, the size would tell them apart: 24 bytes against the 13 recorded.
    ASSERT_EQ(0, ::unlink((app + "/resource.bin").c_str()));
    Write("resource.bin", "the user's own resources");

    // While the helper holds the folder, nothing is touched.
    const int lock = LockTransactionFolder(root);
    ASSERT_GE(lock, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Recovery runs in another process than the one holding the lock, as it would beside a live
    // helper. The exit code is 0 if exactly one folder was kept.
    if (child == 0)
        ::_exit(RecoverPortableUpdates(app).kept.size() == 1 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(lock);

    // The lock is released by now, so this time the folder is kept because the resource no longer
    // matches its journal entry. The backup must remain, as it is the last copy of the old
    // resource.
    recovery = RecoverPortableUpdates(app);
    ASSERT_EQ(1u, recovery.kept.size());
    EXPECT_EQ("the user's own resources", Read("resource.bin"));
    EXPECT_EQ("old resources", TestSupport::ReadBinary(root + "/backup/resource.bin"));
    EXPECT_EQ(oldProgram, Read("quillmark"));

    // A journal naming a file the update never replaces is not this program's.
    journal.items[0].relative = "notes2.db";
    // The journal writes without trouble; it is the reading that has to refuse it. Otherwise a
    // recovery could move or delete the user's notes on the word of a journal.
    ASSERT_TRUE(WritePortableJournal(root, journal));
    PortableJournal read;
    EXPECT_FALSE(ReadPortableJournal(root, read));
}
