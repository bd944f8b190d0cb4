/*
 * Fills the send queue and wakes the write thread. The add and prepend calls first ask
 * acceptsItems, then hand their items to enqueue, which stores them under the queue lock and calls
 * wakeWriter once that lock is released. wakeWriter records the reason under the wait lock before
 * it notifies, so a wake-up cannot fall between the writer's test of its flags and its wait. Items
 * that are not accepted are dropped without a report to the caller.
 */
#include "usbmanager.h"
#include "usbmanager_p.h"

// Pictures of a logo upload pass false, since the upload's own flag would otherwise shut them out.
bool UsbManager::acceptsItems(bool honourLogoUpload) const
{
    if (!d->m_isOpen || d->m_isSleeping)
        return false;
    return !(honourLogoUpload && d->m_logoUploading);
}

void UsbManager::enqueue(const QList<ImageStruct> &items, bool atFront)
{
    {
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        // Checked again under the lock: a close empties the queues for good.
        if (!d->m_isOpen)
            return;
        if (atFront) {
            // Prepending from the back keeps the list's order: A, B, C go in as C, B, A and stand
            // as A, B, C before the older items.
            for (auto it = items.crbegin(); it != items.crend(); ++it)
                d->m_sendQueue.prepend(*it);
        } else {
            d->m_sendQueue.append(items);
        }
    }
    wakeWriter(Wake::NewItem);
}

// The caller must hold the queue lock; taking it here would deadlock, as std::mutex is not
// recursive.
void UsbManager::clearQueuesLocked()
{
    d->m_sendQueue.clear();
    d->m_settingsQueue.clear();
}

void UsbManager::wakeWriter(Wake reason)
{
    std::lock_guard<std::mutex> locker(d->m_waitLock);
    switch (reason) {
    case Wake::NewItem:
        d->m_newItemPending = true;
        // A busy writer looks at the queues again after its current item.
        if (!d->m_writerIdle && !d->m_uploadCancel)
            return;
        break;
    case Wake::Acknowledgement:
        // A counter rather than a flag: a waiter can compare it with the value it saw earlier and
        // notice an acknowledgement that came before its wait.
        ++d->m_ackSequence;
        break;
    case Wake::Cancel:
        d->m_cancelPending = true;
        break;
    case Wake::Stop:
        d->m_stopPending = true;
        break;
    }
    d->m_queueWaitCondition.notify_all();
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
        // Emptying and flag belong under one lock, so whoever takes the lock next sees both.
        std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
        clearQueuesLocked();
        d->m_uploadCancel = true;
    }
    wakeWriter(Wake::Cancel);
}

// Unlike cancelUpload, sets no cancel flag and wakes nobody.
void UsbManager::clearAllData()
{
    std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
    clearQueuesLocked();
}

void UsbManager::updateUploadLogoState(bool uploading, bool refresh)
{
    // Stored before the signal, so a directly connected slot that queues a refresh is no longer
    // turned away by acceptsItems.
    d->m_logoUploading = uploading;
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
    return d->m_logoUploading;
}

int UsbManager::pendingItemCount() const
{
    std::lock_guard<std::mutex> locker(UsbManagerPrivate::s_queueLock);
    return int(d->m_sendQueue.size() + d->m_settingsQueue.size());
}
