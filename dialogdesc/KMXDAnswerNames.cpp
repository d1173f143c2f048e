/*
 * Builds a lookup from a command and its value to the label a setup page shows. AddPage parses a
 * description and lets Collect walk its element tree, which appends one entry to m_choices for
 * each choice whose options name a command. Name then searches those entries in the order they
 * were added, so pages add up and the first match wins.
 */
#include "dialogdesc/KMXDAnswerNames.h"

#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDElements.h"

namespace {

// Numbers compare as numbers: "600", "600.0" and "6.000E+02" are one range.
bool SameValue(const wxString& a, const wxString& b)
{
    // Text comes first so that values that are not numbers can match too, whatever their case.
    if (a.IsSameAs(b, false))
        return true;
    double x = 0, y = 0;
    return a.ToCDouble(&x) && b.ToCDouble(&y) && x == y;
}

} // namespace

wxString KMXDAnswerNames::CommandLetters(const wxString& word)
{
    wxString letters = word.Upper();
    // Only digits at the end go, and a word of digits alone becomes empty, which the callers treat
    // as no command.
    while (!letters.empty() && letters.Last() >= '0' && letters.Last() <= '9')
        letters.RemoveLast();
    return letters;
}

bool KMXDAnswerNames::AddPage(const std::string& description)
{
    KMXDDocument doc;
    if (!doc.Parse(description))
        return false;
    if (doc.GetTopElement())
        Collect(*doc.GetTopElement());
    return true;
}

void KMXDAnswerNames::Collect(const KMXDHandler& element)
{
    if (element.kind() == KMXD_CHOICE) {
        const auto& choice = static_cast<const KMXDHChoice&>(element);
        Choice c;
        for (int i = 0; const KMXDHOption* option = choice.GetOption(i); ++i) {
            const wxString iface = option->GetIface().Strip(wxString::both);
            const wxString command = CommandLetters(iface.BeforeFirst(' '));
            if (c.command.empty())
                c.command = command;
            // An option of another command keeps its place but names no value.
            const wxString value =
                command == c.command ? iface.AfterFirst(' ').Strip(wxString::both) : wxString();
            // Name indexes this list by place, so an option without a value is still pushed;
            // skipping it would shift the labels of all later ones.
            c.options.push_back({value, option->GetLabel()});
        }
        if (!c.command.empty())
            m_choices.push_back(std::move(c));
        return;
    }
    // The cast below relies on this range: a kind placed between these two must derive from
    // KMXDHContainer.
    if (element.kind() < KMXD_CONTAINER || element.kind() > KMXD_CHOICE)
        return;
    const auto& container = static_cast<const KMXDHContainer&>(element);
    for (std::size_t i = 0; i < container.GetChildCount(); ++i)
        Collect(*container.GetChild(i));
}

bool KMXDAnswerNames::Name(const wxString& query, const wxString& answer, wxString& name) const
{
    wxString word = query.Strip(wxString::both).BeforeFirst(' ');
    if (!word.EndsWith("?"))
        return false;
    // The question mark has to go first, or CommandLetters would stop at it and keep the channel
    // number.
    word.RemoveLast();
    const wxString command = CommandLetters(word);
    const wxString given = answer.Strip(wxString::both);
    if (command.empty() || given.empty())
        return false;
    for (const Choice& c : m_choices) {
        if (c.command != command)
            continue;
        for (const Option& o : c.options)
            if (!o.value.empty() && SameValue(o.value, given)) {
                name = o.label;
                return true;
            }
        unsigned long place = 0;
        if (given.ToULong(&place) && place < c.options.size()) {
            name = c.options[place].label;
            return true;
        }
    }
    return false;
}
