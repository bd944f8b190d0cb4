/*
 * Keeps two process-wide waiting times in separate atomics, so that a value changed on one thread
 * can be read on another without a lock.
 */
#include "webtimeouts.h"

#include <atomic>

namespace {
constexpr int DefaultRequestMs = 30000;
constexpr int DefaultSiteIconMs = 3000;

std::atomic<int> s_requestMs{DefaultRequestMs};
std::atomic<int> s_siteIconMs{DefaultSiteIconMs};
}

int WebTimeouts::requestMs()
{
    return s_requestMs.load();
}

int WebTimeouts::siteIconMs()
{
    return s_siteIconMs.load();
}

void WebTimeouts::setForTesting(int requestMs, int siteIconMs)
{
    // With 50 and 0, requests wait 50 ms and icons go back to 3000 ms.
    s_requestMs.store(requestMs > 0 ? requestMs : DefaultRequestMs);
    s_siteIconMs.store(siteIconMs > 0 ? siteIconMs : DefaultSiteIconMs);
}
