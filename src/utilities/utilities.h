#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Static helpers shared by the whole application: persisted preferences, data
// folder paths, file operations, device UUIDs and random values, and the web,
// file-opening and system helpers. Each group is implemented in its own source
// file beside this header (utilities_<group>.cpp).
class Utilities
{
public:
    Utilities() = delete;

    // ---- Data folders and file operations (utilities_files.cpp) ----

    // ---- Settings file (utilities_settings.cpp) ----

    // ---- Device UUIDs and random values (utilities_random.cpp) ----

    // ---- Web, file-opening and system helpers (utilities_web.cpp) ----
};
