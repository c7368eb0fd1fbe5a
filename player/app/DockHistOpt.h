// The docket fields' histories kept in the option set's "DocketHist%02d" lists.
#pragma once
#include "HvkDockDef.h"

class COptProf;

class CDockHistOpt : public IHvkDockHistStore {
public:
    explicit CDockHistOpt(COptProf& options) : m_options(options) { }

    int GetOptStrList(const char* name, std::vector<std::string>* list, int most) override;
    void AddOptStrMru(const char* name, const std::string& text, int most, bool caseSensitive, bool common) override;
    void DeleteOpt(const char* name, bool common) override;

private:
    COptProf& m_options;
};
