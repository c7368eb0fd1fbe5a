/*
 * Hands out a channel's queue file, creating it on first use; the play state owns it and callers
 * only borrow the pointer.
 */
#include "OnlineQueueFile.h"

#include "AppInfo.h"
#include "IntermReusFile.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkFile.h"

#include <memory>

namespace {
constexpr uint32_t kOnlineArea = 512 * 1024;
}

CIntermReusFile* OnlineQueueFile(CWorkFile& wf, size_t bit, const char* site)
{
    auto& files = wf.play->onlineFiles;
    // The list gets its 32 places at once, so bit must stay below 32.
    if (files.size() <= bit)
        files.resize(32);
    if (!files[bit]) {
        auto f = std::make_unique<CIntermReusFile>(kOnlineArea, 3, 0, 2);
        const std::string folder = GetTempFolder(wf.Opts());
        const uint32_t code = f->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", 5, false);
        if (code != 0) {
            g_MessErr.SetError(site, code, {}, FormatStr("%s, chnl=%zu", folder.c_str(), bit));
            return nullptr;
        }
        // Stored only once created: after a failure the place stays empty and the next call tries
        // again.
        files[bit] = std::move(f);
    }
    return files[bit].get();
}
