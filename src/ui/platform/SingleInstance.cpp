/*
 * Decides whether this process may open a database or must pass its request to the process that
 * already has it. CheckSingleInstance first tries both locks; on success it keeps them and starts
 * the socket server. When another runtime folder's instance holds the database it only reports
 * that, and otherwise it sends a request line to the socket. On the receiving side the server
 * passes each line to Answer, which runs the request handler and formats the reply.
 */
#include "ui/platform/SingleInstance.h"

#include "app/DatabaseLockName.h"
#include "common/FileIdentity.h"
#include "platform/UnixSocketClient.h"
#include "store/DatabaseLock.h"
#include "ui/platform/UnixSocketServer.h"

#include <chrono>
#include <optional>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace
{
constexpr int kRequestTimeoutMs = 5000;

bool ShowTopWindow(HandOverRequest request)
{
    if (request != HandOverRequest::Show)
        return false;
    // The window is raised from the event loop after this handler has returned, so the reply Done
    // means the request was accepted, not that the window is already visible.
    wxTheApp->CallAfter(
        []
        {
            // Looked up when the queued call runs, since the top window may have changed or gone
            // since the request came in.
            auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow());
            if (!top)
                return;
            if (top->IsIconized())
                top->Iconize(false);
            top->Show();
            top->Raise();
        });
    return true;
}
} // namespace

// Defined here, where DatabaseLock is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
DatabaseInstanceLock::DatabaseInstanceLock() = default;
DatabaseInstanceLock::~DatabaseInstanceLock() = default;

SingleInstance::SingleInstance(const wxString& dataFolder)
    : m_dataFolder(dataFolder), m_onRequest(ShowTopWindow)
{
    m_onNotResponding = []
    {
        wxMessageBox(
            _("The running instance of Quillmark is not responding.\nPlease close any open dialogs and try "
              "again."),
            "Message", wxOK | wxCENTRE, nullptr);
    };
    m_onHeldElsewhere = [](const wxString& databasePath)
    {
        wxMessageBox(
            wxString::Format(_("The database %s is already open in Quillmark in another session or on "
                               "another computer."),
                             databasePath),
            "Message", wxOK | wxCENTRE | wxICON_INFORMATION, nullptr);
    };
}

SingleInstance::~SingleInstance()
{
    Release();
}

wxString SingleInstance::GetRuntimeFolder() const
{
    wxString xdg;
    wxGetEnv("XDG_RUNTIME_DIR", &xdg);
    const wxString folder = ChooseRuntimeFolder(xdg, m_dataFolder);
    // A folder made here gets mode 0700, which keeps other users out of the lock files and
    // sockets. One that already exists keeps its mode.
    if (!folder.empty() && !wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    return folder;
}

wxString SingleInstance::GetSocketPath(const wxString& databasePath) const
{
    return GetInstanceSocketPath(GetRuntimeFolder(), databasePath);
}

std::unique_ptr<DatabaseInstanceLock> SingleInstance::TryLockDatabase(const wxString& databasePath,
                                                                      bool* heldElsewhere) const
{
    if (heldElsewhere)
        *heldElsewhere = false;
    const wxString folder = GetRuntimeFolder();
    if (folder.empty())
        return nullptr;
    // Both locks gather in this local object, so an early return also gives back the runtime lock
    // already taken.
    auto lock = std::make_unique<DatabaseInstanceLock>();
    lock->runtime = std::make_unique<wxSingleInstanceChecker>();
    // Silences wxWidgets' own log messages until the function returns; a lock held by another
    // process is an expected result here.
    wxLogNull quiet;
    if (!lock->runtime->Create(GetDatabaseLockFileName(databasePath) + ".lock", folder))
        return nullptr;
    if (lock->runtime->IsAnotherRunning())
        return nullptr;
    // Only HeldElsewhere refuses the database. With another outcome, such as Unavailable where no
    // lock file can be made, the runtime lock alone is enough and the database member may be null.
    DatabaseLock::Outcome outcome = DatabaseLock::Outcome::Unavailable;
    lock->database = DatabaseLock::TryLock(databasePath, &outcome);
    if (outcome == DatabaseLock::Outcome::HeldElsewhere)
    {
        if (heldElsewhere)
            *heldElsewhere = true;
        return nullptr;
    }
    return lock;
}

void SingleInstance::UseDatabaseLock(const wxString& databasePath, std::unique_ptr<DatabaseInstanceLock> lock)
{
    // The new locks are already held when the previous ones are let go. The old server is then
    // destroyed before the new one starts to listen.
    m_lock = std::move(lock);
    m_server.reset();
    auto server = std::make_unique<UnixSocketServer>([this](const std::string& line) { return Answer(line); },
                                                     HandOverProtocol::kMaxLine);
    // When listening fails the locks stay held without a server, so a later start finds the
    // database taken but gets no answer.
    if (!server->Listen(ToFsPath(GetSocketPath(databasePath))))
    {
        wxLogDebug("Failed to create an IPC service.");
        return;
    }
    m_server = std::move(server);
}

const DatabaseLock* SingleInstance::GetDatabaseLock() const
{
    // Null both when no locks are held and when they are held without the database's own one.
    return m_lock ? m_lock->database.get() : nullptr;
}

bool SingleInstance::CheckSingleInstance(const wxString& databasePath, HandOverRequest request,
                                         const std::string& activationToken)
{
    bool heldElsewhere = false;
    if (auto lock = TryLockDatabase(databasePath, &heldElsewhere))
    {
        UseDatabaseLock(databasePath, std::move(lock));
        return true;
    }
    // Set only when the runtime lock was free but the database's own lock was not. That instance
    // uses another runtime folder, so its socket cannot be found from here.
    if (heldElsewhere)
    {
        if (m_onHeldElsewhere)
            m_onHeldElsewhere(databasePath);
        return false;
    }
    const std::string socket = ToFsPath(GetSocketPath(databasePath));
    const std::string plain = HandOverProtocol::FormatRequest(request);
    const std::string line =
        request == HandOverRequest::Show ? HandOverProtocol::FormatShowRequest(activationToken) : plain;
    std::string reply;
    // The elapsed time tells a dropped line from an instance that hangs. A failure within 2500 ms
    // is asked again; one that used up the 5000 ms is not, which spares the user a second full
    // wait.
    const auto start = std::chrono::steady_clock::now();
    bool answered =
        UnixSocketClient::Request(socket, line, reply, kRequestTimeoutMs, HandOverProtocol::kMaxLine);
    // An instance from before activation tokens refuses the token, or drops a
    // line that long at once: it is asked again without it.
    if (line != plain && (answered ? HandOverProtocol::ParseReply(reply) == HandOverReply::Error
                                   : std::chrono::steady_clock::now() - start <
                                         std::chrono::milliseconds(kRequestTimeoutMs / 2)))
        answered =
            UnixSocketClient::Request(socket, plain, reply, kRequestTimeoutMs, HandOverProtocol::kMaxLine);
    // Busy and Unsupported end up in the same report as no answer at all, which is why its default
    // text asks for open dialogs to be closed.
    if (answered && HandOverProtocol::ParseReply(reply) == HandOverReply::Done)
        return false;
    if (m_onNotResponding)
        m_onNotResponding();
    return false;
}

void SingleInstance::Release()
{
    // The server goes first, while the locks still keep other starts out, so the next holder does
    // not compete with it for the socket.
    m_server.reset();
    m_lock.reset();
}

bool SingleInstance::IsModalDialogOpen()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal())
            return true;
    }
    return false;
}

std::string SingleInstance::Answer(const std::string& line)
{
    const std::optional<HandOverMessage> message = HandOverProtocol::ParseMessage(line);
    if (!message)
        return HandOverProtocol::FormatReply(HandOverReply::Error);
    // Checked before the handler runs, so a request cannot disturb a window that is waiting on a
    // modal dialog.
    if (IsModalDialogOpen())
        return HandOverProtocol::FormatReply(HandOverReply::Busy);
    // The token can be read only during the handler call; a handler that puts off its work has to
    // copy it first.
    m_activationToken = message->activationToken;
    const bool done = m_onRequest && m_onRequest(message->request);
    m_activationToken.clear();
    return HandOverProtocol::FormatReply(done ? HandOverReply::Done : HandOverReply::Unsupported);
}
