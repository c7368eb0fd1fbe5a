// The application's identity: product and company names, edition, version and build, the
// registry root of its settings, its program files and window class names.
#pragma once
#include <string>
#include <vector>

#ifndef HVK_VERSION_MAJOR
#error "HVK_VERSION_MAJOR/MINOR/BUILD come from the build"
#endif

class CAppInfo {
public:
    struct ProgFile {
        std::string name;
        int role; // bit set
    };
    struct WndClass {
        std::string name;
        int id;
    };

    static constexpr int kMajorVersion = HVK_VERSION_MAJOR;
    static constexpr int kMinorVersion = HVK_VERSION_MINOR; // two digits, shown divided by 10
    static constexpr int kBuildNumber = HVK_VERSION_BUILD;

    CAppInfo();

    std::string GetProductName(bool withoutBlanks = false) const;
    std::string GetCompanyName() const { return m_companyName; }
    std::string GetCompanyKey() const { return m_companyKey; }
    std::string GetProductKey() const { return m_productKey; }
    std::string GetAppName() const { return m_regProductKey; }
    std::string GetShortName() const { return m_shortName; }
    std::string GetEditionId() const { return m_editionId; }
    // "%d.%d"; major 0 takes the identity's version (7.8).
    std::string GetVersion(int major = 0, int minor = 0) const;
    std::string GetNameVersion() const;
    // "Halvern Player 7.8 (build 871), 64 bit".
    std::string GetVersionText() const;
    // "Software\\Varnel\\HalvernPlayer" ("???" for an empty key).
    std::string GetRegistryRoot() const;
    std::string GetCompanyRoot() const;
    std::string GetWndClass(int id) const;
    int FindFileByRole(int mask) const;
    std::string GetFileByRole(int mask) const;
    std::string GetProgId() const;
    bool ShowsInstallKind() const { return m_installKindFlag != 0; }

    int m_majorVersion;
    int m_minorVersion;
    int m_buildNumber;

private:
    std::string m_productName;
    std::string m_companyName;
    std::string m_companyKey;
    std::string m_productKey;
    std::string m_regCompanyKey;
    std::string m_regProductKey;
    std::string m_editionId;
    std::string m_versionSuffix;
    int m_installKindFlag;
    std::string m_shortName;
    std::vector<ProgFile> m_files;
    std::vector<WndClass> m_wndClasses;
};
