// Entry point of the window tests: a wx application without a main loop of
// its own; tests create windows and pump events themselves.
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
// A GUI application object, so that wxEntryStart initialises the toolkit.
class TestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    setenv("NO_AT_BRIDGE", "1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time, without a display) needs no toolkit.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv))
        return 2;
    wxInitAllImageHandlers();
    wxTheApp->CallOnInit();
    // Log records go to stderr: the default target would show them in a modal
    // window that nobody closes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
