// The programs behind the desktop's windows, read from a client list we set
// on the root window ourselves.
#include "ui/platform/X11ClientPrograms.h"

#include <gtest/gtest.h>

// Xlib after gtest: its macros would clash with gtest names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Publishes a client list of four windows that stand for two processes and an invalid one, then
// expects a single program path. The list is set on the root window of the shared display, so it
// is removed again at the end.
TEST(X11ClientProgramsTest, ListsEachOtherProgramOnceFromTheClientList)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0)
    {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(127);
    }
    usleep(100 * 1000); // until the child runs the new program
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom listAtom = XInternAtom(display, "_NET_CLIENT_LIST", False);
    // The window is never mapped; only its property matters. Xlib takes 32-bit property data as an
    // array of long, hence the unsigned long parameter.
    auto window = [&](unsigned long pid)
    {
        const Window w = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        XChangeProperty(display, w, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        return w;
    };
    const unsigned long self = static_cast<unsigned long>(getpid());
    // Sleeper, self, sleeper again and process id 0: the duplicate is merged, while the test's own
    // process and the 0 are left out, so one entry remains.
    const Window windows[] = {window(static_cast<unsigned long>(sleeper)), window(self),
                              window(static_cast<unsigned long>(sleeper)), window(0)};
    XChangeProperty(display, root, listAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(windows), 4);
    // Waits until the server has handled all requests, so the list is complete before it is read.
    XSync(display, False);

    const std::vector<wxString> programs = X11ClientPrograms::ListWindowPrograms(display, self);
    // /bin/sleep may be a symbolic link, so the expected path is resolved first. realpath
    // allocates the result, which is freed below.
    char* expected = realpath("/bin/sleep", nullptr);
    ASSERT_TRUE(expected);
    EXPECT_EQ(programs, std::vector<wxString>{wxString(expected)})
        << "two windows, one program; this one left out";
    free(expected);

    // A property on the root window is not removed when the connection closes, so it would stay
    // visible to later clients.
    XDeleteProperty(display, root, listAtom);
    for (Window w : windows)
        XDestroyWindow(display, w);
    XCloseDisplay(display);
    kill(sleeper, SIGKILL);
    // Collects the killed child so that it does not remain as a zombie.
    waitpid(sleeper, nullptr, 0);
}
} // namespace
