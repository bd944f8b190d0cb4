/*
 * Fills a dialog supplied by the caller with a status line, a bar and a Close button, and returns
 * pointers to them so the caller can update them as the upload goes on. The widgets are children
 * of the dialog, which deletes them; the returned struct owns nothing.
 */
#include "zrprogressdialogrows.h"

#include "language/languageutilities.h"
#include "widgets/dialoglook.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ZRProgressDialogRows ZRProgressDialogRows::build(QDialog *dialog, const QString &title,
                                                 const QString &statusText)
{
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(400, 120);
    dialog->setWindowTitle(title);
    DialogLook::apply(dialog);
    ZRProgressDialogRows rows;
    rows.status = new QLabel(statusText, dialog);
    rows.status->setAlignment(Qt::AlignCenter);
    rows.bar = new QProgressBar(dialog);
    rows.bar->setFixedHeight(32);
    rows.bar->setAlignment(Qt::AlignCenter);
    rows.bar->setMinimum(0);
    rows.bar->setValue(0);
    rows.close = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Close"), QStringLiteral("Close")),
        dialog);
    rows.close->setFixedSize(64, 32);
    // It is up to the caller to enable the button when the upload ends.
    rows.close->setEnabled(false);
    QObject::connect(rows.close, &QPushButton::clicked, dialog, &QDialog::close);
    // A widget holds one layout, so build may run once per dialog and the dialog must not have a
    // layout yet.
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(rows.status);
    column->addWidget(rows.bar);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(rows.close);
    row->addStretch();
    column->addLayout(row);
    return rows;
}
