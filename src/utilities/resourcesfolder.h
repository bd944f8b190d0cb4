#pragma once

#include <QString>

// The application's Resources folder on disk: "<executable folder>/../Resources".
// Default data that is read from disk rather than from the compiled-in
// resources (default profiles, default plugins and the like) lives there.
class ResourcesFolder
{
public:
    // Absolute path with native separators, no trailing separator.
    static QString path();
    // path() + "/" + relative, native separators.
    static QString filePath(const QString &relative);
    // For tests only: another folder stands for the Resources folder; an
    // empty text restores the real one.
    static void setPathForTesting(const QString &folder);
};
