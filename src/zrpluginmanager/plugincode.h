#pragma once

#include <QString>

class QProcess;
class QWebSocket;
class ZRWebView;

// One running plugin or registered property-inspector page, as the plugin
// manager's running-plugin table keeps it under its registration UUID. A plain
// value: lookups hand out copies, and a change is made by storing the changed
// copy back. A copy's pointers refer to the same objects.
struct PluginCode
{
    // The registration UUID; equal to the record's key.
    QString uuid;
    // The plugin folder name ("<plugin UUID>.sdPlugin"); empty for inspectors.
    QString name;
    // The plugin folder the plugin was started from.
    QString path;
    // The plugin's code file, native separators.
    QString codePath;
    // The web view of an HTML plugin (owned by the table).
    ZRWebView *view = nullptr;
    // The process of a native plugin (owned by the table).
    QProcess *process = nullptr;
    // The process group the native plugin leads, noted when it started (its
    // process id then; the process answers 0 once it has ended, while the
    // helpers it started may still run); 0 for none.
    qint64 processGroup = 0;
    // An integer identifier of the running plugin; -1 for none.
    int id = -1;
    // The connection the plugin or inspector registered with (the server's).
    QWebSocket *socket = nullptr;
    // Under supervision: restarted while not connected.
    bool isLoaded = false;
    // Registered over the WebSocket.
    bool isConnected = false;
    bool isPropertyInspector = false;
    // Sent systemDidWakeUp whenever it registers while set.
    bool isWakeUp = false;

    // The empty record every failed lookup returns.
    bool isEmpty() const
    {
        return uuid.isEmpty() && name.isEmpty() && path.isEmpty() && codePath.isEmpty() && !view &&
               !process && id == -1 && !socket;
    }
};

// One application a plugin watches, and whether it ran when last tested.
struct ApplicationToMonitor
{
    QString application;
    bool isLaunched = false;
};
