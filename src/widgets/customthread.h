#pragma once

#include <QThread>

// A thread that does nothing when started; it only offers a wrapper around
// QThread::setTerminationEnabled.
class CustomThread : public QThread
{
    Q_OBJECT

public:
    explicit CustomThread(QObject *parent = nullptr);

    static void setTerminationStatus(bool enabled);

protected:
    void run() override;
};
