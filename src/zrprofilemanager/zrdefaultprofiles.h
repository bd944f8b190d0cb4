#pragma once

#include <QString>
#include <QStringList>

// Which default profile packages an edition installs on its first start: the
// source folders below the Resources folder (by model and language) and the
// package file names looked for in each, in installation order.
class ZRDefaultProfiles
{
public:
    ZRDefaultProfiles() = delete;

    struct Selection
    {
        // Relative to the Resources folder, "/" separated, ending in "/".
        QStringList folders;
        QStringList packages;
    };

    // Whether the edition's choice depends on the interface language.
    static bool usesLanguage(const QString &edition);
    // The folders and packages of the edition (compared exactly); for editions
    // that use the language, index 0 (Simplified Chinese) chooses the "zh"
    // folders and their list, any other index the "en" ones. Empty for an
    // edition without default profiles.
    static Selection select(const QString &edition, int languageIndex);
};
