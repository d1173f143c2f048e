/*
 * Translates between the stored language numbers and those of wxWidgets through one table read in
 * both directions. A language name or the system's language is first turned into a wxWidgets
 * number and then takes the same path. Languages outside the table are reduced to their family.
 */
#include "appbase/WTLanguage.h"

#include <wx/intl.h>

namespace ovk {

namespace {

struct LanguagePair
{
    int stored;
    int wx;
};

constexpr LanguagePair kLanguages[] = {
    {kStoredLanguageDefault, wxLANGUAGE_DEFAULT},
    {kStoredLanguageUnknown, wxLANGUAGE_UNKNOWN},
    {kStoredLanguageEnglish, wxLANGUAGE_ENGLISH},
    {87, wxLANGUAGE_GERMAN},
    {88, wxLANGUAGE_GERMAN_AUSTRIAN},
    {89, wxLANGUAGE_GERMAN_BELGIUM},
    {90, wxLANGUAGE_GERMAN_LIECHTENSTEIN},
    {91, wxLANGUAGE_GERMAN_LUXEMBOURG},
    {92, wxLANGUAGE_GERMAN_SWISS},
};

} // namespace

int StoredLanguageToWx(int stored)
{
    for (const LanguagePair& pair : kLanguages)
        if (pair.stored == stored)
            return pair.wx;
    return wxLANGUAGE_UNKNOWN;
}

int StoredLanguageFromWx(int wxLanguage)
{
    // The exact match comes first: Swiss German keeps its 92 here, while the family test below
    // would make it 87.
    for (const LanguagePair& pair : kLanguages)
        if (pair.wx == wxLanguage)
            return pair.stored;
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(wxLanguage);
    if (info == nullptr)
        return kStoredLanguageUnknown;
    const wxString family = info->CanonicalName.BeforeFirst('_');
    if (family == "en")
        return kStoredLanguageEnglish;
    if (family == "de")
        return kStoredLanguageGerman;
    return kStoredLanguageUnknown;
}

int StoredLanguageFromName(const wxString& name)
{
    if (name.empty())
        return -1;
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name);
    // -1 is for a name not found; a known language without a translation, such as French, gives 1.
    if (info == nullptr)
        return -1;
    return StoredLanguageFromWx(info->Language);
}

int StoredSystemLanguage()
{
    return StoredLanguageFromWx(wxLocale::GetSystemLanguage());
}

wxString LanguageCodeOf(int stored)
{
    // The range test needs the German numbers to stay contiguous; 0, 1 and 56 give "en".
    return stored >= kStoredLanguageGerman && stored <= kStoredLanguageGermanLast ? "de" : "en";
}

} // namespace ovk
