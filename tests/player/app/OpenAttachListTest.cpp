// Extracted copies are deleted with their list only while they are still the player's own.
#include "OpenAttachList.h"
#include "RegAccess.h"
#include "WorkAttach.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs one clean-up over four listed files, each in a different situation, and checks both the
// disk and the list. Copy writes a file and then registers it; Listed counts the registry subkeys
// that registration leaves, before and after Clear.
class OpenAttachListTest : public OptStoreEnv {
protected:
    std::string Copy(const fs::path& folder, const char* name)
    {
        const std::string p = (folder / name).string();
        // The temporary stream closes at the end of this statement, so the ten bytes are written
        // before the file is listed.
        std::ofstream(p) << "attachment";
        AddToOpenAttachList(p);
        return p;
    }
    int Listed()
    {
        CRegAccess list;
        if (list.OpenIfExists(HKEY_CURRENT_USER, COpenAttachList::KeyPath().c_str(), KEY_READ) != 1)
            return 0;
        int n = 0;
        std::string name;
        // n is both the index asked for and the count so far; the first nonzero result ends the
        // list.
        while (hvk::platform::RegEnumKey(list.GetKey(), uint32_t(n), &name) == 0)
            ++n;
        return n;
    }
};

TEST_F(OpenAttachListTest, OnlyUnchangedCopiesInThePrivateFolderGo)
{
    const fs::path base = fs::temp_directory_path() / ("attach-list-" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path priv = base / "private", other = base / "other";
    fs::create_directories(priv);
    fs::create_directories(other);

    const std::string fresh = Copy(priv, "~a1.txt");
    const std::string changed = Copy(priv, "~b1.txt");
    // Appending after registration grows the file from 10 to 29 bytes, so it no longer matches
    // what was listed.
    std::ofstream(changed, std::ios::app) << " edited by the user";
    const std::string outside = Copy(other, "notes.txt");
    const std::string target = (other / "target.txt").string();
    std::ofstream(target) << "the user's file";
    const std::string link = (priv / "~c1.txt").string();
    // The link's own path is in the private folder but its target is not.
    fs::create_symlink(target, link);
    AddToOpenAttachList(link);
    ASSERT_EQ(Listed(), 4);

    std::vector<std::string> kept;
    // Of four entries only the fresh copy is deleted and counted; the outside file and the link
    // leave the list but stay on disk.
    EXPECT_EQ(COpenAttachList::Clear(priv.string(), &kept), 1);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_EQ(kept, std::vector<std::string> {changed});
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(target));
    // is_symlink looks at the link itself, where exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Listed(), 1) << "only the changed copy stays listed";
    fs::remove_all(base);
}

} // namespace
