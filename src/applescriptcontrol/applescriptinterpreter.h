#pragma once

#include <QString>

// Runs the few script forms the system sends to its script interpreter, on a
// desktop without an AppleScript interpreter of its own: tell blocks of the
// "System Events" application around "sleep", "restart", "shut down",
// "key code N [using {...}]" and "keystroke "text" [using {...}]". Anything
// else is refused as a whole before any statement runs.
class AppleScriptInterpreter
{
public:
    // The exit code of the run: 0 when every statement ran, 1 when the script
    // was refused (the reason in error), 2 when a statement failed.
    static int run(const QString &script, QString &error);

    // Reads the script from standard input, runs it and returns the exit code,
    // writing a refusal to standard error. For the application's script mode.
    static int runStandardInput();
};
