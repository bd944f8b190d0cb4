#pragma once

// A UsbManager talking to fake pads, for the device-link tests.

#include "queuedspy.h"
#include "doubles/fakepadbackend.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

class UsbLinkFixture
{
public:
    UsbLinkFixture()
    {
        world = std::make_unique<FakePadBackend>();
        world->install();
        // Start-up waits that only slow the tests down.
        Timings::setForTesting(Timings::VersionQueryPause, 20);
        Timings::setForTesting(Timings::ReadTimeout, 200);
        manager = new UsbManager();
        log = std::make_unique<QueuedSpy>(manager, &UsbManager::sigPrintLog);
    }

    ~UsbLinkFixture()
    {
        log.reset();
        manager->closeHidDevice();
        delete manager;
        FakePadBackend::uninstall();
        world.reset();
        Timings::resetForTesting();
        ZRCoreConfiguration::setEditionCodeForTesting(QString());
    }

    // Plugs a pad of the model, opens it and waits until the write thread has
    // sent its start-up items; the pad's records are then cleared.
    bool open(const QString &model,
              FakePad::Acknowledgement mode = FakePad::Acknowledgement::Immediate)
    {
        pad = world->plug(model);
        pad->setAcknowledgement(mode);
        manager->setUsbDevice(model);
        QueuedSpy started(manager, &UsbManager::sigWriteThreadHasStarted);
        if (!manager->openHidDevice(model))
            return false;
        if (started.isEmpty() && !started.wait(30000))
            return false;
        if (!pad->waitForMessage([](const PadMessage &m) { return m.tag == QLatin1String("DIS"); },
                                 5000))
            return false;
        // The start-up items are done once the queues are empty and the
        // writer has finished the last one.
        QTest::qWait(50);
        if (manager->pendingItemCount() != 0)
            return false;
        pad->clearRecords();
        log->clear();
        return true;
    }

    // The output reports written since the last clear, in order.
    QList<QByteArray> reports() const
    {
        QList<QByteArray> out;
        for (const FakePad::OutputReport &r : pad->outputReports())
            out.append(r.bytes);
        return out;
    }

    int messagesTagged(const QString &tag, PadMessage::Kind kind) const
    {
        int n = 0;
        for (const PadMessage &m : pad->messages())
            n += (m.tag == tag && m.kind == kind) ? 1 : 0;
        return n;
    }

    bool logContains(const QString &prefix) const
    {
        for (const QList<QVariant> &args : *log) {
            if (args.value(0).toString().startsWith(prefix))
                return true;
        }
        return false;
    }

    int logCount(const QString &prefix) const
    {
        int n = 0;
        for (const QList<QVariant> &args : *log)
            n += args.value(0).toString().startsWith(prefix) ? 1 : 0;
        return n;
    }

    // A frame of the model's frame length: "CRT", 0, 0, tag, then zeros.
    static QByteArray commandFrame(int frameLength, const char *tag)
    {
        QByteArray frame(frameLength, '\0');
        frame.replace(0, 3, "CRT");
        frame.replace(5, int(qstrlen(tag)), tag);
        return frame;
    }

    // The output reports a byte sequence is sent as: report id 0, then each
    // chunk of the frame length, the last padded with zeros.
    static QList<QByteArray> chunked(const QByteArray &bytes, int frameLength)
    {
        QList<QByteArray> out;
        for (int offset = 0; offset < bytes.size(); offset += frameLength) {
            QByteArray report(1, '\0');
            report += bytes.mid(offset, frameLength);
            report.append(QByteArray(frameLength + 1 - report.size(), '\0'));
            out.append(report);
        }
        return out;
    }

    static QByteArray pattern(int size, int seed = 0)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + seed) % 251 + 1);
        return bytes;
    }

    static ImageStruct item(DataType type, const QByteArray &data, int key = 0)
    {
        ImageStruct it;
        it.type = type;
        it.data = data;
        it.key = key;
        return it;
    }

    std::unique_ptr<FakePadBackend> world;
    std::shared_ptr<FakePad> pad;
    UsbManager *manager = nullptr;
    std::unique_ptr<QueuedSpy> log;
};
