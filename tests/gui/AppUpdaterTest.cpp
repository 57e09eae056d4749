// The updater object: its schedule with an injected clock (timers fired by the
// test), a check against a local HTTPS server offered in the update dialog,
// and the hand-over of a downloaded package to a fake process start.
#include "PrivateXServer.h"
#include "support/TestSupport.h"
#include "ui/update/AppUpdater.h"
#include "ui/update/UpdateDialog.h"
#include "unit/UpdateTestServer.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using namespace AppUpdate;

namespace
{
// The fixed start of the test clock, in seconds. Every stamp in the tests is set or expected
// relative to it.
const int64_t kNow = 1800000000;
const char kMetadataPath[] = "/download/quillmark-update.json";

// Each test builds an AppUpdater from Services() and drives it by hand: it fires the timers itself
// and reads back what the fake services recorded. The service lambdas capture the fixture, so an
// updater must not outlive it; as a local variable of the test body it is destroyed first.
class AppUpdaterTest : public ::testing::Test
{
protected:
    AppUpdaterServices Services()
    {
        AppUpdaterServices services;
        // The clock reads the member at each call, so a test moves time forward for an existing
        // updater by changing now.
        services.clock = [this] { return now; };
        services.environment.metadataUrl = server.Url(kMetadataPath);
        services.environment.baseFolder = dir.Path().ToStdWstring();
        services.environment.language = "en";
        services.environment.server = server.Settings();
        // Must follow the assignment of the server settings, which would overwrite the key. The
        // updater then accepts signatures made with the fixture's signing key.
        services.environment.server.publicKey = key.PublicKey();
        services.handOver.programFolder = dir.Path().ToStdWstring() + L"/program/";
        services.handOver.selfExecutable = dir.Path().ToStdWstring() + L"/program/quillmark";
        services.handOver.processId = 4321;
        services.notify = [this](const wxString&, const wxString& text)
        {
            notifications.push_back(text);
            return true;
        };
        services.showError = [this](const wxString& message, const wxString&) { errors.push_back(message); };
        services.spawn = [this](const std::vector<std::string>& argv, const std::string&)
        {
            spawned = argv;
            // A real child process that lives for 0.3 seconds stands in for the installer. The
            // updater can watch it run and end while the package itself is never executed.
            return PosixProcess::Spawn({"/bin/sleep", "0.3"}, "/");
        };
        return services;
    }

    // Publishes one version with an installer and a portable package, plus its news. The installer
    // size is taken from the package, so the metadata agrees with the bytes served. The signature
    // is served as given under the package address with ".sig" added, which lets a test pass a
    // wrong one. The portable address appears in the metadata but nothing is served there.
    void ServeRelease(const std::string& version, const std::string& package, const std::string& signature)
    {
        const std::string base = std::string("https://") + UpdateTest::kHost;
        server.Serve(kMetadataPath, "{\"packages\":{\"x64\":{\"version\":\"" + version +
                                        "\",\"installer\":{\"url\":\"" + base + "/q.bin\",\"size\":" +
                                        std::to_string(package.size()) + "},\"portable\":{\"url\":\"" + base +
                                        "/q.zip\",\"size\":2048}}},\"releases\":[{\"version\":\"" + version +
                                        "\",\"whats_new\":{\"en\":\"Faster\"}}]}");
        server.Serve("/q.bin", package);
        server.Serve("/q.bin.sig", signature);
    }

    // Fires the poll timer until the condition holds (at most a minute).
    template <typename Condition> bool PollUntil(AppUpdater& updater, Condition condition)
    {
        // 1200 rounds of 50 ms make the minute. Notify calls the timer's handler directly, so no
        // event loop has to run. The condition is evaluated once more at the end to count the
        // effect of the last round.
        for (int i = 0; i < 1200 && !condition(); ++i)
        {
            wxMilliSleep(50);
            updater.GetPollTimer().Notify();
        }
        return condition();
    }

    // Runs step every 20 ms inside the modal loop of the open update dialog
    // until it returns true; a dialog still open after 20 s ends with wxID_ABORT.
    void WhileDialogOpen(std::function<bool(UpdateDialog&)> step)
    {
        // Call this before the code that opens the dialog, since that code blocks in the modal
        // loop. The timer belongs to the fixture because it has to live on after this function
        // returns; a second call replaces the earlier timer.
        watcher = std::make_unique<wxTimer>();
        // The counter is shared because the handler keeps using it after this function has
        // returned.
        auto ticks = std::make_shared<int>(0);
        watcher->Bind(wxEVT_TIMER,
                      [this, step, ticks](wxTimerEvent&)
                      {
                          UpdateDialog* dialog = nullptr;
                          for (wxWindow* window : wxTopLevelWindows)
                              if (auto* found = dynamic_cast<UpdateDialog*>(window);
                                  found && found->IsModal())
                                  dialog = found;
                          // Ticks before the dialog opens are not counted, so a slow check does
                          // not use up the 20 seconds.
                          if (!dialog)
                              return;
                          // 1000 ticks of 20 ms are 20 seconds. Ending the dialog here turns a
                          // step that never succeeds into a failed expectation instead of a test
                          // that hangs.
                          if (++*ticks > 1000)
                          {
                              watcher->Stop();
                              dialog->EndModal(wxID_ABORT);
                          }
                          else if (step(*dialog))
                              watcher->Stop();
                      });
        watcher->Start(20);
    }

    // A click, made after the current event has been handled.
    static void Click(wxWindow& dialog, int id)
    {
        // Queued on the dialog, so the timer handler that asked for the click has returned before
        // the button's handler may end the modal loop.
        dialog.CallAfter(
            [&dialog, id]
            {
                auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
                if (!button)
                    return;
                // The event goes straight to the button and travels up to the dialog as a command
                // event. It does not depend on the pointer, the focus or the button being visible.
                wxCommandEvent event(wxEVT_BUTTON, id);
                event.SetEventObject(button);
                button->ProcessWindowEvent(event);
            });
    }
    TestSupport::ScopedMemoryConfig config;
    TestSupport::TempDir dir;
    UpdateTest::HttpsServer server;
    UpdateTest::SigningKey key;
    int64_t now = kNow;
    std::vector<wxString> notifications;
    std::vector<wxString> errors;
    std::vector<std::string> spawned;
    std::unique_ptr<wxTimer> watcher;
};
} // namespace

TEST_F(AppUpdaterTest, ScheduleFiresAndStaysQuietByItsRules)
{
    // One row for each side of both limits: 10 days are 864000 seconds since the last check, one
    // day is 86400 seconds since the last attempt. A stamp of 0 means it never happened. Stamps in
    // the future count as due, so a clock that was set back does not silence the checks.
    struct Case
    {
        const char* name;
        int64_t lastCheck;
        int64_t lastAttempt;
        bool enabled;
        bool fires;
    };
    const Case cases[] = {
        {"never checked", 0, 0, true, true},
        {"checked 10 days less a second ago", kNow - 863999, 0, true, false},
        {"checked 10 days ago", kNow - 864000, 0, true, true},
        {"attempted a day less a second ago", 0, kNow - 86399, true, false},
        {"attempted a day ago", 0, kNow - 86400, true, true},
        {"stamps in the future", kNow + 5000, kNow + 5000, true, true},
        {"automatic checks off", 0, 0, false, false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty configuration, since the previous one may have stored an
        // attempt.
        config->DeleteAll();
        WriteUpdateTime(*config, kLastCheckKey, c.lastCheck);
        WriteUpdateTime(*config, kLastAttemptKey, c.lastAttempt);
        SetAutoUpdateCheckEnabled(*config, c.enabled);
        AppUpdaterServices services = Services();
        services.environment.metadataUrl = L"https://127.0.0.1:1/none"; // fails, never reached
        AppUpdater updater(nullptr, services);
        // The first tick comes once, 180000 ms or three minutes after the start. After it has
        // fired, the same timer repeats every 86400000 ms, a day, whether or not that tick started
        // a check.
        EXPECT_TRUE(updater.GetScheduleTimer().IsOneShot()) << c.name;
        EXPECT_EQ(180000, updater.GetScheduleTimer().GetInterval()) << c.name;
        updater.GetScheduleTimer().Notify();
        EXPECT_EQ(c.fires, updater.IsChecking()) << c.name;
        EXPECT_EQ(c.fires, updater.GetPollTimer().IsRunning()) << c.name;
        // The attempt is stamped when the check starts, not when it ends, so a failing check also
        // counts towards the one-day wait. A quiet tick leaves the old stamp alone.
        EXPECT_EQ(c.fires ? kNow : c.lastAttempt, ReadUpdateTime(*config, kLastAttemptKey)) << c.name;
        EXPECT_FALSE(updater.GetScheduleTimer().IsOneShot()) << c.name;
        EXPECT_EQ(86400000, updater.GetScheduleTimer().GetInterval()) << c.name;
    }

    // Later ticks wait only for a day since the last attempt, not for 10 days since the last check.
    config->DeleteAll();
    // A check an hour ago keeps the first tick quiet. That tick stores no attempt, so the second
    // one, a minute later, finds none within the last day and starts a check.
    WriteUpdateTime(*config, kLastCheckKey, kNow - 3600);
    AppUpdater updater(nullptr, Services());
    updater.GetScheduleTimer().Notify();
    EXPECT_FALSE(updater.IsChecking());
    now += 60;
    updater.GetScheduleTimer().Notify();
    EXPECT_TRUE(updater.IsChecking());
}

TEST_F(AppUpdaterTest, CheckFindsNewerVersionOffersItAndTheDialogShowsIt)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    ServeRelease("9.1", package, key.Sign(package));
    AppUpdater updater(nullptr, Services());
    // The configuration is empty, so the first tick is due and starts the check.
    updater.GetScheduleTimer().Notify();
    ASSERT_TRUE(updater.IsChecking());
    ASSERT_TRUE(PollUntil(updater, [&] { return !updater.IsChecking(); }));
    EXPECT_FALSE(updater.GetPollTimer().IsRunning());
    // The time of the last check is stored by the time the check has finished; the attempt was
    // stored at its start.
    EXPECT_EQ(kNow, ReadUpdateTime(*config, kLastCheckKey));
    ASSERT_TRUE(updater.HasPendingUpdate());
    ASSERT_EQ(1u, notifications.size());
    EXPECT_EQ("Quillmark 9.1 is available. Click here to update.", notifications[0]);

    wxString shown;
    // Armed before ShowPendingUpdate, which does not return until the dialog has ended. The step
    // waits for the offer, keeps the message while the dialog exists and then cancels.
    WhileDialogOpen(
        [&](UpdateDialog& dialog)
        {
            if (!dialog.WasOffered())
                return false;
            shown = dialog.GetMessage();
            Click(dialog, wxID_CANCEL);
            return true;
        });
    // True means that the dialog was shown. Cancelling it still uses up the pending update, and no
    // package is started.
    EXPECT_TRUE(updater.ShowPendingUpdate());
    EXPECT_EQ("Quillmark 9.1 is available", shown);
    EXPECT_FALSE(updater.IsDialogOpen());
    EXPECT_FALSE(updater.HasPendingUpdate());
    EXPECT_EQ(kNow, ReadUpdateTime(*config, kLastOfferedKey));
    EXPECT_TRUE(spawned.empty());

    // Offered within the last day: the next find stays quiet.
    now += 3600;
    ServeRelease("9.1", package, key.Sign(package));
    WriteUpdateTime(*config, kLastAttemptKey, 0);
    updater.StartCheck();
    ASSERT_TRUE(PollUntil(updater, [&] { return !updater.IsChecking(); }));
    EXPECT_TRUE(updater.HasPendingUpdate());
    // The count is still the one from the first offer. The new find is kept as pending, but it is
    // neither announced nor shown by ShowPendingUpdate.
    EXPECT_EQ(1u, notifications.size());
    EXPECT_FALSE(updater.ShowPendingUpdate());
}

// The offer in the desktop's notification (here the program's own popup, as
// there is no notification service), clicked with the pointer; the dialog it
// opens is left with each button that ends it without installing.
TEST_F(AppUpdaterTest, ClickedNotificationOpensTheDialogAndSurvivesItsEnd)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    ServeRelease("9.1", package, key.Sign(package));
    AppUpdaterServices services = Services();
    // Without this hook the updater shows its real notification, which the test then has to find
    // on the screen.
    services.notify = nullptr;
    AppUpdater updater(nullptr, services);
    for (const char* button : {"later", "skip"})
    {
        SCOPED_TRACE(button);
        // Both stamps are reset in each round; the offer from the first round would otherwise keep
        // the second one quiet for a day.
        config->DeleteEntry(kLastOfferedKey);
        WriteUpdateTime(*config, kLastAttemptKey, 0);
        updater.StartCheck();
        ASSERT_TRUE(PollUntil(updater, [&] { return !updater.IsChecking(); }));
        ASSERT_TRUE(updater.HasPendingUpdate());
        wxWindow* popup = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                // The updater has no parent window here, so a visible top-level window that is no
                // dialog is taken for the notification. Windows already marked for deletion are
                // passed over, as one from the previous round may still be in the list.
                for (wxWindow* window : wxTopLevelWindows)
                    if (window->IsShown() && !window->IsBeingDeleted() && !dynamic_cast<wxDialog*>(window))
                        popup = window;
                return popup != nullptr;
            }))
            << "no notification on the screen";

        int dialogs = 0;
        WhileDialogOpen(
            [&](UpdateDialog& dialog)
            {
                if (!dialog.WasOffered())
                    return false;
                ++dialogs;
                if (std::string(button) == "later")
                    Click(dialog, wxID_CANCEL);
                else if (wxWindow* skip = dialog.FindWindow("UpdateSkip"))
                    Click(dialog, skip->GetId());
                return true;
            });
        // The pointer is moved to the middle of the popup, so the click takes the real path
        // through the screen instead of a call to a handler.
        const wxRect area = popup->GetScreenRect();
        wxUIActionSimulator pointer;
        pointer.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
        pointer.MouseClick();
        // Both parts are needed: the dialog is also "not open" before the click has been handled,
        // and the count is already 1 while the dialog is still closing.
        ASSERT_TRUE(PumpUntil([&] { return dialogs == 1 && !updater.IsDialogOpen(); }))
            << "the click opened no update dialog";
        PumpFor(300); // whatever the notification does after its click runs now
        EXPECT_FALSE(updater.HasPendingUpdate());
        EXPECT_EQ(kNow, ReadUpdateTime(*config, kLastOfferedKey));
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_FALSE(window->IsShown() && !window->IsBeingDeleted()) << "a window stays on the screen";
    }
    // "skip" is the last round, so its version is still stored here.
    EXPECT_EQ("9.1", config->Read(kSkippedVersionKey, wxString()));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(spawned.empty());
}

// A system install is updated by the package manager: the dialog shows the
// news but offers the installer only where one runs, the portable package always.
TEST_F(AppUpdaterTest, DialogOffersUpdateOnlyForAPackageThatRunsHere)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    ServeRelease("9.1", package, key.Sign(package));
    for (const bool portable : {false, true})
    {
        SCOPED_TRACE(portable ? "portable" : "system install");
        AppUpdaterServices services = Services();
        services.environment.installerRunsHere = false;
        services.environment.portable = portable;
        AppUpdater updater(nullptr, services);
        // Starts as the opposite of the expected value, so a dialog that never makes its offer
        // fails the test in both rounds.
        bool updateShown = !portable;
        wxString message;
        WhileDialogOpen(
            [&](UpdateDialog& dialog)
            {
                if (!dialog.WasOffered())
                    return false;
                wxWindow* update = dialog.FindWindow(wxID_OK);
                // The button may be missing, hidden or disabled; each of these counts as not
                // offered.
                updateShown = update && update->IsShown() && update->IsEnabled();
                message = dialog.GetMessage();
                Click(dialog, wxID_CANCEL);
                return true;
            });
        // Returns after the dialog has ended, so the values taken by the step are ready to
        // compare.
        updater.CheckNow();
        EXPECT_EQ("Quillmark 9.1 is available", message);
        EXPECT_EQ(portable, updateShown);
    }
}

TEST_F(AppUpdaterTest, DownloadWithGoodSignatureIsHandedOverAndCleanedUpWhenTheProcessEnds)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    ServeRelease("9.1", package, key.Sign(package));
    AppUpdater updater(nullptr, Services());
    WhileDialogOpen(
        [&](UpdateDialog& dialog)
        {
            if (!dialog.WasOffered())
                return false;
            Click(dialog, wxID_OK); // the dialog ends by itself once the package is checked
            return true;
        });
    updater.CheckNow();
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(updater.HasUpdateProcess());
    ASSERT_FALSE(spawned.empty());
    const wxString pending = config->Read(kPendingPackageKey, wxString());
    // The path of the started package is also kept in the configuration, and the file has to stay
    // in place while the process runs.
    EXPECT_EQ(pending.utf8_string(), spawned[0]);
    EXPECT_TRUE(wxFileExists(pending));
    EXPECT_EQ("/S", spawned[1]);
    // The poll timer that followed the check now watches the process.
    EXPECT_TRUE(updater.GetPollTimer().IsRunning());
    updater.CheckNow(); // nothing while the process runs
    EXPECT_FALSE(updater.IsDialogOpen());

    // The child sleeps for 0.3 seconds, about six polls of 50 ms. The poll that sees its end also
    // removes the package and its configuration entry.
    ASSERT_TRUE(PollUntil(updater, [&] { return !updater.HasUpdateProcess(); }));
    EXPECT_FALSE(wxFileExists(pending));
    EXPECT_FALSE(config->HasEntry(kPendingPackageKey));
}

TEST_F(AppUpdaterTest, PackageWhoseSignatureNoLongerMatchesIsRefused)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    ServeRelease("9.1", package, key.Sign(package));
    AppUpdaterServices services = Services();
    // The signature beside the package changes between the download and the hand-over.
    services.runDialog = [](wxDialog& dialog)
    {
        const int result = dialog.ShowModal();
        const auto& job = static_cast<UpdateDialog&>(dialog).GetJob();
        // The dialog's job may be absent or may be the check for updates; a package path to spoil
        // belongs to a download.
        if (job && job->isDownload)
            TestSupport::WriteBinary(wxString(job->packagePath) + ".sig", std::string(64, 'x'));
        return result;
    };
    AppUpdater updater(nullptr, services);
    WhileDialogOpen(
        [&](UpdateDialog& dialog)
        {
            if (!dialog.WasOffered())
                return false;
            Click(dialog, wxID_OK);
            return true;
        });
    updater.CheckNow();
    EXPECT_TRUE(spawned.empty());
    EXPECT_FALSE(updater.HasUpdateProcess());
    // The refusal is reported once, no process is started and no package stays recorded as
    // pending.
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Could not start the update. Quillmark will keep running.", errors[0]);
    EXPECT_FALSE(config->HasEntry(kPendingPackageKey));
}

TEST_F(AppUpdaterTest, DownloadWithBadSignatureFailsInTheDialog)
{
    ASSERT_TRUE(server.IsRunning()) << "openssl s_server did not start";
    const std::string package = UpdateTest::ElfBytes(4096);
    // The download itself succeeds, but these 64 bytes are no signature of the package, so the
    // dialog has to report a failure.
    ServeRelease("9.1", package, std::string(64, 'x'));
    AppUpdater updater(nullptr, Services());
    wxString shown;
    bool clicked = false;
    WhileDialogOpen(
        [&](UpdateDialog& dialog)
        {
            if (!dialog.WasOffered())
                return false;
            // The step runs at every tick and has to go on watching after the click, so it returns
            // false and uses the flag to click just once.
            if (!clicked)
            {
                Click(dialog, wxID_OK);
                clicked = true;
                return false;
            }
            // A finished job alone is not enough, as the dialog may not have updated its text yet.
            // The step waits for the failure message as well.
            if (dialog.GetJob()->done.load() && dialog.GetMessage().StartsWith("Could not"))
            {
                // Copied now, because the dialog is gone once CheckNow returns.
                shown = dialog.GetMessage();
                Click(dialog, wxID_CANCEL);
                return true;
            }
            return false;
        });
    updater.CheckNow();
    EXPECT_EQ("Could not download the update. Please try again.", shown);
    EXPECT_TRUE(spawned.empty());
    EXPECT_FALSE(updater.HasUpdateProcess());
}
