/*
 * Builds, copies, compares and searches the typed items behind one value of the tree. The kind
 * selects which of the item lists is live, and the readers check it before touching an item. A key
 * value owns its nodes and each node points back to it, so paths, the root and the compare mode
 * are found by climbing from value to node to value until there is no owner. The copy constructors
 * go through Copy, which rebuilds the nodes and sets their back pointers. The secret names are one
 * set shared by all values, guarded by a mutex.
 */
#include "RegValue.h"
#include "RegTreeNames.h"

#include <cstring>
#include <mutex>
#include <set>

CRegValue::CRegValue() = default;

CRegValue::CRegValue(const char* name, const CRegNode& node) : m_Kind(kRegKindKey)
{
    SetName(name);
    AdoptNode(std::make_unique<CRegNode>(node));
}

// A null entry becomes an empty node, so item indexes still line up with the caller's array. A
// null array gives a key without nodes.
CRegValue::CRegValue(const char* name, const CRegNode* const* nodes, int32_t count) : m_Kind(kRegKindKey)
{
    SetName(name);
    for (int32_t i = 0; nodes && i < count; ++i)
        AdoptNode(nodes[i] ? std::make_unique<CRegNode>(*nodes[i]) : std::make_unique<CRegNode>());
}

CRegValue::CRegValue(const char* name, int32_t number) : m_Kind(kRegKindInt), m_Ints {number}
{
    SetName(name);
}

CRegValue::CRegValue(const char* name, const int32_t* numbers, int32_t count) : m_Kind(kRegKindInt)
{
    SetName(name);
    if (numbers && count > 0)
        m_Ints.assign(numbers, numbers + count);
}

// A null text is kept as an absent item: the count is still 1, and GetStr(0) returns null rather
// than an empty string.
CRegValue::CRegValue(const char* name, const char* text) : m_Kind(kRegKindStr)
{
    SetName(name);
    m_Strs.push_back(text ? std::optional<std::string>(text) : std::nullopt);
}

CRegValue::CRegValue(const char* name, const char* const* texts, int32_t count) : m_Kind(kRegKindStr)
{
    SetName(name);
    for (int32_t i = 0; texts && i < count; ++i)
        m_Strs.push_back(texts[i] ? std::optional<std::string>(texts[i]) : std::nullopt);
}

// Makes exactly one item, an empty one when there are no bytes. The enciphered flag picks the
// kind; the bytes are stored here as given.
CRegValue::CRegValue(const char* name, const uint8_t* bytes, int32_t count, int enciphered)
    : m_Kind(enciphered ? kRegKindBinx : kRegKindBin)
{
    SetName(name);
    RegBinItem item;
    if (bytes && count > 0)
        item.bytes.assign(bytes, bytes + count);
    m_Bins.push_back(std::move(item));
}

CRegValue::CRegValue(
    const char* name, const uint8_t* const* bytes, const int32_t* counts, int enciphered, int32_t count)
    : m_Kind(enciphered ? kRegKindBinx : kRegKindBin)
{
    SetName(name);
    for (int32_t i = 0; i < count; ++i) {
        RegBinItem item;
        // A missing block or a count of 0 or less still adds an empty item, which keeps the
        // positions of the later ones.
        if (bytes && counts && bytes[i] && counts[i] > 0)
            item.bytes.assign(bytes[i], bytes[i] + counts[i]);
        m_Bins.push_back(std::move(item));
    }
}

// The copy starts detached, since Copy leaves m_Owner alone and it begins as null.
CRegValue::CRegValue(const CRegValue& other)
{
    Copy(other);
}

CRegValue::CRegValue(const char* name, const CRegValue& other)
{
    // Copy overwrites the name, so the new name has to be set after it.
    Copy(other);
    SetName(name);
}

CRegValue::~CRegValue()
{
    FreeItems();
}

// Empties all the lists whatever the kind is. Kind, name and owner stay, so a caller that changes
// the kind sets it itself.
void CRegValue::FreeItems()
{
    for (auto& n : m_Nodes)
        if (n)
            n->Clear();
    m_Nodes.clear();
    m_Ints.clear();
    m_Strs.clear();
    m_Bins.clear();
}

void CRegValue::SetName(const char* name)
{
    m_Name = (name && *name) ? name : kRegUnnamedValue;
    m_HasName = true;
}

void CRegValue::SetKindEmpty()
{
    FreeItems();
    m_Kind = kRegKindEmpty;
}

// Takes ownership and makes the value a key. The back pointer must be set here, as GetPath and
// GetCompareMode climb through it; null is ignored.
void CRegValue::AdoptNode(std::unique_ptr<CRegNode> node)
{
    if (!node)
        return;
    node->SetOwner(this);
    m_Nodes.push_back(std::move(node));
    m_Kind = kRegKindKey;
}

void CRegValue::Copy(const CRegValue& other)
{
    if (&other == this)
        return;
    // Built aside first: the other value may lie inside this value's own tree.
    std::vector<std::unique_ptr<CRegNode>> nodes;
    for (const auto& n : other.m_Nodes)
        nodes.push_back(n ? std::make_unique<CRegNode>(*n) : std::make_unique<CRegNode>());
    std::vector<int32_t> ints = other.m_Ints;
    std::vector<std::optional<std::string>> strs = other.m_Strs;
    std::vector<RegBinItem> bins = other.m_Bins;
    const int32_t kind = other.m_Kind;
    const uint32_t compareMode = other.m_CompareMode;
    // A source that was never named yields an empty name, which SetName below turns into the
    // unnamed marker.
    const std::string name = other.m_HasName ? other.m_Name : std::string();

    // From here on the other value must not be read, since freeing this value's nodes may have
    // destroyed it.
    FreeItems();
    m_Kind = kind;
    m_CompareMode = compareMode;
    SetName(name.c_str());
    for (auto& n : nodes)
        n->SetOwner(this);
    m_Nodes = std::move(nodes);
    m_Ints = std::move(ints);
    m_Strs = std::move(strs);
    m_Bins = std::move(bins);
}

int32_t CRegValue::GetCount() const
{
    switch (m_Kind) {
    case kRegKindKey: return static_cast<int32_t>(m_Nodes.size());
    case kRegKindInt: return static_cast<int32_t>(m_Ints.size());
    case kRegKindStr: return static_cast<int32_t>(m_Strs.size());
    case kRegKindBin:
    case kRegKindBinx: return static_cast<int32_t>(m_Bins.size());
    default: return 0;
    }
}

CRegNode* CRegValue::GetNode(int32_t i) const
{
    return (m_Kind == kRegKindKey && i >= 0 && i < static_cast<int32_t>(m_Nodes.size())) ? m_Nodes[i].get() : nullptr;
}

int32_t CRegValue::GetInt(int32_t i) const
{
    return (m_Kind == kRegKindInt && i >= 0 && i < static_cast<int32_t>(m_Ints.size())) ? m_Ints[i] : 0;
}

const char* CRegValue::GetStr(int32_t i) const
{
    if (m_Kind != kRegKindStr || i < 0 || i >= static_cast<int32_t>(m_Strs.size()) || !m_Strs[i])
        return nullptr;
    return m_Strs[i]->c_str();
}

const RegBinItem* CRegValue::GetBin(int32_t i) const
{
    if ((m_Kind != kRegKindBin && m_Kind != kRegKindBinx) || i < 0 || i >= static_cast<int32_t>(m_Bins.size()))
        return nullptr;
    return &m_Bins[i];
}

// With "Audio\Out\Vol", a value named Audio matches the first part and passes "Out\Vol" to its
// first node. If the rest is not found, a nonzero nearest returns this value instead of null; a
// mismatch in the first part returns null either way.
CRegValue* CRegValue::FindPath(const char* path, int nearest)
{
    if (!path)
        return nullptr;
    const std::string_view p(path);
    const size_t slash = p.find('\\');
    if (!m_HasName || !RegNamesMatch(m_Name, p.substr(0, slash), GetCompareMode()))
        return nullptr;
    if (slash == std::string_view::npos)
        return this;
    if (m_Kind == kRegKindKey && !m_Nodes.empty() && m_Nodes[0]) {
        const std::string rest(p.substr(slash + 1));
        if (CRegValue* v = m_Nodes[0]->FindPath(rest.c_str(), nearest))
            return v;
    }
    return nearest ? this : nullptr;
}

int CRegValue::Equals(const CRegValue* a, const CRegValue* b, uint32_t mode)
{
    if (!a || !b)
        return a == b ? 1 : 0;
    // Equal kinds and counts are settled first, so the loops below can index both lists with one
    // counter. Plain and enciphered blocks differ even when their bytes agree.
    if (a->m_Kind != b->m_Kind || a->GetCount() != b->GetCount())
        return 0;
    const std::string_view an = a->m_HasName ? std::string_view(a->m_Name) : std::string_view();
    const std::string_view bn = b->m_HasName ? std::string_view(b->m_Name) : std::string_view();
    if (!RegNamesMatch(an, bn, mode == 1 ? 1 : 0))
        return 0;
    switch (a->m_Kind) {
    case kRegKindKey:
        for (size_t i = 0; i < a->m_Nodes.size(); ++i)
            if (!CRegNode::Equals(a->m_Nodes[i].get(), b->m_Nodes[i].get(), mode))
                return 0;
        return 1;
    case kRegKindInt: return a->m_Ints == b->m_Ints ? 1 : 0;
    case kRegKindStr:
        for (size_t i = 0; i < a->m_Strs.size(); ++i)
            if (a->m_Strs[i].value_or(std::string()) != b->m_Strs[i].value_or(std::string()))
                return 0;
        return 1;
    case kRegKindBin:
    case kRegKindBinx:
        for (size_t i = 0; i < a->m_Bins.size(); ++i)
            if (a->m_Bins[i].bytes != b->m_Bins[i].bytes)
                return 0;
        return 1;
    default: return 1;
    }
}

// Passes the sort on to the held nodes; the items of this value keep their indexes.
void CRegValue::Sort()
{
    if (m_Kind == kRegKindKey)
        for (auto& n : m_Nodes)
            if (n)
                n->Sort();
}

int CRegValue::GetPath(const CRegValue* value, char* buf, int size, int includeSelf)
{
    if (!value)
        return -3;
    const std::string path = value->GetPath(includeSelf);
    const int len = static_cast<int>(path.size());
    // The size must leave room for the zero: "Audio" needs 6. With 5 nothing is written, but the
    // length 5 is still returned.
    if (buf && size > len) {
        std::memcpy(buf, path.data(), path.size());
        buf[len] = '\0';
    }
    return len;
}

std::string CRegValue::GetPath(int includeSelf) const
{
    std::vector<const CRegValue*> chain;
    const CRegValue* v = this;
    if (!includeSelf)
        v = m_Owner ? m_Owner->GetOwner() : nullptr;
    // The climb collects names from the bottom up, so the chain Vol, Out, Audio is joined in
    // reverse to "Audio\Out\Vol".
    for (; v; v = v->m_Owner ? v->m_Owner->GetOwner() : nullptr)
        chain.push_back(v);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '\\';
        if ((*it)->m_HasName)
            path += (*it)->m_Name;
    }
    return path;
}

RegTreeRoot CRegValue::GetRoot()
{
    if (!m_Owner)
        return {nullptr, this};
    return m_Owner->GetRoot();
}

// While the value has an owner its own m_CompareMode is ignored and the node above answers; the
// field counts only for a detached value or the top of a tree.
uint32_t CRegValue::GetCompareMode() const
{
    if (!m_Owner)
        return m_CompareMode;
    return m_Owner->GetCompareMode();
}

void CRegValue::SetCompareMode(uint32_t mode)
{
    if (!m_Owner)
        m_CompareMode = mode;
    else
        m_Owner->SetCompareMode(mode);
}

namespace {
// The entries must be lower case, because lookups fold the asked name before searching.
struct SecretNames {
    std::mutex mu;
    std::set<std::string> folded {"fwebpassword", "securpassrec"};
};
// Built on first use, so it is ready even for calls made during static initialization.
SecretNames& Secrets()
{
    static SecretNames s;
    return s;
}
// Folds A to Z only, independent of the locale; other bytes pass unchanged.
std::string FoldName(std::string_view n)
{
    std::string f(n);
    for (char& c : f)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return f;
}
} // namespace

void CRegValue::AddSecretName(std::string_view name)
{
    std::lock_guard<std::mutex> lock(Secrets().mu);
    Secrets().folded.insert(FoldName(name));
}

// The whole name must match: "FWebPassword" is found, "FWebPassword2" is not. The dump asks this
// for each named value, and each call takes the lock.
bool CRegValue::IsSecretName(std::string_view name)
{
    std::lock_guard<std::mutex> lock(Secrets().mu);
    return Secrets().folded.count(FoldName(name)) != 0;
}
