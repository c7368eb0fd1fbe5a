// The rules of the Debug dialog without its widgets: the system trace file, the general trace
// file and its switch as the dialog holds them, what Apply, Clear, View, Open Folder, Restore
// Defaults and "Create file with SYSTEM information" do with them, and which controls are
// enabled. Nothing reaches the options or the running debug log before Apply, except the
// system trace file name, saved before the report runs. Errors go to the application's error
// object and its box. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CDebugProt;
class COptProf;

// What the dialog asks of its window.
class IDebugMainHost {
public:
    virtual ~IDebugMainHost() = default;
    // The box of the application's error object.
    virtual void ErrorBox() = 0;
    virtual void MessageBox(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // 3434 (system trace file) or 3431 (general trace file).
    virtual void FocusEdit(int control) = 0;
    // The desktop's program for a file or folder; false with errno-style failure when none.
    virtual bool OpenWithDesktop(const std::string& path) = 0;
    // Writes the system trace into the file behind the busy dialog.
    virtual void RunSysTrace(const std::string& file) = 0;
};

// The application's debug log and what goes into it when it starts.
struct DebugLogHooks {
    CDebugProt* log = nullptr;
    std::function<std::string()> header;               // the installation text
    std::function<std::string()> dumpOptions;          // the option dump
    std::function<void(const std::string& text)> prot; // a stamped line
    std::function<bool()> canWriteCommon;              // the common options may be changed
};

struct DebugFileState {
    uint64_t size = 0;
    bool folderOk = false; // the nearest existing folder of its folder is a folder
};

// The enabled states and texts of the dialog's controls.
struct DebugControls {
    bool viewSys = false, openSys = false;
    std::string sizeSys;
    bool genEdit = false; // edit 3431 and its browse button
    bool viewGen = false, openGen = false, clear = false;
    std::string sizeGen;
    bool restore = false;
};

class CDebugMainCtl {
public:
    static constexpr int kEditSys = 3434;
    static constexpr int kEditGen = 3431;

    // Reads "DebugUse1", "DebugFile0" and "DebugFile1".
    CDebugMainCtl(COptProf& options, DebugLogHooks hooks, IDebugMainHost& host, std::string appDataFolder);

    // The controls' contents; the dialog writes them as the user edits.
    std::string sysFile, genFile;
    bool use = false;

    // At opening: a switched-on general trace whose log failed switches off, shows the error
    // link and enables Apply.
    void Init();
    bool LinkShown() const { return m_link; }
    bool ApplyEnabled() const { return m_apply; }
    void EnableApply() { m_apply = true; }
    const std::string& FileInUse() const { return m_inUse; }

    DebugControls Controls() const;
    // False while the dialog must stay open.
    bool Apply();
    bool IsDefault() const;
    void RestoreDefaults();
    // Empties the general trace file of the edit; another file than the running log's is
    // only deleted when the user says so.
    void OnClear();
    void OnCreateSysTrace();
    // A regular text file opens with the desktop's program; anything else opens its folder.
    void View(const std::string& path);
    // defaultOption names the option whose default folder is made when missing.
    void OpenFolder(const std::string& path, const char* defaultOption);
    // The error link: the log's failure in the error box.
    void OnErrorLink();

    static DebugFileState StateOf(const std::string& path);
    // A regular file whose first bytes hold no zero byte.
    static bool IsTextFile(const std::string& path);

private:
    // The checks both Apply and the system trace make of a trace file: local path, existing
    // folder (or one below the application's data folder). False with the message shown.
    bool CheckLocalFile(const std::string& path, int edit, const char* siteNotLocal);
    bool SameNames() const;
    bool StartLog(const char* path, bool withHidden, const char* site);
    void SaveOptions(int today);

    COptProf& m_opts;
    DebugLogHooks m_hooks;
    IDebugMainHost& m_host;
    std::string m_appData;
    std::string m_inUse;
    bool m_link = false;
    bool m_apply = false;
};
