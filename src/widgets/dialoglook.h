#pragma once

#include <QString>

class QWidget;

// The application's dark look for its dialogs and windows that have no look
// of their own (message boxes, file dialogs, the cropper, progress dialogs):
// dark grounds, light text, the accent colour on selections.
class DialogLook
{
public:
    static QString styleSheet();
    // Gives the window that look (its children inherit it).
    static void apply(QWidget *window);
};
