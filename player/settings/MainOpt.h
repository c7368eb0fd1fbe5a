// The player's option set: the option store with the player's own rules. Types, defaults,
// valid values and dump annotations come from the option table (OptTable.h); this class adds
// the rules that read other options, the getter adjustments and the command line.
#pragma once
#include "LogFont.h"
#include "OptProf.h"

#include <array>
#include <memory>
#include <string>

class CWDevSchemes;

class CMainOpt : public COptProf {
public:
    CMainOpt();
    ~CMainOpt() override;

    // Copies the trees and the recording password of the other set.
    void CopyFrom(const COptProf& other) override;
    // The annotated listing of every profile of the set, made on a short-lived copy that
    // holds no password and whose secret options show only their size.
    static void DumpOptions(COptProf& options, std::string& out);

    // Stores "SecurEnab" and the enciphered password, and keeps the plain text for this run.
    void SetSecurPass(bool enable, const std::string& password);
    // The recording password in plain text, as last loaded or set.
    const std::string& GetSecurPass() const { return m_password; }

    void AnnotateDump(std::string& dump) override;
    std::string GetOptValueText(const char* name, int32_t value) override;
    bool IsUserOptIfCommonRO(const char* name) override;
    bool IsValidInt(const char* name, int32_t value) override;
    bool IsValidBool(const char* name, bool value) override;
    bool IsValidDouble(const char* name, double value) override;
    bool IsValidStr(const char* name, const std::string& text) override;
    bool IsValidIntArray(const char* name, const int32_t* values, int count) override;
    bool IsValidBin(const char* name, const uint8_t* bytes, int length) override;
    // Switches start with '-' or "--" ("-play", "--play", "-p"); anything else, a leading '/'
    // included, is a file; every argument after "--" is a file.
    void ParseCmdLine(int argc, const char* const* argv) override;
    bool AfterRead() override;

    using COptProf::GetOptBin;
    using COptProf::GetOptIntArray;
    using COptProf::GetOptStrList;
    int32_t GetOptInt(const char* name) override;
    bool GetOptBool(const char* name) override;
    std::string GetOptStr(const char* name) override;

    int32_t DefOptInt(const char* name) override;
    bool DefOptBool(const char* name) override;
    double DefOptDouble(const char* name) override;
    std::string DefOptStr(const char* name) override;
    int DefOptIntArray(const char* name, int32_t* buffer, int maximum) override;
    void DefOptIntArrayFix(const char* name, int32_t* buffer, int count) override;
    int DefOptBin(const char* name, uint8_t* buffer, int maximum) override;

    // Command-line flags.
    int GetAutomationStart() const { return m_automation; }
    int GetRegServer() const { return m_regServer; }
    int GetUnregServer() const { return m_unregServer; }

    // The playback-device choices of the active profile.
    CWDevSchemes* GetDevSchemes() { return m_devSchemes.get(); }

    // Automatic-pause values in force before the pause dialog last changed them (-1.0: none).
    double m_prevPausePlay = -1.0;
    double m_prevPauseSize = -1.0;
    double m_prevPauseStep = -1.0;

    // The font the note windows fall back to; the user interface sets the desktop's font at
    // start-up.
    static void SetDefaultGuiFont(const LOGFONT& font);
    static LOGFONT GetDefaultGuiFont();

    // A LOGFONT as the 60 bytes the options hold, and back.
    static void LogFontToBytes(const LOGFONT& font, uint8_t out[60]);
    static LOGFONT LogFontFromBytes(const uint8_t in[60]);
    // True when 60 bytes describe a font that can be made (face name ends inside its field).
    static bool IsUsableLogFont(const uint8_t* bytes, int length);

    // "0b" and the binary digits from the highest set bit down ("0b0" for 0).
    static std::string BinaryDigits(uint32_t value);

    // The automatic-pause dialog's last values of this run (play time, pause size, step back;
    // -1 for none). Read and written on the user-interface thread only.
    std::array<double, 3>& APauseLastValues() { return m_aPauseLast; }

protected:
    std::string m_password; // the recording password in plain text

private:
    int32_t BookTextMask();
    void AnnotateEnumOpts(std::string& dump);
    void AnnotateTextOpts(std::string& dump);

    std::unique_ptr<CWDevSchemes> m_devSchemes;
    int m_automation = 0;
    int m_regServer = 0;
    int m_unregServer = 0;
    std::array<double, 3> m_aPauseLast {-1, -1, -1};
};
