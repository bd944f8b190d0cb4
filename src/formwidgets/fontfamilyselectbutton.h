#pragma once

#include <QIcon>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QStringList>

class QMenu;

// The font family chooser of the title style editor. It also registers the
// fonts built into the application, once per process, before any window.
class FontFamilySelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit FontFamilySelectButton(QWidget *parent = nullptr);
    ~FontFamilySelectButton() override;

    // Registers the built-in fonts; a second run replaces the first's list.
    static void initExternalFont();
    // The family of the default built-in font, else of the application font.
    static QString getDefaultFontFamilyName();
    static int getDefaultFontID();
    // (font id, family) of every built-in font that registered, in order.
    static QList<QPair<int, QString>> registeredFonts() { return externalFonts; }
    // The files of the built-in fonts in the Resources folder (the build
    // copies them there), in registration order.
    static QStringList builtInFontFiles();
    // The family each built-in file carries, in the same order.
    static QStringList builtInFontFamilies();
    // What a chooser lists when no built-in font registered: the built-in
    // families the system has installed, in their order, then every other
    // family of the system.
    static QStringList systemFontFamilies();

    QStringList familyList() const { return m_families; }
    QMenu *menu() const { return m_menu; }

    // Rebuilds the menu and runs it below the button.
    void refreshMenuBar();

signals:
    void selectFontFamily(const QString &fontFamily);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static QList<QPair<int, QString>> externalFonts;
    static int defaultFontID;

    QStringList m_families;
    QString m_currentFamily;
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
};
