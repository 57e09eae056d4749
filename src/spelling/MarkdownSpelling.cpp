/*
 * Finds misspelled words in UTF-8 text and suggests replacements, using several Hunspell
 * dictionaries side by side. Check may mask Markdown first; CheckPrepared then blanks paths, cuts
 * the text into chunks, decodes and splits them into words and puts these to each dictionary. The
 * scripts of a word's letters decide which dictionaries have a say about it. Blanking keeps byte
 * positions, so the returned ranges fit the text given to CheckPrepared. Engines are shared, and
 * each call into one is made under its dictionary's lock.
 */
#include "spelling/MarkdownSpelling.h"

#include "markdown/MarkdownSpellMask.h"
#include "markdown/MarkdownUtf8.h"
#include "platform/HunspellDictionaries.h"

#include <algorithm>
#include <cstdlib>
#include <hunspell/hunspell.hxx>
#include <map>
#include <set>
#include <utility>
#include <wx/intl.h>
#include <wx/strconv.h>
#include <wx/uilocale.h>

namespace MarkdownSpelling
{
namespace
{
// Upper limit of one chunk, and so of the work done between two looks at the cancel flag in the
// outer loop.
const size_t kChunkBytes = 2048;
// Counts what a dictionary offers, including entries that are then dropped as duplicates.
const size_t kSuggestionsPerLanguage = 3;
const size_t kMaxSuggestions = 9;

struct ScriptRange
{
    // Both ends are included.
    char32_t first, last;
    // Four letters. With the ';' added elsewhere an entry is five characters long, the fixed width
    // that SplitScripts depends on.
    const wchar_t* code;
};

// Letters by script; everything else (digits, punctuation, symbols) has none.
const ScriptRange kScripts[] = {
    {U'A', U'Z', L"Latn"},     {U'a', U'z', L"Latn"},     {0x00AA, 0x00AA, L"Latn"},
    {0x00BA, 0x00BA, L"Latn"}, {0x00C0, 0x00D6, L"Latn"}, {0x00D8, 0x00F6, L"Latn"},
    {0x00F8, 0x024F, L"Latn"}, {0x1E00, 0x1EFF, L"Latn"}, {0x0370, 0x03FF, L"Grek"},
    {0x1F00, 0x1FFF, L"Grek"}, {0x0400, 0x052F, L"Cyrl"}, {0x0531, 0x058F, L"Armn"},
    {0x0591, 0x05FF, L"Hebr"}, {0x0600, 0x06FF, L"Arab"}, {0x0750, 0x077F, L"Arab"},
    {0x0900, 0x097F, L"Deva"}, {0x0980, 0x09FF, L"Beng"}, {0x0E00, 0x0E7F, L"Thai"},
    {0x10A0, 0x10FF, L"Geor"}, {0x1100, 0x11FF, L"Hang"}, {0x3040, 0x309F, L"Hira"},
    {0x30A0, 0x30FF, L"Kana"}, {0x3400, 0x4DBF, L"Hani"}, {0x4E00, 0x9FFF, L"Hani"},
    {0xAC00, 0xD7AF, L"Hang"},
};

// Maps a lower-case language code to its scripts, each written as a five-character entry such as
// "Latn;". The table is built on the first call and shared afterwards; the initialization of a
// local static is thread-safe.
const std::map<std::wstring, std::wstring>& LanguageScriptTable()
{
    static const std::map<std::wstring, std::wstring> table = []
    {
        std::map<std::wstring, std::wstring> t;
        for (const wchar_t* lang :
             {L"af", L"ca", L"cs", L"cy", L"da", L"de", L"en", L"eo", L"es", L"et", L"eu",
              L"fi", L"fr", L"ga", L"gd", L"gl", L"hr", L"hu", L"id", L"is", L"it", L"la",
              L"lt", L"lv", L"ms", L"nb", L"nl", L"nn", L"no", L"oc", L"pl", L"pt", L"ro",
              L"sk", L"sl", L"sq", L"sv", L"sw", L"tr", L"vi", L"az", L"uz"})
            t[lang] = L"Latn;";
        for (const wchar_t* lang : {L"ru", L"uk", L"be", L"bg", L"mk", L"sr", L"kk", L"mn"})
            t[lang] = L"Cyrl;";
        t[L"el"] = L"Grek;";
        t[L"he"] = L"Hebr;";
        t[L"ar"] = L"Arab;";
        t[L"fa"] = L"Arab;";
        t[L"hy"] = L"Armn;";
        t[L"ka"] = L"Geor;";
        t[L"hi"] = L"Deva;";
        t[L"mr"] = L"Deva;";
        t[L"ne"] = L"Deva;";
        t[L"bn"] = L"Beng;";
        t[L"th"] = L"Thai;";
        t[L"ko"] = L"Hang;Hani;";
        // Several entries are simply joined. Their order has no effect, since lookups compare
        // entry by entry.
        t[L"ja"] = L"Hani;Hira;Kana;";
        t[L"zh"] = L"Hani;";
        return t;
    }();
    return table;
}

// Returns null for a character outside the listed ranges, which callers take as "not a letter".
const wchar_t* ScriptOf(char32_t c)
{
    for (const ScriptRange& r : kScripts)
        if (c >= r.first && c <= r.last)
            return r.code;
    return nullptr;
}

bool IsWordChar(char32_t c)
{
    if (ScriptOf(c))
        return true;
    // Digits and combining marks have no script but belong to words. Otherwise "e" followed by
    // U+0301 would be cut in two, and "mp3" would be checked as "mp" instead of being skipped by
    // HasDigit.
    if ((c >= U'0' && c <= U'9') || (c >= 0x0300 && c <= 0x036F))
        return true;
    return false;
}

bool IsJoiner(char32_t c)
{
    return c == U'\'' || c == 0x2019 || c == U'-';
}

// Works on single bytes of UTF-8: the bytes of a multi-byte character are 0x80 or higher and
// cannot match one of these.
bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A chunk decoded to code points, each with its byte offset in the chunk.
struct DecodedChunk
{
    std::u32string chars;
    // chars[i] starts at offsets[i]. The extra entry lets the exclusive end of the last word be
    // converted like the others.
    std::vector<size_t> offsets; // one more than chars: the end
};

DecodedChunk Decode(const std::string& text, size_t begin, size_t end)
{
    DecodedChunk out;
    // The view stops at end, so decoding cannot take in bytes of the next chunk, while i still
    // counts from the start of the whole text.
    const std::string_view bytes(text.data(), end);
    size_t i = begin;
    while (i < end)
    {
        // Recorded before Next moves i past the character.
        out.offsets.push_back(i - begin);
        out.chars.push_back(MarkdownUtf8::Next(bytes, i));
    }
    out.offsets.push_back(end - begin);
    return out;
}

std::string ToUtf8(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s)
        MarkdownUtf8::Append(out, c);
    return out;
}

std::u16string ToUtf16(const std::u32string& s)
{
    std::u16string out;
    for (char32_t c : s)
    {
        if (c >= 0x10000)
        {
            // Code points above 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
            // subtraction, which gives 0xD83D from the upper bits and 0xDE00 from the lower ten.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

std::u32string FromUtf16(const std::u16string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        char32_t c = s[i];
        // Joins a pair and steps over its second half. A surrogate without a partner is passed on
        // unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out += c;
    }
    return out;
}

std::u32string FromWide(const std::wstring& s)
{
    // Copies one element to one code point, which fits platforms where wchar_t has 32 bits.
    return std::u32string(s.begin(), s.end());
}

std::string TagToUtf8(const std::wstring& tag)
{
    return ToUtf8(FromWide(tag));
}

struct Word
{
    // Half open: end is the index after the last character.
    size_t start, end; // code point indices
};

// Words of a chunk: letters and digits, with apostrophes and hyphens inside.
std::vector<Word> Tokenize(const std::u32string& chars)
{
    std::vector<Word> words;
    size_t i = 0;
    while (i < chars.size())
    {
        if (!IsWordChar(chars[i]))
        {
            ++i;
            continue;
        }
        const size_t start = i;
        // A joiner stays in the word only when a word character follows directly. "don't" is one
        // word, "dogs'" ends before the apostrophe, and "a--b" gives "a" and "b". The length test
        // must precede the look at chars[i + 1].
        while (i < chars.size() && (IsWordChar(chars[i]) || (IsJoiner(chars[i]) && i + 1 < chars.size() &&
                                                             IsWordChar(chars[i + 1]) && i > start)))
            ++i;
        words.push_back({start, i});
    }
    return words;
}

bool HasDigit(const std::u32string& chars, const Word& w)
{
    for (size_t i = w.start; i < w.end; ++i)
        if (chars[i] >= U'0' && chars[i] <= U'9')
            return true;
    return false;
}

// One dictionary prepared for checking, with its scripts and encoding looked up once. Copies share
// the same engine.
struct Checker
{
    // Shared ownership keeps the engine and its lock alive for as long as the checker exists.
    std::shared_ptr<HunspellDictionaries::Dictionary> dictionary;
    std::wstring scripts;
    bool utf8 = true;
    std::string encoding;

    // Converts the word to the dictionary's encoding when that is not UTF-8, and holds the lock
    // until the answer is there.
    bool Spell(const std::string& wordUtf8) const
    {
        std::lock_guard<std::mutex> guard(dictionary->lock);
        if (utf8)
            return dictionary->engine->spell(wordUtf8);
        const wxString w = wxString::FromUTF8(wordUtf8.data(), wordUtf8.size());
        const wxCharBuffer converted = w.mb_str(wxCSConv(encoding));
        // A word that cannot be expressed in the dictionary's encoding counts as correct, so this
        // dictionary does not reject it.
        if (!converted.data() || !*converted.data())
            return true;
        return dictionary->engine->spell(std::string(converted.data()));
    }

    std::vector<std::string> Suggest(const std::string& wordUtf8) const
    {
        std::lock_guard<std::mutex> guard(dictionary->lock);
        if (utf8)
            return dictionary->engine->suggest(wordUtf8);
        const wxCSConv conv(encoding);
        const wxCharBuffer converted = wxString::FromUTF8(wordUtf8.data(), wordUtf8.size()).mb_str(conv);
        std::vector<std::string> out;
        if (!converted.data())
            return out;
        // The engine answers in its own encoding, so each suggestion is converted back to UTF-8.
        // One that fails to convert comes out empty and is dropped by GetSuggestions.
        for (const std::string& s : dictionary->engine->suggest(std::string(converted.data())))
            out.push_back(std::string(wxString(s.c_str(), conv).utf8_str()));
        return out;
    }
};

std::vector<Checker> CreateCheckers(const std::vector<std::wstring>& tags)
{
    std::vector<Checker> checkers;
    for (const std::wstring& tag : tags)
    {
        auto dictionary = HunspellDictionaries::Get(TagToUtf8(tag));
        // A language without a usable dictionary is left out, so positions in the result need not
        // match those in tags.
        if (!dictionary || !dictionary->engine)
            continue;
        Checker c;
        c.dictionary = dictionary;
        c.scripts = GetLanguageScripts(tag);
        {
            std::lock_guard<std::mutex> guard(dictionary->lock);
            c.encoding = dictionary->engine->get_dict_encoding();
        }
        // Compared without regard to case, as dictionaries may spell the name either way.
        c.utf8 = strcasecmp(c.encoding.c_str(), "UTF-8") == 0;
        checkers.push_back(std::move(c));
    }
    return checkers;
}

std::vector<std::wstring> SplitScripts(const std::wstring& list)
{
    std::vector<std::wstring> out;
    // "Latn;Cyrl;" has ten characters and yields two entries. The bound ignores an incomplete
    // tail.
    for (size_t i = 0; i + 5 <= list.size(); i += 5)
        out.push_back(list.substr(i, 5));
    return out;
}

bool ContainsScript(const std::wstring& list, const std::wstring& script)
{
    for (const std::wstring& s : SplitScripts(list))
        if (s == script)
            return true;
    return false;
}
} // namespace

// Lists each script of the word once, in order of first appearance: a Latin letter followed by a
// Cyrillic one gives "Latn;Cyrl;". Digits, joiners and combining marks add nothing, so a word
// without letters gives an empty list.
std::wstring GetStringScripts(const std::u16string& word)
{
    std::wstring scripts;
    for (char32_t c : FromUtf16(word))
    {
        const wchar_t* code = ScriptOf(c);
        if (!code)
            continue;
        const std::wstring entry = std::wstring(code) + L";";
        if (!ContainsScript(scripts, entry))
            scripts += entry;
    }
    return scripts;
}

std::wstring GetLanguageScripts(const std::wstring& tag)
{
    // "pt-BR" and "pt_BR" both become "pt". Without a separator find_first_of returns npos and the
    // whole tag is kept.
    std::wstring lang = tag.substr(0, tag.find_first_of(L"-_"));
    for (wchar_t& c : lang)
        c = static_cast<wchar_t>(std::towlower(c));
    const auto& table = LanguageScriptTable();
    auto it = table.find(lang);
    // An unknown language gets an empty list, which ClassifyScripts takes as suitable for words of
    // any script.
    return it == table.end() ? std::wstring() : it->second;
}

// Rates how well a language suits a word: 2 when it covers all of the word's scripts, 1 when it
// covers only some, 0 when it has no say. For "Latn;" the word lists "Latn;", "Latn;Cyrl;" and
// "Cyrl;" give 2, 1 and 0. The empty word list is tested first, so it gives 0 even for a language
// with unknown scripts.
int ClassifyScripts(const std::wstring& languageScripts, const std::wstring& wordScripts)
{
    if (wordScripts.empty())
        return 0;
    if (languageScripts.empty())
        return 2;
    const std::vector<std::wstring> scripts = SplitScripts(wordScripts);
    if (std::all_of(scripts.begin(), scripts.end(),
                    [&](const std::wstring& s) { return ContainsScript(languageScripts, s); }))
        return 2;
    if (wordScripts.size() > 5 &&
        std::any_of(scripts.begin(), scripts.end(),
                    [&](const std::wstring& s) { return ContainsScript(languageScripts, s); }))
        return 1;
    return 0;
}

std::vector<std::wstring> GetSupportedLanguages()
{
    std::vector<std::wstring> tags;
    for (const std::string& tag : HunspellDictionaries::AvailableTags())
        tags.push_back(std::wstring(wxString::FromUTF8(tag.c_str()).wc_str()));
    return tags;
}

std::wstring GetLanguageDisplayName(const std::wstring& tag)
{
    wxString name(tag.c_str());
    // The lookup is given the underscore form; if the full name is not found, the part before the
    // underscore is tried, and the tag itself is the last resort.
    name.Replace("-", "_");
    const wxLanguageInfo* info = wxUILocale::FindLanguageInfo(name);
    if (!info)
        info = wxUILocale::FindLanguageInfo(name.BeforeFirst('_'));
    if (!info || info->DescriptionNative.empty())
        return tag;
    return std::wstring(info->DescriptionNative.wc_str());
}

// Reads the locale variables in order of precedence and stops after the first one that yields a
// language. Names are added without a test for a dictionary; CreateCheckers later skips those that
// have none.
std::vector<std::wstring> GetPreferredLanguages()
{
    std::vector<std::wstring> out;
    auto add = [&](const std::wstring& t)
    {
        // Ignores case, so a language named twice keeps its first place in the order.
        for (const std::wstring& have : out)
            if (wcscasecmp(have.c_str(), t.c_str()) == 0)
                return;
        out.push_back(t);
    };
    const std::vector<std::wstring> available = GetSupportedLanguages();
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(var);
        if (!value || !*value)
            continue;
        std::string all = value;
        size_t start = 0;
        while (start < all.size())
        {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos)
                colon = all.size();
            std::string name = all.substr(start, colon - start);
            // Moved on before the continue below, so a skipped name cannot hold up the loop.
            start = colon + 1;
            // Cuts off encoding and modifier: "de_DE.UTF-8" becomes "de_DE" and, after the
            // replacement below, "de-DE".
            name = name.substr(0, name.find_first_of(".@"));
            if (name.empty() || name == "C" || name == "POSIX")
                continue;
            std::replace(name.begin(), name.end(), '_', '-');
            const std::wstring tag(name.begin(), name.end());
            add(tag);
            if (tag.find(L'-') == std::wstring::npos)
            {
                // A bare language resolves to an installed regional dictionary,
                // the one named after the language itself first ("de" -> "de-DE").
                std::wstring preferred;
                for (const std::wstring& a : available)
                {
                    // The hyphen must stand right after the language code, so "de" does not match
                    // a longer code that merely begins with the same letters. The size test comes
                    // first because it makes the index valid.
                    const bool sameLanguage = a.size() > tag.size() && a[tag.size()] == L'-' &&
                                              wcsncasecmp(a.c_str(), tag.c_str(), tag.size()) == 0;
                    if (!sameLanguage)
                        continue;
                    // The first match is kept until one turns up whose region equals the language:
                    // with "de-AT" and "de-DE" installed, "de" picks "de-DE" in either order.
                    if (preferred.empty() || wcscasecmp(a.c_str() + tag.size() + 1, tag.c_str()) == 0)
                        preferred = a;
                }
                if (!preferred.empty())
                    add(preferred);
            }
        }
        if (!out.empty())
            break;
    }
    return out;
}

// Overwrites each run of non-blank characters that contains a slash or backslash with spaces, so
// "and/or" goes as well as "/usr/bin". The text keeps its length, which the byte offsets reported
// by CheckPrepared depend on.
void BlankPathWords(std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        if (IsBlank(static_cast<unsigned char>(text[i])))
        {
            ++i;
            continue;
        }
        const size_t start = i;
        bool slash = false;
        while (i < n && !IsBlank(static_cast<unsigned char>(text[i])))
        {
            if (text[i] == '/' || text[i] == '\\')
                slash = true;
            ++i;
        }
        // A slash standing alone is left as it is.
        if (!slash || i - start < 2)
            continue;
        size_t end = i;
        // The run opens with a quote that is not closed inside it, so the path may contain spaces.
        // For "C:\My Files\a.txt" in quotes the first run ends after My, and blanking is extended
        // through the closing quote. A failed find returns npos, the largest value, and so passes
        // this test too.
        if (text[start] == '"' && text.find('"', start + 1) >= i)
        {
            const size_t lineEnd = text.find_first_of("\r\n", i);
            const size_t close = text.find('"', i);
            // The closing quote must be on the same line; otherwise only the run itself is
            // blanked.
            if (close != std::string::npos && (lineEnd == std::string::npos || close < lineEnd))
                end = close + 1;
        }
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(start),
                  text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        i = end;
    }
}

// Returns ranges in ascending order without overlap, as byte offsets and lengths. After
// cancellation the result may hold the earlier chunks' ranges or be empty, so it must not be taken
// for a full check. chunksBegun may be null.
std::vector<Range> CheckPrepared(const std::string& original, const std::vector<std::wstring>& tags,
                                 const std::atomic<bool>& cancel, std::atomic<size_t>* chunksBegun)
{
    std::vector<Range> result;
    const std::vector<Checker> checkers = CreateCheckers(tags);
    if (checkers.empty() || cancel.load())
        return result;
    std::string text = original;
    BlankPathWords(text);

    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n)
    {
        while (pos < n && IsBlank(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= n)
            break;
        size_t end = std::min(n, pos + kChunkBytes);
        if (end < n)
        {
            size_t back = end;
            // Moves the cut back to a blank so that no word is split between two chunks.
            while (back > pos && !IsBlank(static_cast<unsigned char>(text[back])))
                --back;
            if (back > pos)
                end = back;
            // Without a blank in the chunk the cut may fall inside a character. Bytes of the form
            // 10xxxxxx continue one, so the cut moves back to a byte that starts one.
            while (end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            // If only continuation bytes were found, the full length is taken; an empty chunk
            // would keep the outer loop from advancing.
            if (end == pos)
                end = std::min(n, pos + kChunkBytes);
        }
        if (cancel.load())
            break;
        if (chunksBegun)
            chunksBegun->fetch_add(1);

        const DecodedChunk chunk = Decode(text, pos, end);
        const std::vector<Word> words = Tokenize(chunk.chars);
        // Each checker's rejected words, as indices into words.
        std::vector<std::vector<bool>> rejected(checkers.size(), std::vector<bool>(words.size(), false));
        // Holds the words rejected by at least one dictionary. Being ordered and free of
        // duplicates, it yields the ranges in text order, and words accepted by all skip the
        // script analysis.
        std::set<size_t> candidates;
        for (size_t c = 0; c < checkers.size(); ++c)
        {
            if (cancel.load())
                return {};
            for (size_t w = 0; w < words.size(); ++w)
            {
                // Words such as "mp3" are not put to a dictionary and so cannot become candidates.
                if (HasDigit(chunk.chars, words[w]))
                    continue;
                const std::u32string word = chunk.chars.substr(words[w].start, words[w].end - words[w].start);
                if (!checkers[c].Spell(ToUtf8(word)))
                {
                    rejected[c][w] = true;
                    candidates.insert(w);
                }
            }
        }
        for (size_t w : candidates)
        {
            const std::u32string word = chunk.chars.substr(words[w].start, words[w].end - words[w].start);
            const std::wstring scripts = GetStringScripts(ToUtf16(word));
            // A dictionary that fully suits the word and accepts it outweighs the rejections:
            // "colour" refused by en-US but accepted by en-GB is not reported. One that suits it
            // only partly can flag the word but not clear it, and one of class 0 is ignored.
            bool accepted = false, flagged = false;
            for (size_t c = 0; c < checkers.size() && !accepted; ++c)
            {
                const int cls = ClassifyScripts(checkers[c].scripts, scripts);
                if (cls == 0)
                    continue;
                if (rejected[c][w])
                    flagged = true;
                else if (cls == 2)
                    accepted = true;
            }
            if (accepted || !flagged)
                continue;
            // Word positions count code points; offsets turns them into bytes within the chunk,
            // and pos is added below to get the place in the whole text.
            const size_t u = chunk.offsets[words[w].start];
            const size_t v = chunk.offsets[words[w].end];
            if (u >= v)
                continue;
            const Range r{static_cast<int32_t>(pos + u), static_cast<int32_t>(v - u)};
            // Drops a range that would reach into the one before it, which keeps the result free
            // of overlaps.
            if (!result.empty() && r.start < result.back().start + result.back().length)
                continue;
            result.push_back(r);
        }
        pos = end;
    }
    return result;
}

std::vector<Range> Check(const std::string& text, const std::vector<std::wstring>& tags,
                         const std::atomic<bool>& cancel, bool markdown, std::atomic<size_t>* chunksBegun)
{
    return CheckPrepared(markdown ? MarkdownHtml::MakeSpellCheckMask(text) : text, tags, cancel, chunksBegun);
}

// Gathers suggestions in the order of tags, so with more than three languages the earlier ones can
// use up the total limit. A word without letters gets none.
std::vector<std::wstring> GetSuggestions(const std::wstring& word, const std::vector<std::wstring>& tags)
{
    std::vector<std::wstring> out;
    const std::vector<Checker> checkers = CreateCheckers(tags);
    const std::u32string w32 = FromWide(word);
    const std::wstring scripts = GetStringScripts(ToUtf16(w32));
    if (scripts.empty())
        return out;
    // Only the best level reached is asked. If one dictionary covers all of the word's scripts,
    // partly suited ones stay silent; for a word mixing Latin and Cyrillic letters, English and
    // Russian both rate 1 and both are asked.
    int level = 1;
    for (const Checker& c : checkers)
        if (ClassifyScripts(c.scripts, scripts) == 2)
            level = 2;
    const std::string utf8 = ToUtf8(w32);
    for (const Checker& c : checkers)
    {
        if (ClassifyScripts(c.scripts, scripts) != level)
            continue;
        size_t taken = 0;
        for (const std::string& s : c.Suggest(utf8))
        {
            if (taken >= kSuggestionsPerLanguage)
                break;
            // Counted before the filter, so a suggestion already offered by another dictionary
            // still uses up one of the three places.
            ++taken;
            const std::wstring suggestion(wxString::FromUTF8(s.c_str()).wc_str());
            if (suggestion.empty() || suggestion == word ||
                std::find(out.begin(), out.end(), suggestion) != out.end())
                continue;
            out.push_back(suggestion);
            if (out.size() >= kMaxSuggestions)
                return out;
        }
    }
    return out;
}
} // namespace MarkdownSpelling
