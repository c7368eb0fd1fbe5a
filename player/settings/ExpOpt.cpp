/*
 * Connects the export and import commands to CExpOptFile. The caller asks for a path, which is
 * empty when the user cancels or no dialog hook is installed, and then passes it to WriteFile or
 * ReadFile. Each operation builds a new CExpOptFile with a fresh ProgramHeader, and errors gather
 * in one CMessError. The dialog hook is one atomic pointer shared by the whole process; it is not
 * owned here, so the installed object must outlive its use.
 */
#include "ExpOpt.h"

#include "AppInfo.h"
#include "ExpOptFilter.h"
#include "InstallInfo.h"
#include "MainOpt.h"
#include "MessError.h"
#include "RegAccess.h"

#include <atomic>

namespace {

std::atomic<IExpOptDialogs*> g_expOptDialogs {nullptr};

// The filter first, then the caller's own check.
class CFilterThenCheck : public IExpOptCheck {
public:
    CFilterThenCheck(CExpOptFilter& filter, IExpOptCheck* next) : m_filter(filter), m_next(next) { }
    bool CheckExport(CRegNode& tree, CMessError* err) override { return !m_next || m_next->CheckExport(tree, err); }
    bool CheckImport(CRegNode& tree, CMessError* err) override
    {
        // A tree refused by the filter never reaches the caller's check.
        return m_filter.CheckImport(tree, err) && (!m_next || m_next->CheckImport(tree, err));
    }

private:
    CExpOptFilter& m_filter;
    IExpOptCheck* m_next;
};

} // namespace

CExpOpt::CExpOpt(int kind, CMessError* err) : m_err(err), m_kind(kind)
{
    // Without an error object from the caller the instance uses its own, so the code below can use
    // m_err unchecked.
    if (!m_err) {
        m_own = std::make_unique<CMessError>();
        m_err = m_own.get();
    }
}

CExpOpt::~CExpOpt() = default;

void CExpOpt::SetDialogs(IExpOptDialogs* dialogs)
{
    g_expOptDialogs.store(dialogs);
}

ExpOptHeader CExpOpt::ProgramHeader()
{
    const CAppInfo app;
    ExpOptHeader h;
    h.keyPath = app.GetRegistryRoot();
    int commonSet = 0;
    // Both the call's result and the value must be 1 to select the machine-wide scope; otherwise
    // the header's default scope stays.
    if (GetCommonSet(h.keyPath, &commonSet) == 1 && commonSet == 1)
        h.scope = 1;
    h.major = app.m_majorVersion;
    h.minor = app.m_minorVersion;
    h.build = app.m_buildNumber;
    return h;
}

ExpOptDialogSpec CExpOpt::BaseSpec(bool save)
{
    const ExpOptHeader h = ProgramHeader();
    CExpOptFile file(m_kind, h, m_err);
    ExpOptDialogSpec req;
    req.save = save;
    req.privatePath = "ExpOpt";
    CRegAccess reg(m_err);
    // On a first run the key may be missing; folder and name then stay empty, and only an export
    // fills in a default name.
    if (reg.Open(HKEY_CURRENT_USER, (h.keyPath + "\\OptionVersion").c_str(), KEY_QUERY_VALUE)) {
        reg.GetStr("ExpOptPath", &req.initialFolder, false);
        reg.GetStr(file.NameValue().c_str(), &req.fileName, false);
    }
    if (save) {
        if (req.fileName.empty())
            req.fileName = file.DefaultFileName();
        req.defaultExt = "cfg";
        req.filter = m_kind == 2 ? "Case Field Settings file (*.xml)|*.xml|" : "Configuration file (*.cfg)|*.cfg|";
        req.title = "Export";
    } else {
        req.filter = std::string(m_kind == 2 ? "Case Field Settings files (*.xml)|*.xml|"
                                             : "Configuration files (*.cfg)|*.cfg|")
            + "All files (*.*)|*.*|";
        req.title = "Import";
    }
    return req;
}

std::string CExpOpt::AskExportPath(void* parent)
{
    const ExpOptDialogSpec req = BaseSpec(true);
    IExpOptDialogs* d = g_expOptDialogs.load();
    return d ? d->AskPath(req, parent) : std::string();
}

std::string CExpOpt::AskImportPath(void* parent)
{
    const ExpOptDialogSpec req = BaseSpec(false);
    IExpOptDialogs* d = g_expOptDialogs.load();
    return d ? d->AskPath(req, parent) : std::string();
}

bool CExpOpt::WriteFile(const std::string& path, const CRegNode* tree, bool remember, IExpOptCheck* check)
{
    CExpOptFile file(m_kind, ProgramHeader(), m_err);
    if (!file.Write(path, tree, remember, check)) {
        m_err->AddPoint("EXPOWRF2T7KD4NA");
        return false;
    }
    return true;
}

bool CExpOpt::ReadFile(const std::string& path, std::unique_ptr<CRegNode>* place, IExpOptCheck* check)
{
    CExpOptFile file(m_kind, ProgramHeader(), m_err);
    std::unique_ptr<CMainOpt> ownRules;
    // The default rules are built only when needed and live until the function ends, because the
    // filter is still queried after the read.
    if (!m_rules)
        ownRules = std::make_unique<CMainOpt>();
    CExpOptFilter filter(m_rules ? *m_rules : *ownRules);
    CFilterThenCheck filtered(filter, check);
    // Only profiles bound for the registry are filtered; a tree requested through place is handed
    // over unfiltered.
    const bool profiles = m_kind == 0 && !place;
    const bool ok = file.Read(path, place, true, 0, nullptr, profiles ? &filtered : check);
    // Copied before the result is tested, so the counts belong to this import even when it fails.
    m_droppedSecrets = file.DroppedSecrets();
    m_droppedOptions = filter.Dropped();
    if (!ok) {
        m_err->AddPoint("EXPORDF8Q3MZ6NB");
        return false;
    }
    return true;
}
