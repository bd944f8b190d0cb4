#pragma once

#include <QLibrary>
#include <QString>
#include <QtDebug>

// Loads one of the application's modules (libraries opened on first use, so
// that a start never maps what they link) for the whole run: what it makes
// comes from its code, so it is never unloaded. Returns the function it
// exports as entrySymbol; nullptr when it does not load, with the loader's
// reason and what goes without the module (withoutIt) logged.
inline QFunctionPointer loadModuleEntry(const QString &path, const char *entrySymbol,
                                        const QString &moduleName, const QString &withoutIt)
{
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    const QFunctionPointer entry = library->resolve(entrySymbol);
    if (!entry) {
        qCritical().noquote()
            << QStringLiteral("The %1 did not load; %2:").arg(moduleName, withoutIt)
            << library->errorString();
        delete library;
    }
    return entry;
}
