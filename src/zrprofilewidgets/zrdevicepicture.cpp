/*
 * Paints a device model's picture, fitted to the widget. setModel stores a pixmap and requests a
 * repaint, and paintEvent draws it into the rectangle that pictureRect derives from the current
 * size, so a resize needs no stored geometry. The pixmap is looked up in a table of image
 * resources first; without a usable image it is drawn cell by cell from the model's grid size.
 */
#include "zrdevicepicture.h"

#include "utilities/utilities.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// Artwork shipped for some models (their own photographs' proportions).
QString devicePictureArtwork(const QString &model)
{
    // Several models share one image. A model without an entry yields an empty string, which
    // pictureOf takes as the sign to draw the pad.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("Corvalinth[K15]"), QStringLiteral(":/images/EquipmentModel/K15.png")},
        {QStringLiteral("Corvalinth[K15V2]"), QStringLiteral(":/images/EquipmentModel/K15.png")},
        {QStringLiteral("QuillRevaOne"), QStringLiteral(":/images/EquipmentModel/K15.png")},
        {QStringLiteral("Q3"), QStringLiteral(":/images/EquipmentModel/K15.png")},
        {QStringLiteral("Corvalinth[K17]"), QStringLiteral(":/images/EquipmentModel/K15.png")},
        {QStringLiteral("Corvalinth[K19]"), QStringLiteral(":/images/EquipmentModel/K19.png")},
        {QStringLiteral("BENO"), QStringLiteral(":/images/EquipmentModel/BENO.png")},
        {QStringLiteral("Corvalinth[K19A]"), QStringLiteral(":/images/EquipmentModel/K19A.png")},
        {QStringLiteral("Corvalinth[J05]"), QStringLiteral(":/images/EquipmentModel/J05.png")},
        {QStringLiteral("Corvalinth[J07]"), QStringLiteral(":/images/EquipmentModel/J07.png")},
    };
    return pictures.value(model);
}

// Which columns of a model's grid hold knobs or narrow side keys instead of keys.
enum class DrawnColumn { Key, Knob, SideKey };

// The kind depends on the column alone, so it holds for each row. With 6 columns, the first model
// tested gets knobs in columns 0 and 5 and keys in 1 to 4.
DrawnColumn drawnColumnKind(const QString &model, int column, int columns)
{
    if (model == QLatin1String("Corvalinth[K15M]") && (column == 0 || column == columns - 1))
        return DrawnColumn::Knob;
    static const QStringList sideKeyModels = {"Corvalinth[K15S]", "DV-B7703A", "VXK310",
                                              "VXK310E",          "VXK310R",   "TR270"};
    if (sideKeyModels.contains(model) && column == columns - 1)
        return DrawnColumn::SideKey;
    return DrawnColumn::Key;
}

} // namespace

ZRDevicePicture::ZRDevicePicture(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(40, 40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZRDevicePicture::setModel(const QString &model)
{
    // An unknown model stores a null pixmap, so the repaint clears the previous picture.
    m_picture = pictureOf(model);
    update();
}

QRect ZRDevicePicture::pictureRect() const
{
    if (m_picture.isNull() || m_picture.width() <= 0 || m_picture.height() <= 0)
        return QRect();
    // Scales up as well as down: a 400 x 200 picture in a 200 x 150 area becomes 200 x 100 and is
    // then centred.
    const QSize shown = m_picture.size().scaled(contentsRect().size(), Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), shown);
    area.moveCenter(contentsRect().center());
    return area;
}

void ZRDevicePicture::paintEvent(QPaintEvent *)
{
    const QRect area = pictureRect();
    if (area.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(area, m_picture);
}

QPixmap ZRDevicePicture::pictureOf(const QString &model)
{
    if (!Utilities::isSoftwareSupportDevice(model))
        return QPixmap();
    const QString artwork = devicePictureArtwork(model);
    if (!artwork.isEmpty()) {
        const QPixmap picture(artwork);
        // A listed image that fails to load falls through to the drawing.
        if (!picture.isNull())
            return picture;
    }
    return drawnPictureOf(model);
}

QPixmap ZRDevicePicture::drawnPictureOf(const QString &model)
{
    if (!Utilities::isSoftwareSupportDevice(model))
        return QPixmap();
    QSize grid = Utilities::getDeviceInfoSize(model);
    const bool knobsOnly = !grid.isValid(); // a pad of knobs without a key grid
    if (knobsOnly)
        grid = QSize(4, 1);

    constexpr int Key = 40;
    constexpr int Gap = 10;
    constexpr int Margin = 16;
    // Gaps lie only between cells, hence one fewer than the columns or rows. A 4 x 3 grid gives 32
    // + 160 + 30 = 222 wide and 32 + 120 + 20 = 172 high.
    const int width = 2 * Margin + grid.width() * Key + (grid.width() - 1) * Gap;
    const int height = 2 * Margin + grid.height() * Key + (grid.height() - 1) * Gap;
    QPixmap picture(width, height);
    // A new pixmap's content is undefined until filled, and the area outside the rounded corners
    // has to stay see-through.
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(84, 84, 90), 2));
    painter.setBrush(QColor(58, 58, 62));
    // Inset by 1 because the 2 pixel pen is centred on the outline and would otherwise be cut off
    // at the edge.
    painter.drawRoundedRect(QRectF(1, 1, width - 2, height - 2), 14, 14);

    painter.setPen(Qt::NoPen);
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            // Cells repeat every 50 pixels: column 2, row 1 starts at x = 116, y = 66.
            const QRect cell(Margin + column * (Key + Gap), Margin + row * (Key + Gap), Key, Key);
            const DrawnColumn kind =
                knobsOnly ? DrawnColumn::Knob : drawnColumnKind(model, column, grid.width());
            if (kind == DrawnColumn::Knob) {
                painter.setBrush(QColor(150, 150, 156));
                // A 34 pixel disc, with a 14 pixel one in its middle.
                painter.drawEllipse(cell.adjusted(3, 3, -3, -3));
                painter.setBrush(QColor(90, 90, 96));
                painter.drawEllipse(cell.adjusted(13, 13, -13, -13));
            } else if (kind == DrawnColumn::SideKey) {
                painter.setBrush(QColor(96, 108, 130));
                // Trimmed more at the sides than at the ends, giving a key 24 wide and 32 high.
                painter.drawRoundedRect(cell.adjusted(8, 4, -8, -4), 5, 5);
            } else {
                painter.setBrush(QColor(18, 18, 20));
                painter.drawRoundedRect(cell, 6, 6);
            }
        }
    }
    return picture;
}
