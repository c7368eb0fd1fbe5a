// What an open of a recording carries: the path (for a network recording the name of the file
// already opened) and, from the find views, the hit to show once it is open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct FindHitRec {
    int32_t n[4] = {-1, 0, -1, -1}; // the second is the item kind (4: a file note)
};

struct COpenRequest {
    std::string strPath;
    std::unique_ptr<FindHitRec> pHit;
};
