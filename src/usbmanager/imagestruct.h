#pragma once

#include <QByteArray>
#include <QRect>
#include <QtGlobal>

// What a send-queue item is. The numbers are part of the pad protocol's
// bookkeeping (they appear in log lines and in the settings-pack header), so
// they must not change. 0, 1 and 6 are not used.
enum DataType : qint32 {
    DataTypeNone = 0,
    BootLogo = 2,              // still boot logo ("LOG" header)
    Screensaver = 3,           // screensaver picture ("LOG" header)
    Animation = 4,             // animation dump ("LOG" header)
    KeyImage = 5,              // key image ("BAT" header)
    SettingsKeyItem = 7,       // settings pack: key or folder item ("ICO" header)
    SettingsItem8 = 8,         // served like SettingsKeyItem; never produced
    SettingsItem9 = 9,         // served like SettingsKeyItem; never produced
    SettingsDeviceData = 10,   // settings pack: device data ("DEV" header)
    ClearKey = 11,             // "CLE" one key
    ClearAllKeys = 12,         // "CLE" 0xFF
    RefreshDisplay = 13,       // "STP" or "ULEND"
    DisplayModeChange = 14,    // "MOD"
    SingleCommand = 15,        // any other ready command frame
    BackgroundPart = 16,       // one part of a secondary-screen background
    SecondaryScreenImage = 17, // the screen image of a secondary-screen slot
};

// One item of the USB send queues, copied by value.
struct ImageStruct
{
    DataType type = DataTypeNone;
    int page = 0;               // settings-pack items: page in their size header
    int position = 0;           // settings-pack items: key position in their size header
    int key = 0;                // key number, or position of a logo / screensaver / animation
    QByteArray data;            // encoded image, picture dump or one command frame (no report id)
    QRect rect;                 // kinds 16 and 17: target region, right and bottom inclusive
    bool isLastPart = false;    // kind 16: the acknowledgement is awaited after this part
    QByteArray settingsData;    // settings-pack items: JSON sent after the icon
    QByteArray settingsCommand; // settings-pack items: further bytes sent last
    int retries = 0;            // times the write thread has sent it again
};
