#include "ExpOpt.h"

#include "AppInfo.h"
#include "InstallInfo.h"
#include "MessError.h"
#include "RegAccess.h"

#include <atomic>

namespace {

std::atomic<IExpOptDialogs*> g_expOptDialogs{nullptr};

}  // namespace

CExpOpt::CExpOpt(int kind, CMessError* err) : m_err(err), m_kind(kind)
{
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
    ExpOptDialogSpec spec;
    spec.save = save;
    spec.privatePath = "ExpOpt";
    CRegAccess reg(m_err);
    if (reg.Open(HKEY_CURRENT_USER, (h.keyPath + "\\OptionVersion").c_str(), KEY_QUERY_VALUE)) {
        reg.GetStr("ExpOptPath", &spec.initialFolder, false);
        reg.GetStr(file.NameValue().c_str(), &spec.fileName, false);
    }
    if (save) {
        if (spec.fileName.empty())
            spec.fileName = file.DefaultFileName();
        spec.defaultExt = "cfg";
        spec.filter = m_kind == 2 ? "Case Field Settings file (*.xml)|*.xml|"
                                  : "Configuration file (*.cfg)|*.cfg|";
        spec.title = "Export";
    } else {
        spec.filter = std::string(m_kind == 2 ? "Case Field Settings files (*.xml)|*.xml|"
                                              : "Configuration files (*.cfg)|*.cfg|") +
                      "All files (*.*)|*.*|";
        spec.title = "Import";
    }
    return spec;
}

std::string CExpOpt::AskExportPath(void* parent)
{
    const ExpOptDialogSpec spec = BaseSpec(true);
    IExpOptDialogs* d = g_expOptDialogs.load();
    return d ? d->AskPath(spec, parent) : std::string();
}

std::string CExpOpt::AskImportPath(void* parent)
{
    const ExpOptDialogSpec spec = BaseSpec(false);
    IExpOptDialogs* d = g_expOptDialogs.load();
    return d ? d->AskPath(spec, parent) : std::string();
}

bool CExpOpt::WriteFile(const std::string& path, const CRegNode* tree, bool remember,
                        IExpOptCheck* check)
{
    CExpOptFile file(m_kind, ProgramHeader(), m_err);
    if (!file.Write(path, tree, remember, check)) {
        m_err->AddPoint("EXPOWRF2T7KD4NA");
        return false;
    }
    return true;
}

bool CExpOpt::ReadFile(const std::string& path, std::unique_ptr<CRegNode>* place,
                       IExpOptCheck* check)
{
    CExpOptFile file(m_kind, ProgramHeader(), m_err);
    const bool ok = file.Read(path, place, true, 0, nullptr, check);
    m_droppedSecrets = file.DroppedSecrets();
    if (!ok) {
        m_err->AddPoint("EXPORDF8Q3MZ6NB");
        return false;
    }
    return true;
}
