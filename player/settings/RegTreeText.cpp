// The text dump of value trees, written into the debug log and the reports. Secret values
// (saved passwords) show only their size, never their bytes.
#include "RegNode.h"
#include "RegValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void Indent(std::string& out, int level)
{
    // Each level adds two spaces. A negative level counts as 0, and the run stops growing at 1024
    // spaces, so level 600 indents no further than level 512.
    out.append(static_cast<size_t>(std::min(2 * std::max(level, 0), 1024)), ' ');
}

void AppendInt(std::string& out, const char* format, long long v)
{
    char buf[48];
    // snprintf returns the length the whole text needs, which can exceed buf. The cap at 47 keeps
    // append inside the buffer, and a negative result (a format error) adds nothing.
    const int n = std::snprintf(buf, sizeof buf, format, v);
    if (n > 0)
        out.append(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
}

void AppendSecret(std::string& out, size_t bytes)
{
    out += "= (secret, ";
    AppendInt(out, "%lld", static_cast<long long>(bytes));
    out += " bytes)\r\n";
}

// Copies as much as fits and returns the full length, so a caller can pass a null out to learn the
// size first. No terminating zero is written: a 10-byte text with outSize 4 copies 4 bytes and
// returns 10.
int64_t CopyOut(const std::string& text, char* out, int64_t outSize)
{
    if (out && outSize > 0)
        std::memcpy(
            out, text.data(), static_cast<size_t>(std::min<int64_t>(outSize, static_cast<int64_t>(text.size()))));
    return static_cast<int64_t>(text.size());
}

} // namespace

// Writes the body of one node and recurses through CRegValue::AppendText. The "pack[0] " prefix
// belongs to the top node alone, because a nested node follows the "pack " its value has already
// written.
void CRegNode::AppendText(std::string& out, int level, int sort, bool top, int includeKeys) const
{
    if (top)
        out += "pack[0] ";
    if (m_CipherMode != 0) {
        out += '(';
        AppendInt(out, "e%lld", static_cast<long long>(m_CipherMode));
        out += ")\r\n";
    }
    out += "\r\n";
    Indent(out, level);
    out.append(30, '-');
    out += "\r\n";
    for (RegValueLink* l = m_First; l; l = l->next) {
        if (!l->value)
            continue;
        // Key values can be left out at the top only; nested nodes are called with top false, so
        // their keys are listed.
        if (top && includeKeys <= 0 && l->value->GetKind() == kRegKindKey)
            continue;
        l->value->AppendText(out, level + 1, sort);
    }
}

int64_t CRegNode::GetText(char* out, int64_t outSize, int sort, int includeKeys)
{
    // Sorting acts on this node itself, not on the text, so a pure size query (null out) skips it.
    if (out && sort > 0)
        Sort();
    std::string text;
    AppendText(text, 0, sort, true, includeKeys);
    return CopyOut(text, out, outSize);
}

std::string CRegNode::GetText(int sort, int includeKeys)
{
    if (sort > 0)
        Sort();
    std::string text;
    AppendText(text, 0, sort, true, includeKeys);
    return text;
}

// Writes the quoted name, then the items. One number 12 named Vol at level 0 gives "Vol" = 12
// (0xC), while two or more items give a type word, the count in brackets and one indexed row per
// item.
void CRegValue::AppendText(std::string& out, int level, int sort) const
{
    Indent(out, level);
    out += '"';
    out += m_HasName ? m_Name : std::string();
    out += "\" ";
    const int32_t count = GetCount();
    if (m_Kind == kRegKindKey) {
        out += "pack ";
    } else if (m_Kind == kRegKindBinx || count != 1) {
        switch (m_Kind) {
        case kRegKindInt: out += "int "; break;
        case kRegKindStr: out += "str "; break;
        case kRegKindBin: out += "bin "; break;
        case kRegKindBinx: out += "(binx) "; break;
        default: out += "??? "; break;
        }
    }
    if (count != 1) {
        out += '(';
        AppendInt(out, "%lld", count);
        out += ")\r\n";
    }
    const bool secret = m_HasName && IsSecretName(m_Name);
    for (int32_t i = 0; i < count; ++i) {
        if (count != 1) {
            Indent(out, level);
            AppendInt(out, "[%lld] ", i);
        }
        switch (m_Kind) {
        case kRegKindKey:
            if (const CRegNode* n = m_Nodes[i].get())
                n->AppendText(out, level, sort, false, 1);
            break;
        case kRegKindInt:
            if (secret) {
                // A number is held in 32 bits, hence the fixed 4 bytes.
                AppendSecret(out, 4);
                break;
            }
            AppendInt(out, "= %lld", m_Ints[i]);
            // Up to 9 the decimal and hex digits are the same, so hex is added from 10 on;
            // negative numbers show decimal only.
            if (m_Ints[i] > 9)
                AppendInt(out, " (0x%llX)", static_cast<long long>(static_cast<uint32_t>(m_Ints[i])));
            out += "\r\n";
            break;
        case kRegKindStr:
            if (secret) {
                // An absent text reports 0 bytes, just like an empty one.
                AppendSecret(out, m_Strs[i] ? m_Strs[i]->size() : 0);
                break;
            }
            out += "= \"";
            out += m_Strs[i] ? *m_Strs[i] : std::string("<NULL>");
            out += "\"\r\n";
            break;
        case kRegKindBin: {
            const auto& bytes = m_Bins[i].bytes;
            if (secret) {
                AppendSecret(out, bytes.size());
                break;
            }
            out += '(';
            AppendInt(out, "%lld", static_cast<long long>(bytes.size()));
            out += ") = ";
            static const char kHex[] = "0123456789ABCDEF";
            for (uint8_t b : bytes) {
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
                out += ' ';
            }
            // Bytes below 32 or above 127 become dots, so line breaks in the data cannot split the
            // row. The bytes 41 0A print as (2) = 41 0A  [A.].
            out += " [";
            for (uint8_t b : bytes)
                out += (b < 32 || b > 127) ? '.' : static_cast<char>(b);
            out += "]\r\n";
            break;
        }
        case kRegKindBinx:
            // Enciphered items never show their bytes.
            out += '(';
            AppendInt(out, "%lld", static_cast<long long>(m_Bins[i].bytes.size()));
            out += ") =  []\r\n";
            break;
        default: break;
        }
    }
}

int64_t CRegValue::GetText(char* out, int64_t outSize, int level, int sort)
{
    std::string text;
    AppendText(text, level, sort);
    return CopyOut(text, out, outSize);
}
