// The copy of a content folder beside an exported file: every file and sub-folder, with the
// space checked first, the files' times kept, pause and cancel between blocks. It never
// overwrites a file that is there, never follows a link out of the folder, and after a
// cancel or a failure removes exactly what it made.
#include "FolderUtil.h"
#include "FileInfoText.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuf = 0xFFFF;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What one copy made, in the order it made it.
struct ContCopyRun {
    std::vector<fs::path> made;
    void Undo()
    {
        std::error_code ec;
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            fs::remove(*it, ec); // folders go last, when they are empty again
    }
};

bool Inside(const fs::path& p, const fs::path& root)
{
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(p, ec);
    if (ec)
        return false;
    auto r = root.begin();
    for (auto i = c.begin(); r != root.end(); ++i, ++r)
        if (i == c.end() || *i != *r)
            return false;
    return true;
}

} // namespace

int CWorkFile::CopyContFiles(const std::string& src, const std::string& dst, const std::function<void(int)>& report)
{
    std::error_code ec;
    if (src.empty() || dst.empty() || !fs::is_directory(src, ec) || !fs::is_directory(dst, ec))
        return 1;
    std::vector<std::string> list;
    uint64_t size = 0;
    if (!GetFolderSize(src, true, &size, &g_MessErr, &list)) {
        g_MessErr.AddPoint("00BE1FKZZHJD076");
        return -1;
    }
    struct statvfs st { };
    if (statvfs(dst.c_str(), &st) != 0) {
        g_MessErr.SetError("7UOIRIWC6HR0TZF", uint32_t(errno), {}, dst);
        return -1;
    }
    const uint64_t avail = uint64_t(st.f_bavail) * st.f_frsize;
    if (avail < size) {
        g_MessErr.SetError("UTANGVG5MFT5JLS", 112,
            FormatStr("There is not enough disk space available in the \"%s\" folder. Free %s of disk space.",
                dst.c_str(), GetSizeText(int64_t(size - avail)).c_str()));
        return -1;
    }
    Log("CopyContFiles>>(Src=[%s], Dst=[%s], size=%llu\r\n", src.c_str(), dst.c_str(), (unsigned long long)size);
    const fs::path root = fs::weakly_canonical(src, ec);
    const fs::path to(dst);
    LongOp& lo = GetLongOp();
    ContCopyRun run;
    std::vector<char> buf(kCopyBuf);
    int res = 1;
    auto fail = [&](const char* site, uint32_t code, const std::string& text, const std::string& path) {
        g_MessErr.SetError(site, code, text, path);
        res = -1;
    };
    for (const std::string& entry : list) {
        if (res != 1)
            break;
        const fs::path from(entry);
        const fs::path rel = fs::path(entry).lexically_relative(src);
        const fs::path target = to / rel;
        if (rel.empty() || *rel.begin() == "..") {
            fail("4VVAF7FMN1BTUSX", 87, "The content file lies outside the content folder.", entry);
            break;
        }
        // A link is taken only when what it names lies inside the content folder.
        if (fs::is_symlink(fs::symlink_status(from, ec)) && !Inside(from, root)) {
            fail("4VVAF7FMN1BTUSX", 87, "The content file lies outside the content folder.", entry);
            break;
        }
        const bool folder = fs::is_directory(from, ec);
        const fs::path folderOf = folder ? target : target.parent_path();
        if (!fs::exists(folderOf, ec)) {
            // Remember the new levels outermost first, so Undo removes the innermost first.
            std::vector<fs::path> levels;
            for (fs::path p = folderOf; !p.empty() && !fs::exists(p, ec); p = p.parent_path())
                levels.insert(levels.begin(), p);
            fs::create_directories(folderOf, ec);
            if (ec) {
                fail("BYLPISOB8U5DUIO", uint32_t(ec.value()),
                    FormatStr("The folder \"%s\" cannot be created.", folderOf.string().c_str()), {});
                break;
            }
            run.made.insert(run.made.end(), levels.begin(), levels.end());
        }
        if (folder)
            continue;
        if (fs::exists(fs::symlink_status(target, ec))) {
            fail("F43FNKQSH4TI7P0", 80, "The file exists.", target.string());
            break;
        }
        FilePtr in(std::fopen(entry.c_str(), "rb"));
        if (!in) {
            fail("4VVAF7FMN1BTUSX", uint32_t(errno), {}, entry);
            break;
        }
        // "x": the target is made here or not at all (a file that appeared meanwhile stays).
        FilePtr out(std::fopen(target.c_str(), "wbx"));
        if (!out) {
            fail("F43FNKQSH4TI7P0", uint32_t(errno == EEXIST ? 80 : errno), {}, target.string());
            break;
        }
        run.made.push_back(target);
        while (res == 1) {
            while (lo.bPause.load() && !lo.bCancel.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (lo.bCancel.load()) {
                res = 0;
                break;
            }
            const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
            if (n == 0) {
                if (std::ferror(in.get()))
                    fail("G8USESIR58UMF4Y", 30, {}, entry);
                break;
            }
            if (std::fwrite(buf.data(), 1, n, out.get()) != n)
                fail("P2PFP8XLJ0SVRJT", uint32_t(errno), {}, target.string());
            if (report)
                report(100);
            else
                PostWorkMsg(hProgressWnd, nProgressMsg, 100, 0);
        }
        const bool closed = std::fclose(out.release()) == 0;
        if (res == 1 && !closed)
            fail("ERA3ZUK7TG5HD0D", uint32_t(errno), {}, target.string());
        if (res == 1) {
            const auto t = fs::last_write_time(from, ec);
            if (!ec)
                fs::last_write_time(target, t, ec);
        }
    }
    if (res == 1 && lo.bCancel.load())
        res = 0;
    if (res != 1)
        run.Undo();
    Log("CopyContFiles<<\r\n");
    return res;
}
