// The work file's PDF export: the checks of the request, the text of the file notes and the
// range's bookmarks with their attached files, the engine's media step and PDF, and the
// optional copy of a content folder beside the PDF.
#include "ExpWorkSetup.h"
#include "AppInfo.h"
#include "ExpDataProc.h"
#include "ExpLauncher.h"
#include "ExpRmd.h"
#include "File64.h"
#include "FileException.h"
#include "FolderUtil.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkBookExpRange.h"
#include "WorkBookExport.h"
#include "WorkPtc.h"
#include "WorkFile.h"

#include <filesystem>

namespace {

constexpr uint32_t kErrInvalidParam = 87;
constexpr uint32_t kAttachSealed = 2;

// Builds the one-line record of a request that goes into the error details. The masks are printed
// in hex and the flags as 0 or 1; the font and the content folder appear only in the log line of
// ExportPDF.
std::string ParamDump(const CWorkFile::ExpPdfPrm& p)
{
    return FormatStr("[%s] profile=[%s] A=0x%X V=0x%X Fn=%d Bm=0x%X Att=%d B=%d E=%d D=%d Secur=%d Separate=%d "
                     "[%s] DCut=%d",
        p.path.c_str(), p.profile.c_str(), unsigned(p.chnlMask), unsigned(p.videoMask), p.fileNotes ? 1 : 0,
        p.bookKinds, p.attachments ? 1 : 0, p.startSec, p.endSec, p.deltaPos, p.securMode, p.separate ? 1 : 0,
        p.prefix.c_str(), p.dcut);
}

} // namespace

int CWorkFile::RunExportPDF(const ExpPdfPrm& prm)
{
    return RunExpLauncher(ExpLaunch::Pdf, [&] { return ExportPDF(prm); });
}

// Returns a negative value for an error, 0 for a cancel and a positive value for success. The
// request and the range are checked before the engine is set up, so a refused request touches
// neither the engine nor a temporary file.
int CWorkFile::ExportPDF(const ExpPdfPrm& prm)
{
    CExpRmd log;
    log.Print(0,
        "ExportPDF: Inc_A/V/Fn/Bm/Att=%d/%d/%d/%d/%d Pos_B/E/D=%d/%d/%d Secur=%d Separate=%d File=[%s] Prefix=[%s] "
        "DCut=%d Font=[%s] FoldCont=[%s]\r\n",
        prm.chnlMask, prm.videoMask, prm.fileNotes ? 1 : 0, int(prm.bookKinds), prm.attachments ? 1 : 0, prm.startSec,
        prm.endSec, prm.deltaPos, prm.securMode, prm.separate ? 1 : 0, prm.path.c_str(), prm.prefix.c_str(), prm.dcut,
        prm.font.c_str(), prm.contentFolder.c_str());
    // Sealed areas are either left out or exported deciphered: a PDF keeps nothing enciphered.
    if (prm.path.empty() || (prm.chnlMask != 0 && prm.profile.empty()) || prm.securMode < 2 || prm.securMode > 4) {
        // An audio selection needs a profile, a selection without audio does not: chnlMask 3 with
        // an empty profile is refused, chnlMask 0 with an empty profile passes. Only the security
        // modes 2, 3 and 4 are accepted.
        g_MessErr.SetError("7EPD2NDU7G9CB7R", kErrInvalidParam, {}, ParamDump(prm));
        return -1;
    }
    // Two sets of positions come out of one call: pos goes to the engine for the media, pos2 is
    // handed on as recPos to place the bookmarks.
    ExportArea::structExpPos pos, pos2;
    ExportArea::structExpEmpty empty;
    if (!InitExpPos(prm.startSec, prm.endSec, prm.deltaPos, &pos, &empty, &pos2, &g_MessErr)) {
        g_MessErr.AddPoint("DYKZH9XEG1CEY1J");
        return -1;
    }
    const int32_t videoMask = prm.videoMask ? GetExpVideoMask(prm.videoMask, pos) : 0;

    // Declared after log, so it is destroyed before the log it was set up with.
    CExpDataProc proc(&g_MessErr, 1, &book, &ptc);
    SetUpExpEngine(*this, proc, log, prm.report);
    // Sealed audio and attachments are deciphered only for an unlocked recording whose user
    // chose to unseal; otherwise they are left out.
    const bool decipher = bPassword && !key.GetKey().empty() && prm.securMode == 3;
    // Mode 3 survives only when decipher holds. Asking for 3 on a recording without a password, or
    // with an empty key, gives 2; asking for 4 stays 4.
    const int sealMode = decipher ? 3 : (prm.securMode == 4 ? 4 : 2);

    const int res = ExportPdfBody(prm, proc, pos, pos2, empty, videoMask, decipher, sealMode);
    // A cancel is not an error, so only a negative result gets the parameters attached.
    if (res < 0)
        g_MessErr.AddTextExt(ParamDump(prm));
    log.Print(0, "ExportPDF: Result=%s\r\n", res > 0 ? "OK" : res == 0 ? "CANCEL" : "ERROR");
    // The result logged above is that of the PDF alone; the value returned is the one that comes
    // back from the content folder's copy.
    return ExpCopyContent(*this, res, prm.contentFolder, prm.path, prm.report, "95L3XEFMTSA7K8W");
}

// Writes the notes and then the bookmark rows into one temporary text file, closes it and hands
// its path to the engine. Returns -1 when the text cannot be prepared, 0 on a cancel, otherwise
// the engine's result.
int CWorkFile::ExportPdfBody(const ExpPdfPrm& prm, CExpDataProc& proc, const ExportArea::structExpPos& pos,
    const ExportArea::structExpPos& recPos, const ExportArea::structExpEmpty& empty, int32_t videoMask, bool decipher,
    int sealMode)
{
    CFile64 text;
    const std::string folder
        = proc.TempFolder().empty() ? std::filesystem::temp_directory_path().string() : proc.TempFolder();
    if (const uint32_t code = text.CreateUniqueFile(folder, proc.TempPrefix(), ".tmp", 0, false)) {
        g_MessErr.SetError("UWLGELHTF9CWAC7", code, {}, folder);
        return -1;
    }
    // Kept as a string because the engine and the cleanup both need the path after the file is
    // closed.
    const std::string textPath = text.GetFilePath();
    // The text file goes in every case.
    struct DropText {
        CFile64& f;
        std::string path;
        ~DropText()
        {
            // The guard is declared after text, so it runs while that object still exists, on each
            // way out from here on. The engine reads the file before this function returns, hence
            // the deletion this late.
            f.Abort();
            DelFile(path);
        }
    } drop {text, textPath};
    try {
        if (prm.fileNotes) {
            // Notes of nothing but blanks are trimmed to empty and add no line.
            const std::string notes = TrimSpace(info.GetNotesText());
            if (!notes.empty()) {
                const std::string line = notes + "\r\n";
                text.Write(line.data(), uint32_t(line.size()));
            }
        }
        CWorkBook copy;
        // The version is compared as one number: 7.99 gives 799 and drops the attachments, 8.00
        // gives 800 and keeps them if they were asked for.
        const bool dropAttach = nVerMajor * 100 + nVerMinor < 800 || !prm.attachments;
        // The bookmarks of the range at their recording-time positions.
        if (!CopyExpBook(*this, copy, recPos, sealMode, prm.chnlMask, dropAttach)) {
            g_MessErr.AddPoint("F8JX54ZHR5624FD");
            return -1;
        }
        // Pairs each extracted attachment's id with its name. It must be filled before GetPdfText,
        // which takes it along with the bookmarks.
        std::vector<PdfExpPrm> names;
        if (!dropAttach && (prm.bookKinds & PDFTXT_OTHER)) {
            // Walks the copy and not the whole book, so attachments outside the exported range are
            // not extracted.
            for (const CBookItem& it : copy.GetItemsCopy()) {
                if (it.Kind() != BK_ATTACH)
                    continue;
                uint32_t flags = 0;
                // A failed query or extraction ends the whole export instead of leaving out one
                // attachment.
                if (!GetAttachInfo(&g_MessErr, it.Id, nullptr, nullptr, nullptr, &flags)) {
                    g_MessErr.AddPoint("GXUU53AZAH44857");
                    return -1;
                }
                // A sealed attachment leaves the recording only deciphered.
                if ((flags & kAttachSealed) && !decipher)
                    continue;
                PdfExpPrm n;
                n.id = it.Id;
                if (!ExtractAttach(&g_MessErr, it.Id, &n.name)) {
                    g_MessErr.AddPoint("GXUU53AZAH44857");
                    return -1;
                }
                names.push_back(n);
            }
        }
        const std::string rows = GetPdfText(copy, prm.bookKinds, &names);
        text.Write(rows.data(), uint32_t(rows.size()));
        // Closed before the engine gets the path, so that the whole text is in the file.
        text.Close();
    } catch (CFileException* e) {
        // The exception arrives as a pointer that this handler owns: the error is taken from it
        // first, then it is deleted.
        g_MessErr.SetFileError("FBVAA2Y2K9XGH2V", e);
        delete e;
        return -1;
    }
    // The last chance to stop before the media work starts; the guard still removes the text file.
    if (proc.IsCancelled())
        return 0;
    const int res = proc.ExpPdfMedia(prm.path, textPath, prm.profile, prm.chnlMask, videoMask, pos, empty,
        decipher ? 1 : 0, decipher ? key.GetKey() : std::string(), prm.separate, prm.prefix, prm.font);
    if (res < 0)
        g_MessErr.AddPoint("FFBHYXCTPH6N5BT");
    return res;
}
