// Where the file dialogs that save the user's data start: the folder last used for their kind
// of file, else the user's recordings, else the documents (or home), never the program's own
// working folder; and what a choice or a cancel leaves for the next dialog.
#include "appbase/modal/WTFileFolders.h"
#include "tests/support/WTTestDirs.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <memory>

using namespace ovk;

namespace {

constexpr const char* kKindKey = "/paths/exportdir";

struct FolderCase
{
    const char* name;
    bool kindSet, kindExists, recordingsSet, recordingsExists;
    enum { Kind, Recordings, Documents } expected;
};

class FileFolders : public ::testing::TestWithParam<FolderCase>
{
protected:
    void SetUp() override
    {
        root = wxString(wttest::TempDir()) + "/folders_" + GetParam().name;
        kind = root + "/exports";
        recordings = root + "/recordings";
        wxMkdir(root);
        config = std::make_unique<wxFileConfig>("WattoraFolders", wxEmptyString, root + "/config", wxEmptyString,
                                                wxCONFIG_USE_LOCAL_FILE);
        previous = wxConfigBase::Set(config.get());
    }
    void TearDown() override
    {
        wxConfigBase::Set(previous);
        config.reset();
        wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
    }

    wxString root, kind, recordings;
    std::unique_ptr<wxFileConfig> config;
    wxConfigBase* previous = nullptr;
};

TEST_P(FileFolders, StartWhereTheUsersFilesAreNeverInTheProgramsFolder)
{
    const FolderCase& c = GetParam();
    if (c.kindSet)
        config->Write(kKindKey, kind);
    if (c.kindExists)
        wxMkdir(kind);
    if (c.recordingsSet)
        config->Write(kRecordFolderKey, recordings);
    if (c.recordingsExists)
        wxMkdir(recordings);
    // The program's folder is the working folder a dialog without a folder would open in.
    const wxString program = wxGetCwd();
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    const wxString fallback = wxDirExists(documents) ? documents : wxGetHomeDir();
    const wxString expected = c.expected == FolderCase::Kind         ? kind
                              : c.expected == FolderCase::Recordings ? recordings
                                                                     : fallback;
    EXPECT_EQ(WTStartFolder(kKindKey), expected);
    EXPECT_NE(WTStartFolder(kKindKey), program);
    // The recordings' own dialogs and any folder handed over directly fall back alike.
    EXPECT_EQ(WTStartFolderFrom(c.kindSet ? kind : wxString()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFolders,
    ::testing::Values(FolderCase{"LastFolderOfTheKind", true, true, true, true, FolderCase::Kind},
                      FolderCase{"KindNeverSaved", false, false, true, true, FolderCase::Recordings},
                      FolderCase{"KindFolderGone", true, false, true, true, FolderCase::Recordings},
                      FolderCase{"RecordingsGoneToo", true, false, true, false, FolderCase::Documents},
                      FolderCase{"NothingSavedYet", false, false, false, false, FolderCase::Documents}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A choice keeps its folder for the next dialog of its kind; a cancelled dialog (no path)
// keeps the folder from before.
TEST(FileFoldersRemember, AChoiceKeepsItsFolderACancelKeepsTheOldOne)
{
    const wxString root = wxString(wttest::TempDir()) + "/folders_remember";
    wxMkdir(root);
    wxMkdir(root + "/a");
    wxFileConfig config("WattoraFolders", wxEmptyString, root + "/config", wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* previous = wxConfigBase::Set(&config);
    WTRememberFolder(kKindKey, root + "/a/picture.png");
    EXPECT_EQ(WTStartFolder(kKindKey), root + "/a");
    WTRememberFolder(kKindKey, wxString());
    EXPECT_EQ(WTStartFolder(kKindKey), root + "/a");
    wxConfigBase::Set(previous);
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
