// Settings versions and their conversion, the attachment clean-up and the recent-file list of
// the application.
#include "AppMsgEvent.h"
#include "AttachCleanup.h"
#include "FolderUtil.h"
#include "InstallInfo.h"
#include "PathUtil.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OptProf.h"
#include "OptUpgrade.h"
#include "RegDefs.h"
#include "RegNode.h"
#include "RegValue.h"
#include "STLHelper.h"
#include "WorkAttach.h"

namespace {
constexpr uint32_t kErrNotFound = 2;

int32_t VersionOf(unsigned major, unsigned minor)
{
    // Version 5.12 becomes 512. The order of versions holds only while minor stays below 100.
    return int32_t(major * 100 + minor);
}
} // namespace

void CMainApp::UpgradeSettings()
{
    const std::string root = GetRegRoot();
    const int32_t V = VersionOf(unsigned(m_AppInfo.m_majorVersion), unsigned(m_AppInfo.m_minorVersion));
    const int32_t B = m_AppInfo.m_buildNumber;
    const std::string edition = m_AppInfo.GetEditionId();
    unsigned ma = 0, mi = 0, bu = 0;
    // P and Pb are the stored version and build of the profiles, U and Ub those of the user
    // options; V and B belong to the running program. Zero means that no version is known, and a
    // failed read is reported and leaves zero.
    int32_t P = 0, Pb = 0, U = 0, Ub = 0;
    if (GetProfVersion(m_nOptScope, root, &ma, &mi, &bu))
        P = VersionOf(ma, mi), Pb = int32_t(bu);
    else
        g_MessErr.AddPoint("EAYE3PBFVJ36H5T"), MessErrBox();
    if (GetOptionVersion(root, &ma, &mi, &bu))
        U = VersionOf(ma, mi), Ub = int32_t(bu);
    else
        g_MessErr.AddPoint("ELZ424BQKU0JWJA"), MessErrBox();
    // Profiles without a version of their own are taken to be as old as the user options.
    if (P == 0)
        P = U, Pb = Ub;
    // The build counts as well: stored 512 build 3 under a program 512 build 7 is converted
    // although the versions are equal.
    if (P != 0 && (P < V || Pb < B) && !UpgradeProfiles(root, m_nOptScope, MapEditionVersion(P, edition), Pb))
        MessErrBox();
    if (P != V || Pb != B) {
        if (!SetProfVersion(
                m_nOptScope, root, unsigned(m_AppInfo.m_majorVersion), unsigned(m_AppInfo.m_minorVersion), unsigned(B)))
            g_MessErr.AddPoint("MN6PMFR6FH68DGZ"), MessErrBox();
    }
    // With U at zero there is nothing to convert, and only the current version is written below.
    if (U != 0 && (U < V || Ub < B) && !UpgradeUserOptions(root, MapEditionVersion(U, edition), B))
        MessErrBox();
    if (U != V || Ub != B) {
        if (!SetOptionVersion(
                root, unsigned(m_AppInfo.m_majorVersion), unsigned(m_AppInfo.m_minorVersion), unsigned(B)))
            g_MessErr.AddPoint("UZGLFADE65GN3ZU"), MessErrBox();
    }
}

bool CMainApp::UpgradeProfiles(const std::string& root, int scope, int32_t version, int32_t /*build*/)
{
    // Scope 1 is the machine-wide hive, which the user may have no right to change. Testing this
    // first avoids converting profiles that could not be stored.
    if (scope == 1 && !IsRegKeyWritable(HKEY_LOCAL_MACHINE, root)) {
        g_MessErr.SetError("9ZJTLZZ38BU9HYG", 0, LoadStr(60546, m_AppInfo.GetProductName().c_str()), {}, 0x30);
        return false;
    }
    const std::string path = root + "\\";
    const std::string key = path + "Profiles";
    const auto hive = scope == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::string ext = FormatStr("(%s)(%s)", "Profiles", root.c_str());
    CRegNode tree;
    {
        CRegNode profiles;
        const uint32_t rc = profiles.ReadReg(hive, key.c_str());
        if (rc == 0) {
            // The key is hung under a parent node because Upgrade gets the path of the root and
            // finds the profiles by name below it. A key that does not exist is no error: the tree
            // stays empty and Upgrade still runs.
            tree.Add(std::make_unique<CRegValue>("Profiles", profiles));
        } else if (rc != kErrNotFound) {
            g_MessErr.SetError("LPEVFO1Q3ULA0YB", rc, {}, ext);
            return false;
        }
    }
    if (!COptUpgrade(&g_MessErr, m_AppInfo.GetEditionId()).Upgrade(tree, path, scope, version))
        return false;
    // The converted tree is written back only after Upgrade has succeeded. If it holds no profiles
    // key, nothing is written and the result is still true.
    const CRegValue* profiles = tree.Find("Profiles");
    if (profiles && profiles->GetKind() == kRegKindKey && profiles->GetNode(0)) {
        const uint32_t rc = profiles->GetNode(0)->WriteReg(hive, key.c_str());
        if (rc != 0) {
            g_MessErr.SetError("B5HUWG90BPQJIIY", rc, {}, ext);
            return false;
        }
    }
    return true;
}

bool CMainApp::UpgradeUserOptions(const std::string& root, int32_t version, int32_t /*build*/)
{
    // Here the upgrade gets only the key's path and no tree, so there is no read or write-back
    // step as for the profiles. A zero result means failure, with the error in g_MessErr for
    // UpgradeSettings to show.
    return COptUpgrade(&g_MessErr, m_AppInfo.GetEditionId()).UpgradeUserKey(root + "\\", version) != 0;
}

void CMainApp::ClearOpenAttachList()
{
    // Takes an error from finding the folder, so g_MessErr stays untouched and no box comes up at
    // start or end.
    CMessError quiet(1);
    ClearOpenAttachEntries(
        GetRegRoot(), AttachPrivateFolder(&quiet), [this](const std::string& line) { Prot(line, true); });
}

void CMainApp::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    m_RecentFiles.Add(path);
    // Written after each change, not only at the end of the program.
    m_RecentFiles.WriteList();
}

std::string CMainApp::GetRecentFile(int cmd) const
{
    // An empty first entry counts as an empty list.
    if (m_RecentFiles.GetSize() == 0 || m_RecentFiles.Get(0).empty())
        return {};
    return cmd >= kRecentFirstCmd ? m_RecentFiles.Get(cmd - kRecentFirstCmd) : std::string();
}

void CMainApp::RemoveRecentFile(int cmd)
{
    // Command ids map to entries by their distance from the first: kRecentFirstCmd + 2 is index 2,
    // the third file. Ids outside the list are ignored.
    const int i = cmd - kRecentFirstCmd;
    if (i < 0 || i >= m_RecentFiles.GetSize())
        return;
    m_RecentFiles.Remove(i);
    m_RecentFiles.WriteList();
}

bool CMainApp::OnOpenRecentFile(int cmd)
{
    const std::string file = GetRecentFile(cmd);
    // An empty entry still returns true, as does every other path here, a missing file included.
    if (file.empty())
        return true;
    if (FileExists(file)) {
        if (m_openRecent)
            m_openRecent(file);
        else
            PostAppMsg(m_pMainWnd, Msg::OpenFile, 0, 0, file);
        return true;
    }
    g_MessErr.SetError("LH7PPAGVALCCDRP", 0, LoadStr(60553, file.c_str()), {}, 0x30);
    MessErrBox();
    // Dropped only after the box has closed; file is a copy and does not depend on the entry.
    RemoveRecentFile(cmd);
    return true;
}
