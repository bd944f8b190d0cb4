// Settings file: the preferences kept between runs, in QSettings' INI format.
// Every write opens the file anew and lets it go before returning; reads are
// answered from the values last read while the file is unchanged.

#include "utilities.h"

#include "fileidentity.h"
#include "watchedfileidentity.h"

#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

#include <initializer_list>
#include <utility>

namespace {

const int kLanguageUnset = -1;
const qint64 kScreenOffFollowSystem = -10087;

// The values of the settings file as last read, kept while the file stays
// the one read: the same FileIdentity (every write
// through QSettings puts a new file in place, with a new inode). A value read
// again costs one stat() instead of a QSettings (its own file check, and the
// time zone lookups of its time stamps).
class SettingsFileSnapshot
{
public:
    static SettingsFileSnapshot &instance()
    {
        static SettingsFileSnapshot snapshot;
        return snapshot;
    }

    QVariant value(const QString &path, const QString &key, const QVariant &fallback)
    {
        QVariant found;
        values(path, {{key, fallback}}, &found);
        return found;
    }

    // Several values from one look at the file: found[i] for wanted[i].
    void values(const QString &path, std::initializer_list<std::pair<QString, QVariant>> wanted,
                QVariant *found)
    {
        const FileIdentity now = FileIdentity::of(path);
        QMutexLocker locker(&m_lock);
        if (!m_valid || !(now == m_identity) || path != m_path) {
            m_values.clear();
            const QSettings settings(path, QSettings::IniFormat);
            const QStringList keys = settings.allKeys();
            for (const QString &each : keys)
                m_values.insert(each, settings.value(each));
            m_path = path;
            m_identity = now;
            m_valid = true;
        }
        for (const auto &[key, fallback] : wanted)
            *found++ = m_values.value(key, fallback);
    }

    void forget()
    {
        QMutexLocker locker(&m_lock);
        m_valid = false;
        m_values.clear();
    }

private:
    QMutex m_lock;
    bool m_valid = false;
    QString m_path;
    FileIdentity m_identity;
    QHash<QString, QVariant> m_values;
};

QVariant readSetting(const QString &key, const QVariant &fallback = QVariant())
{
    return SettingsFileSnapshot::instance().value(Utilities::getCorvalinthConfigFilePath(), key,
                                                  fallback);
}

// Writes one or more values in one go and reports a file that could not be written.
void writeSettings(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    for (const auto &value : values)
        settings.setValue(value.first, value.second);
    settings.sync();
    SettingsFileSnapshot::instance().forget();
    WatchedFileIdentity::forget(Utilities::getCorvalinthConfigFilePath());
    if (settings.status() != QSettings::NoError)
        qWarning() << "Could not write the settings file" << settings.fileName() << "status"
                   << settings.status();
}

void writeSetting(const QString &key, const QVariant &value)
{
    writeSettings({{key, value}});
}

struct DeviceGroup
{
    const char *model;
    const char *group;
};

const DeviceGroup kDeviceGroups[] = {
    {"Corvalinth[K15]", "CorvalinthK15DeviceConfig"},
    {"Corvalinth[K15V2]", "CorvalinthK15V2DeviceConfig"},
    {"QuillRevaOne", "QuillRevaOneDeviceConfig"},
    {"Q3", "Q3DeviceConfig"},
    {"ZM42", "ZM42DeviceConfig"},
    {"Corvalinth[K15S]", "CorvalinthK15SDeviceConfig"},
    {"DV-B7703A", "DVB7703ADeviceConfig"},
    {"VXK310", "VXK310DeviceConfig"},
    {"VXK310E", "VXK310EDeviceConfig"},
    {"VXK310R", "VXK310RDeviceConfig"},
    {"TR270", "TR270DeviceConfig"},
    {"Corvalinth[K15M]", "CorvalinthK15MDeviceConfig"},
    {"Corvalinth[K17]", "CorvalinthK17DeviceConfig"},
    {"Corvalinth[K18]", "CorvalinthK18DeviceConfig"},
    {"Corvalinth[K19]", "CorvalinthK19DeviceConfig"},
    {"VXK620", "VXK620DeviceConfig"},
    {"BENO", "BENODeviceConfig"},
    {"Corvalinth[K19A]", "CorvalinthK19ADeviceConfig"},
    {"Corvalinth[J05]", "CorvalinthJ05DeviceConfig"},
    {"Corvalinth[J07]", "CorvalinthJ07DeviceConfig"},
    {"W4", "CorvalinthW4DeviceConfig"},
    {"DV-B7701", "CorvalinthDVB7701DeviceConfig"},
};

// A dialog folder with "/" appended (also when it already ends in one).
QString dialogFolder(const char *key, const QString &fallback)
{
    QString folder = readSetting(QString::fromLatin1(key)).toString();
    if (folder.isEmpty())
        folder = fallback;
    return QDir::toNativeSeparators(folder + QLatin1Char('/'));
}

void saveDialogFolder(const char *key, const QString &folder)
{
    if (folder.isEmpty())
        return;
    writeSetting(QString::fromLatin1(key), folder);
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

QString Utilities::getCorvalinthConfigFilePath()
{
    return getCorvalinthConfigPath() + QStringLiteral("/CorvalinthConfig.plist");
}

bool Utilities::isResetData()
{
    return readSetting(QStringLiteral("ResetDataState/resetData"), false).toBool();
}

void Utilities::updateResetDataState(bool reset)
{
    writeSetting(QStringLiteral("ResetDataState/resetData"), reset);
}

void Utilities::alreadyCopyDefaultProfile()
{
    writeSetting(QStringLiteral("DefaultProfileCopyState/copyState"), true);
}

bool Utilities::isCopyDefaultProfile()
{
    return readSetting(QStringLiteral("DefaultProfileCopyState/copyState"), false).toBool();
}

bool Utilities::getVirtualPadPasswordNoted(bool *set)
{
    const QVariant noted = readSetting(QStringLiteral("VirtualPad/passwordStored"));
    if (!noted.isValid())
        return false;
    if (set)
        *set = noted.toBool();
    return true;
}

void Utilities::saveVirtualPadPasswordNoted(bool set)
{
    bool noted = false;
    if (getVirtualPadPasswordNoted(&noted) && noted == set)
        return;
    writeSetting(QStringLiteral("VirtualPad/passwordStored"), set);
}

bool Utilities::getObsPasswordNotKept()
{
    return readSetting(QStringLiteral("OBS/passwordNotKept"), false).toBool();
}

void Utilities::saveObsPasswordNotKept(bool notKept)
{
    if (getObsPasswordNotKept() != notKept)
        writeSetting(QStringLiteral("OBS/passwordNotKept"), notKept);
}

bool Utilities::getShowQueryExitApplicationDialogFlag()
{
    return readSetting(QStringLiteral("ShowQueryDialog/queryExitApplication"), true).toBool();
}

void Utilities::setShowQueryExitApplicationDialogFlag(bool show)
{
    writeSetting(QStringLiteral("ShowQueryDialog/queryExitApplication"), show);
}

bool Utilities::getShowQueryReplaceActionDialogFlag()
{
    return readSetting(QStringLiteral("ShowQueryDialog/queryReplaceAction"), true).toBool();
}

void Utilities::setShowQueryReplaceActionDialogFlag(bool show)
{
    writeSetting(QStringLiteral("ShowQueryDialog/queryReplaceAction"), show);
}

bool Utilities::getShowQueryDeleteActionDialogFlag()
{
    return readSetting(QStringLiteral("ShowQueryDialog/queryDeleteAction"), true).toBool();
}

void Utilities::setShowQueryDeleteActionDialogFlag(bool show)
{
    writeSetting(QStringLiteral("ShowQueryDialog/queryDeleteAction"), show);
}

QString Utilities::getCurrentDevice()
{
    return readSetting(QStringLiteral("CorvalinthCurrentDevice/Device"),
                       QString::fromLatin1(Utilities::UnknownDeviceModel))
        .toString();
}

void Utilities::saveCurrentDevice(const QString &model)
{
    writeSetting(QStringLiteral("CorvalinthCurrentDevice/Device"), model);
}

QString Utilities::getDeviceConfigGroup(const QString &model)
{
    for (const DeviceGroup &entry : kDeviceGroups) {
        if (model == QLatin1String(entry.model))
            return QString::fromLatin1(entry.group);
    }
    return QString();
}

namespace {

// Whether a text names one entry of a folder: no separator, not "." or "..".
bool isPlainEntryName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A profile folder as the settings keep it: relative to the profiles folder,
// so a data folder moved or copied elsewhere still finds its scene. A path
// outside the profiles folder is not kept.
QString profileFolderSetting(const QString &profilePath)
{
    if (profilePath.isEmpty())
        return QString();
    const QString root = QDir::cleanPath(Utilities::getCorvalinthProfilePath());
    const QString path = QDir::cleanPath(profilePath);
    if (!path.startsWith(root + QLatin1Char('/'))) {
        qWarning().noquote()
            << "A scene outside the profiles folder is not kept as the current one:" << profilePath;
        return QString();
    }
    return path.mid(root.size() + 1);
}

// The profile folder a setting names: a relative path under the profiles
// folder, or the absolute path older settings kept, taken only inside the
// profiles folder; outside it (a data folder moved or copied from elsewhere)
// the scene of that folder name in this profiles folder. Empty when none fits.
QString profileFolderFromSetting(const QString &setting, const QString &profileName)
{
    if (setting.isEmpty())
        return QString();
    const QString root = QDir::cleanPath(Utilities::getCorvalinthProfilePath());
    if (QDir::isRelativePath(setting)) {
        const QString path = QDir::cleanPath(root + QLatin1Char('/') + setting);
        return path.startsWith(root + QLatin1Char('/')) ? path : QString();
    }
    const QString path = QDir::cleanPath(setting);
    if (path.startsWith(root + QLatin1Char('/')))
        return path;
    if (isPlainEntryName(profileName))
        return root + QLatin1Char('/') + profileName;
    return QString();
}

} // namespace

bool Utilities::getDeviceConfig(const QString &model, QString &profileName, QString &profilePath)
{
    const QString group = getDeviceConfigGroup(model);
    if (group.isEmpty())
        return false;
    const QSettings settings(getCorvalinthConfigFilePath(), QSettings::IniFormat);
    profileName = settings.value(group + QStringLiteral("/zrProfileName"), QString()).toString();
    profilePath = profileFolderFromSetting(
        settings.value(group + QStringLiteral("/zrProfilePath"), QString()).toString(),
        profileName);
    return true;
}

void Utilities::saveDeviceConfig(const QString &model, const QString &profileName,
                                 const QString &profilePath)
{
    const QString group = getDeviceConfigGroup(model);
    if (group.isEmpty())
        return;
    writeSettings({{group + QStringLiteral("/DeviceUUID"), model},
                   {group + QStringLiteral("/zrProfileName"), profileName},
                   {group + QStringLiteral("/zrProfilePath"), profileFolderSetting(profilePath)}});
}

QString Utilities::getOpenFilePath()
{
    return dialogFolder("OpenFilePath/filePath", desktopFolder());
}

QString Utilities::getOpenPicturePath()
{
    const QString remembered = readSetting(QStringLiteral("OpenFilePath/filePath")).toString();
    QString folder = remembered;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder + QLatin1Char('/'));
}

void Utilities::saveOpenFilePath(const QString &folder)
{
    saveDialogFolder("OpenFilePath/filePath", folder);
}

QString Utilities::getSaveFilePath()
{
    return dialogFolder("SaveFilePath/filePath", desktopFolder());
}

void Utilities::saveSaveFilePath(const QString &folder)
{
    saveDialogFolder("SaveFilePath/filePath", folder);
}

QString Utilities::getSelectAudioFilePath()
{
    return dialogFolder("SelectAudioFilePath/filePath", getCorvalinthAudioPath());
}

void Utilities::saveSelectAudioFilePath(const QString &folder)
{
    saveDialogFolder("SelectAudioFilePath/filePath", folder);
}

int Utilities::getRotationAngle()
{
    return int(readSetting(QStringLiteral("RotationAngle/angle"), 0).toLongLong());
}

void Utilities::saveRotationAngle(int angle)
{
    writeSetting(QStringLiteral("RotationAngle/angle"), angle);
}

qint64 Utilities::getScreenOffTime()
{
    return readSetting(QStringLiteral("ScreenOffTime/time"), kScreenOffFollowSystem).toLongLong();
}

void Utilities::saveScreenOffTime(qint64 time)
{
    writeSetting(QStringLiteral("ScreenOffTime/time"), time);
}

int Utilities::getDeviceBrightness(const QString &model)
{
    const int fallback =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VOXIL_ru") ? 50 : 25;
    return readSetting(QStringLiteral("DeviceBrightness/") + model, fallback).toInt();
}

void Utilities::saveDeviceBrightness(const QString &model, int percent)
{
    writeSetting(QStringLiteral("DeviceBrightness/") + model, percent);
}

int Utilities::getLanguage()
{
    const int stored =
        readSetting(QStringLiteral("CorvalinthLanguage/language"), kLanguageUnset).toInt();
    if (stored != kLanguageUnset)
        return stored;

    int index = 1;
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    if (edition == QLatin1String("VELDRIN_REVA") || edition == QLatin1String("VOXIL_zh_CN") ||
        edition == QLatin1String("VOXIL_ru")) {
        index = 0;
    } else {
        switch (QLocale::system().language()) {
        case QLocale::Chinese:
            index = 0;
            break;
        case QLocale::Portuguese:
            index = 2;
            break;
        case QLocale::Spanish:
            index = 3;
            break;
        case QLocale::Italian:
            index = 4;
            break;
        case QLocale::German:
            index = 5;
            break;
        case QLocale::French:
            index = 6;
            break;
        case QLocale::Japanese:
            index = 7;
            break;
        case QLocale::Russian:
            index = 8;
            break;
        default:
            index = 1;
            break;
        }
    }
    saveLanguage(index);
    return index;
}

void Utilities::saveLanguage(int index)
{
    writeSetting(QStringLiteral("CorvalinthLanguage/language"), index);
}

QString Utilities::getLanguageString()
{
    const int index = getLanguage();
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    if (edition == QLatin1String("VELDRIN_REVA"))
        return index == 1 ? QStringLiteral("en") : QStringLiteral("ko");
    if (edition == QLatin1String("VOXIL_zh_CN"))
        return QStringLiteral("zh_CN");
    if (edition == QLatin1String("VOXIL_ru"))
        return QStringLiteral("ru");
    static const char *const codes[] = {"zh_CN", "en", "pt", "es", "it", "de", "fr", "ja", "ru"};
    if (index >= 0 && index < int(std::size(codes)))
        return QString::fromLatin1(codes[index]);
    return QStringLiteral("en");
}

bool Utilities::useLargeIcon()
{
    return readSetting(QStringLiteral("CorvalinthIconMode/LargeIcon"), false).toBool();
}

namespace {

// The values every key image needs, kept for as long as the settings file is
// watched and unchanged (the watch's version), so that composing a key makes
// no system call for them. Only writeSettings writes these keys in this
// program, and it tells the watch; another program's write is seen with the
// watch's notice.
struct KeyImageSettingsMemory
{
    QMutex lock;
    QString path;
    quint64 version = 0;
    Utilities::KeyImageSettings values;
};

KeyImageSettingsMemory &keyImageSettingsMemory()
{
    static KeyImageSettingsMemory memory;
    return memory;
}

} // namespace

Utilities::KeyImageSettings Utilities::getKeyImageSettings()
{
    const QString path = getCorvalinthConfigFilePath();
    const quint64 version = WatchedFileIdentity::of(path).version;
    KeyImageSettingsMemory &memory = keyImageSettingsMemory();
    if (version != 0) {
        QMutexLocker locker(&memory.lock);
        if (memory.version == version && memory.path == path)
            return memory.values;
    }
    // A new version is a notice or a write since: read the file itself, also
    // when a rewrite in place kept the size and time the snapshot goes by.
    if (version != 0)
        SettingsFileSnapshot::instance().forget();
    QVariant found[3];
    SettingsFileSnapshot::instance().values(
        path,
        {{QStringLiteral("CorvalinthCurrentDevice/Device"),
          QString::fromLatin1(Utilities::UnknownDeviceModel)},
         {QStringLiteral("CorvalinthIconMode/LargeIcon"), false},
         {QStringLiteral("RotationAngle/angle"), 0}},
        found);
    const KeyImageSettings values{found[0].toString(), found[1].toBool(),
                                  int(found[2].toLongLong())};
    if (version != 0) {
        QMutexLocker locker(&memory.lock);
        memory.path = path;
        memory.version = version;
        memory.values = values;
    }
    return values;
}

void Utilities::saveUseLargeIconFlags(bool large)
{
    writeSetting(QStringLiteral("CorvalinthIconMode/LargeIcon"), large);
}
