/*
 * Looks up a launcher's thread number and site codes in a fixed table and runs its body under
 * them, so that an escaping exception ends as a recorded error and -1.
 */
#include "ExpLauncher.h"

#include "C_Exception.h"
#include "MessError.h"
#include "SeTranslator.h"

#include <cerrno>

namespace {

// Thread number and the two site codes of each launcher.
constexpr ExpLauncherDesc kLaunchers[] = {
    {ExpLaunch::WavBook, SE_THR_EXP_WAVBOOK, "Y5MZXXMCF0TXF1Z", "LOCU3GL5CS2I3H8"},
    {ExpLaunch::CddaFiles, SE_THR_EXP_CDFILE, "FMJTFLTFW48YY6Z", "5V60P2BNXGCRTRO"},
    {ExpLaunch::HvkCopy, SE_THR_EXP_COPY, "KFLKZAFMZI95A28", "DVI1YRB1ZYA5OJY"},
    {ExpLaunch::Mp4, SE_THR_EXP_MP4, "U18CQCO6A3ODYOF", "61MON0KTVAG0TUX"},
    {ExpLaunch::Media, SE_THR_EXP_MEDIA, "O6DKZ53QLK70W0X", "85UZNDT2V3JCU2Q"},
    {ExpLaunch::Pdf, SE_THR_EXP_PDF, "QPH2Q7TGOPT6UV0", "63YJVKW4IS9ASJD"},
    {ExpLaunch::Burn, SE_THR_BURN, "PNEV6VJB6TWY8ME", "FW8PGVEZ3XJL46X"},
};

} // namespace

const ExpLauncherDesc& GetExpLauncher(ExpLaunch kind)
{
    for (const ExpLauncherDesc& d : kLaunchers)
        if (d.kind == kind)
            return d;
    // A kind without a row gets the first row, so the reference is valid for every value.
    return kLaunchers[0];
}

int RunExpLauncher(ExpLaunch kind, const std::function<int()>& body)
{
    const ExpLauncherDesc& d = GetExpLauncher(kind);
    // Stands outside the try block, so it is still alive while the handlers record the error.
    const SeTranslatorRestore thr(d.threadNumber);
    try {
        return body();
    } catch (C_Exception* e) {
        g_MessErr.SetError(d.programSite, uint32_t(e->GetCode()), e->GetText(), e->GetTrace());
        // The exception is thrown as a pointer, so the handler has to free it once it has been
        // read.
        delete e;
    } catch (...) {
        if (!g_MessErr.SetFromException(d.otherSite))
            g_MessErr.SetError(d.otherSite, uint32_t(errno), "Unspecified error.");
    }
    return -1;
}
