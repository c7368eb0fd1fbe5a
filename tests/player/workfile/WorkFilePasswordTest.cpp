#include "HvkMeta.h"
#include "WorkFile.h"
#include "WorkTestLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

namespace {

const std::string kContent = "CONTENTKEY0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGH";

TEST(WorkFilePassword, CheckUnlocksAndAWrongCheckLocksAgain)
{
    hvktest::App();
    CWorkFile wf(nullptr);
    wf.nVerMajor = 21;
    HvkCryptInfo info;
    CWorkKey::MakeBlock(kContent, "secret", "override", info);
    wf.key.FromCrypt(info);
    EXPECT_TRUE(wf.IsKeyProtected());

    EXPECT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
    EXPECT_TRUE(wf.bPassword);
    EXPECT_EQ(wf.book.Unlocked, 1);
    EXPECT_EQ(wf.key.GetKey(), kContent);

    wf.book.HasSealMarks = 1;
    EXPECT_EQ(wf.CheckWPassword("wrong"), WKEY_WRONG_SEALED);
    EXPECT_FALSE(wf.bPassword);
    EXPECT_TRUE(wf.strPassword.empty());
    EXPECT_EQ(wf.book.Unlocked, 0);
    EXPECT_TRUE(wf.key.GetKey().empty());
    EXPECT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT_SEALED);

    wf.nVerMajor = 4;
    EXPECT_EQ(wf.CheckWPassword("secret"), WKEY_OLD_VERSION);
    EXPECT_FALSE(wf.bPassword);
}

} // namespace
