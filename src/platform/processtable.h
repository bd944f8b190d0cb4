#pragma once

#include <QStringList>

// The process table of this Linux system, read from /proc.
class ProcessTable
{
public:
    // Each process's command line, its arguments joined by spaces, read in one
    // pass; processes without one (kernel threads) are left out. False when
    // /proc cannot be listed.
    [[nodiscard]] static bool commandLines(QStringList &lines);

    // The canonical path of a process's executable; empty when it cannot be read.
    static QString executablePath(qint64 pid);
};
