// A second start of the program as far as the single-instance check goes:
//   quillmark_instance_probe DATA_FOLDER DATABASE [hold]
// Exit status: 0 handed over to the running instance, 1 got the lock (with
// "hold": keeps it and waits to be killed), 3 the running instance did
// not answer, 4 an instance with another runtime folder has the database
// open, 2 bad use.
#include "ui/platform/SingleInstance.h"

#include <cstring>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    // A console application: wxTheApp would cast it to the windowed one.
    wxAppConsole::GetInstance()->SetAppName("Quillmark");
    SingleInstance instance(wxString::FromUTF8(argv[1]));
    bool notResponding = false;
    instance.SetNotRespondingHandler([&] { notResponding = true; });
    bool heldElsewhere = false;
    instance.SetHeldElsewhereHandler([&](const wxString&) { heldElsewhere = true; });
    if (instance.CheckSingleInstance(wxString::FromUTF8(argv[2])))
    {
        if (argc > 3 && std::strcmp(argv[3], "hold") == 0)
        {
            for (;;)
                pause();
        }
        return 1;
    }
    if (heldElsewhere)
        return 4;
    return notResponding ? 3 : 0;
}
