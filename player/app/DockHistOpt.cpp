/*
 * Passes the docket histories through to the option set, adding only a length limit when reading.
 */
#include "DockHistOpt.h"

#include "OptProf.h"

int CDockHistOpt::GetOptStrList(const char* name, std::vector<std::string>* list, int most)
{
    std::vector<std::string> all = m_options.GetOptStrList(name);
    // A negative most means no limit. The returned count is taken after the cut and is also given
    // when list is null.
    if (most >= 0 && int(all.size()) > most)
        all.resize(size_t(most));
    const int n = int(all.size());
    if (list)
        *list = std::move(all);
    return n;
}

void CDockHistOpt::AddOptStrMru(const char* name, const std::string& text, int most, bool caseSensitive, bool common)
{
    m_options.AddOptStrMru(name, text, most, caseSensitive, common);
}

void CDockHistOpt::DeleteOpt(const char* name, bool common)
{
    m_options.DeleteOpt(name, common);
}
