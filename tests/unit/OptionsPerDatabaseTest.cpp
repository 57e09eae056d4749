/*
 * Each test loads a settings struct from a fresh in-memory configuration, changes it, saves it,
 * and then checks both the raw keys and, in the round trips, a second load. The raw keys matter
 * because an untouched default has to leave no stored folder, which a load could not tell from a
 * stored copy of the default. Load and save each receive the database, so a struct can be saved
 * under a different one than it was loaded for, and the tests cover that mismatch too.
 */
#include "OptionsTestSupport.h"
#include "settings/OptionsBackup.h"
#include "settings/OptionsSync.h"
#include "support/TestSupport.h"
#include "sync/SyncState.h"

#include <gtest/gtest.h>

using namespace Options;
using OptionsTest::Entries;

TEST(OptionsPerDatabaseTest, BackupKeysRoundTripAndFollowTheDefaultFolder)
{
    TestSupport::ScopedMemoryConfig config;
    const BackupContext context{"/data/notes/work.db", "/opt/quillmark", false};
    BackupSettings s = LoadBackupSettings(*config, context);
    EXPECT_EQ(s.folder, "/data/notes/backup");
    EXPECT_EQ(s.periodText, "1");
    EXPECT_TRUE(s.enabled);
    // The snapshot comes after the load, so that it already holds whatever the load itself may
    // have written and the comparison judges the save alone.
    const auto empty = Entries(*config);
    EXPECT_TRUE(SaveBackupSettings(s, *config, context));
    EXPECT_EQ(Entries(*config), empty); // the default keeps following the database

    // These three values differ from the defaults checked above, so a field lost on the way out or
    // back would show up as its default.
    s.folder = "/mnt/safe";
    s.enabled = false;
    s.periodText = "30";
    SaveBackupSettings(s, *config, context);
    const BackupSettings again = LoadBackupSettings(*config, context);
    EXPECT_EQ(again.folder, "/mnt/safe");
    EXPECT_FALSE(again.enabled);
    EXPECT_EQ(again.periodText, "30");

    // The period must be 1 to 30, so 0 and 31 sit just outside each end. The save still goes
    // through with such a text and stores 1, replacing the 30 saved above.
    for (const char* text : {"", "0", "31", "x"})
    {
        EXPECT_EQ(ValidateBackupPeriod(text), "Enter a number from 1 to 30") << text;
        s.periodText = text;
        SaveBackupSettings(s, *config, context);
        EXPECT_EQ(config->Read("/Options/Backup/Periodicity", 0L), 1L) << text;
    }
    EXPECT_EQ(ValidateBackupPeriod("7"), "");

    // The path key still holds /mnt/safe from the earlier save, so its absence at the end shows
    // that saving a default folder deletes a stored one.
    const BackupContext portable{"/data/notes/work.db", "/opt/quillmark", true};
    BackupSettings p = LoadBackupSettings(*config, portable);
    p.folder = "/OPT/quillmark/Backup"; // the default in another letter case
    SaveBackupSettings(p, *config, portable);
    EXPECT_FALSE(config->HasEntry("/Options/Backup/Path"));
}

TEST(OptionsPerDatabaseTest, PagesLoadedForAnotherDatabaseLeaveItsKeysAlone)
{
    TestSupport::ScopedMemoryConfig config;
    const BackupContext oldDb{"/data/old.db", "", false};
    const BackupContext newDb{"/elsewhere/new.db", "", false};
    BackupSettings backup = LoadBackupSettings(*config, oldDb);
    EXPECT_FALSE(SaveBackupSettings(backup, *config, newDb));
    EXPECT_FALSE(config->HasEntry("/Options/Backup/Path")); // old default not frozen for new.db

    config->Write(GetSyncFolderKey("/data/old.db"), "/sync/old");
    SyncSettings sync = LoadSyncSettings(*config, "/data/old.db");
    EXPECT_EQ(sync.folder, "/sync/old");
    // The instance name belongs to no single database, so it is stored even though the folder and
    // the automatic flag are held back. Its surrounding spaces must survive.
    sync.instanceName = " laptop ";
    const SyncChanges changes = SaveSyncSettings(sync, *config, "/elsewhere/new.db");
    EXPECT_TRUE(changes.otherDatabase);
    EXPECT_FALSE(config->HasEntry(GetSyncFolderKey("/elsewhere/new.db")));
    EXPECT_FALSE(config->HasEntry(GetSyncAutomaticKey("/elsewhere/new.db")));
    EXPECT_EQ(config->Read("/Options/Sync/InstanceName", wxString()), " laptop ");
}

TEST(OptionsPerDatabaseTest, SyncKeysRoundTripAndDisconnectRemovesThem)
{
    TestSupport::ScopedMemoryConfig config;
    const wxString db = "notes.db";
    SyncSettings s = LoadSyncSettings(*config, db);
    EXPECT_TRUE(s.folder.empty());
    EXPECT_FALSE(s.automatic);
    EXPECT_EQ(s.checkMinutes, 15);
    EXPECT_TRUE(s.checkOnOpen);
    const auto empty = Entries(*config);
    // No change is reported here, yet the save does write the four shared keys with their
    // defaults. The folder and automatic keys of this database must stay absent, which the exact
    // map comparison below proves.
    const SyncChanges none = SaveSyncSettings(s, *config, db);
    EXPECT_FALSE(none.schedule || none.folder || none.otherDatabase);
    auto scheduleOnly = empty;
    scheduleOnly["/Options/Sync/CheckMinutes"] = "15";
    scheduleOnly["/Options/Sync/PublishMinutes"] = "15";
    scheduleOnly["/Options/Sync/CheckOnOpen"] = "1";
    scheduleOnly["/Options/Sync/InstanceName"] = "";
    EXPECT_EQ(Entries(*config), scheduleOnly);

    s.folder = "/shared/Sync";
    s.automatic = false;
    s.checkMinutes = 7;
    s.publishMinutes = 300;
    s.checkOnOpen = false;
    const SyncChanges changes = SaveSyncSettings(s, *config, db);
    EXPECT_TRUE(changes.schedule && changes.folder);
    const SyncSettings again = LoadSyncSettings(*config, db);
    EXPECT_EQ(again.folder, "/shared/Sync");
    EXPECT_FALSE(again.automatic);
    EXPECT_EQ(again.checkMinutes, 7);
    EXPECT_EQ(again.publishMinutes, 300);
    EXPECT_FALSE(again.checkOnOpen);

    // 0 and 301 lie just outside the accepted range; 300 here and 1 further down are its ends.
    for (const char* text : {"0", "301", "", "ten"})
        EXPECT_FALSE(ParseSyncInterval(text)) << text;
    EXPECT_EQ(ParseSyncInterval("300"), 300);
    SyncSettings typed = again;
    ApplySyncIntervalTexts(typed, "0", "301"); // automatic off: ignored anyway
    // Now the texts count, but both are out of range, so the former numbers 7 and 300 stay.
    typed.automatic = true;
    ApplySyncIntervalTexts(typed, "0", "301");
    EXPECT_EQ(typed.checkMinutes, 7);
    EXPECT_EQ(typed.publishMinutes, 300);
    ApplySyncIntervalTexts(typed, "9", "1");
    EXPECT_EQ(typed.checkMinutes, 9);
    EXPECT_EQ(typed.publishMinutes, 1);
    typed.automatic = false;
    // 20 would be valid, so the minutes staying at 9 can come only from automatic being off.
    ApplySyncIntervalTexts(typed, "20", "20");
    EXPECT_EQ(typed.checkMinutes, 9);

    // An empty folder means disconnected: the save reports a folder change and deletes both keys
    // of this database instead of storing empty values.
    s.folder.clear();
    EXPECT_TRUE(SaveSyncSettings(s, *config, db).folder);
    EXPECT_FALSE(config->HasEntry(GetSyncFolderKey(db)));
    EXPECT_FALSE(config->HasEntry(GetSyncAutomaticKey(db)));
}
