// Readable wxString values in test failure messages.
#pragma once

#include <ostream>
#include <wx/string.h>

inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_str() << '"';
}
