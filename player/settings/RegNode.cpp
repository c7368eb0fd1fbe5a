/*
 * Keeps one level of a value tree as a doubly linked list with a cursor. A lookup by name leaves
 * the cursor on its hit and removal works at the cursor, so removing by name is a find followed by
 * a removal there, and adding first removes a value of the same name. Owner pointers lead from a
 * node to the value that holds it and on to that value's node; climbing them ends at the root,
 * whose compare mode decides how lookups match names. Sorting and comparing work on this level's
 * list and leave what lies below to the values.
 */
#include "RegNode.h"
#include "RegTreeNames.h"
#include "RegValue.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string_view>

CRegNode::CRegNode() = default;

// Both modes are set before the values are added: the new node has no owner, so Add looks names up
// with the compare mode copied here.
CRegNode::CRegNode(const CRegNode& other) : m_CipherMode(other.m_CipherMode), m_CompareMode(other.m_CompareMode)
{
    for (RegValueLink* l = other.m_First; l; l = l->next)
        if (l->value)
            Add(std::make_unique<CRegValue>(*l->value));
}

CRegNode::~CRegNode()
{
    Clear();
}

void CRegNode::Clear()
{
    RegValueLink* l = m_First;
    while (l) {
        RegValueLink* next = l->next;
        delete l->value;
        delete l;
        l = next;
    }
    m_First = m_Last = m_Cursor = nullptr;
    m_Count = 0;
}

bool CRegNode::Add(CRegValue* value)
{
    if (!value || value->GetOwner())
        return false;
    // A value that holds this node (directly or further up) would make the tree a cycle.
    for (CRegValue* up = m_Owner; up; up = up->GetOwner() ? up->GetOwner()->GetOwner() : nullptr)
        if (up == value)
            return false;
    // Has to run before the value is linked, otherwise the lookup could find and destroy the new
    // value itself. Under a case-insensitive root, adding "Volume" replaces "VOLUME".
    Remove(value->GetName(), 1);
    auto* link = new RegValueLink;
    link->value = value;
    link->prev = m_Last;
    if (m_Last)
        m_Last->next = link;
    else
        m_First = link;
    m_Last = link;
    m_Cursor = link;
    ++m_Count;
    value->SetOwner(this);
    return true;
}

bool CRegNode::Add(std::unique_ptr<CRegValue> value)
{
    if (!value)
        return false;
    if (!Add(value.get()))
        return false;
    // Ownership is given up only once the node has linked the value.
    value.release();
    return true;
}

CRegValue* CRegNode::Find(const char* name)
{
    const std::string_view want = (name && *name) ? std::string_view(name) : std::string_view(kRegUnnamedValue);
    const uint32_t mode = GetCompareMode();
    for (RegValueLink* l = m_First; l; l = l->next) {
        if (!l->value || !l->value->GetName())
            continue;
        if (RegNamesMatch(l->value->GetName(), want, mode)) {
            m_Cursor = l;
            return l->value;
        }
    }
    return nullptr;
}

void CRegNode::Remove(const char* name, int destroy)
{
    if (Find(name))
        RemoveCurrent(destroy);
}

void CRegNode::RemoveValue(CRegValue* value, int destroy)
{
    if (value)
        Remove(value->GetName(), destroy);
}

// Takes the link out of the list but neither deletes it nor touches the cursor, so a caller must
// first move the cursor off it.
void CRegNode::Unlink(RegValueLink* link)
{
    if (link->prev)
        link->prev->next = link->next;
    else
        m_First = link->next;
    if (link->next)
        link->next->prev = link->prev;
    else
        m_Last = link->prev;
    --m_Count;
}

void CRegNode::RemoveCurrent(int destroy)
{
    RegValueLink* link = m_Cursor;
    if (!link)
        return;
    // Moved while the link still exists; after the last link the cursor becomes null.
    m_Cursor = link->next;
    Unlink(link);
    if (link->value) {
        // Add refuses a value with an owner, so a detached value could not be added again without
        // this.
        link->value->SetOwner(nullptr);
        if (destroy)
            delete link->value;
    }
    delete link;
}

CRegValue* CRegNode::FindPath(const char* path, int nearest)
{
    if (!path)
        return nullptr;
    const std::string_view p(path);
    const size_t slash = p.find('\\');
    // For "A\B" this is "A"; without a backslash it is the whole path, and a leading backslash
    // makes it empty.
    const std::string_view first = p.substr(0, slash);
    if (first.empty())
        return nullptr; // values never have an empty name
    const uint32_t mode = GetCompareMode();
    CRegValue* found = nullptr;
    for (RegValueLink* l = m_First; l; l = l->next) {
        if (l->value && l->value->GetName() && RegNamesMatch(l->value->GetName(), first, mode)) {
            m_Cursor = l;
            found = l->value;
            break;
        }
    }
    if (!found)
        return nullptr;
    if (slash == std::string_view::npos)
        return found;
    return found->FindPath(path, nearest);
}

int CRegNode::Equals(const CRegNode* a, const CRegNode* b, uint32_t mode)
{
    if (!a || !b)
        return a == b ? 1 : 0;
    if (a->m_Count != b->m_Count)
        return 0;
    const RegValueLink* la = a->m_First;
    const RegValueLink* lb = b->m_First;
    for (; la && lb; la = la->next, lb = lb->next)
        if (!CRegValue::Equals(la->value, lb->value, mode))
            return 0;
    return (!la && !lb) ? 1 : 0;
}

namespace {
// True when a must come after b: keys first, then names by unsigned bytes.
bool OutOfOrder(const CRegValue* a, const CRegValue* b)
{
    // With one key among the two, a must follow b exactly when b is the key; names count only
    // between values of the same sort.
    const bool aKey = a && a->GetKind() == kRegKindKey;
    const bool bKey = b && b->GetKind() == kRegKindKey;
    if (aKey != bKey)
        return bKey;
    const char* an = a && a->GetName() ? a->GetName() : "";
    const char* bn = b && b->GetName() ? b->GetName() : "";
    return std::strcmp(an, bn) > 0; // strcmp compares as unsigned char
}
} // namespace

void CRegNode::Sort()
{
    // A stable sort gives the order of repeated neighbour exchanges that never swap equals,
    // without their quadratic cost on large trees.
    std::vector<CRegValue*> values;
    values.reserve(static_cast<size_t>(std::max(m_Count, 0)));
    for (RegValueLink* l = m_First; l; l = l->next)
        values.push_back(l->value);
    // The arguments are swapped because the sort asks whether x comes before y, which holds when y
    // must come after x.
    std::stable_sort(
        values.begin(), values.end(), [](const CRegValue* x, const CRegValue* y) { return OutOfOrder(y, x); });
    size_t i = 0;
    // The links stay in place and only their values are dealt out anew, so the cursor keeps its
    // link but may now show another value.
    for (RegValueLink* l = m_First; l; l = l->next)
        l->value = values[i++];
    for (RegValueLink* l = m_First; l; l = l->next)
        if (l->value)
            l->value->Sort();
}

uint32_t CRegNode::SetCipherMode(uint32_t mode, int recursive)
{
    m_CipherMode = mode;
    if (recursive) {
        for (RegValueLink* l = m_First; l; l = l->next) {
            if (!l->value || l->value->GetKind() != kRegKindKey)
                continue;
            for (int32_t i = 0; i < l->value->GetCount(); ++i)
                if (CRegNode* n = l->value->GetNode(i))
                    n->SetCipherMode(mode, recursive);
        }
    }
    return m_CipherMode;
}

RegTreeRoot CRegNode::GetRoot()
{
    // Each round climbs from a node to the value holding it and on to that value's node. A holding
    // value without an owner is itself the root.
    CRegNode* node = this;
    for (;;) {
        CRegValue* v = node->m_Owner;
        if (!v)
            return {node, nullptr};
        if (!v->GetOwner())
            return {nullptr, v};
        node = v->GetOwner();
    }
}

uint32_t CRegNode::GetCompareMode() const
{
    const RegTreeRoot r = const_cast<CRegNode*>(this)->GetRoot();
    return r.node ? r.node->m_CompareMode : r.value->GetCompareMode();
}

void CRegNode::SetCompareMode(uint32_t mode)
{
    const RegTreeRoot r = GetRoot();
    if (r.node)
        r.node->m_CompareMode = mode;
    else
        r.value->SetCompareMode(mode);
}
