/*
 * Checks the text report on the sound system and the growing container it is written to. The
 * inventory is filled in by hand, so the expected text does not depend on the machine's sound
 * devices. SysSndInfoFrom turns the inventory into text inside a CSysSndCont, and the test
 * compares it with a golden text. The remaining tests cover a machine without cards, the cutting
 * of long error texts and a container that is refused memory.
 */
#include "SysSndInfo.h"

#include <gtest/gtest.h>

#include <cstring>

using hvk::platform::MixerElemInfo;
using hvk::platform::SoundInventory;

namespace {

// Each entry brings out a different form in the report, so a change here needs the matching change
// in kGolden.
SoundInventory Inventory()
{
    SoundInventory inv;
    inv.alsaVersion = "1.2.8";
    inv.soundServer = "PipeWire";
    inv.cardsText
        = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 32\n";
    inv.outputs = {{"default", "Default Audio Device", -1, "", 256},
        {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog, Front output / input", 0, "HDA Intel PCH", 0}};
    MixerElemInfo master;
    master.name = "Master";
    // The two flags print as p=VS; the capture flags stay unset and print as c=--.
    master.playVolume = master.playSwitch = true;
    master.playMax = 87;
    master.playDb = true;
    // In hundredths of a decibel: -6525 prints as -65.25, and the maximum left unset prints as
    // 0.00.
    master.playDbMin = -6525;
    MixerElemInfo src;
    src.name = "Capture Source";
    src.isEnum = src.enumCapture = true;
    src.enumItems = {"Mic", "Line"};
    SoundInventory::Mixer ok {0, "HDA Intel PCH", "hw:0", 0, {master, src}};
    // A negative error number from opening the mixer: it prints as Err 5 with the system's text
    // for it, and no elements follow.
    SoundInventory::Mixer bad {256, "default", "default", -5, {}};
    // The failed mixer comes first to show that the report goes on to the next one.
    inv.mixers = {bad, ok};
    inv.ffmpegVersion = "5.1";
    // A format without a decoder name prints Dec=[-].
    inv.decoders = {{0x55, "mp3float"}, {0xA109, ""}};
    return inv;
}

// Ends at the legend's heading, so the legend's wording is not pinned. The card list keeps its
// bare \n because it is copied in as it stands, while the report's own lines end in \r\n.
const char* const kGolden
    = "==================== SysSndInfo begin ====================\r\n"
      "\r\n\r\nALSA=1.2.8 Server=[PipeWire]"
      "\r\n\r\n          Sound cards >>\r\n"
      " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 32\n"
      "          Sound cards <<"
      "\r\n\r\n          0 WaveIn device(s)"
      "\r\n\r\n          2 WaveOut device(s)"
      "\r\n\r\n0 PCM N=[default] D=[Default Audio Device]\r\n     C=-1 CN=[] M=256"
      "\r\n\r\n1 PCM N=[front:CARD=PCH,DEV=0] D=[HDA Intel PCH, ALC892 Analog, Front output / input]\r\n"
      "     C=0 CN=[HDA Intel PCH] M=0"
      "\r\n\r\n          2 Mixer device(s)"
      "\r\n\r\n0 MIXER ID=256 N=[default] CTL=[default] e=0"
      "\r\n          Err 5 in snd_mixer_load\r\n     (Input/output error)\r\n"
      "\r\n\r\n1 MIXER ID=0 N=[HDA Intel PCH] CTL=[hw:0] e=2"
      "\r\n  0 ME N=[Master] i=0 p=VS c=--\r\n     pmi=0 pma=87 pdB=-65.25..0.00"
      "\r\n  1 ME N=[Capture Source] i=0 p=-- c=--\r\n     E=capture n=2\r\n   0 MEI N=[Mic]\r\n   1 MEI N=[Line]"
      "\r\n\r\nFFmpeg=5.1\r\n  T=0055x N=[MPEG Layer-3] Dec=[mp3float]\r\n  T=A109x N=[SPEEX] Dec=[-]"
      "\r\n\r\n==================== SysSndInfo legend ====================\r\n";

// Plays a shortage of memory on demand: once refuse is set, each allocation yields null.
class SmallCont : public CSysSndCont {
public:
    bool refuse = false;

protected:
    std::unique_ptr<char[]> Allocate(int size) override { return refuse ? nullptr : CSysSndCont::Allocate(size); }
};

} // namespace

TEST(SysSndInfo, GoldenTextOfAnInventory)
{
    CSysSndCont c;
    SysSndInfoFrom(&c, Inventory());
    const std::string text(c.GetText(), static_cast<size_t>(c.GetLength()));
    ASSERT_EQ(text.substr(0, std::strlen(kGolden)), kGolden);
    EXPECT_NE(text.find("\r\n==================== SysSndInfo finish ====================\r\n"), std::string::npos);
    // The stored length and the terminating zero have to agree, so no zero byte may sit inside the
    // text.
    EXPECT_EQ(text.size(), std::strlen(c.GetText()));
}

TEST(SysSndInfo, WithoutCardsItSaysSo)
{
    SoundInventory inv;
    inv.cardsText = "--- no soundcards ---\n";
    CSysSndCont c;
    SysSndInfoFrom(&c, inv);
    const std::string text = c.GetText();
    EXPECT_NE(text.find(" No sound cards.\r\n"), std::string::npos);
    EXPECT_NE(text.find("          0 Mixer device(s)"), std::string::npos);
    EXPECT_NE(text.find("Server=[none]"), std::string::npos);
    SysSndInfoFrom(nullptr, inv); // nothing happens without a container
}

// A text of 100 characters keeps its first 66 and gets three dots, while one of 70 passes whole.
TEST(SysSndInfo, ErrorTextsAreCut)
{
    const std::string hundred(100, 'x');
    EXPECT_EQ(SysSndErrLine(5, "q", hundred), "\r\n          Err 5 in q\r\n     (" + std::string(66, 'x') + "...)\r\n");
    const std::string seventy(70, 'y');
    EXPECT_EQ(SysSndErrLine(1, "q", seventy), "\r\n          Err 1 in q\r\n     (" + seventy + ")\r\n");
}

TEST(SysSndCont, GrowsAndEndsCleanlyWhenMemoryIsShort)
{
    SmallCont c;
    const std::string block(20000, 'a');
    c.Append(block);
    c.Append(block); // grows to 60000
    EXPECT_EQ(c.GetLength(), 40000);
    EXPECT_FALSE(c.IsOutOfMemory());
    c.refuse = true;
    c.Append(block); // would need 60021 bytes: the growth is refused
    EXPECT_TRUE(c.IsOutOfMemory());
    const std::string text = c.GetText();
    // The refused block is left out entirely, and the note of 20 characters follows the 40000
    // already held.
    EXPECT_EQ(text.size(), 40020u);
    EXPECT_EQ(text.substr(40000), " No enough memory.\r\n");
    // Would fit in the 60000 by size, but nothing is added after the note, so it stays the end of
    // the text.
    c.Append("more");
    EXPECT_EQ(std::string(c.GetText()).size(), text.size());
}
