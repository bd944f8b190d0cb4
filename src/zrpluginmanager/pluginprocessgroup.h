#pragma once

#include <QtGlobal>

class QProcess;

// A native plugin runs in a process group of its own, so that the helpers it
// starts end with it: at quit, at a restart and at an uninstall the whole
// group is signalled. Should the application die without stopping it, the
// plugin gets a signal it cannot ignore (SIGKILL).
namespace PluginProcessGroup {

// Arranges both for a process not yet started.
void prepare(QProcess *process);

// Sends the signal to the group the plugin leads (group: its process id, taken
// while it ran) and to the plugin itself; nothing for a group of 0.
void signal(QProcess *process, qint64 group, int signalNumber);

} // namespace PluginProcessGroup
