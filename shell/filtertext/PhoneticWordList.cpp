/*
 * Splits the text once and codes each word for every requested kind, with a separate set per kind
 * deciding whether a code is new to that list.
 */
#include "PhoneticWordList.h"

#include "MatchField.h"

#include <unordered_set>
#include <vector>

void PhoneticWordList(const std::string& text, const unsigned* kinds, std::string* lists, int count)
{
    if (!kinds || !lists || count <= 0 || text.empty())
        return;
    for (int j = 0; j < count; ++j)
        lists[j].clear();
    std::vector<CMatchField::CVarWordPos> words;
    CMatchField::SplitWords(text.c_str(), CMatchField::kPhonNone, &words, 0);
    std::vector<std::unordered_set<std::string>> seen(static_cast<size_t>(count));
    std::string code;
    for (const CMatchField::CVarWordPos& w : words)
        for (int j = 0; j < count; ++j) {
            CMatchField::GetPhoneticCode(code, kinds[j], w.strText.c_str());
            // Words that sound alike share a code: the second insert reports false, so the list
            // keeps the code at its first place.
            if (code.empty() || !seen[size_t(j)].insert(code).second)
                continue;
            if (!lists[j].empty())
                lists[j] += ' ';
            lists[j] += code;
        }
}
