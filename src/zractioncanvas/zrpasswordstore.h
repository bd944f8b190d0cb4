#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// The texts of the password actions, kept in the operating system's keychain
// (one entry per ActionID) rather than in the profile. The texts are secrets:
// they are never logged. GUI thread only.
//
// Writes are asynchronous; until the keychain confirmed one, its text is
// answered from memory so that a press right after an edit types the new text.
class ZRPasswordStore : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(bool found, const QString &text)>;

    static ZRPasswordStore *instance();
    static void release();

    // An empty text removes the entry.
    void store(const QString &actionID, const QString &text);
    void remove(const QString &actionID);
    // Calls answer on the GUI thread once the text is known (found false when
    // there is none or the keychain could not be read); never when context
    // is gone by then.
    void fetch(const QString &actionID, QObject *context, Answer answer);
    // Gives toActionID the text of fromActionID (a copied action keeps its
    // password); nothing when there is none or context is gone by then.
    void copyEntry(const QString &fromActionID, const QString &toActionID, QObject *context);

    // The keychain entry name of an ActionID.
    static QString entryName(const QString &actionID);

private:
    explicit ZRPasswordStore(QObject *parent = nullptr);

    static ZRPasswordStore *instancePointer;
    QHash<QString, QString> m_unconfirmed; // ActionID -> text written, not yet confirmed
    QHash<QString, quint64> m_writeSerial; // the latest write of each ActionID
    quint64 m_nextSerial = 0;
};
