// Export and import of the settings for the player's commands: the file dialogs (through a
// hook the user interface installs) and the two operations over CExpOptFile.
#pragma once
#include "ExpOptFile.h"

class COptProf;

#include <memory>
#include <string>

// What a transfer dialog shows; the user interface fills it in and answers with a path.
struct ExpOptDialogSpec {
    bool save = true;
    std::string defaultExt; // empty: none
    std::string fileName;
    std::string filter; // pairs of description and pattern, each ended by '|'
    std::string initialFolder;
    std::string title;
    std::string privatePath; // where the dialog keeps its view state
};

class IExpOptDialogs {
public:
    virtual ~IExpOptDialogs() = default;
    // The chosen path, empty when the user cancels.
    virtual std::string AskPath(const ExpOptDialogSpec& req, void* parent) = 0;
};

class CExpOpt {
public:
    CExpOpt(int kind, CMessError* err);
    ~CExpOpt();
    CExpOpt(const CExpOpt&) = delete;
    CExpOpt& operator=(const CExpOpt&) = delete;

    std::string AskExportPath(void* parent);
    std::string AskImportPath(void* parent);
    bool WriteFile(const std::string& path, const CRegNode* tree, bool remember, IExpOptCheck* check);
    // An import of option profiles into the registry takes only what CExpOptFilter lets
    // through, judged by the rules of the option set given here (a default set without one);
    // the check object, when given, then sees the filtered tree.
    bool ReadFile(const std::string& path, std::unique_ptr<CRegNode>* place, IExpOptCheck* check);
    void SetOptionRules(COptProf* rules) { m_rules = rules; }

    int DroppedSecrets() const { return m_droppedSecrets; }
    // Entries of the last import that were not option profiles or not valid options.
    int DroppedOptions() const { return m_droppedOptions; }
    CMessError* GetErr() const { return m_err; }

    static void SetDialogs(IExpOptDialogs* dialogs);
    // The header of this program: scope of the installation, version, product key, magic.
    static ExpOptHeader ProgramHeader();

private:
    ExpOptDialogSpec BaseSpec(bool save);

    std::unique_ptr<CMessError> m_own;
    CMessError* m_err;
    int m_kind;
    COptProf* m_rules = nullptr;
    int m_droppedSecrets = 0;
    int m_droppedOptions = 0;
};
