// The search filter over one recording: the chunk sequence a host pulls, its numbering and
// restarts, handing texts out in pieces, and recordings it cannot read.
#include "HvkFilter.h"
#include "MessError.h"
#include "shell/FilterPull.h"
#include "ShellMemStream.h"
#include "shell/ShellTestRecording.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Holds one filter object through two of its interfaces, each with its own reference. Since the
// filter keeps the stream it was given, a test declares the stream before its FilterRef: locals
// are destroyed in reverse order, so the filter lets go of the stream while it still exists.
struct FilterRef {
    FilterRef()
    {
        void* out = nullptr;
        EXPECT_EQ(CHvkFilter::CreateInstance(&IID_IFilter, &out), S_OK);
        filter = static_cast<IFilter*>(out);
        EXPECT_EQ(filter->QueryInterface(&IID_IInitializeWithStream, &out), S_OK);
        init = static_cast<IInitializeWithStream*>(out);
    }
    ~FilterRef()
    {
        init->Release();
        filter->Release();
    }
    IFilter* filter = nullptr;
    IInitializeWithStream* init = nullptr;
};

// A mark with a speaker and a public note but no private note, so exactly two texts feed the
// chunks of the tests below.
RecShape OneBookmark()
{
    RecShape s;
    s.marks = {Mark(0, 1, 0, "objection sustained", "Judge Harlow")};
    return s;
}

TEST(HvkFilter, OneBookmarkGivesItsTextsTwiceWithTheirWordLists)
{
    ShellMemStream stream(Bytes(OneBookmark(), "one"));
    FilterRef f;
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    EXPECT_EQ(stream.refs, 2u); // the filter keeps one reference
    const Pulled p = PullAll(f.filter);
    // Each entry is the property id and the text. A text is followed by its two word lists, whose
    // ids are 0x1000 and 0x2000 plus the property's number: Speaker is 1, so its lists are 4097
    // and 8193. Contents counts as 0 there, which gives 4096 and 8192. Two texts, each given as
    // contents and as its own property, with three chunks each, make the 12 ids checked below.
    const std::vector<std::string> golden = {
        "19:Judge Harlow", "4096:JJ HRL", "8192:J200 H640",              // speaker as contents
        "19:objection sustained", "4096:APJKXN SSTNT", "8192:O122 S235", // public note as contents
        "1:Judge Harlow", "4097:JJ HRL", "8193:J200 H640",               // Speaker
        "2:objection sustained", "4098:APJKXN SSTNT", "8194:O122 S235",  // PublNotes
    };
    EXPECT_EQ(p.chunks, golden);
    EXPECT_EQ(p.end, FILTER_E_END_OF_CHUNKS);
    EXPECT_EQ(p.ids.front(), 1u);
    EXPECT_EQ(p.ids.back(), 12u);
    STAT_CHUNK st {};
    EXPECT_EQ(f.filter->GetChunk(&st), FILTER_E_END_OF_CHUNKS); // and so on after the end
}

TEST(HvkFilter, ChunksCarryTheirPropertyAndBreak)
{
    ShellMemStream stream(Bytes(OneBookmark(), "props"));
    FilterRef f;
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    STAT_CHUNK st {};
    ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    EXPECT_TRUE(GuidEqual(st.attribute.guidPropSet, CHvkFilter::kContentsKey.fmtid));
    EXPECT_EQ(st.attribute.psProperty.ulKind, uint32_t(PRSPEC_PROPID));
    EXPECT_EQ(st.flags, CHUNK_TEXT);
    EXPECT_EQ(st.breakType, CHUNK_EOS);
    ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    // The second chunk is the word list of the contents. Unlike the text before it, it belongs to
    // the filter's own property set.
    EXPECT_TRUE(GuidEqual(st.attribute.guidPropSet, CHvkFilter::kOwnFmtid));
    PROPVARIANT* v = nullptr;
    // The chunks carry text only, so asking one for a value ends at once.
    EXPECT_EQ(f.filter->GetValue(&v), FILTER_E_NO_MORE_VALUES);
    EXPECT_EQ(f.filter->BindRegion(FULLPROPSPEC {}, &IID_IUnknown, nullptr), E_NOTIMPL);
}

// The recording has audio but no marks or notes. That is no error: Initialize succeeds and the
// first GetChunk reports the end, unlike a stream that holds no recording, which Initialize itself
// refuses.
TEST(HvkFilter, EmptyRecordingEndsAtOnce)
{
    ShellMemStream stream(Bytes(RecShape(), "empty"));
    FilterRef f;
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    const Pulled p = PullAll(f.filter);
    EXPECT_TRUE(p.chunks.empty());
    EXPECT_EQ(p.end, FILTER_E_END_OF_CHUNKS);
}

TEST(HvkFilter, InitializeRestartsTheTextsInitOnlyTheIds)
{
    ShellMemStream stream(Bytes(OneBookmark(), "restart"));
    FilterRef f;
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    STAT_CHUNK st {};
    // Takes the speaker with its two lists and then the public note, so the next chunk in the walk
    // is the note's first word list.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    EXPECT_EQ(f.filter->Init(0, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    // Init has set the numbering back to 1, but the text is the fifth of the walk, not the first.
    EXPECT_EQ(st.idChunk, 1u);
    EXPECT_EQ(ChunkText(f.filter), "APJKXN SSTNT"); // the walk went on
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    EXPECT_EQ(stream.refs, 2u); // the earlier reference was released
    ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    // The other way round: Initialize starts the texts again at the speaker, while the ids run on
    // from 1 to 2.
    EXPECT_EQ(st.idChunk, 2u);
    EXPECT_EQ(ChunkText(f.filter), "Judge Harlow");
}

TEST(HvkFilter, GetTextHandsOutPiecesAndRefusesBuffersBelowTwo)
{
    ShellMemStream stream(Bytes(OneBookmark(), "pieces"));
    FilterRef f;
    ASSERT_EQ(f.init->Initialize(&stream, STGM_READ), S_OK);
    HVK_WCHAR buf[64];
    uint32_t size = 64;
    EXPECT_EQ(f.filter->GetText(&size, buf), FILTER_E_NO_MORE_TEXT); // no chunk yet
    STAT_CHUNK st {};
    ASSERT_EQ(f.filter->GetChunk(&st), S_OK);
    struct Step {
        uint32_t size;
        HRESULT hr;
        std::u16string text;
    };
    // The steps share one chunk, "Judge Harlow", so their order matters. A piece holds at most one
    // character less than the size given: 6 yields the five of "Judge", 2 yields the blank, and 64
    // takes the rest and reports it as the last. A size of 1 would leave no room for text.
    const Step steps[] = {
        {0, E_INVALIDARG, u""},
        {1, E_INVALIDARG, u""}, // nothing fits: the chunk stays whole
        {6, S_OK, u"Judge"},
        {2, S_OK, u" "},
        {64, FILTER_S_LAST_TEXT, u"Harlow"},
        {64, FILTER_E_NO_MORE_TEXT, u""},
    };
    for (const Step& s : steps) {
        // The size is read as the buffer's room and written back as the length delivered, so it is
        // set anew for each call.
        size = s.size;
        const HRESULT hr = f.filter->GetText(&size, buf);
        EXPECT_EQ(hr, s.hr) << s.size;
        // FILTER_S_LAST_TEXT is a success code, so the last piece is compared too. After a failure
        // neither the size nor the buffer is looked at.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(std::u16string(buf, size), s.text);
        }
    }
    EXPECT_EQ(f.filter->GetText(nullptr, buf), E_INVALIDARG);
}

TEST(HvkFilter, AStreamWithoutARecordingIsRefused)
{
    ShellMemStream junk(std::vector<uint8_t>(100, 'x')); // outlives the filter, which holds it
    FilterRef f;
    STAT_CHUNK st {};
    EXPECT_EQ(f.filter->GetChunk(&st), FILTER_E_END_OF_CHUNKS); // before any stream
    EXPECT_EQ(f.init->Initialize(&junk, STGM_READ), FILTER_E_ACCESS);
    // After the refusal the filter behaves as it did before any stream: it has no chunks, and
    // asking is harmless.
    EXPECT_EQ(f.filter->GetChunk(&st), FILTER_E_END_OF_CHUNKS);
    EXPECT_EQ(junk.writes, 0);
}

TEST(HvkFilter, InterfacesOfOneObject)
{
    FilterRef f;
    void* out = nullptr;
    EXPECT_EQ(f.init->QueryInterface(&IID_IUnknown, &out), S_OK);
    // Asked through the other interface, the object still answers IUnknown with its IFilter
    // pointer. COM hosts compare these pointers to tell whether two interfaces belong to one
    // object, so the answer must not depend on the interface asked.
    EXPECT_EQ(out, static_cast<void*>(f.filter));
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(f.filter->QueryInterface(&IID_IPropertyStore, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(HvkFilter, CanonicalNames)
{
    const FMTID own = CHvkFilter::kOwnFmtid;
    const FMTID contents = CHvkFilter::kContentsKey.fmtid;
    struct Case {
        FMTID fmtid;
        uint32_t pid;
        const char* name;
    };
    // The own set's ids split into a list part and a property number: 0x1001 is list "mp" of
    // property 1, Speaker, and 0x2000 is list "se" of number 0, Contents. There is no list at
    // 0x3000, so 0x3001 is unknown, as is 16, just past the last named property here. The same
    // number means different things in different sets, so an unknown set gives "?" even for 1.
    const Case cases[] = {{contents, 19, "System.Search.Contents"}, {contents, 2, "?"},
        {own, 0x1001, "Orlent.HVK.mpSpeaker"}, {own, 0x2000, "Orlent.HVK.seContents"}, {own, 15, "Orlent.HVK.Prop10"},
        {own, 5, "Orlent.HVK.RecDate"}, {own, 16, "?"}, {own, 0x3001, "?"}, {IID_IFilter, 1, "?"}};
    for (const Case& c : cases)
        EXPECT_EQ(CHvkFilter::CanonicalPropName(c.fmtid, c.pid), c.name) << c.pid;
}

} // namespace
