#pragma once

#include "FaultPlan.h"
#include "TokenStore.h"

#include <chrono>

namespace lectoria::reference {

struct ServiceOptions {
    std::chrono::seconds tokenLifetime { 900 };
    std::chrono::milliseconds synthesisDelay { 0 }; // added to every synthesis
    FaultPlan faults;
    TokenStore::Now now = &QDateTime::currentDateTimeUtc;
    int workers = 8; // threads serving connections; each connection goes to the least busy one
};

} // namespace lectoria::reference
