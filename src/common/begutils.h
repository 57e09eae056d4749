// Small stateless helpers shared by every part of the program (window-free).
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

bool ReadTextFile(const wxString& path, wxString& text, bool quiet);
// Writes the bytes to a new file beside path and renames it over path (a
// symbolic link is followed; an existing file keeps its mode).
bool WriteFileReplacing(const wxString& path, const void* data, size_t size, unsigned newFileMode);
// Writes UTF-8 without a byte-order mark, every line feed as "\r\n". The old
// file is replaced only once the new content is completely on disk.
bool WriteTextFile(const wxString& path, const wxString& text, bool removeCarriageReturns);
bool CopyBakFile(const wxString& path, bool toBackup);
wxString& MakeValidFileName(wxString& name, const wxString& replacement, bool stripTrailingDots);
// "name.txt.txt" becomes "name.txt" for the extension ".txt" (any letter
// case): a save dialog that keeps the proposed extension while the user types
// a name with it doubles it.
wxString StripDoubledExtension(const wxString& fileName, const wxString& extension);
wxArrayString SplitString(const wxString& text, const wxString& separator, bool keepEmpty);
wxString& MakeLowerCase(wxString& text);
wxString& MakeUpperCase(wxString& text);
int DivideRoundingUp(int a, int b);
wxBitmapType GetImageTypeFromFileName(const wxString& fileName);

// Start at login through an XDG autostart entry named after valueName.
wxString GetAutoRunEntryPath(const wxString& valueName);
// The Exec= value for a program path and its arguments, quoted and escaped by
// the Desktop Entry rules.
wxString MakeAutoRunCommand(const wxString& programPath, const wxArrayString& arguments);
bool IsAutoRunEnabled(const wxString& valueName, const wxString& expectedCommand);
void SetAutoRun(bool enable, const wxString& valueName, const wxString& command);

// True when the interface language or the user's language variables name
// Russian, Ukrainian, Belarusian or Uzbek, or when the system's keyboard
// configuration (XKBLAYOUT in keyboardConfig) installs one of their layouts.
bool IsRussianSpeakingUser(const wxString& keyboardConfig = "/etc/default/keyboard");
