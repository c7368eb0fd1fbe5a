// The certificates with private keys of the personal stores, and the store reports of the
// system trace report.
#pragma once
#include "CertCtx.h"

#include <string>
#include <vector>

class CCertArray : public std::vector<CCertCtx> {
public:
    // Adds the store's certificates that have a private key and are not in the array yet.
    void LoadStore(const std::string& name, uint32_t flags);
    // The personal stores of the current user, then of the local machine.
    void LoadMyStores();
};

std::string GetStoreReport(const std::string& name, uint32_t flags);
std::string GetSignInfoReport();
