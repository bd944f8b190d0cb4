#pragma once

#include "gifinfo.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QThread;

// Decodes animated GIF files into fully composited frames and encodes image
// lists into looping GIF files, over giflib. The synchronous operations run on
// the caller's thread; the getWorkThread slots run them on a worker thread, at
// most one at a time per tool.
class GIFTool : public QObject
{
    Q_OBJECT

public:
    explicit GIFTool(QObject *parent = nullptr);
    ~GIFTool() override;

    static QString GIFLIBVersion();

    // Whole-file decoding. Returns what was decoded before a fault in the file,
    // or a default GifInfo when the file can't be read at all.
    [[nodiscard]] static GifInfo decodeGifInRealTime(const QString &path);

    // Whole-file decoding; emits sigGifDecodeFinished only when every frame
    // of the file was decoded.
    void decodeGif(const QString &path);
    // Record-by-record decoding; emits sigGifDecodeFinished on the trailer.
    void decodeGifStream(const QString &path);
    // Writes the images as a looping GIF; emits sigGifEncodeFinished after
    // any write attempt, with its outcome. Returns true when the file was written.
    bool encodeGif(QList<QImage> images, const QString &path, int interval);
    bool encodeGif(QList<QString> files, const QString &path, int interval);

    // True while a worker thread of this tool is running.
    [[nodiscard]] bool isBusy() const;

public slots:
    void getWorkThreadDecodeGif(const QString &gifFilePath);
    void getWorkThreadDecodeGif();
    void getWorkThreadDecodeGifStream(const QString &gifFilePath);
    void getWorkThreadDecodeGifStream();
    void getWorkThreadEncodeGif(QList<QImage> imageList, int interval);
    void getWorkThreadEncodeGif(QStringList files, int interval);

signals:
    void sigGifDecodeFinished(GifInfo info);
    void sigGifEncodeFinished(bool success);

private:
    bool startWorker(std::function<void()> work);
    void onWorkerFinished();
    QString askOpenGifPath();
    QString askSaveGifPath();

    QThread *m_worker = nullptr;
};
