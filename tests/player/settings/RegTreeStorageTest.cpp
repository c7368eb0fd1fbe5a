/*
 * Checks how a CRegNode tree is stored in the registry and in a flat byte stream, and how it is
 * dumped as text. A typical test writes a tree, loads it into a new node and compares the two with
 * Equals. Raw helpers go past the tree to read or plant exact registry bytes. Other tests feed in
 * foreign, cut or malformed data, make a registry write fail half-way and let two processes save
 * at once. Injected write failures are set through a free function, not on a node, so a test has
 * to switch them off again.
 */
#include "Des.h"
#include "RegNode.h"
#include "RegValue.h"
#include "RegistryStore.h"
#include "TempConfigRoot.h"
#include "Win32Error.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hp = hvk::platform;

namespace {

using Bytes = std::vector<uint8_t>;

// Closes the handle on each way out of a helper, including the early return of a failed ASSERT.
// After a failed open the destructor passes on whatever h holds, which is null if the open never
// set it.
struct Key {
    hp::RegKey h = nullptr;
    ~Key() { hp::RegCloseKey(h); }
};

// Reads a value past CRegNode, so a fault shared by WriteReg and ReadReg cannot hide. A failed
// open or read is reported as type 0xFFFF and not through the returned bytes, so check the type
// where empty data would be a valid answer.
Bytes RawValue(const char* path, const char* name, uint32_t* type)
{
    Key k;
    Bytes data;
    if (hp::RegOpenKey(hp::RegCurrentUser(), path, hp::kKeyRead, &k.h) != 0
        || hp::RegGetValue(k.h, name, type, &data) != 0)
        *type = 0xFFFF;
    return data;
}

// Plants a value that WriteReg would not produce. The function returns void because ASSERT_EQ
// needs that, and a failed ASSERT leaves just this helper: the calling test goes on.
void SetRaw(const char* path, const char* name, uint32_t type, const Bytes& data)
{
    Key k;
    ASSERT_EQ(hp::RegCreateKey(hp::RegCurrentUser(), path, hp::kKeyAllAccess, &k.h), 0u);
    ASSERT_EQ(hp::RegSetValue(k.h, name, type, data.data(), static_cast<uint32_t>(data.size())), 0u);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class RegTreeStorage : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test gets its own root, alive
    // from before the test body until after it.
    TempConfigRoot root;
};

// A tree with every kind, as a freshly read tree lists it (keys first).
std::unique_ptr<CRegNode> SampleTree()
{
    // inner is destroyed when this function returns, so the "Sub" value has to hold its own copy
    // of the node.
    CRegNode inner;
    inner.Add(new CRegValue("Deep", "text"));
    auto n = std::make_unique<CRegNode>();
    // Equals depends on order. If "Sub" were added after the plain values, a tree read back with
    // its keys first would no longer compare equal to this one.
    n->Add(new CRegValue("Sub", inner));
    const int32_t nums[] = {1, 2, 3};
    n->Add(new CRegValue("Nums", nums, 3));
    n->Add(new CRegValue("One", 5));
    const char* texts[] = {"a", "b"};
    n->Add(new CRegValue("Texts", texts, 2));
    const uint8_t bytes[] = {0x41, 0x42, 0x07};
    n->Add(new CRegValue("Bin", bytes, 3, 0));
    const uint8_t secret[] = {1, 2, 3, 4, 5};
    // The last argument picks the kind: 1 makes an enciphered item (kRegKindBinx), 0 as in "Bin"
    // makes a plain one (kRegKindBin).
    n->Add(new CRegValue("Secret", secret, 5, 1));
    n->Add(new CRegValue("", "default"));
    return n;
}

} // namespace

// Pins the stored form of each kind. A single number or text uses a native registry type, but a
// list of numbers or a byte block goes into kRegBinary behind a header, so that ReadReg can tell
// it from foreign binary data.
TEST_F(RegTreeStorage, RegistryByteForms)
{
    CRegNode n;
    const int32_t nums[] = {1, 2, 3};
    n.Add(new CRegValue("n3", nums, 3));
    n.Add(new CRegValue("n1", 5));
    const uint8_t three[] = {7, 8, 9};
    n.Add(new CRegValue("b3", three, 3, 0));
    const char* two[] = {"a", "b"};
    n.Add(new CRegValue("s2", two, 2));
    n.Add(new CRegValue("s1", "a"));
    n.Add(new CRegValue("s0", static_cast<const char*>(nullptr)));
    ASSERT_EQ(n.WriteReg(hp::RegCurrentUser(), "T"), 0u);

    struct Case {
        const char* name;
        uint32_t type;
        Bytes data;
    };
    // In "n3" four fixed bytes are followed by the kind 1, a zero byte, the count 3 and three
    // numbers, 4 + 1 + 1 + 4 + 12 = 22 bytes. Counts and numbers behind the header are big-endian,
    // while the kRegDword of "n1" is little-endian. "b3" has one item, so its count 1 is followed
    // by the length 3. A null text is stored as a lone zero byte.
    const Case cases[] = {
        {"n3", hp::kRegBinary, {0x68, 0x96, 0x79, 0x16, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {"n1", hp::kRegDword, {5, 0, 0, 0}},
        {"b3", hp::kRegBinary, {0x68, 0x96, 0x79, 0x16, 3, 0, 0, 0, 0, 1, 0, 0, 0, 3, 7, 8, 9}},
        {"s2", hp::kRegMultiSz, {'a', 0, 'b', 0, 0}},
        {"s1", hp::kRegSz, {'a', 0}},
        {"s0", hp::kRegSz, {0}},
    };
    for (const auto& c : cases) {
        uint32_t type = 0;
        EXPECT_EQ(RawValue("T", c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST_F(RegTreeStorage, EncipheredItemIsStoredAsDesBlock)
{
    CRegNode n;
    n.SetCipherMode(1, 0);
    const uint8_t plain[] = {1, 2, 3, 4, 5};
    n.Add(new CRegValue("x", plain, 5, 1));
    ASSERT_EQ(n.WriteReg(hp::RegCurrentUser(), "E"), 0u);
    uint32_t type = 0;
    const Bytes raw = RawValue("E", "x", &type);
    ASSERT_EQ(type, hp::kRegBinary);
    // 14 bytes of header and length come first. The item is a four-byte count plus five data
    // bytes, 9 in all, which is filled up to two DES blocks of 8.
    ASSERT_EQ(raw.size(), 14u + 16u);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 14), (Bytes {0x68, 0x96, 0x79, 0x16, 5, 1, 0, 0, 0, 1, 0, 0, 0, 16}));
    // Under the all-zero key the block is the count and the bytes, zero-filled.
    uint8_t key[16] = {};
    Bytes block(raw.begin() + 14, raw.end());
    DesDecipher(block.data(), block.data(), key, 16);
    EXPECT_EQ(block, (Bytes {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));

    CRegNode back;
    ASSERT_EQ(back.ReadReg(hp::RegCurrentUser(), "E"), 0u);
    // No mode was set on back, so the 1 comes from the stored value itself.
    EXPECT_EQ(back.GetCipherMode(), 1u);
    ASSERT_NE(back.Find("x"), nullptr);
    EXPECT_EQ(back.Find("x")->GetKind(), kRegKindBinx);
    EXPECT_EQ(back.Find("x")->GetBin(0)->bytes, Bytes(plain, plain + 5));
}

// The stored size is the length plus a four-byte count, rounded up to a multiple of 8. Length 4
// gives 8 and still fits one block, 5 gives 9 and needs 16, 12 fits 16 exactly and 13 needs 24.
// Even an empty item takes one block, because its count is stored.
TEST_F(RegTreeStorage, ItemCipherSizes)
{
    struct Case {
        int32_t len;
        int32_t stored;
    };
    for (const Case c : {Case {0, 8}, Case {4, 8}, Case {5, 16}, Case {12, 16}, Case {13, 24}}) {
        Bytes plain(static_cast<size_t>(c.len), 0xA5), stored, back;
        EXPECT_EQ(EncipherItem(plain.data(), c.len, stored, "key text", 8, 1), c.stored);
        // The plain length is recovered from the count inside the blocks, since the stored size
        // alone cannot tell 5 bytes from 12.
        EXPECT_EQ(DecipherItem(stored.data(), c.stored, back, "key text", 8, 1), c.len);
        EXPECT_EQ(back, plain) << c.len; // an empty item stays empty
    }
    Bytes out;
    const uint8_t one = 1;
    // Mode 2 is unknown and gives -2. DecipherItem reports that even for a single byte, which is
    // no whole block either, so the mode is judged before the size.
    EXPECT_EQ(EncipherItem(&one, 1, out, nullptr, 0, 2), -2);
    EXPECT_EQ(DecipherItem(&one, 1, out, nullptr, 0, 2), -2);
    EXPECT_EQ(DecipherItem(&one, 1, out, nullptr, 0, 1), -1); // not a whole block
}

TEST_F(RegTreeStorage, TreeRoundTripsThroughTheRegistry)
{
    auto tree = SampleTree();
    ASSERT_EQ(tree->WriteReg(hp::RegCurrentUser(), "Software\\Varnel\\HalvernPlayer\\Profiles"), 0u);
    CRegNode back;
    ASSERT_EQ(back.ReadReg(hp::RegCurrentUser(), "Software\\Varnel\\HalvernPlayer\\Profiles"), 0u);
    // A tree read from the registry ignores case in names, unlike a newly made one. Equals gets 1
    // below, so the names are still compared exactly.
    EXPECT_EQ(back.GetCompareMode(), 0u);
    EXPECT_EQ(CRegNode::Equals(tree.get(), &back, 1), 1) << back.GetText(0, 1);
    uint32_t type = 0;
    EXPECT_EQ(RawValue("Software\\Varnel\\HalvernPlayer\\Profiles", "", &type),
        (Bytes {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}));

    CRegNode missing;
    // A key that does not exist and a null parent handle give different errors, so a caller can
    // treat the first as "nothing saved yet".
    EXPECT_EQ(missing.ReadReg(hp::RegCurrentUser(), "No\\Such\\Key"), hp::kErrFileNotFound);
    EXPECT_EQ(missing.ReadReg(nullptr, "x"), hp::kErrInvalidParameter);
}

// Data from other writers is kept as plain bytes where it does not fit the typed forms. The
// exception is a typed header with an unknown kind, which fails the whole read.
TEST_F(RegTreeStorage, ForeignRegistryData)
{
    SetRaw("R", "plain", hp::kRegBinary, {1, 2, 3});
    SetRaw("R", "short", hp::kRegBinary, {0x68, 0x96, 0x79, 0x16, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2});
    SetRaw("R", "qword", hp::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0});
    SetRaw("R", "multi", hp::kRegMultiSz, {0});
    SetRaw("R", "dw", hp::kRegDword, {7});
    CRegNode n;
    ASSERT_EQ(n.ReadReg(hp::RegCurrentUser(), "R"), 0u);
    EXPECT_EQ(n.Find("plain")->GetKind(), kRegKindBin);
    EXPECT_EQ(n.Find("plain")->GetBin(0)->bytes, (Bytes {1, 2, 3}));
    EXPECT_EQ(n.Find("short")->GetKind(), kRegKindBin); // claims 3 numbers, holds 2
    // The fallback keeps the value whole, header included: 10 header bytes and two numbers of 4
    // make 18.
    EXPECT_EQ(n.Find("short")->GetBin(0)->Count(), 18);
    const Bytes q = n.Find("qword")->GetBin(0)->bytes;
    // A registry type without a kind of its own becomes a byte block that also records the type
    // number, here 11 in little-endian order: 5 + 4 + 6 + 8 = 23 bytes.
    EXPECT_EQ(q,
        Cat({Bytes {'t', 'y', 'p', 'e', '='}, Bytes {11, 0, 0, 0}, Bytes {'v', 'a', 'l', 'u', 'e', '='},
            Bytes {1, 0, 0, 0, 0, 0, 0, 0}}));
    // A lone terminator is an empty list, not a list with one empty text.
    EXPECT_EQ(n.Find("multi")->GetCount(), 0);
    // The planted value has one byte instead of four, and the absent bytes count as zero.
    EXPECT_EQ(n.Find("dw")->GetInt(0), 7);

    // The typed header with a kind that has no form ends the read.
    SetRaw("R2", "bad", hp::kRegBinary, {0x68, 0x96, 0x79, 0x16, 4, 0, 0, 0, 0, 0});
    CRegNode bad;
    EXPECT_EQ(bad.ReadReg(hp::RegCurrentUser(), "R2"), hp::kErrInvalidData);
}

// WriteReg replaces and does not merge. Both a value and a sub-key are planted, and because
// sub-keys are listed as values too, the count of 1 proves that both are gone.
TEST_F(RegTreeStorage, WriteReplacesWhatTheKeyHeld)
{
    SetRaw("W\\Old", "gone", hp::kRegSz, {'x', 0});
    SetRaw("W", "stale", hp::kRegSz, {'x', 0});
    CRegNode n;
    n.Add(new CRegValue("fresh", 1));
    ASSERT_EQ(n.WriteReg(hp::RegCurrentUser(), "W"), 0u);
    CRegNode back;
    ASSERT_EQ(back.ReadReg(hp::RegCurrentUser(), "W"), 0u);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_STREQ(back.GetFirst()->value->GetName(), "fresh");
}

// A write that fails half-way (the fifth registry write) leaves the key as it was.
TEST_F(RegTreeStorage, FailedWriteKeepsTheOldTree)
{
    auto old = SampleTree();
    ASSERT_EQ(old->WriteReg(hp::RegCurrentUser(), "Profiles"), 0u);

    CRegNode replacement;
    // Ten values need more than five registry writes, so the injected failure strikes while the
    // new tree is partly written.
    for (int i = 0; i < 10; ++i)
        replacement.Add(new CRegValue(("v" + std::to_string(i)).c_str(), i));
    hp::regtest::FailWriteAfter(5);
    // This is an EXPECT and not an ASSERT so that the next line still switches the failure off
    // when the check does not hold.
    EXPECT_EQ(replacement.WriteReg(hp::RegCurrentUser(), "Profiles"), hp::kErrWriteFault);
    hp::regtest::FailWriteAfter(0);

    CRegNode back;
    ASSERT_EQ(back.ReadReg(hp::RegCurrentUser(), "Profiles"), 0u);
    EXPECT_EQ(CRegNode::Equals(old.get(), &back, 1), 1) << back.GetText(0, 1);

    // A tree that cannot be stored is refused before anything is written.
    CRegNode invalid;
    invalid.Add(new CRegValue("ok", 1));
    // The storable "ok" stands before the bad value. A check made value by value during the write
    // would already have touched the key by the time it got here.
    invalid.Add(new CRegValue("", CRegValue())); // a value without data
    EXPECT_EQ(invalid.WriteReg(hp::RegCurrentUser(), "Profiles"), hp::kErrInvalidData);
    CRegNode again;
    ASSERT_EQ(again.ReadReg(hp::RegCurrentUser(), "Profiles"), 0u);
    EXPECT_EQ(CRegNode::Equals(old.get(), &again, 1), 1);
}

// Two processes save different trees to one key at once; the key ends holding one of them
// whole.
TEST_F(RegTreeStorage, TwoProcessesSavingAtOnce)
{
    // Stores are closed before the fork so that the children do not inherit them open from the
    // parent.
    hp::regtest::CloseStores();
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must not fall through into the rest of the test. It reports by exit status,
        // because its own EXPECT results would stay in its copy of the process, and _exit skips
        // the destructors of inherited objects such as root.
        if (pid == 0) {
            CRegNode tree;
            for (int i = 0; i < 15; ++i)
                tree.Add(new CRegValue(("c" + std::to_string(c) + "_" + std::to_string(i)).c_str(), i));
            int failures = 0;
            for (int r = 0; r < 25; ++r)
                failures += tree.WriteReg(hp::RegCurrentUser(), "Shared") != 0;
            ::_exit(failures ? 1 : 0);
        }
        children[c] = pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CRegNode back;
    ASSERT_EQ(back.ReadReg(hp::RegCurrentUser(), "Shared"), 0u);
    ASSERT_EQ(back.GetCount(), 15);
    // Names look like "c0_7", so the first three characters tell which process wrote them. The
    // count of 15 rules out a merge of both trees, and the equal prefixes rule out a mixture of
    // the same size.
    const std::string prefix = std::string(back.GetFirst()->value->GetName()).substr(0, 3);
    for (RegValueLink* l = back.GetFirst(); l; l = l->next)
        EXPECT_EQ(std::string(l->value->GetName()).substr(0, 3), prefix);
}

TEST_F(RegTreeStorage, StreamRoundTrip)
{
    auto tree = SampleTree();
    tree->SetCipherMode(1, 1);
    // The size is needed before saving, and the enciphered item makes it larger than the plain
    // data. Save gives -1 for a buffer one byte smaller.
    const int64_t size = tree->GetStreamSize("pass", 4);
    ASSERT_GT(size, 0);
    Bytes buf(static_cast<size_t>(size));
    EXPECT_EQ(tree->Save(buf.data(), size - 1, nullptr, "pass", 4), -1); // one byte short
    ASSERT_EQ(tree->TransferBuf(1, buf.data(), size, "pass", 4), size);
    // The stream opens with the number of values, seven in SampleTree, and then the cipher mode,
    // both big-endian.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8), (Bytes {0, 0, 0, 7, 0, 0, 0, 1}));

    CRegNode back;
    ASSERT_EQ(back.TransferBuf(0, buf.data(), size, "pass", 4), size);
    EXPECT_EQ(CRegNode::Equals(tree.get(), &back, 1), 1);

    // Through a C stream, reading "the rest of the stream".
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tree->TransferFile(1, f, "pass", 4), size);
    // Bytes behind the record show that the loader finds the end from the data and does not need
    // the file to stop there.
    std::fputs("tail", f);
    std::rewind(f);
    CRegNode fromFile;
    ASSERT_EQ(fromFile.TransferFile(0, f, "pass", 4), size);
    EXPECT_EQ(std::ftell(f), size); // left just behind the record
    EXPECT_EQ(CRegNode::Equals(tree.get(), &fromFile, 1), 1);
    std::fclose(f);
}

TEST_F(RegTreeStorage, StreamValueRecordBytes)
{
    // The record is the kind, the item count, the name with its zero and the number: 4 + 4 + 3 + 4
    // = 15 bytes.
    CRegValue v("ab", 26);
    Bytes buf(64);
    ASSERT_EQ(v.Save(buf.data(), 64, nullptr, nullptr, 0, 0), 15);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 15), (Bytes {0, 0, 0, 1, 0, 0, 0, 1, 'a', 'b', 0, 0, 0, 0, 26}));
}

namespace {
// Big-endian form of a number as the stream holds it. Going through uint32_t keeps the shifts well
// defined for negative input: -1 becomes four 0xFF bytes.
Bytes Be(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}
// One complete record of kind 1 with one item. The + 1 takes in the zero that ends the name, which
// the loader needs to find where the number starts.
Bytes IntValue(const char* name, int32_t n)
{
    Bytes name0(name, name + std::strlen(name) + 1);
    return Cat({Be(1), Be(1), name0, Be(n)});
}
} // namespace

TEST_F(RegTreeStorage, StreamLoadKeepsTheLaterOfTwoNamesAndWhatCameBeforeACut)
{
    // The header announces two values with cipher mode 0. Both records are consumed, so the full
    // size is returned although one value remains.
    const Bytes dup = Cat({Be(2), Be(0), IntValue("x", 1), IntValue("x", 2)});
    CRegNode n;
    ASSERT_EQ(n.Load(dup.data(), static_cast<int64_t>(dup.size()), nullptr), static_cast<int64_t>(dup.size()));
    ASSERT_EQ(n.GetCount(), 1);
    EXPECT_EQ(n.Find("x")->GetInt(0), 2);

    Bytes cut = Cat({Be(2), Be(0), IntValue("a", 1), IntValue("b", 2)});
    // Removes half of the last number, so "a" is complete and "b" is not. Load returns -1 but
    // leaves "a" in the node, so a failed load does not mean an empty tree.
    cut.resize(cut.size() - 2);
    CRegNode partial;
    EXPECT_EQ(partial.Load(cut.data(), static_cast<int64_t>(cut.size()), nullptr), -1);
    ASSERT_EQ(partial.GetCount(), 1);
    EXPECT_STREQ(partial.GetFirst()->value->GetName(), "a");
}

// Transfer files are outside input: crafted streams are refused without a crash or a large
// allocation.
TEST_F(RegTreeStorage, StreamLoaderRefusesCraftedStreams)
{
    // Keys nested levels deep, each holding the next.
    auto nested = [](int levels) {
        Bytes b = Cat({Be(1), Be(0)});
        // Each level is kind 0, one item, the name "k" and the header of the node inside it, 18
        // bytes. The innermost node announces 0 values, as a count without a record behind it
        // would be refused for that reason alone.
        for (int i = 0; i < levels; ++i)
            b = Cat({b, Be(0), Be(1), Bytes {'k', 0}, Be(i + 1 < levels ? 1 : 0), Be(0)});
        return b;
    };
    const Bytes deep = nested(40);
    // The shallow stream from the same builder has to load, which shows that the deep one is
    // refused for its depth and not for a malformed record.
    const Bytes fine = nested(10);
    CRegNode ok;
    EXPECT_EQ(ok.Load(fine.data(), static_cast<int64_t>(fine.size()), nullptr), static_cast<int64_t>(fine.size()));
    struct Case {
        const char* what;
        Bytes data;
        int64_t result;
    };
    // A stream whose sizes, counts or depth do not work out gives -1, and an unknown kind or
    // cipher mode gives -2. The item in the cipher mode case is a whole block of 8, so its size
    // cannot be what is refused.
    const Case cases[] = {
        {"negative value count", Cat({Be(-1), Be(0)}), -1},
        {"huge value count", Cat({Be(0x7FFFFFFF), Be(0), IntValue("a", 1)}), -1},
        {"negative item count", Cat({Be(1), Be(0), Be(1), Be(-5), Bytes {'a', 0}}), -1},
        {"huge item count", Cat({Be(1), Be(0), Be(3), Be(0x40000000), Bytes {'a', 0}, Be(1), Bytes {9}}), -1},
        {"negative byte count", Cat({Be(1), Be(0), Be(3), Be(1), Bytes {'a', 0}, Be(-1)}), -1},
        {"byte count past the end", Cat({Be(1), Be(0), Be(3), Be(1), Bytes {'a', 0}, Be(0x7FFFFFF0), Bytes {1, 2}}),
            -1},
        {"name without its zero", Cat({Be(1), Be(0), Be(1), Be(1), Bytes {'a', 'b'}}), -1},
        {"text without its zero", Cat({Be(1), Be(0), Be(2), Be(1), Bytes {'a', 0, 'b'}}), -1},
        {"unknown kind", Cat({Be(1), Be(0), Be(4), Be(1), Bytes {'a', 0}, Be(1)}), -2},
        {"unknown cipher mode", Cat({Be(1), Be(7), Be(5), Be(1), Bytes {'a', 0}, Be(8), Bytes(8, 0)}), -2},
        {"enciphered item not whole blocks", Cat({Be(1), Be(1), Be(5), Be(1), Bytes {'a', 0}, Be(5), Bytes(5, 0)}), -1},
        {"nesting too deep", deep, -1},
        {"three bytes", Bytes {0, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        // Each case needs a new node, since a failed load can leave earlier values behind.
        CRegNode n;
        EXPECT_EQ(n.Load(c.data.data(), static_cast<int64_t>(c.data.size()), nullptr), c.result) << c.what;
    }
}

TEST_F(RegTreeStorage, TextDump)
{
    CRegNode empty;
    const std::string e = empty.GetText(0, 0);
    EXPECT_EQ(e, "pack[0] \r\n" + std::string(30, '-') + "\r\n");
    // 8 characters of title, 30 dashes and two line ends of 2 make 42.
    EXPECT_EQ(e.size(), 42u);
    empty.SetCipherMode(1, 0);
    EXPECT_EQ(empty.GetText(0, 0).substr(0, 16), "pack[0] (e1)\r\n\r\n");

    CRegNode inner;
    inner.Add(new CRegValue("n", -5));
    CRegNode n;
    // 26 is shown in hex as well, while 9 and the -5 below appear in decimal alone.
    n.Add(new CRegValue("big", 26));
    n.Add(new CRegValue("nine", 9));
    const uint8_t bytes[] = {0x41, 0x42, 0x07};
    n.Add(new CRegValue("bin", bytes, 3, 0));
    // An enciphered item shows its length but none of its bytes, although the same three bytes are
    // printed for "bin".
    n.Add(new CRegValue("hidden", bytes, 3, 1));
    const char* texts[] = {"x", nullptr};
    n.Add(new CRegValue("list", texts, 2));
    n.Add(new CRegValue("key", inner));
    const std::string dashes(30, '-');
    const std::string values = "  \"big\" = 26 (0x1A)\r\n"
                               "  \"nine\" = 9\r\n"
                               "  \"bin\" (3) = 41 42 07  [AB.]\r\n"
                               "  \"hidden\" (binx) (3) =  []\r\n"
                               "  \"list\" str (2)\r\n  [0] = \"x\"\r\n  [1] = \"<NULL>\"\r\n";
    // With 0 as the second argument the sub-key is left out altogether, and with 1 it follows with
    // its content indented.
    EXPECT_EQ(n.GetText(0, 0), "pack[0] \r\n" + dashes + "\r\n" + values);
    EXPECT_EQ(n.GetText(0, 1),
        "pack[0] \r\n" + dashes + "\r\n" + values + "  \"key\" pack \r\n  " + dashes + "\r\n    \"n\" = -5\r\n");

    // The buffer form: a size query, then the text, not zero-terminated.
    const int64_t len = n.GetText(nullptr, 0, 0, 1);
    std::string buf(static_cast<size_t>(len), '\0');
    EXPECT_EQ(n.GetText(buf.data(), len, 1, 1), len);
    EXPECT_EQ(buf.substr(0, 21), "pack[0] \r\n" + dashes.substr(0, 11)); // sorted: keys first
    EXPECT_NE(buf.find("\"key\" pack"), std::string::npos);
    EXPECT_LT(buf.find("\"key\" pack"), buf.find("\"big\""));
}

TEST_F(RegTreeStorage, TextDumpHidesSecrets)
{
    const uint8_t pass[] = {'h', 'u', 'n', 't', 'e', 'r', '2'};
    CRegNode n;
    n.Add(new CRegValue("SecurPassRec", pass, 7, 0));
    n.Add(new CRegValue("FWEBPASSWORD", "hunter2"));
    // The name is registered through the class and not on n, and a number under it is hidden as
    // well as bytes and text.
    CRegValue::AddSecretName("ServerToken");
    n.Add(new CRegValue("ServerToken", 123456));
    const std::string text = n.GetText(0, 0);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // Byte blocks are dumped in hex, so the search for the plain text above would miss a leak
    // there. These are the first two bytes in that form.
    EXPECT_EQ(text.find("68 75"), std::string::npos);
    EXPECT_EQ(text.find("123456"), std::string::npos);
    // The size stays visible. For a text it leaves out the closing zero, and for a number it is 4.
    EXPECT_NE(text.find("\"SecurPassRec\" = (secret, 7 bytes)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"FWEBPASSWORD\" = (secret, 7 bytes)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ServerToken\" = (secret, 4 bytes)\r\n"), std::string::npos) << text;
}

// The fuzz seeds are streams of this format made by an independent script (DES by OpenSSL);
// their first byte picks the key text.
TEST_F(RegTreeStorage, FuzzSeedsLoad)
{
    // Returns -100 for a file that cannot be opened, to keep it apart from the loader's own -1 and
    // -2. The int64_t cast gives both returns one type, which the lambda's deduced result needs.
    auto load = [](const char* file, CRegNode& n) {
        std::string path = HVK_TEST_SOURCE_DIR;
        path += "/fuzz/corpus/RegStreamLoad/";
        path += file;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return int64_t(-100);
        // Reading the key byte moves the file position on, so the record starts behind it and the
        // sizes checked below do not include it.
        const int key = std::fgetc(f);
        const int64_t r = n.TransferFile(0, f, key == 1 ? "fuzzkey1" : nullptr, key == 1 ? 8 : 0);
        std::fclose(f);
        return r;
    };
    CRegNode des;
    ASSERT_EQ(load("des-item", des), 60);
    EXPECT_EQ(des.Find("Secret")->GetBin(0)->bytes, (Bytes {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_STREQ(des.Find(nullptr)->GetStr(0), "default");
    CRegNode all;
    ASSERT_EQ(load("all-kinds", all), 133);
    EXPECT_EQ(all.FindPath("Play\\Speed", 0)->GetInt(0), 3);
    EXPECT_EQ(all.Find("Nums")->GetInt(2), -3);
    CRegNode bad;
    EXPECT_EQ(load("negative-count", bad), -1);
}
