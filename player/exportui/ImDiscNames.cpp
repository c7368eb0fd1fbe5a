/*
 * Turns drive-reported numbers into log names and answers yes/no questions about them. Names come
 * from a linear search of two tables, and lists are built by running the same lookup on each
 * value. The two tests read one bit of a constant mask, one indexed by profile and the other by
 * DiscMediaType. MediaTypeOfProfile links the two numberings. Tables, masks and switch are
 * independent, so a new profile has to be entered in each one it concerns.
 */
#include "ImDiscNames.h"

#include "STLHelper.h"

namespace {

struct Named {
    uint32_t value;
    const char* name;
};

// The same number means different things in the two tables: 0x2A is DVD_PLUS_RW_DUAL here and
// DVD_PLUS_RW among the features, so a value must be looked up in its own table.
constexpr Named kProfiles[] = {
    {0x00, "INVALID"},
    {0x01, "NON_REMOVABLE_DISK"},
    {0x02, "REMOVABLE_DISK"},
    {0x03, "MO_ERASABLE"},
    {0x04, "MO_WRITE_ONCE"},
    {0x05, "AS_MO"},
    {0x08, "CDROM"},
    {0x09, "CD_RECORDABLE"},
    {0x0A, "CD_REWRITABLE"},
    {0x10, "DVDROM"},
    {0x11, "DVD_DASH_RECORDABLE"},
    {0x12, "DVD_RAM"},
    {0x13, "DVD_DASH_REWRITABLE"},
    {0x14, "DVD_DASH_RW_SEQUENTIAL"},
    {0x15, "DVD_DASH_R_DUAL_SEQUENTIAL"},
    {0x16, "DVD_DASH_R_DUAL_LAYER_JUMP"},
    {0x1A, "DVD_PLUS_RW"},
    {0x1B, "DVD_PLUS_R"},
    {0x20, "DDCDROM"},
    {0x21, "DDCD_RECORDABLE"},
    {0x22, "DDCD_REWRITABLE"},
    {0x2A, "DVD_PLUS_RW_DUAL"},
    {0x2B, "DVD_PLUS_R_DUAL"},
    {0x40, "BD_ROM"},
    {0x41, "BD_R_SEQUENTIAL"},
    {0x42, "BD_R_RANDOM_RECORDING"},
    {0x43, "BD_REWRITABLE"},
    {0x50, "HD_DVD_ROM"},
    {0x51, "HD_DVD_RECORDABLE"},
    {0x52, "HD_DVD_RAM"},
    {0xFFFF, "NON_STANDARD"},
};

constexpr Named kFeatures[] = {
    {0x00, "PROFILE_LIST"},
    {0x01, "CORE"},
    {0x02, "MORPHING"},
    {0x03, "REMOVABLE_MEDIUM"},
    {0x04, "WRITE_PROTECT"},
    {0x10, "RANDOMLY_READABLE"},
    {0x1D, "CD_MULTIREAD"},
    {0x1E, "CD_READ"},
    {0x1F, "DVD_READ"},
    {0x20, "RANDOMLY_WRITABLE"},
    {0x21, "INCREMENTAL_STREAMING_WRITABLE"},
    {0x22, "SECTOR_ERASABLE"},
    {0x23, "FORMATTABLE"},
    {0x24, "HARDWARE_DEFECT_MANAGEMENT"},
    {0x25, "WRITE_ONCE"},
    {0x26, "RESTRICTED_OVERWRITE"},
    {0x27, "CDRW_CAV_WRITE"},
    {0x28, "MRW"},
    {0x29, "ENHANCED_DEFECT_REPORTING"},
    {0x2A, "DVD_PLUS_RW"},
    {0x2B, "DVD_PLUS_R"},
    {0x2C, "RIGID_RESTRICTED_OVERWRITE"},
    {0x2D, "CD_TRACK_AT_ONCE"},
    {0x2E, "CD_MASTERING"},
    {0x2F, "DVD_DASH_WRITE"},
    {0x30, "DOUBLE_DENSITY_CD_READ"},
    {0x31, "DOUBLE_DENSITY_CD_R_WRITE"},
    {0x32, "DOUBLE_DENSITY_CD_RW_WRITE"},
    {0x33, "LAYER_JUMP_RECORDING"},
    {0x37, "CD_RW_MEDIA_WRITE_SUPPORT"},
    {0x38, "BD_PSEUDO_OVERWRITE"},
    {0x3B, "DVD_PLUS_R_DUAL_LAYER"},
    {0x40, "BD_READ"},
    {0x41, "BD_WRITE"},
    {0x50, "HD_DVD_READ"},
    {0x51, "HD_DVD_WRITE"},
    {0x100, "POWER_MANAGEMENT"},
    {0x101, "SMART"},
    {0x102, "EMBEDDED_CHANGER"},
    {0x103, "CD_ANALOG_PLAY"},
    {0x104, "MICROCODE_UPDATE"},
    {0x105, "TIMEOUT"},
    {0x106, "DVD_CSS"},
    {0x107, "REAL_TIME_STREAMING"},
    {0x108, "LOGICAL_UNIT_SERIAL_NUMBER"},
    {0x109, "MEDIA_SERIAL_NUMBER"},
    {0x10A, "DISC_CONTROL_BLOCKS"},
    {0x10B, "DVD_CPRM"},
    {0x10C, "FIRMWARE_INFORMATION"},
    {0x10D, "AACS"},
    {0x110, "VCPS"},
};

// The table size is deduced from the array, so rows can be added freely. The first match wins;
// 0x44 is not among the profiles and comes back as "0x44".
template<size_t N> std::string NameIn(const Named (&table)[N], uint32_t value)
{
    for (const Named& n : table)
        if (n.value == value)
            return n.name;
    return FormatStr("0x%x", value);
}

// An empty result so far means that no separator is due, which works because NameIn does not
// return an empty name. For the profiles {0x09, 0x44} the result is "CD_RECORDABLE, 0x44".
template<class F> std::string Joined(const std::vector<uint32_t>& values, F name)
{
    std::string out;
    for (uint32_t v : values) {
        if (!out.empty())
            out += ", ";
        out += name(v);
    }
    return out;
}

// Bit n set: profile n can be burnt on.
constexpr uint64_t kRecordableMask = 0xC000C7A0600ull;
// Bit n set: media type n is written once.
constexpr uint32_t kWriteOnceMask = 0x48B44;

} // namespace

std::string ProfileName(uint32_t profile)
{
    return NameIn(kProfiles, profile);
}

std::string FeaturePageName(uint32_t feature)
{
    return NameIn(kFeatures, feature);
}

std::string ProfileNames(const std::vector<uint32_t>& profiles)
{
    return Joined(profiles, ProfileName);
}

std::string FeaturePageNames(const std::vector<uint32_t>& features)
{
    return Joined(features, FeaturePageName);
}

// The bound is the highest bit set in the mask, 0x2B = 43, and it also keeps the shift below 64,
// beyond which it would be undefined. Profile 0x1B tests bit 27, which is set; 0x12 tests bit 18,
// which is clear; 0x43 = 67 is turned away by the bound.
bool IsRecordableProfile(uint32_t profile)
{
    return profile <= 43 && ((kRecordableMask >> profile) & 1) != 0;
}

// Takes the number of a DiscMediaType, so the scoped enum has to be cast. Both bounds guard the
// shift: a negative count or one of 32 or more is undefined. DvdDashR = 9 finds its bit set,
// DvdRam = 5 does not, and BdRe = 19 fails the upper bound.
bool IsWriteOnceMediaType(int type)
{
    return type >= 0 && type <= 18 && ((kWriteOnceMask >> type) & 1) != 0;
}

// Several profiles can share one type, since how the disc is recorded does not matter here: 0x15
// and 0x16 both give DvdDashRDual. Some profiles that have a name, such as 0x03 or 0x20, still
// give Unknown.
DiscMediaType MediaTypeOfProfile(uint32_t profile)
{
    switch (profile) {
    case 0x08: return DiscMediaType::CdRom;
    case 0x09: return DiscMediaType::CdR;
    case 0x0A: return DiscMediaType::CdRw;
    case 0x10: return DiscMediaType::DvdRom;
    case 0x11: return DiscMediaType::DvdDashR;
    case 0x12: return DiscMediaType::DvdRam;
    case 0x13:
    case 0x14: return DiscMediaType::DvdDashRw;
    case 0x15:
    case 0x16: return DiscMediaType::DvdDashRDual;
    case 0x1A: return DiscMediaType::DvdPlusRw;
    case 0x1B: return DiscMediaType::DvdPlusR;
    case 0x2A: return DiscMediaType::DvdPlusRwDual;
    case 0x2B: return DiscMediaType::DvdPlusRDual;
    case 0x40: return DiscMediaType::BdRom;
    case 0x41:
    case 0x42: return DiscMediaType::BdR;
    case 0x43: return DiscMediaType::BdRe;
    case 0x50: return DiscMediaType::HdDvdRom;
    case 0x51: return DiscMediaType::HdDvdR;
    case 0x52: return DiscMediaType::HdDvdRam;
    case 0x01:
    case 0x02: return DiscMediaType::Disk;
    default: return DiscMediaType::Unknown;
    }
}
