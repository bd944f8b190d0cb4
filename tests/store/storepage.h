#pragma once

// What the store tests play of the store page and the user: a page
// connection made by the test, the answers to the store's questions, and
// the archives a catalogue offers.

#include "corvalinthstore/zrstore.h"
#include "widgets/custommessagebox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebSocket>
#include <QtTest/QtTest>

// Answers every question box of the application with the button set.
class QuestionAnswerer : public QObject
{
public:
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool hold = false; // leaves the boxes to the test
    QStringList texts;

    QuestionAnswerer()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
            if (hold || !box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            for (QLabel *label : box->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts.append(label->text());
            if (answer == QMessageBox::NoButton)
                box->reject();
            else
                box->button(answer)->click();
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// A page connection made by the test, as the store page would make it.
class PageClient : public QObject
{
public:
    QList<QJsonObject> frames;
    QWebSocket socket;

    PageClient(const QString &origin) : socket(origin)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
    }
    // Connects to the store's server with the token (a null one: none).
    bool open(const ZRStore &store, const QString &token)
    {
        // When the store's usual port is taken (another store of a test run
        // in parallel), its server listens on a drawn port a moment later,
        // and draws again when that one is taken too: a refused connection,
        // or one to a port the store has left meanwhile, is tried again, on
        // the store's port of the moment, until the deadline.
        QDeadlineTimer deadline(30000);
        for (;;) {
            const quint16 port = store.getServerPort();
            QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
            if (!token.isNull())
                url += QStringLiteral("?token=") + token;
            QSignalSpy connected(&socket, &QWebSocket::connected);
            QSignalSpy closed(&socket, &QWebSocket::disconnected);
            socket.open(QUrl(url));
            std::ignore =
                QTest::qWaitFor([&] { return connected.count() > 0 || closed.count() > 0; },
                                int(deadline.remainingTime()));
            if (connected.count() > 0)
                return true;
            if (deadline.hasExpired() ||
                (socket.error() != QAbstractSocket::ConnectionRefusedError &&
                 store.getServerPort() == port))
                return false;
            socket.abort();
            QTest::qWait(50);
        }
    }
    void send(const QString &module, const QString &event, const QJsonObject &payload = {})
    {
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("corvalinthStoreModule"), module},
                                      {QStringLiteral("corvalinthStoreEvent"), event},
                                      {QStringLiteral("payload"), payload}})
                .toJson(QJsonDocument::Compact)));
    }
    QStringList events() const
    {
        QStringList list;
        for (const QJsonObject &frame : frames)
            list.append(frame.value(QStringLiteral("corvalinthStoreEvent")).toString());
        return list;
    }
};

inline QString hexSha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Writes a zip archive with python's zipfile: entries name -> content; the
// entries named in executable carry the mode 0755, the others 0644.
inline bool makeZip(const QString &path, const QMap<QString, QByteArray> &entries,
                    const QStringList &executable = {})
{
    QJsonObject map;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        map.insert(it.key(), QJsonArray{QString::fromLatin1(it.value().toBase64()),
                                        executable.contains(it.key()) ? 0755 : 0644});
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,json,zipfile,base64\n"
                        "e=json.loads(sys.stdin.read())\n"
                        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                        "  for k,(v,m) in e.items():\n"
                        "    i=zipfile.ZipInfo(k)\n"
                        "    i.external_attr=(0o100000|m)<<16\n"
                        "    i.compress_type=zipfile.ZIP_DEFLATED\n"
                        "    z.writestr(i, base64.b64decode(v))\n"),
         path});
    python.write(QJsonDocument(map).toJson());
    python.closeWriteChannel();
    return python.waitForFinished(30000) && python.exitCode() == 0;
}
