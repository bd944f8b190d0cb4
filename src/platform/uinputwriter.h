#pragma once

#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

// One virtual input device of the kernel's uinput driver, and the writer of
// its input events (struct input_event records). The device exists from
// open() until close() or the writer's destruction.
//
// Pointed at a regular file instead of /dev/uinput, the writer sets up no
// device and only appends the records it would send, so tests can decode
// exactly what a session would have received. Thread-safe.
class UInputWriter
{
public:
    struct Setup
    {
        QString name;    // the device name the desktop shows
        QList<int> keys; // key and button codes it may send
        // Relative axes (REL_X, REL_WHEEL ...) and, for an absolute pointer,
        // the area ABS_X and ABS_Y span (empty: no absolute axes).
        QList<int> relativeAxes;
        QSize absoluteArea;
    };

    UInputWriter() = default;
    ~UInputWriter();
    Q_DISABLE_COPY_MOVE(UInputWriter)

    // Opens the path and creates the device; false with errorText() when the
    // path cannot be opened for writing or the driver refuses the device.
    [[nodiscard]] bool open(const QString &path, const Setup &setup);
    // Destroys the device and closes the path.
    void close();
    bool isOpen() const;
    // Whether the open path is a uinput device (false for a plain file).
    bool isDevice() const;
    // The last failure's reason; permissionDenied() when it was the access rights.
    QString errorText() const;
    bool permissionDenied() const;
    // Whether the last failure was a path that does not exist.
    bool missing() const;

    // One event, and the report that makes the events before it take effect.
    bool write(int type, int code, int value);
    bool sync();
    // A key or button down or up, followed by a report.
    bool key(int code, bool down);

private:
    bool writeLocked(int type, int code, int value);
    bool fail(const QString &what);

    mutable QMutex m_mutex;
    int m_fd = -1;
    bool m_device = false;
    QString m_error;
    bool m_denied = false;
    bool m_missing = false;
};
