// Entry point of the window tests: a wx application without a main loop of
// its own; tests create windows and pump events themselves.
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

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
    // Test discovery at build time lists the tests without a display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv))
        return 2;
    wxInitAllImageHandlers();
    wxTheApp->CallOnInit();
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
