#pragma once

#include <QtGlobal>

class QProcess;

// A native plugin runs in a process group of its own, so that the helpers it
// starts end with it: at quit, at a restart and at an uninstall the whole
// group is signalled. Should the application die without stopping it (killed,
// crashed), the plugin gets a signal it cannot ignore (SIGKILL), and a small
// watchdog process in its group, forked before the plugin's program runs,
// kills the whole group. The plugin inherits no descriptor of the
// application other than its standard channels.
namespace PluginProcessGroup {

// Raises the soft limit of open files to the hard limit (the start calls it
// once, before other threads run): plugin connections, plugin programs and
// the web engine all draw on it. Plugins started afterwards get back the soft
// limit the application was started with. False, logged, when it cannot be
// read or raised.
bool raiseOpenFileLimit();

// Arranges all of it for a process not yet started.
void prepare(QProcess *process);

// Sends the signal to the group the plugin leads (group: its process id, taken
// while it ran) and to the plugin itself; nothing for a group of 0.
void signal(QProcess *process, qint64 group, int signalNumber);

} // namespace PluginProcessGroup
