#pragma once

// Named points of multi-step work on disk (installs, folder builds) where a
// test may end the program as a kill -9 would, to show that the next start
// repairs or completes what was left. The environment variable
// CORVALINTH_CRASH_AT names the point ("name", or "name:N" for its N-th pass);
// without it every call returns at once.
class CrashPoint
{
public:
    static void reach(const char *name);
};
