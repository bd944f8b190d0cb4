#pragma once

#include <QPixmap>
#include <QPushButton>

class QLabel;

// One controller tab: an optional icon and a text, with a selected and an
// unselected look.
class ZRControllerButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRControllerButton(QWidget *parent = nullptr);
    ~ZRControllerButton() override;

    void changeStyles(bool selected);
    bool isOnClickStyles() const { return m_onClickStyles; }

    // The icon label is hidden when the picture cannot be read.
    void setDisplayIcon(const QString &path);
    QPixmap displayIcon() const;
    // The text label is hidden for an empty text.
    void setDisplayText(const QString &text);
    QString displayText() const;

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QString m_backgroundColor;
    bool m_onClickStyles = false;
};
