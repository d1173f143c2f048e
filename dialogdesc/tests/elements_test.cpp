// The element kinds: every parameter of each kind, its defaults and the structure checks.
#include "KMXDTestLog.h"

namespace {

using Messages = std::vector<std::string>;
// kStructure copies this text and kChild1 while it is being built at start-up. Objects in one
// source file are built in the order of their definitions, so both strings have to stay above the
// table.
const std::string kFailed = kParseFailed;

class ElementsTest : public KMXDLogTest {};

TEST_F(ElementsTest, KindNumbersAndSizers)
{
    struct { const char* text; int kind; bool sizer; } kinds[] = {
        {"BOXSIZER", KMXD_BOXSIZER, true},   {"GRIDSIZER", KMXD_GRIDSIZER, true},
        {"TEXT", KMXD_TEXT, false},          {"INPUT", KMXD_INPUT, false},
        {"DATE", KMXD_DATE, false},          {"TIME", KMXD_TIME, false},
        {"CHECK", KMXD_CHECK, false},        {"SPIN", KMXD_SPIN, false},
        {"BUTTON", KMXD_BUTTON, false},
    };
    for (const auto& k : kinds) {
        ASSERT_TRUE(Parse(k.text)) << k.text;
        EXPECT_EQ(Top()->kind(), k.kind);
        EXPECT_EQ(Top()->IsSizer(), k.sizer);
    }
    // A bare NOTEBOOK or OPTION line does not parse, as kStructure shows, so here only the numbers
    // are checked. The order of the numbers matters too: Walk in KMXDFuzzInput.cpp treats kinds
    // above KMXD_CHOICE as having no children.
    EXPECT_EQ(KMXD_NOTEBOOK, 5);
    EXPECT_EQ(KMXD_OPTION, 15);
}

TEST_F(ElementsTest, DefaultsOfEveryKind)
{
    // The CHILDREN counts make the nesting, not the indentation. GRIDSIZER gives no count and so
    // takes no lines, which makes SPIN the second child of the box and CHOICE the third.
    ASSERT_TRUE(Parse("BOXSIZER CHILDREN=3\n"
                      " GRIDSIZER\n"
                      " SPIN\n"
                      " CHOICE CHILDREN=1\n  OPTION\n"));
    auto& box = As<KMXDHBoxSizer>(Top());
    EXPECT_EQ(box.GetOrient(), 0);
    EXPECT_FALSE(box.IsVertical());
    EXPECT_EQ(box.GetW(), 0);
    EXPECT_EQ(box.GetH(), 0);
    // The border is the one size here that does not default to 0, so a description that wants none
    // has to say BORDER=0.
    EXPECT_EQ(box.GetBorder(), 2);
    EXPECT_TRUE(box.IsEnabled());
    EXPECT_EQ(box.GetId(), 0);
    auto& grid = As<KMXDHGridSizer>(box.GetChild(0));
    EXPECT_EQ(grid.GetRows(), 0);
    EXPECT_EQ(grid.GetCols(), 0);
    EXPECT_EQ(grid.GetChildrenCount(), 0u);
    auto& spin = As<KMXDHSpin>(box.GetChild(1));
    EXPECT_EQ(spin.GetValue(), 0);
    EXPECT_EQ(spin.GetMin(), 0);
    EXPECT_EQ(spin.GetMax(), 100);
    auto& choice = As<KMXDHChoice>(box.GetChild(2));
    // -1 stands for no active option. It is a valid state, so code that passes GetActive() on to
    // GetOption() has to expect a null result.
    EXPECT_EQ(choice.GetActive(), -1);
    EXPECT_EQ(choice.GetOption(0)->GetLabel(), "");
    EXPECT_EQ(choice.GetOption(1), nullptr);
    EXPECT_EQ(choice.GetOption(-1), nullptr);
}

TEST_F(ElementsTest, ContainersTakeEveryParameter)
{
    // Each container line is followed by as many direct children as its count says, each with its
    // own subtree. A line added here needs the count of its parent raised as well, or the lines
    // after it end up under other parents.
    ASSERT_TRUE(Parse(
        "BOXSIZER ORIENT=2 CHILDREN=2 W=1 H=2 BORDER=0 ID=1 ENABLED=0 AFFECTS=4\n"
        " GRIDSIZER ROWS=3 COLS=2 GROWCOLS=0;1 GROWROWS=2 GROWROWS=0 CHILDREN=0 ID=2\n"
        " NOTEBOOK ACTIVE=1 CHILDREN=2 ID=3 W=5\n"
        "  NBPAGE LABEL='First' CHILDREN=1 ID=4\n"
        "   BOXSIZER CHILDREN=1\n"
        "    CHOICE ACTIVE=1 CHILDREN=2 ID=6 H=1\n"
        "     OPTION LABEL=A IFACE='SET A' ID=7 ENABLED=0 AFFECTS=1;2\n"
        "     OPTION LABEL=B IFACE='SET B'\n"
        "  NBPAGE LABEL=Second CHILDREN=0 ID=5\n"));
    auto& box = As<KMXDHBoxSizer>(Top());
    // The number is kept as written, and 2 counts as vertical where the default 0 does not.
    EXPECT_EQ(box.GetOrient(), 2);
    EXPECT_TRUE(box.IsVertical());
    EXPECT_EQ(box.GetW(), 1);
    EXPECT_EQ(box.GetH(), 2);
    EXPECT_EQ(box.GetBorder(), 0);
    EXPECT_FALSE(box.IsEnabled());
    EXPECT_EQ(box.GetAffects(), std::vector<int>{4});

    auto& grid = As<KMXDHGridSizer>(box.GetChild(0));
    EXPECT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(grid.GetCols(), 2);
    EXPECT_EQ(grid.GetGrowCols(), (std::vector<int>{0, 1}));
    // The description gives GROWROWS twice, and the second pair adds to the first instead of
    // replacing it. The values keep the order in which they were written, so the result is 2, 0
    // and not 0, 2.
    EXPECT_EQ(grid.GetGrowRows(), (std::vector<int>{2, 0}));

    auto& nb = As<KMXDHNotebook>(box.GetChild(1));
    EXPECT_EQ(nb.GetActive(), 1);
    EXPECT_EQ(nb.GetW(), 5);
    ASSERT_EQ(nb.GetChildCount(), 2u);
    auto& first = As<KMXDHNBPage>(nb.GetChild(0));
    EXPECT_EQ(first.GetLabel(), "First");
    ASSERT_NE(first.GetSizer(), nullptr);
    auto& second = As<KMXDHNBPage>(nb.GetChild(1));
    EXPECT_EQ(second.GetLabel(), "Second");
    // A page without children is valid and has no sizer, so callers must check the pointer before
    // they use it.
    EXPECT_EQ(second.GetSizer(), nullptr);

    auto& choice = As<KMXDHChoice>(As<KMXDHContainer>(first.GetSizer()).GetChild(0));
    EXPECT_EQ(choice.GetActive(), 1);
    EXPECT_EQ(choice.GetH(), 1);
    EXPECT_EQ(choice.GetOption(0)->GetLabel(), "A");
    EXPECT_EQ(choice.GetOption(0)->GetIface(), "SET A");
    EXPECT_FALSE(choice.GetOption(0)->IsEnabled());
    EXPECT_EQ(choice.GetOption(0)->GetAffects(), (std::vector<int>{1, 2}));
    EXPECT_EQ(choice.GetOption(1)->GetIface(), "SET B");
    EXPECT_EQ(choice.GetOption(0)->GetParent(), &choice);
    EXPECT_EQ(Doc().FindHandler(7), choice.GetOption(0));
    // The top element has depth 0, so the path is box 0, notebook 1, page 2, inner box 3, choice
    // 4. Walk compares the same numbers against KMXD_MAX_DEPTH.
    EXPECT_EQ(choice.GetDepth(), 4);
}

TEST_F(ElementsTest, WidgetsTakeEveryParameter)
{
    // The checks below address the widgets by position, so a line inserted in the middle shifts
    // the later GetChild indexes and also needs a higher CHILDREN count.
    ASSERT_TRUE(Parse(
        "GRIDSIZER COLS=1 CHILDREN=8\n"
        "TEXT LABEL='Hello world' ID=1 W=1 H=1 BORDER=3 ENABLED=0 AFFECTS=2\n"
        "INPUT VALUE='12,5' MULTILINE=1 IFACE='SET @@' ID=2\n"
        "DATE VALUE=24.12.2008 IFACE='DATE @' ID=3\n"
        "TIME VALUE=12:30:00 IFACE='TIME @' ID=4 MULTILINE=0\n"
        "CHECK LABEL=On VALUE=1 IFACE='ON@' ID=5\n"
        "CHECK LABEL=Two VALUE=2\n"
        "SPIN VALUE=500 MIN=-5 MAX=100 IFACE='LVL @' ID=6\n"
        "BUTTON LABEL='Go' IFACE='!GO' ID=7 BORDER=9\n"));
    auto& grid = As<KMXDHGridSizer>(Top());
    auto& text = As<KMXDHText>(grid.GetChild(0));
    EXPECT_EQ(text.GetLabel(), "Hello world");
    EXPECT_EQ(text.GetBorder(), 3);
    EXPECT_FALSE(text.IsEnabled());
    EXPECT_EQ(text.GetAffects(), std::vector<int>{2});

    auto& input = As<KMXDHInput>(grid.GetChild(1));
    // As() uses dynamic_cast, which would also accept an element of a derived class. Checking
    // kind() as well pins the exact element, here and for DATE and TIME below.
    EXPECT_EQ(input.kind(), KMXD_INPUT);
    EXPECT_EQ(input.GetValue(), "12,5");
    EXPECT_TRUE(input.IsMultiline());
    EXPECT_EQ(input.GetIface(), "SET @@");

    auto& date = As<KMXDHDate>(grid.GetChild(2));
    EXPECT_EQ(date.kind(), KMXD_DATE);
    EXPECT_EQ(date.GetValue(), "24.12.2008");
    EXPECT_EQ(date.GetIface(), "DATE @");
    auto& time = As<KMXDHTime>(grid.GetChild(3));
    EXPECT_EQ(time.kind(), KMXD_TIME);
    EXPECT_EQ(time.GetValue(), "12:30:00");
    EXPECT_FALSE(time.IsMultiline());

    auto& check = As<KMXDHCheck>(grid.GetChild(4));
    EXPECT_EQ(check.GetLabel(), "On");
    EXPECT_TRUE(check.IsChecked());
    EXPECT_EQ(check.GetIface(), "ON@");
    auto& two = As<KMXDHCheck>(grid.GetChild(5));
    EXPECT_EQ(two.GetValue(), 2);
    EXPECT_FALSE(two.IsChecked()); // only 1 checks

    auto& spin = As<KMXDHSpin>(grid.GetChild(6));
    // Parsing keeps what the instrument sent. The bounds come into play in KMXDWidgetValue, when a
    // change of the widget is turned into a value to send.
    EXPECT_EQ(spin.GetValue(), 500); // not clamped
    EXPECT_EQ(spin.GetMin(), -5);
    EXPECT_EQ(spin.GetMax(), 100);
    EXPECT_EQ(spin.GetIface(), "LVL @");

    auto& button = As<KMXDHButton>(grid.GetChild(7));
    EXPECT_EQ(button.GetLabel(), "Go");
    EXPECT_EQ(button.GetIface(), "!GO");
    EXPECT_EQ(button.GetBorder(), 9);
    // The errors were cleared at the start of Parse, so this proves that none of the parameters
    // above was accepted with a complaint.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ElementsTest, OwnNamesOfOneKindAreUnknownToAnother)
{
    // The name alone decides, not the value: CHILDREN=0 on a TEXT fails even though it asks for no
    // children.
    struct { const char* text; const char* name; } cases[] = {
        {"TEXT IFACE=x", "IFACE"},     {"TEXT VALUE=1", "VALUE"},
        {"BUTTON VALUE=1", "VALUE"},   {"INPUT LABEL=x", "LABEL"},
        {"SPIN LABEL=x", "LABEL"},     {"BOXSIZER ACTIVE=0", "ACTIVE"},
        {"GRIDSIZER ORIENT=1", "ORIENT"}, {"CHECK MULTILINE=1", "MULTILINE"},
        {"TEXT CHILDREN=0", "CHILDREN"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.text)) << c.text;
        ASSERT_FALSE(Errors().empty());
        // Only the first message is compared. It is the innermost one and the same for each kind,
        // while the messages after it depend on the element; a notebook, for example, adds its own
        // lines about the container.
        EXPECT_EQ(Errors()[0], std::string("Error handling the parameter '") + c.name +
                                   "'. Please check for syntactical and semantical correctness.");
    }
}

struct StructureCase
{
    const char* name;
    const char* text;
    Messages messages; // empty: parses
};

class StructureTest : public KMXDLogTest, public ::testing::WithParamInterface<StructureCase> {};

// The whole list is compared, so the number and order of the messages count, innermost first. In
// NotebookChildFails the OPTION complains first, then its page reports child 1 and itself, then
// the notebook with ID 2 does the same, and the general failure comes last.
TEST_P(StructureTest, ChecksTheTreeAfterItsChildren)
{
    const StructureCase& c = GetParam();
    EXPECT_EQ(Parse(c.text), c.messages.empty());
    EXPECT_EQ(Errors(), c.messages);
}

// Children are counted from 1 in this message, and a container without an ID reports itself as 0.
// The constant therefore fits only rows whose failing container has no ID and fails at its first
// child.
const std::string kChild1 = "Error parsing the child nr. 1 of the container, ID 0!";

// Grow indexes start at 0 and must lie below the count, so COLS=2 refuses 2. Columns and rows
// differ when the count is missing: GROWCOLS=0 without COLS fails, but GROWROWS=5 without ROWS
// passes. A notebook needs an ACTIVE that names one of its pages, so it can neither omit it nor be
// empty. A choice may omit it, and a value out of range there adds no message of its own, which is
// why those rows list only the messages of the levels above.
const StructureCase kStructure[] = {
    {"GrowColsBeyondCols", "GRIDSIZER ID=8 COLS=2 GROWCOLS=2",
     {"invalid growcols value for gridsizer, ID 8", kFailed}},
    {"GrowColsWithoutCols", "GRIDSIZER GROWCOLS=0",
     {"invalid growcols value for gridsizer, ID 0", kFailed}},
    {"GrowColsNegative", "GRIDSIZER COLS=2 GROWCOLS=-1",
     {"invalid growcols value for gridsizer, ID 0", kFailed}},
    {"GrowRowsWithoutRows", "GRIDSIZER GROWROWS=5", {}},
    {"GrowRowsBeyondRows", "GRIDSIZER ID=3 ROWS=3 GROWROWS=5",
     {"invalid growrows value for gridsizer, ID 3", kFailed}},
    {"GrowRowsNegative", "GRIDSIZER GROWROWS=-1",
     {"invalid growrows value for gridsizer, ID 0", kFailed}},
    {"NotebookWithoutActive", "NOTEBOOK ID=9 CHILDREN=1\nNBPAGE",
     {"The ACTIVE parameter is out of range, notebook ID '9'", kFailed}},
    {"NotebookActiveEqualsChildren", "NOTEBOOK ACTIVE=1 CHILDREN=1\nNBPAGE",
     {"The ACTIVE parameter is out of range, notebook ID '0'", kFailed}},
    {"NotebookWithoutPages", "NOTEBOOK ACTIVE=0",
     {"The ACTIVE parameter is out of range, notebook ID '0'", kFailed}},
    {"NotebookWithButton", "NOTEBOOK ACTIVE=0 CHILDREN=2\nNBPAGE\nBUTTON",
     {"A notebook must only have notebook pages as children.", kFailed}},
    {"NotebookLineFails", "NOTEBOOK ID=2 BAD=1",
     {"Error handling the parameter 'BAD'. Please check for syntactical and semantical "
      "correctness.",
      "failed to parse container, ID 2", "Error parsing the notebook", kFailed}},
    {"NotebookChildFails", "NOTEBOOK ID=2 ACTIVE=0 CHILDREN=1\nNBPAGE CHILDREN=1\nOPTION",
     {"OPTION can only be within CHOICE!", kChild1,
      "Error parsing the notebook-page",
      "Error parsing the child nr. 1 of the container, ID 2!", "Error parsing the notebook",
      kFailed}},
    {"PageOutsideNotebook", "BOXSIZER CHILDREN=1\nNBPAGE",
     {"A notebook-page must have a notebook as parent!", kChild1, kFailed}},
    {"PageAsTop", "NBPAGE", {"A notebook-page must have a notebook as parent!", kFailed}},
    {"PageWithTwoSizers",
     "NOTEBOOK ACTIVE=0 CHILDREN=1\nNBPAGE ID=4 CHILDREN=2\nBOXSIZER\nBOXSIZER",
     {"The notebook-page, ID '4', must only have one sizer as child.", kChild1,
      "Error parsing the notebook", kFailed}},
    {"PageWithWidget", "NOTEBOOK ACTIVE=0 CHILDREN=1\nNBPAGE CHILDREN=1\nTEXT",
     {"The notebook-page, ID '0', must only have one sizer as child.", kChild1,
      "Error parsing the notebook", kFailed}},
    {"EmptyPage", "NOTEBOOK ACTIVE=0 CHILDREN=1\nNBPAGE CHILDREN=0", {}},
    {"PageWithGridSizer", "NOTEBOOK ACTIVE=0 CHILDREN=1\nNBPAGE CHILDREN=1\nGRIDSIZER", {}},
    {"ChoiceWithoutActive", "CHOICE CHILDREN=1\nOPTION", {}},
    {"ChoiceActiveEqualsChildren", "BOXSIZER CHILDREN=1\nCHOICE ACTIVE=1 CHILDREN=1\nOPTION",
     {kChild1, kFailed}},
    {"ChoiceActiveBelowMinusOne", "CHOICE ACTIVE=-2", {kFailed}},
    {"ChoiceWithText", "CHOICE CHILDREN=2\nOPTION\nTEXT",
     {"a choice can only have OPTION children", kFailed}},
    {"OptionOutsideChoice", "BOXSIZER CHILDREN=1\nOPTION",
     {"OPTION can only be within CHOICE!", kChild1, kFailed}},
    {"OptionAsTop", "OPTION", {"OPTION can only be within CHOICE!", kFailed}},
};

// The row names become part of the test names, so googletest needs them to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Kinds, StructureTest, ::testing::ValuesIn(kStructure),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElementsTest, CreateWithoutFactoryLogsAndGivesNone)
{
    // Parsing needs no widget factory; only Create() does. This fixture sets none, so Create() has
    // to return null and log the ID instead of failing harder.
    ASSERT_TRUE(Parse("BUTTON ID=3"));
    EXPECT_EQ(Top()->Create(), nullptr);
    EXPECT_EQ(Errors(), (Messages{"no widget factory for the element, ID '3'"}));
}

} // namespace
