// Docket definitions (XML forms, slots, defaults, normalising, histories) and docket values
// (stored text form, parser, dates).
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "HvkTestFile.h"
#include "MessError.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

using hvktest::Cdata;

namespace {

// The attributes go on the root because the docket's kind (DT) and format (VJ) are read from
// there.
std::string Doc(const std::string& rootAttrs, const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root " + rootAttrs + ">" + inner + "</Root>";
}

std::string Field(const std::string& attrs, const std::string& inner = {})
{
    return "<FN " + attrs + ">" + inner + "</FN>";
}

// Leaves out DL, which may be missing and then reads as 0. SH may not: the row without it in
// MissingRequiredAttributes fails.
constexpr const char* kFlags = "UF=\"1\" RF=\"0\" IF=\"1\" SH=\"0\" TF=\"0\"";

TEST(HvkDock, ReadsDefinitionElement)
{
    const std::string text = Doc("DT=\"1\" VJ=\"2\"",
        "<NN NU=\"0\">" + Cdata("NT", "Remarks") + Cdata("ND", "none") + "</NN><VQ>" + Cdata("OF", "Officer")
            + "</VQ><FL>" + Field(kFlags, "<TL>plain text</TL>" + Cdata("DF", "d"))
            + Field("UF=\"0\" RF=\"1\" IF=\"0\" SH=\"1\" DL=\"3\" TF=\"257\"",
                Cdata("TL", "List") + "<XL><XN>" + Cdata("XV", "a") + "</XN><Other>" + Cdata("XV", "b")
                    + "</Other></XL>")
            + "</FL>");
    CHvkDock d;
    COneErrInfo err;
    ASSERT_TRUE(d.FromXmlText(text.data(), text.size(), &err)) << err.GetText();
    EXPECT_EQ(d.m_nKind, 1);
    EXPECT_EQ(d.m_nFormat, 2);
    EXPECT_EQ(d.m_notes.nUse, 1) << "a present NN sets the flag whatever NU says";
    EXPECT_EQ(d.m_notes.strTitle, "Remarks");
    EXPECT_EQ(d.m_locked.strFirst, "Officer");
    EXPECT_EQ(d.m_locked.strSecond, "");
    ASSERT_EQ(d.m_fields.size(), 2u);
    EXPECT_EQ(d.m_fields[0].strName, "") << "plain character data is not a text value";
    EXPECT_EQ(d.m_fields[0].strDefault, "d");
    EXPECT_EQ(d.m_fields[0].nDirLvl, 0);
    // The index comes from the field's place in the list, as the text holds none.
    EXPECT_EQ(d.m_fields[1].nIndex, 1);
    EXPECT_EQ(d.m_fields[1].nDirLvl, 3);
    // CHvkDock keeps a type it does not know as it stands; turning such a type into 0 is left to
    // CHvkDockDef::Normalize().
    EXPECT_EQ(d.m_fields[1].nType, 257);
    // The second entry sits in an element called Other, so any child of XL counts and not just XN.
    EXPECT_EQ(d.m_fields[1].arrFixed, (std::vector<std::string> {"a", "b"}));
}

TEST(HvkDock, MissingRequiredAttributes)
{
    struct Row {
        std::string text;
        bool viaText; // FromXmlText requires VJ
        bool ok;
    } rows[] = {
        {Doc("DT=\"0\"", ""), true, false},
        {Doc("VJ=\"2\"", ""), true, false},
        {Doc("DT=\"0\" VJ=\"2\"", "<FL>" + Field("UF=\"1\" RF=\"0\" IF=\"0\" TF=\"0\"") + "</FL>"), true, false},
        {Doc("DT=\"0\" VJ=\"2\"", "<FL>" + Field(kFlags) + "</FL>"), true, true},
        {"<Root DT=", true, false},
    };
    for (const Row& r : rows) {
        CHvkDock d;
        COneErrInfo err;
        EXPECT_EQ(d.FromXmlText(r.text.data(), r.text.size(), &err), r.ok) << r.text;
        if (!r.ok) {
            // The same code reports a missing attribute and a text that is not XML.
            EXPECT_EQ(err.GetCode(), 9u) << r.text;
        }
    }
    // The definition of the settings takes a text without VJ.
    CHvkDockDef def;
    CMessError merr;
    const std::string noVj = Doc("DT=\"0\"", "");
    EXPECT_TRUE(def.FromXml(noVj.c_str(), false, &merr)) << merr.GetInfoText();
}

TEST(HvkDock, WritesFieldsUpToTheLastUsed)
{
    CHvkDock d;
    d.m_fields.resize(4);
    // Field 1 is the last one used, so fields 0 and 1 are written and the two behind it are
    // dropped. Field 0 stays although unused, because the index of a field is its place in the
    // list.
    d.m_fields[1].bUse = 1;
    XMLBase xml;
    xml.Create("Root");
    COneErrInfo err;
    ASSERT_TRUE(d.WriteXml(0, xml, xml.GetRoot(), &err));
    std::string text = xml.SaveToText(false);
    EXPECT_NE(text.find("VJ=\"2\""), std::string::npos) << "format 0 is written as 2";
    size_t fn = 0, at = 0;
    // The step past each hit is needed, or the search would find the same field forever.
    while ((at = text.find("<FN ", at)) != std::string::npos)
        ++fn, ++at;
    EXPECT_EQ(fn, 2u);

    // A docket with fields of which none is used still gets its FL element, only empty; one
    // without fields gets no FL at all.
    for (bool anyField : {false, true}) {
        CHvkDock e;
        if (anyField)
            e.m_fields.resize(3);
        XMLBase x;
        x.Create("Root");
        ASSERT_TRUE(e.WriteXml(2, x, x.GetRoot(), &err));
        std::string t = x.SaveToText(false);
        EXPECT_EQ(t.find("<FL") != std::string::npos, anyField) << t;
        EXPECT_EQ(t.find("<FN"), std::string::npos) << t;
    }
}

TEST(HvkDock, BothTextFormsReadAlike)
{
    CHvkDockDef def;
    // All letters used here exist in windows-1252, so the ANSI form loses nothing and both texts
    // can give equal fields.
    def.m_slots[1].strName = "Richter Müßig";
    def.m_slots[1].arrFixed = {"Café", ""};
    def.m_slots[1].nType = 1;
    CHvkDock d;
    def.ToDock(&d);
    std::string t1, t2;
    COneErrInfo err;
    // Format 1 is the windows-1252 text and format 2 the UTF-8 one; reading takes the format back
    // from the text.
    ASSERT_TRUE(d.ToXmlText(1, t1, &err));
    ASSERT_TRUE(d.ToXmlText(2, t2, &err));
    EXPECT_NE(t1.find("windows-1252"), std::string::npos);
    EXPECT_NE(t1.find("\xFC"), std::string::npos) << "ü as one windows-1252 byte";
    EXPECT_NE(t2.find("utf-8"), std::string::npos);
    CHvkDock r1, r2;
    ASSERT_TRUE(r1.FromXmlText(t1.data(), t1.size(), &err)) << err.GetText();
    ASSERT_TRUE(r2.FromXmlText(t2.data(), t2.size(), &err)) << err.GetText();
    EXPECT_EQ(r1.m_fields, r2.m_fields);
    EXPECT_EQ(r1.m_fields[1].strName, "Richter Müßig");
    EXPECT_EQ(r1.m_nFormat, 1);
    EXPECT_EQ(r2.m_nFormat, 2);
    // NU is written as the record holds it: 0 after the slots' conversion.
    EXPECT_NE(t2.find("NU=\"0\""), std::string::npos);
}

TEST(HvkDock, AssignAndTemplate)
{
    CHvkDock src;
    src.m_nKind = 1;
    src.m_nFormat = 1;
    src.m_notes = {1, "T", "D"};
    src.m_fields.resize(3);
    for (auto& f : src.m_fields)
        f.nIndex = 9;
    CHvkDock a;
    a.Assign(src);
    // Assign() clears the use flag of the notes, while SetFromTemplate() keeps it; that is the
    // difference to mind when choosing between them.
    EXPECT_EQ(a.m_notes.nUse, 0);
    EXPECT_EQ(a.m_nFormat, 2);
    EXPECT_EQ(a.m_notes.strTitle, "T");
    CHvkDock t;
    t.SetFromTemplate(src);
    EXPECT_EQ(t.m_notes.nUse, 1);
    EXPECT_EQ(t.m_fields[2].nIndex, 2);
}

TEST(HvkDockDef, DefaultsPerKind)
{
    // 7 is not a known kind: it gets no used slots and generic names, but the same titles for the
    // locked value and the notes as the others.
    CHvkDockDef d0(0), d1(1), d7(7);
    EXPECT_EQ(d0.m_nCount, 6);
    EXPECT_EQ(d0.m_slots[0].strName, "Docket No.");
    EXPECT_TRUE(d0.m_slots[0].nIncl && d0.m_slots[0].nHist);
    EXPECT_TRUE(d0.m_slots[1].nHist && d0.m_slots[2].nHist && d0.m_slots[4].nHist);
    EXPECT_FALSE(d0.m_slots[3].nHist);
    // Slots without a name of their own are called after their place counted from 1, so index 6 is
    // "Field 7".
    EXPECT_EQ(d0.m_slots[6].strName, "Field 7");
    EXPECT_EQ(d1.m_nCount, 5);
    EXPECT_EQ(d1.m_slots[2].strName, "Subject Name");
    EXPECT_EQ(d1.m_slots[4].nType, 3);
    EXPECT_FALSE(d1.m_slots[5].nUse);
    EXPECT_EQ(d7.m_nCount, 0);
    EXPECT_EQ(d7.m_slots[0].strName, "Field 1");
    for (const CHvkDockDef* d : {&d0, &d1, &d7}) {
        EXPECT_EQ(d->m_locked.str1, "Officer");
        EXPECT_EQ(d->m_notes.str1, "Notes");
        EXPECT_EQ(d->m_notes.nId, 1);
    }
}

TEST(HvkDockDef, NormalizeNamesAndTypes)
{
    // A type holds only with what it needs: type 1 a list with at least one entry that is not
    // empty, type 2 a template. Otherwise, and for an unknown type such as 9, it falls back to 0.
    // Lists and templates that the final type has no use for are dropped.
    struct Row {
        const char* name;
        int type;
        std::vector<std::string> fixed;
        const char* tmpl;
        // Blanks come off the ends first and colons after that. " Judge:: " thus becomes "Judge",
        // while "Judge: :" loses its last colon and keeps the blank in front of it.
        const char* expectName;
        int expectType;
        size_t expectFixed;
        bool expectTemplate;
    } rows[] = {
        {" Judge:: ", 0, {"x"}, "t", "Judge", 0, 0, false},
        {"Judge: :", 0, {}, "", "Judge: ", 0, 0, false},
        {"L", 1, {"", ""}, "t", "L", 0, 0, false},
        {"L", 1, {"", "a"}, "t", "L", 1, 1, false},
        {"T", 2, {"a"}, "mask", "T", 2, 0, true},
        {"T", 2, {"a"}, "", "T", 0, 0, false},
        {"D", 3, {"a"}, "t", "D", 3, 0, false},
        {"X", 9, {"a"}, "t", "X", 0, 0, false},
    };
    for (const Row& r : rows) {
        CHvkDockDef d;
        d.m_slots[0].strName = r.name;
        d.m_slots[0].nType = r.type;
        d.m_slots[0].arrFixed = r.fixed;
        d.m_slots[0].strTemplate = r.tmpl;
        d.m_slots[0].nHist = 1;
        d.m_slots[0].strDefault = "def";
        d.Normalize();
        const CHvkDockSlot& s = d.m_slots[0];
        EXPECT_EQ(s.strName, r.expectName) << r.name;
        EXPECT_EQ(s.nType, r.expectType) << r.name << r.type;
        EXPECT_EQ(s.arrFixed.size(), r.expectFixed) << r.name << r.type;
        EXPECT_EQ(!s.strTemplate.empty(), r.expectTemplate) << r.name << r.type;
        // Spells out that the history stays when the final type is 0 or 2 and is cleared for lists
        // and dates.
        EXPECT_EQ(s.nHist != 0, r.type == 0 || r.type == 2 || r.type == 9 || (r.type == 1 && r.expectType == 0));
        // Only a date loses its default text.
        EXPECT_EQ(s.strDefault.empty(), r.type == 3);
    }
}

TEST(HvkDockDef, FromXmlCases)
{
    CMessError err;
    CHvkDockDef d(0);
    d.m_bChanged = 0;
    // An empty text is no error: it gives the defaults of the kind, and the definition then counts
    // as changed.
    ASSERT_TRUE(d.FromXml("", false, &err));
    EXPECT_EQ(d.m_nCount, 6);
    EXPECT_EQ(d.m_bChanged, 1);

    const std::string caseDef = Doc("DT=\"1\" VJ=\"2\"", "");
    CHvkDockDef e(0);
    // With true the kind of the text must be the definition's own. This one is kind 1 read into
    // kind 0, which gives code 13; with false the text's kind is taken over.
    EXPECT_FALSE(e.FromXml(caseDef.c_str(), true, &err));
    EXPECT_EQ(err.GetCode(), 13u);
    EXPECT_EQ(e.m_nCount, 0) << "left in the reset state";
    EXPECT_EQ(e.m_locked.str1, "");

    CMessError err2;
    EXPECT_FALSE(e.FromXml("<Root", false, &err2));
    EXPECT_EQ(err2.GetCode(), 9u);

    // Twelve fields: the first ten fill the slots; an empty name keeps the default.
    std::string fields;
    // Field 3 gets no name, which shows that its slot falls back to the default one.
    for (int i = 0; i < 12; ++i)
        fields += Field(kFlags, i == 3 ? "" : Cdata("TL", "F" + std::to_string(i)));
    const std::string many = Doc("DT=\"0\" VJ=\"2\"", "<FL>" + fields + "</FL>");
    CMessError err3;
    ASSERT_TRUE(e.FromXml(many.c_str(), true, &err3)) << err3.GetInfoText();
    // Fields ten and eleven have no slot and are dropped without an error.
    EXPECT_EQ(e.m_nCount, 10);
    EXPECT_EQ(e.m_slots[9].strName, "F9");
    EXPECT_EQ(e.m_slots[3].strName, "Plaintiff");
    EXPECT_EQ(e.m_locked.str1, "") << "names come from the text";
}

TEST(HvkDockDef, SlotsThroughDockAndBack)
{
    CHvkDockDef d(1);
    // Slots 5 and 6 stay unused. The count reaches to the last used slot, so it becomes 8, not 6.
    d.m_slots[7].nUse = 1;
    d.m_slots[7].strName = "Court room";
    d.m_slots[7].nDirLvl = 2;
    d.m_notes.str2 = "n/a";
    d.m_locked.str2 = "Subject Name";
    std::string xml;
    CMessError err;
    ASSERT_TRUE(d.ToXml(&xml, &err));
    // Starts as the other kind, so kind 1 and its names can only have come from the text.
    CHvkDockDef r(0);
    ASSERT_TRUE(r.FromXml(xml.c_str(), false, &err)) << err.GetInfoText();
    EXPECT_EQ(r.m_nKind, 1);
    EXPECT_EQ(r.m_nCount, 8);
    for (int i = 0; i < kHvkDockSlots; ++i) {
        EXPECT_EQ(r.m_slots[i].strName, d.m_slots[i].strName) << i;
        EXPECT_EQ(r.m_slots[i].nUse, d.m_slots[i].nUse) << i;
        EXPECT_EQ(r.m_slots[i].nType, d.m_slots[i].nType) << i;
    }
    EXPECT_EQ(r.m_notes.str2, "n/a");
    EXPECT_EQ(r.m_locked.str2, "Subject Name");
    // A null target is accepted and counts as success.
    EXPECT_TRUE(d.ToXml(nullptr, &err));
}

TEST(HvkDockDef, FieldsExchange)
{
    CHvkDockDef d(0);
    CHvkDockFldPrm items[10];
    CStrPair notes, locked;
    // With true the slots not in use come back without a name; with false, as below, they keep
    // "Field 9" and the like. The return value is the count either way.
    EXPECT_EQ(d.GetFields(items, &notes, &locked, true), 6);
    EXPECT_EQ(items[5].nSlot, 5);
    EXPECT_EQ(items[6].strName, "");
    EXPECT_EQ(d.GetFields(items, nullptr, nullptr, false), 6);
    EXPECT_EQ(items[8].strName, "Field 9");

    CHvkDockFldPrm in[11];
    in[2].nUse = 1;
    in[2].strName = "Clerk:";
    CHvkDockDef e(0);
    e.m_bChanged = 0;
    // There are only ten slots, and a longer array is refused as a whole instead of being cut to
    // the first ten.
    e.SetFields(in, 11, nullptr, nullptr);
    EXPECT_EQ(e.m_nCount, 6) << "eleven items change nothing";
    EXPECT_EQ(e.m_bChanged, 0);
    // An empty title keeps the present one, while the second string is taken over.
    CStrPair n {"", "start"};
    e.SetFields(in, 3, &n, nullptr);
    // Only item 2 is in use, so the count drops from 6 to 3. Its name loses the colon, and the
    // items without a name leave the slots' names alone.
    EXPECT_EQ(e.m_nCount, 3);
    EXPECT_EQ(e.m_slots[2].strName, "Clerk");
    EXPECT_EQ(e.m_slots[0].strName, "Docket No.");
    EXPECT_EQ(e.m_notes.str1, "Notes");
    EXPECT_EQ(e.m_notes.str2, "start");
    EXPECT_EQ(e.m_bChanged, 1);

    CHvkDockFldPrm a, b;
    // Flags compare by being zero or not, so 1 and 7 are equal.
    a.nUse = 1, b.nUse = 7;
    EXPECT_TRUE(a.Equals(b));
    b.arrFixed = {"x"};
    EXPECT_FALSE(a.Equals(b));
}

TEST(HvkDockDef, ValuesFromDefinition)
{
    CHvkDockDef d(1);
    d.m_slots[0].strDefault = "C-";
    d.m_notes.str2 = "remarks";
    CHvkDockVal v(0);
    // The last slot's old text must go, because FillValues() replaces all values and does not
    // merely add to them.
    v.m_str[9] = "old";
    d.FillValues(&v);
    EXPECT_EQ(v.m_nKind, 1);
    EXPECT_EQ(v.m_str[0], "C-");
    EXPECT_EQ(v.m_str[9], "");
    // The default text of the notes goes behind the ten slots, at index 10.
    EXPECT_EQ(v.m_str[10], "remarks");
    HvkSysTime today {};
    // Slot 4 of kind 1 is a date and is filled in by itself. Checking only that it parses keeps
    // the test independent of the day it runs on.
    EXPECT_TRUE(CHvkDockVal::ParseDate(v.m_str[4], &today)) << v.m_str[4];

    v.m_str[8] = "extra";
    // A value in an unused slot puts that slot to use: index 8 makes the count 9.
    d.UseFieldsWithValues(&v);
    EXPECT_EQ(d.m_nCount, 9);
    EXPECT_EQ(d.m_slots[8].nType, 0);
}

TEST(HvkDockDef, DumpText)
{
    CHvkDockDef d(0);
    d.m_slots[1].nType = 1;
    d.m_slots[1].arrFixed = {"A", "B"};
    d.m_slots[0].strDefault = "7";
    std::string s;
    d.Dump(&s);
    EXPECT_EQ(s.substr(0, s.find("\r\n") + 2), "cnt=6,type=docket\r\n");
    EXPECT_NE(s.find("1:[Docket No.] T:text, use, incl, hist, def=[7]\r\n"), std::string::npos) << s;
    // The dump counts slots from 1, so index 1 shows as 2. It prints them as they stand: the list
    // still shows its history flag, which Normalize() would have cleared.
    EXPECT_NE(s.find("2:[Judge] T:list, use, hist, fix(cnt=2)[A][B]\r\n"), std::string::npos) << s;
}

// Keeps the lists in memory and open to the test, which can plant entries and look at what the
// definition did with them.
class FakeStore : public IHvkDockHistStore {
public:
    std::map<std::string, std::vector<std::string>> lists;
    int GetOptStrList(const char* name, std::vector<std::string>* pList, int) override
    {
        auto it = lists.find(name);
        // An unknown name gives 0 and leaves the caller's list as it was, so the caller cannot
        // rely on its being emptied.
        if (it == lists.end())
            return 0;
        // The list may be null when only the count is wanted.
        if (pList)
            *pList = it->second;
        return int(it->second.size());
    }
    void AddOptStrMru(const char* name, const std::string& text, int most, bool, bool) override
    {
        auto& l = lists[name];
        // The new text goes first, even when empty; older copies of it and empty entries are
        // dropped and the rest keep their order. Adding "B" to "A", "", "B" gives "B", "A", and a
        // limit of 1 would leave "B".
        std::vector<std::string> out {text};
        for (auto& e : l)
            if (e != text && !e.empty())
                out.push_back(e);
        if (int(out.size()) > most)
            out.resize(size_t(most));
        l = out;
    }
    void DeleteOpt(const char* name, bool) override { lists.erase(name); }
};

TEST(HvkDockDef, Histories)
{
    FakeStore store;
    // Slot 3 keeps no history, so saving must remove the list still stored under its name.
    store.lists["DocketHist03"] = {"stale"};
    CHvkDockDef d(0); // slots 0, 1, 2 and 4 keep history
    CHvkDockVal v;
    v.m_str[0] = "A-1";
    d.SaveHistory(&v, &store);
    EXPECT_EQ(store.lists["DocketHist00"], (std::vector<std::string> {"A-1"}));
    EXPECT_EQ(store.lists["DocketHist01"], (std::vector<std::string> {""})) << "an empty value is kept first";
    EXPECT_EQ(store.lists.count("DocketHist03"), 0u);
    // The stored list is now "", "", "Hon. B". Loading keeps the leading empty entry, the value
    // used last, and drops the second.
    store.lists["DocketHist01"].push_back("");
    store.lists["DocketHist01"].push_back("Hon. B");

    CHvkDockFldPrm items[10];
    int n = d.GetFields(items, nullptr, nullptr, false);
    std::vector<std::string> lists[10];
    // Slot 5 keeps no history, so what was in its list has to be cleared.
    lists[5] = {"junk"};
    CHvkDockDef::LoadHistory(items, n, lists, &store);
    EXPECT_EQ(lists[1], (std::vector<std::string> {"", "Hon. B"})) << "first entry kept, later empty ones skipped";
    EXPECT_TRUE(lists[5].empty());

    d.m_slots[0].nHist = 0;
    // Goes by the flags as they are now: the list of slot 0 is deleted and that of slot 1 stays.
    d.ClearUnusedHistory(&store);
    EXPECT_EQ(store.lists.count("DocketHist00"), 0u);
    EXPECT_EQ(store.lists.count("DocketHist01"), 1u);
}

TEST(HvkDockVal, StoredTextRoundTrip)
{
    CHvkDockVal v(0);
    v.m_str[0] = "123";
    v.m_str[10] = "short remark";
    // Without a definition the labels are the default names of the kind, and only values that are
    // not empty get a line.
    const std::string text = v.FormatText(nullptr, false);
    EXPECT_EQ(text, "Docket No.: 123\r\nNotes: short remark\r\n");
    // Starts as kind 1, so the 0 checked below comes from the argument of ParseText().
    CHvkDockVal r(1);
    r.ParseText(text, 0);
    EXPECT_EQ(r.m_nKind, 0);
    for (int i = 0; i < kHvkDockValues; ++i)
        EXPECT_EQ(r.m_str[i], v.m_str[i]) << i;
}

TEST(HvkDockVal, ParserCases)
{
    // Labels may come in any order, and the last line needs no break. "Plaintiff Attorney" starts
    // with the whole of another label, so the longer one must win: X goes to 2 and Y to 3.
    struct Row {
        std::string text;
        int kind;
        std::map<int, std::string> expect;
    } rows[] = {
        {"Judge: A\r\nDocket No.: 7", 0, {{0, "7"}, {1, "A"}}},
        {"Case No.: 9\r\nComment: see file", 1, {{0, "9"}, {10, "see file"}}},
        {"Plaintiff Attorney: X\r\nPlaintiff: Y\r\n", 0, {{2, "X"}, {3, "Y"}}},
        {"no labels here", 0, {}},
        {"Notes:", 0, {}},
    };
    for (const Row& r : rows) {
        CHvkDockVal v;
        // Must be gone even when the text holds no label at all; a parse replaces the old values.
        v.m_str[5] = "stale";
        v.ParseText(r.text, r.kind);
        // Goes through all values, so that a text landing in a wrong slot is found and not just
        // one that is missing.
        for (int i = 0; i < kHvkDockValues; ++i) {
            auto it = r.expect.find(i);
            EXPECT_EQ(v.m_str[i], it == r.expect.end() ? "" : it->second) << r.text << " value " << i;
        }
    }
}

TEST(HvkDockVal, DisplayFormWithDefinition)
{
    CHvkDockDef def(1);
    CHvkDockVal v(1);
    v.m_str[4] = "12/31/2015*";
    // Ten slots and the notes, hence 11.
    int valStart[11], lineStart[11];
    std::string shown = v.FormatText(&def, false, '\t', valStart, lineStart);
    // Used fields are listed even when empty; the date shows in the user's form.
    EXPECT_EQ(shown.find("\tCase No.: \r\n"), 0u) << shown;
    // Positions count the leading tab: the value starts at 11, behind the tab and the ten
    // characters of "Case No.: ", and the line itself at 1.
    EXPECT_EQ(valStart[0], int(std::string("\tCase No.: ").size()));
    EXPECT_EQ(lineStart[0], 1);
    // A slot that is not shown gets -1 rather than 0, which would be a real position.
    EXPECT_EQ(valStart[5], -1);
    HvkSysTime t {};
    t.wYear = 2015, t.wMonth = 12, t.wDay = 31;
    EXPECT_NE(shown.find("Incident Date: " + CHvkDockVal::FormatLocalDate(&t) + "\r\n"), std::string::npos) << shown;
    // With true, fields without a value are left out.
    std::string filled = v.FormatText(&def, true);
    EXPECT_EQ(filled.find("Case No."), std::string::npos);
    EXPECT_EQ(v.m_str[4], "12/31/2015*") << "stored form unchanged";
}

TEST(HvkDockVal, Dates)
{
    // A stored date needs its closing asterisk; without it the text is no date. The day must exist
    // in the calendar: 2/29 holds for 2024 and 2000 but not for 1900, which divides by 100 and not
    // by 400. Year 0 is refused.
    struct Row {
        const char* text;
        bool ok;
        uint16_t y, m, d;
    } rows[] = {
        {"12/31/2015*", true, 2015, 12, 31},
        {" 3/7/2014* ", true, 2014, 3, 7},
        {"12/31/2015", false, 0, 0, 0},
        {"0/7/2014*", false, 0, 0, 0},
        {"garbage*", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"3/7/2024*", true, 2024, 3, 7},
        {"12/31/2023*", true, 2023, 12, 31},
        {"3/7/2024", false, 0, 0, 0},
        {"0/0/0*", false, 0, 0, 0},
        {"3/7/0*", false, 0, 0, 0},
        {"13/40/2024*", false, 0, 0, 0},
        {"2/30/2023*", false, 0, 0, 0},
        {"4/31/2024*", false, 0, 0, 0},
        {"2/29/2024*", true, 2024, 2, 29},
        {"2/29/2023*", false, 0, 0, 0},
        {"2/29/1900*", false, 0, 0, 0},
        {"2/29/2000*", true, 2000, 2, 29},
    };
    for (const Row& r : rows) {
        HvkSysTime t {};
        t.wHour = 5;
        t.wSecond = 9;
        EXPECT_EQ(CHvkDockVal::ParseDate(r.text, &t), r.ok) << r.text;
        // The hour is cleared even when the text is refused, so a caller must not expect its time
        // unchanged after a failure.
        EXPECT_EQ(t.wHour, 0);
        EXPECT_EQ(t.wSecond, 9) << "seconds are not cleared";
        if (r.ok) {
            EXPECT_EQ(CHvkDockVal::FormatDate(&t),
                std::to_string(r.m) + "/" + std::to_string(r.d) + "/" + std::to_string(r.y) + "*");
        }
    }
    CHvkDockVal v;
    HvkSysTime t {};
    t.wYear = 2015, t.wMonth = 12, t.wDay = 31;
    v.SetDate(2, &t);
    EXPECT_EQ(v.m_str[2], "12/31/2015*");
    // Index 10 is the notes and takes no date: setting one changes nothing, and GetDate() fails
    // for it.
    v.SetDate(10, &t);
    EXPECT_EQ(v.m_str[10], "");
    EXPECT_EQ(v.GetDateText(2), CHvkDockVal::FormatLocalDate(&t));
    EXPECT_TRUE(v.GetDate(2, &t));
    EXPECT_FALSE(v.GetDate(10, &t));
    // The stored form with its asterisk, whereas GetDateText() gives the form for display.
    EXPECT_EQ(v.GetFieldText(2, 0), "12/31/2015*");
    EXPECT_TRUE(v.IsEmpty(10));
    v.SetText(1, nullptr);
    EXPECT_TRUE(v.IsEmpty(1));
    EXPECT_EQ(CHvkDockVal::FormatDate(nullptr), "");
}

// A moment's local date follows the zone, not UTC: a date of a new docket made just after local
// midnight is "today" for the dialog, whatever the UTC date is then.
TEST(HvkDockVal, TodayIsTheLocalDate)
{
    const char* old = std::getenv("TZ");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // UTC+10 without summer time: 2024-03-06 14:30 UTC is 2024-03-07 00:30 there.
    setenv("TZ", "AEST-10", 1);
    tzset();
    const std::time_t justAfterMidnight = 1709735400;
    const HvkSysTime local = CHvkDockVal::LocalDate(justAfterMidnight);
    // One hour earlier it is 23:30 of the day before in that zone.
    const HvkSysTime before = CHvkDockVal::LocalDate(justAfterMidnight - 3600);
    // Put back before the checks. A variable that was not set is removed again, as an empty TZ is
    // not the same as none.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(local.wYear, 2024);
    EXPECT_EQ(local.wMonth, 3);
    EXPECT_EQ(local.wDay, 7);
    EXPECT_EQ(before.wDay, 6);

    CHvkDockVal v;
    v.m_str[0] = "3/7/2024*";
    v.m_str[1] = "3/6/2024*";
    v.m_str[2] = "Smith";
    // Today's date but without the asterisk, so it counts as ordinary text and not as today.
    v.m_str[3] = "3/7/2024";
    struct Row {
        int slot;
        bool today;
    } rows[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {-1, true}, {10, true}};
    // Slot 4 is empty; -1 and 10 are no slots and answer true as well.
    for (const Row& r : rows)
        EXPECT_EQ(v.IsEmptyOrToday(r.slot, local), r.today) << r.slot;
    EXPECT_TRUE(v.IsEmptyOrToday(1, before));
}

TEST(HvkDockVal, LocatesFieldsOfFormattedText)
{
    CHvkDockDef def(0);
    CHvkDockVal v(0);
    v.m_str[0] = "CR-12";
    v.m_str[1] = "Judge Dredd";
    // A break inside the value, so a line of the text is not always the start of a field.
    v.m_str[kHvkDockNotes] = "first\r\nsecond";
    const std::string text = v.FormatText(&def, false);
    int val[kHvkDockValues], line[kHvkDockValues];
    // Finds the places again from the text alone, by the labels of the definition. Without a
    // definition or without text every place checked below is -1.
    LocateDocketFields(0, &def, text, val, line);
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(text.substr(size_t(val[0]), 5), "CR-12");
    EXPECT_EQ(text.substr(size_t(val[1]), 11), "Judge Dredd");
    EXPECT_EQ(text.substr(size_t(line[kHvkDockNotes]), 6), "Notes:");
    EXPECT_EQ(val[7], -1) << "an unused slot does not appear";

    LocateDocketFields(0, nullptr, text, val, line);
    EXPECT_EQ(val[0], -1);
    LocateDocketFields(0, &def, "", val, line);
    EXPECT_EQ(line[0], -1);

    const int judgeValue = int(text.find("Judge Dredd"));
    const int notesValue = int(text.find("first"));
    // Fields are numbered from 5: slot 0 is 5, slot 1 is 6 and the notes are 15. A position inside
    // a label gives offset 0 of its field.
    struct Row {
        int pos, field, offset;
    } rows[] = {
        {0, 5, 0},                                                       // the first label: offset 0 in the first field
        {3, 5, 0},                                                       // inside the label "Docket No.:"
        {int(text.find("CR-12")) + 2, 5, 2}, {judgeValue - 2, 6, 0},     // the second line's label
        {judgeValue + 6, 6, 6}, {notesValue + 8, 15, 8},                 // the notes, past their line break
        {int(text.size()) + 50, 15, int(text.size()) + 50 - notesValue}, // beyond the text: the last entry
    };
    for (const Row& r : rows) {
        int field = 0, pos = r.pos;
        // pos goes in as a place in the whole text and comes back as an offset in the field's
        // value. It is not limited to the value's length, as the last row shows.
        MapDocketTextPos(0, &def, text, &field, &pos);
        EXPECT_EQ(field, r.field) << r.pos;
        EXPECT_EQ(pos, r.offset) << r.pos;
    }
    int field = 3, pos = 7;
    MapDocketTextPos(2, &def, text, &field, &pos);
    EXPECT_EQ(field, 3) << "other kinds are left alone";
    EXPECT_EQ(pos, 7);
}

} // namespace
