#pragma once

#include "zrpictureuploadwindow.h"

#include <QByteArray>

// The window in which the user sends an animation to a pad with an animated
// display: the GIF is checked against the pad, cut to its first 30 frames,
// stored in the profile's animated-display sub-profile and queued as raw
// pixels, frame after frame.
class ZRGifDisplayUpdateWindow : public ZRPictureUploadWindow
{
    Q_OBJECT

public:
    static constexpr int MaxFrames = 30;

    explicit ZRGifDisplayUpdateWindow(QWidget *parent = nullptr);

    struct PreparedAnimation
    {
        QByteArray data; // the frames turned for the pad, 16-bit pixels, one after another
        int frames = 0;
        bool cut = false; // the file has more frames than were kept
    };
    // Decodes at most MaxFrames frames of the file (decoding stops there) and
    // converts them; no frames when the file is not a GIF.
    static PreparedAnimation prepareAnimation(const QString &path);
    static QString storedAnimationPath();

signals:
    void sigUpdateGifDisplay(int page, const QString &newGifDisplay);

public slots:
    void selectGif();
    void startUpload() override;

protected:
    void selectFile() override { selectGif(); }
};
