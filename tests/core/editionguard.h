#pragma once

#include "zrcoreconfiguration/zrcoreconfiguration.h"

// Switches the edition for one test function and restores the build's
// edition (and the real edition file) when it ends.
struct EditionGuard
{
    explicit EditionGuard(const QString &code)
    {
        ZRCoreConfiguration::setEditionCodeForTesting(code);
    }
    ~EditionGuard()
    {
        ZRCoreConfiguration::setEditionCodeForTesting(QString());
        ZRCoreConfiguration::setConfigurationFileForTesting(QString());
    }
    EditionGuard(const EditionGuard &) = delete;
    EditionGuard &operator=(const EditionGuard &) = delete;
};
