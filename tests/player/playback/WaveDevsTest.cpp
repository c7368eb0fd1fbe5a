/*
 * Checks the lists of wave and mixer devices on hand-written entries, without asking the system.
 * InitFrom builds a list, and the look-ups then work with two different numbers: the index in the
 * list and the id, which is the position in the system's list. They agree until an entry is
 * skipped. A stored device is known by its identity, the name followed by IIDD and the id, while
 * the display name carries a rank where names repeat.
 */
#include "MixerDevs.h"
#include "WaveDevs.h"

#include <gtest/gtest.h>

using hvk::platform::WaveOutPcmDev;

namespace {

WaveOutPcmDev Pcm(const char* pcm, const char* desc, int card = -1, const char* cardName = "", int mixer = -1)
{
    return WaveOutPcmDev {pcm, desc, card, cardName, mixer};
}

// Two cards share the description "Speakers", which makes ranks necessary; the entry "null" has no
// card and no mixer.
CWaveDevs TwoSpeakers()
{
    CWaveDevs d;
    // Ids follow the system's list: 0, 1, 2, 3.
    d.InitFrom(0,
        {Pcm("front:CARD=A", "Speakers", 0, "A", 0), Pcm("null", "Discard all samples"),
            Pcm("iec958:CARD=A", "Digital", 0, "A", 0), Pcm("front:CARD=B", "Speakers", 1, "B", 1)});
    return d;
}

} // namespace

// Ranks count only entries of the same name, so ids 0 and 3 become (1) and (2) and a name that
// occurs once gets none.
TEST(WaveDevs, DuplicateNamesGetRanksAndIdentitiesCarryTheId)
{
    CWaveDevs d = TwoSpeakers();
    std::string id, disp;
    EXPECT_EQ(d.GetDevName(0, &id, &disp), "Speakers");
    EXPECT_EQ(id, "Speakers IIDD0");
    EXPECT_EQ(disp, "Speakers (1)");
    d.GetDevName(3, &id, &disp);
    EXPECT_EQ(id, "Speakers IIDD3");
    EXPECT_EQ(disp, "Speakers (2)");
    d.GetDevName(1, &id, &disp);
    EXPECT_EQ(disp, "Discard all samples");
    id = "kept";
    // An index outside the list returns an empty name and leaves the caller's strings as they
    // were.
    EXPECT_EQ(d.GetDevName(9, &id, &disp), "");
    EXPECT_EQ(id, "kept");
}

TEST(WaveDevs, LookUpsByNameAndIdentity)
{
    CWaveDevs d = TwoSpeakers();
    struct Case {
        const char* text;
        int index;
    };
    // The number after IIDD decides even when the name is unknown. Text without digits counts as
    // 0, a space before the number is skipped, and an id not in the list gives -1. A bare name has
    // to match in case.
    for (const Case& c : {Case {"Speakers", 0}, Case {"Digital", 2}, Case {"Headset IIDD3", 3},
             Case {"Headset IIDDx", 0}, Case {"X IIDD 2", 2}, Case {"speakers", -1}, Case {"Y IIDD7", -1}})
        EXPECT_EQ(d.FindByName(c.text), c.index) << c.text;
    EXPECT_EQ(d.FindIdByName("Headset IIDD3"), 3);
    EXPECT_EQ(d.GetMixerId(3), 1);
    EXPECT_EQ(d.GetMixerId(1), -1);
    EXPECT_EQ(d.GetMixerId(7), -1);
    EXPECT_EQ(d.FindById(7), -1);
    EXPECT_EQ(d.GetDevId(9), -1);
}

// MatchDevName replaces its argument with the full identity on a match and leaves it alone
// otherwise. Unlike FindByName it also accepts another case, a display name with its rank, and a
// name with a differing ending.
TEST(WaveDevs, TwoPassMatchOfAStoredName)
{
    CWaveDevs d = TwoSpeakers();
    struct Case {
        const char* stored;
        const char* result;
        bool matched;
    };
    for (const Case& c : {Case {"speakers", "Speakers IIDD0", true}, Case {"Speakers IIDD3", "Speakers IIDD3", true},
             Case {"Speakers (2)", "Speakers IIDD3", true}, Case {"Digital (old)", "Digital IIDD2", true},
             Case {"Headphones", "Headphones", false}}) {
        std::string s = c.stored;
        EXPECT_EQ(d.MatchDevName(s), c.matched) << c.stored;
        EXPECT_EQ(s, c.result) << c.stored;
    }
}

TEST(WaveDevs, DefaultDevice)
{
    CWaveDevs d = TwoSpeakers();
    EXPECT_EQ(d.GetDefaultDev(), 0); // the first with a mixer
    CWaveDevs plain;
    plain.InitFrom(0, {Pcm("null", "Discard"), Pcm("file", "File")});
    // No entry has a mixer, so the first one is taken.
    EXPECT_EQ(plain.GetDefaultDev(), 0);
    CWaveDevs withDefault;
    withDefault.InitFrom(0, {Pcm("null", "Discard"), Pcm("default", "Default Audio Device", -1, "", 256)});
    EXPECT_EQ(withDefault.GetPreferredId(), 1);
    EXPECT_EQ(withDefault.GetDefaultDev(), 1);
    CWaveDevs empty;
    empty.InitFrom(0, {});
    EXPECT_EQ(empty.GetDefaultDev(), -1);
    EXPECT_EQ(empty.FindById(0), -1);
}

// "hw:0" has no description and borrows the one of the other entry for card 0. "hw:1" finds none
// and takes its card's name, and "my_pcm", having neither, keeps its own.
TEST(WaveDevs, CardNameCompletedFromADescriptionAndInputsSkipped)
{
    CWaveDevs d;
    d.InitFrom(0,
        {Pcm("hw:0", "", 0, "HDA Intel PCH"),
            Pcm("sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog", 0, "HDA Intel PCH"),
            Pcm("hw:1", "", 1, "Other Card"), Pcm("my_pcm", "")});
    EXPECT_EQ(d.GetDevName(0), "HDA Intel PCH, ALC892 Analog");
    EXPECT_EQ(d.GetDevName(2), "Other Card");
    EXPECT_EQ(d.GetDevName(3), "my_pcm");

    CWaveDevs in;
    in.InitFrom(1, {Pcm("a", "Mic"), Pcm("b", "PICOLO grabber"), Pcm("c", "Line")});
    // The skipped entry still uses up its id: "Line" has id 2 but index 1.
    EXPECT_EQ(in.GetCount(), 2);
    EXPECT_EQ(in.FindById(1), -1);
    EXPECT_EQ(in.FindById(2), 1);
}

// Id and index differ here too: id 0 sits at index 1. Names have to match in case, and an empty
// list answers with -1 or an empty name.
TEST(MixerDevs, LookUps)
{
    CMixerDevs m;
    m.InitFrom({{256, "default"}, {0, "HDA Intel PCH"}, {2, "USB Audio"}});
    EXPECT_EQ(m.FindById(2), 2);
    EXPECT_EQ(m.GetNameById(0), "HDA Intel PCH");
    EXPECT_EQ(m.FindIdByName("USB Audio"), 2);
    EXPECT_EQ(m.FindIdByName("usb audio"), -1);
    CMixerDevs none;
    none.InitFrom({});
    EXPECT_EQ(none.FindById(0), -1);
    EXPECT_EQ(none.GetName(0), "");
    EXPECT_EQ(none.FindIdByName("default"), -1);
}
