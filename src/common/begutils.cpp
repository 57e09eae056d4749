/*
 * Reads and writes small text files, cleans and splits strings, manages the login entry and
 * guesses the user's language. Writes go to a temporary file that then takes the target's place,
 * so a failure before that step leaves the old content alone. Text is held with "\n" in memory,
 * and WriteTextFile writes it with "\r\n". The login functions share GetAutoRunEntryPath, so one
 * value name leads to one file; SetAutoRun stores the text from MakeAutoRunCommand, and
 * IsAutoRunEnabled compares it letter for letter.
 */
#include "common/begutils.h"

#include "common/FileIdentity.h"
#include "platform/PosixFiles.h"

#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textfile.h>
#include <wx/utils.h>

bool WriteFileReplacing(const wxString& path, const void* data, size_t size, unsigned newFileMode)
{
    // Links are resolved first because a rename onto a link would replace the link itself. The
    // temporary file is made from the resolved path, since a rename cannot cross file systems.
    const std::string target = PosixFiles::ResolveLinks(ToFsPath(path));
    ScopedTempFile temp(wxString(target.c_str(), wxConvFile));
    if (!temp.IsOk())
        return false;
    const std::string name = ToFsPath(temp.GetPath());
    int fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = PosixFiles::WriteAll(fd, data, size);
    if (ok)
    {
        // A new file gets the mode asked for; an existing one keeps its own.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, static_cast<mode_t>(newFileMode) & ~mask);
        ok = PosixFiles::DurableRename(fd, name, target, false);
    }
    ::close(fd);
    return ok;
}

wxString StripDoubledExtension(const wxString& fileName, const wxString& extension)
{
    const size_t n = extension.length();
    // "a.txt.txt" (9 characters, n = 4) becomes "a.txt", while ".txt.txt" (8) stays as it is
    // because no name stands before the extensions. Only one copy is cut, and the one that stays
    // keeps its letter case.
    if (n < 2 || fileName.length() <= 2 * n)
        return fileName;
    const wxString last = fileName.Right(n);
    const wxString before = fileName.Mid(fileName.length() - 2 * n, n);
    if (!last.IsSameAs(extension, false) || !before.IsSameAs(extension, false))
        return fileName;
    return fileName.Left(fileName.length() - n);
}

namespace
{
bool WriteFileAtomically(const wxString& path, const wxScopedCharBuffer& bytes)
{
    return WriteFileReplacing(path, bytes.data(), bytes.length(), 0666);
}

// Escapes one argument for a Desktop Entry Exec key.
wxString QuoteExecArgument(const wxString& arg)
{
    // An empty argument needs quotes, or it would vanish from the command line.
    bool needsQuotes = arg.empty();
    for (wxUniChar c : arg)
        if (wxString(" \t\n\"'\\><~|&;$*?#()`=%").Find(c) != wxNOT_FOUND)
            needsQuotes = true;
    wxString out;
    for (wxUniChar c : arg)
    {
        // A percent sign starts a field code in an Exec line, so a literal one is doubled.
        if (c == '%')
            out += "%%";
        else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out << '\\' << c;
        else
            out += c;
    }
    // Quoting comes before the doubling below, so both apply to a backslash: one in the argument
    // is two after the loop and four in the file, and a$b ends up as "a\\$b".
    if (needsQuotes)
        out = "\"" + out + "\"";
    // String-value escaping of the desktop file itself.
    out.Replace("\\", "\\\\");
    return out;
}
} // namespace

bool ReadTextFile(const wxString& path, wxString& text, bool quiet)
{
    std::unique_ptr<wxLogNull> silence(quiet ? new wxLogNull : nullptr);
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    if (!file.ReadAll(&text, wxConvAuto()))
        return false;
    // Empty text from a file with bytes in it means the conversion gave nothing, so the file is
    // read again from its start in the current locale's encoding.
    if (text.empty() && file.Length() > 0)
    {
        if (!file.Seek(0) || !file.ReadAll(&text, *wxConvCurrent))
            return false;
    }
    text.Replace("\r\n", "\n");
    return true;
}

bool WriteTextFile(const wxString& path, const wxString& text, bool removeCarriageReturns)
{
    wxString out = text;
    // With the flag on, "a\r\nb" drops to "a\nb" and is written as "a\r\nb"; a "\r" that stays
    // would stand before the added one as "\r\r\n".
    if (removeCarriageReturns)
        out.Replace("\r", "");
    out.Replace("\n", "\r\n");
    return WriteFileAtomically(path, out.utf8_str());
}

bool CopyBakFile(const wxString& path, bool toBackup)
{
    const wxString bak = path + ".bak";
    const wxString source = toBackup ? path : bak;
    const wxString target = toBackup ? bak : path;
    // A missing source or a directory ends the copy before the target is touched.
    if (GetFileIdentity(source).kind != FileKind::Regular)
        return false;
    // A new file renamed over the old one: a kill leaves either of them whole.
    const std::string resolved = PosixFiles::ResolveLinks(ToFsPath(target));
    ScopedTempFile temp(wxString(resolved.c_str(), wxConvFile));
    return temp.IsOk() && PosixFiles::CopyFileDurable(ToFsPath(source), ToFsPath(temp.GetPath())) &&
           ReplaceFileIfUnchanged(temp.GetPath(), target);
}

wxString& MakeValidFileName(wxString& name, const wxString& replacement, bool stripTrailingDots)
{
    static const wxString forbidden = "*?\\/:\"<>|";
    wxString out;
    for (wxUniChar c : name)
    {
        if (forbidden.Find(c) != wxNOT_FOUND)
            out += replacement;
        else
            out += c;
    }
    // Dots are cut after the replacing, so a replacement ending in a dot loses it at the end of
    // the name. A name of dots alone comes out empty.
    if (stripTrailingDots)
        while (!out.empty() && out.Last() == '.')
            out.RemoveLast();
    name = out;
    return name;
}

wxArrayString SplitString(const wxString& text, const wxString& separator, bool keepEmpty)
{
    wxArrayString pieces;
    // An empty separator would be found at position 0 again and again without shortening the rest.
    if (separator.empty())
        return pieces;
    wxString rest = text;
    for (;;)
    {
        const size_t at = rest.find(separator);
        if (at == wxString::npos)
        {
            // The piece after the last separator is dropped when empty, even with keepEmpty:
            // "a,,b," gives "a", "" and "b".
            if (!rest.empty())
                pieces.Add(rest);
            return pieces;
        }
        const wxString piece = rest.substr(0, at);
        if (!piece.empty() || keepEmpty)
            pieces.Add(piece);
        rest = rest.substr(at + separator.length());
    }
}

wxString& MakeLowerCase(wxString& text)
{
    text.MakeLower();
    return text;
}

wxString& MakeUpperCase(wxString& text)
{
    text.MakeUpper();
    return text;
}

int DivideRoundingUp(int a, int b)
{
    // Holds for a >= 0 and b > 0 with the sum within int: 7 by 2 gives 8 / 2 = 4, and 6 by 2 gives
    // 7 / 2 = 3.
    return (a + b - 1) / b;
}

wxBitmapType GetImageTypeFromFileName(const wxString& fileName)
{
    const wxString ext = wxFileName(fileName).GetExt().Lower();
    if (ext == "jpg" || ext == "jpeg")
        return wxBITMAP_TYPE_JPEG;
    if (ext == "gif")
        return wxBITMAP_TYPE_GIF;
    if (ext == "bmp")
        return wxBITMAP_TYPE_BMP;
    if (ext == "pcx")
        return wxBITMAP_TYPE_PCX;
    if (ext == "tif" || ext == "tiff")
        return wxBITMAP_TYPE_TIFF;
    if (ext == "xpm")
        return wxBITMAP_TYPE_XPM;
    return wxBITMAP_TYPE_PNG;
}

wxString GetAutoRunEntryPath(const wxString& valueName)
{
    wxString base;
    // The XDG rules call for ignoring a relative path here, so it counts as unset.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxGetHomeDir() + "/.config";
    wxString file = valueName.Lower();
    MakeValidFileName(file, "_", true);
    return base + "/autostart/" + file + ".desktop";
}

wxString MakeAutoRunCommand(const wxString& programPath, const wxArrayString& arguments)
{
    wxString command = QuoteExecArgument(programPath);
    for (const wxString& arg : arguments)
        command << ' ' << QuoteExecArgument(arg);
    return command;
}

bool IsAutoRunEnabled(const wxString& valueName, const wxString& expectedCommand)
{
    wxString content;
    if (!ReadTextFile(GetAutoRunEntryPath(valueName), content, true))
        return false;
    bool enabled = true;
    wxString exec, value;
    for (const wxString& line : SplitString(content, "\n", false))
    {
        if (exec.empty() && line.StartsWith("Exec=", &value))
            exec = value;
        else if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            enabled = false;
    }
    // An entry that starts another command, such as the program at a different path, counts as not
    // enabled.
    return enabled && !exec.empty() && exec == expectedCommand;
}

void SetAutoRun(bool enable, const wxString& valueName, const wxString& command)
{
    const wxString path = GetAutoRunEntryPath(valueName);
    wxLogNull quiet;
    if (!enable)
    {
        if (wxFileExists(path))
            wxRemoveFile(path);
        return;
    }
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    wxString name = valueName;
    // A line feed in the name would start a new line of the entry and could add keys to it.
    name.Replace("\n", " ");
    const wxString entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + command +
                           "\nX-GNOME-Autostart-enabled=true\n";
    WriteFileAtomically(path, entry.utf8_str());
}

namespace
{
// The layouts of XKBLAYOUT="us,ru" in a keyboard configuration file.
wxArrayString KeyboardLayouts(const wxString& keyboardConfig)
{
    wxArrayString layouts;
    wxString text;
    if (!wxFileName::FileExists(keyboardConfig) || wxFileName::GetSize(keyboardConfig) > 64 * 1024 ||
        !ReadTextFile(keyboardConfig, text, true))
        return layouts;
    for (wxString line : SplitString(text, "\n", false))
    {
        line.Trim(false).Trim(true);
        if (!line.StartsWith("XKBLAYOUT=", &line))
            continue;
        line.Replace("\"", "");
        line.Replace("'", "");
        // XKBLAYOUT="us(intl), RU" gives "us" and "ru": the variant in brackets is cut off.
        for (const wxString& layout : SplitString(line, ",", false))
            layouts.Add(layout.BeforeFirst('(').Trim(false).Trim(true).Lower());
    }
    return layouts;
}
} // namespace

bool IsRussianSpeakingUser(const wxString& keyboardConfig)
{
    auto isRussianFamily = [](const wxString& tag)
    {
        // "ru_RU.UTF-8", "ru-RU" and "ru" all come down to "ru".
        const wxString lang = tag.BeforeFirst('_').BeforeFirst('-').BeforeFirst('.').Lower();
        return lang == "ru" || lang == "uk" || lang == "be" || lang == "uz";
    };
    if (wxLocale* locale = wxGetLocale())
        if (isRussianFamily(locale->GetCanonicalName()))
            return true;
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        wxString value;
        if (!wxGetEnv(var, &value))
            continue;
        // LANGUAGE may hold a list such as "de:ru"; a match anywhere in it is enough, whatever the
        // first choice is.
        for (const wxString& tag : SplitString(value, ":", false))
            if (isRussianFamily(tag))
                return true;
    }
    // Keyboard layouts are named by country: Ukraine "ua", Belarus "by".
    for (const wxString& layout : KeyboardLayouts(keyboardConfig))
        if (layout == "ru" || layout == "ua" || layout == "by" || layout == "uz")
            return true;
    return false;
}
