/*
 * Asks a confirm-or-cancel question in a dialog that lives on the stack, and hands back the tick
 * box's state only together with a yes.
 */
#include "zrslotquestion.h"

#include "language/languageutilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

bool askSlotQuestion(const QString &text, const QString &confirm, bool *dontAskAgain)
{
    // Cleared up front, so a cancelled question leaves false even if the box was ticked; null
    // means the caller does not want the answer.
    if (dontAskAgain)
        *dontAskAgain = false;
    CustomMessageBox box(nullptr, ZRCoreConfiguration::getSoftwareName(), QString(),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    box.setIcon(QStringLiteral(":/images/question"));
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    box.setMinimumSize(200, 120);

    auto *content = new QWidget(&box);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 5, 10, 5);
    auto *label = new QLabel(text, content);
    label->setWordWrap(true);
    // Angle brackets and similar characters in the text are shown as typed, not read as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 1);
    auto *check = new QCheckBox(
        LanguageUtilities::getTranslation(QStringLiteral("AskNoMore"), QStringLiteral("不再询问")),
        content);
    check->setStyleSheet(QStringLiteral("QCheckBox:focus { outline: none; }"));
    layout->addWidget(check);
    box.addWidget(content);
    if (QPushButton *button = box.button(QMessageBox::Ok))
        button->setText(confirm);

    box.exec();
    // Only Ok is a yes; Cancel or no clicked button at all counts as no.
    const bool confirmed = box.standardButton(box.clickedButton()) == QMessageBox::Ok;
    if (confirmed && dontAskAgain)
        *dontAskAgain = check->isChecked();
    return confirmed;
}
