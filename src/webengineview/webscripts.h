#pragma once

// Texts the application hands to web pages: scripts built from strings that
// stay strings whatever they hold, and the file-dialog filters of a page's
// file input.

#include "zrwebview.h"

#include <QString>
#include <QStringList>

// File-dialog name filters for what a page's file input accepts: ".png"-style
// extensions, MIME type names and "type/*" groups. The first filter is always
// "Accepted types (...)" with every accepted glob; an empty list gives none.
CORVALINTH_WEBFRONT_EXPORT QStringList nameFilters(const QStringList &acceptedTypes);

// A text as a JavaScript string literal (JSON string syntax, line separators
// escaped): whatever the text holds, it stays one string in the script.
CORVALINTH_WEBFRONT_EXPORT QString javaScriptStringLiteral(const QString &text);
// "function(arg1,arg2,...)" with every argument a string literal.
CORVALINTH_WEBFRONT_EXPORT QString javaScriptCall(const QString &function,
                                                  const QStringList &arguments);

// The script that hands chosen paths to the page: the JSON array of the paths,
// passed to onFilePickerReturn as one string argument.
CORVALINTH_WEBFRONT_EXPORT QString filePickerReturnScript(const QStringList &paths);
