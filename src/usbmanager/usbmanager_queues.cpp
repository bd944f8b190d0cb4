#include "usbmanager.h"

bool UsbManager::acceptsItems(bool honourLogoUpload) const
{
    if (!m_isOpen || m_isSleeping)
        return false;
    return !(honourLogoUpload && m_logoUploading);
}

void UsbManager::enqueue(const QList<ImageStruct> &items, bool atFront)
{
    {
        std::lock_guard<std::mutex> locker(s_queueLock);
        if (atFront) {
            for (auto it = items.crbegin(); it != items.crend(); ++it)
                m_sendQueue.prepend(*it);
        } else {
            m_sendQueue.append(items);
        }
    }
    wakeWriter(Wake::NewItem);
}

void UsbManager::clearQueuesLocked()
{
    m_sendQueue.clear();
    m_settingsQueue.clear();
}

void UsbManager::wakeWriter(Wake reason)
{
    std::lock_guard<std::mutex> locker(m_waitLock);
    switch (reason) {
    case Wake::NewItem:
        m_newItemPending = true;
        // A busy writer looks at the queues again after its current item.
        if (!m_writerIdle && !m_uploadCancel)
            return;
        break;
    case Wake::Acknowledgement:
        ++m_ackSequence;
        break;
    case Wake::Cancel:
        m_cancelPending = true;
        break;
    case Wake::Stop:
        m_stopPending = true;
        break;
    }
    m_queueWaitCondition.notify_all();
}

void UsbManager::addSendData(const ImageStruct &item)
{
    if (acceptsItems(true))
        enqueue({item}, false);
}

void UsbManager::addSendData(const QList<ImageStruct> &items)
{
    if (acceptsItems(true))
        enqueue(items, false);
}

void UsbManager::prependSendData(const ImageStruct &item)
{
    if (acceptsItems(true))
        enqueue({item}, true);
}

void UsbManager::addBackgroundImageData(const ImageStruct &item)
{
    if (acceptsItems(false))
        enqueue({item}, false);
}

void UsbManager::addBackgroundImageData(const QList<ImageStruct> &items)
{
    if (acceptsItems(false))
        enqueue(items, false);
}

void UsbManager::addSecondaryScreenBackgroundImageData(const ImageStruct &item)
{
    if (acceptsItems(false))
        enqueue({item}, false);
}

void UsbManager::addSecondaryScreenBackgroundImageData(const QList<ImageStruct> &items)
{
    if (acceptsItems(false))
        enqueue(items, false);
}

void UsbManager::cancelUpload()
{
    {
        std::lock_guard<std::mutex> locker(s_queueLock);
        clearQueuesLocked();
        m_uploadCancel = true;
    }
    wakeWriter(Wake::Cancel);
}

void UsbManager::clearAllData()
{
    std::lock_guard<std::mutex> locker(s_queueLock);
    clearQueuesLocked();
}

void UsbManager::updateUploadLogoState(bool uploading, bool refresh)
{
    m_logoUploading = uploading;
    if (refresh && !uploading)
        emit sigRefreshDisplay();
}

void UsbManager::wakeUpAllWriteThread()
{
    // Recorded like a new item, so the writer looks at the queues again
    // instead of going back to its wait.
    wakeWriter(Wake::NewItem);
}

bool UsbManager::isLogoUploading() const
{
    return m_logoUploading;
}

int UsbManager::pendingItemCount() const
{
    std::lock_guard<std::mutex> locker(s_queueLock);
    return int(m_sendQueue.size() + m_settingsQueue.size());
}
