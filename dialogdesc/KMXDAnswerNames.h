#pragma once

// The names the instrument's own setup pages give the answers of their choices: a choice's
// options each set one value of one command ("URNG1 600"), and the option's label is what the
// setup window shows for it. An instrument that answers a query with the place of the option
// (its range index, 3 for the fourth option) is named by the option at that place, as the
// page's ACTIVE names the option shown. wxBase only.

#include <wx/string.h>

#include <string>
#include <vector>

class KMXDHandler;

class KMXDAnswerNames
{
public:
    // Takes the choices of one page description (its text without the reply's quotes); false
    // when it does not parse.
    bool AddPage(const std::string& description);

    // The label of the option that the answer to `query` ("URNG3?") selects: the option whose
    // command sets that value, else, for a whole number, the option at that place. The
    // channel number of a query and of an option's command do not count: a page shows channel
    // 1's choice, and every channel has the same options. False when no choice sets that
    // command or no option matches.
    bool Name(const wxString& query, const wxString& answer, wxString& name) const;

    bool IsEmpty() const { return m_choices.empty(); }

    // A command word without its channel number and upper case ("urng12" -> "URNG").
    static wxString CommandLetters(const wxString& word);

private:
    struct Option
    {
        wxString value; // the command's argument, "600"
        wxString label; // "600"
    };
    struct Choice
    {
        wxString command; // "URNG"
        std::vector<Option> options;
    };
    void Collect(const KMXDHandler& element);

    std::vector<Choice> m_choices;
};
