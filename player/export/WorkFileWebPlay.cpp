// The web player beside an MP4 export: the template page named after the MP4 file, the
// template's scripts and resources in "Metadata", and the export's metadata script, named
// after its page so that several exports in one folder keep their own data.
#include "AppInfo.h"
#include "ExpMetaXml.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkFile.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex g_templateLock;
std::string g_templateFolder; // guarded by g_templateLock; empty: beside the program

// Names both the template folder and, with ".htm" added, the page inside it.
constexpr const char* kTemplate = "WebPlayback";

// Matches ".htm" in upper or lower case but not ".html", so an .html file of the template is
// copied as an ordinary resource.
bool IsHtm(const fs::path& p)
{
    std::string ext = p.extension().string();
    // The cast to uint8_t matters: tolower is undefined for the negative values a plain char can
    // take.
    for (char& c : ext)
        c = char(std::tolower(uint8_t(c)));
    return ext == ".htm";
}

bool MakeFolder(const fs::path& dir)
{
    std::error_code ec;
    // An existing folder is tested first because create_directories returns false for it, although
    // nothing has failed.
    if (fs::is_directory(dir, ec) || fs::create_directories(dir, ec))
        return true;
    g_MessErr.SetError("BIQKBYU4VU9V78A", uint32_t(ec.value()),
        FormatStr("The folder \"%s\" cannot be created.", dir.string().c_str()) + "\r\n" + ec.message());
    return false;
}

// Replaces an existing target, so exporting again over the same name renews its files. The site is
// the caller's error code, which tells the copies apart.
bool Copy(const fs::path& src, const fs::path& dst, const char* site)
{
    std::error_code ec;
    if (fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec))
        return true;
    g_MessErr.SetError(site, uint32_t(ec.value()), ec.message(),
        FormatStr("ERROR CopyFile: %s -> %s", src.string().c_str(), dst.string().c_str()));
    return false;
}

// UTF-8 text as the content of a single-quoted script string: the quote, the backslash and
// every control character escaped, and the two line separators a script may not hold.
std::string ScriptString(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size(); ++i) {
        // Taken as unsigned, since bytes of multi-byte UTF-8 characters could otherwise be
        // negative and fall under the control character test.
        const uint8_t c = uint8_t(s[i]);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7F)
            out += FormatStr("\\u%04X", unsigned(c));
        else if (c == 0xE2 && i + 2 < s.size() && uint8_t(s[i + 1]) == 0x80
            && (uint8_t(s[i + 2]) == 0xA8 || uint8_t(s[i + 2]) == 0xA9)) {
            // The separators U+2028 and U+2029 are the byte sequences E2 80 A8 and E2 80 A9. The
            // two trailing bytes are skipped here and the loop's own step skips the first.
            out += uint8_t(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else
            out += char(c);
    }
    return out;
}

// Follows the system's link to the running program, so the answer does not depend on the current
// folder unless the link cannot be read.
std::string ProgramFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

} // namespace

// An empty folder brings back the search relative to the program.
void CWorkFile::SetWebPlaybackTemplate(const std::string& folder)
{
    std::lock_guard l(g_templateLock);
    g_templateFolder = folder;
}

// A folder set explicitly wins, then the one beside the program, then the installed one. The last
// is returned without a check, so a missing template shows up only when MakeWebPlayback lists it.
std::string CWorkFile::WebPlaybackTemplate()
{
    {
        // Held only while the string is copied; the disk is queried after the lock is released.
        std::lock_guard l(g_templateLock);
        if (!g_templateFolder.empty())
            return g_templateFolder;
    }
    // Beside the program in the build; under share/ once installed.
    const fs::path beside = fs::path(ProgramFolder()) / kTemplate;
    std::error_code ec;
    if (fs::is_directory(beside, ec))
        return beside.string();
    // The ".." is resolved in the text of the path: a program in /usr/bin gives
    // /usr/share/HalvernPlayer/WebPlayback.
    return (fs::path(ProgramFolder()) / ".." / "share" / "HalvernPlayer" / kTemplate).lexically_normal().string();
}

// Works in a fixed order: the Metadata folder, the template's resources, the page, then the
// metadata script, whose folder the resources bring along. The first failure ends it with false,
// and what was already copied stays.
bool CWorkFile::MakeWebPlayback(CWorkBook* exportBook, const Exp::_ExpMetaData* rec)
{
    if (!exportBook || !rec || rec->strFile.empty())
        return false;
    const fs::path mp4(rec->strFile);
    // A bare file name has an empty parent, which stands for the current folder.
    const fs::path dir = mp4.parent_path().empty() ? fs::path(".") : mp4.parent_path();
    const fs::path metaDir = dir / "Metadata";
    if (!MakeFolder(metaDir)) {
        g_MessErr.AddPoint("E2KW7QZ0XN4TB9D");
        return false;
    }
    const fs::path tmpl = WebPlaybackTemplate();
    // The whole tree is listed before the first copy, so a template that fails halfway through the
    // listing leaves no partial set of resources.
    std::vector<fs::path> listed;
    std::error_code ec;
    // Stepping with increment(ec) reports a failure in ec, where the ++ operator would throw.
    for (auto it = fs::recursive_directory_iterator(tmpl, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        listed.push_back(it->path());
    if (ec || listed.empty()) {
        // An empty template raises no system error, so ENOENT is reported in its place.
        g_MessErr.SetError("E83E1TAPDLX9Z8F", uint32_t(ec ? ec.value() : ENOENT),
            FormatStr("The web player template \"%s\" cannot be read.", tmpl.string().c_str()), ec.message());
        return false;
    }
    for (const fs::path& p : listed) {
        // Links are not followed out of the template.
        if (fs::is_symlink(fs::symlink_status(p, ec)) || IsHtm(p))
            continue;
        // The place inside the template is kept: js/app.js goes to Metadata/js/app.js.
        const fs::path target = metaDir / p.lexically_relative(tmpl);
        if (fs::is_directory(p, ec)) {
            if (!MakeFolder(target))
                return false;
            continue;
        }
        if (!MakeFolder(target.parent_path()) || !Copy(p, target, "476KW14MQVX9OEP"))
            return false;
    }
    // Done on a copy because replace_extension changes the path itself: out/call.mp4 gives
    // out/call.htm while mp4 keeps its name for the script below.
    const fs::path page = fs::path(mp4).replace_extension(".htm");
    if (!Copy(tmpl / (std::string(kTemplate) + ".htm"), page, "AOK3PTU0PEI694R"))
        return false;

    CAppInfo app;
    std::string full = app.GetProductName() + " " + app.GetVersion();
    std::string xml;
    {
        // The properties, notes, dock and fixed notes come from the open recording, while the
        // bookmarks and the file data come from the export's own arguments.
        HvkFileProps props;
        hvk.GetMeta().GetProps(&props);
        structHvkFNote notes;
        hvk.GetFNote(&notes);
        CHvkDock dock;
        hvk.GetDock(&dock);
        structHvkFixNota fixed;
        hvk.GetFixNota(&fixed);
        CExpMetaXml builder(&g_MessErr);
        if (!builder.Build(&xml, exportBook, props, notes, dock, fixed, rec)) {
            g_MessErr.AddPoint("8ARYUP0Y6FP5LBR");
            return false;
        }
    }
    // Names and XML pass through ScriptString, so a quote cannot end the script string early:
    // it's.mp4 is written as it\'s.mp4.
    const std::string script = FormatStr("var g_VqpProductShort = '%s';\r\nvar g_VqpProductFull = '%s';\r\n"
                                         "var g_VqpCopyright = '%s';\r\nvar g_VqpFileName = '%s';\r\n",
                                   ScriptString("Halvern Web Playback").c_str(), ScriptString(full).c_str(), "",
                                   ScriptString(mp4.filename().string()).c_str())
        + "var g_VqpHvxData = '" + ScriptString(xml) + "';";
    // The script folder comes with the template.
    const fs::path js = metaDir / "js" / (mp4.stem().string() + ".metadata.js");
    std::ofstream out(js, std::ios::binary | std::ios::trunc);
    if (!out) {
        g_MessErr.SetError("2QAC2V0TJ5ISTPH", uint32_t(errno), {}, js.string());
        return false;
    }
    out.write(script.data(), std::streamsize(script.size()));
    // Closing flushes the buffer and records a failure in the stream, so the one test below covers
    // both the write and the close.
    out.close();
    if (!out) {
        g_MessErr.SetError("SMZFJ9GBWCNKGRZ", uint32_t(errno), {}, js.string());
        return false;
    }
    return true;
}
