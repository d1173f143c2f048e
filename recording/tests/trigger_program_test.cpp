// The trigger program: adding and removing, the checks before a recording, the project
// section, and the evaluation per cycle with the events it queues.
#include "recording/triggers/RecordingTriggerList.h"
#include "recording/triggers/TriggerEvent.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace ovk;

// Collects the trigger events queued to it.
class EventSink : public wxEvtHandler
{
public:
    // The three event types share one handler, which notes their names in order of arrival. It
    // captures this, and it runs when Take() processes the queue, not when a trigger fires.
    EventSink()
    {
        auto take = [this](TriggerEvent& e) { events.push_back(Name(e.GetEventType())); };
        Bind(EVT_TRIGGER_RECORD_START, take);
        Bind(EVT_TRIGGER_RECORD_STOP, take);
        Bind(EVT_TRIGGER_FETCH_SAMPLING_VALUES, take);
    }
    // The events queued since the last call, as "start stop ...".
    std::string Take()
    {
        // The toolkit handles one queued event per call.
        while (m_pendingEvents && !m_pendingEvents->IsEmpty())
            ProcessPendingEvents();
        std::string out;
        for (const std::string& e : events)
            out += (out.empty() ? "" : " ") + e;
        // Emptied after each call, so a test sees just the events of the cycles since its last
        // Take().
        events.clear();
        return out;
    }
    static std::string Name(wxEventType t)
    {
        // Whatever is neither start nor stop is called "fetch". That fits because the constructor
        // binds no fourth type; a new one would need its own name here.
        return t == EVT_TRIGGER_RECORD_START ? "start" : t == EVT_TRIGGER_RECORD_STOP ? "stop" : "fetch";
    }
    std::vector<std::string> events;
};

// All times lie on one fixed day, so the tests depend on neither the clock nor a change of date.
wxDateTime At(int h, int m, int s, int ms = 0)
{
    return wxDateTime(15, wxDateTime::Dec, 2026, h, m, s, ms);
}

// Name and channel make the displayed name: "U" and 1 give "U1". With list limits they are
// appended, so "THD", 1, 5, 5 gives "THD1 (5:5)".
WTRequest Request(const char* value, int channel, int minlist = -1, int maxlist = -1)
{
    WTRequest r;
    r.Set(value, value, KMXModeSet(31), 2, "V", channel, minlist, maxlist);
    return r;
}

class TriggerProgram : public ::testing::Test
{
protected:
    // The list gets the address of the sink and posts to it. Without this call triggers still
    // fire, but no event is queued.
    void SetUp() override { list.SetEventHandler(&sink); }
    RecordingTriggerList list;
    EventSink sink;
};

// A start goes to the front and a stop to the end, each only if the same time and action is not
// there yet; other actions are appended unchecked. So the list becomes 9:00 start, 10:00 start,
// 11:00 stop and twice 12:00.
TEST_F(TriggerProgram, AddingTimeTriggersKeepsOneOfEachAndStartsInFront)
{
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    ASSERT_EQ(list.GetTimeTriggers().size(), 1u);
    list.AddTimeTrigger(At(9, 0, 0), RecordStart);
    list.AddTimeTrigger(At(11, 0, 0), RecordStop);
    list.AddTimeTrigger(At(11, 0, 0), RecordStop);
    list.AddTimeTrigger(At(12, 0, 0), NoAction);
    list.AddTimeTrigger(At(12, 0, 0), NoAction);
    auto t = list.GetTimeTriggers();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].GetTime(), At(9, 0, 0));
    EXPECT_EQ(t[1].GetTime(), At(10, 0, 0));
    EXPECT_EQ(t[2].GetAction(), RecordStop);
    EXPECT_EQ(t[3].GetAction(), NoAction) << "other actions are appended without the check";
    EXPECT_EQ(t[4].GetAction(), NoAction);

    list.AddDurationTrigger(wxTimeSpan::Seconds(5), RecordStop);
    list.AddDurationTrigger(wxTimeSpan::Seconds(5), RecordStop);
    EXPECT_EQ(list.GetDurationTriggers().size(), 1u);
}

// The flat index counts through the kinds in a fixed order: time, duration, measured value,
// digital inputs. The triggers are added in the reverse order to show that the order of adding
// does not matter across kinds.
TEST_F(TriggerProgram, RemovalByFlatIndexAndByValue)
{
    list.AddDigitalInputsTrigger({1}, {true}, {}, RecordStart);
    list.AddMeasuringValueTrigger(Request("U", 1), 5, 230, RecordStop);
    list.AddDurationTrigger(wxTimeSpan::Seconds(60), RecordStop);
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    const wxArrayString all = list.GetAllDescriptions();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[0].StartsWith("at time"));
    EXPECT_TRUE(all[1].StartsWith("after timespan"));
    EXPECT_TRUE(all[2].StartsWith("if value of U1"));
    EXPECT_TRUE(all[3].StartsWith("if digital inputs"));
    EXPECT_EQ(list.GetDescriptionsForAction(RecordStop).size(), 2u);

    EXPECT_EQ(list.RemoveTrigger(4), -1);
    EXPECT_EQ(list.RemoveTrigger(-1), -1) << "taken as unsigned";
    EXPECT_EQ(list.GetTriggerCount(), 4u);
    EXPECT_EQ(list.RemoveTrigger(1), 0);
    EXPECT_TRUE(list.GetDurationTriggers().empty()) << "line 1 is the duration trigger";
    EXPECT_EQ(list.RemoveTrigger(2), 0);
    EXPECT_TRUE(list.GetDigitalInputsTriggers().empty());

    list.AddTimeTrigger(At(11, 0, 0), RecordStop);
    list.RemoveTimeTrigger(At(11, 0, 1), RecordStop);
    EXPECT_EQ(list.GetTimeTriggers().size(), 2u) << "only the exact time is removed";
    // Removal by action does not look at the time: the 11:00 stop goes and the 10:00 start stays.
    list.RemoveTimeTriggerForAction(RecordStop);
    EXPECT_EQ(list.GetTimeTriggers().size(), 1u);
    list.RemoveDurationTrigger(wxTimeSpan::Seconds(1), RecordStop); // none: nothing happens
    // What remains is the 10:00 start and the measured value trigger.
    EXPECT_EQ(list.GetTriggerCount(), 2u);
}

// One trigger of each kind: the flat index names one line of the dialog's list, and removing
// it takes exactly that trigger, whichever list it lies in.
TEST(TriggerProgramRemoval, FlatIndexReachesEveryList)
{
    // Listed in the order of the flat index, as is the array left below, so that position k means
    // the same kind in both.
    const char* kinds[] = {"time", "duration", "measuring value", "digital inputs"};
    for (int line = 0; line < 4; ++line) {
        // Each line gets a new program, since a removal shifts the lines behind it.
        RecordingTriggerList l;
        l.AddDigitalInputsTrigger({1}, {true}, {}, RecordStart);
        l.AddMeasuringValueTrigger(Request("U", 1), 5, 230, RecordStop);
        l.AddDurationTrigger(wxTimeSpan::Seconds(60), RecordStop);
        l.AddTimeTrigger(At(10, 0, 0), RecordStart);
        const wxArrayString before = l.GetAllDescriptions();
        ASSERT_EQ(l.RemoveTrigger(line), 0) << "line " << line;
        const size_t left[] = {l.GetTimeTriggers().size(), l.GetDurationTriggers().size(),
                               l.GetMeasuringValueTriggers().size(), l.GetDigitalInputsTriggers().size()};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(left[k], k == line ? 0u : 1u) << "line " << line << ", " << kinds[k] << " triggers";
        // Taking the same line out of the earlier descriptions shows that the other three kept
        // their texts and their order.
        wxArrayString expected = before;
        expected.RemoveAt(static_cast<size_t>(line));
        EXPECT_EQ(l.GetAllDescriptions(), expected) << "line " << line;
    }
}

// Validate returns its messages one after the other, each ended by a line break. An empty text
// means the program can be started.
TEST_F(TriggerProgram, ValidationMessages)
{
    struct Case
    {
        std::function<void(RecordingTriggerList&)> program;
        const char* messages;
    } cases[] = {
        {[](RecordingTriggerList&) {}, "No start trigger defined\nNo stop trigger defined\n"},
        {[](RecordingTriggerList& l) { l.AddTimeTrigger(At(10, 0, 0), RecordStart); }, "No stop trigger defined\n"},
        {[](RecordingTriggerList& l) { l.AddDurationTrigger(wxTimeSpan::Seconds(5), RecordStop); },
         "No start trigger defined\n"},
        {[](RecordingTriggerList& l) {
             l.AddTimeTrigger(At(10, 0, 0), RecordStart);
             l.AddTimeTrigger(At(9, 0, 0), RecordStop);
         },
         "Stop time lies before start time\n"},
        {[](RecordingTriggerList& l) {
             // Equal times pass: a stop is reported when it lies before the start, not when it
             // coincides with it.
             l.AddTimeTrigger(At(10, 0, 0), RecordStart);
             l.AddTimeTrigger(At(10, 0, 0), RecordStop);
         },
         ""},
        {[](RecordingTriggerList& l) {
             // The first programmed start (inserted in front, so the last one in list
             // order) is compared, not the earliest time.
             l.AddTimeTrigger(At(9, 0, 0), RecordStart);
             // This start goes in front, so the list reads 8:00, 9:00. The 8:30 stop is compared
             // with 9:00 and reported, although it lies after the 8:00 start.
             l.AddTimeTrigger(At(8, 0, 0), RecordStart);
             l.AddTimeTrigger(At(8, 30, 0), RecordStop);
         },
         "Stop time lies before start time\n"},
        {[](RecordingTriggerList& l) {
             // A measured value counts as start trigger, so that message is absent. Each negative
             // duration gives a message of its own, hence the same line twice.
             l.AddMeasuringValueTrigger(Request("U", 1), 5, 1, RecordStart);
             l.AddDurationTrigger(wxTimeSpan::Seconds(-5), RecordStop);
             l.AddDurationTrigger(wxTimeSpan::Seconds(-6), RecordStop);
         },
         "Duration of recording is negative\nDuration of recording is negative\n"},
        {[](RecordingTriggerList& l) {
             // A start and a stop of any kind are enough. With no time triggers there is nothing
             // to compare in time.
             l.AddDigitalInputsTrigger({1}, {true}, {}, RecordStart);
             l.AddMeasuringValueTrigger(Request("U", 1), 5, 1, RecordStop);
         },
         ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        RecordingTriggerList l;
        cases[i].program(l);
        EXPECT_EQ(l.Validate().ToStdString(), cases[i].messages) << "case " << i;
    }
}

TEST_F(TriggerProgram, TimeTriggerFiresOnceStrictlyAfterItsTime)
{
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.Reset();
    list.CheckTimeTriggers(At(9, 59, 59, 999));
    list.CheckTimeTriggers(At(10, 0, 0, 0));
    EXPECT_EQ(sink.Take(), "") << "a cycle stamped exactly at the time does not fire";
    list.CheckTimeTriggers(At(10, 0, 0, 1));
    EXPECT_EQ(sink.Take(), "start");
    // The recording start is the stamp of the cycle that fired, 10:00:00.001, and not the
    // programmed 10:00:00. Durations count from this stamp.
    EXPECT_EQ(list.GetRecordingStart(), At(10, 0, 0, 1));
    list.CheckTimeTriggers(At(10, 0, 5));
    EXPECT_EQ(sink.Take(), "") << "once per arming";
    EXPECT_EQ(list.GetRecordingStart(), At(10, 0, 0, 1));
    // Reset clears the fired flags and the recording start but keeps the triggers, so the same
    // program can run again.
    list.Reset();
    EXPECT_FALSE(list.GetRecordingStart().IsValid());
    list.CheckTimeTriggers(At(10, 0, 6));
    EXPECT_EQ(sink.Take(), "start") << "re-armed";
}

TEST_F(TriggerProgram, StopBeforeAnyStartPostsNothingButIsUsedUp)
{
    list.AddTimeTrigger(At(9, 0, 0), RecordStop);
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    // 9:30 lies after the stop time, so the trigger is marked as fired although no recording runs
    // and no event is queued. It would otherwise stop the recording in the very cycle that starts
    // it.
    list.CheckTimeTriggers(At(9, 30, 0));
    EXPECT_EQ(sink.Take(), "");
    list.CheckTimeTriggers(At(10, 30, 0));
    EXPECT_EQ(sink.Take(), "start") << "the stop trigger fired already, with no event";
    EXPECT_TRUE(list.GetRecordingStart().IsValid());
    EXPECT_FALSE(list.HasRecordingStopped()) << "a stop before the start ends no rows";
}

TEST_F(TriggerProgram, DurationEndsAtTheFirstCycleAfterItsSpan)
{
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.AddDurationTrigger(wxTimeSpan::Seconds(3600), RecordStop);
    // The stamp equals the start time, which does not fire yet. Without a recording start a
    // duration has no point to count from.
    list.CheckTimeTriggers(At(10, 0, 0)); // start not yet known: durations skipped
    EXPECT_EQ(sink.Take(), "");
    list.CheckTimeTriggers(At(10, 0, 0, 500));
    EXPECT_EQ(sink.Take(), "start");
    // The recording began at 10:00:00.500, so the span of 3600 s ends at 11:00:00.500. The
    // comparison is strict, and the next stamp, .900, is the first one past it.
    list.CheckTimeTriggers(At(11, 0, 0, 500)); // exactly start + span: inside
    EXPECT_EQ(sink.Take(), "");
    list.CheckTimeTriggers(At(11, 0, 0, 900)); // between cycles the span ended
    EXPECT_EQ(sink.Take(), "stop");
    list.CheckTimeTriggers(At(11, 0, 5));
    EXPECT_EQ(sink.Take(), "");
}

// The same program runs twice to show that Reset leaves nothing behind from the first run, neither
// the start, the stopped state nor a fired flag.
TEST_F(TriggerProgram, ResetArmsStartAndDurationAgain)
{
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.AddDurationTrigger(wxTimeSpan::Seconds(1), RecordStop);
    for (int run = 0; run < 2; ++run) {
        list.Reset();
        EXPECT_FALSE(list.GetRecordingStart().IsValid() || list.HasRecordingStopped()) << "run " << run;
        list.CheckTimeTriggers(At(10, 0, 0, 500));
        EXPECT_EQ(sink.Take(), "start") << "run " << run;
        EXPECT_TRUE(list.GetRecordingStart().IsValid() && !list.HasRecordingStopped()) << "run " << run;
        // The recording started at 10:00:00.500, so 1.5 s have passed, more than the 1 s span.
        list.CheckTimeTriggers(At(10, 0, 2));
        EXPECT_EQ(sink.Take(), "stop") << "run " << run;
        EXPECT_TRUE(list.HasRecordingStopped()) << "run " << run;
        list.CheckTimeTriggers(At(10, 0, 3));
        EXPECT_EQ(sink.Take(), "") << "run " << run << ": both used up until the next arming";
    }
}

// Durations are evaluated after the time triggers within the same call. The start is set first,
// then 0 s have passed, which is more than -5 s, so both events are queued in this order.
TEST_F(TriggerProgram, NegativeDurationFiresWithTheStart)
{
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.AddDurationTrigger(wxTimeSpan::Seconds(-5), RecordStop);
    list.CheckTimeTriggers(At(10, 0, 1));
    EXPECT_EQ(sink.Take(), "start stop");
}

// Values belong to triggers by position: the caller has to pass them in the order of
// GetMeasuringValueRequests, here U1, I1, P1.
TEST_F(TriggerProgram, MeasuredValueFiresEveryCycleItHolds)
{
    list.AddMeasuringValueTrigger(Request("U", 1), MeasuringValueTrigger::GreaterEqual, 230, RecordStart);
    list.AddMeasuringValueTrigger(Request("I", 1), MeasuringValueTrigger::Greater, 5, RecordStop);
    list.AddMeasuringValueTrigger(Request("P", 1), MeasuringValueTrigger::NoOperator, 0, RecordStop);
    ASSERT_EQ(list.GetMeasuringValueRequests().size(), 3u);
    EXPECT_EQ(list.GetMeasuringValueRequests()[1].GetName(), "I1");
    // Needed even though the program has no time trigger: this call hands in the stamp of the
    // cycle, which a measured value then uses as recording start. It therefore comes first in each
    // cycle.
    list.CheckTimeTriggers(At(10, 0, 0));
    // I1 is 6 and meets its stop condition, but no recording has started. P1 has no operator, so
    // even 1e9 does not fire it.
    list.CheckMeasuringValueTriggers({229.9, 6, 1e9});
    EXPECT_EQ(sink.Take(), "") << "a stop before any start posts nothing";
    list.CheckMeasuringValueTriggers({230.0, 1, 1e9});
    EXPECT_EQ(sink.Take(), "start") << "exactly at the threshold with >=";
    EXPECT_EQ(list.GetRecordingStart(), At(10, 0, 0));
    list.CheckTimeTriggers(At(10, 0, 1));
    list.CheckMeasuringValueTriggers({231.0, 6, 1e9});
    EXPECT_EQ(sink.Take(), "start stop") << "fired flags are not consulted";
    EXPECT_EQ(list.GetRecordingStart(), At(10, 0, 0)) << "only the first firing sets the start";
    // Only U1 has a value. It fires again, while the stop on I1, which fired with 6 before, is
    // left out and not tested with an old value.
    list.CheckMeasuringValueTriggers({231.0}); // too few values: the rest stay untested
    EXPECT_EQ(sink.Take(), "start");
}

TEST_F(TriggerProgram, DigitalInputsFireOncePerCycle)
{
    // A stop posts an event only after a start, so a time trigger that is already due starts the
    // recording first.
    list.AddTimeTrigger(At(9, 0, 0), RecordStart);
    list.CheckTimeTriggers(At(10, 0, 0));
    EXPECT_EQ(sink.Take(), "start");
    list.AddDigitalInputsTrigger({1, 2}, {true, true}, {2}, RecordStop); // D1=1 OR D2=1
    // Word 3 sets inputs 1 and 2. Both sides of the OR hold, yet the trigger posts one event, and
    // it posts again in the next cycle as long as the formula holds.
    list.CheckDigitalInputsTriggers(3);
    EXPECT_EQ(sink.Take(), "stop");
    list.CheckDigitalInputsTriggers(3);
    EXPECT_EQ(sink.Take(), "stop");
    list.CheckDigitalInputsTriggers(0);
    EXPECT_EQ(sink.Take(), "");
}

TEST_F(TriggerProgram, OtherActionsAndNoHandler)
{
    // Fetching needs no recording start, unlike a stop. The second trigger holds as well, since 1
    // > 0, but NoAction posts nothing.
    list.AddMeasuringValueTrigger(Request("U", 1), 5, 0, FetchSamplingValues);
    list.AddMeasuringValueTrigger(Request("U", 2), 5, 0, NoAction);
    list.CheckMeasuringValueTriggers({1, 1});
    EXPECT_EQ(sink.Take(), "fetch");
    // With no handler set the trigger is still evaluated and marked as fired; just the event is
    // left out.
    RecordingTriggerList bare;
    bare.AddTimeTrigger(At(9, 0, 0), RecordStart);
    bare.CheckTimeTriggers(At(10, 0, 0));
    EXPECT_TRUE(bare.GetTimeTriggers()[0].IsFired());
}

TEST_F(TriggerProgram, AssignmentCopiesTriggersAndTimesNotTheHandler)
{
    list.AddTimeTrigger(At(9, 0, 0), RecordStart);
    list.CheckTimeTriggers(At(10, 0, 0));
    // Drops the start event of the setup; its text does not matter here.
    sink.Take();
    RecordingTriggerList project;
    project = list;
    EXPECT_EQ(project.GetEventHandler(), nullptr);
    EXPECT_EQ(project.GetRecordingStart(), At(10, 0, 0));
    EXPECT_EQ(project.GetLastEvaluation(), At(10, 0, 0));
    RecordingTriggerList other;
    other.AddDurationTrigger(wxTimeSpan::Seconds(1), RecordStop);
    list = other;
    // The target keeps its own handler. A project can so be assigned to the running list without
    // cutting its events off, and a plain project copy posts nothing.
    EXPECT_EQ(list.GetEventHandler(), &sink);
    EXPECT_TRUE(list.GetTimeTriggers().empty());
    EXPECT_EQ(list.GetDurationTriggers().size(), 1u);
    EXPECT_EQ(project.GetTimeTriggers().size(), 1u) << "a deep copy";
}

// In the file the digital inputs come before the measured values, while the flat index has them
// the other way round. A position in the section is therefore no index for RemoveTrigger.
TEST(TriggerProgramXml, SectionRoundTripInSectionOrder)
{
    RecordingTriggerList list;
    list.AddMeasuringValueTrigger(Request("THD", 1, 5, 5), 1, 0.0000001, RecordStop);
    list.AddDigitalInputsTrigger({1, 3}, {true, false}, {1}, RecordStop);
    list.AddDurationTrigger(wxTimeSpan::Seconds(3600), RecordStop);
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    TiXmlElement section("recordingtriggerlist");
    ASSERT_TRUE(list.WriteXml(&section));
    std::string order;
    for (const TiXmlElement* e = section.FirstChildElement(); e; e = e->NextSiblingElement())
        order += std::string(order.empty() ? "" : " ") + e->Value();
    EXPECT_EQ(order, "timetrigger durationtrigger digitalinputstrigger measuringvaluetrigger");

    RecordingTriggerList back;
    ASSERT_TRUE(back.ReadXml(&section));
    EXPECT_EQ(back.GetAllDescriptions(), list.GetAllDescriptions());
    EXPECT_EQ(back.GetMeasuringValueTriggers()[0].GetTriggerValue(), 0.0000001);
    EXPECT_EQ(back.GetMeasuringValueRequests()[0].GetName(), "THD1 (5:5)");
    EXPECT_TRUE(back.ReadXml(&section)) << "reading appends";
    // A second read adds the four triggers again, without the check of AddTimeTrigger: the 10:00
    // start is now there twice. To replace a program, read into an empty list.
    EXPECT_EQ(back.GetTriggerCount(), 8u);
    // No section at all counts as an empty program and not as an error.
    EXPECT_TRUE(back.ReadXml(nullptr));
}

// The second child has no time and is refused, which ends the loop. The first trigger stays in the
// list and the duration behind it is not read, so after false the list may be partly filled.
TEST(TriggerProgramXml, RefusedChildStopsReadingAndKeepsWhatWasRead)
{
    TiXmlDocument doc;
    doc.Parse("<recordingtriggerlist>"
              "<timetrigger action=\"RecordStart\" time=\"2026-12-15 10:00:00\" />"
              "<timetrigger action=\"RecordStop\" />"
              "<durationtrigger action=\"RecordStop\" duration=\"60\" />"
              "<other />"
              "</recordingtriggerlist>");
    RecordingTriggerList list;
    EXPECT_FALSE(list.ReadXml(doc.RootElement()));
    EXPECT_EQ(list.GetTimeTriggers().size(), 1u);
    EXPECT_TRUE(list.GetDurationTriggers().empty());
}

// A time that is present but unreadable is treated more mildly than a missing one: its trigger is
// left out with one warning and the rest of the section is read, with true as result.
TEST(TriggerProgramXml, UnreadableTimeDropsItsTriggerWithAWarning)
{
    std::vector<std::pair<int, wxString>> logged;
    // The sink is static, so it serves all lists, and it refers to the local vector.
    RecordingTriggerList::SetLogSink([&](int level, const wxString& text) { logged.emplace_back(level, text); });
    TiXmlDocument doc;
    doc.Parse("<recordingtriggerlist>"
              "<timetrigger action=\"RecordStart\" time=\"15.12.2026 10:00:00\" />"
              "<timetrigger action=\"RecordStop\" time=\"2026-12-15 11:00:00\" />"
              "</recordingtriggerlist>");
    RecordingTriggerList list;
    EXPECT_TRUE(list.ReadXml(doc.RootElement()));
    // Removed before the first ASSERT, which may leave the test early; a sink left in place would
    // refer to a vector that is gone.
    RecordingTriggerList::SetLogSink({});
    ASSERT_EQ(list.GetTimeTriggers().size(), 1u);
    EXPECT_EQ(list.GetTimeTriggers()[0].GetAction(), RecordStop);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, RecordingTriggerList::kLogWarning);
}

TEST(TriggerProgramDebug, LinesForTimeDurationAndValues)
{
    std::vector<wxString> lines;
    RecordingTriggerList::SetLogSink([&](int, const wxString& text) { lines.push_back(text); });
    RecordingTriggerList list;
    list.AddTimeTrigger(At(10, 0, 0), RecordStart);
    list.AddDurationTrigger(wxTimeSpan::Seconds(2), RecordStop);
    list.AddMeasuringValueTrigger(Request("U", 1), 5, 230, RecordStop);
    list.AddDigitalInputsTrigger({1, 2}, {true, true}, {1}, RecordStop);
    // One call writes two lines, time then duration. The start is set in this cycle, so the
    // elapsed duration in the second line is 0 and the stop is still false.
    list.CheckTimeTriggers(At(10, 0, 1));
    list.CheckMeasuringValueTriggers({231});
    // Word 1 sets input 1 alone, so D1=1 AND D2=1 fails. This kind logs its result without the
    // word or the formula.
    list.CheckDigitalInputsTriggers(1);
    RecordingTriggerList::SetLogSink({});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "start recording: true; time: 26/12/15-10:00:01, trigger: 26/12/15-10:00:00");
    EXPECT_EQ(lines[1], "stop recording: false; duration: 00:00:00.000, trigger: 00:00:02.000");
    EXPECT_EQ(lines[2], "stop recording: true; value: U1 = 231.000000, trigger: 230.000000");
    EXPECT_EQ(lines[3], "stop recording: false;");
}

// The acquisition thread evaluates while the GUI thread edits and replaces the program (a
// project opened while an event recording is armed). Run under the sanitizers this shows any
// unguarded access.
TEST(TriggerProgramThreads, EvaluationWhileTheProgramIsReplaced)
{
    RecordingTriggerList list;
    EventSink sink;
    list.SetEventHandler(&sink);
    std::atomic<bool> stop{false};
    std::thread evaluator([&] {
        long long ms = 0;
        while (!stop) {
            // Each pass is a cycle 1 ms later, so the start and the durations, which grow with i,
            // come due at changing moments.
            list.CheckTimeTriggers(At(10, 0, 0) + wxTimeSpan::Milliseconds(ms++));
            list.CheckDigitalInputsTriggers(static_cast<int>(ms));
            list.CheckMeasuringValueTriggers({double(ms), double(ms)});
        }
    });
    for (int i = 0; i < 300; ++i) {
        RecordingTriggerList project;
        project.AddTimeTrigger(At(10, 0, 0), RecordStart);
        project.AddDurationTrigger(wxTimeSpan::Milliseconds(i), RecordStop);
        project.AddDigitalInputsTrigger({1, 2, 3}, {true, true, false}, {1, 2}, RecordStop);
        project.AddMeasuringValueTrigger(Request("U", 1), 5, i, RecordStop);
        // Replaces all triggers while the other thread may be in the middle of a cycle. The sink
        // stays connected, since assignment does not touch the handler.
        list = project;
        list.AddMeasuringValueTrigger(Request("I", 1), 1, i, RecordStart);
        list.RemoveTrigger(0);
        list.Reset();
    }
    stop = true;
    // The thread uses the list and the sink by reference, so it has to end before the sink is
    // emptied and before either is destroyed.
    evaluator.join();
    // Handles what was queued. Which events came depends on the timing of the threads, so their
    // text is not checked; only the final number of triggers is certain.
    sink.Take();
    EXPECT_EQ(list.GetTriggerCount(), 4u);
}

} // namespace
