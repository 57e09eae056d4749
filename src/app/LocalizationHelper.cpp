/*
 * Picks the interface language and loads its texts through wxLocale and wxTranslations. The
 * constructor registers the catalogue folder, stores a language matched to the system when the
 * configuration has none, then calls Load, which turns the stored code into a folder and falls
 * back to English. FindLanguageFolder is the shared step: reading, saving and loading go through
 * it, so a stored code counts only while a folder fits it. A call of SetProgramFolder belongs
 * before the constructor, which registers the folder known at that moment. LANGUAGE and the
 * messages locale change process-wide until the destructor restores the saved values.
 */
#include "app/LocalizationHelper.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <vector>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/utils.h>

namespace
{
const char* const kLanguageKey = "/Options/Localization/LanguageStr";

// Empty means that GetLanguagesFolder works from the executable's own folder.
wxString& ProgramFolder()
{
    static wxString folder;
    return folder;
}

wxString ReadStoredCode()
{
    wxConfigBase* config = wxConfigBase::Get();
    return config ? config->Read(kLanguageKey, wxString()) : wxString();
}

// Names of the language folders the framework knows that hold "messages.mo";
// false when the folder cannot be listed.
bool ListLanguageFolders(wxArrayString& folders)
{
    folders.clear();
    const wxString root = CLocalizationHelper::GetLanguagesFolder();
    if (!wxDirExists(root))
        return false;
    wxDir dir(root);
    if (!dir.IsOpened())
        return false;
    wxString name;
    for (bool more = dir.GetFirst(&name, "*", wxDIR_DIRS); more; more = dir.GetNext(&name))
    {
        // GetAvailableLanguages uses the language info of these names without a null check, so a
        // folder wx cannot identify must stay out.
        if (wxLocale::FindLanguageInfo(name) && wxFileExists(root + name + "/messages.mo"))
            folders.push_back(name);
    }
    return true;
}

// The toolkit's own texts (stock buttons, its dialogs) come from its gettext
// catalogues, which follow the process locale. Where the system lacks the
// chosen language's locale, LANGUAGE names it; gettext reads LANGUAGE only
// outside the "C" locale, so messages then take C.UTF-8, which every system has.
void FollowLanguageInGettext(const wxString& code)
{
    // With nullptr setlocale only queries; the result is copied because a later setlocale call may
    // overwrite it.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    const std::string current = messages ? messages : "C";
    if (current == "C" || current == "POSIX")
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", code.utf8_str().data(), 1);
}

wxString BeforeUnderscore(const wxString& name)
{
    return name.BeforeFirst('_');
}
} // namespace

CLocalizationHelper::CLocalizationHelper() : CLocalizationHelper(GetSystemUiLocaleName()) {}

CLocalizationHelper::CLocalizationHelper(const wxString& systemLocaleName)
{
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(GetLanguagesFolder());
    wxConfigBase* config = wxConfigBase::Get();
    if (config && ReadStoredCode().empty())
    {
        wxArrayString names;
        wxArrayInt ids;
        GetAvailableLanguages(names, ids);
        const int chosen =
            systemLocaleName.empty() ? wxLANGUAGE_ENGLISH : FindBestLanguage(ids, systemLocaleName);
        if (const wxLanguageInfo* info = wxLocale::GetLanguageInfo(chosen))
        {
            // When no folder fits, as for the built-in English without one, nothing is stored and
            // the next start detects the language again.
            const wxString folder = FindLanguageFolder(info->CanonicalName);
            if (!folder.empty())
            {
                config->Write(kLanguageKey, folder);
                config->Flush();
            }
        }
    }
    Load(true);
}

CLocalizationHelper::~CLocalizationHelper()
{
    // The locale goes first: wxLocale's destructor sets a locale itself and would otherwise
    // override the messages locale restored below.
    delete m_locale;
    if (m_savedGettext)
    {
        if (m_savedGettext->hadLanguage)
            setenv("LANGUAGE", m_savedGettext->language.c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, m_savedGettext->messages.c_str());
    }
}

bool CLocalizationHelper::Load(bool useSaved)
{
    // The old locale must be gone before the new one is made, since destroying it afterwards would
    // undo the new setting.
    delete m_locale;
    m_locale = nullptr;

    int language = wxLANGUAGE_ENGLISH;
    wxString catalogLanguage = "en";
    if (useSaved)
    {
        const wxString folder = FindLanguageFolder(ReadStoredCode());
        if (!folder.empty())
        {
            if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(folder))
                language = info->Language;
            catalogLanguage = folder;
        }
    }
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    const wxString localeName = info ? info->CanonicalName : wxString("unknown");

    bool libLoaded = true;
    bool messagesLoaded = false;
    {
        // The framework's own complaints (a locale the system lacks) stay quiet.
        wxLogNull quiet;
        // From here to the end of the block wx's log is silent, which is why the results are kept
        // in flags and reported after it.
        m_locale = new wxLocale();
        m_locale->Init(language, wxLOCALE_LOAD_DEFAULT);
        wxTranslations* translations = wxTranslations::Get();
        if (!translations)
        {
            translations = new wxTranslations();
            wxTranslations::Set(translations);
        }
        // Names the folder that was found, so the catalogues do not depend on whether the system
        // could set the locale.
        translations->SetLanguage(catalogLanguage);
        // Saved once, before FollowLanguageInGettext first runs; a repeated Load would otherwise
        // record the values set here as the ones to restore.
        if (!m_savedGettext)
        {
            SavedGettext saved;
            const char* language = std::getenv("LANGUAGE");
            saved.hadLanguage = language != nullptr;
            saved.language = language ? language : "";
            const char* messages = std::setlocale(LC_MESSAGES, nullptr);
            saved.messages = messages ? messages : "C";
            m_savedGettext = saved;
        }
        FollowLanguageInGettext(catalogLanguage);
        if (language != wxLANGUAGE_ENGLISH)
            libLoaded = translations->AddCatalog("lib");
        messagesLoaded = translations->AddCatalog("messages");
    }
    if (!libLoaded)
        wxLogInfo("Couldn't find or load the 'lib' catalog for locale '%s'.", localeName);
    if (messagesLoaded)
        return true;
    wxLogInfo("Couldn't find or load the 'message' catalog for locale '%s'.", localeName);
    // English is the last resort, so a failure here ends the attempt and leaves GetLocale
    // returning null.
    if (language == wxLANGUAGE_ENGLISH)
    {
        delete m_locale;
        m_locale = nullptr;
        return false;
    }
    // Runs at most once more: without the saved code the language is English, which stops at the
    // branch above.
    return Load(false);
}

void CLocalizationHelper::GetAvailableLanguages(wxArrayString& names, wxArrayInt& ids)
{
    names.clear();
    ids.clear();
    wxArrayString folders;
    // The result can be ignored: a folder that cannot be listed leaves the list empty, and English
    // is still offered.
    ListLanguageFolders(folders);
    std::vector<const wxLanguageInfo*> infos;
    for (const wxString& folder : folders)
        infos.push_back(wxLocale::FindLanguageInfo(folder));
    // English is built in and needs no catalogue folder.
    if (std::none_of(infos.begin(), infos.end(),
                     [](const wxLanguageInfo* info) { return info->Language == wxLANGUAGE_ENGLISH; }))
        if (const wxLanguageInfo* english = wxLocale::GetLanguageInfo(wxLANGUAGE_ENGLISH))
            infos.push_back(english);
    // The language id breaks ties between equal descriptions, so the order is the same on each
    // call.
    std::sort(infos.begin(), infos.end(),
              [](const wxLanguageInfo* a, const wxLanguageInfo* b)
              {
                  const int order = a->Description.compare(b->Description);
                  return order != 0 ? order < 0 : a->Language < b->Language;
              });
    for (const wxLanguageInfo* info : infos)
    {
        // Two folders may stand for one language; it is offered once, and names and ids keep
        // matching positions.
        if (ids.Index(info->Language) != wxNOT_FOUND)
            continue;
        names.push_back(info->Description);
        ids.push_back(info->Language);
    }
}

int CLocalizationHelper::GetSavedLanguage()
{
    const wxString folder = FindLanguageFolder(ReadStoredCode());
    const wxLanguageInfo* info = folder.empty() ? nullptr : wxLocale::FindLanguageInfo(folder);
    return info ? info->Language : wxLANGUAGE_ENGLISH;
}

void CLocalizationHelper::SaveLanguage(int language)
{
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    wxConfigBase* config = wxConfigBase::Get();
    if (!info || !config)
        return;
    // Stores the folder's name rather than wx's code. A language without a folder leaves the
    // earlier choice in place, except English, whose stored code also keeps the constructor from
    // detecting again.
    wxString folder = FindLanguageFolder(info->CanonicalName);
    // The built-in English needs no folder, but the choice must still replace another.
    if (folder.empty() && language == wxLANGUAGE_ENGLISH)
        folder = info->CanonicalName;
    if (folder.empty())
        return;
    config->Write(kLanguageKey, folder);
    config->Flush();
}

// Gives a position that can be selected in a non-empty list: the language, else English, else the
// first entry; -1 is for an empty list.
int CLocalizationHelper::FindLanguageIndex(const wxArrayInt& ids, int language)
{
    if (ids.empty())
        return -1;
    int index = ids.Index(language);
    if (index == wxNOT_FOUND)
        index = ids.Index(wxLANGUAGE_ENGLISH);
    return index == wxNOT_FOUND ? 0 : index;
}

// Tries ever looser matches and stops at the first: the same name, the same language with region,
// the bare language, then a single regional variant. Empty means no folder fits.
wxString CLocalizationHelper::FindLanguageFolder(const wxString& rawCode)
{
    // Cuts encoding and modifier, so "de_DE.UTF-8@euro" becomes "de_DE"; with the next line
    // "pt-BR" becomes "pt_BR", the form compared with the folder names.
    wxString code = rawCode.BeforeFirst('.').BeforeFirst('@');
    code.Replace("-", "_");
    wxArrayString folders;
    if (code.empty() || !ListLanguageFolders(folders))
        return wxString();
    // A directory is listed in no fixed order; sorting makes the first match the same on each run.
    folders.Sort();
    for (const wxString& folder : folders)
    {
        if (folder.IsSameAs(code, false))
            return folder;
    }
    const wxLanguageInfo* codeInfo = wxLocale::FindLanguageInfo(code);
    if (codeInfo)
    {
        const wxString withRegion = codeInfo->GetCanonicalWithRegion();
        for (const wxString& folder : folders)
        {
            const wxLanguageInfo* info = wxLocale::FindLanguageInfo(folder);
            if (info && info->GetCanonicalWithRegion().IsSameAs(withRegion, false))
                return folder;
        }
    }
    // A region without a folder of its own falls back to the bare language: "de_AT" takes "de".
    const wxString base = BeforeUnderscore(code);
    for (const wxString& folder : folders)
    {
        if (folder.IsSameAs(base, false))
            return folder;
    }
    // Only a code without a region may take a regional folder, and only when there is no second
    // one to choose from: "pt" takes a lone "pt_BR", while "pt_PT" does not.
    if (codeInfo && !code.Contains("_"))
    {
        const wxString codeBase = BeforeUnderscore(codeInfo->CanonicalName);
        wxString match;
        int count = 0;
        for (const wxString& folder : folders)
        {
            const wxLanguageInfo* info = wxLocale::FindLanguageInfo(folder);
            if (info && BeforeUnderscore(info->CanonicalName).IsSameAs(codeBase, false))
            {
                match = folder;
                ++count;
            }
        }
        if (count == 1)
            return match;
    }
    return wxString();
}

// Looser than FindLanguageFolder, as it only makes a first guess: a system set to "pt_PT" gets
// "pt_BR" when that is the one Portuguese variant offered.
int CLocalizationHelper::FindBestLanguage(const wxArrayInt& ids, const wxString& rawLocaleName)
{
    wxString localeName = rawLocaleName;
    localeName.Replace("-", "_");
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(localeName);
    if (!info)
        return wxLANGUAGE_ENGLISH;
    if (ids.Index(info->Language) != wxNOT_FOUND)
        return info->Language;
    const wxString base = BeforeUnderscore(info->CanonicalName);
    std::vector<int> candidates;
    for (int id : ids)
    {
        const wxLanguageInfo* other = wxLocale::GetLanguageInfo(id);
        if (!other)
            continue;
        // The plain language wins at once, even over regional variants met earlier in the list.
        if (other->CanonicalName == base)
            return id;
        // An id is collected once, since a repeated one would look like a second variant and turn
        // the result into English.
        if (BeforeUnderscore(other->CanonicalName) == base &&
            std::find(candidates.begin(), candidates.end(), id) == candidates.end())
            candidates.push_back(id);
    }
    return candidates.size() == 1 ? candidates[0] : wxLANGUAGE_ENGLISH;
}

wxString CLocalizationHelper::GetLanguagesFolder()
{
    wxString folder = ProgramFolder();
    // When neither place has the folder, the path beside the program is still returned, so callers
    // must cope with one that does not exist.
    if (folder.empty())
        folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_SEPARATOR);
    // A system install keeps the catalogues under share/, not beside the program in bin/.
    if (!wxDirExists(folder + "Languages") && wxDirExists(folder + "../share/quillmark/Languages"))
        return folder + "../share/quillmark/Languages/";
    return folder + "Languages/";
}

void CLocalizationHelper::SetProgramFolder(const wxString& folder)
{
    // An empty folder stays empty to bring back the default; adding the slash would make it the
    // root folder.
    ProgramFolder() = folder.empty() || folder.EndsWith("/") ? folder : folder + "/";
}

wxString CLocalizationHelper::GetSystemUiLocaleName()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        wxString value;
        if (!wxGetEnv(variable, &value))
            continue;
        // LANGUAGE may hold a list, of which the first entry counts: "de:fr" gives "de". A value
        // left empty, or C or POSIX, passes the question to the next variable.
        value = value.BeforeFirst(':').BeforeFirst('.').BeforeFirst('@');
        if (!value.empty() && value != "C" && value != "POSIX")
            return value;
    }
    return wxString();
}
