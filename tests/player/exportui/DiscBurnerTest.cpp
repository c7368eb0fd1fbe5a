// The burner's view of the drives: the number tables, which drive serves a drive text, the
// drive report, and libburn's own answers for a pseudo-drive.
#include "FakeDiscDrives.h"
#include "ImDiscMaster.h"
#include "ImDiscNames.h"
#include "ImDiscRecorder.h"
#include "ErrTexts.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <filesystem>

// Walks the numbers up to 0x5F, so a profile wrongly taken as recordable is found as well as one
// that is missing. DVD-RAM, 0x12, is among those that must be refused.
TEST(DiscNamesTest, RecordableProfiles)
{
    const std::vector<uint32_t> burnable {0x09, 0x0A, 0x11, 0x13, 0x14, 0x15, 0x16, 0x1A, 0x1B, 0x2A, 0x2B};
    for (uint32_t p = 0; p < 0x60; ++p) {
        const bool expected = std::find(burnable.begin(), burnable.end(), p) != burnable.end();
        EXPECT_EQ(IsRecordableProfile(p), expected) << ProfileName(p);
    }
    // The non-standard profile lies beyond the loop; it is the one that libburn's stdio
    // pseudo-drive reports in the last test here.
    EXPECT_FALSE(IsRecordableProfile(0xFFFF));
}

TEST(DiscNamesTest, WriteOnceMediaTypes)
{
    const std::vector<int> once {2, 6, 8, 9, 11, 15, 18};
    // Starts below zero and runs past the largest listed type, so values outside the table have to
    // give false too.
    for (int t = -1; t <= 20; ++t)
        EXPECT_EQ(IsWriteOnceMediaType(t), std::find(once.begin(), once.end(), t) != once.end()) << t;
    // The loaded disc's profile decides.
    EXPECT_TRUE(IsWriteOnceMediaType(int(MediaTypeOfProfile(0x09))));
    EXPECT_FALSE(IsWriteOnceMediaType(int(MediaTypeOfProfile(0x0A))));
    // Being write-once is a separate question from being burnable: 0x41 counts as write-once here
    // although the list of recordable profiles above does not have it.
    EXPECT_TRUE(IsWriteOnceMediaType(int(MediaTypeOfProfile(0x41))));
}

// Looks up one number in both tables, since profiles and features number their entries
// independently: 0x1f is a feature but no profile, 0x09 the reverse. A number without a name comes
// back as lower-case hex without leading zeros.
TEST(DiscNamesTest, NamesAndLists)
{
    const struct {
        uint32_t value;
        const char* profile;
        const char* feature;
    } cases[] = {
        {0x09, "CD_RECORDABLE", "0x9"},
        {0x1f, "0x1f", "DVD_READ"},
        {0x2D, "0x2d", "CD_TRACK_AT_ONCE"},
        {0xFFFF, "NON_STANDARD", "0xffff"},
        {0x110, "0x110", "VCPS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileName(c.value), c.profile);
        EXPECT_EQ(FeaturePageName(c.value), c.feature);
    }
    EXPECT_EQ(ProfileNames({0x08, 0x09, 0x1f}), "CDROM, CD_RECORDABLE, 0x1f");
    EXPECT_EQ(ProfileNames({}), "");
    EXPECT_EQ(FeaturePageNames({0x00, 0x2D}), "PROFILE_LIST, CD_TRACK_AT_ONCE");
}

TEST(DiscRecorderTest, MatchesDrive)
{
    auto drives = std::make_shared<FakeDrives>();
    // Add returns the new fake drive, so its description can still be changed here, before Init
    // reads it.
    drives->Add("/dev/sr1").desc.volumes = {"/dev/sr1", "/media/court/DISC"};
    CMessError err;
    CImDiscRecorder rec(&err, drives);
    ASSERT_TRUE(rec.Init("/dev/sr1"));
    // Case is ignored, and a volume also serves the paths below it, but only at a path boundary:
    // "/media/court/DISC/tracks" matches and "/media/court/DISCS" does not. The volume has to
    // stand at the start of the text, and an empty text matches nothing.
    const struct {
        const char* drive;
        bool match;
    } cases[] = {
        {"/dev/sr1", true},
        {"/DEV/SR1", true},
        {"/dev/sr10", false},
        {"/dev/sr", false},
        {"/media/court/DISC/tracks", true},
        {"/media/court/DISCS", false},
        {"x/dev/sr1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rec.MatchesDrive(c.drive), c.match) << c.drive;
    EXPECT_EQ(rec.GetVolume(false), "/dev/sr1");
    EXPECT_EQ(rec.GetVolumes(), "/dev/sr1, /media/court/DISC");
    EXPECT_EQ(rec.GetInfoText(),
        "Vendor=[HVK], Product=[Writer], Revision=[1.0], Volumes=[/dev/sr1, /media/court/DISC], Owner=[other], "
        "CanLoadMedia=0, CurrentProfile=[], SupportedProfiles=[CDROM, CD_RECORDABLE, CD_REWRITABLE], "
        "CurrentFeatures=[], SupportedFeatures=[]");
}

TEST(DiscRecorderTest, DriveWithoutBurnableProfileFailsInit)
{
    auto drives = std::make_shared<FakeDrives>();
    // DVD-RAM, BD-ROM and rewritable BD, none of which is in the table of recordable profiles.
    drives->Add("/dev/sr0", {0x12, 0x40, 0x43});
    CMessError err;
    CImDiscRecorder rec(&err, drives);
    EXPECT_FALSE(rec.Init("/dev/sr0"));
    // The drive opened without trouble, so the code stays 0 and the failure shows only in the
    // result and the texts. A caller cannot tell it from the code.
    EXPECT_EQ(err.GetCode(), 0u);
    EXPECT_EQ(err.GetText(), CImDiscMaster::GetErrorText(29, nullptr));
    EXPECT_EQ(err.GetTextExt(), "DevId = /dev/sr0\r\nSupportedProfiles = DVD_RAM, BD_ROM, BD_REWRITABLE\r\n");
}

// Tests add drives after Init has run, so the master has to ask the shared list at the time of a
// call. drives is declared before master because members are initialised in that order and master
// is built from it.
class DiscMasterTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
    CImDiscMaster master {drives};
    void SetUp() override { ASSERT_TRUE(master.Init()); }
};

TEST_F(DiscMasterTest, GetRecorderFindsTheDriveServingTheText)
{
    drives->Add("/dev/sr0", {0x12}); // DVD-RAM only: skipped
    drives->Add("/dev/sr1").desc.volumes = {"/dev/sr1", "/media/hearing"};
    std::string id;
    // The slash at the end of the text does not hinder the match with the volume "/media/hearing".
    EXPECT_TRUE(master.GetRecorder("/media/hearing/", &id));
    EXPECT_EQ(id, "/dev/sr1");
    // The drive exists but has no recordable profile, so the search passes over it and ends with
    // the same code as for a missing drive; the text names the drive asked for.
    EXPECT_FALSE(master.GetRecorder("/dev/sr0", &id));
    EXPECT_EQ(master.Err().GetCode(), 15u);
    EXPECT_EQ(master.Err().GetText(), "The \"/dev/sr0\" is not a recordable drive.");
    EXPECT_FALSE(master.GetRecorder("", &id));
    EXPECT_EQ(master.Err().GetCode(), 87u);
}

TEST_F(DiscMasterTest, NoDrivesAndAccessDenied)
{
    std::string id;
    EXPECT_FALSE(master.GetRecorder("/dev/sr0", &id));
    EXPECT_EQ(master.Err().GetCode(), 15u);
    EXPECT_EQ(master.Err().GetText(), "There is no recordable drive on your system.");
    // The old entry shows that a successful listing empties the list even when there is nothing to
    // put in.
    std::vector<std::string> list {"old"};
    std::string report;
    EXPECT_TRUE(master.ListDrives(&list, &report));
    EXPECT_TRUE(list.empty());
    EXPECT_NE(report.find("IMAPI2: count drives 0\r\n"), std::string::npos);

    // The order matters: the denied drive comes first, so the search for /dev/sr1 ends at it with
    // code 5 before the wanted drive is reached.
    drives->Add("/dev/sr0").openCode = DiscCode::kAccessDenied;
    drives->Add("/dev/sr1");
    EXPECT_FALSE(master.GetRecorder("/dev/sr1", &id)) << "a denied drive ends the search";
    EXPECT_EQ(master.Err().GetCode(), 5u);
    list = {"old"};
    EXPECT_FALSE(master.ListDrives(&list, &report));
    EXPECT_EQ(master.Err().GetCode(), 5u);
    EXPECT_EQ(list, std::vector<std::string> {"old"}) << "a failed listing leaves the caller's list";
    EXPECT_NE(report.find("IMAPI2: drive[0] Initialize ERR(0x5)"), std::string::npos);
}

TEST_F(DiscMasterTest, ListDrivesReportsLockedAndSkipsOthers)
{
    // A locked drive fails to open yet stays in the list and is marked in the report, unlike a
    // denied one, which ends the listing.
    drives->Add("/dev/sr0").openCode = DiscCode::kLocked;
    drives->Add("/dev/sr1", {0x12});
    drives->Add("/dev/sr2");
    std::vector<std::string> list;
    std::string report;
    ASSERT_TRUE(master.ListDrives(&list, &report));
    EXPECT_EQ(list, (std::vector<std::string> {"/dev/sr0", "/dev/sr2"}));
    // The index counts the skipped drive too, so the third drive keeps number 2. The line with
    // ERR(0x0) belongs to the skipped drive: it opened, hence code 0, but has no recordable
    // profile.
    EXPECT_EQ(report,
        "\r\nIMAPI2 list of drives>>\r\n"
        "IMAPI2: count drives 3\r\n"
        "IMAPI2: drive[0] Initialize ERR(0xC0AA0210)\r\n"
        "IMAPI2: drive = [0], path = [/dev/sr0], devId = [/dev/sr0] LOCKED\r\n"
        "IMAPI2: drive[1] Initialize ERR(0x0)\r\n"
        "IMAPI2: drive = [2], path = [/dev/sr2], devId = [/dev/sr2] \r\n"
        "IMAPI2 list of drives<<\r\n");
}

// The lookup tries the burner's own texts, then the system's, then falls back to a general one;
// all three results end with a line break.
TEST(DiscErrorTextTest, OwnTextsThenTheSystemsThenUnknown)
{
    EXPECT_EQ(
        CImDiscMaster::GetErrorText(DiscCode::kNoSpace, nullptr), "There is not enough space left on the disc.\r\n");
    EXPECT_EQ(CImDiscMaster::GetErrorText(5, nullptr), SysErrText(5) + "\r\n");
    EXPECT_EQ(CImDiscMaster::GetErrorText(0xC0AAFFFF, nullptr), "Unknown error.\r\n");
}

// libburn for real: its stdio pseudo-drive has only the non-standard profile.
TEST(DiscRecorderTest, StdioPseudoDriveIsNotARecorder)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/hvk-rec-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string id = "stdio:" + (dir / "disc.img").string();
    CMessError err;
    CImDiscRecorder rec(&err, SystemDiscDrives());
    EXPECT_FALSE(rec.Init(id));
    EXPECT_EQ(err.GetText(), CImDiscMaster::GetErrorText(29, nullptr));
    EXPECT_NE(err.GetTextExt().find("DevId = " + id + "\r\n"), std::string::npos) << err.GetTextExt();
    // Lets go of the drive before the directory that its image path points into is removed.
    rec.Free();
    std::filesystem::remove_all(dir);
}
