/*
 * Cuts an imported settings tree down to known entries, changing the tree in place. CheckImport
 * walks the top level and hands profile keys to FilterProfile, which passes option keys to
 * FilterOptions and device keys to FilterDevices; what matches no known name and shape ends in
 * Drop. The path travels down as text beside the nodes, so that Drop can name the full place of an
 * entry. m_dropped and m_count describe one import and are reset at the start of the next.
 */
#include "ExpOptFilter.h"

#include "MessError.h"
#include "OptProf.h"
#include "OptTable.h"
#include "RegNode.h"
#include "RegValue.h"
#include "STLHelper.h"

#include <charconv>
#include <cstring>

namespace {

// Paths of dropped entries kept for the log; the count goes on.
constexpr size_t kKeptPaths = 20;

const char* NameOf(const CRegValue* v)
{
    const char* n = v->GetName();
    return n ? n : "";
}

// The whole text must be a number that fits an int: "12" and "-3" pass, "12a" leaves a rest, "+3"
// fails at its first character, and a number too large for int gives an error code.
bool IsNumberName(const char* text)
{
    int id = 0;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, id);
    return *text && r.ec == std::errc() && r.ptr == end;
}

// Exactly one node that is not null; the filters dereference GetNode(0) on the strength of this
// test.
bool IsKey(const CRegValue* v)
{
    return v->GetKind() == kRegKindKey && v->GetCount() == 1 && v->GetNode(0);
}

bool IsOne(const CRegValue* v, int32_t kind)
{
    return v->GetKind() == kind && v->GetCount() == 1;
}

bool NameIs(const CRegValue* v, const char* name)
{
    return StrCompareNoCase(NameOf(v), name) == 0;
}

template<typename Fn> void EachValue(CRegNode& node, Fn fn)
{
    for (RegValueLink* l = node.GetFirst(); l;) {
        // Read before fn runs, because fn may remove the current value from the node.
        RegValueLink* next = l->next;
        if (l->value)
            fn(l->value);
        l = next;
    }
}

std::string Join(const std::string& path, const CRegValue* v)
{
    return path.empty() ? NameOf(v) : path + "\\" + NameOf(v);
}

} // namespace

bool CExpOptFilter::CheckImport(CRegNode& tree, CMessError* err)
{
    m_dropped.clear();
    m_count = 0;
    EachValue(tree, [&](CRegValue* v) {
        if ((NameIs(v, "ActiveProf") || NameIs(v, "StartupProf")) && IsOne(v, kRegKindInt))
            return;
        if (IsKey(v) && IsNumberName(NameOf(v)))
            return FilterProfile(*v->GetNode(0), NameOf(v));
        // Also reached by a known name with the wrong kind or count, such as ActiveProf stored as
        // text.
        Drop(tree, v, "");
    });
    // The heading gives the full count, the lines below it at most kKeptPaths paths: 25 drops give
    // "25 entries" and 20 lines.
    if (err && m_count > 0) {
        std::string lines = FormatStr("ExpOpt import: %d entries not taken over\r\n", Dropped());
        for (const std::string& p : m_dropped)
            lines += "  " + p + "\r\n";
        err->Prot(lines, true, false);
    }
    return true;
}

void CExpOptFilter::FilterProfile(CRegNode& profile, const std::string& path)
{
    EachValue(profile, [&](CRegValue* v) {
        if (NameIs(v, "NameProf") && (IsOne(v, kRegKindStr) || IsOne(v, kRegKindInt)))
            return;
        if (NameIs(v, "ReadProf") && IsOne(v, kRegKindInt))
            return;
        if (NameIs(v, "Options") && IsKey(v))
            return FilterOptions(*v->GetNode(0), Join(path, v));
        if ((NameIs(v, "WaveDevOut") || NameIs(v, "WaveDevIn")) && IsKey(v))
            return FilterDevices(*v->GetNode(0), Join(path, v));
        Drop(profile, v, path);
    });
}

void CExpOptFilter::FilterOptions(CRegNode& options, const std::string& path)
{
    EachValue(options, [&](CRegValue* v) {
        if (!IsValidOption(*v))
            Drop(options, v, path);
    });
}

// One key per device choice, named by its scheme id, with the three values of a choice.
void CExpOptFilter::FilterDevices(CRegNode& devices, const std::string& path)
{
    EachValue(devices, [&](CRegValue* v) {
        if (!IsKey(v) || !IsNumberName(NameOf(v)))
            return Drop(devices, v, path);
        CRegNode& choice = *v->GetNode(0);
        const std::string at = Join(path, v);
        EachValue(choice, [&](CRegValue* item) {
            const bool known = ((NameIs(item, "WDevName") || NameIs(item, "MDevName")) && IsOne(item, kRegKindStr))
                || (NameIs(item, "UseMDev") && IsOne(item, kRegKindInt));
            // Unknown items go, but the choice key itself stays even when nothing is left in it.
            if (!known)
                Drop(choice, item, at);
        });
    });
}

// Kind and count are checked before a value is read, then m_rules judges the value. A rule that
// depends on another option reads it from m_rules, not from the tree being imported.
bool CExpOptFilter::IsValidOption(const CRegValue& v)
{
    const char* name = NameOf(&v);
    const OptDef* def = FindOptDef(name);
    if (!def || def->IsSecret())
        return false;
    const int32_t kind = v.GetKind();
    const int32_t count = v.GetCount();
    switch (def->type) {
    case OptType::Int: return kind == kRegKindInt && count == 1 && m_rules.IsValidInt(name, v.GetInt(0));
    case OptType::Bool: return kind == kRegKindInt && count == 1 && m_rules.IsValidBool(name, v.GetInt(0) != 0);
    case OptType::Text: {
        const char* s = kind == kRegKindStr && count == 1 ? v.GetStr(0) : nullptr;
        // A text option with no item is judged as an empty text; two or more items are refused.
        return kind == kRegKindStr && count <= 1 && m_rules.IsValidStr(name, s ? s : "");
    }
    case OptType::Double: {
        const char* s = kind == kRegKindStr && count == 1 ? v.GetStr(0) : nullptr;
        return s && m_rules.IsValidDouble(name, COptProf::ParseDouble(s));
    }
    case OptType::IntArray:
    case OptType::IntArrayFix: {
        if (kind != kRegKindInt || count < 1)
            return false;
        std::vector<int32_t> items;
        for (int32_t i = 0; i < count; ++i)
            items.push_back(v.GetInt(i));
        return m_rules.IsValidIntArray(name, items.data(), count);
    }
    case OptType::Bytes: {
        const RegBinItem* b = kind == kRegKindBin && count == 1 ? v.GetBin(0) : nullptr;
        return b && b->Count() >= 1 && m_rules.IsValidBin(name, b->bytes.data(), b->Count());
    }
    case OptType::TextList: {
        if (kind != kRegKindStr || count < 1)
            return false;
        std::vector<std::string> items;
        for (int32_t i = 0; i < count; ++i)
            items.emplace_back(v.GetStr(i) ? v.GetStr(i) : "");
        return m_rules.IsValidStrList(name, items.data(), count);
    }
    }
    return false;
}

void CExpOptFilter::Drop(CRegNode& node, CRegValue* v, const std::string& path)
{
    // The text of a name from the file is shortened: the log is no place for its payload.
    std::string at = Join(path, v);
    // 117 characters and three dots make 120.
    if (at.size() > 120)
        at = at.substr(0, 117) + "...";
    if (m_dropped.size() < kKeptPaths)
        m_dropped.push_back(at);
    ++m_count;
    // Comes last, because Join above reads the name from v. A dropped key takes its subtree along
    // and still counts as one entry.
    node.RemoveValue(v, 1);
}
