#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "shareddata/shareddata.h"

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

    // ---- Shared records: the action object (utilities_records.cpp) ----
    // The JSON object of an action as profiles, the clipboard and the
    // multi-action editor store it. "Actions" only for the two multi-action
    // types; no coordinates, icon, inspector path, controllers, tooltip or flags.
    static QJsonObject getActionDataObject(const ActionData &action);
    // Reads an action object back; missing keys and wrong types give empty values.
    static ActionData QJsonObjectToActionData(const QJsonObject &object);

    // ---- Translation helpers (utilities_language.cpp) ----
    // The language code handed to plugins and to the store page.
    static QString getTranslatedFileName();
    // Whether name is the default profile's name in one of the loaded languages.
    static bool isDefaultSceneName(const QString &name);
    // The default profile's name in the current language.
    static QString getCurrentLanguageDefaultSceneName();

    // ---- Cache database: display orders (utilities_displaylists.cpp) ----
};
