// Reads any bytes as the user's search index file as find in files uses it: the three checks of
// the index, the crawl scope, the status the indexer reports, and a word query and the scope's
// file list read through the search engine's client. A damaged file is refused, answers rows
// or fails a query with the database's error.
#include "CrawlScope.h"
#include "FFindPrm.h"
#include "IndexQuery.h"
#include "MessError.h"
#include "SearchIndexDb.h"
#include "SearchIndexer.h"
#include "WSearchCatalog.h"
#include "WSearchDb.h"
#include "fuzz/FuzzRamFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A query through the engine's client, its rows read to the end.
void Ask(const std::string& path, const CIndexQuery& query)
{
    CMessError err;
    CWSearchDb db(&err, path);
    std::vector<std::string> rows;
    if (db.Open() && db.Execute(&query, 1))
        db.ReadRows(&rows, 1);
    db.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzRamFile("index") + ".db";
    std::filesystem::remove(path + "-journal");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    IsWSearchAvailable(path);
    std::string status, reason;
    GetWSearchStatus(nullptr, &status, &reason, path);
    IsFolderInCrawlScope("/srv/court/2024", path);
    IndexStatus st;
    std::string err;
    CSearchIndexer(path).Status(&st, &err);

    FFindPrm prm;
    prm.strPattern = "*.hvk";
    prm.bSubFolders = 1;
    prm.bUseIndex = 1;
    prm.nPhonAlg = 1;
    prm.strText = "judge Smith";
    Ask(path, BuildIndexQuery(prm, "/srv/court"));
    Ask(path, BuildScopeFilesQuery("/srv/court", 1));
    return 0;
}
