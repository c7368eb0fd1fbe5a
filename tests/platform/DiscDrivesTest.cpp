// libburn behind the drive layer, for real: a scan on a machine without drives, and its stdio
// pseudo-drive, which stands for a file and refuses audio tracks.
#include "DiscDrives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace hvk::platform;

namespace {

// mkdtemp overwrites the X's in place, so the template is a writable array. The destructor removes
// the directory with its contents; the tests declare it before the drive, so the drive is
// destroyed first.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/hvk-disc-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

} // namespace

TEST(DiscDrivesTest, ScanAnswersWithTheDrivesItFinds)
{
    // The leftover entry shows that Scan replaces the list instead of appending to it, which is
    // checkable even when no drive is found.
    std::vector<std::string> addresses {"stale"};
    EXPECT_EQ(SystemDiscDrives()->Scan(&addresses), DiscCode::kOk);
    for (const std::string& a : addresses)
        EXPECT_NE(a, "stale");
    // A second scan works too: the first left no drive behind.
    EXPECT_EQ(SystemDiscDrives()->Scan(&addresses), DiscCode::kOk);
}

TEST(DiscDrivesTest, StdioDriveIsNoRecorderAndRefusesAudio)
{
    TempDir dir;
    const std::string image = (dir.path / "disc.img").string();
    const std::string track = (dir.path / "track.wav").string();
    // The temporary stream is closed at the end of this statement, so all 5000 bytes are on disk
    // before the drive is asked to write them.
    std::ofstream(track, std::ios::binary) << std::string(5000, '\x01');

    std::unique_ptr<IDiscDrive> drive;
    ASSERT_EQ(SystemDiscDrives()->Open("stdio:" + image, &drive), DiscCode::kOk);
    const DiscDriveDesc& d = drive->Desc();
    EXPECT_EQ(d.address, "stdio:" + image);
    EXPECT_EQ(d.volumes, std::vector<std::string> {"stdio:" + image});
    EXPECT_EQ(drive->MediaProfile(), 0xffffu);

    ASSERT_EQ(drive->Acquire(), DiscCode::kOk);
    EXPECT_EQ(drive->StartAudioWrite({track}, true), DiscCode::kWriteFailed);
    EXPECT_NE(drive->LastMessage().find("audio"), std::string::npos) << drive->LastMessage();
    drive->Release();
    // The track file is only read.
    EXPECT_EQ(std::filesystem::file_size(track), 5000u);
}

TEST(DiscDrivesTest, MissingTrackFileIsRefusedBeforeWriting)
{
    TempDir dir;
    std::unique_ptr<IDiscDrive> drive;
    ASSERT_EQ(SystemDiscDrives()->Open("stdio:" + (dir.path / "d.img").string(), &drive), DiscCode::kOk);
    ASSERT_EQ(drive->Acquire(), DiscCode::kOk);
    // The stdio drive refuses audio with kWriteFailed, so kInvalidParameter here tells that the
    // missing file was noticed first.
    EXPECT_EQ(drive->StartAudioWrite({(dir.path / "none.wav").string()}, true), DiscCode::kInvalidParameter);
    EXPECT_NE(drive->LastMessage().find("none.wav"), std::string::npos);
}

TEST(DiscDrivesTest, MountPointsOfADevice)
{
    // The table writes a space as octal \040, so HEARING\0401 is that escape followed by the digit
    // 1 and must come back as "HEARING 1". The sr0 mounts keep their order in the table, and the
    // sr1 line between them is left out.
    const std::string mounts = "/dev/sda1 / ext4 rw 0 0\n"
                               "/dev/sr0 /media/court/HEARING\\0401 iso9660 ro 0 0\n"
                               "/dev/sr1 /media/other udf ro 0 0\n"
                               "/dev/sr0 /mnt/cd iso9660 ro 0 0\n";
    EXPECT_EQ(MountPointsOf("/dev/sr0", mounts), (std::vector<std::string> {"/media/court/HEARING 1", "/mnt/cd"}));
    EXPECT_TRUE(MountPointsOf("/dev/sr9", mounts).empty());
}
