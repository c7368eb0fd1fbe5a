// The results of one kind (files or dockets) that a search has reported so far. The search
// worker appends while the window reads, so every access takes the array's lock; rows of the
// result lists name their result by its index here.
#pragma once
#include "FFindRes.h"

#include <mutex>
#include <vector>

class CFFindResults {
public:
    // Appends a copy; returns its index.
    int Append(const CFFindRes& result);
    // Copies the result with that index; false (out untouched) when there is none.
    bool Get(int index, CFFindRes* out) const;
    int Size() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<CFFindRes> m_arr;
};
