#pragma once

#include <QWidget>

// The update dialog. This build has no update service: a check run by the
// user says so, a background check stays silent.
class Updater : public QWidget
{
    Q_OBJECT

public:
    explicit Updater(QWidget *parent = nullptr);
    ~Updater() override;

    // inBackground: speak up only when a newer version exists.
    void checkForUpdates(bool inBackground);

signals:
    // The downloaded installer was opened.
    void sigStartInstallNewVersion();
};
