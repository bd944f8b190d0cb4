#pragma once

#include "zrpictureuploadwindow.h"

class QComboBox;

// The window in which the user sends one of up to three screensaver pictures
// to a pad with an animated display: the picture is checked against the pad,
// stored in the profile's screensaver sub-profile and queued as raw pixels.
class ZRScreensaverUpdateWindow : public ZRPictureUploadWindow
{
    Q_OBJECT

public:
    explicit ZRScreensaverUpdateWindow(QWidget *parent = nullptr);

    // Location 1 to 3.
    void setLocation(int location);

    // Where the picture of a location is stored.
    static QString storedPicturePath(int location);

signals:
    void sigUpdateScreensaver(int page, const QString &newScreensaver);

public slots:
    void selectScreensaver();
    void startUpload() override;

protected:
    void selectFile() override { selectScreensaver(); }
    void setControlsEnabled(bool enabled) override;
    void resetControls() override;

private:
    QComboBox *m_locationBox = nullptr;
};
