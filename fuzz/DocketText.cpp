// Takes any bytes as a docket: its definition as a recording's metadata or the settings carry
// it (the "DOCKNOTA" XML) and the stored text of one docket's values, as a bookmark holds it.
// The definition is read the way the work file takes it from an opened recording and the way
// the settings read it; the values are parsed, formatted by the definition and located in their
// text, as the bookmark windows and the search do. Each must answer, never crash, hang or read
// outside its buffers. Input: a kind byte, a 16-bit length n, n bytes of XML, then the text.
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "MessError.h"
#include "OneErrInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// What the bookmark windows and the search ask of one docket's stored text.
void UseValues(const CHvkDockDef& def, int kind, const std::string& text)
{
    CHvkDockVal val(kind);
    val.ParseText(text, kind);
    (void)val.FormatText(&def, false);
    (void)val.FormatText(&def, true, '\x01');
    for (int slot = 0; slot < kHvkDockSlots; ++slot) {
        HvkSysTime date {};
        (void)val.GetDate(slot, &date);
        (void)val.GetFieldText(slot, def.m_slots[slot].nType);
    }
    CHvkDockDef used(def);
    used.UseFieldsWithValues(&val);
    used.FillValues(&val);
    int valStart[kHvkDockValues], lineStart[kHvkDockValues];
    LocateDocketFields(kind, &def, text, valStart, lineStart);
    for (int pos : {0, int(text.size() / 2), int(text.size())}) {
        int field = 0, at = pos;
        MapDocketTextPos(kind, &def, text, &field, &at);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 16))
        return 0;
    const int kind = data[0] % 4;
    const size_t n = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
    const std::string xml(reinterpret_cast<const char*>(data + 3), n);
    const std::string text(reinterpret_cast<const char*>(data + 3 + n), size - 3 - n);
    // As the work file takes the definition of an opened recording.
    CHvkDock dock;
    COneErrInfo err;
    if (CHvkDock::LoadXmlText(xml.data(), xml.size(), &dock, nullptr, &err)) {
        CHvkDockDef def;
        def.FromDock(dock);
        UseValues(def, kind, text);
        std::string dump;
        (void)def.Dump(&dump);
    }
    // As the settings read it (a text up to its first zero byte).
    CHvkDockDef def;
    CMessError merr;
    if (def.FromXml(xml.c_str(), (data[0] & 4) != 0, &merr)) {
        UseValues(def, kind, text);
        std::string back;
        if (def.ToXml(&back, &merr)) {
            CHvkDockDef again;
            (void)again.FromXml(back.c_str(), false, &merr);
        }
    }
    g_MessErr.Clear();
    return 0;
}
