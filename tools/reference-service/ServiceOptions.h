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
    // Where the accounts and sessions are kept across restarts; empty keeps them in memory only.
    QString stateFile;
    int workers = 8; // threads serving connections; each connection goes to the least busy one
    // A connection that neither sends nor receives anything for this long is closed.
    std::chrono::milliseconds idleTimeout { 60'000 };
    // A request larger than this (head and body) is answered 413 and its connection closed.
    qint64 maximumRequestBytes = 4 * 1024 * 1024;
};

} // namespace lectoria::reference
