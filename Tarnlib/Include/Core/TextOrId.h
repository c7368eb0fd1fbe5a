// Argument that is either a text or a string-resource id below 65536 (loaded from the string
// table when resolved).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

class CTextOrId {
public:
    CTextOrId() = default;
    CTextOrId(std::nullptr_t) { }
    CTextOrId(const char* text) : m_text(text ? text : ""), m_isText(true) { }
    CTextOrId(const std::string& text) : m_text(text), m_isText(true) { }
    CTextOrId(std::string_view text) : m_text(text), m_isText(true) { }
    CTextOrId(int id) : m_id(id) { }
    CTextOrId(unsigned id) : m_id(static_cast<int>(id)) { }

    // The text; an id resolves to its string (empty when the table lacks it or the id is
    // 65536 or more).
    std::string Resolve() const;
    bool IsEmpty() const { return m_isText ? m_text.empty() : Resolve().empty(); }

private:
    std::string m_text;
    int m_id = 0;
    bool m_isText = false;
};
