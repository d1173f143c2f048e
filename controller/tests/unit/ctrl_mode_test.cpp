// The controller mode: the permission check over modes, kinds and flags, the previous mode and
// the flag times.
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTPluginConnection.h"

#include <gtest/gtest.h>

using ovk::WTCtrlMode;
using ovk::WTPluginConnection;

namespace {

struct FakeOwner : ovk::WTCtrlModeOwner
{
    void ShowModeText(const wxString& text) override { shown = text; }
    bool IsInstrumentConnected() const override { return connected; }
    const WTPluginConnection* GetExclusivePlugin() const override { return exclusive; }
    bool IsInstrumentLent() const override { return lent; }

    wxString shown;
    bool connected = false;
    bool lent = false;
    const WTPluginConnection* exclusive = nullptr;
};

struct PermissionRow
{
    int mode;
    int kind;
    bool closing;
    // By (connected, the asking plug-in holds exclusive access):
    // {no/no, no/yes, yes/no, yes/yes}.
    int expected[4];
};

// clang-format off
const PermissionRow kRows[] = {
    // remove values (0) and add values (1)
    {0, 0, false, {3, 3, 3, 3}},     {0, 1, false, {3, 3, 3, 3}},
    {1, 0, false, {12, 12, 0, 0}},   {1, 1, false, {12, 12, 0, 0}},
    {2, 0, false, {5, 5, 5, 5}},     {2, 1, false, {5, 5, 5, 5}},
    {3, 0, false, {12, 12, 0, 0}},   {3, 1, false, {12, 12, 0, 0}},
    {4, 1, false, {12, 12, 0, 0}},   {5, 0, false, {0, 0, 0, 0}},
    {5, 1, false, {0, 0, 0, 0}},     {6, 1, false, {12, 12, 0, 0}},
    {6, 1, true,  {12, 12, 0, 0}},   {5, 1, true,  {0, 0, 0, 0}},
    // instrument command (2)
    {0, 2, false, {6, 6, 6, 6}},     {1, 2, false, {6, 6, 6, 6}},
    {2, 2, false, {6, 12, 6, 0}},    {3, 2, false, {6, 6, 6, 6}},
    {5, 2, false, {6, 6, 6, 6}},     {6, 2, false, {6, 6, 6, 6}},
    {2, 2, true,  {6, 12, 6, 0}},
    // exclusive request (3)
    {0, 3, false, {3, 3, 3, 3}},     {1, 3, false, {12, 12, 0, 0}},
    {2, 3, false, {5, 0, 5, 0}},     {3, 3, false, {4, 4, 4, 4}},
    {4, 3, false, {12, 12, 0, 0}},   {5, 3, false, {4, 4, 4, 4}},
    {6, 3, false, {12, 12, 0, 0}},
    {0, 3, true,  {2, 2, 2, 2}},     {2, 3, true,  {2, 2, 2, 2}},
    {5, 3, true,  {2, 2, 2, 2}},     {6, 3, true,  {2, 2, 2, 2}},
};
// clang-format on

} // namespace

TEST(CtrlMode, PermissionByModeKindAndFlags)
{
    for (const PermissionRow& row : kRows) {
        for (int combo = 0; combo < 4; ++combo) {
            FakeOwner owner;
            WTCtrlMode mode(&owner);
            WTPluginConnection asking(1001, -1);
            WTPluginConnection other(1002, -1);
            owner.connected = (combo & 2) != 0;
            owner.exclusive = (combo & 1) ? &asking : &other;
            mode.SetMode(row.mode);
            if (row.closing)
                mode.SetFlags(WTCtrlMode::kClosing);
            asking.resultCode = 77;
            const int result = mode.CheckPermission(row.kind, &asking);
            EXPECT_EQ(result, row.expected[combo])
                << "mode " << row.mode << " kind " << row.kind << " closing " << row.closing << " connected "
                << owner.connected << " holder " << (combo & 1);
            EXPECT_EQ(asking.resultCode, result) << "the result is stored in the connection";
        }
    }
}

// While another part of the controller has the instrument (its link closed for a window of
// its own, or open for a dialog or a run that uses it), whatever would reach the instrument is
// refused with its own code, connected or not; what needs no instrument, or is refused for
// another reason first, is as before.
TEST(CtrlMode, ALentInstrumentRefusesWhatWouldReachIt)
{
    const struct
    {
        int mode;
        int kind;
        int expected;
    } rows[] = {
        {1, 0, 13}, {1, 1, 13}, {6, 1, 13}, {3, 1, 13}, {1, 3, 13}, {6, 3, 13}, {4, 3, 13},
        {2, 2, 13}, // the owner's own instrument command
        {5, 1, 0},  {5, 3, 4},  {0, 1, 3},  {2, 1, 5},  {1, 2, 6},
    };
    for (const auto& row : rows) {
        for (bool connected : {false, true}) {
            FakeOwner owner;
            owner.lent = true;
            owner.connected = connected;
            WTCtrlMode mode(&owner);
            WTPluginConnection asking(1001, -1);
            owner.exclusive = &asking;
            mode.SetMode(row.mode);
            EXPECT_EQ(mode.CheckPermission(row.kind, &asking), row.expected)
                << "mode " << row.mode << " kind " << row.kind << " connected " << connected;
            EXPECT_EQ(asking.resultCode, row.expected);
            owner.lent = false; // given back: as before
            EXPECT_EQ(mode.CheckPermission(row.kind, &asking) == WTCtrlMode::kRefusedInstrumentLent, false);
        }
    }
}

// A grant that waits for the other plug-ins' stop acknowledgements belongs to its plug-in: a
// second request meanwhile is refused as if the first were exclusive already.
TEST(CtrlMode, AGrantOnItsWayIsNotGivenTwice)
{
    FakeOwner owner;
    owner.connected = true;
    WTCtrlMode mode(&owner);
    WTPluginConnection first(1001, -1);
    WTPluginConnection second(1002, -1);
    for (int m : {WTCtrlMode::kInteractive, WTCtrlMode::kConfig}) {
        mode.SetMode(m);
        mode.SetFlagsExactly(WTCtrlMode::kExclusivePending);
        owner.exclusive = &first;
        EXPECT_EQ(mode.CheckPermission(WTCtrlMode::kExclusiveRequest, &second), 5) << "mode " << m;
        EXPECT_EQ(mode.CheckPermission(WTCtrlMode::kExclusiveRequest, &first), 0) << "mode " << m;
        owner.exclusive = nullptr; // the owner went before the grant came
        EXPECT_EQ(mode.CheckPermission(WTCtrlMode::kExclusiveRequest, &second), 0) << "mode " << m;
    }
}

TEST(CtrlMode, UnknownKindKeepsTheStoredResult)
{
    FakeOwner owner;
    owner.connected = true;
    WTCtrlMode mode(&owner);
    mode.SetMode(WTCtrlMode::kInteractive);
    WTPluginConnection plugin(1001, -1);
    plugin.resultCode = 9;
    EXPECT_EQ(mode.CheckPermission(4, &plugin), 9);
    EXPECT_EQ(mode.CheckPermission(-1, &plugin), 9);
    EXPECT_EQ(plugin.resultCode, 9);
}

TEST(CtrlMode, PreviousModeSkipsNoneAndTheStatusTextFollows)
{
    FakeOwner owner;
    WTCtrlMode mode(&owner);
    EXPECT_EQ(mode.GetMode(), 0);
    EXPECT_EQ(mode.GetPreviousMode(), 0);
    EXPECT_EQ(mode.GetFlags(), 0);

    mode.SetMode(WTCtrlMode::kInteractive); // after 0: previous stays 0
    EXPECT_EQ(mode.GetPreviousMode(), 0);
    EXPECT_EQ(owner.shown, "interactive mode");
    mode.SetMode(WTCtrlMode::kConfig);
    EXPECT_EQ(mode.GetPreviousMode(), 1);
    EXPECT_EQ(owner.shown, "config mode");
    mode.SetMode(WTCtrlMode::kNone);
    EXPECT_EQ(mode.GetPreviousMode(), 6);
    mode.SetMode(WTCtrlMode::kSampling); // after 0: previous keeps 6
    EXPECT_EQ(mode.GetPreviousMode(), 6);
    EXPECT_EQ(owner.shown, "unknown mode");

    const std::pair<int, const char*> texts[] = {{0, "none mode"},        {1, "interactive mode"},
                                                 {2, "exclusive mode"},   {3, "recording mode"},
                                                 {4, "unknown mode"},     {5, "view record mode"},
                                                 {6, "config mode"},      {9, "unknown mode"}};
    for (const auto& [number, text] : texts)
        EXPECT_STREQ(WTCtrlMode::GetModeText(number), text) << number;
}

TEST(CtrlMode, FlagTimesKeepTheLaterSettingAndCount)
{
    WTCtrlMode mode(nullptr);
    time_t now = 1000;
    mode.SetClock([&now] { return now; });

    mode.SetFlags(WTCtrlMode::kStopAckAwaited | WTCtrlMode::kPaused);
    EXPECT_EQ(mode.GetFlags(), 0x21);
    now = 1005;
    mode.SetFlags(WTCtrlMode::kStopAckAwaited | WTCtrlMode::kClosing);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kStopAckAwaited).setAt, 1005);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kStopAckAwaited).count, 2);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kClosing).setAt, 1005);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kClosing).count, 1);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kConfigAckAwaited).count, 0);
    // Only the three awaited-acknowledgement bits are timed.
    EXPECT_EQ(mode.GetFlagTimes().size(), 2u);

    now = 2000;
    mode.ClearFlags(WTCtrlMode::kStopAckAwaited);
    EXPECT_EQ(mode.GetFlags(), 0x22);
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kStopAckAwaited).setAt, 1005) << "clearing keeps the time";
    mode.SetFlags(WTCtrlMode::kPaused); // untimed bits read no clock
    EXPECT_EQ(mode.GetFlagTime(WTCtrlMode::kStopAckAwaited).setAt, 1005);
}
