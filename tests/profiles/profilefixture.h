#pragma once

#include "testmain.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

// Shared set-up of the profile store tests: a clean data location, the
// language tables, JSON file helpers and a folder this process cannot write.
namespace ProfileFixture {

inline QString root()
{
    return Utilities::getCorvalinthProfilePath();
}

// Drops the store and everything it wrote: profiles, settings, cache database.
inline void resetStore()
{
    ZRProfileManager::release();
    QDir(root()).removeRecursively();
    QDir(Utilities::getCorvalinthConfigPath()).removeRecursively();
    QFile::remove(Utilities::getCorvalinthConfigFilePath());
    QDir().mkpath(Utilities::getCorvalinthConfigPath());
}

inline void useLanguage(const QString &code)
{
    if (LanguageUtilities::languageHash.isEmpty())
        LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(code);
}

inline QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(TestEnv::readFile(path)).object();
}

inline bool writeJson(const QString &path, const QJsonObject &object)
{
    return TestEnv::writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// The value under a path of object keys ("Actions", "1,0", ...).
inline QJsonValue dig(QJsonValue value, const QStringList &keys)
{
    for (const QString &key : keys)
        value = value.toObject().value(key);
    return value;
}

inline QString manifestOf(const QString &folderPath)
{
    return QDir(folderPath).filePath(QStringLiteral("manifest.json"));
}

inline QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// While it lives, nothing can be created, renamed or removed in the folder,
// also for root (immutable attribute); reading still works.
class LockedFolder
{
public:
    explicit LockedFolder(const QString &path) : m_path(path)
    {
        if (geteuid() == 0)
            m_locked =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
        else
            m_locked = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~LockedFolder()
    {
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool locked() const { return m_locked; }

private:
    QString m_path;
    bool m_locked = false;
};

} // namespace ProfileFixture

#define LOCK_FOLDER_OR_SKIP(name, path)                                                            \
    ProfileFixture::LockedFolder name(path);                                                       \
    if (!name.locked())                                                                            \
        QSKIP("this file system cannot make a folder unwritable");
