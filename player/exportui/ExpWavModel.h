// The rules of the audio and video file export dialog without its widgets: its state taken
// from the recording and the options at construction, the proposed name, the saved wave
// formats, the sealed-segment default, the "Include data" entries, the format texts, the type
// change, the checks of closing and the options written once a name is accepted. The dialog
// shows what the model says and forwards the user's actions to it.
#pragma once
#include "ExpDataModel.h"
#include "ExpSel.h"
#include "ExpSecur.h"
#include "ExpUiBox.h"
#include "ExpWmProfile.h"
#include "MessError.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COptProf;
class CReleaseModeDebug;
class IExpSource;

class CExpWavModel {
public:
    enum FileType : int32_t { kTypeWav = 1, kTypeHvk = 32, kTypeAvi = 64, kTypeWm = 128 };
    static constexpr size_t kMaxSavedFormats = 9;
    static constexpr size_t kNameMax = 259;

    using Box = ExpMsg;

    // err: the caller's error object, none for one of the model's own. log: where unusable
    // saved formats are reported.
    CExpWavModel(IExpSource& src, COptProf& opts, CMessError* err = nullptr,
        CExpWmProfile::CodecSource codecs = CExpWmProfile::FfmpegCodecs, CReleaseModeDebug* log = nullptr);

    // ---- names
    // base cut at its first "__", then the channels, the range and the type's extension; a
    // base without "__" stays as it is unless suffixes are asked for.
    std::string MakeExpName(const std::string& base, bool withSuffixes) const;
    const std::string& ProposedName() const { return m_proposedName; }

    // ---- the file dialog
    std::string FilterText() const; // "|"-separated entries
    int FilterIndex() const;        // 1..4 of the type
    std::string Title() const { return "Export"; }
    std::string InitialFolder() const;

    // ---- the range, security and contents
    const structExpSel& Selection() const { return m_sel; }
    void SetSelection(const structExpSel& sel);
    void GetSelSec(int* start, int* stop) const;
    void DefaultSecurity();
    std::string SecurityText() const { return ExpSecurText(m_secur); }
    bool CanChangeSecurity() const;
    int SecurMode() const { return m_secur; }
    void SetSecurity(int mode, const std::string& newPass);
    // The record the channels and streams dialog edits, and what its OK gives back.
    structExpDataPrm DataPrm() const;
    void TakeDataPrm(const structExpDataPrm& prm);
    // The "Include data" entries and the one to select (video included follows a single one).
    std::vector<std::string> IncludeItems(int previous, int* select);
    void OnSelchangeInclude(int select) { m_videoIncl = select > 0; }

    // ---- formats
    const std::vector<std::unique_ptr<WAVEFORMATEX>>& Formats() const { return m_formats; }
    std::vector<std::string> FormatListTexts() const;
    int InitialFormatSel() const;
    bool FormatListShown() const { return m_type == kTypeWav || m_type == kTypeAvi; }
    bool CanChangeFormat() const { return m_type != kTypeHvk; }
    std::string FormatText() const;
    // A format chosen through "Change Format..." with the list's selection before: the entry
    // it now occupies (to select).
    int InsertChosenFormat(std::unique_ptr<WAVEFORMATEX> fmt, const std::vector<std::string>& listTexts);
    CExpWmProfile& Profile() { return m_profile; }
    const CMessError& OwnError() const { return m_ownErr; }
    void GetWmChoice(int* wmaCodec, int* wmaFrmt, int* wmvCodec, uint32_t* quality) const;
    void SetWmChoice(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality);

    // ---- the type
    int Type() const { return m_type; }
    // The file dialog's type list changed to entry a (1-based): false with the refusal when
    // this type cannot be exported (the OK button goes off); nameBox follows the type.
    bool OnTypeChange(int a, std::string* nameBox, Box* refusal);
    std::string Extension() const;

    // ---- the video streams
    bool CheckVideoStreams(int* mask);
    bool VideoIncluded() const { return m_videoIncl > 0; }
    bool HasVideo() const { return m_hasVideo; }

    // ---- closing
    // The checks in order; true keeps the dialog open with the box to show. path is the one
    // the file dialog gave and is fixed to the type's extension. ask answers a question
    // (true: yes). Options are written only when the name is accepted.
    bool OnFileNameOK(std::string& path, const std::function<bool(const Box&)>& ask, Box* box);
    void SaveFormatList(int b);

    // ---- results (after OK)
    const std::string& Path() const { return m_path; }
    bool Attachments() const { return m_attach != 0; }
    // ExpSecurNoSealed stands for "not protected".
    int ResultSecurity() const { return m_secur == ExpSecurNotProtected ? ExpSecurNoSealed : m_secur; }
    const std::string& NewPass() const { return m_newPass; }
    int32_t ChnlMask() const { return m_chnlMask; }
    int32_t ResultStreamMask() const { return m_videoIncl > 0 ? m_strmMask : 0; }
    // The wave format to write (18 + extra bytes) and, for Windows Media, the profile.
    bool GetExpFormat(std::vector<uint8_t>* wfmt, std::string* profile);
    // Wipes the new password (the dialog is done with it).
    void ClearNewPass();

    bool IsValidWmaCodec() const { return m_wmaCodec >= 0 && size_t(m_wmaCodec) < m_profile.Wma().size(); }
    bool IsValidWmvCodec() const { return m_wmvCodec >= 0 && size_t(m_wmvCodec) < m_profile.Wmv().size(); }

private:
    void LoadFormatList();
    void InitCodecChoice();
    std::string IncludeSuffix() const;
    bool NotesAllowed() const;
    bool CheckFormat(int* b, Box* box);
    bool CheckTarget(std::string& path, const std::function<bool(const Box&)>& ask, Box* box) const;
    void WriteOptions(const std::string& path);
    void LogFormat(const char* head, const uint8_t* rec) const;

    IExpSource& m_src;
    COptProf& m_opts;
    CMessError m_privErr;
    CMessError* m_err;
    CExpWmProfile m_profile;
    CMessError m_ownErr; // a codec initialisation failure, shown whenever Windows Media is chosen
    CReleaseModeDebug* m_log;
    int m_wmaCodec = -1, m_wmaFrmt = -1, m_wmvCodec = -1;
    uint32_t m_quality = 15;
    int32_t m_fileNotes = 0, m_bookNotes = 0, m_privNotes = 0, m_notesEnab = 0, m_attach = 0;
    int32_t m_videoIncl = 0;
    int m_lastFilter = 1;
    structExpSel m_sel;
    int m_secur = ExpSecurNotProtected;
    std::string m_newPass;
    int m_type = kTypeWav;
    int32_t m_chnlMask = -1;
    bool m_hasVideo = false;
    int32_t m_strmMask = -1;
    int m_strmCount = 0;
    std::unique_ptr<WAVEFORMATEX> m_srcFmt;
    std::vector<std::unique_ptr<WAVEFORMATEX>> m_formats; // the last is the source's
    int m_chosen = -1;                                    // the entry closing took
    bool m_inserted = false;
    int m_formatSel = -1; // the format list's selection, as the dialog reports it
    std::string m_proposedName;
    std::string m_path;

public:
    void SetFormatSel(int sel) { m_formatSel = sel; }
};
