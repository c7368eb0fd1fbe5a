// The rules of the "Export to Audio CD" dialog without its widgets: burn a disc or write
// track files to a folder, the shortest and longest track in minutes, the split at bookmarks,
// WAV or MP3 files, the range and the sealed segments; the file names the tracks get, and the
// checks of "Export" that end with the options written.
#pragma once
#include "ExpSel.h"
#include "ExpSecur.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMessError;
class COptProf;
class IExpSource;

class CExpCDDAModel {
public:
    enum TargetKind : int32_t { kBurn = 0, kFiles = 1 };
    enum FileType : int32_t { kWav = 1, kMp3 = 2 };
    static constexpr int kMinMinutesMax = 70;

    // A message of "Export": its kind and text, and the field that gets the focus.
    struct Box {
        enum Kind { kNone, kError, kQuestion, kErrorBox } kind = kNone;
        std::string text;
        enum Field { kNoField, kTarget, kMinimum, kMaximum } focus = kNoField;
    };
    using Ask = std::function<bool(const Box&)>;
    // The application's check that a drive can burn (error recorded in err).
    using DriveCheck = std::function<bool(const std::string& drive, CMessError* err)>;
    // Free bytes on the disk of a folder; -1 unknown.
    using FreeSpace = std::function<int64_t(const std::string& folder)>;

    CExpCDDAModel(IExpSource& src, COptProf& opts, CMessError* err);

    // ---- target
    int Kind() const { return m_kind; }
    // The other kind's target comes back as stored, an unsaved edit is dropped.
    void SetKind(int kind);
    const std::string& Target() const { return m_target; }
    void SetTarget(const std::string& target) { m_target = target; }
    std::string TargetLabel() const;
    bool FileTypeEnabled() const { return m_kind == kFiles; }

    // ---- tracks
    int MinMinutes() const { return m_minMin; }
    int MaxMinutes() const { return m_maxMin; }
    void SetMinutes(int minimum, int maximum) { m_minMin = minimum, m_maxMin = maximum; }
    int MaxMinutesLimit() const;
    bool Split() const { return m_split; }
    int SplitKind() const { return m_splitKind; }
    void SetSplit(bool split, int kind) { m_split = split, m_splitKind = kind; }
    int FileType() const { return m_fileType; }
    void SetFileType(int type) { m_fileType = type == kMp3 ? kMp3 : kWav; }
    // Burning always writes WAV.
    std::string FileExt() const { return m_kind == kFiles && m_fileType == kMp3 ? "mp3" : "wav"; }
    std::string NameTemplate() const;
    std::string FileNamesText() const;

    // ---- range and sealed segments
    const structExpSel& Selection() const { return m_sel; }
    void SetSelection(const structExpSel& sel);
    void UpdateSecurityMode();
    int SecurMode() const { return m_secur; }
    void SetSecurMode(int mode) { m_secur = mode; }
    std::string SecurityText() const { return ExpSecurText(m_secur); }
    bool CanChangeSecurity() const;

    // ---- "Export"
    // The fields' ranges: minimum 0 to 70, maximum 1 to the limit.
    bool CheckRanges(Box* box) const;
    // The checks in order; false keeps the dialog open with *box shown (ask answers the
    // questions on the way). true: the options are written and the dialog closes.
    bool OnExport(const Ask& ask, const DriveCheck& check, Box* box);
    void SetFreeSpace(FreeSpace f) { m_freeSpace = std::move(f); }
    // The track files of the template in a folder, as the export numbers them.
    std::vector<std::string> TrackFiles(const std::string& folder, const std::string& tmpl) const;

    // ---- results
    const std::string& FileTemplate() const { return m_template; }
    std::string WorkFolder() const;
    void GetSelSec(int* start, int* stop) const;
    const WAVEFORMATEX* Mp3Format() const { return m_mp3.get(); }
    std::vector<uint8_t> Mp3FormatBytes() const;

private:
    bool CheckTarget(const Ask& ask, const DriveCheck& check, Box* box);
    bool ChooseMp3(Box* box);
    bool ReplaceTracks(const Ask& ask, Box* box);
    bool CheckSpace(Box* box) const;
    void SaveOptions();

    IExpSource& m_src;
    COptProf& m_opts;
    CMessError* m_err;
    int m_kind = kBurn;
    std::string m_target, m_burnDrive, m_folder;
    int m_minMin = 1, m_maxMin = 5;
    bool m_split = false;
    int m_splitKind = 0;
    int m_fileType = kWav;
    structExpSel m_sel;
    int m_secur = ExpSecurNotProtected;
    std::string m_template;
    std::unique_ptr<WAVEFORMATEX> m_mp3;
    uint32_t m_mp3Driver = 0;
    FreeSpace m_freeSpace;
};
