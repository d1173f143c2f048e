#pragma once

#include <wx/string.h>

namespace ovk {

// User-interface language numbers as they are stored under "/misc/language". The controller and
// every plug-in read the same key, and existing installations hold the numbers of the toolkit
// generation the product started with, so these numbers (not wxWidgets 3.2's enumeration) are
// what goes into the store. This file is the one place where the two numberings meet.
inline constexpr int kStoredLanguageDefault = 0;
inline constexpr int kStoredLanguageUnknown = 1;
inline constexpr int kStoredLanguageEnglish = 56;
// German, then the forms used in Austria, Belgium, Liechtenstein, Luxembourg and Switzerland.
inline constexpr int kStoredLanguageGerman = 87;
inline constexpr int kStoredLanguageGermanLast = 92;

// The wxWidgets language (a wxLanguage value) for a stored number; wxLANGUAGE_UNKNOWN for a
// number outside the table.
int StoredLanguageToWx(int stored);

// The stored number for a wxWidgets language: every English variant gives 56, the five German
// variants their own numbers, other German variants 87; every other language the stored
// "unknown" (1), because the user interface exists only in English and German.
int StoredLanguageFromWx(int wxLanguage);

// The stored number for a language name of the toolkit's table ("en", "de", "de_DE", "German");
// -1 when the table does not know the name.
int StoredLanguageFromName(const wxString& name);

// The system's language as a stored number (1 when the system language is not known).
int StoredSystemLanguage();

// "de" for 87 to 92, otherwise "en".
wxString LanguageCodeOf(int stored);

} // namespace ovk
