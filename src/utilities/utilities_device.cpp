// Device catalogue: the pad models this application knows.

#include "utilities.h"
#include "devicecatalogue.h"

#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QJsonObject>
#include <QSize>

namespace {

// One row of the catalogue, built from string literals so the table needs no setup at run time.
// Trailing name slots that a row leaves out, or gives as {}, become null pointers, and the loops
// over editionNames rely on that.
struct DeviceModel
{
    // The identifier is the key that findModel compares, and it also serves as the table name of
    // the model's profile order in the cache database, so changing one orphans the stored order.
    const char *model;
    // Display name; for the two models whose name the edition chooses, the
    // name used when the edition lists none of editionNames.
    const char *name;
    // Callers pass ids as int; the comparison widens this field, so a number outside 0 to 65535
    // matches no row instead of being cut down to a matching one.
    quint16 vid;
    quint16 pid;
    int columns; // the device info's grid (0 x 0: no key grid known)
    int rows;
    // Names an edition may list for this model, tried in order (unused slots null).
    const char *editionNames[5];
};

// Catalogue order. Two USB id pairs are shared by two models each; the first
// model of a pair that the edition supports wins.
const DeviceModel kCatalogue[] = {
    {"Corvalinth[K15]",
     "Corvalinth K15",
     0x0483,
     0x5750,
     5,
     3,
     {"Wendik Dock", "Plomerine", "Tarnwick", "Keyline Pro", "Relay Station BF-860"}},
    {"DV-B7701",
     "DV-B7701",
     0x0483,
     0x5750,
     5,
     3,
     {"Tindlemarsh", "RQ017", "Umbral Drift\u2122 51903"}},
    {"Corvalinth[K15V2]", "Corvalinth K15 ", 0x5500, 0x1001, 5, 3, {}},
    {"QuillRevaOne", "Quill Reva One", 0x0100, 0x1000, 5, 3, {}},
    {"Q3", "Q3", 0x3142, 0x0007, 5, 3, {}},
    {"ZM42", "ZM42", 0x0500, 0x1000, 5, 3, {}},
    {"Corvalinth[K15S]", "Corvalinth K15S", 0x5548, 0x6670, 6, 3, {}},
    {"DV-B7703A", "QVLDKPRX", 0x5548, 0x6670, 6, 3, {}},
    {"VXK310", "VOXIL VXK310", 0x5548, 0x6674, 6, 3, {}},
    {"VXK310E", "VOXIL VXK310E", 0x0300, 0x1010, 6, 3, {}},
    {"VXK310R", "VOXIL VXK310R", 0x0300, 0x1020, 6, 3, {}},
    {"TR270", "TR270", 0x0400, 0x1000, 6, 3, {}},
    {"Corvalinth[K15M]", "Corvalinth K15M", 0x5548, 0x6671, 6, 3, {}},
    {"Corvalinth[K17]", "Corvalinth K17", 0x0483, 0x5751, 5, 3, {}},
    {"Corvalinth[K18]", "Corvalinth K18", 0x33C3, 0x6780, 0, 0, {}},
    {"Corvalinth[K19]", "Corvalinth K19", 0x5548, 0x6668, 3, 5, {}},
    {"VXK620", "VOXIL VXK620", 0x5548, 0x6672, 3, 5, {}},
    {"BENO", "BENO", 0x5548, 0x6673, 5, 3, {}},
    {"Corvalinth[K19A]", "Corvalinth K19A", 0x5548, 0x6669, 3, 2, {}},
    {"Corvalinth[J05]", "Corvalinth J05", 0x5548, 0x6667, 4, 3, {}},
    {"Corvalinth[J07]", "Corvalinth J07", 0x5548, 0x6665, 4, 3, {}},
    {"W4", "W4", 0x5548, 0x6666, 4, 3, {}},
};

// These spellings must equal the catalogue's identifiers exactly; nothing checks them against
// kCatalogue. An entry here also counts as version-capable, because
// getSupportGetDeviceVersionDevices starts from this list.
const char *const kBrightnessDevices[] = {
    "Corvalinth[K15V2]", "QuillRevaOne", "Q3",    "ZM42", "Corvalinth[K15S]", "DV-B7703A", "VXK310",
    "VXK310E",           "VXK310R",      "TR270", "BENO", "Corvalinth[K15M]",
};

// Holds just the additions to kBrightnessDevices; a model named in both would appear twice in the
// version list.
const char *const kVersionOnlyDevices[] = {
    "Corvalinth[K19]", "VXK620", "Corvalinth[J05]", "Corvalinth[J07]", "W4",
};

// The models whose key reports carry a press (1) and a release (0) apart;
// every other model sends one report per press.
const char *const kReleaseReportingDevices[] = {"Corvalinth[K15V2]", "QuillRevaOne", "Q3"};

// Returns a pointer into the static table, valid for the whole run and not to be freed. An empty
// text gives null, since no row has an empty identifier.
const DeviceModel *findModel(const QString &model)
{
    for (const DeviceModel &entry : kCatalogue) {
        if (model == QString::fromUtf8(entry.model))
            return &entry;
    }
    return nullptr;
}

// Takes the first edition name that the edition supports. For "Corvalinth[K15]" in an edition
// listing just "Tarnwick", the first two candidates are refused and "Tarnwick" is returned; with
// none listed the result is "Corvalinth K15".
QString displayName(const DeviceModel &entry)
{
    for (const char *candidate : entry.editionNames) {
        // Names fill the slots from the front, so the first null ends the list: "DV-B7701" has
        // three names and stops at the fourth slot.
        if (!candidate)
            break;
        // One candidate contains a trademark sign, which a Latin-1 conversion would turn into
        // several wrong characters.
        const QString name = QString::fromUtf8(candidate);
        if (ZRCoreConfiguration::isSupportThisDevice(name))
            return name;
    }
    return QString::fromUtf8(entry.name);
}

// With no device stored this yields "UnknownDevice", which is no catalogue row, so the lookups
// built on it end in their not-found result.
QString orCurrentDevice(const QString &model)
{
    return model.isEmpty() ? Utilities::getCurrentDevice() : model;
}

} // namespace

QStringList Utilities::getAllDevices()
{
    QStringList models;
    for (const DeviceModel &entry : kCatalogue)
        models.append(QString::fromUtf8(entry.model));
    return models;
}

// Both pointers are written without a null check once the model is found, so callers must pass
// valid ones.
bool Utilities::getDeviceVidPid(const QString &model, int *vid, int *pid)
{
    const DeviceModel *entry = findModel(model);
    if (!entry)
        return false;
    *vid = entry->vid;
    *pid = entry->pid;
    return true;
}

QStringList Utilities::getDevicesWithVidPid(int vid, int pid)
{
    QStringList models;
    for (const DeviceModel &entry : kCatalogue) {
        if (entry.vid == vid && entry.pid == pid)
            models.append(QString::fromUtf8(entry.model));
    }
    return models;
}

// Tests catalogue membership alone and does not ask the edition, so a model can pass here although
// getDeviceByVidPid would not choose it.
bool Utilities::isSoftwareSupportDevice(const QString &model)
{
    return findModel(model) != nullptr;
}

QString Utilities::getDeviceInfoName(QString model)
{
    const DeviceModel *entry = findModel(orCurrentDevice(model));
    return entry ? displayName(*entry) : QString();
}

// The reverse of displayName. It accepts the default name and each edition name whatever the
// edition supports, because a name may come from either source.
QString Utilities::getDeviceByDeviceInfoName(const QString &name)
{
    if (name.isEmpty())
        return QString();
    for (const DeviceModel &entry : kCatalogue) {
        // The text must not be trimmed before this comparison: "Corvalinth K15" is the first
        // model, while "Corvalinth K15 " with its trailing space is "Corvalinth[K15V2]".
        if (name == QString::fromUtf8(entry.name))
            return QString::fromUtf8(entry.model);
        for (const char *candidate : entry.editionNames) {
            if (candidate && name == QString::fromUtf8(candidate))
                return QString::fromUtf8(entry.model);
        }
    }
    return QString();
}

// Support is decided by display name, not identifier. For 0x5548/0x6670 in an edition that
// supports "QVLDKPRX" but not "Corvalinth K15S", the first row is passed over and "DV-B7703A" is
// returned.
QString Utilities::getDeviceByVidPid(int vid, int pid, const QString &serialNumber)
{
    Q_UNUSED(serialNumber)
    for (const DeviceModel &entry : kCatalogue) {
        if (entry.vid != vid || entry.pid != pid)
            continue;
        if (ZRCoreConfiguration::isSupportThisDevice(displayName(entry)))
            return QString::fromUtf8(entry.model);
    }
    // Reached both for an id pair outside the catalogue and for one the edition does not support;
    // findUnservedPad tells the two apart.
    return QString::fromLatin1(Utilities::UnknownDeviceModel);
}

// False means either that the pair is unknown or that the edition serves it; found is written only
// when the result is true.
bool DeviceCatalogue::findUnservedPad(int vid, int pid, UnservedPad *found)
{
    QStringList models;
    QStringList names;
    for (const DeviceModel &entry : kCatalogue) {
        if (entry.vid != vid || entry.pid != pid)
            continue;
        // One supported model is enough, even if the other model of a shared pair is not, because
        // getDeviceByVidPid would then pick the supported one.
        if (ZRCoreConfiguration::isSupportThisDevice(displayName(entry)))
            return false;
        models.append(QString::fromUtf8(entry.model));
        // Collects default and edition names of each matching model, since another edition may
        // list the pad under a different name than this one shows.
        names.append(QString::fromUtf8(entry.name));
        for (const char *candidate : entry.editionNames) {
            if (candidate)
                names.append(QString::fromUtf8(candidate));
        }
    }
    if (models.isEmpty())
        return false;
    // Ids are printed as four hexadecimal digits padded with zeros: 0x0483 and 0x5750 give
    // "Corvalinth[K15] or DV-B7701, USB 0483:5750".
    found->pad = QStringLiteral("%1, USB %2:%3")
                     .arg(models.join(QStringLiteral(" or ")))
                     .arg(vid, 4, 16, QLatin1Char('0'))
                     .arg(pid, 4, 16, QLatin1Char('0'));
    found->edition = ZRCoreConfiguration::editionCode();
    found->servedBy = ZRCoreConfiguration::editionCodesServing(names);
    return true;
}

QString DeviceCatalogue::unservedPadNotice(int vid, int pid)
{
    UnservedPad unserved;
    if (!findUnservedPad(vid, pid, &unserved))
        return QString();
    const QString text =
        QStringLiteral("The pad plugged in (%1) is not served by this edition (%2)")
            .arg(unserved.pad, unserved.edition);
    // This return must stay ahead of the constFirst call below, which requires a non-empty list.
    if (unserved.servedBy.isEmpty())
        return text + QStringLiteral("; no edition serves it.");
    return text +
           QStringLiteral("; the edition %1 does: run it with "
                          "\"CORVALINTH_EDITION=%2 bash scripts/run.sh\" (README.md).")
               .arg(unserved.servedBy.join(QStringLiteral(", ")), unserved.servedBy.constFirst());
}

// A model without a known grid is still described, with 0 columns and 0 rows; only an unknown
// model gives an empty object.
QJsonObject Utilities::getDeviceInfo(QString model)
{
    const DeviceModel *entry = findModel(orCurrentDevice(model));
    if (!entry)
        return QJsonObject();
    return QJsonObject{
        {QStringLiteral("name"), displayName(*entry)},
        {QStringLiteral("size"), QJsonObject{{QStringLiteral("columns"), entry->columns},
                                             {QStringLiteral("rows"), entry->rows}}},
        {QStringLiteral("type"), 0},
    };
}

// An unknown model and one without a grid, such as "Corvalinth[K18]", both give the invalid size
// -1 x -1, so isValid() tells whether a grid can be laid out.
QSize Utilities::getDeviceInfoSize(QString model)
{
    const DeviceModel *entry = findModel(orCurrentDevice(model));
    if (!entry || entry->columns <= 0 || entry->rows <= 0)
        return QSize(-1, -1);
    return QSize(entry->columns, entry->rows);
}

QStringList Utilities::getSupportAdjustBrightnessDevices()
{
    QStringList models;
    for (const char *model : kBrightnessDevices)
        models.append(QString::fromLatin1(model));
    return models;
}

// An empty text is not replaced by the current device here; it gives false.
bool DeviceCatalogue::reportsKeyReleases(const QString &model)
{
    for (const char *candidate : kReleaseReportingDevices) {
        if (model == QLatin1String(candidate))
            return true;
    }
    return false;
}

// Brightness models come first, followed by the version-only ones.
QStringList Utilities::getSupportGetDeviceVersionDevices()
{
    QStringList models = getSupportAdjustBrightnessDevices();
    for (const char *model : kVersionOnlyDevices)
        models.append(QString::fromLatin1(model));
    return models;
}
