// Entry point of the window-free tests: wxWidgets' base library only.
#include <clocale>
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    return RUN_ALL_TESTS();
}
