// The numbers a drive reports, as the burner tests and logs them: MMC profiles and feature
// codes with their names, the profiles a disc can be burnt on, and the disc types that can be
// written only once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "0x%x" for a value the table does not hold.
std::string ProfileName(uint32_t profile);
std::string FeaturePageName(uint32_t feature);
// The names joined with ", "; empty for an empty list.
std::string ProfileNames(const std::vector<uint32_t>& profiles);
std::string FeaturePageNames(const std::vector<uint32_t>& features);

// CD-R/RW, DVD-R/RW in their forms, DVD+R/RW single and dual layer; not DVD-RAM, Blu-ray or
// HD DVD.
bool IsRecordableProfile(uint32_t profile);

// Physical media types of the loaded disc.
enum class DiscMediaType : int {
    Unknown = 0,
    CdRom = 1,
    CdR = 2,
    CdRw = 3,
    DvdRom = 4,
    DvdRam = 5,
    DvdPlusR = 6,
    DvdPlusRw = 7,
    DvdPlusRDual = 8,
    DvdDashR = 9,
    DvdDashRw = 10,
    DvdDashRDual = 11,
    Disk = 12,
    DvdPlusRwDual = 13,
    HdDvdRom = 14,
    HdDvdR = 15,
    HdDvdRam = 16,
    BdRom = 17,
    BdR = 18,
    BdRe = 19,
};
DiscMediaType MediaTypeOfProfile(uint32_t profile);
// CD-R, DVD+R, DVD+R DL, DVD-R, DVD-R DL, HD DVD-R and BD-R.
bool IsWriteOnceMediaType(int type);
