#pragma once

#include <QPushButton>

class QLabel;

// The header of one icon pack in the icon library: an arrow that shows
// whether the pack is open, the pack's picture and its title.
class ZRIconLibraryCategory : public QPushButton
{
    Q_OBJECT

public:
    explicit ZRIconLibraryCategory(QWidget *parent = nullptr);

    void setIcon(const QPixmap &pixmap);
    void setCategory(const QString &category);
    QString getCategory() const;
    bool isActionsShow() const { return isShow; }
    void updateArrowStyle();
    // The arrow picture shown now (a resource path).
    QString arrowImage() const { return arrowPath; }

public slots:
    void onChlicked(bool open);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *arrowLabel = nullptr;
    QLabel *imageLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QString arrowPath;
    bool isShow = false;
    bool isHovered = false;
};
