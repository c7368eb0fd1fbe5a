/*
 * Builds SQL text and its bound values side by side, for the candidates of a search and for the
 * files of a scope. Each "?" is appended together with its value, so the binds must stay in the
 * order of the placeholders. Search text is split into words by CMatchField, and each word becomes
 * trigram terms, a sound-alike code or both. A word that offers neither adds no condition, which
 * leaves more candidates rather than losing some.
 */
#include "IndexQuery.h"

#include "FolderWalk.h"
#include "MatchField.h"

#include <cstdio>

namespace {

// A trigram index finds substrings of three characters or more only.
constexpr size_t kTrigram = 3;

// Conditions on the scope: the folder itself and, with subfolders, every folder whose text
// lies in the range [folder + "/", folder + "0") ("0" follows "/").
void AddScope(CIndexQuery& q, const std::string& scope, int subfolders)
{
    const std::string folder = TrimFolderSlash(scope);
    if (!subfolders) {
        q.sql += "dir = ?";
        q.binds.push_back(IndexBind::Text(folder));
        return;
    }
    // For "/a" the bounds are "/a/" and "/a0", which take in "/a/b" but not "/ab"; for "/" they
    // are "/" and "0".
    const std::string below = folder == "/" ? "/" : folder + "/";
    std::string end = below;
    end.back() = char(end.back() + 1);
    q.sql += "(dir = ? OR (dir >= ? AND dir < ?))";
    q.binds.push_back(IndexBind::Text(folder));
    q.binds.push_back(IndexBind::Text(below));
    q.binds.push_back(IndexBind::Text(end));
}

std::string ColumnSet(int entry, bool codes, bool metaPhone)
{
    if (entry == 0)
        return codes ? CSearchIndexDb::CodeColumn(0, metaPhone) : CSearchIndexDb::TextColumn(0);
    // A docket field's words are looked for in every docket field: which column a value lands
    // in depends on the fields with values of each docket, not on the field's number alone.
    std::string set = "{";
    for (int k = 1; k <= CSearchIndexDb::kDockFields; ++k)
        set += (k > 1 ? " " : "") + (codes ? CSearchIndexDb::CodeColumn(k, metaPhone) : CSearchIndexDb::TextColumn(k));
    return set + "}";
}

// The pieces of a word that the trigram index can find.
std::vector<std::string> TrigramPieces(const std::string& word)
{
    std::vector<std::string> pieces;
    // Pieces too short for the index are dropped one by one: "AB CDEF" is asked for as "CDEF"
    // alone, which can only widen the answer.
    for (const std::string_view piece : SpacePieces(word))
        if (Utf8Chars(std::string(piece)) >= kTrigram)
            pieces.emplace_back(piece);
    return pieces;
}

void AddWords(CIndexQuery& q, int entry, const std::string& text, uint32_t phonAlg)
{
    CMatchField field;
    field.Parse(int(phonAlg), text.c_str(), 0);
    std::vector<CMatchField::VarWord> words;
    field.GetWords(&words);
    const bool phonetic = phonAlg == 1 || phonAlg == 2;
    for (const CMatchField::VarWord& w : words) {
        const std::vector<std::string> pieces = TrigramPieces(w.strText);
        const bool byText = !pieces.empty();
        const bool byCode = phonetic && !w.strCode.empty();
        if (!byText && !byCode)
            continue; // a short word without a code narrows nothing
        // The brackets keep the OR inside this word's condition. Within them AND binds tighter
        // than OR, so a row passes with all the text pieces or with the code alone.
        q.sql += " AND (";
        for (size_t i = 0; i < pieces.size(); ++i) {
            q.sql += i ? " AND " : "";
            q.sql += "id IN (SELECT rowid FROM texts WHERE texts MATCH ?)";
            q.binds.push_back(IndexBind::Text(ColumnSet(entry, false, false) + " : " + FtsTerm(pieces[i])));
        }
        if (byCode) {
            q.sql += byText ? " OR " : "";
            q.sql += "id IN (SELECT rowid FROM codes WHERE codes MATCH ?)";
            q.binds.push_back(IndexBind::Text(ColumnSet(entry, true, phonAlg == 1) + " : " + FtsTerm(w.strCode)));
        }
        q.sql += ")";
        ++q.conditions;
    }
}

int DayNumber(const hvk::platform::SYSTEMTIME& d)
{
    // Year 2001, month 2, day 3 gives 20010203. Such numbers sort as the dates do, which BETWEEN
    // relies on, and DayOf in RecordingTexts.cpp forms its days the same way.
    return int(d.wYear) * 10000 + int(d.wMonth) * 100 + int(d.wDay);
}

} // namespace

std::string FtsTerm(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // The text a"b becomes "a""b", so a quote in a search word cannot end the term early.
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::vector<std::string_view> SpacePieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    ForEachSpacePiece(text, [&](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

size_t Utf8Chars(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

std::string CIndexQuery::TraceText() const
{
    std::string out = sql;
    for (size_t i = 0; i < binds.size(); ++i)
        out += "\r\n\t?" + std::to_string(i + 1) + " = ["
            + (binds[i].isInt ? std::to_string(binds[i].num) : binds[i].text) + "]";
    return out;
}

CIndexQuery BuildIndexQuery(const FFindPrm& prm, const std::string& scope)
{
    CIndexQuery q;
    q.sql = "SELECT path FROM files WHERE ";
    AddScope(q, scope, int(prm.bSubFolders));
    q.sql += " AND lname GLOB ?";
    // GLOB compares case, so the pattern is lowered by the same function as the stored names.
    q.binds.push_back(IndexBind::Text(AsciiLower(prm.strPattern)));
    AddWords(q, 0, prm.strText, prm.nPhonAlg);
    // Entry 0 is the whole recording's text, so docket field k is entry k + 1.
    for (int k = 0; k < prm.DockCount(); ++k)
        AddWords(q, k + 1, prm.strDockFld[k], prm.nPhonAlg);
    if (prm.nDateMode == 1 || prm.nDateMode == 2) {
        q.sql += " AND id IN (SELECT file FROM recdays WHERE day BETWEEN ? AND ?)";
        q.binds.push_back(IndexBind::Int(DayNumber(prm.stDate1)));
        // Mode 1 asks for a single day by using stDate1 at both ends; mode 2 runs through stDate2,
        // that day included.
        q.binds.push_back(IndexBind::Int(DayNumber(prm.nDateMode == 2 ? prm.stDate2 : prm.stDate1)));
        ++q.conditions;
    }
    q.sql += " ORDER BY path";
    return q;
}

CIndexQuery BuildScopeFilesQuery(const std::string& scope, int subfolders)
{
    CIndexQuery q;
    q.sql = "SELECT path, size, mtime, inode FROM files WHERE ";
    // No conditions are counted here, and without ORDER BY the rows come in no promised order.
    AddScope(q, scope, subfolders);
    return q;
}
