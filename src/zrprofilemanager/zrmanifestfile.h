#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading and writing of a profile's "manifest.json". A manifest is one JSON
// object written in indented form. Reading converts the state keys of older
// manifests to the current ones; writing replaces the file atomically, so a
// failed write leaves the old file whole.
//
// Every edit of a key rewrites its manifest, so a write waits for the disk
// only where it must: the new file is flushed before it replaces the old one,
// unless the file system itself writes a file's data before a rename that
// replaces another file takes effect (ext3 and ext4 in their default modes,
// btrfs). Either way a crash leaves the old or the new manifest, never a
// truncated one.
class ZRManifestFile
{
public:
    ZRManifestFile() = delete;

    // The manifest at path, its old state keys converted. The file is written
    // back only when an old key was found; a file that can be read but not
    // written is still returned (converted in memory). Empty for a missing or
    // unreadable file and for content that is no JSON object. With text, the
    // file's bytes as read are handed back too (empty when it was not read).
    [[nodiscard]] static QJsonDocument read(const QString &path, QByteArray *text = nullptr);
    // The file's bytes; false (logged, text empty) when it is missing or
    // cannot be opened.
    [[nodiscard]] static bool readText(const QString &path, QByteArray *text);
    // What read gives for the bytes of the manifest at path (a converted
    // manifest is written back there).
    [[nodiscard]] static QJsonDocument fromText(const QString &path, const QByteArray &bytes);
    // Whether read would give the manifest of this text as it is, without
    // writing anything: the text certainly is one JSON object (isPlainObject)
    // and names no old key. False also where unsure; the caller then parses.
    static bool takenAsItIs(const QByteArray &text);
    // Whether the text certainly is one JSON object QJsonDocument parses, by
    // a check that builds nothing. It accepts the plain form manifests are
    // written in (only two-character escapes, no exponents, numbers of at
    // most 15 digits, nesting below 64 levels, well-formed UTF-8 without
    // surrogates or noncharacters) and turns every other text down.
    static bool isPlainObject(const QByteArray &text);
    // The action identifiers (of actions and multi-action items) of the
    // manifest of this text, as ZRProfileCache::actionIDsOf gives them from
    // its document, gathered by the same check without building a document.
    // False (ids untouched) where that check is unsure, where read would
    // convert old keys, or where a key that matters is given twice in one
    // object or a value that matters holds an escape: the caller then parses.
    static bool actionIDsOfText(const QByteArray &text, QStringList *ids);
    // Replaces the file by the object in indented form. False, with the reason
    // logged, when it could not be written; the old file then stays as it was.
    [[nodiscard]] static bool write(const QString &path, const QJsonObject &manifest);

    // Whether the file system of folder, as the mount table mountInfo (the
    // text of /proc/self/mountinfo) describes it, writes a file's data before
    // a rename that replaces another file.
    static bool replaceIsOrdered(const QByteArray &mountInfo, const QString &folder);

    // Renames the old keys of every state of every action of the manifest
    // ("TitleShow", "FFamily", "FStyle", "FSize", "FUnderline"). A state that
    // already has the new key keeps that value. True when any old key was found.
    static bool convertOldStateKeys(QJsonObject &manifest);
    // The same for one state object.
    static bool convertOldStateKeysOfState(QJsonObject &state);

    // Whether the JSON text may hold a string equal to word (plain ASCII
    // without quotes or backslashes): false only when neither word itself nor
    // any \u escape, which could spell it, appears in the text. Lets a reader
    // skip walking a document for a value it cannot hold.
    static bool mayHoldString(const QByteArray &text, const char *word);
};
