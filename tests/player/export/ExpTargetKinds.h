// Every kind of file export of the work file, each run through its launcher on two seconds of a
// recording: what the tests of the export targets (the file that is never lost, the guard of
// the recording itself, the stale work files) run for every kind.
#pragma once
#include "CodecFixtures.h"
#include "ExpTestMedia.h"
#include "VStrmSelPrm.h"
#include "WFmtUtil.h"
#include "WorkFile.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace exptest {

// The demonstration recording with its H.264 stream, made once per test run.
inline const codecfx::SharedFixtureDir& VideoSample()
{
    static const codecfx::SharedFixtureDir dir("media-export rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

// The bytes of a file.
inline std::string FileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

using Report = std::function<void(int)>;

struct ExportKind {
    const char* name;
    const char* ext;
    // Runs the export to path; 1 done, 0 cancelled, -1 failed.
    std::function<int(CWorkFile& wf, const std::string& path, const Report& report)> run;
};

inline int RunMp4Kind(CWorkFile& wf, const std::string& path, const Report& report, bool tracks)
{
    CVStrmSelPrm sel;
    sel.count = 1, sel.mask = 1, sel.multiStream = tracks ? 1 : 0;
    sel.ResetInsets();
    return wf.ExportMp4(path, WFmtToBytes(WFmtPcm(1, 22050, 16)), sel, -1, 0, 2, 2000, 4, 1, false, nullptr, report);
}

// The kinds; the Windows Media ones only where FFmpeg has their encoders.
inline std::vector<ExportKind> ExportKinds()
{
    std::vector<ExportKind> kinds = {
        {"WAV", ".wav",
            [](CWorkFile& wf, const std::string& path, const Report& report) {
                CWorkFile::ExpWavPrm p;
                p.path = path, p.endSec = 2, p.report = report;
                return wf.ExportWavBook(p);
            }},
        {"copy", ".hvk",
            [](CWorkFile& wf, const std::string& path, const Report& report) {
                CWorkFile::ExpHvkPrm p;
                p.path = path, p.end = 2, p.report = report;
                return wf.RunExportHVK(p);
            }},
        {"AVI", ".avi",
            [](CWorkFile& wf, const std::string& path, const Report& report) {
                CWorkFile::ExpMediaPrm p;
                p.path = path, p.endSec = 2, p.report = report;
                return wf.RunExportMedia(p);
            }},
        {"MP4", ".mp4",
            [](CWorkFile& wf, const std::string& path, const Report& report) {
                return RunMp4Kind(wf, path, report, false);
            }},
        {"MP4 tracks", ".mp4",
            [](CWorkFile& wf, const std::string& path, const Report& report) {
                return RunMp4Kind(wf, path, report, true);
            }},
    };
    for (const bool video : {false, true}) {
        const std::string profile = WmProfileText(video);
        if (profile.empty())
            continue;
        kinds.push_back({video ? "WMV" : "WMA", video ? ".wmv" : ".wma",
            [profile](CWorkFile& wf, const std::string& path, const Report& report) {
                CWorkFile::ExpMediaPrm p;
                p.path = path, p.endSec = 2, p.profile = profile, p.report = report;
                return wf.RunExportMedia(p);
            }});
    }
    return kinds;
}

} // namespace exptest
