// Conversion of option profiles written by older versions and other editions of the player:
// each step of an edition's chain renames, removes and rebuilds options of every profile.
#pragma once
#include "RegDefs.h"

#include <cstdint>
#include <memory>
#include <string>

class CMessError;
class CRegNode;

class COptUpgrade {
public:
    COptUpgrade(CMessError* err, const std::string& edition);
    ~COptUpgrade();

    // The tree holds the key value "Profiles"; steps above oldVersion are applied in order.
    int Upgrade(CRegNode& tree, const std::string& keyPath, int scope, int32_t oldVersion);
    int UpgradeUserKey(const std::string& keyPath, int32_t oldVersion);
    bool ApplyStep(CRegNode& tree, const std::string& keyPath, int scope, int step);
    void CleanDebugFiles(CRegNode& options, bool general);

    // 1: main chain, 2: second chain, 0: none.
    static int ChainOf(const std::string& edition);
    static std::string DebugTag(const std::string& edition);

private:
    void ApplyToOptions(CRegNode& opts, int step, bool general);

    std::unique_ptr<CMessError> m_own;
    CMessError* m_err;
    std::string m_edition;
    std::string m_keyPath;
};

int32_t MapEditionVersion(int32_t version, const std::string& edition);
