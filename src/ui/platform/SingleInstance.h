// One running instance per note database: a lock named after the database
// and a hand-over socket beside it in the runtime folder, through which a
// second start for the same database asks this instance to show its window,
// and the database's own lock in its folder, which also keeps out instances
// with another runtime folder (another session, another computer).
#pragma once

#include "app/HandOverProtocol.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/defs.h>
#include <wx/snglinst.h>
#include <wx/string.h>

class DatabaseLock;
class UnixSocketServer;

// Both locks of one database.
struct DatabaseInstanceLock
{
    DatabaseInstanceLock();
    ~DatabaseInstanceLock();
    std::unique_ptr<wxSingleInstanceChecker> runtime;
    std::unique_ptr<DatabaseLock> database; // null where the folder allows no lock file
};

class SingleInstance
{
public:
    // dataFolder holds the lock and socket when $XDG_RUNTIME_DIR is unusable.
    explicit SingleInstance(const wxString& dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The folder of the lock files and sockets (created when missing).
    wxString GetRuntimeFolder() const;
    wxString GetSocketPath(const wxString& databasePath) const;

    // The locks of a database, or nothing when another process holds one or
    // the runtime lock cannot be made; heldElsewhere tells that an instance
    // with another runtime folder holds the database's own lock.
    std::unique_ptr<DatabaseInstanceLock> TryLockDatabase(const wxString& databasePath,
                                                          bool* heldElsewhere = nullptr) const;
    // Holds those locks from now on (releasing the previous ones) and serves
    // the hand-over socket of that database.
    void UseDatabaseLock(const wxString& databasePath, std::unique_ptr<DatabaseInstanceLock> lock);
    // True when this instance now holds the database's lock; false when it
    // must end: the running instance got the request, or did not answer (the
    // not-responding report has then been given). A Show request carries
    // activationToken, so the running instance may raise its window.
    bool CheckSingleInstance(const wxString& databasePath, HandOverRequest request = HandOverRequest::Show,
                             const std::string& activationToken = {});
    void Release();

    bool HoldsLock() const { return m_lock != nullptr; }
    // The database's own lock, under which the cleanup of leftovers runs; null
    // where its folder allows none.
    const DatabaseLock* GetDatabaseLock() const;
    UnixSocketServer* GetServer() const { return m_server.get(); }

    // Carries out an accepted request; false answers Unsupported. The default
    // shows the application's top window and supports nothing else.
    using RequestHandler = std::function<bool(HandOverRequest)>;
    void SetRequestHandler(RequestHandler handler) { m_onRequest = std::move(handler); }
    // Told when the running instance did not answer; the default shows a message box.
    void SetNotRespondingHandler(std::function<void()> handler) { m_onNotResponding = std::move(handler); }
    // Told when an instance with another runtime folder has the database
    // open; the default shows a message box.
    void SetHeldElsewhereHandler(std::function<void(const wxString&)> handler)
    {
        m_onHeldElsewhere = std::move(handler);
    }

    // While a request is carried out: the activation token it came with.
    const std::string& GetActivationToken() const { return m_activationToken; }

    static bool IsModalDialogOpen();
    // The reply to one request line.
    std::string Answer(const std::string& line);

private:
    wxString m_dataFolder;
    std::unique_ptr<DatabaseInstanceLock> m_lock;
    std::unique_ptr<UnixSocketServer> m_server;
    RequestHandler m_onRequest;
    std::function<void()> m_onNotResponding;
    std::string m_activationToken;
    std::function<void(const wxString&)> m_onHeldElsewhere;
};
