/*
 * Replaces Qt's process-wide message handler with one that stores messages under a mutex, and
 * restores the former one at the end. The handler is a plain function, so it finds its object
 * through a static pointer, which allows one capture at a time.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// Collects the log messages of every thread while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // Set before the handler is installed, so the first message already finds its object; the
        // destructor undoes both in reverse order.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList messages(QtMsgType type) const
    {
        QMutexLocker locker(&m_mutex);
        QStringList result;
        for (const auto &entry : m_entries) {
            if (entry.first == type)
                result << entry.second;
        }
        return result;
    }
    QString all() const
    {
        QMutexLocker locker(&m_mutex);
        QStringList result;
        for (const auto &entry : m_entries)
            result << entry.second;
        return result.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Captured messages are not passed on to the previous handler.
        if (LogCapture *self = s_current.load()) {
            QMutexLocker locker(&self->m_mutex);
            self->m_entries.append({type, message});
        }
    }

    static inline std::atomic<LogCapture *> s_current{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_entries;
};
