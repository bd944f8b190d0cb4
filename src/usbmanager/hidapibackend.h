/*
 * Adds to the HidBackend interface a stored OpenFailure and a mutex beside it, so that the reason
 * for a failed open is kept for a later lastOpenFailure() call.
 */
#pragma once

#include "hidbackend.h"

#include <mutex>

// The HID backend on hidapi (hidraw).
class HidApiBackend : public HidBackend
{
public:
    int init() override;
    int exit() override;
    std::unique_ptr<HidDevice> open(unsigned short vendorId, unsigned short productId,
                                    const QString &serialNumber) override;
    std::unique_ptr<HidDevice> openPath(const QByteArray &path) override;
    QList<HidDeviceInfo> enumerate(unsigned short vendorId, unsigned short productId) override;
    QString errorText() override;
    OpenFailure lastOpenFailure() override;

private:
    // The path is the node that was tried.
    void setOpenFailure(OpenFailure::Reason reason, const QByteArray &path);

    std::mutex m_failureLock;
    OpenFailure m_lastFailure;
};
