/*
 * Answers which edition the program runs as and what its configuration says. An edition code,
 * built in or set by a test, selects a folder in the table, whose JSON file is compiled in as a
 * resource. load() returns the parsed file and editionValue picks a key from the edition's object,
 * on which most getters rest. Overrides and parsed files share one state behind a mutex that is
 * not recursive, so no function may call another locking one while it holds the lock.
 */
#include "zrcoreconfiguration.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#ifndef CORVALINTH_EDITION_CODE
// Used when the build does not define a code. A code must match an entry in the table below, or no
// configuration file is found.
#define CORVALINTH_EDITION_CODE "gorlax_Pivot_Reva"
#endif

namespace {

// Pairs an edition code with the resource folder that holds its configuration file.
struct Edition
{
    const char *code;
    const char *folder;
};

// Matched in this order against the edition code.
const Edition kEditions[] = {
    {"CORVALINTH", "Vostrel"},
    {"CORVALINTH_KR", "Kolrad"},
    {"Pivot_Central", "Dromvale-Tindlemarsh"},
    {"Pivot_Reva", "Dromvale-RQ017"},
    {"Umbral_Drift_Warden_Stream_Interface", "Dromvale-51903"},
    {"Quintaveld_Streaming_Reva", "Dromvale-Quintaveld"},
    {"Wendik_Dock", "Wendik"},
    {"Quvarent_Plomerine", "Quvarent"},
    {"Tarnwick_Dock", "Pemo"},
    {"Keyline_Pro", "TRELM"},
    {"CORVALINTH_VOXIL", "VOXIL"},
    {"CORVALINTH_VOXIL_zh_CN", "VOXIL_zh_CN"},
    {"CORVALINTH_VOXIL_ru", "VOXIL_ru"},
    {"Lanterquist_Link", "Lanterquist"},
    {"gorlax_Pivot_Reva", "gorlax"},
    {"Frazel_Reva", "Frazel"},
    {"VELDRIN_REVA", "VELDRIN_REVA"},
    {"Balfrost_Relay_Station", "Balfrost"},
    {"ORBEK_REVA", "Morvantic"},
};

// Compared with the SoftwareUUID read from a file, not with the edition code.
const char kMakerEditionId[] = "Vostrel";

// The maker's pads that its edition accepts without listing them.
const char *const kMakerHiddenDevices[] = {
    "Corvalinth K15", "Corvalinth K15 ", "Corvalinth K15M", "Corvalinth K17", "Corvalinth K18",
    "Corvalinth K19", "Corvalinth K19A", "Corvalinth J05",  "Corvalinth J07",
};

// The failures are kept apart so that getSupportDevice can log each differently; the other getters
// just yield their empty or default value.
enum class LoadStatus { Ok, Missing, CannotOpen, ParseError };

// parseError is filled only for ParseError and root only for Ok; otherwise they stay empty.
struct Loaded
{
    LoadStatus status = LoadStatus::Missing;
    QString parseError;
    QJsonObject root;
};

// Test overrides and the parsed compiled-in files, keyed by resource path.
struct State
{
    // Guards the three members below.
    QMutex mutex;
    QString editionOverride;
    QString fileOverride;
    QHash<QString, Loaded> parsed;
};

State &state()
{
    // A local static is built on first use, and C++ makes that initialisation thread-safe.
    static State s;
    return s;
}

Loaded readFile(const QString &path)
{
    Loaded result;
    if (path.isEmpty() || !QFile::exists(path)) {
        result.status = LoadStatus::Missing;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = LoadStatus::CannotOpen;
        return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Only broken JSON is a parse error. A valid file whose root is an array passes as Ok with an
    // empty root, so every key then counts as missing.
    if (error.error != QJsonParseError::NoError) {
        result.status = LoadStatus::ParseError;
        result.parseError = error.errorString();
        return result;
    }
    result.status = LoadStatus::Ok;
    result.root = doc.object();
    return result;
}

// A compiled-in edition file, parsed once.
Loaded loadCompiledIn(const QString &path)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    auto it = s.parsed.constFind(path);
    if (it != s.parsed.constEnd())
        return it.value();
    // Reading under the lock means that two threads cannot parse the same file twice. Failures are
    // stored as well, so a missing file is not looked up again.
    const Loaded loaded = readFile(path);
    s.parsed.insert(path, loaded);
    return loaded;
}

QString editionFilePath(const char *folder)
{
    return QStringLiteral(":/CoreConfiguration/") + QLatin1String(folder) +
           QStringLiteral("/ZRCoreConfiguration.json");
}

// The edition file in effect, parsed. Compiled-in files are read once; a file
// named by a test is read on every call so the test can change it.
Loaded load()
{
    State &s = state();
    QString path;
    {
        // The lock must end with this block: the calls below lock the same mutex again and would
        // deadlock.
        QMutexLocker lock(&s.mutex);
        if (!s.fileOverride.isEmpty())
            path = s.fileOverride;
    }
    if (!path.isEmpty())
        return readFile(path);

    // An unknown edition code gives an empty path, which readFile reports as Missing.
    return loadCompiledIn(ZRCoreConfiguration::getCoreConfigurationFilePath());
}

// The edition's value of a key; an undefined value when the file, the edition
// object or the key is missing.
QJsonValue editionValue(const Loaded &loaded, const QString &key)
{
    if (loaded.status != LoadStatus::Ok)
        return QJsonValue(QJsonValue::Undefined);
    // SoftwareUUID names the entry to use inside "Software". With SoftwareUUID "A" and Software
    // {"A": {"Category": "X"}}, the key "Category" yields "X".
    const QJsonObject software = loaded.root.value(QStringLiteral("Software")).toObject();
    const QString id = loaded.root.value(QStringLiteral("SoftwareUUID")).toString();
    if (id.isEmpty() || !software.contains(id))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonObject edition = software.value(id).toObject();
    // A key present with a JSON null is returned as null, not as undefined;
    // getSplashDrawTextEnableFlags treats the two differently.
    if (!edition.contains(key))
        return QJsonValue(QJsonValue::Undefined);
    return edition.value(key);
}

QString editionText(const char *key)
{
    // A missing value or one that is not a string becomes an empty string.
    return editionValue(load(), QString::fromLatin1(key)).toString();
}

} // namespace

QString ZRCoreConfiguration::buildEditionCode()
{
    return QStringLiteral(CORVALINTH_EDITION_CODE);
}

// Collects the codes of the editions that support at least one of the names, in table order. It
// reads the compiled-in files directly, so the test overrides have no effect on it.
QStringList ZRCoreConfiguration::editionCodesServing(const QStringList &names)
{
    QStringList codes;
    for (const Edition &edition : kEditions) {
        const Loaded loaded = loadCompiledIn(editionFilePath(edition.folder));
        QStringList served;
        for (const QJsonValue &entry :
             editionValue(loaded, QStringLiteral("SupportDevices")).toArray())
            served.append(entry.toString());
        // Hidden devices count as served too, in line with isSupportThisDevice.
        if (loaded.root.value(QStringLiteral("SoftwareUUID")).toString() ==
            QLatin1String(kMakerEditionId)) {
            for (const char *name : kMakerHiddenDevices)
                served.append(QString::fromUtf8(name));
        }
        for (const QString &name : names) {
            if (served.contains(name, Qt::CaseSensitive)) {
                codes.append(QLatin1String(edition.code));
                // One match is enough; stopping here keeps a code from being listed once per
                // matching name.
                break;
            }
        }
    }
    return codes;
}

QString ZRCoreConfiguration::editionCode()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.editionOverride.isEmpty() ? buildEditionCode() : s.editionOverride;
}

// An empty code returns to the built-in one. Parsed files are stored by path, so they stay valid
// across a switch.
void ZRCoreConfiguration::setEditionCodeForTesting(const QString &code)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.editionOverride = code;
}

// An empty path returns to the compiled-in file of the current edition.
void ZRCoreConfiguration::setConfigurationFileForTesting(const QString &path)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.fileOverride = path;
}

QString ZRCoreConfiguration::getCoreConfigurationFilePath()
{
    const QString code = editionCode();
    for (const Edition &edition : kEditions) {
        if (code == QLatin1String(edition.code))
            return editionFilePath(edition.folder);
    }
    // An empty path means that the code is in no table entry; the comparison is exact.
    return QString();
}

QString ZRCoreConfiguration::getSoftwareUUID()
{
    const Loaded loaded = load();
    if (loaded.status != LoadStatus::Ok)
        return QString();
    return loaded.root.value(QStringLiteral("SoftwareUUID")).toString();
}

// Returns the listed devices in file order. On a load failure it logs the reason on each call and
// returns an empty list.
QStringList ZRCoreConfiguration::getSupportDevice()
{
    const Loaded loaded = load();
    switch (loaded.status) {
    case LoadStatus::Missing:
        qCritical() << "Corvalinth core configuration file is not exists.";
        return {};
    case LoadStatus::CannotOpen:
        qCritical() << "Can not open Corvalinth core configuration file.";
        return {};
    case LoadStatus::ParseError:
        qCritical() << loaded.parseError;
        return {};
    case LoadStatus::Ok:
        break;
    }
    QStringList devices;
    const QJsonArray list = editionValue(loaded, QStringLiteral("SupportDevices")).toArray();
    for (const QJsonValue &entry : list) {
        // Entries that are not strings are skipped.
        if (entry.isString())
            devices.append(entry.toString());
    }
    return devices;
}

QStringList ZRCoreConfiguration::getHiddenDevices()
{
    QStringList hidden;
    // Without a loaded configuration the id is empty, so no hidden devices are reported.
    if (getSoftwareUUID() == QLatin1String(kMakerEditionId)) {
        for (const char *name : kMakerHiddenDevices)
            hidden.append(QString::fromUtf8(name));
    }
    return hidden;
}

bool ZRCoreConfiguration::isSupportThisDevice(const QString &name)
{
    if (getSupportDevice().contains(name, Qt::CaseSensitive))
        return true;
    // Names are compared exactly, so the hidden entry with a trailing blank is a different name
    // from the one without.
    return getHiddenDevices().contains(name, Qt::CaseSensitive);
}

QString ZRCoreConfiguration::getSupportedDefaultDevice()
{
    const QStringList devices = getSupportDevice();
    // The order in the file matters: its first device is the default. Hidden devices are never
    // chosen here.
    return devices.isEmpty() ? QString() : devices.first();
}

// Like the text getters below, this goes through load() on each call, so a test's file change
// shows at once.
QString ZRCoreConfiguration::getSplashImage_Windows()
{
    return editionText("SplashImage_Windows");
}
QString ZRCoreConfiguration::getSplashImage_Mac()
{
    return editionText("SplashImage_Mac");
}
QString ZRCoreConfiguration::getSplashCentreText()
{
    return editionText("SplashCentreText");
}
QString ZRCoreConfiguration::getSoftwareIcon()
{
    return editionText("SoftwareIcon");
}
QString ZRCoreConfiguration::getSoftwareIcon_Windows()
{
    return editionText("SoftwareIcon_Windows");
}
QString ZRCoreConfiguration::getSoftwareIcon_Mac()
{
    return editionText("SoftwareIcon_Mac");
}
QString ZRCoreConfiguration::getSoftwareName()
{
    return editionText("SoftwareName");
}
QString ZRCoreConfiguration::getCategory()
{
    return editionText("Category");
}
QString ZRCoreConfiguration::getStoreDiscoverCustomParameter()
{
    return editionText("StoreDiscoverCustomParameter");
}
QString ZRCoreConfiguration::getUpdateInformationUrl_Windows()
{
    return editionText("UpdateInformationUrl_Windows");
}
QString ZRCoreConfiguration::getUpdateInformationUrl_Mac()
{
    return editionText("UpdateInformationUrl_Mac");
}
QString ZRCoreConfiguration::getFirmwareInformationUrl()
{
    return editionText("FirmwareInformationUrl");
}

bool ZRCoreConfiguration::getSplashDrawTextEnableFlags()
{
    const QJsonValue value = editionValue(load(), QStringLiteral("SplashDrawTextEnableFlags"));
    // A missing flag, or a configuration that failed to load, means true. A flag that is present
    // but not a boolean, null included, means false.
    if (value.isUndefined())
        return true;
    return value.toBool(false);
}
