#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A small settings file holding one JSON object: read with a status, read
// before a change (a damaged file is set aside rather than overwritten), and
// written atomically. `what` names the file in log lines ("store cache").
class JsonObjectFile
{
public:
    enum class Status {
        Ok,         // parsed as a JSON object
        Missing,    // no file, or an empty one: an empty root
        Damaged,    // not a JSON object: readers see an empty root
        Unreadable, // the folder is missing or the file cannot be opened
    };

    JsonObjectFile() = delete;

    // root is empty unless Ok.
    static Status read(const QString &file, const QString &what, QJsonObject &root);
    // Parses bytes read from file (named in the log); never Unreadable.
    static Status parse(const QByteArray &bytes, const QString &file, const QString &what,
                        QJsonObject &root);
    // Reads the file before changing it. A damaged file is renamed aside (and
    // logged) so the rewrite cannot destroy it, and the change starts from an
    // empty root. False when the file cannot be read or set aside; nothing may
    // be written then.
    [[nodiscard]] static bool readForUpdate(const QString &file, const QString &what,
                                            QJsonObject &root);
    // Writes bytes as they are, atomically. Temporary files that an earlier
    // rewrite left when it was killed are removed first. A failure is logged
    // and leaves the old file.
    [[nodiscard]] static bool writeBytes(const QString &file, const QByteArray &bytes);
};
