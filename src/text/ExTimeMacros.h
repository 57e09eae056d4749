// %ExTime(format)% date macros and the name of a new note.
#pragma once

#include <cstddef>
#include <ctime>
#include <wx/string.h>

// Name for a new note: /Macros/NewNoteName with its macros expanded.
wxString GetNewNoteName();

// Replaces every macro in text by the current local time formatted with it.
void ExpandExTimeMacros(wxString& text, const wxString& locale);

// The current local time formatted with one macro argument; never empty.
wxString FormatExTime(const wxString& argument, const wxString& locale);
// Same for a given time (for tests and callers with a fixed moment).
wxString FormatExTimeAt(const wxString& argument, const wxString& locale, const std::tm& when);

bool FindExTimeMacro(const wxString& text, size_t& start, size_t& end, wxString& argument);

// A format with '%' conversions in the Windows C runtime's dialect translated
// to glibc's strftime; false when the runtime would reject it.
bool TranslateCrtTimeFormat(const wxString& crtFormat, wxString& glibcFormat);

// Upper bound on macro replacements in one text, so that an expansion that
// keeps producing new macros ends.
constexpr int kMaxExTimeExpansions = 100;
