/*
 * Checks how instances of the program find and address each other: lock and socket names derived
 * from a database path, the choice of a runtime folder, the one-line requests and replies, and a
 * client that finds no server. The names must agree for every spelling of a path, or two instances
 * on one database would miss each other. Parsing is strict while formatting leaves out what it
 * cannot carry. The application name is state shared by the whole process, so a test that depends
 * on it sets it first.
 */
#include "app/DatabaseLockName.h"
#include "app/HandOverProtocol.h"
#include "common/FileIdentity.h"
#include "platform/UnixSocketClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/regex.h>

TEST(DatabaseLockName, HashesUtf16UnitsOneStepEach)
{
    // Empty text takes no step and returns the start value, the same one the manual calculation
    // below begins with.
    EXPECT_EQ(HashUtf16Units(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(HashUtf16Units("a"), 0xaf63dc4c8601ec8cULL); // one unit = one step, as for the byte
    // A character beyond the BMP is two steps, one per surrogate.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint16_t unit : {0xD83Du, 0xDCDDu})
    {
        // The unit is mixed in before the multiplication, and the product wraps at 64 bits.
        // Swapping the two lines would give another hash and so other names.
        h ^= unit;
        h *= 0x100000001b3ULL;
    }
    EXPECT_EQ(HashUtf16Units(wxString::FromUTF8("📝")), h);
}

TEST(DatabaseLockName, SpellingsOfOneFileShareALockAndDifferentFilesNever)
{
    wxAppConsole::GetInstance()->SetAppName("Quillmark");
    TestSupport::TempDir dir(true);
    const wxString db = dir.File("notes.db");
    ASSERT_TRUE(TestSupport::WriteBinary(db, "x"));
    // The folder has to exist, because "sub/../notes.db" is also resolved through the real file
    // system. The link gives the same file a second name.
    ASSERT_EQ(mkdir(ToFsPath(dir.File("sub")).c_str(), 0700), 0);
    ASSERT_EQ(symlink(ToFsPath(db).c_str(), ToFsPath(dir.File("link.db")).c_str()), 0);

    const wxString name = GetDatabaseLockName(db);
    EXPECT_TRUE(wxRegEx("^Quillmark_[0-9a-f]{16}$").Matches(name)) << name;
    const wxString file = GetDatabaseLockFileName(db);
    EXPECT_TRUE(file.StartsWith(name + "_"));
    // The lock file name is the lock name, an underscore and 16 more characters, hence 17. That
    // added part separates files whose lower-cased paths are equal.
    EXPECT_EQ(file.length(), name.length() + 17);

    for (const wxString& other : {dir.File("sub/../notes.db"), dir.File("./notes.db"), dir.File("link.db")})
    {
        EXPECT_EQ(GetDatabaseLockName(other), name) << other;
        EXPECT_EQ(GetDatabaseLockFileName(other), file) << other;
    }
    // A file not created yet is named from its real folder.
    EXPECT_EQ(GetDatabaseLockFileName(dir.File("sub/../new.db")),
              GetDatabaseLockFileName(dir.File("new.db")));

    // Paths in other letter case are other files here: the name built from
    // the lower-cased path agrees, the lock file does not.
    EXPECT_EQ(GetDatabaseLockName(dir.File("NOTES.db")), name);
    EXPECT_NE(GetDatabaseLockFileName(dir.File("NOTES.db")), file);
    EXPECT_NE(GetDatabaseLockFileName(dir.File("other.db")), file);
}

// The update helper runs as a console application named after the program
// file; it must reach the socket that the program serves.
TEST(DatabaseLockName, SocketIsNamedAlikeWhateverTheProgramFileIsCalled)
{
    TestSupport::TempDir dir(true);
    const wxString db = dir.File("notes2.db");
    wxAppConsole* app = wxAppConsole::GetInstance();
    // The application object outlives this test, so its name is kept here and put back below for
    // the tests that follow.
    const wxString saved = app->GetAppName();
    app->SetAppName("Quillmark");
    const wxString expected = GetInstanceSocketPath("/run/user/1", db);
    for (const char* name : {"quillmark", "quillmark-portable", "Other"})
    {
        app->SetAppName(name);
        // Were the prefix taken from the application name, the helper would look for a socket that
        // nobody serves.
        EXPECT_EQ(GetInstanceSocketPath("/run/user/1", db), expected) << name;
        EXPECT_TRUE(GetDatabaseLockName(db).StartsWith("Quillmark_")) << name;
    }
    app->SetAppName(saved);
    EXPECT_TRUE(expected.StartsWith("/run/user/1/Quillmark_")) << expected;
    EXPECT_TRUE(expected.EndsWith("_server")) << expected;
}

TEST(DatabaseLockName, NormalizesRelativeToTheBaseFolder)
{
    // A relative path is joined to the base first, giving /data/a/../b/notes.db, and then "a/.."
    // cancels out. An absolute path ignores the base, and an empty one stays empty instead of
    // becoming the base folder.
    EXPECT_EQ(NormalizeDatabasePath("a/../b/notes.db", "/data"), "/data/b/notes.db");
    EXPECT_EQ(NormalizeDatabasePath("/x/./y/notes.db", "/data"), "/x/y/notes.db");
    EXPECT_EQ(NormalizeDatabasePath("", "/data"), "");
}

TEST(DatabaseLockName, RuntimeFolderOnlyWhenPrivate)
{
    TestSupport::TempDir dir;
    const wxString data = dir.File("data");
    // The mode is set explicitly so that the result does not depend on how the temporary folder
    // was created. With 0700 the folder is taken; 0755 opens it to other users and leads to the
    // fallback.
    chmod(ToFsPath(dir.Path()).c_str(), 0700);
    EXPECT_EQ(ChooseRuntimeFolder(dir.Path(), data), dir.Path());
    chmod(ToFsPath(dir.Path()).c_str(), 0755);
    EXPECT_EQ(ChooseRuntimeFolder(dir.Path(), data), data);
    EXPECT_EQ(ChooseRuntimeFolder(dir.File("missing"), data), data);
    EXPECT_EQ(ChooseRuntimeFolder("relative", data), data);
    // Missing, relative and empty candidates all give the fallback, which is returned although
    // this test never creates it.
    EXPECT_EQ(ChooseRuntimeFolder("", data), data);
}

TEST(HandOverProtocol, OnlyExactRequestLinesParse)
{
    for (HandOverRequest r :
         {HandOverRequest::Show, HandOverRequest::ExitWithoutAsking, HandOverRequest::SaveAllAndExit})
    {
        const std::string line = HandOverProtocol::FormatRequest(r);
        // The added one leaves room for the line end, which the formatted request does not
        // contain.
        EXPECT_LT(line.size() + 1, HandOverProtocol::kMaxLine);
        EXPECT_EQ(HandOverProtocol::ParseRequest(line), r);
    }
    // A request has to match as a whole: a trailing space, another letter case, a leftover line
    // end or version 10 in place of 1 is refused. The caller therefore removes the line end before
    // parsing.
    for (const char* bad : {"", "SHOW", "QUILLMARK/1 ", "QUILLMARK/1 show", "QUILLMARK/1 SHOW\r",
                            "quillmark/1 SHOW", "QUILLMARK/1 SHOW\n", "QUILLMARK/10 SHOW"})
        EXPECT_FALSE(HandOverProtocol::ParseRequest(bad)) << bad;
    // The request has 16 characters and the zero byte is the seventeenth. The length is passed
    // because a plain C string would end before that byte and parse as valid.
    EXPECT_FALSE(HandOverProtocol::ParseRequest(std::string("QUILLMARK/1 SHOW\0", 17)));
    for (HandOverReply r :
         {HandOverReply::Done, HandOverReply::Busy, HandOverReply::Unsupported, HandOverReply::Error})
        EXPECT_EQ(HandOverProtocol::ParseReply(HandOverProtocol::FormatReply(r)), r);
    EXPECT_FALSE(HandOverProtocol::ParseReply("OK "));
}

TEST(HandOverProtocol, ShowCarriesTheActivationTokenOnlyWhenItIsSafe)
{
    // Exactly the permitted length; adding one more "k" below gives the shortest token that is too
    // long.
    const std::string longest(HandOverProtocol::kMaxTokenLength, 'k');
    // A token as launchers give them: a Wayland activation token, an X11 startup id.
    for (const std::string token :
         {std::string("kwin-3f2a9c0e-1d4b"), std::string("desk-1234-host-ed_TIME98765"), longest})
    {
        const std::string line = HandOverProtocol::FormatShowRequest(token);
        EXPECT_LT(line.size() + 1, HandOverProtocol::kMaxLine);
        EXPECT_EQ(HandOverProtocol::ParseMessage(line), (HandOverMessage{HandOverRequest::Show, token}))
            << line;
        // ParseRequest accepts the same line and reports the request without the token.
        EXPECT_EQ(HandOverProtocol::ParseRequest(line), HandOverRequest::Show);
    }
    // Nothing a line could be broken with travels; the request goes without it.
    for (const std::string& token : {std::string(), std::string("two words"), std::string("line\nbreak"),
                                     std::string("tab\tin"), std::string("\xc3\xa9t\xc3\xa9"), longest + "k"})
        EXPECT_EQ(HandOverProtocol::FormatShowRequest(token),
                  HandOverProtocol::FormatRequest(HandOverRequest::Show));
    // Incoming lines: a token only after SHOW, exactly one, printable.
    for (const char* bad : {"QUILLMARK/1 SHOW ", "QUILLMARK/1 SHOW a b", "QUILLMARK/1 EXIT token",
                            "QUILLMARK/1 SAVE-ALL-AND-EXIT token", "QUILLMARK/1 SHOW to\x7fken"})
        EXPECT_FALSE(HandOverProtocol::ParseMessage(bad)) << bad;
    // An overlong token is treated differently by direction: the sender drops it and still asks
    // for SHOW, while the receiver refuses the whole line.
    EXPECT_FALSE(HandOverProtocol::ParseMessage("QUILLMARK/1 SHOW " + longest + "k"));
}

TEST(UnixSocketClient, FailsAtOnceWithoutAServer)
{
    TestSupport::TempDir dir;
    std::string reply;
    EXPECT_FALSE(UnixSocketClient::Request(ToFsPath(dir.File("none")), "x", reply, 3000, 64));
    // The 201 characters do not fit into a Linux socket address, which holds 108 bytes of path.
    // The call has to fail and not connect to a shortened path.
    EXPECT_FALSE(UnixSocketClient::Request("/" + std::string(200, 'a'), "x", reply, 3000, 64));
    // A file that is not a socket.
    ASSERT_TRUE(TestSupport::WriteBinary(dir.File("plain"), "x"));
    EXPECT_FALSE(UnixSocketClient::Request(ToFsPath(dir.File("plain")), "x", reply, 3000, 64));
}
