// The file class with which the analyser opens recordings.
#pragma once
#include "File64.h"

// The analyser's file: opens the path as given (the full form is stored), refusing paths of
// PATH_MAX characters or more with cause badPath.
class CFileStream : public CFile64 {
public:
    CFileStream() = default;
    ~CFileStream() override;
    bool Open(const std::string& path, uint32_t flags, CFileException* e = nullptr) override;
};
