// main() for headless tests: wxBase is initialised once so that toolkit strings, conversions,
// threads and the log behave as in the programs.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    return RUN_ALL_TESTS();
}
