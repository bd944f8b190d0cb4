#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

// The picture of the current pad in the device and scene panel: the model's
// artwork where the project ships one, else a drawing of the pad made from
// the catalogue (its key grid, and its knobs and side keys), shown whole and
// centred at the largest size that keeps its proportions.
class ZRDevicePicture : public QWidget
{
    Q_OBJECT

public:
    explicit ZRDevicePicture(QWidget *parent = nullptr);

    // Shows the picture of a model identifier; nothing for an unknown one.
    void setModel(const QString &model);
    QPixmap picture() const { return m_picture; }
    // Where the picture is drawn inside the widget (empty without one).
    QRect pictureRect() const;

    // The picture of a model: its artwork, or the drawing. Null for a text
    // outside the catalogue.
    static QPixmap pictureOf(const QString &model);
    // The drawing of a model from the catalogue (keys square, knobs round).
    static QPixmap drawnPictureOf(const QString &model);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
