// What an import of option profiles may bring in: only the shape the option store itself
// keeps under "Profiles" (the active and start-up profile ids, profiles named by their id with
// their name, read-only switch, options and device choices), and of the options only known
// names whose values have their option's type and pass the option set's rules. Everything
// else of the file is dropped before the registry is written, so a transfer file cannot plant
// keys of its own (lists of files the program deletes, installation or version records) nor
// values the program would refuse.
#pragma once
#include "ExpOptFile.h"

#include <string>
#include <vector>

class COptProf;
class CRegValue;

class CExpOptFilter : public IExpOptCheck {
public:
    // rules: the option set whose validity rules judge the values.
    explicit CExpOptFilter(COptProf& rules) : m_rules(rules) { }

    bool CheckExport(CRegNode&, CMessError*) override { return true; }
    // Drops what may not be imported; true (the rest is imported).
    bool CheckImport(CRegNode& tree, CMessError* err) override;

    // How many values and keys the last import dropped, and the paths of the first of them.
    int Dropped() const { return m_count; }
    const std::vector<std::string>& DroppedPaths() const { return m_dropped; }

private:
    void FilterProfile(CRegNode& profile, const std::string& path);
    void FilterOptions(CRegNode& options, const std::string& path);
    void FilterDevices(CRegNode& devices, const std::string& path);
    bool IsValidOption(const CRegValue& v);
    void Drop(CRegNode& node, CRegValue* v, const std::string& path);

    COptProf& m_rules;
    std::vector<std::string> m_dropped;
    int m_count = 0;
};
