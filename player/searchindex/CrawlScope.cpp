/*
 * Reads the crawl roots from the index into memory and decides each folder by its longest covering
 * root.
 */
#include "CrawlScope.h"

#include "FolderWalk.h"
#include "SearchIndexDb.h"

bool CCrawlScope::Load(CSearchIndexDb& db)
{
    m_roots.clear();
    CIndexStmt st;
    if (!st.Prepare(db.Handle(), "SELECT path, kind FROM roots ORDER BY path", {}, nullptr))
        return false;
    int rc;
    while ((rc = st.Step(nullptr)) == 1)
        m_roots.push_back({st.Text(0), st.Int(1) != 0});
    // A partial list could lack a left-out root, so a failed step leaves none and Includes answers
    // false.
    if (rc < 0)
        m_roots.clear();
    return rc == 0;
}

bool CCrawlScope::Includes(const std::string& folder) const
{
    size_t best = 0;
    bool in = false;
    for (const Root& r : m_roots)
        if (IsPathCoveredBy(folder, r.path) && r.path.size() >= best) {
            best = r.path.size();
            in = r.include;
        }
    return in;
}
