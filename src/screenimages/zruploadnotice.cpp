/*
 * Logs each notice, then sends it either to an installed hook or to a modal box, so a hook sees
 * the same texts without blocking.
 */
#include "zruploadnotice.h"

#include "widgets/custommessagebox.h"

#include <QDebug>

namespace {
ZRUploadNotice::Hook &uploadNoticeHook()
{
    static ZRUploadNotice::Hook hook;
    return hook;
}
} // namespace

void ZRUploadNotice::show(Kind kind, const QString &title, const QString &text)
{
    qInfo().noquote() << "Upload notice:" << text;
    if (uploadNoticeHook()) {
        uploadNoticeHook()(kind, title, text);
        return;
    }
    if (kind == Kind::Error)
        CustomMessageBox::error(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    else
        CustomMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// Passing an empty Hook brings the message boxes back, because show tests whether the stored
// function is set.
void ZRUploadNotice::setHookForTesting(Hook hook)
{
    uploadNoticeHook() = std::move(hook);
}
