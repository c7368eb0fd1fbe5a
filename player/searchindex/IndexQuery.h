// The statement that asks the search index for the recordings of one scope that may match a
// search: the scope as a folder range (or one folder without subfolders), the file pattern,
// one full-text condition per word (or its sound-alike code), the docket field words in the
// docket fields, and the days. Every value is bound; full-text query strings quote each term.
// The answer narrows the candidates only: every candidate is still matched in full.
#pragma once
#include "FFindPrm.h"
#include "SearchIndexDb.h"

#include <string>
#include <string_view>
#include <vector>

struct CIndexQuery {
    std::string sql;
    std::vector<IndexBind> binds;
    // Conditions beyond scope and pattern; 0 means the index cannot narrow the search.
    int conditions = 0;

    // The statement with its values, for the search log.
    std::string TraceText() const;
};

CIndexQuery BuildIndexQuery(const FFindPrm& prm, const std::string& scope);

// The statement listing every indexed file of a scope with its size, time and inode: the
// direct check of files new or changed since their row.
CIndexQuery BuildScopeFilesQuery(const std::string& scope, int subfolders);

// A full-text query string of one term: in double quotes, inner double quotes doubled.
std::string FtsTerm(const std::string& text);
// Characters (not bytes) of a UTF-8 text.
size_t Utf8Chars(const std::string& text);
// The pieces of a text between white space (spaces and line ends, the white space the matcher
// ends its words at), in order. The index keeps each piece of a recording's texts once, so a
// query asks for each piece of a phrase on its own.
std::vector<std::string_view> SpacePieces(std::string_view text);
// Calls fn(piece) for each of those pieces in order, without making a list.
template<class F> void ForEachSpacePiece(std::string_view text, F fn)
{
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && space(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !space(text[end]))
            ++end;
        if (end > at)
            fn(text.substr(at, end - at));
        at = end;
    }
}
