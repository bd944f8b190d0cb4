#pragma once

#include "platform.h"

// The desktop platform layer on Linux. Every call is written to the platform
// journal (when one is asked for); nothing is kept in memory. Answers come
// from the platform fixture where it holds one; otherwise opening an address
// is left to Qt's desktop services.
//
// Fixture keys:
//   "openUrl": true | false              the answer for every address, or
//   "openUrl": {"<address>": bool, ...}  per address; others answer false.
class LinuxPlatform : public Platform
{
public:
    bool openUrl(const QUrl &url) override;
};
