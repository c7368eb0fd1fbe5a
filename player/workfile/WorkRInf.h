// The recording information of the open recording: its recording sessions (times, data range,
// check value, device channels, mirror and split parts) and one sub-folder text.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHvkRInf;
class CMessError;

struct WorkRInfChan {
    int32_t nNumb = 0;
    int32_t nType = 0;
    std::string strName;
    int32_t nLine = 0;
    int32_t nSynch = 0;
    std::string strExt;
};

struct WorkRInfMirr {
    int32_t nMode = 0;
    int32_t nDstType = 0;
    std::string strFile;
    std::string strSubFold;
};

struct WorkRInfSplit {
    int32_t nNumb = 0;
    std::string strFold;
};

struct WorkRInfSess {
    uint64_t ftStart = 0;
    uint64_t ftStop = 0;
    std::vector<std::unique_ptr<WorkRInfChan>> audio;
    std::vector<std::unique_ptr<WorkRInfChan>> video;
    std::unique_ptr<WorkRInfMirr> pMirr;
    std::unique_ptr<WorkRInfSplit> pSplit;
    uint64_t nPosBgn = 0;
    uint64_t nPosEnd = 0;
    int32_t nCtrlSum = 0;

    std::string GetText(int number) const;
};

const char* RInfAudioTypeText(int32_t type);
const char* RInfVideoTypeText(int32_t type);

// Every operation takes the model lock: sealing and attachment writing change sessions on the
// long-operation thread while the report or the footer save read them.
class CWorkRInf {
public:
    explicit CWorkRInf(CMessError* err = nullptr);
    ~CWorkRInf();
    CWorkRInf(const CWorkRInf&) = delete;
    CWorkRInf& operator=(const CWorkRInf&) = delete;

    void LoadRInf(const CHvkRInf& rec);
    void SaveRInf(CHvkRInf* rec) const;
    void AddSession(std::vector<std::unique_ptr<WorkRInfChan>> audio, std::vector<std::unique_ptr<WorkRInfChan>> video,
        std::unique_ptr<WorkRInfMirr> mirr, std::unique_ptr<WorkRInfSplit> split, uint64_t posBgn,
        const uint64_t* ftStart);
    bool FindSession(uint64_t pos, uint32_t* index) const;
    uint32_t GetCount() const;
    uint64_t GetBeginPos(uint32_t i) const;
    uint64_t GetEndPos(uint32_t i) const;
    int32_t GetCtrlSum(uint32_t i) const;
    uint64_t GetLastBeginPos() const;
    uint64_t GetLastEndPos() const;
    int32_t GetLastCtrlSum() const;
    void SetCtrlSum(uint32_t i, int32_t v);
    void SetLastCtrlSum(int32_t v);
    void SetLastEndPos(uint64_t v);
    void SetLastStopTime(const uint64_t* ft);
    std::string& GetMirrSubFolder(std::string& out) const;
    std::string& GetInfoText(std::string& out) const;

private:
    std::vector<std::unique_ptr<WorkRInfSess>> m_sessions;
    std::unique_ptr<CMessError> m_pOwnErr;
    CMessError* m_pErr;
    std::string m_strSubFold;
    mutable std::mutex m_cs;
};
