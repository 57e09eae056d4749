// The interface language: gettext catalogues "messages" (the program's texts)
// and "lib" (the framework's) from the folder "Languages" beside the program,
// one sub-folder per language; the choice is kept in
// /Options/Localization/LanguageStr and takes effect at the next start.
#pragma once

#include <optional>
#include <string>
#include <wx/dynarray.h>
#include <wx/event.h>
#include <wx/arrstr.h>
#include <wx/string.h>

class wxLocale;

class CLocalizationHelper : public wxEvtHandler
{
public:
    // Loads the catalogues of the saved language (Load). When none is saved
    // yet, it first picks the language that best matches systemLocaleName
    // (English without one) and writes it into the configuration. By default
    // systemLocaleName is taken from the environment.
    CLocalizationHelper();
    explicit CLocalizationHelper(const wxString& systemLocaleName);
    ~CLocalizationHelper() override;
    CLocalizationHelper(const CLocalizationHelper&) = delete;
    CLocalizationHelper& operator=(const CLocalizationHelper&) = delete;

    // Replaces the locale and loads the catalogues; true when "messages" loaded.
    bool Load(bool useSaved);
    wxLocale* GetLocale() const { return m_locale; }

    static void GetAvailableLanguages(wxArrayString& names, wxArrayInt& ids);
    static int GetSavedLanguage();
    static void SaveLanguage(int language);
    static int FindLanguageIndex(const wxArrayInt& ids, int language);
    static wxString FindLanguageFolder(const wxString& code);
    static int FindBestLanguage(const wxArrayInt& ids, const wxString& localeName);
    static wxString GetLanguagesFolder();

    // The folder of the program, with a trailing separator (by default that of
    // the executable).
    static void SetProgramFolder(const wxString& folder);
    // The user's interface language from LANGUAGE, LC_ALL, LC_MESSAGES or
    // LANG, without encoding and modifier; empty for C and POSIX.
    static wxString GetSystemUiLocaleName();

private:
    // LANGUAGE and the messages locale as they were, restored at the end.
    struct SavedGettext
    {
        bool hadLanguage = false;
        std::string language;
        std::string messages;
    };
    wxLocale* m_locale = nullptr;
    std::optional<SavedGettext> m_savedGettext;
};
