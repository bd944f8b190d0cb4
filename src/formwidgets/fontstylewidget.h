#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class FontFamilySelectButton;
class QCheckBox;
class QPushButton;
class ZRSpinBox;

// The pop-up panel in which the user sets how a key's title is drawn:
// shown or not, position, font family, size, bold, italic, underline and
// colour. Each user change is reported by its own signal; loading a key's
// style with initControlState reports nothing.
class FontStyleWidget : public QWidget
{
    Q_OBJECT

public:
    // Title positions, as Qt alignment flags.
    static constexpr int PositionBottom = 68;
    static constexpr int PositionCenter = 132;
    static constexpr int PositionTop = 36;

    explicit FontStyleWidget(QWidget *parent = nullptr);

    void initControlState(Qt::CheckState state, int position, QString family, int size, bool bold,
                          bool italic, bool underline, QColor color);

    // The present state of the controls, for the inspector and for tests.
    Qt::CheckState showTitleState() const;
    int highlightedPosition() const;
    QString family() const;
    int fontSize() const;
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    bool isUnderline() const { return m_underline; }
    QColor color() const { return m_color; }

    // The controls, for tests.
    QCheckBox *showTitleBox() const { return m_noShowTitle; }
    QPushButton *positionButton(int position) const;
    FontFamilySelectButton *familyButton() const { return m_family; }
    ZRSpinBox *sizeBox() const { return m_size; }
    QPushButton *boldButton() const { return m_boldButton; }
    QPushButton *italicButton() const { return m_italicButton; }
    QPushButton *underlineButton() const { return m_underlineButton; }
    QPushButton *colorButton() const { return m_colorButton; }

    // The colour dialog; tests replace it (an invalid colour means cancelled).
    using ColorPicker = std::function<QColor(const QColor &initial, const QString &title)>;
    void setColorPickerForTesting(ColorPicker picker);

signals:
    void sendIsShowTitle(const Qt::CheckState &state);
    void sendFontPosition(int flag);
    void sendFontFamily(const QString &fontFamily);
    void sendFontSize(int fontSize);
    void sendFontBoldState(bool);
    void sendFontItalicState(bool);
    void sendFontUnderLineState(bool);
    void sendFontColor(const QColor &color);

public slots:
    void clickedNoShowTitle(int state);
    void clickedFontPositionButton();
    void changedFontFamily(const QString &fontFamily);
    void changedFontSize(int fontSize);
    void clickedBoldButton();
    void clickedItalicButton();
    void clickedUnderLineButton();
    void changedFontColor();

    void changedBottomCenterStytle();
    void changedCenterStytle();
    void changedTopCenterStytle();
    void changedBoldStytle();
    void changedItalicStyle();
    void changedUnderLineStyle();
    void changedColorStyle();

private:
    void initWidget();
    void highlightPosition(QPushButton *selected);

    QCheckBox *m_noShowTitle = nullptr;
    QPushButton *m_bottom = nullptr;
    QPushButton *m_center = nullptr;
    QPushButton *m_top = nullptr;
    FontFamilySelectButton *m_family = nullptr;
    ZRSpinBox *m_size = nullptr;
    QPushButton *m_boldButton = nullptr;
    QPushButton *m_italicButton = nullptr;
    QPushButton *m_underlineButton = nullptr;
    QPushButton *m_colorButton = nullptr;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    QColor m_color = QColor(255, 255, 255);
    QPushButton *m_highlighted = nullptr;
    bool m_loading = false;
    ColorPicker m_colorPicker;
};
