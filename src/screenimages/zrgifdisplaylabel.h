#pragma once

#include "usbmanager/gifinfo.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMutex>
#include <QString>

class QTimer;

// The label the key canvas shows in place of the keys while the pad plays its
// animation; it can play a GIF file in place. The file is decoded once on a
// worker thread; each tick converts one frame and shows it for that frame's
// own delay (a frame without delay for 100 ms). The ticks are timed against
// one clock from the start, so the playback does not drift.
class ZRGifDisplayLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int DefaultFrameDelay = 100;

    explicit ZRGifDisplayLabel(QWidget *parent = nullptr);
    ~ZRGifDisplayLabel() override;

    // Accepted when the path ends in ".gif" and the file reads as a GIF: the
    // first frame is shown at once and the whole file decoded meanwhile.
    bool setGifSource(const QString &path);
    QString gifSource() const;
    void setGifInfo(const GifInfo &info);
    void startDisplay();
    void stopDisplay();

    bool isPlaying() const;
    int frameCount() const;
    // How long a frame is shown.
    static int frameDelay(const GifInfo &info, int index);

signals:
    // A frame was shown (index into the frames).
    void sigFrameShown(int index);
    // A decode of the current source ended with this many frames.
    void sigDecoded(int frames);

private:
    void onDecodeFinished(quint64 generation, const GifInfo &info);
    void onFrameTick();
    // Starts playing the frames held (mutex held).
    void startLocked();

    mutable QMutex m_mutex;
    QString m_source;
    GifInfo m_info;
    int m_index = 0;
    quint64 m_generation = 0;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_nextDue = 0;
};
