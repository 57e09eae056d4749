/*
 * These tests cover how a hot key is stored, displayed and recognised, and how program names are
 * matched against a filter list. Storage tests work on an in-memory configuration: they write
 * entries directly or through Save, then compare what Load returns as a whole value. Gesture tests
 * feed key events with made-up millisecond time stamps to a detector, so their timing limits are
 * exact and nothing waits on a real clock. A recognised gesture comes back as the return value of
 * the event that completes it.
 */
#include "hotkey/HotKey.h"
#include "hotkey/HotKeyAppsFilter.h"
#include "hotkey/ModifierTapDetector.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using ScopedConfig = TestSupport::ScopedMemoryConfig;

// Side-specific codes. A tap gesture names one of these, while the combination tests use modifier
// flags; GetModifierGroupKey links them to the generic codes, for example both 0xA0 and 0xA1 to
// 0x10.
constexpr uint16_t LShift = 0xA0, RShift = 0xA1, LCtrl = 0xA2, RCtrl = 0xA3, LAlt = 0xA4, RAlt = 0xA5;

// Key namer handed to the formatting functions so that expected texts do not depend on a keyboard
// layout. Keys other than the generic modifiers print in decimal: 0x53 gives K83, and extended
// 0x24 gives K36+.
wxString Name(uint16_t vk, bool extended)
{
    switch (vk)
    {
    case 0x10:
        return "Shift";
    case 0x11:
        return "Ctrl";
    case 0x12:
        return "Alt";
    default:
        return wxString::Format(extended ? "K%u+" : "K%u", static_cast<unsigned>(vk));
    }
}
} // namespace

TEST(HotKey, LoadFallsBackToTheCombinationUnlessTheGestureIsValid)
{
    // The braces of a HotKey hold the key, the modifier flags, the repeat count and the held
    // modifier, in that order. A gesture has flags 0 and a count; a combination has count 0.
    struct Case
    {
        long repeatModifier, repeatCount, repeatHeld;
        HotKey expected;
    };
    const Case cases[] = {
        {LCtrl, 2, 0, {LCtrl, 0, 2, 0}},  {RAlt, 3, LShift, {RAlt, 0, 3, LShift}},
        {LCtrl, 4, 0, {83, 4, 0, 0}},     // count out of range
        {LCtrl, 2, LCtrl, {83, 4, 0, 0}}, // held equal to the tapped key
        {0x41, 2, 0, {83, 4, 0, 0}},      // not a modifier
        {LCtrl, 2, 0x41, {83, 4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // A new configuration for each row keeps entries of the previous row from deciding this
        // one.
        ScopedConfig config;
        config->Write("/Options/HotKeyRepeatModifier", c.repeatModifier);
        config->Write("/Options/HotKeyRepeatCount", c.repeatCount);
        config->Write("/Options/HotKeyRepeatHeldModifier", c.repeatHeld);
        EXPECT_EQ(HotKey::Load(), c.expected)
            << c.repeatModifier << " " << c.repeatCount << " " << c.repeatHeld;
    }
    ScopedConfig config;
    EXPECT_EQ(HotKey::Load(), (HotKey{83, 4, 0, 0})); // Alt + S by default
    // A stored entry is honoured even when it yields no usable key: the result is empty, not the
    // Alt + S default that a missing entry gives.
    config->Write("/Options/HotKey", 93L);
    EXPECT_TRUE(HotKey::Load().IsEmpty());
}

TEST(HotKey, SaveWritesOneKindAndDropsTheOther)
{
    ScopedConfig config;
    HotKey{LCtrl, 0, 2, RShift}.Save();
    EXPECT_EQ(HotKey::Load(), (HotKey{LCtrl, 0, 2, RShift}));
    // Saving a gesture must leave no combination entry behind, or two kinds of hot key would be
    // stored at once.
    EXPECT_FALSE(config->HasEntry("/Options/HotKey"));

    HotKey().Save();
    // An empty hot key is written as explicit zeros. Were the entries removed instead, Load would
    // find nothing and bring back the default. The fallback of -1 tells a missing entry from a
    // stored zero.
    EXPECT_EQ(config->ReadLong("/Options/HotKey", -1), 0);
    EXPECT_EQ(config->ReadLong("/Options/HotKeyVK", -1), 0);
    EXPECT_FALSE(config->HasEntry("/Options/HotKeyRepeatModifier"));
    EXPECT_FALSE(config->HasEntry("/Options/HotKeyRepeatCount"));
    EXPECT_FALSE(config->HasEntry("/Options/HotKeyRepeatHeldModifier"));
    EXPECT_TRUE(HotKey::Load().IsEmpty());

    HotKey{0x70, HotKey::ModControl | HotKey::ModWin, 0, 0}.Save();
    EXPECT_EQ(HotKey::Load(), (HotKey{0x70, HotKey::ModControl | HotKey::ModWin, 0, 0}));
}

TEST(HotKey, DisplayTexts)
{
    EXPECT_EQ(FormatHotKeyWith(Name, {0x53, HotKey::ModAlt, 0, 0}), "Alt + K83");
    // Modifiers print in the fixed order Win, Ctrl, Shift, Alt, whatever the order of the flags.
    // ModExtended is not printed as a modifier; it reaches the namer as its second argument, hence
    // the final plus of K36+.
    EXPECT_EQ(FormatHotKeyWith(Name, {0x24,
                                      HotKey::ModWin | HotKey::ModShift | HotKey::ModControl |
                                          HotKey::ModAlt | HotKey::ModExtended,
                                      0, 0}),
              "Win + Ctrl + Shift + Alt + K36+");
    // With key 0 only the prefix is printed, and it keeps its trailing separator.
    EXPECT_EQ(FormatKeyCombinationWith(Name, 0, HotKey::ModControl | HotKey::ModAlt), "Ctrl + Alt + ");
    EXPECT_EQ(FormatHotKeyWith(Name, {LCtrl, 0, 2, 0}), wxString::FromUTF8("Left Ctrl × 2"));
    // The held modifier comes first, although it is the last field of the HotKey.
    EXPECT_EQ(FormatHotKeyWith(Name, {LCtrl, 0, 2, RShift}),
              wxString::FromUTF8("Right Shift + Left Ctrl × 2"));
    EXPECT_EQ(FormatHotKeyWith(Name, {RAlt, 0, 3, 0}), wxString::FromUTF8("Right Alt × 3"));
    EXPECT_EQ(FormatHotKeyWith(Name, HotKey()), "");
}

TEST(HotKey, ModifierHelpers)
{
    EXPECT_EQ(GetModifierGroupKey(LShift), 16);
    EXPECT_EQ(GetModifierGroupKey(RShift), 16);
    EXPECT_EQ(GetModifierGroupKey(LCtrl), 17);
    EXPECT_EQ(GetModifierGroupKey(RAlt), 18);
    EXPECT_EQ(GetModifierGroupKey(0x41), 0);
    EXPECT_EQ(ToFrameworkModifiers(0x4F), wxMOD_SHIFT | wxMOD_CONTROL | wxMOD_ALT | wxMOD_WIN);
    // ModExtended has no counterpart among the framework's modifiers, so alone it converts to
    // none.
    EXPECT_EQ(ToFrameworkModifiers(HotKey::ModExtended), wxMOD_NONE);
}

TEST(HotKeyAppsFilter, ListsProgramsByLowerCaseNameWithoutExe)
{
    // The list is split at the asterisks, each item is cut to its file name and lower-cased, and
    // one final ".exe" is dropped; the empty item between two asterisks vanishes. "notes.exe.bak"
    // keeps its middle ".exe" because it does not end the name.
    const wxString filter =
        MakeHotKeyAppsFilter("/opt/Games/Game.EXE**/usr/bin/Gimp*KeePassXC*notes.exe.bak");
    EXPECT_EQ(filter, "*game*gimp*keepassxc*notes.exe.bak*");
    EXPECT_EQ(MakeHotKeyAppsFilter(""), "*");
    EXPECT_TRUE(IsProgramInHotKeyAppsFilter(filter, "/usr/bin/gimp"));
    EXPECT_TRUE(IsProgramInHotKeyAppsFilter(filter, "/opt/KeePassXC"));
    EXPECT_TRUE(IsProgramInHotKeyAppsFilter(filter, "GAME.exe"));
    EXPECT_FALSE(IsProgramInHotKeyAppsFilter(filter, "/usr/bin/gimp-2.10"));
    // An asterisk on both sides of each name makes a lookup match whole names only, so "am" is not
    // found inside "game".
    EXPECT_FALSE(IsProgramInHotKeyAppsFilter(filter, "/usr/bin/am"));
    EXPECT_FALSE(IsProgramInHotKeyAppsFilter(filter, ""));
}

namespace
{
// Feeds key events a few milliseconds apart and collects what is recognised.
class TapScript
{
public:
    explicit TapScript(uint32_t start = 1000) : m_time(start) {}
    HotKey Press(uint16_t vk, uint32_t after = 40) { return Feed(vk, true, after); }
    HotKey Release(uint16_t vk, uint32_t after = 40) { return Feed(vk, false, after); }
    // The press result is dropped because a gesture is reported on the release.
    HotKey Tap(uint16_t vk)
    {
        Press(vk);
        return Release(vk);
    }
    ModifierTapDetector detector;

private:
    // Time advances before the event is sent, so "after" is the gap since the previous event: the
    // press-to-release hold, or the pause between taps.
    HotKey Feed(uint16_t vk, bool down, uint32_t after)
    {
        m_time += after;
        return detector.OnKey(vk, down, m_time);
    }
    uint32_t m_time;
};
} // namespace

TEST(ModifierTapDetector, DoubleAndTripleTapsOfEitherSide)
{
    for (uint16_t vk : {LShift, RShift, LCtrl, RCtrl, LAlt, RAlt})
    {
        TapScript s;
        EXPECT_TRUE(s.Tap(vk).IsEmpty());
        // Counts are reported as they grow: a triple tap yields a 2 on its second release and then
        // a 3 on its third.
        EXPECT_EQ(s.Tap(vk), (HotKey{vk, 0, 2, 0})) << vk;
        EXPECT_EQ(s.Tap(vk), (HotKey{vk, 0, 3, 0})) << vk;
        // A fourth tap and any further ones report nothing.
        EXPECT_TRUE(s.Tap(vk).IsEmpty());
        EXPECT_TRUE(s.Tap(vk).IsEmpty());
    }
}

TEST(ModifierTapDetector, TapsWhileHoldingAnotherModifier)
{
    TapScript s;
    s.Press(RShift);
    s.Tap(LCtrl);
    EXPECT_EQ(s.Tap(LCtrl), (HotKey{LCtrl, 0, 2, RShift}));

    TapScript broken;
    broken.Press(RShift);
    broken.Tap(LCtrl);
    broken.Release(RShift);
    // This tap counts as the first of a new sequence, so it reports nothing.
    EXPECT_TRUE(broken.Tap(LCtrl).IsEmpty()); // releasing the held key cancels
}

TEST(ModifierTapDetector, BrokenOrSlowSequencesDoNotFire)
{
    {
        TapScript s; // another key between taps
        s.Tap(LCtrl);
        s.Press('A');
        s.Release('A');
        EXPECT_TRUE(s.Tap(LCtrl).IsEmpty());
        EXPECT_EQ(s.Tap(LCtrl), (HotKey{LCtrl, 0, 2, 0})); // a fresh sequence counts again
    }
    {
        TapScript s; // the other side of the same modifier
        s.Tap(LCtrl);
        EXPECT_TRUE(s.Tap(RCtrl).IsEmpty());
    }
    {
        TapScript s; // next press too late
        s.Tap(LShift);
        // The pause before a press and the hold of the key are limited separately, each to 500 ms.
        // The row further down with 500 ms for both still fires, although 1000 ms pass in it.
        s.Press(LShift, 501);
        EXPECT_TRUE(s.Release(LShift).IsEmpty());
    }
    {
        TapScript s; // key held too long
        s.Tap(LShift);
        s.Press(LShift);
        EXPECT_TRUE(s.Release(LShift, 501).IsEmpty());
    }
    {
        TapScript s; // exactly 500 ms still counts
        s.Tap(LShift);
        s.Press(LShift, 500);
        EXPECT_EQ(s.Release(LShift, 500), (HotKey{LShift, 0, 2, 0}));
    }
    {
        TapScript s; // three keys down
        s.Press(LShift);
        s.Press(LAlt);
        s.Tap(LCtrl);
        EXPECT_TRUE(s.Tap(LCtrl).IsEmpty());
    }
    {
        TapScript s; // a non-modifier held while tapping
        s.Press('A');
        s.Tap(LCtrl);
        EXPECT_TRUE(s.Tap(LCtrl).IsEmpty());
    }
}

TEST(ModifierTapDetector, RepeatsUnmatchedReleasesAndClockWrap)
{
    // The start lies 256 ms before the wrap. The first tap ends at +160 ms and the next press
    // comes at +340 ms, past zero; the gap still has to come out as 180 ms.
    TapScript s(0xFFFFFF00u); // the millisecond counter wraps during the taps
    s.Press(LCtrl);
    s.Press(LCtrl); // auto-repeat
    s.Press(LCtrl);
    s.Release(LCtrl);
    s.Release(LCtrl); // a release never pressed (as XTest sends for modifiers)
    s.Release(LAlt);
    s.Press(LCtrl, 100);
    s.Press(LCtrl, 100);
    EXPECT_EQ(s.Release(LCtrl, 100), (HotKey{LCtrl, 0, 2, 0}));
}

TEST(ModifierTapDetector, KeysKnownByHardwareCodeOnly)
{
    ModifierTapDetector d;
    uint32_t t = 10;
    d.OnKeyCode(37, LCtrl, true, t += 30);
    d.OnKeyCode(37, LCtrl, false, t += 30);
    // A virtual key of 0 stands for a key known by its hardware code alone. It still has to break
    // the sequence, so the following Ctrl tap counts as the first again.
    d.OnKeyCode(38, 0, true, t += 30); // some other key
    d.OnKeyCode(38, 0, false, t += 30);
    d.OnKeyCode(37, LCtrl, true, t += 30);
    EXPECT_TRUE(d.OnKeyCode(37, LCtrl, false, t += 30).IsEmpty());
    d.OnKeyCode(37, LCtrl, true, t += 30);
    EXPECT_EQ(d.OnKeyCode(37, LCtrl, false, t += 30), (HotKey{LCtrl, 0, 2, 0}));
    // An unmatched release of another key breaks nothing.
    d.Reset();
    d.OnKeyCode(37, LCtrl, true, t += 30);
    d.OnKeyCode(37, LCtrl, false, t += 30);
    d.OnKeyCode(40, 0, false, t += 30);
    d.OnKeyCode(37, LCtrl, true, t += 30);
    EXPECT_EQ(d.OnKeyCode(37, LCtrl, false, t += 30), (HotKey{LCtrl, 0, 2, 0}));
}
