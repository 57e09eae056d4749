// Spell checking of note text with the system's hunspell dictionaries, in one
// or several languages at once. Offsets are bytes of the editor's UTF-8 text.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace MarkdownSpelling
{
struct Range
{
    int32_t start = 0;
    int32_t length = 0;
    bool operator==(const Range&) const = default;
};

std::vector<std::wstring> GetSupportedLanguages();
std::wstring GetLanguageDisplayName(const std::wstring& tag);
std::vector<std::wstring> GetPreferredLanguages();

// Checks a note's text; a Markdown note is masked first so that code, links
// and markup are never checked. The text is checked in chunks of about 2 KiB;
// cancel is read before each, and chunksBegun (when given) counts those begun.
std::vector<Range> Check(const std::string& text, const std::vector<std::wstring>& tags,
                         const std::atomic<bool>& cancel, bool markdown,
                         std::atomic<size_t>* chunksBegun = nullptr);
// Checks text that is already prepared for checking (masked for Markdown).
std::vector<Range> CheckPrepared(const std::string& text, const std::vector<std::wstring>& tags,
                                 const std::atomic<bool>& cancel, std::atomic<size_t>* chunksBegun = nullptr);
std::vector<std::wstring> GetSuggestions(const std::wstring& word, const std::vector<std::wstring>& tags);

// Overwrites with spaces every word that holds a slash or a backslash (paths,
// web addresses, "and/or"), a double-quoted path with blanks up to its closing quote.
void BlankPathWords(std::string& text);

// Four-letter script codes of the letters of a word, each followed by ';'
// ("Latn;Cyrl;"); digits and punctuation have none.
std::wstring GetStringScripts(const std::u16string& word);
// Script codes of a language tag's writing systems, empty when unknown.
std::wstring GetLanguageScripts(const std::wstring& tag);
// 0 unrelated, 1 shares a script, 2 covers the word.
int ClassifyScripts(const std::wstring& languageScripts, const std::wstring& wordScripts);
} // namespace MarkdownSpelling
