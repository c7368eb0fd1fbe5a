// JSON answers of the web access server turned into field text (FieldText.h).
#pragma once
#include <string>

// Field text of a JSON document (UTF-8, NUL-terminated); empty when it does not parse or
// nests deeper than kJsonMaxDepth. Members whose names are not plain identifiers
// ([0-9A-Za-z_]+) are left out, so a name can never forge fields of its own; numbers keep
// their value (integers in decimal, others in the shortest form that reads back exactly).
std::string JsonToTxtFields(const char* json);

constexpr int kJsonMaxDepth = 256;
