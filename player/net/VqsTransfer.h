// What the network thread (CVqsNet) drives: one transfer over one curl easy handle. The
// network thread calls both operations without holding any lock of its own, so a transfer
// may take its own lock and hand the network new work from inside them.
#pragma once
#include <cstdint>

class IVqsTransfer {
public:
    virtual ~IVqsTransfer() = default;
    // The curl easy handle (CURL*) the transfer runs on; its private pointer is the transfer.
    virtual void* EasyHandle() = 0;
    // The transfer ended with the curl result; its handle has left the multi handle.
    virtual void OnTransferDone(int curlCode) = 0;
    // The removal asked for with that token is done (the handle had left, or never was there).
    virtual void OnTransferRemoved(uint64_t token) = 0;
};
