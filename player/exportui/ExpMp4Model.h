// The rules of the MPEG-4 export dialog without its widgets: the target folder, the proposed
// name (.mp4 with video, .m4a without), the layout with a separate meta-data file (the export
// goes into a sub-folder named after the file), the video streams and how they are combined,
// the range and the sealed segments, and the checks and clean-up of OK.
#pragma once
#include "ExpSecur.h"
#include "ExpSel.h"
#include "ExpUiBox.h"
#include "MessError.h"
#include "VStrmSelPrm.h"

#include <cstdint>
#include <string>
#include <vector>

class COptProf;
class IExpSource;

class CExpMp4Model {
public:
    using Box = ExpMsg;

    // err: the caller's error object, none for one of the model's own.
    CExpMp4Model(IExpSource& src, COptProf& opts, CMessError* err = nullptr);

    // ---- names
    // base cut at its first "__", then the range and the extension of the video choice.
    std::string MakeExpName(const std::string& base) const;
    // What the file name box shows: the name, or with the meta-data layout its sub-folder, a
    // "/" and the name.
    std::string FileNameText() const;
    const std::string& ProposedName() const { return m_name; }
    const std::string& InitialFolder() const { return m_folder; }

    // ---- the range and security
    const structExpSel& Selection() const { return m_sel; }
    // A new range: the name and the security default follow it.
    void SetSelection(const structExpSel& sel);
    void GetSelSec(int* start, int* stop) const;
    void DefaultSecurity();
    std::string SecurityText() const { return ExpSecurText(m_secur); }
    bool CanChangeSecurity() const;
    int SecurMode() const { return m_secur; }
    void SetSecurity(int mode) { m_secur = mode; }

    // ---- the video
    bool IncludeVideo() const { return m_inclVideo > 0; }
    int StreamCount() const { return int(m_vsel.count); }
    bool IncludeVideoEnabled() const { return m_vsel.count != 0; }
    bool RetainChecked() const;
    bool RetainEnabled() const { return IncludeVideo() && m_vsel.count > 1; }
    bool SelectVideoShown() const { return m_vsel.count >= 2; }
    bool SelectVideoEnabled() const { return RetainEnabled(); }
    // The "Include video" text with its list of streams in parentheses ("1,3" or "all"); no
    // parentheses while the box is off or there is a single stream.
    std::string IncludeVideoText(const std::string& current, bool boxEnabled) const;
    void OnIncludeVideo(bool on);
    void OnRetainStreams(bool on) { m_vsel.multiStream = on; }
    bool Retain() const { return m_vsel.multiStream != 0; }
    const CVStrmSelPrm& VideoSel() const { return m_vsel; }
    // What "Select Video..." chose: a selection without streams turns video off.
    void TakeVideoSel(const CVStrmSelPrm& sel);
    const std::vector<std::string>& StreamNames() const { return m_streamNames; }
    bool MetaFile() const { return m_meta; }
    void OnMetaFile(bool on) { m_meta = on; }

    // ---- OK
    // The checks and the clean-up of the other layout in order; true keeps the dialog open
    // with the box to show (focusFolder: the folder box takes the focus). folderText is the
    // folder box's text. ask answers the questions (true: yes).
    bool OnOK(const std::string& folderText, const ExpAskFn& ask, Box* box, bool* focusFolder);

    // ---- results (after OK)
    const std::string& TargetPath() const { return m_target; }
    int ResultSecurity() const { return m_secur == ExpSecurNotProtected ? ExpSecurNoSealed : m_secur; }
    // The selected streams (0-based), empty without video.
    std::vector<int> SelectedStreams() const;

    // The files the export makes under the name in folder (the media file and what is named
    // after it), for the clean-up of the other layout.
    static std::vector<std::string> ExportFiles(const std::string& folder, const std::string& name);

private:
    void InitVideoSel();
    bool CheckFolder(const std::string& folder, const ExpAskFn& ask, Box* box);
    bool CleanOtherLayout(const std::string& folder, const std::string& name, const ExpAskFn& ask, Box* box);
    void WriteOptions();
    std::string NamePart() const;

    IExpSource& m_src;
    COptProf& m_opts;
    CMessError m_privErr;
    CMessError* m_err;
    CVStrmSelPrm m_vsel;
    uint32_t m_pipSize = 0, m_pipPos = 0;
    std::string m_folder, m_name, m_target;
    structExpSel m_sel;
    int32_t m_inclVideo = 0;
    int m_secur = ExpSecurNotProtected;
    uint32_t m_typeBit = 0;
    bool m_meta = false;
    std::vector<std::string> m_streamNames;
};
