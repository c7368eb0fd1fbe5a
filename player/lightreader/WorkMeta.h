// The metadata model of the open recording: the file properties with a defined flag each.
// Used on the user-interface thread and by the opening and export code; takes no lock.
#pragma once
#include <cstdint>
#include <string>

class CHvkMeta;
class CMessError;

class CWorkMeta {
public:
    explicit CWorkMeta(CMessError* err = nullptr);

    void LoadMeta(const CHvkMeta& rec);
    void SaveMeta(CHvkMeta* rec) const;
    void NewFileId();
    void AddExportCount(int32_t amount);

    int32_t GetExportCount(int32_t* out) const;
    int32_t GetOwner(std::string* out) const;
    int32_t GetFmtName(std::string* out) const;
    std::string GetInfoText() const;
    bool IsLoaded() const { return m_bLoaded; }

    std::string strNameApp;
    int32_t bNameApp = 0;
    std::string strUserLog;
    int32_t bUserLog = 0;
    std::string strUserReg;
    int32_t bUserReg = 0;
    std::string strFileId;
    int32_t bFileId = 0;
    std::string strTimeCr;
    int32_t bTimeCr = 0;
    std::string strMachine;
    int32_t bMachine = 0;
    int32_t nVerApp = 0;
    int32_t bVerApp = 0;
    int32_t nBuildApp = 0;
    int32_t bBuildApp = 0;
    int32_t nCntExp = 0;
    int32_t bCntExp = 0;
    std::string strFmtName;
    int32_t bFmtName = 0;

private:
    CMessError* m_pErr;
    bool m_bLoaded = false;
};
