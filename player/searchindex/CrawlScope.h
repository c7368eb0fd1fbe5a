// The folders the index covers, as read once from its roots: a folder is in the crawl scope
// when it is (or lies below) an indexed root and not (or not below) a root left out; the
// longer root of the two decides. Answers from memory, so a walk may ask for every folder.
#pragma once
#include <string>
#include <vector>

class CSearchIndexDb;

class CCrawlScope {
public:
    struct Root {
        std::string path;
        bool include = true;
    };

    // Reads the roots of an open index; false when they cannot be read (the scope is then
    // empty).
    bool Load(CSearchIndexDb& db);
    void Set(std::vector<Root> roots) { m_roots = std::move(roots); }
    bool Includes(const std::string& folder) const;
    const std::vector<Root>& Roots() const { return m_roots; }

private:
    std::vector<Root> m_roots;
};
