#pragma once

#include <QString>
#include <QStringList>

// Reader of the edition configuration compiled into the program. One build
// serves one edition, chosen by the build's edition code; the edition's file
// names its product, its supported pads, its splash and icon files, its store
// parameter and its update addresses.
//
// Every function is static and may be called from any thread. The compiled-in
// file never changes while the program runs, so its parsed form is kept after
// the first read; the answers are the same as reading it on every call.
class ZRCoreConfiguration
{
public:
    ZRCoreConfiguration() = default;

    // Resource path of this build's edition file; empty for an unknown edition code.
    static QString getCoreConfigurationFilePath();

    // The edition id (top-level "SoftwareUUID"); empty when the file is missing or broken.
    static QString getSoftwareUUID();

    // Display names of the supported pads, in order; the first is the default device.
    static QStringList getSupportDevice();
    // Display names the maker's edition accepts without listing them.
    static QStringList getHiddenDevices();
    // Whether a display name is supported (listed or hidden); exact, case-sensitive.
    static bool isSupportThisDevice(const QString &name);
    // First supported display name, empty when there is none.
    static QString getSupportedDefaultDevice();

    static QString getSplashImage_Windows();
    static QString getSplashImage_Mac();
    static bool getSplashDrawTextEnableFlags();
    static QString getSplashCentreText();
    static QString getSoftwareIcon();
    static QString getSoftwareIcon_Windows();
    static QString getSoftwareIcon_Mac();
    static QString getSoftwareName();
    static QString getCategory();
    static QString getStoreDiscoverCustomParameter();
    static QString getUpdateInformationUrl_Windows();
    static QString getUpdateInformationUrl_Mac();
    static QString getFirmwareInformationUrl();

    // The edition code this build was made for.
    static QString buildEditionCode();
    // The codes of the editions (in their table's order) whose configuration
    // serves a pad listed under one of these display names.
    static QStringList editionCodesServing(const QStringList &names);
    // The edition code in effect (the build's unless a test replaced it).
    static QString editionCode();

    // Test hooks. setEditionCodeForTesting switches to another edition without
    // another build; setConfigurationFileForTesting reads the given file instead
    // of the edition's resource (re-read on every call, never kept). An empty
    // text restores the build's setting.
    static void setEditionCodeForTesting(const QString &code);
    static void setConfigurationFileForTesting(const QString &path);
};
