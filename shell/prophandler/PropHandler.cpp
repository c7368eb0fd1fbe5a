/*
 * Builds a recording's property list once, when Initialize receives the stream, and answers later
 * queries from that list. LoadProps opens the reader over the stream, lets AddDocketFields choose
 * the docket and add its fields, then adds start, end and duration; a failure to open or an
 * exception adds an error entry instead of failing Initialize. GetCount and GetAt hand out keys by
 * position, and GetValue finds a text by its key. The object lives by its reference count and
 * holds the stream until its destructor runs.
 */
#include "PropHandler.h"

#include "CodePage.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "MessError.h"
#include "STLHelper.h"
#include "ShellDebugKey.h"
#include "ShellGuid.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"
#include "StringTable.h"
#include "TimeText.h"
#include "DebugProtText.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kIdsDocketCount = 501;
constexpr unsigned kIdsDockets = 502;
constexpr unsigned kIdsCases = 503;
const StrTableEntry kStrings[] = {
    {kIdsDocketCount, "(number of %s: %u)", "(nombre de %s : %u)"},
    {kIdsDockets, "dockets", "dossiers"},
    {kIdsCases, "cases", "affaires"},
};
// The table is registered while the library's statics are initialised, so LoadStr can find these
// ids once a handler reads a recording.
const bool kStringsRegistered = RegisterStringTable(kStrings, std::size(kStrings));

constexpr uint32_t kDocketKind = 5;
constexpr int kDateType = 3;

bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && GuidEqual(a.fmtid, b.fmtid);
}

// Returns a zero-ended malloc copy that the receiver must free. An empty text still gets a buffer
// of one unit, so null means that memory ran out.
char16_t* DupText(const std::u16string& text)
{
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (copy) {
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        copy[text.size()] = 0;
    }
    return copy;
}

} // namespace

// Each pid is the index plus 2, from 2 at kKeys[0] to 15 at kKeys[13]. HvkExtractor tells entries
// apart by pid alone (14 and 15), so a renumbering here must be matched there.
const PROPERTYKEY PropHandler::kKeys[14] = {
    {{0x4C1E8A27, 0x9D53, 0x4B60, {0xA7, 0xF2, 0x31, 0xE8, 0xC0, 0x5D, 0x9B, 0x14}}, 2},
    {{0x8A7D2E51, 0x3C96, 0x4F0B, {0xB2, 0x48, 0x6E, 0x1F, 0x93, 0xA7, 0xC2, 0x05}}, 3},
    {{0x1F94B6D3, 0x7A28, 0x4E5C, {0x9D, 0x01, 0xB5, 0x3C, 0x8E, 0x26, 0xA7, 0xF9}}, 4},
    {{0x5E3A7C90, 0xB614, 0x4D28, {0x8F, 0x6E, 0x0A, 0x9D, 0x2C, 0x71, 0xB3, 0x48}}, 5},
    {{0xC2B8F415, 0x6E07, 0x4A93, {0xA1, 0x5D, 0x78, 0xE4, 0xB0, 0x9C, 0x3F, 0x62}}, 6},
    {{0x9D06E3A8, 0x2F71, 0x4B5E, {0xB9, 0xC4, 0x1D, 0x8A, 0x6F, 0x25, 0x0E, 0x37}}, 7},
    {{0x3B7F1C64, 0xD8A2, 0x4E09, {0x8C, 0x35, 0xE9, 0x2B, 0x47, 0xA1, 0xD0, 0x86}}, 8},
    {{0xE84D2B19, 0x5A3C, 0x4F76, {0xA0, 0xE8, 0xC6, 0x1F, 0x3D, 0x9B, 0x74, 0x25}}, 9},
    {{0x6A2C9F03, 0xE5B8, 0x4D17, {0x9F, 0x64, 0x2B, 0x0E, 0x8D, 0x7C, 0x1A, 0x53}}, 10},
    {{0xB3E07D56, 0x1C49, 0x4A82, {0xBD, 0x3F, 0x95, 0xC6, 0xA2, 0xE0, 0xF7, 0x18}}, 11},
    {{0x0D5B8E72, 0xA346, 0x4C1F, {0x86, 0xE9, 0xF4, 0x7A, 0x1B, 0x3C, 0x62, 0xD0}}, 12},
    {{0x7F2A4D18, 0xC9E3, 0x4B65, {0xA7, 0xD0, 0x3E, 0x8B, 0x5F, 0x19, 0x26, 0xC4}}, 13},
    {{0x2E69C7B4, 0x8F15, 0x4D3A, {0xB0, 0x82, 0xD6, 0xA3, 0xE7, 0x4F, 0x59, 0xB1}}, 14},
    {{0xA4D18F6C, 0x3B27, 0x4E90, {0x9C, 0x5A, 0x0F, 0x7E, 0x2B, 0x8D, 0x41, 0x63}}, 15},
};

PropHandler::PropHandler()
{
    (void)kStringsRegistered;
    CShellModule::AddRef();
    // The handler's log: a numbered file beside "NameDebug" per run of the library's log.
    const ShellDebugKey key = ShellDebugKey::Read(CLSID_HvkPropHandler);
    // m_logOn is set only after Join succeeds, and the destructor calls Leave only when it is set,
    // so the two stay paired.
    if (key.enabled && !key.name.empty() && CShellLog::Library().Join(key.name, true)) {
        m_logOn = true;
        Log("PropHandler::PropHandler START");
    }
}

// The host's stream may be a C function table (HvkShellApi.h) that carries none of the C++ type
// information UndefinedBehaviorSanitizer's vptr check reads, so calls on it are left unchecked.
__attribute__((no_sanitize("vptr"))) PropHandler::~PropHandler()
{
    Log("PropHandler::~PropHandler_bgn");
    CShellModule::Release();
    // The reader was opened over m_stream, so it must go before the reference to the stream is
    // given back.
    m_reader.reset();
    if (m_stream)
        m_stream->Release();
    Log("PropHandler::~PropHandler_end");
    if (m_logOn)
        CShellLog::Library().Leave();
}

void PropHandler::Log(const std::string& line) const
{
    if (m_logOn)
        CShellLog::Library().Write(line);
}

HRESULT PropHandler::QueryInterface(const IID* iid, void** out)
{
    // Each row casts to its own interface because the bases lie at different places in the object,
    // and the caller needs the address that fits the interface. The null row ends the table.
    const ShellQiEntry table[] = {{&IID_IPropertyStore, static_cast<IPropertyStore*>(this)},
        {&IID_IPropertyStoreCapabilities, static_cast<IPropertyStoreCapabilities*>(this)},
        {&IID_IInitializeWithStream, static_cast<IInitializeWithStream*>(this)}, {nullptr, nullptr}};
    return ShellQiSearch(table, iid, out);
}

uint32_t PropHandler::AddRef()
{
    return m_refs.Add();
}

uint32_t PropHandler::Release()
{
    // The count is kept in a local because m_refs no longer exists after the delete.
    const uint32_t left = m_refs.Drop();
    if (left == 0)
        delete this;
    return left;
}

// A call on the host's stream: no vptr check (see PropHandler::~PropHandler).
__attribute__((no_sanitize("vptr"))) HRESULT PropHandler::Initialize(IStream* stream, uint32_t mode)
{
    Log(FormatStr("PropHandler::Initialize(mode=0x%X)", mode));
    if (mode & STGM_READWRITE) {
        Log("grfMode == STGM_READWRITE");
        return E_ACCESSDENIED;
    }
    // m_stream doubles as the mark of an initialised handler. It stays set after a failed read, so
    // a recording is not tried twice, whereas a refused mode or a null stream leaves it unset and
    // allows another call.
    if (m_stream) {
        Log("ERROR_ALREADY_INITIALIZED");
        return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    }
    if (!stream)
        return E_INVALIDARG;
    m_mode = mode;
    m_stream = stream;
    m_stream->AddRef();
    LoadProps();
    Log("PropHandler::Initialize(S_OK)");
    // S_OK is also the answer when the recording could not be read; the host learns of that from
    // the ErrorKey entry.
    return S_OK;
}

void PropHandler::LoadProps()
{
    Log("PropHandler::LoadProps>>");
    m_list.clear();
    m_err.Clear();
    try {
        m_reader.reset(new (std::nothrow) CWorkProps(&m_err));
        bool ok = false;
        if (!m_reader)
            m_err.SetError("2GY12Q2TX07CQ54", 8);
        else if (!m_reader->OpenWStream(m_stream))
            m_err.AddPoint("6CH0LGPLZQVIQKF");
        else
            ok = AddDocketFields();
        // ok is also true when no docket holds data: such a recording still shows its times and
        // duration.
        if (ok) {
            CWorkBook& book = m_reader->Book();
            const int n = book.GetCount();
            // An empty book has no first or last item to ask for; with a single item, start and
            // end both come from it.
            if (n > 0) {
                const unsigned flags = FTT_DATE | FTT_TIME | FTT_NOLOCAL;
                AddEntry(StartKey(), FileTimeToText(book.GetItemClockTime(book.GetItemId(0)), flags));
                AddEntry(EndKey(), FileTimeToText(book.GetItemClockTime(book.GetItemId(n - 1)), flags));
            }
            const uint32_t rate = m_reader->GetAvgBytesPerSec();
            // Bytes divided by bytes per second, rounded to whole seconds with an exact half going
            // down: 100000 bytes at 8000 give 12.5, plus 0.499999 is 12.999999, cut to 12, while
            // 100800 bytes give 12.6 and end as 13. A rate of 0 gives 0 instead of a division by
            // zero.
            const double sec
                = rate ? double(uint64_t(double(m_reader->GetTabl().Data().nAudioLen) / rate + 0.499999)) : 0;
            AddEntry(DurationKey(), SecToTimeText(sec, 0, 4));
        } else {
            AddEntry(ErrorKey(), m_err.GetText());
        }
    } catch (...) {
        // Whatever went wrong while reading, the shell shows why instead of a partial list.
        if (!m_err.SetFromException("92JHJPEFNUINJ5P"))
            m_err.SetError("QG0XW3OV96YRHT2", 1359);
        AddEntry(ErrorKey(), m_err.GetText());
    }
    if (m_logOn && !m_list.empty()) {
        std::string dump = FormatStr("LoadProps = %zu\r\n", m_list.size());
        for (const PropEntry& e : m_list) {
            std::string text;
            hvk::platform::Utf16ToUtf8(e.text, text);
            dump += FormatStr("(pid=%u) = %s\r\n", e.key.pid, text.c_str());
        }
        CShellLog::Library().Write(dump);
    }
    Log(FormatStr("PropHandler::LoadProps<<(cnt=%zu)", m_list.size()));
}

// The fields of the first docket that holds data (a field other than a date with a value), by
// their place in the list; the first field tells how many dockets hold data when more than one.
bool PropHandler::AddDocketFields()
{
    CWorkBook& book = m_reader->Book();
    const int n = book.GetCount();
    CHvkDockFldPrm fields[kHvkDockSlots];
    int fieldCount = -1;
    uint32_t first = 0;
    uint32_t dockets = 0;
    // This pass only counts the dockets with data and remembers the first; that one is parsed
    // again below for its texts.
    for (int i = 0; i < n; ++i) {
        const uint32_t id = book.GetItemId(i);
        // The top four bits of an id hold the item's kind: 0x50000007 >> 28 is 5, a docket. Items
        // at hidden positions neither supply fields nor add to the count.
        if ((id >> 28) != kDocketKind || !book.IsPosVisible(book.GetItemPos(id)))
            continue;
        CHvkDockVal val(0);
        val.ParseText(book.FormatItemEx(id, false), book.GetItemAttr(id));
        // The definitions are fetched once, at the first visible docket, and serve the second pass
        // too.
        if (fieldCount < 0)
            fieldCount = book.GetDocketDef().GetFields(fields, nullptr, nullptr, false);
        bool data = false;
        for (int f = 0; f < fieldCount && !data; ++f)
            data = fields[f].nType != kDateType && !val.GetPlainText(fields[f].nSlot).empty();
        if (!data)
            continue;
        if (++dockets == 1) {
            first = id;
            Log(FormatStr("Found: bmId = %#x", first));
        }
    }
    if (!dockets)
        return true;
    CHvkDockVal val(0);
    val.ParseText(book.FormatItemEx(first, false), book.GetItemAttr(first));
    int added = 0;
    // The limit of ten fields keeps FieldKey at indexes 0 to 9; an eleventh would take the key of
    // the start time.
    for (int f = 0; f < fieldCount && f <= 9; ++f) {
        std::string value = val.GetFieldText(fields[f].nSlot, fields[f].nType);
        // The count is added before the test for an empty value, so with three filled dockets the
        // first field appears even when blank, its value then being " (number of dockets: 3)" in
        // English.
        if (f == 0 && dockets > 1)
            value
                += " " + LoadStr(kIdsDocketCount, LoadStr(val.m_nKind == 1 ? kIdsCases : kIdsDockets).c_str(), dockets);
        if (value.empty())
            continue;
        // added moves on only for fields with text, so the keys close up: if only the first and
        // third fields have values, they get pids 2 and 3. A pid therefore does not stand for a
        // fixed docket field.
        AddEntry(FieldKey(added++), fields[f].strName + " " + value);
    }
    return true;
}

void PropHandler::AddEntry(const PROPERTYKEY& key, const std::string& text)
{
    // Texts are UTF-8; a malformed byte shows as a replacement character.
    m_list.push_back({key, hvk::platform::Utf8ToUtf16Lossy(text)});
}

HRESULT PropHandler::GetCount(uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = uint32_t(m_list.size());
    Log(FormatStr("PropHandler::GetCount= %u", *count));
    return S_OK;
}

HRESULT PropHandler::GetAt(uint32_t index, PROPERTYKEY* key)
{
    Log(FormatStr("PropHandler::GetAt %u", index));
    if (!key)
        return E_POINTER;
    // Zeroed before the range test, so an index past the end leaves a blank key and not the
    // caller's old bytes.
    std::memset(key, 0, sizeof *key);
    if (index >= m_list.size())
        return E_INVALIDARG;
    *key = m_list[index].key;
    return S_OK;
}

HRESULT PropHandler::GetValue(const PROPERTYKEY* key, PROPVARIANT* value)
{
    if (!key || !value)
        return E_POINTER;
    std::string line = FormatStr("PropHandler::GetValue: (pid=%u)", key->pid);
    // Whatever the value held is overwritten, not freed, so a caller reusing one must clear it
    // first, as HvkShellHost::Properties does after each entry.
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
    for (const PropEntry& e : m_list) {
        if (!SameKey(e.key, *key))
            continue;
        // The copy passes to the caller. If it cannot be made, the value stays VT_EMPTY and the
        // answer is still S_OK.
        if (char16_t* copy = DupText(e.text)) {
            value->vt = VT_LPWSTR;
            value->u.pwszVal = copy;
        }
        std::string text;
        hvk::platform::Utf16ToUtf8(e.text, text);
        Log(line + ", " + text);
        return S_OK;
    }
    Log(line);
    return S_OK;
}

HRESULT PropHandler::SetValue(const PROPERTYKEY*, const PROPVARIANT*)
{
    Log("PropHandler::SetValue");
    return STG_E_ACCESSDENIED;
}

HRESULT PropHandler::Commit()
{
    Log(FormatStr("PropHandler::Commit(mode=0x%X)>>", m_mode));
    return STG_E_ACCESSDENIED;
}

HRESULT PropHandler::IsPropertyWritable(const PROPERTYKEY*)
{
    Log("PropHandler::IsPropertyWritable");
    // S_FALSE is a success code, so a caller has to compare with S_OK to see that the property is
    // read-only.
    return S_FALSE;
}
