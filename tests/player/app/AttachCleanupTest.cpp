// The clean-up of extracted attachment copies: only unchanged copies in the extraction folder
// are deleted; every handled entry leaves the list, one whose copy cannot go stays.
#include "AppInfo.h"
#include "AttachCleanup.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "TempConfigRoot.h"
#include "WorkAttach.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Built once during static initialisation and used for writing, checking and cleaning, so all
// three address the same OpenAttachList key.
const std::string kRoot = CAppInfo().GetRegistryRoot();

// An entry as extraction writes it, stamped from the file as it is now.
void AddEntry(const std::string& name, const std::string& path)
{
    // The path goes into the key's unnamed value. If no stamp can be taken, the entry is left with
    // its path alone. ASSERT_EQ needs a void function and leaves only this helper, not the calling
    // test.
    CRegAccess reg;
    ASSERT_EQ(reg.Open(HKEY_CURRENT_USER, (kRoot + "\\OpenAttachList\\" + name).c_str(), KEY_ALL_ACCESS), 1);
    reg.SetStr("", path.c_str());
    uint8_t stamp[kAttachStampSize];
    if (AttachCopyStamp(path, stamp))
        reg.SetBin(kAttachStampValue, stamp, kAttachStampSize);
}

bool EntryExists(const std::string& name)
{
    return CRegAccess::KeyExists(HKEY_CURRENT_USER, (kRoot + "\\OpenAttachList\\" + name).c_str(), nullptr) == 1;
}

void Write(const std::string& path, const char* text)
{
    // The stream truncates an existing file, and being a temporary it is closed at the end of the
    // statement, so the text is written out before a stamp is taken.
    std::ofstream(path) << text;
}
} // namespace

TEST(AttachCleanup, OnlyUnchangedCopiesInTheFolderAreDeleted)
{
    TempConfigRoot config;
    const std::string folder = config.Dir() + "/attach";
    const std::string outside = config.Dir() + "/mine";
    fs::create_directories(folder);
    fs::create_directories(outside);

    const std::string readOnly = folder + "/~a1.txt";
    Write(readOnly, "a");
    ::chmod(readOnly.c_str(), 0400);
    // Stamped after the chmod, so the stamp describes the file in the state the clean-up finds it.
    AddEntry("ro", readOnly);

    // This file is never created: the entry has nothing to delete and must still leave the list.
    AddEntry("gone", folder + "/~gone1.txt");

    const std::string foreign = outside + "/letter.txt";
    Write(foreign, "the user's own file");
    // Its stamp matches the file, so only its place outside the folder keeps it from deletion.
    AddEntry("outside", foreign);

    const std::string changed = folder + "/~c1.txt";
    Write(changed, "c");
    AddEntry("changed", changed);
    // Rewritten after stamping, from 1 byte to 18, so the size differs even if both writes share a
    // timestamp.
    Write(changed, "edited by the user");

    const std::string link = folder + "/~l1.txt";
    // The link's own path lies in the folder but its target does not; the checks below want both
    // link and target kept.
    fs::create_symlink(foreign, link);
    AddEntry("link", link);

    std::vector<std::string> log;
    ClearOpenAttachEntries(kRoot, folder, [&](const std::string& l) { log.push_back(l); });

    EXPECT_FALSE(fs::exists(readOnly));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::is_symlink(link));
    for (const char* name : {"ro", "gone", "outside", "changed", "link"})
        EXPECT_FALSE(EntryExists(name)) << name;
}

TEST(AttachCleanup, ACopyThatCannotBeDeletedKeepsItsEntry)
{
    TempConfigRoot config;
    const std::string folder = config.Dir() + "/attach";
    fs::create_directories(folder);
    const std::string copy = folder + "/~k1.txt";
    Write(copy, "k");
    AddEntry("kept", copy);
    // An unwritable folder: the copy cannot be removed (root may still remove it).
    ::chmod(folder.c_str(), 0500);
    // Removing a file needs write permission on its folder, which root has whatever the mode says.
    // The mode is put back before skipping so the folder can be emptied again.
    if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0700);
        GTEST_SKIP() << "the folder stays writable for this user";
    }
    std::vector<std::string> log;
    ClearOpenAttachEntries(kRoot, folder, [&](const std::string& l) { log.push_back(l); });
    ::chmod(folder.c_str(), 0700);
    // The folder's mode is restored before the first check, since a failing ASSERT would leave the
    // test at once.
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(EntryExists("kept"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("OpenAttachList: DeleteFile ERROR="), std::string::npos);
}
