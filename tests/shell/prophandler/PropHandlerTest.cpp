// The property handler over one recording: which entries the list holds for the dockets,
// times and duration of a recording, and what it answers for misuse and unreadable streams.
#include "CodePage.h"
#include "PropHandler.h"
#include "ShellMemStream.h"
#include "shell/ShellTestRecording.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Holds one handler through two of its interfaces. A test calls init first and then reads the
// entries with List.
struct Handler {
    Handler()
    {
        void* out = nullptr;
        auto* h = new PropHandler;
        EXPECT_EQ(h->QueryInterface(&IID_IPropertyStore, &out), S_OK);
        // Drops the reference from new. QueryInterface has added one for store, so from here the
        // object lives by the interface pointers alone, and the two releases in the destructor end
        // it.
        h->Release();
        store = static_cast<IPropertyStore*>(out);
        EXPECT_EQ(store->QueryInterface(&IID_IInitializeWithStream, &out), S_OK);
        init = static_cast<IInitializeWithStream*>(out);
    }
    ~Handler()
    {
        init->Release();
        store->Release();
    }
    // "pid=text" per entry, in list order.
    std::vector<std::string> List()
    {
        std::vector<std::string> out;
        // Stays 0 if GetCount fails, which makes the list empty instead of walking an unknown
        // count.
        uint32_t n = 0;
        EXPECT_EQ(store->GetCount(&n), S_OK);
        for (uint32_t i = 0; i < n; ++i) {
            PROPERTYKEY key {};
            EXPECT_EQ(store->GetAt(i, &key), S_OK);
            PROPVARIANT v {};
            EXPECT_EQ(store->GetValue(&key, &v), S_OK);
            std::string text;
            // A value of another type leaves the text empty and shows up as "14=", so a wrong type
            // fails the comparison.
            if (v.vt == VT_LPWSTR)
                hvk::platform::Utf16ToUtf8(v.u.pwszVal, text);
            // Frees the string the value owns, so it has to follow the conversion.
            HvkPropVariantClear(&v);
            out.push_back(std::to_string(key.pid) + "=" + text);
        }
        return out;
    }
    IPropertyStore* store = nullptr;
    IInitializeWithStream* init = nullptr;
};

// The day is the fourth member; the third, between month and day, is left 0. The expected date
// text is made from this by FormatLocalDate instead of being spelled out.
const HvkSysTime kMay6 = {2026, 5, 0, 6, 0, 0, 0, 0};

CHvkDockDef NamedDef()
{
    CHvkDockDef def;
    const char* names[] = {"Case", "Court", "Filed", "Judge", "Clerk", "Room"};
    for (int i = 0; i < 6; ++i)
        def.m_slots[i].strName = names[i];
    // Slot 2 takes the third value of a docket, which is why the cases below put their dates
    // there.
    def.m_slots[2].nType = 3; // "Filed" is a date
    return def;
}

// The kind goes both into the docket text and into nDockType, so the two agree. It decides whether
// the count in the expected entries speaks of dockets (0) or cases (1).
CHvkBookMark Docket(uint32_t num, int64_t pos, const std::vector<std::string>& values, int kind = 0)
{
    CHvkBookMark m = Mark(5, num, pos, DocketText(values, "", kind));
    m.nDockType = kind;
    return m;
}

// The entries of the docket fields only (PIDs 2-11), the times and duration left out.
std::vector<std::string> FieldEntries(const std::vector<std::string>& list)
{
    // std::stoi stops at the '=', so "12=..." reads as 12 and is left out.
    std::vector<std::string> out;
    for (const std::string& e : list)
        if (std::stoi(e) <= 11)
            out.push_back(e);
    return out;
}

// One parameter set: the marks to record and the field entries expected from them. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct DocketCase {
    const char* name;
    std::vector<CHvkBookMark> marks;
    std::vector<std::string> fields;
};

class DocketFields : public ::testing::TestWithParam<DocketCase> { };

TEST_P(DocketFields, ComeFromTheFirstDocketThatHoldsData)
{
    RecShape s;
    s.def = NamedDef();
    s.marks = GetParam().marks;
    // Declared before the handler, so it is destroyed after it and outlasts any reference the
    // handler still holds. The other tests keep the same order.
    ShellMemStream stream(Bytes(s, "dock"));
    Handler h;
    ASSERT_EQ(h.init->Initialize(&stream, STGM_READ), S_OK);
    EXPECT_EQ(FieldEntries(h.List()), GetParam().fields);
}

// Keys are handed out without gaps: in OneDocket the third value is empty, so Judge, the fourth
// field, gets key 4 and not 5. With several dockets the first one's fields are shown and the count
// is added to its entry. DateOnlyDocketIsPassedOver expects no count, so the docket passed over is
// not counted either.
INSTANTIATE_TEST_SUITE_P(PropHandler, DocketFields,
    ::testing::Values(DocketCase {"OneDocket", {Docket(1, 0, {"C-1", "Room 3", "", "Alvarez"})},
                          {"2=Case C-1", "3=Court Room 3", "4=Judge Alvarez"}},
        // A date alone does not make a docket hold data.
        DocketCase {"DateOnlyDocketIsPassedOver",
            {Docket(1, 0, {"", "", "3/4/2026*"}), Docket(2, 100, {"C-2", "", "5/6/2026*"})},
            {"2=Case C-2", "3=Filed " + CHvkDockVal::FormatLocalDate(&kMay6)}},
        // The first field empty: the second field's entry is the first key's.
        DocketCase {"EmptyFirstField", {Docket(1, 0, {"", "Room 9"})}, {"2=Court Room 9"}},
        DocketCase {"ThreeDockets", {Docket(1, 0, {"C-1"}), Docket(2, 100, {"C-2"}), Docket(3, 200, {"C-3"})},
            {"2=Case C-1 (number of dockets: 3)"}},
        DocketCase {"ThreeCases", {Docket(1, 0, {"C-1"}, 1), Docket(2, 100, {"C-2"}, 1), Docket(3, 200, {"C-3"}, 1)},
            {"2=Case C-1 (number of cases: 3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropHandler, WithoutItemsOnlyTheDuration)
{
    RecShape s;
    // At 16000 bytes a second this is 3725 seconds: 1 hour (3600), 2 minutes (120) and 5 seconds,
    // hence 1:02:05.
    s.tablLen = 3725ull * 16000;
    ShellMemStream stream(Bytes(s, "noitems"));
    Handler h;
    // The sharing bits must not be taken for a wish to write.
    ASSERT_EQ(h.init->Initialize(&stream, STGM_READ | STGM_SHARE_DENY_WRITE), S_OK);
    EXPECT_EQ(h.List(), std::vector<std::string> {"14=1:02:05"});
}

TEST(PropHandler, DurationOfARecordingWithoutAByteRateIsZero)
{
    RecShape s;
    s.zeroRate = true;
    // The same length as in the test above, so the missing rate alone accounts for 0:00. The entry
    // is still listed.
    s.tablLen = 3725ull * 16000;
    ShellMemStream stream(Bytes(s, "norate"));
    ASSERT_FALSE(stream.bytes.empty());
    Handler h;
    ASSERT_EQ(h.init->Initialize(&stream, STGM_READ), S_OK);
    EXPECT_EQ(h.List(), std::vector<std::string> {"14=0:00"});
}

TEST(PropHandler, StartEndAndDurationFollowTheFields)
{
    RecShape s;
    s.def = NamedDef();
    s.tablLen = 5 * 16000;
    // The docket between the two other marks supplies the one field entry; start, end and duration
    // have to come after it.
    s.marks = {Mark(1, 1, 0), Docket(2, 100, {"C-1"}), Mark(3, 3, 16000, "", "", "", kDay0 + 10 * kHour)};
    ShellMemStream stream(Bytes(s, "times"));
    Handler h;
    ASSERT_EQ(h.init->Initialize(&stream, STGM_READ), S_OK);
    const std::vector<std::string> list = h.List();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "2=Case C-1");
    EXPECT_EQ(list[1].rfind("12=", 0), 0u);
    // More than the three characters of "12=", so some time text is present; its exact form is not
    // fixed here.
    EXPECT_GT(list[1].size(), 3u);
    EXPECT_EQ(list[2].rfind("13=", 0), 0u);
    EXPECT_NE(list[1], list[2]);
    EXPECT_EQ(list[3], "14=0:05");
}

TEST(PropHandler, NotARecordingGivesTheErrorEntryOnly)
{
    ShellMemStream junk(std::vector<uint8_t>(200, 'x'));
    Handler h;
    // A stream that holds no recording is no failure of the call: Initialize answers S_OK and the
    // reason appears as entry 15.
    EXPECT_EQ(h.init->Initialize(&junk, STGM_READ), S_OK);
    const std::vector<std::string> list = h.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].rfind("15=", 0), 0u);
    EXPECT_GT(list[0].size(), 3u);
    EXPECT_EQ(junk.writes, 0);
}

TEST(PropHandler, AnUnreadableStreamTellsWhy)
{
    ShellMemStream empty;
    Handler h;
    EXPECT_EQ(h.init->Initialize(&empty, STGM_READ), S_OK);
    const std::vector<std::string> list = h.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].find("<stream>"), std::string::npos) << list[0];
    EXPECT_NE(list[0].find("This file is corrupted or has an incorrect data format."), std::string::npos);
}

TEST(PropHandler, ReadOnlyAndInitializedOnce)
{
    ShellMemStream stream(Bytes(RecShape(), "once"));
    Handler h;
    // The refusal must leave no trace: an empty list, no reference kept on the stream, and the
    // single initialization still to be had, as the next call with STGM_READ shows.
    EXPECT_EQ(h.init->Initialize(&stream, STGM_READWRITE), E_ACCESSDENIED);
    EXPECT_TRUE(h.List().empty());
    EXPECT_EQ(stream.refs, 1u);
    ASSERT_EQ(h.init->Initialize(&stream, STGM_READ), S_OK);
    const std::vector<std::string> first = h.List();
    // Junk on purpose: if the second call read it, the list would turn into an error entry and
    // differ from the first.
    ShellMemStream other(std::vector<uint8_t>(20, 'y'));
    EXPECT_EQ(h.init->Initialize(&other, STGM_READ), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    EXPECT_EQ(h.List(), first);

    PROPERTYKEY key {};
    EXPECT_EQ(h.store->GetAt(5, &key), E_INVALIDARG);
    // A key not in the list (System.Title): an empty value.
    const PROPERTYKEY title = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};
    PROPVARIANT v {};
    // Set to a string type beforehand, so that VT_EMPTY can only come from GetValue.
    v.vt = VT_LPWSTR;
    EXPECT_EQ(h.store->GetValue(&title, &v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(h.store->SetValue(&title, &v), STG_E_ACCESSDENIED);
    EXPECT_EQ(h.store->Commit(), STG_E_ACCESSDENIED);
    void* caps = nullptr;
    ASSERT_EQ(h.store->QueryInterface(&IID_IPropertyStoreCapabilities, &caps), S_OK);
    // S_FALSE is a success code and here means "not writable"; a check for failure alone would
    // miss it.
    EXPECT_EQ(static_cast<IPropertyStoreCapabilities*>(caps)->IsPropertyWritable(&title), S_FALSE);
    static_cast<IPropertyStoreCapabilities*>(caps)->Release();
}

} // namespace
