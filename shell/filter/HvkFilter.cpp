/*
 * Turns one recording into a sequence of text chunks. OpenStream opens the recording and puts the
 * walk at its start; each NextChunkValue call then takes one text from NextPropertyText, logs it
 * and converts it to UTF-16 for the base class. The position lives in m_group, m_item, m_list and
 * m_first between calls, so one call yields one text or word list. Until a stream has been opened
 * there is no recording and the walk ends at once.
 */
#include "HvkFilter.h"

#include "CodePage.h"
#include "ModuleVerInfo.h"
#include "MessError.h"
#include "PhoneticWordList.h"
#include "STLHelper.h"
#include "ShellDebugKey.h"
#include "ShellGuid.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"

#include <new>

namespace {

constexpr uint32_t kContentsPid = 19;
// Added to a group's number to form the ids of its word lists; the 16 group numbers use only the
// low four bits, so they never collide with these.
constexpr uint32_t kMetaPhoneBit = 0x1000;
constexpr uint32_t kSoundExBit = 0x2000;
constexpr int kRecDateGroup = 5;
constexpr uint32_t kCodePrivateNote = 2;

// The index is the group number and also the property id, so the order has to match the item codes
// in InitPropTable and kRecDateGroup.
const char* const kGroupNames[CHvkFilter::kGroups] = {"Contents", "Speaker", "PublNotes", "PrivNotes", "Comment",
    "RecDate", "Prop01", "Prop02", "Prop03", "Prop04", "Prop05", "Prop06", "Prop07", "Prop08", "Prop09", "Prop10"};

} // namespace

const FMTID CHvkFilter::kOwnFmtid = {0xD61F0B38, 0x9A27, 0x4E54, {0x8C, 0x93, 0x2B, 0x7E, 0x4A, 0x1D, 0x6F, 0x05}};
const PROPERTYKEY CHvkFilter::kContentsKey
    = {{0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}}, kContentsPid};

HRESULT CHvkFilter::CreateInstance(const IID* iid, void** out)
{
    if (out)
        *out = nullptr;
    auto* filter = new (std::nothrow) CHvkFilter;
    if (!filter)
        return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(iid, out);
    // Drops the creation reference. If the interface was refused, this brings the count from 1 to
    // 0 and deletes the filter.
    filter->Release();
    return hr;
}

CHvkFilter::CHvkFilter()
{
    // Counted for the object's whole life and given back in the destructor, so that the module
    // knows a filter still exists.
    CShellModule::AddRef();
    StartDebugLog();
    Log(FormatStr("codepage=%u", m_codePage));
    InitPropTable();
    ResetWalk();
}

CHvkFilter::~CHvkFilter()
{
    Log("CHvkFilter::~CHvkFilter>>");
    // Closes the recording while the stream is still held; ~CFilterBase releases the stream only
    // after this destructor.
    m_rec.reset();
    CShellModule::Release();
    if (m_logOn)
        CShellLog::Library().Leave();
}

const char* CHvkFilter::GroupName(int group)
{
    return group >= 0 && group < kGroups ? kGroupNames[group] : "?";
}

void CHvkFilter::InitPropTable()
{
    for (int g = 0; g < kGroups; ++g) {
        FilterPropGroup& row = m_groups[size_t(g)];
        const uint32_t pid = uint32_t(g);
        // Group 2 gets property 2 with word lists 0x1002 and 0x2002. Contents differs: its texts
        // use the system key, but its word lists stay in the filter's own set as 0x1000 and
        // 0x2000.
        row.MainKey = g == 0 ? kContentsKey : PROPERTYKEY {kOwnFmtid, pid};
        row.WordListFmtid = kOwnFmtid;
        row.Split = g != kRecDateGroup;
        row.MetaPhonePid = pid | kMetaPhoneBit;
        row.SoundExPid = pid | kSoundExBit;
    }
    // Contents: every item code but the event dates; then one code per group.
    for (uint32_t c = 0; c < 15; ++c)
        m_groups[0].ItemCodes[c] = c;
    m_groups[0].ItemCodeCount = 15;
    // Indexed by group; entry 0 is a filler, as the loop starts at 1. Speaker reads code 0,
    // Comment code 4, Prop01 to Prop10 codes 5 to 14. Code 3 has no group of its own and comes out
    // under Contents only.
    const uint32_t single[kGroups]
        = {0, 0, 1, 2, 4, FilterRecording::kCodeEventDates, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int g = 1; g < kGroups; ++g) {
        m_groups[size_t(g)].ItemCodes[0] = single[g];
        m_groups[size_t(g)].ItemCodeCount = 1;
    }
}

void CHvkFilter::StartDebugLog()
{
    const ShellDebugKey key = ShellDebugKey::Read(CLSID_HvkFilter);
    // Without a name of its own the log lies beside the library.
    const std::string file
        = !key.name.empty() || key.modulePath.empty() ? key.name : ShellDebugKey::WithTxtExtension(key.modulePath);
    // A log that cannot be joined leaves m_logOn false, which silences Log and also keeps the
    // destructor from leaving a log it never joined.
    if (!key.enabled || file.empty() || !CShellLog::Library().Join(file, false))
        return;
    m_logOn = true;
    if (key.modulePathRead) {
        Log("Path: [" + key.modulePath + "]");
        if (!key.modulePath.empty())
            for (const std::string& line : ModuleVersionLines(key.modulePath, "  "))
                CShellLog::Library().Write(line, true);
    } else {
        m_err.AddPoint("K9WFYHSW8NM2L7V");
    }
    Log("CHvkFilter::CHvkFilter START");
}

void CHvkFilter::Log(const std::string& line) const
{
    if (m_logOn)
        CShellLog::Library().Write(line);
}

HRESULT CHvkFilter::QueryInterface(const IID* iid, void** out)
{
    // Each cast yields the address of that interface's own part of the object, which differs
    // between the two; the null pair ends the table.
    const ShellQiEntry table[] = {{&IID_IFilter, static_cast<IFilter*>(this)},
        {&IID_IInitializeWithStream, static_cast<IInitializeWithStream*>(this)}, {nullptr, nullptr}};
    return ShellQiSearch(table, iid, out);
}

uint32_t CHvkFilter::AddRef()
{
    return m_refs.Add();
}

uint32_t CHvkFilter::Release()
{
    // Kept in a local because no member may be read after the delete.
    const uint32_t left = m_refs.Drop();
    if (left == 0)
        delete this;
    return left;
}

void CHvkFilter::ResetWalk()
{
    m_group = 0;
    m_item = 0;
    m_list = 0;
    // Also keeps word lists of an earlier recording from coming out: m_lists is not cleared here,
    // but it is read only while m_first is false.
    m_first = true;
    m_private = false;
}

HRESULT CHvkFilter::OpenStream()
{
    Log("CHvkFilter::Init>>");
    ResetWalk();
    m_rec.reset();
    std::string name;
    if (m_stream) {
        // Used only to find a file name for the log line; the recording attaches to the stream by
        // itself.
        CFileIStream probe;
        probe.Attach(m_stream);
        name = probe.GetFilePath();
    }
    Log(FormatStr("CHvkFilter::IInitializeWithStream 0x%llx (mode=%u) [%s]",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_stream)), m_mode, name.c_str()));
    // Error() thus speaks of the latest stream only.
    m_err.Clear();
    m_rec.reset(new (std::nothrow) FilterRecording(&m_err));
    if (!m_rec) {
        Log("K6F49YKXPJVVLGB: E_OUTOFMEMORY");
        return E_OUTOFMEMORY;
    }
    if (!m_stream || !m_rec->OpenRecordingStream(m_stream)) {
        Log("8NGD6T5TMPPR3QX: FILTER_E_ACCESS");
        return FILTER_E_ACCESS;
    }
    return S_OK;
}

bool CHvkFilter::ProduceFirstOrNext(const FilterPropGroup& g, std::string* text)
{
    // The first call for an item code starts at the top of the recording; later ones go on behind
    // the item found last.
    return m_first ? m_rec->FirstItemText(g.ItemCodes[m_item], text) : m_rec->NextItemText(text);
}

// Each call resumes where the last one returned. For a Speaker text the calls give the text under
// property 1, its MetaPhone list under 0x1001 and its SoundEx list under 0x2001, then the next
// text; an empty list is passed over. When a code has no more texts the next code follows, and
// after the last code the next group. At the end m_group stays at kGroups, so further calls return
// false until ResetWalk.
bool CHvkFilter::NextPropertyText(FMTID* fmtid, uint32_t* pid, std::string* text)
{
    if (!fmtid || !pid || !text || !m_rec) {
        Log("UCZ2EIWXVL5SRL6: E_POINTER");
        return false;
    }
    for (;;) {
        if (m_group >= kGroups) {
            Log("FILTER_E_END_OF_CHUNKS (all props)");
            return false;
        }
        const FilterPropGroup& g = m_groups[size_t(m_group)];
        if (m_item < g.ItemCodeCount) {
            // The word lists of the text under way come right after it.
            if (!m_first && g.Split)
                for (; m_list < 2; ++m_list)
                    if (!m_lists[m_list].empty()) {
                        *fmtid = g.WordListFmtid;
                        *pid = m_list == 0 ? g.MetaPhonePid : g.SoundExPid;
                        *text = m_lists[m_list];
                        // The return skips the loop's own increment; without this step the same
                        // list would come out again on each call.
                        ++m_list;
                        return true;
                    }
            if (ProduceFirstOrNext(g, text)) {
                m_first = false;
                // Not touched while the word lists go out, so lists derived from a private note
                // are hidden from the log as well.
                m_private = m_rec->CurrentCode() == kCodePrivateNote;
                *fmtid = g.MainKey.fmtid;
                *pid = g.MainKey.pid;
                if (g.Split) {
                    m_list = 0;
                    static const unsigned kinds[2] = {1, 2};
                    // The order of kinds fixes which list lands in m_lists[0] and which in
                    // m_lists[1], and the property ids above rely on it.
                    PhoneticWordList(*text, kinds, m_lists, 2);
                }
                return true;
            }
            ++m_item;
        } else {
            m_list = 0;
            m_item = 0;
            ++m_group;
        }
        // Reached when a code or a group is done: the next code has to begin with FirstItemText,
        // not continue the old search.
        m_first = true;
    }
}

std::string CHvkFilter::CanonicalPropName(const FMTID& fmtid, uint32_t pid)
{
    if (GuidEqual(fmtid, kContentsKey.fmtid))
        return pid == kContentsPid ? "System.Search.Contents" : "?";
    if (!GuidEqual(fmtid, kOwnFmtid))
        return "?";
    // Only the two list bits are removed, so an unknown higher bit leaves a number beyond the
    // groups and gives "?". For 0x1006 this leaves group 6 and the MetaPhone bit, and the name
    // ends in "mpProp01".
    const uint32_t group = pid & ~(kMetaPhoneBit | kSoundExBit);
    const uint32_t bits = pid & (kMetaPhoneBit | kSoundExBit);
    if (group >= uint32_t(kGroups) || bits == (kMetaPhoneBit | kSoundExBit))
        return "?";
    const char* kind = bits == kMetaPhoneBit ? "mp" : bits == kSoundExBit ? "se" : "";
    return std::string("Orlent.HVK.") + kind + kGroupNames[group];
}

// Never returns S_FALSE, so GetChunk asks only once per chunk.
HRESULT CHvkFilter::NextChunkValue(FilterChunkValue* chunk)
{
    Log("CHUNCK {");
    FMTID fmtid {};
    uint32_t pid = 0;
    std::string text;
    if (!NextPropertyText(&fmtid, &pid, &text)) {
        Log("CT4RY77SUMPIHZN: FILTER_E_END_OF_CHUNKS");
        return FILTER_E_END_OF_CHUNKS;
    }
    if (m_logOn) {
        Log("GUID:          " + GuidToLogText(fmtid));
        Log(FormatStr("Property ID:   %u (%s)", pid, CanonicalPropName(fmtid, pid).c_str()));
        // Private notes never reach the log, only their size.
        Log(m_private ? FormatStr("Text:          (private, %zu bytes)", text.size()) : "Text:          " + text);
    }
    // A malformed text keeps its readable part: the walk goes on with the next texts.
    const std::u16string wide = hvk::platform::Utf8ToUtf16Lossy(text);
    // The text is read up to its first zero character. Every chunk is a CHUNK_TEXT one, word lists
    // included, so the host fetches them all with GetText.
    const HRESULT hr = chunk->SetText({fmtid, pid}, wide.c_str(), CHUNK_TEXT, 0, 0, 0, CHUNK_EOS);
    Log("}");
    return hr;
}
