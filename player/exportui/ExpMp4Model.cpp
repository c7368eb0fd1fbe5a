/*
 * Holds the choices of an MPEG-4 export and turns them into a file name, stream settings and
 * finally a target path. The constructor fills them from the recording, its current view and the
 * stored options; later changes to range or video rebuild the name from its previous form. OnOK
 * tests the recording, the range, the folder and existing files in turn, and stores the options
 * only when all have passed. Refusals are reported through a box and an error object, questions
 * through a callback, so no widgets are needed here.
 */
#include "ExpMp4Model.h"

#include "ErrTexts.h"
#include "ExpDataModel.h"
#include "ExpSource.h"
#include "FolderUtil.h"
#include "OptProf.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StdClasses2.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMp4ErrInvalidParameter = 87;

// With the error code passed in, the test does not throw; a path that cannot be examined counts as
// absent.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

// The order matters: video inclusion steers InitVideoSel and the type bit, and the range must be
// known before the security default and the name are made. Without an error object from the
// caller, the model's own takes its place.
CExpMp4Model::CExpMp4Model(IExpSource& src, COptProf& opts, CMessError* err)
    : m_src(src), m_opts(opts), m_err(err ? err : &m_privErr)
{
    // A recording without video ignores the stored option.
    m_inclVideo = src.HasVideo() ? opts.GetOptBool("ExpMP4Video") : 0;
    InitVideoSel();
    m_typeBit = m_inclVideo ? FTM_MP4 : FTM_M4A;
    ExpSelFromView(&src, &m_sel);
    DefaultSecurity();
    m_meta = opts.GetOptBool("ExpMP4Meta");
    m_folder = opts.GetOptStr("FoldLastExp");
    m_name = MakeExpName(SplitPath(src.FileName()).Name);
    const std::vector<ExpChnl> chnls = src.ChnlList();
    // Stream names count from 1 and take the text of the first channel that belongs to the stream,
    // if one has a text.
    for (uint32_t i = 0; i < m_vsel.count; ++i) {
        std::string name = FormatStr("Stream %d", int(i) + 1);
        for (const ExpChnl& c : chnls)
            if (c.stream == int(i) && !c.text.empty()) {
                name += FormatStr(" (%s)", c.text.c_str());
                break;
            }
        m_streamNames.push_back(name);
    }
}

// Runs at the start and again whenever video is switched, so the selection goes back to all
// streams and the stored options.
void CExpMp4Model::InitVideoSel()
{
    m_vsel.Copy(nullptr);
    const int streams = m_src.VideoCount();
    if (streams > 0) {
        m_vsel.count = uint32_t(std::min(streams, CVStrmSelPrm::kMaxStreams));
        m_vsel.mask = CVStrmSelPrm::kAllStreams;
        const int active = std::clamp(m_src.ActiveVideoCount(), 0, CVStrmSelPrm::kMaxStreams);
        // Sets one bit for each active stream, so 3 gives 7. The case of 32 is separate because
        // shifting a 32-bit value by 32 is undefined.
        m_vsel.activeMask = active >= 32 ? 0xFFFFFFFFu : (1u << active) - 1;
        m_vsel.ResetInsets();
    }
    m_pipPos = uint32_t(m_opts.GetOptInt("ExpMP4PipPos"));
    m_pipSize = uint32_t(m_opts.GetOptInt("ExpMP4PipSize"));
    m_vsel.pipPos = m_pipPos, m_vsel.pipSize = m_pipSize;
    m_vsel.reversible = m_opts.GetOptBool("ExpMP4Reverse");
    // What multiStream follows depends on the stream count: with two or more it is the user's
    // stored choice, with one it follows reversible, and with none it is 0. Without video it
    // follows reversible whatever the count.
    if (!IncludeVideo())
        m_vsel.multiStream = m_vsel.reversible;
    else if (m_vsel.count >= 2)
        m_vsel.multiStream = m_opts.GetOptBool("ExpMP4MultiStrm");
    else if (m_vsel.count == 1)
        m_vsel.multiStream = m_vsel.reversible ? 1 : 0;
    else
        m_vsel.multiStream = 0;
}

// ---- names

std::string CExpMp4Model::MakeExpName(const std::string& base) const
{
    // The previous name is often passed back in, so everything from the first "__" is cut before
    // the new range part is added; "Rec__old" starts again from "Rec". A recording name that
    // contains "__" is shortened in the same way.
    std::string name = base;
    const size_t cut = name.find("__");
    if (cut != std::string::npos)
        name.resize(cut);
    name += ExpSelNamePart(m_src, m_sel) + "." + GetFileTypeExt(m_typeBit, IncludeVideo());
    // Comes last, so that the range part and the extension are covered as well as the base name.
    ReplaceBadNameChars(name, 'x');
    return name;
}

std::string CExpMp4Model::NamePart() const
{
    return SplitPath(m_name).Name;
}

// In the meta-data layout the export gets a sub-folder named after it: "Rec.m4a" becomes
// "Rec/Rec.m4a". OnOK splits the text again at that slash.
std::string CExpMp4Model::FileNameText() const
{
    return m_meta ? NamePart() + "/" + m_name : m_name;
}

// ---- the range and security

void CExpMp4Model::SetSelection(const structExpSel& sel)
{
    // The range is stored first, because both the name and the security default are worked out
    // from it.
    m_sel = sel;
    m_name = MakeExpName(NamePart());
    DefaultSecurity();
}

void CExpMp4Model::GetSelSec(int* start, int* stop) const
{
    ExpSelToSec(&m_src, m_sel, start, stop, nullptr);
}

// The present mode is passed in along with the facts about the recording and the range, so it can
// count in the new default.
void CExpMp4Model::DefaultSecurity()
{
    m_secur
        = ExpSecurDefault(m_secur, ExpSecurIsProtected(m_src), ExpSelHasCut(m_src, m_sel), m_src.IsUnlocked(), false);
}

bool CExpMp4Model::CanChangeSecurity() const
{
    return m_secur >= ExpSecurKeep && m_secur <= ExpSecurUnseal && m_src.IsUnlocked();
}

// ---- the video

bool CExpMp4Model::RetainChecked() const
{
    // The one check mark stands for two settings: multiStream when there are several streams,
    // reversible when there is only one.
    return IncludeVideo() && ((m_vsel.count > 1 && m_vsel.multiStream) || (m_vsel.count == 1 && m_vsel.reversible));
}

std::string CExpMp4Model::IncludeVideoText(const std::string& current, bool boxEnabled) const
{
    std::string list;
    if (boxEnabled && IncludeVideo() && m_vsel.count > 1) {
        std::vector<uint32_t> bits;
        for (uint32_t i = 0; i < m_vsel.count; ++i)
            bits.push_back(1u << i);
        // At least two bits are passed, so the note is never empty and can be cut: " (1,3)" has 6
        // characters, and the 3 from position 2 are "1,3". An empty note would make substr throw.
        const std::string note = ExpMaskNote(bits, int32_t(m_vsel.mask)); // " (1,3)"
        list = note.substr(2, note.size() - 3);
    }
    // Without a bracket the whole label is kept. With one, the blanks before it go too, so
    // repeated calls do not pile up spaces.
    std::string label = current.substr(0, current.find('('));
    label.erase(label.find_last_not_of(' ') + 1);
    // One stream, or none to choose from: no list to show.
    return list.empty() ? label : label + "  (" + list + ")";
}

void CExpMp4Model::OnIncludeVideo(bool on)
{
    if (IncludeVideo() == on)
        return;
    m_inclVideo = on;
    InitVideoSel();
    m_name = MakeExpName(NamePart());
}

void CExpMp4Model::TakeVideoSel(const CVStrmSelPrm& sel)
{
    m_vsel.Copy(&sel);
    m_pipPos = m_vsel.pipPos, m_pipSize = m_vsel.pipSize;
    // Only bits of existing streams count: with 3 streams the limit is 7, so a mask of 8 selects
    // nothing. In that case video is switched off, and the settings and name are rebuilt to match.
    if ((m_vsel.mask & (m_vsel.count >= 32 ? 0xFFFFFFFFu : (1u << m_vsel.count) - 1)) != 0)
        return;
    m_inclVideo = 0;
    InitVideoSel();
    m_name = MakeExpName(NamePart());
}

std::vector<int> CExpMp4Model::SelectedStreams() const
{
    std::vector<int> out;
    if (!IncludeVideo())
        return out;
    for (int i = 0; i < int(m_vsel.count); ++i)
        if (m_vsel.IsSelected(i))
            out.push_back(i);
    return out;
}

// ---- OK

bool CExpMp4Model::CheckFolder(const std::string& folder, const ExpAskFn& ask, Box* box)
{
    // True means that the folder exists or has just been created. If the user declines, the box
    // stays as it was; if creation fails, it carries the error text.
    if (Exists(folder))
        return true;
    const Box question {Box::kQuestion,
        FormatStr("The folder \"%s\" does not exist.\r\nDo you want to create this folder?", folder.c_str())};
    if (!ask(question))
        return false;
    if (CreateFolder(folder, nullptr, m_err))
        return true;
    m_err->SetText(FormatStr("The folder \"%s\" cannot be created.\r\n%s", folder.c_str(), m_err->GetText().c_str()));
    m_err->AddPoint("MF3XW8QK1ZN7VDC");
    *box = {Box::kErrorBox, m_err->GetText()};
    return false;
}

std::vector<std::string> CExpMp4Model::ExportFiles(const std::string& folder, const std::string& name)
{
    // The media file, and beside it the page of the web player and the native-information
    // file of a reversible export, both named after it.
    const PathParts p = SplitPath(name);
    // The parts are simply joined, so the folder must already end in a slash.
    return {folder + name, folder + p.Name + ".htm", folder + p.Name + ".hvkn"};
}

// Removes an export of the same name left by the other setting of the meta-data box, after asking.
// True means that OK may go on, also when there was nothing to remove.
bool CExpMp4Model::CleanOtherLayout(const std::string& folder, const std::string& name, const ExpAskFn& ask, Box* box)
{
    const std::string dir = folder + "/";
    if (m_meta) {
        // A plain export of the same name lies in the folder itself.
        const std::string plain = dir + name;
        if (!Exists(plain))
            return true;
        if (!ask({Box::kQuestion, FormatStr("%s already exists.\r\nDo you want to replace it?", plain.c_str())}))
            return false;
        if (DelFile(plain, m_err))
            return true;
        m_err->AddPoint("MD7HQ2VN5KX0WRT");
        *box = {Box::kErrorBox, m_err->GetText()};
        return false;
    }
    // The meta-data layout's export lies in a sub-folder named after it: only the export's own
    // files go, and the folder only when nothing else is left in it.
    const std::string sub = dir + SplitPath(name).Name;
    const std::string media = sub + "/" + name;
    // Only the media file decides whether an earlier export is there; without it the sub-folder is
    // not touched.
    if (!Exists(media))
        return true;
    if (!ask({Box::kQuestion,
            FormatStr(
                "%s already exists in the folder \"%s\".\r\nDo you want to replace it?", name.c_str(), sub.c_str())}))
        return false;
    for (const std::string& f : ExportFiles(sub + "/", name))
        if (!DelFile(f, m_err)) {
            m_err->AddPoint("MK4ZT9WB6QE1NPL");
            *box = {Box::kErrorBox, m_err->GetText()};
            return false;
        }
    std::error_code ec;
    // If the folder cannot be examined, is_empty answers false and the folder stays. A failed
    // removal is ignored, since the export's own files are already gone.
    if (fs::is_empty(sub, ec))
        fs::remove(sub, ec);
    return true;
}

// Returns true to keep the dialog open, false to go ahead. From the folder check on, a refusal
// also asks for the focus on the folder box.
bool CExpMp4Model::OnOK(const std::string& folderText, const ExpAskFn& ask, Box* box, bool* focusFolder)
{
    *box = {};
    *focusFolder = false;
    if (m_src.ListenOnly()) {
        *box = {Box::kWarning,
            "This type of export is not available because the recording file was opened in listen-only mode."};
        return true;
    }
    if (!ExpSelCheckRange(m_src, m_sel, &box->text)) {
        box->kind = Box::kWarning;
        return true;
    }
    *focusFolder = true;
    std::string folder = TrimSpace(folderText);
    // Trailing slashes are dropped, but a single "/" is kept: "/a/b//" becomes "/a/b".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty()) {
        *box = {Box::kErrorBox, SysErrText(kMp4ErrInvalidParameter)};
        m_err->SetError("MV0JC6RA3YS8KQE", kMp4ErrInvalidParameter, box->text);
        return true;
    }
    if (!CheckFolder(folder, ask, box))
        return true;
    std::string dir = folder + "/";
    std::string name = FileNameText();
    // There is a slash only in the meta-data layout; the part up to it moves from the name to the
    // directory.
    const size_t slash = name.find('/');
    if (slash != std::string::npos) {
        dir += name.substr(0, slash + 1);
        name.erase(0, slash + 1);
        // The sub-folder is created without a question, because the callback passed here answers
        // yes. The slash at its end is cut off for the check.
        if (!CheckFolder(
                dir.substr(0, dir.size() - 1), [](const Box&) { return true; }, box))
            return true;
    }
    const std::string target = dir + name;
    if (Exists(target)
        && !ask({Box::kQuestion, FormatStr("%s already exists.\r\nDo you want to replace it?", target.c_str())}))
        return true;
    // The folder is remembered before the last step, so it is kept even if the user then declines
    // to replace the other layout's files.
    m_opts.SetOptStr("FoldLastExp", folder);
    if (!CleanOtherLayout(folder, name, ask, box))
        return true;
    // Set only once no refusal can follow, so a refused OK leaves the earlier target in place.
    m_target = target;
    WriteOptions();
    *focusFolder = false;
    return false;
}

// Also adjusts the stream settings, not just the stored options: a single stream can be forced to
// multiStream by an option, and reversible is cleared when multiStream is off. The order counts,
// since the forced value decides whether reversible survives.
void CExpMp4Model::WriteOptions()
{
    if (!m_src.ChnlList().empty()) {
        m_opts.SetOptBool("ExpMP4Video", m_inclVideo);
        // The choice is stored only when there were several streams to choose for, so a recording
        // with one stream does not overwrite it.
        if (IncludeVideo() && m_vsel.count > 1)
            m_opts.SetOptBool("ExpMP4MultiStrm", m_vsel.multiStream);
        if (IncludeVideo() && m_vsel.count == 1 && m_opts.GetOptBool("ExpMP4OneMultiStrm"))
            m_vsel.multiStream = 1;
        if (!m_vsel.multiStream)
            m_vsel.reversible = 0;
    }
    m_opts.SetOptBool("ExpMP4Meta", m_meta);
    m_opts.SetOptInt("ExpMP4PipPos", int32_t(m_pipPos));
    m_opts.SetOptInt("ExpMP4PipSize", int32_t(m_pipSize));
}
