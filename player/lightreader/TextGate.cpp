#include "TextGate.h"

#include "MatchField.h"
#include "StringTable.h"

namespace {

constexpr unsigned kIdsNotesHeading = 60446; // the notes text's heading, which the reader adds

// Only words of ASCII letters and digits with a letter: no phonetic code, no date in the
// "YYYYMMDD" form the reader makes of date fields, no separator a text could be cut at.
bool Decides(const std::string& word)
{
    bool letter = false;
    for (unsigned char c : word) {
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alpha && !(c >= '0' && c <= '9'))
            return false;
        letter = letter || alpha;
    }
    return letter;
}

// The bytes in lower case (ASCII only: the reader's case folding keeps every other byte as it
// is); false when a byte is a control character the reader would drop.
bool AppendLower(std::string& out, std::string_view in)
{
    const size_t at = out.size();
    out.resize(at + in.size());
    bool clean = true;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        clean = clean && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r');
        out[at + i] = char(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
    return clean;
}

} // namespace

CTextGate::CTextGate(const FFindPrm& prm)
{
    if (prm.nPhonAlg == 1 || prm.nPhonAlg == 2)
        return;
    CMatchField field;
    field.Parse(0, prm.strText.c_str(), 0);
    std::vector<CMatchField::VarWord> words;
    field.GetWords(&words);
    for (const CMatchField::VarWord& w : words)
        if (Decides(w.strText)) {
            std::string lower;
            AppendLower(lower, w.strText);
            m_words.push_back(std::move(lower));
        }
}

bool CTextGate::MayHold(std::string_view notes, std::string_view marks) const
{
    if (m_words.empty())
        return true;
    std::string bytes;
    bytes.reserve(notes.size() + marks.size() + 32);
    if (!AppendLower(bytes, notes) || !AppendLower(bytes, "\n") || !AppendLower(bytes, marks))
        return true;
    if (bytes.find("<play_") != std::string::npos || bytes.find("windows-1252") != std::string::npos)
        return true;
    const char* heading = FindStr(kIdsNotesHeading);
    AppendLower(bytes, "\nnotes\n");
    AppendLower(bytes, heading ? heading : "");
    for (const std::string& w : m_words)
        if (bytes.find(w) == std::string::npos)
            return false;
    return true;
}
