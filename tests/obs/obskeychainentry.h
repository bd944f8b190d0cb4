#pragma once

#include "OBSWebSocketPlugin/obspanel.h"

#include <QSignalSpy>
#include <qt6keychain/keychain.h>

namespace ObsTest {

// Removes the OBS password entry of the keychain service the panel uses now,
// waiting (bounded) until the keychain has answered.
inline void dropKeychainEntry()
{
    auto *job = new QKeychain::DeletePasswordJob(OBSPropertyInspector::keychainService());
    job->setAutoDelete(false);
    job->setKey(OBSPropertyInspector::KeychainKey);
    QSignalSpy done(job, &QKeychain::Job::finished);
    job->start();
    std::ignore = done.wait(10000);
    delete job;
}

} // namespace ObsTest
