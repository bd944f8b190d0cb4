#pragma once

#include "usbmanager/imagestruct.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QThread;
class QWidget;
class UsbManager;

// What a model expects of a boot logo: its size and how the picture is sent.
struct BootLogoFormat
{
    enum class Encoding { Jpeg, RawBgr888 };

    QSize size;
    Encoding encoding = Encoding::RawBgr888;
    double angle = 0; // clockwise turn of a raw dump, 0 for none
    bool mirrorHorizontally = false;
    bool mirrorVertically = false;
    bool acceptsAnimation = false; // a GIF of at most 50 frames
    bool setsUploadFlag = true;    // the device link holds its other images meanwhile

    // Empty for a model without a boot logo.
    static std::optional<BootLogoFormat> forModel(const QString &model);
};

// The settings window's boot-logo button: picks a picture, checks it against
// the model's logo size, encodes it as the model expects and queues it, with
// the pad's refresh command, on the device link's background queue. Animated
// logos are decoded and converted on a worker thread, so the window stays live.
class ZRBootLogo : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxAnimationFrames = 50;

    enum class Outcome {
        Queued,    // handed to the device link
        Preparing, // an animation is being prepared; sigQueued follows
        NoPad,
        WrongSize,
        NoLogo, // the model has no boot logo
        Busy,   // an animation is still being prepared
    };

    explicit ZRBootLogo(UsbManager *usbManager, QObject *parent = nullptr);
    ~ZRBootLogo() override;

    // The button's caption for a model, empty when the model has no boot logo
    // (the button is then hidden).
    static QString buttonText(const QString &model);

    // Shows a message box; replaced in tests. kind: "error" or "information".
    using Notifier = std::function<void(const QString &kind, const QString &text)>;
    void setNotifier(Notifier notifier);

    // Checks, encodes and queues the picture file for the current model.
    Outcome uploadFile(const QString &path);

public slots:
    // The button's click: asks for a file, remembers its folder, uploads it.
    void changedLogo();

signals:
    // A logo passed the checks and is about to be queued.
    void sigShowUploadProgressDialog();
    // The job is on the device link's queue (after an animation was prepared, too).
    void sigQueued();

private:
    void notify(const QString &kind, QString text, const QString &arg1 = QString(),
                const QString &arg2 = QString());
    Outcome prepareAnimation(const QString &path);
    void queue(DataType dataType, int keyField, const QByteArray &data);

    QPointer<UsbManager> m_usbManager;
    Notifier m_notifier;
    QThread *m_worker = nullptr;
};
