#pragma once

#include "profilefixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

// Profile packages seen and made by independent tools: python's zipfile and
// Info-ZIP's unzip.
namespace PackageFixture {

// Runs python3 with the script and arguments; standard output, or
// "<failed>" with the error logged.
inline QByteArray runPython(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    const bool finished = process.waitForFinished(60000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return QByteArrayLiteral("<failed>");
    }
    return process.readAllStandardOutput();
}

// Every entry as python's zipfile reads it: name, compression method, flags,
// external attributes and data (hex).
inline QJsonArray describe(const QString &archive)
{
    static const QString script = QStringLiteral(R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = [{"name": i.filename, "method": i.compress_type, "flags": i.flag_bits,
            "external": i.external_attr, "data": z.read(i).hex()} for i in z.infolist()]
print(json.dumps(out))
)PY");
    return QJsonDocument::fromJson(runPython(script, {archive})).array();
}

inline QStringList describedNames(const QJsonArray &entries)
{
    QStringList names;
    for (const QJsonValue &entry : entries)
        names.append(entry.toObject().value(QLatin1String("name")).toString());
    return names;
}

// The entry names as "unzip -Z1" lists them.
inline QStringList unzipNames(const QString &archive)
{
    QProcess process;
    // Names beyond ASCII are printed as they are only in a UTF-8 locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    if (!process.waitForFinished(60000))
        return {QStringLiteral("<failed>")};
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Writes an archive from a JSON list of entries {"name", "data" (text) or
// "blanks" (that many spaces), "mode" (unix mode, also for links:
// 0o120777), "method" (0 or 8)}, in list order, with python's zipfile.
inline bool build(const QString &archive, const QJsonArray &entries)
{
    static const QString script = QStringLiteral(R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for e in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(e["name"])
        info.compress_type = e.get("method", 8)
        if "mode" in e:
            info.create_system = 3
            info.external_attr = e["mode"] << 16
        data = " " * e["blanks"] if "blanks" in e else e.get("data", "")
        z.writestr(info, data.encode())
print("ok")
)PY");
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return runPython(script, {archive, QString::fromUtf8(
                                           QJsonDocument(entries).toJson(QJsonDocument::Compact))})
               .trimmed() == "ok";
}

// Several archives at once (one python run): archive path -> entries as for build().
inline bool buildAll(const QJsonObject &archives)
{
    static const QString script = QStringLiteral(R"PY(
import json, os, sys, zipfile
for path, entries in json.loads(sys.argv[1]).items():
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            info = zipfile.ZipInfo(e["name"])
            info.compress_type = e.get("method", 8)
            if "mode" in e:
                info.create_system = 3
                info.external_attr = e["mode"] << 16
            z.writestr(info, e.get("data", "").encode())
print("ok")
)PY");
    return runPython(script,
                     {QString::fromUtf8(QJsonDocument(archives).toJson(QJsonDocument::Compact))})
               .trimmed() == "ok";
}

inline QJsonObject entry(const QString &name, const QByteArray &data = QByteArray())
{
    return QJsonObject{{"name", name}, {"data", QString::fromUtf8(data)}};
}

// A main manifest of the device, with a name.
inline QByteArray mainManifest(const QString &device, const QString &name,
                               const QJsonObject &extra = QJsonObject())
{
    QJsonObject manifest{{"Actions", QJsonObject()},
                         {"DeviceModel", "20GBA9901"},
                         {"DeviceUUID", device},
                         {"Name", name},
                         {"Version", "1.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        manifest.insert(it.key(), it.value());
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// The main profile folders in the profiles root.
inline QStringList mainFolders()
{
    return QDir(ProfileFixture::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file below a folder (relative paths, sorted), hidden ones included.
inline QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace PackageFixture
