/*
 * Creates a virtual input device through the uinput driver and writes input events to it; when the
 * path is not a character device, the same event records are appended to it instead. open()
 * prepares the descriptor, write() and key() send through writeLocked(), and close() removes the
 * device. m_mutex guards the descriptor and the error state, so threads can share one writer.
 */
#include "uinputwriter.h"

#include <QDebug>
#include <QMutexLocker>

#include <linux/uinput.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

UInputWriter::~UInputWriter()
{
    close();
}

// Reads errno, so it must run before any call that may change it, such as ::close. Called with
// m_mutex held; returns false so that open() can return its result directly.
bool UInputWriter::fail(const QString &what)
{
    m_denied = errno == EACCES || errno == EPERM;
    m_missing = errno == ENOENT;
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool UInputWriter::open(const QString &path, const Setup &setup)
{
    QMutexLocker locker(&m_mutex);
    // An open writer stays as it is: the new path and setup are ignored until close().
    if (m_fd >= 0)
        return true;
    m_error.clear();
    m_denied = false;
    m_missing = false;
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1").arg(path));
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        fail(QStringLiteral("cannot examine %1").arg(path));
        ::close(fd);
        return false;
    }
    m_device = S_ISCHR(info.st_mode);
    if (!m_device) {
        // Records only: appended, so several writers can share one file.
        ::fcntl(fd, F_SETFL, O_APPEND | O_NONBLOCK);
    } else {
        const auto setBits = [fd](unsigned long request, const QList<int> &codes) {
            for (const int code : codes) {
                if (::ioctl(fd, request, code) != 0)
                    return false;
            }
            return true;
        };
        // After the first failure the remaining ioctl calls are skipped, so fail() below still
        // finds the errno of the one that was refused.
        bool ready = ::ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
        if (!setup.keys.isEmpty())
            ready = ready && ::ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 &&
                    setBits(UI_SET_KEYBIT, setup.keys);
        if (!setup.relativeAxes.isEmpty())
            ready = ready && ::ioctl(fd, UI_SET_EVBIT, EV_REL) == 0 &&
                    setBits(UI_SET_RELBIT, setup.relativeAxes);
        if (!setup.absoluteArea.isEmpty()) {
            ready = ready && ::ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0;
            const int extents[2] = {setup.absoluteArea.width(), setup.absoluteArea.height()};
            for (int axis = ABS_X; ready && axis <= ABS_Y; ++axis) {
                uinput_abs_setup abs = {};
                abs.code = quint16(axis);
                abs.absinfo.minimum = 0;
                // The maximum is inclusive: a width of 1920 gives the positions 0 to 1919.
                abs.absinfo.maximum = extents[axis - ABS_X] - 1;
                ready =
                    ::ioctl(fd, UI_SET_ABSBIT, axis) == 0 && ::ioctl(fd, UI_ABS_SETUP, &abs) == 0;
            }
        }
        uinput_setup device = {};
        device.id.bustype = BUS_VIRTUAL;
        device.id.vendor = 0;
        device.id.product = 0;
        device.id.version = 1;
        // One byte stays free for the ending zero, which the zeroed structure already holds.
        const QByteArray name = setup.name.toUtf8().left(UINPUT_MAX_NAME_SIZE - 1);
        std::memcpy(device.name, name.constData(), size_t(name.size()));
        // Creation comes last, because the driver accepts no further capabilities once the device
        // exists.
        ready = ready && ::ioctl(fd, UI_DEV_SETUP, &device) == 0 && ::ioctl(fd, UI_DEV_CREATE) == 0;
        if (!ready) {
            fail(QStringLiteral("the uinput driver refused the device \"%1\"").arg(setup.name));
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    return true;
}

void UInputWriter::close()
{
    QMutexLocker locker(&m_mutex);
    if (m_fd < 0)
        return;
    if (m_device)
        ::ioctl(m_fd, UI_DEV_DESTROY);
    ::close(m_fd);
    m_fd = -1;
    m_device = false;
}

bool UInputWriter::isOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_fd >= 0;
}

bool UInputWriter::isDevice() const
{
    QMutexLocker locker(&m_mutex);
    return m_fd >= 0 && m_device;
}

QString UInputWriter::errorText() const
{
    QMutexLocker locker(&m_mutex);
    return m_error;
}

bool UInputWriter::permissionDenied() const
{
    QMutexLocker locker(&m_mutex);
    return m_denied;
}

bool UInputWriter::missing() const
{
    QMutexLocker locker(&m_mutex);
    return m_missing;
}

// Call with m_mutex held. The descriptor does not block, so an event the other side cannot take at
// once is dropped with a warning and false.
bool UInputWriter::writeLocked(int type, int code, int value)
{
    if (m_fd < 0)
        return false;
    input_event event = {};
    event.type = quint16(type);
    event.code = quint16(code);
    event.value = value;
    for (;;) {
        const ssize_t written = ::write(m_fd, &event, sizeof event);
        if (written == ssize_t(sizeof event))
            return true;
        // A signal interrupted the call before anything was written, so the same event is sent
        // again.
        if (written < 0 && errno == EINTR)
            continue;
        qWarning() << "uinput: an input event could not be written:" << std::strerror(errno);
        return false;
    }
}

// Sends one event without a closing report. Readers treat events up to SYN_REPORT as one change,
// so a move on two axes takes two writes and then sync().
bool UInputWriter::write(int type, int code, int value)
{
    QMutexLocker locker(&m_mutex);
    return writeLocked(type, code, value);
}

bool UInputWriter::sync()
{
    return write(EV_SYN, SYN_REPORT, 0);
}

bool UInputWriter::key(int code, bool down)
{
    // One lock spans both events, so no other thread's event can slip in between the key and its
    // report. write() would lock the mutex a second time and deadlock.
    QMutexLocker locker(&m_mutex);
    return writeLocked(EV_KEY, code, down ? 1 : 0) && writeLocked(EV_SYN, SYN_REPORT, 0);
}
