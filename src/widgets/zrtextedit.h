#pragma once

#include <QTextEdit>

// A text field for hexadecimal bytes: only the digits 0-9, a-f and A-F can be
// typed, and typing at the end groups them in pairs separated by blanks
// ("01 0a 0F"). Any other character shows an error box and changes nothing.
// Pasted and dropped text must hold only such digits and blanks.
class ZRTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    enum TextFormatting { Plain = 0, Decimal = 1, Hexadecimal = 2 };
    Q_ENUM(TextFormatting)

    explicit ZRTextEdit(QWidget *parent = nullptr);
    ~ZRTextEdit() override;

    void setTextFormatting(TextFormatting formatting);
    TextFormatting textFormatting() const { return m_textFormatting; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    static bool isHexText(const QString &text);
    void showFormatError();

    TextFormatting m_textFormatting = Hexadecimal;
};
