/*
 * Loads the printing library at run time with dlopen and fills a table of function pointers by
 * name, through the function-list macro, keeping the handle only when every name resolves.
 * frxCupsLibrary builds that table once, in a function-local static, and gives every caller the
 * same one; a failed load is kept too, with its message.
 */
#include "platform/frxCupsLibrary.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <dlfcn.h>

namespace {

QString dlText()
{
    // dlerror hands out the last message once and then clears it, so callers clear it before each
    // dlopen or dlsym to read only that call's failure.
    const char *e = dlerror();
    return e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown reason");
}

} // namespace

TfrxCupsLibrary frxLoadCupsLibrary(const QString &fileName)
{
    TfrxCupsLibrary lib;
    const QByteArray path = QFile::encodeName(fileName);
    dlerror();
    void *handle = path.isEmpty() ? nullptr : dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        lib.Error = QStringLiteral("The printing system's library (%1) could not be loaded: %2")
                        .arg(fileName, path.isEmpty() ? QStringLiteral("no file name") : dlText());
        return lib;
    }
    QString missing;
#define FRX_CUPS_RESOLVE(name)                                                                                  \
    if (missing.isEmpty()) {                                                                                    \
        dlerror();                                                                                              \
        lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name));                                  \
        if (!lib.name)                                                                                          \
            missing = QStringLiteral(#name ": ") + dlText();                                                    \
    }
    // The macro skips every name after the first one missing, so the message names exactly one
    // function.
    FRX_CUPS_FUNCTIONS(FRX_CUPS_RESOLVE)
#undef FRX_CUPS_RESOLVE
    if (!missing.isEmpty()) {
        // A fresh table is returned instead of lib, so on failure every pointer is null.
        TfrxCupsLibrary none;
        none.Error = QStringLiteral("The printing system's library (%1) lacks the function %2").arg(fileName, missing);
        dlclose(handle);
        return none;
    }
    lib.Loaded = true;
    return lib;
}

const TfrxCupsLibrary &frxCupsLibrary()
{
    static const TfrxCupsLibrary lib = [] {
        // Not taken from the environment of a program started with raised
        // privileges: it names a library to run.
        const char *name = secure_getenv("FRX_CUPS_LIBRARY");
        return frxLoadCupsLibrary(name && *name ? QFile::decodeName(name) : QString::fromLatin1(frxCupsLibraryName));
    }();
    return lib;
}
