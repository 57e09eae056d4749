// The program's status icon as a desktop host sees it: the real program on a
// private X server and a private session bus, whose watcher (a test program)
// has a host registered. The test talks to the item as a host would.
#include "PrivateXServer.h"
#include "common/ProgramVersion.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <wx/filename.h>

namespace
{
using TestSupport::TempDir;
using TestSupport::WaitFor;
using Clock = std::chrono::steady_clock;
// Long enough for a loaded machine; only a broken program waits this long.
constexpr auto kPatience = std::chrono::seconds(60);

// Owns a child process through its pid. The value -1 means that there is none or that it was
// already reaped, so Stop can be called again, as the destructor does after TearDown.
struct Child
{
    pid_t pid = -1;
    ~Child() { Stop(); }
    // SIGKILL cannot be caught or ignored, so the blocking waitpid comes back soon. Clearing pid
    // afterwards keeps a later call from signalling a process that got the same number.
    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // The exit status, or -1 when it still runs at the deadline.
    int Wait(Clock::time_point deadline)
    {
        // Looks at the child at least once, even when the deadline has passed. An end by a signal
        // is reported the way a shell does it, for example 128 + 11 = 139 for SIGSEGV, so it
        // cannot be mistaken for a clean exit. On a timeout pid is kept, and TearDown can still
        // stop the child.
        while (pid > 0)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
};

class StatusNotifierTrayTest : public ::testing::Test
{
protected:
    // Builds the surroundings in the order of need: the X server, the folders, the bus, a
    // connection of the test to it, then the watcher. The program itself is left to StartProgram.
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, so TearDown has
    // to cope with a half-built fixture.
    void SetUp() override
    {
        ASSERT_TRUE(m_x.IsOk());
        for (const char* sub : {"home", "data", "config", "runtime"})
            ASSERT_TRUE(wxFileName::Mkdir(m_root.Path() + "/" + sub, 0700));
        const std::string bus = Folder("runtime") + "/test-bus";
        m_address = "unix:path=" + bus;
        // With --nofork the daemon stays the process that was started, so the recorded pid is the
        // one that Stop has to end.
        m_bus.pid = TestSupport::StartProgram(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address}, {});
        // The daemon needs a moment to open its socket, and connecting fails until then. Such
        // failures are expected, so no error is collected and the attempt is repeated.
        // MESSAGE_BUS_CONNECTION makes GLib say Hello to the bus, without which the bus would not
        // accept further calls.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                m_connection = g_dbus_connection_new_for_address_sync(
                    m_address.c_str(),
                    GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, nullptr);
                return m_connection != nullptr;
            }))
            << "the private session bus did not start";
        // Keeps the program off the user's own files, display and session bus. GDK_BACKEND makes
        // GTK use the private X server even in a Wayland session, and the fixed locale keeps the
        // labels and the window title in the English that the tests compare with.
        m_env = {{"HOME", Folder("home")},
                 {"XDG_DATA_HOME", Folder("data")},
                 {"XDG_CONFIG_HOME", Folder("config")},
                 {"XDG_RUNTIME_DIR", Folder("runtime")},
                 {"DISPLAY", m_x.Name()},
                 {"DBUS_SESSION_BUS_ADDRESS", m_address},
                 {"GDK_BACKEND", "x11"},
                 {"NO_AT_BRIDGE", "1"},
                 {"LANGUAGE", "C.UTF-8"},
                 {"LC_ALL", "C.UTF-8"},
                 {"LC_MESSAGES", "C.UTF-8"},
                 {"LANG", "C.UTF-8"}};
        m_watcher.pid = TestSupport::StartProgram({QM_SNI_WATCHER}, m_env);
        // Owning the name is the sign that the watcher can be asked; RegisteredItems calls it by
        // this name.
        ASSERT_TRUE(WaitFor([&] { return NameHasOwner("org.kde.StatusNotifierWatcher"); }))
            << "the test watcher did not take its name";
    }

    // The programs that use the bus are stopped before the bus itself. The connection is null when
    // SetUp failed before it was made.
    void TearDown() override
    {
        m_program.Stop();
        m_watcher.Stop();
        if (m_connection)
            g_object_unref(m_connection);
        m_bus.Stop();
    }

    std::string Folder(const char* sub) const { return (m_root.Path() + "/" + sub).utf8_string(); }

    void StartProgram()
    {
        // This lies below the folder given as XDG_DATA_HOME, and the settings have to be in place
        // before the program starts. A failed ASSERT leaves just this helper: pid stays -1, and
        // the calling test then fails while it waits for the icon.
        const wxString folder = wxString::FromUTF8(Folder("data")) + "/Quillmark/";
        ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
        // Starts into the tray, exits without asking, reaches no network.
        ASSERT_TRUE(TestSupport::WriteBinary(
            folder + "quillmark3.cfg",
            std::string("[Options]\nConfigOK=1\nHotKey=0\nHotKeyVK=0\nMinimizeOnRun=1\nConfirmationExit=0\n"
                        "MarkdownExternalImages=0\n[Stat]\nRuns=1\n[updates]\nCCheckForUpdates=0\n"
                        "WhatsNewVersion=") +
                kQuillmarkVersion + "\n"));
        m_program.pid = TestSupport::StartProgram({QM_PROGRAM}, m_env);
    }

    // Makes a blocking call and records a test failure if it brings no reply, so callers need not
    // report it again. The call takes over parameters when they come fresh from g_variant_new,
    // while the caller owns the reply and must unref it. With a replyType, a reply of another type
    // counts as an error; null accepts any type. NO_AUTO_START keeps the bus from launching a
    // service for a name without owner.
    GVariant* Call(const std::string& name, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType)
    {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(m_connection, name.c_str(), path, interface, method, parameters,
                                        replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 20000, nullptr, &error);
        if (!reply)
        {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }

    // Does not go through Call, because it is polled while names come and go: a failed query just
    // counts as no owner and records no test failure.
    bool NameHasOwner(const char* name)
    {
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        // Must be a gboolean, as g_variant_get writes a whole int for the type b, more than a bool
        // can hold.
        gboolean owned = FALSE;
        if (reply)
        {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

    // The standard Get method wraps its result in a variant, so the reply is unpacked once and the
    // inner value is returned. The caller owns it; null means that Call has already recorded the
    // failure.
    GVariant* Property(const std::string& name, const char* path, const char* interface, const char* property)
    {
        GVariant* reply = Call(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property), "(v)");
        GVariant* value = nullptr;
        if (reply)
        {
            g_variant_get(reply, "(v)", &value);
            g_variant_unref(reply);
        }
        return value;
    }

    std::vector<std::string> RegisteredItems()
    {
        std::vector<std::string> items;
        GVariant* value = Property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        if (!value)
            return items;
        // The array belongs to the caller but its strings still belong to value. They are
        // therefore copied before value is released, and g_free frees the array alone.
        const gchar** list = g_variant_get_strv(value, nullptr);
        for (const gchar** at = list; at && *at; ++at)
            items.push_back(*at);
        g_free(list);
        g_variant_unref(value);
        return items;
    }

    std::string ItemString(const std::string& item, const char* property)
    {
        GVariant* value = Property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", property);
        if (!value)
            return {};
        // Most properties read here are plain strings, but Menu is an object path, which
        // g_variant_get_string can read as well. Any other type gives an empty text, so a
        // comparison fails instead of GLib being asked for a string that is not there.
        std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                                   g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                               ? g_variant_get_string(value, nullptr)
                               : "";
        g_variant_unref(value);
        return text;
    }

    // With --onlyvisible, xdotool prints the ids of mapped windows whose name matches, so a window
    // hidden to the tray gives no id line. The state comes from the X server and not from what the
    // program says about itself.
    bool MainWindowVisible()
    {
        std::string out;
        TestSupport::RunCommand({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "search",
                                 "--onlyvisible", "--name", "Quillmark: a place for your quick notes"},
                                &out);
        return !TestSupport::WindowIdLines(out).empty();
    }

    PrivateXServer m_x;
    TempDir m_root;
    std::string m_address;
    Child m_bus, m_watcher, m_program;
    // An owned reference, released in TearDown; null until the bus has accepted the connection.
    GDBusConnection* m_connection = nullptr;
    std::map<std::string, std::string> m_env;
};

// One entry of the tray menu. The id is what an Event call must name; type, label and icon stay
// empty when the program does not send that property. The icon holds the bytes of an image file
// and may contain zeros.
struct MenuEntry
{
    int id = 0;
    std::string type, label;
    std::string icon;
};

// Flattens the first level of a GetLayout reply. The reply is a revision and the root item, and
// each item is an id, its properties and its children, so the entries are child 2 of the root.
// Everything is copied into the result; the reply stays the caller's to release.
std::vector<MenuEntry> MenuEntries(GVariant* layoutReply)
{
    std::vector<MenuEntry> entries;
    guint32 revision = 0;
    GVariant* root = nullptr;
    g_variant_get(layoutReply, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i)
    {
        GVariant* boxed = g_variant_get_child_value(children, i);
        // Children come as an array of variants, so each one has to be unboxed before its id and
        // properties can be read.
        GVariant* child = g_variant_get_variant(boxed);
        MenuEntry entry;
        GVariant* properties = nullptr;
        // The null at the end skips the children of this entry, so submenus are not followed.
        g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        // The format &s lends a pointer into properties, which is why the texts are copied before
        // properties is released below.
        if (g_variant_lookup(properties, "type", "&s", &text))
            entry.type = text;
        if (g_variant_lookup(properties, "label", "&s", &text))
            entry.label = text;
        if (GVariant* icon = g_variant_lookup_value(properties, "icon-data", G_VARIANT_TYPE("ay")))
        {
            gsize size = 0;
            const void* bytes = g_variant_get_fixed_array(icon, &size, 1);
            // Copied with its length, as the data would otherwise be cut at the first zero byte.
            entry.icon.assign(static_cast<const char*>(bytes), size);
            g_variant_unref(icon);
        }
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
        entries.push_back(entry);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    return entries;
}
} // namespace

TEST_F(StatusNotifierTrayTest, RegistersWithTheWatcherAndShowsTheWindowFromItsClicksAndMenu)
{
    StartProgram();
    std::vector<std::string> items;
    ASSERT_TRUE(WaitFor([&] { return !(items = RegisteredItems()).empty(); }))
        << "the program registered no status icon";
    ASSERT_EQ(items.size(), 1u);
    const std::string item = items[0];
    // An rfind from position 0 that returns 0 tests for a prefix. The closing dash matters:
    // without it the pid 471 would also match the name of the pid 4711. The full text is also the
    // bus name under which the item is called below.
    EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(m_program.pid) + "-", 0), 0u) << item;
    EXPECT_EQ(ItemString(item, "Id"), "org.quillmark.Quillmark");
    EXPECT_EQ(ItemString(item, "Title"), "Quillmark");
    EXPECT_EQ(ItemString(item, "Status"), "Active");
    EXPECT_EQ(ItemString(item, "Category"), "ApplicationStatus");
    EXPECT_EQ(ItemString(item, "Menu"), "/MenuBar");
    // The icon as pixmaps of the sizes panels use, each complete.
    GVariant* pixmaps = Property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
    ASSERT_TRUE(pixmaps);
    std::vector<int> sizes;
    for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i)
    {
        gint32 width = 0, height = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
        // Four bytes for each pixel: 16 x 16 must give 1024 bytes and 48 x 48 must give 9216.
        EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(width) * height * 4);
        // Not blank, and alpha comes first: the pen's strokes are drawn,
        // the corners are clear.
        gsize size = 0;
        const auto* argb = static_cast<const unsigned char*>(g_variant_get_fixed_array(bytes, &size, 1));
        // Takes every fourth byte from 0 on, the alpha of each pixel, and keeps the highest. With
        // the colours first instead, these bytes would not be the alpha values.
        int strongest = 0;
        for (gsize at = 0; at < size; at += 4)
            strongest = std::max<int>(strongest, argb[at]);
        EXPECT_GE(strongest, 128) << width;
        // Reads the first pixel, the top left corner. An empty pixmap yields 255 here and so fails
        // instead of being read.
        EXPECT_EQ(size >= 4 ? argb[0] : 255, 0) << width;
        sizes.push_back(width);
        g_variant_unref(bytes);
    }
    g_variant_unref(pixmaps);
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 32, 48}));
    GVariant* tooltip = Property(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip");
    ASSERT_TRUE(tooltip);
    const gchar* tipTitle = nullptr;
    // The nulls skip the icon name, the pixmaps and the description. The title is lent by tooltip,
    // so it has to be compared before the unref.
    g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &tipTitle, nullptr);
    EXPECT_STREQ(tipTitle, "Quillmark");
    g_variant_unref(tooltip);

    // The tray menu, as a host draws it.
    GVariant* layout = Call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
    ASSERT_TRUE(layout);
    // Parent 0 is the root, the depth -1 asks for all levels and the empty name list for all
    // properties. MenuEntries copies what it needs, so the layout can go right after.
    const std::vector<MenuEntry> entries = MenuEntries(layout);
    g_variant_unref(layout);
    ASSERT_EQ(entries.size(), 3u);
    // The underscore marks the access key of the label and is part of what a host receives.
    EXPECT_EQ(entries[0].label, "_Open main window");
    EXPECT_EQ(entries[1].type, "separator");
    EXPECT_EQ(entries[2].label, "E_xit");
    for (const MenuEntry* entry : {&entries[0], &entries[2]})
        EXPECT_EQ(entry->icon.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << entry->label;
    GVariant* shown =
        Call(item, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0), "(b)");
    ASSERT_TRUE(shown);
    // Starts as TRUE so that the check passes only if the reply really says false, which tells the
    // host that the layout it has is still current.
    gboolean needUpdate = TRUE;
    g_variant_get(shown, "(b)", &needUpdate);
    EXPECT_FALSE(needUpdate) << "nothing changed";
    g_variant_unref(shown);

    // Started into the tray; "Open main window" shows the window.
    ASSERT_FALSE(MainWindowVisible()) << "the window should start in the tray";
    g_variant_unref(Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", entries[0].id, "clicked", g_variant_new_int32(0), 0u),
                         nullptr));
    // Polled, because the reply to the event does not have to wait until the window is mapped.
    ASSERT_TRUE(WaitFor([&] { return MainWindowVisible(); })) << "the menu did not show the window";

    // Esc hides it to the tray again, and a click on the icon shows it.
    std::string out;
    TestSupport::RunCommand({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "search",
                             "--onlyvisible", "--name", "Quillmark: a place for your quick notes"},
                            &out);
    const std::vector<std::string> windows = TestSupport::WindowIdLines(out);
    ASSERT_FALSE(windows.empty());
    // Key presses go to the window with the focus, so --sync waits until the focus has arrived
    // before Escape is sent.
    TestSupport::RunCommand({"env", "DISPLAY=" + std::string(m_x.Name()), "xdotool", "windowfocus", "--sync",
                             windows[0], "key", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return !MainWindowVisible(); })) << "Esc did not hide the window to the tray";
    // A host that hands an activation token with the click.
    g_variant_unref(Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "ProvideXdgActivationToken", g_variant_new("(s)", "tray-click_TIME4242"), nullptr));
    // Call waits for each reply, so the program has handled the token before this click arrives.
    // The two zeros are the screen position that a host passes along.
    g_variant_unref(Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                         g_variant_new("(ii)", 0, 0), nullptr));
    ASSERT_TRUE(WaitFor([&] { return MainWindowVisible(); }))
        << "a click on the icon did not show the window";

    // "Exit" ends the program (no question asked with confirmation off); the
    // icon goes with it.
    g_variant_unref(Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", entries[2].id, "clicked", g_variant_new_int32(0), 0u),
                         nullptr));
    // Only an exit with status 0 passes: a signal gives 128 or more, and a program that still runs
    // at the deadline gives -1.
    EXPECT_EQ(m_program.Wait(Clock::now() + kPatience), 0);
    EXPECT_FALSE(NameHasOwner(item.c_str()));
}

TEST_F(StatusNotifierTrayTest, MenuAnswersPropertyQueriesRejectsUnknownItemsAndFollowsANewWatcher)
{
    StartProgram();
    std::vector<std::string> items;
    ASSERT_TRUE(WaitFor([&] { return !(items = RegisteredItems()).empty(); }))
        << "the program registered no status icon";
    const std::string item = items[0];

    GVariant* version = Property(item, "/MenuBar", "com.canonical.dbusmenu", "Version");
    ASSERT_TRUE(version);
    EXPECT_EQ(g_variant_get_uint32(version), 3u);
    g_variant_unref(version);

    // Only the asked properties, of the asked items.
    const gchar* names[] = {"label"};
    // Asks for the label of the item 3, the Exit entry. The temporary vector lives until the end
    // of the statement, and GLib copies its contents into the new variant.
    GVariant* group =
        Call(item, "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
             g_variant_new("(@ai@as)",
                           g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, std::vector<gint32>{3}.data(), 1,
                                                     sizeof(gint32)),
                           g_variant_new_strv(names, 1)),
             "(a(ia{sv}))");
    ASSERT_TRUE(group);
    GVariant* list = g_variant_get_child_value(group, 0);
    ASSERT_EQ(g_variant_n_children(list), 1u);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(list, 0, "(i@a{sv})", &id, &properties);
    EXPECT_EQ(id, 3);
    // A count of 1 shows that the list of names is respected, since this entry also has an icon
    // that was not asked for.
    EXPECT_EQ(g_variant_n_children(properties), 1u);
    const gchar* label = nullptr;
    EXPECT_TRUE(g_variant_lookup(properties, "label", "&s", &label));
    EXPECT_STREQ(label, "E_xit");
    g_variant_unref(properties);
    g_variant_unref(list);
    g_variant_unref(group);

    // An unknown item is an error, and clicking it does nothing.
    GError* error = nullptr;
    // Calls GLib directly, because an error is the expected result here and Call would record it
    // as a test failure. No entry has the id 77.
    GVariant* reply =
        g_dbus_connection_call_sync(m_connection, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                    g_variant_new("(isvu)", 77, "clicked", g_variant_new_int32(0), 0u),
                                    nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 20000, nullptr, &error);
    EXPECT_EQ(reply, nullptr);
    if (error)
        g_error_free(error);
    // The separator cannot be run either; the program still answers.
    g_variant_unref(Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", 100, "clicked", g_variant_new_int32(0), 0u), nullptr));
    // An answer to a later question shows that the program survived both events, and the hidden
    // window shows that neither of them ran the open entry.
    EXPECT_EQ(ItemString(item, "Id"), "org.quillmark.Quillmark");
    EXPECT_FALSE(MainWindowVisible());

    // The desktop's watcher restarts: the icon registers with the new one.
    m_watcher.Stop();
    // The old name has to be gone first. Otherwise the wait for an owner below could be satisfied
    // by the old watcher before the new one is ready.
    ASSERT_TRUE(WaitFor([&] { return !NameHasOwner("org.kde.StatusNotifierWatcher"); }));
    m_watcher.pid = TestSupport::StartProgram({QM_SNI_WATCHER}, m_env);
    ASSERT_TRUE(WaitFor([&] { return NameHasOwner("org.kde.StatusNotifierWatcher"); }));
    // Compares the whole list, so the icon must be back under the same bus name and must be there
    // just once.
    ASSERT_TRUE(WaitFor([&] { return RegisteredItems() == std::vector<std::string>{item}; }))
        << "the icon did not register with the new watcher";
}
