/*
 * Checks how a password unlocks the content key of a recording, with no file involved. Each key
 * object is loaded from a crypt block built around one known content key, so a successful check
 * can be proved by comparing the key it yields. The order of calls matters: a block must be loaded
 * before a password is verified, and a password must be verified before it can be replaced. The
 * last part is a table for the function that turns the version, flags and seal state into a result
 * code.
 */
#include "HvkMeta.h"
#include "WorkKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kKeyContent = "CONTENTKEY0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGH";

HvkCryptInfo Block(const char* rec, const char* ove)
{
    HvkCryptInfo info;
    CWorkKey::MakeBlock(kKeyContent, rec, ove, info);
    return info;
}

TEST(WorkKey, VerifySetsTheContentKeyOnlyForTheRightPassword)
{
    CWorkKey key;
    key.FromCrypt(Block("secret", "override"));
    EXPECT_EQ(key.Verify("secret"), 1);
    EXPECT_EQ(key.GetKey(), kKeyContent);
    // A failed check forgets a key an earlier check had found.
    EXPECT_EQ(key.Verify("Secret"), 0);
    EXPECT_TRUE(key.GetKey().empty());
    EXPECT_EQ(key.Verify(""), 0);
    // The override half proves nothing to the player.
    EXPECT_EQ(key.Verify("override"), 0);
    EXPECT_TRUE(key.GetKey().empty());
}

TEST(WorkKey, SetPasswordNeedsAVerifiedKeyAndKeepsTheContentKey)
{
    CWorkKey key;
    key.FromCrypt(Block("old", "override"));
    // Reference for both comparisons below: the whole block after the refused change, then the
    // ranges outside bytes 0-63 and 128-191 after the accepted one.
    const auto before = key.Block();
    key.SetPassword("new"); // nothing verified yet
    EXPECT_EQ(key.Block(), before);
    ASSERT_EQ(key.Verify("old"), 1);
    key.SetPassword("new");
    EXPECT_EQ(key.Verify("old"), 0);
    // The failed check just above dropped the key from memory, so the key compared next has to
    // come out of the rewritten block.
    EXPECT_EQ(key.Verify("new"), 1);
    EXPECT_EQ(key.GetKey(), kKeyContent);
    // The override half and the flags are carried over untouched.
    EXPECT_TRUE(std::equal(before.begin() + 64, before.begin() + 128, key.Block().begin() + 64));
    EXPECT_TRUE(std::equal(before.begin() + 192, before.end(), key.Block().begin() + 192));
    EXPECT_EQ(key.HaveRec(), 1u);
    EXPECT_EQ(key.HaveOve(), 1u);
}

TEST(WorkKey, MetadataRoundTripAndStateText)
{
    CHvkMeta meta;
    HvkCryptInfo info = Block("pw", "");
    info.bytes[HvkCryptInfo::kHaveRec] = 7; // any non-zero byte is "on"
    meta.SetCrypt(info);
    CWorkKey key;
    key.FromMeta(&meta);
    EXPECT_EQ(key.GetStateText(), "Recording/Override password: on/off\r\n");
    EXPECT_FALSE(key.IsProtected(2100));
    CHvkMeta out;
    key.ToMeta(&out);
    HvkCryptInfo back;
    out.GetCrypt(&back);
    EXPECT_EQ(back.bytes[HvkCryptInfo::kHaveRec], 1);
    // Starts at byte 2 because the recording flag went in as 7 and came back as 1.
    EXPECT_TRUE(std::equal(info.bytes.begin() + 2, info.bytes.end(), back.bytes.begin() + 2));
    key.ToMeta(nullptr); // nothing to write into
    key.Clear();
    EXPECT_EQ(key.GetStateText(), "Recording/Override password: off/off\r\n");
}

struct CheckCase {
    const char* what;
    WorkKeyCheckIn in;
    int result;
};

// Inputs in order: version, recording flag, override flag, password right, seal marks, sealed
// attachment, still recording. Version 499 wins over everything else; 500 is already accepted.
const CheckCase kCheck[] = {
    {"old format", {499, true, true, true, true, true, true}, WKEY_OLD_VERSION},
    {"recording flag only", {500, true, false, true, false, false, false}, WKEY_NOT_PROTECTED},
    {"override flag only", {2100, false, true, true, false, false, false}, WKEY_NOT_PROTECTED},
    {"right", {500, true, true, true, false, false, false}, WKEY_RIGHT},
    {"right with seal marks", {2100, true, true, true, true, false, false}, WKEY_RIGHT_SEALED},
    {"right, sealed attachment only", {2100, true, true, true, false, true, false}, WKEY_RIGHT},
    {"wrong, nothing sealed", {2100, true, true, false, false, false, false}, WKEY_WRONG},
    {"wrong, seal marks", {2100, true, true, false, true, false, false}, WKEY_WRONG_SEALED},
    {"wrong, sealed attachment", {2100, true, true, false, false, true, false}, WKEY_WRONG_SEALED},
    {"wrong, still recording", {2100, true, true, false, false, false, true}, WKEY_WRONG_SEALED},
};

TEST(WorkKey, PasswordResults)
{
    for (const CheckCase& c : kCheck)
        EXPECT_EQ(WorkKeyCheckResult(c.in), c.result) << c.what;
}

} // namespace
