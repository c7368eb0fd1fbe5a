/*
 * Checks the tree of CRegNode and CRegValue in memory, without storing it. A node holds a linked
 * list of values and a cursor, and a value can hold a further node, which is how levels arise. The
 * tests cover look-up by name and path, adding and removing, order, comparison and copying. Find
 * moves the cursor that RemoveCurrent then acts on, so the order of these calls matters, and owner
 * links decide who may take or delete a value.
 */
#include "RegNode.h"
#include "RegValue.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Walks the links in list order, so that a test can check order as well as content.
std::vector<std::string> Names(const CRegNode& n)
{
    std::vector<std::string> names;
    for (RegValueLink* l = n.GetFirst(); l; l = l->next)
        names.emplace_back(l->value->GetName());
    return names;
}

// root: Options (key) -> Play (key) -> Speed = 3
std::unique_ptr<CRegNode> ThreeLevels()
{
    // Built from the inside out: each value takes a copy of the node it is given, so "Speed" must
    // be in play before play goes into options.
    CRegNode play;
    play.Add(new CRegValue("Speed", 3));
    CRegNode options;
    options.Add(new CRegValue("Play", play));
    auto root = std::make_unique<CRegNode>();
    root->Add(new CRegValue("Options", options));
    return root;
}

} // namespace

TEST(RegTree, UnnamedValue)
{
    CRegNode n;
    n.Add(new CRegValue("", 7));
    ASSERT_EQ(n.GetCount(), 1);
    // An unnamed value reports a placeholder name but is found under null or an empty name. A
    // value built without arguments has no name at all.
    EXPECT_STREQ(n.GetFirst()->value->GetName(), "<UNNAMED_VALUE>");
    EXPECT_EQ(n.Find(nullptr), n.GetFirst()->value);
    EXPECT_EQ(n.Find(""), n.GetFirst()->value);
    CRegValue empty;
    EXPECT_EQ(empty.GetKind(), kRegKindEmpty);
    EXPECT_EQ(empty.GetName(), nullptr);
}

TEST(RegTree, CompareModeOfTheRootDecidesFind)
{
    auto root = ThreeLevels();
    CRegNode* options = root->Find("Options")->GetNode(0);
    EXPECT_EQ(root->Find("OPTIONS"), nullptr); // new trees compare exactly
    EXPECT_EQ(options->Find("play"), nullptr);
    options->SetCompareMode(0); // sets the root's mode, from anywhere in the tree
    EXPECT_EQ(root->GetCompareMode(), 0u);
    ASSERT_NE(root->Find("OPTIONS"), nullptr);
    EXPECT_STREQ(options->Find("play")->GetName(), "Play");
}

TEST(RegTree, AddReplacesAndMovesToTheEnd)
{
    CRegNode n;
    n.Add(new CRegValue("a", 1));
    n.Add(new CRegValue("b", 2));
    // The old "a" is dropped and the new one is appended, so the order changes to b, a. The cursor
    // ends on the new link.
    n.Add(new CRegValue("a", 3));
    EXPECT_EQ(Names(n), (std::vector<std::string> {"b", "a"}));
    EXPECT_EQ(n.GetCount(), 2);
    EXPECT_EQ(n.Find("a")->GetInt(0), 3);
    EXPECT_EQ(n.GetCursor(), n.GetLast());

    // A value that already belongs to a node is refused.
    CRegNode other;
    // Were this accepted, two nodes would own one value. The refusal leaves both the value and its
    // first owner as they were.
    EXPECT_FALSE(other.Add(n.Find("b")));
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_EQ(n.Find("b")->GetOwner(), &n);
}

TEST(RegTree, RemoveAndCursor)
{
    CRegNode n;
    for (const char* name : {"a", "b", "c"})
        n.Add(new CRegValue(name, 1));
    RegValueLink* cursor = n.GetCursor();
    n.Remove("missing", 1);
    EXPECT_EQ(n.GetCursor(), cursor);
    EXPECT_EQ(n.GetCount(), 3);

    // Find is called for its side effect: it puts the cursor on the link that RemoveCurrent takes
    // out.
    n.Find("c");
    n.RemoveCurrent(1); // the last link: no cursor after it
    EXPECT_EQ(n.GetCursor(), nullptr);
    EXPECT_STREQ(n.GetLast()->value->GetName(), "b");

    n.Find("a");
    // The pointer is fetched first, because RemoveCurrent moves the cursor on to the following
    // link. With 0 the value is not deleted, so the unique_ptr below has to take it over.
    CRegValue* a = n.GetCursor()->value;
    n.RemoveCurrent(0); // the first link: detached for the caller
    std::unique_ptr<CRegValue> kept(a);
    EXPECT_EQ(kept->GetOwner(), nullptr);
    EXPECT_STREQ(n.GetFirst()->value->GetName(), "b");
    EXPECT_EQ(n.GetFirst()->prev, nullptr);
    EXPECT_EQ(n.GetCursor(), n.GetFirst());
    EXPECT_EQ(n.GetCount(), 1);
}

TEST(RegTree, FindPath)
{
    auto root = ThreeLevels();
    struct Case {
        const char* path;
        int nearest;
        const char* found; // name, or null
    };
    // With nearest set, a path that breaks off gives the deepest value reached:
    // "Options\\Nope\\Speed" stops at "Options". If not even the first part matches, the result is
    // null.
    const Case cases[] = {
        {"Options\\Play\\Speed", 0, "Speed"},
        {"Options\\Play\\Missing", 0, nullptr},
        {"Options\\Play\\Missing", 1, "Play"},
        {"Options\\Nope\\Speed", 1, "Options"},
        {"Missing\\Play", 1, nullptr},
        {"Options", 0, "Options"},
        {"", 1, nullptr},
    };
    for (const auto& c : cases) {
        CRegValue* v = root->FindPath(c.path, c.nearest);
        if (!c.found)
            EXPECT_EQ(v, nullptr) << c.path;
        else
            EXPECT_STREQ(v ? v->GetName() : "(null)", c.found) << c.path;
    }
}

TEST(RegTree, EqualsIsOrderAndTextSensitive)
{
    CRegNode a, b;
    a.Add(new CRegValue("x", 1));
    a.Add(new CRegValue("y", 2));
    b.Add(new CRegValue("y", 2));
    b.Add(new CRegValue("x", 1));
    EXPECT_EQ(CRegNode::Equals(&a, &b, 1), 0);
    CRegNode c(a);
    EXPECT_EQ(CRegNode::Equals(&a, &c, 1), 1);

    // The mode governs the names alone. With 0, s1 equals s3, whose name differs in case, but not
    // s2, whose text differs in case too.
    CRegValue s1("Name", "Text"), s2("NAME", "text"), s3("NAME", "Text");
    EXPECT_EQ(CRegValue::Equals(&s1, &s2, 0), 0); // texts always exact
    EXPECT_EQ(CRegValue::Equals(&s1, &s3, 0), 1); // names by mode
    EXPECT_EQ(CRegValue::Equals(&s1, &s3, 1), 0);
    CRegValue absent("n", static_cast<const char*>(nullptr)), emptyText("n", "");
    EXPECT_EQ(CRegValue::Equals(&absent, &emptyText, 1), 1); // stored alike
    EXPECT_EQ(CRegValue::Equals(nullptr, nullptr, 1), 1);
    EXPECT_EQ(CRegValue::Equals(&s1, nullptr, 1), 0);
}

TEST(RegTree, SortPutsKeysFirstThenBytes)
{
    CRegNode sub;
    sub.Add(new CRegValue("q", 1));
    sub.Add(new CRegValue("P", 1));
    CRegNode n;
    n.Add(new CRegValue("b", 1));
    n.Add(new CRegValue("a", 1));
    n.Add(new CRegValue("z", sub));
    n.Add(new CRegValue("B", 1));
    // Keys come first, then names by byte value, so "B" (0x42) stands before "a" (0x61). The
    // sub-node is sorted as well.
    n.Sort();
    EXPECT_EQ(Names(n), (std::vector<std::string> {"z", "B", "a", "b"}));
    EXPECT_EQ(Names(*n.Find("z")->GetNode(0)), (std::vector<std::string> {"P", "q"}));
}

TEST(RegTree, GetPath)
{
    auto root = ThreeLevels();
    CRegValue* speed = root->FindPath("Options\\Play\\Speed", 0);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetPath(1), "Options\\Play\\Speed");
    EXPECT_EQ(speed->GetPath(0), "Options\\Play");
    EXPECT_EQ(root->Find("Options")->GetPath(0), "");

    // "Options\\Play\\Speed" is 7 + 1 + 4 + 1 + 5 = 18 characters. The closing zero needs one
    // more, so a buffer of 18 is left untouched and 19 is enough. Both calls return 18, so a
    // caller must compare the result with its buffer size.
    const int len = 18;
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CRegValue::GetPath(speed, buf, len, 1), len); // exactly as long: nothing written
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(CRegValue::GetPath(speed, buf, len + 1, 1), len);
    EXPECT_STREQ(buf, "Options\\Play\\Speed");
    EXPECT_EQ(CRegValue::GetPath(nullptr, buf, 32, 1), -3);
}

TEST(RegTree, CopyIsIndependent)
{
    auto root = ThreeLevels();
    CRegValue* options = root->Find("Options");
    CRegValue copy(*options);
    EXPECT_EQ(CRegValue::Equals(options, &copy, 1), 1);
    EXPECT_EQ(copy.GetNode(0)->GetOwner(), &copy);
    // Replaces "Speed" deep inside the copy. The original still reads 3, so the copy shares no
    // node with it.
    copy.GetNode(0)->Find("Play")->GetNode(0)->Add(new CRegValue("Speed", 9));
    EXPECT_EQ(root->FindPath("Options\\Play\\Speed", 0)->GetInt(0), 3);

    // Copying a value from inside its own tree works on a copy of the source.
    CRegValue* play = options->GetNode(0)->Find("Play");
    // play lies within the tree that this call replaces, so the pointer is not used afterwards.
    options->Copy(*play);
    EXPECT_STREQ(options->GetName(), "Play");
    EXPECT_EQ(options->GetNode(0)->Find("Speed")->GetInt(0), 3);

    CRegValue renamed("Other", copy);
    EXPECT_STREQ(renamed.GetName(), "Other");
}

TEST(RegTree, ConstructorsCopyTheirData)
{
    const int32_t nums[] = {1, 2, 3};
    const char* texts[] = {"a", nullptr};
    const uint8_t b1[] = {1, 2}, b2[] = {3};
    const uint8_t* blocks[] = {b1, b2};
    const int32_t counts[] = {2, 1};
    // For b the 1 selects the enciphered kind and the 2 is the number of blocks, with their
    // lengths in counts. For one the 2 is the length in bytes and the 0 selects the plain kind.
    CRegValue n("n", nums, 3), s("s", texts, 2), b("b", blocks, counts, 1, 2), one("o", b1, 2, 0);
    EXPECT_EQ(n.GetCount(), 3);
    EXPECT_EQ(n.GetInt(2), 3);
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_STREQ(s.GetStr(0), "a");
    // A null entry in a list stays null and does not become an empty text.
    EXPECT_EQ(s.GetStr(1), nullptr);
    EXPECT_EQ(b.GetKind(), kRegKindBinx);
    EXPECT_EQ(b.GetBin(1)->bytes, std::vector<uint8_t> {3});
    EXPECT_EQ(one.GetKind(), kRegKindBin);

    CRegNode sub;
    sub.SetCipherMode(1, 0);
    CRegNode top;
    top.Add(new CRegValue("k", sub));
    top.SetCipherMode(1, 1);
    EXPECT_EQ(top.Find("k")->GetNode(0)->GetCipherMode(), 1u);
}
