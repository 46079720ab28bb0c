#pragma once

// libcups, opened on first use instead of linked. Programs that never print
// (frx resave, most tests) then skip loading it and the TLS, Kerberos and
// crypto libraries it needs, with their constructors, at every start.
//
// The system's headers still give the types and prototypes; the table holds
// one pointer per function we call, all of them resolved or none.

#include <QString>

#include <cups/cups.h>
#include <cups/ppd.h>

// Every libcups function frxCupsBackend.cpp calls.
#define FRX_CUPS_FUNCTIONS(X)                                                                                   \
    X(cupsAddOption)                                                                                            \
    X(cupsCancelDestJob)                                                                                        \
    X(cupsCopyDestInfo)                                                                                         \
    X(cupsCreateDestJob)                                                                                        \
    X(cupsFindDestDefault)                                                                                      \
    X(cupsFinishDestDocument)                                                                                   \
    X(cupsFreeDestInfo)                                                                                         \
    X(cupsFreeDests)                                                                                            \
    X(cupsFreeOptions)                                                                                          \
    X(cupsGetDestMediaByIndex)                                                                                  \
    X(cupsGetDestMediaCount)                                                                                    \
    X(cupsGetDestMediaDefault)                                                                                  \
    X(cupsGetDests2)                                                                                            \
    X(cupsGetNamedDest)                                                                                         \
    X(cupsGetOption)                                                                                            \
    X(cupsGetPPD2)                                                                                              \
    X(cupsLastErrorString)                                                                                      \
    X(cupsLocalizeDestMedia)                                                                                    \
    X(cupsMarkOptions)                                                                                          \
    X(cupsStartDestDocument)                                                                                    \
    X(cupsWriteRequestData)                                                                                     \
    X(ippGetResolution)                                                                                         \
    X(ippGetString)                                                                                             \
    X(ppdClose)                                                                                                 \
    X(ppdFindAttr)                                                                                              \
    X(ppdFindChoice)                                                                                            \
    X(ppdFindMarkedChoice)                                                                                      \
    X(ppdFindOption)                                                                                            \
    X(ppdMarkDefaults)                                                                                          \
    X(ppdOpenFile)                                                                                              \
    X(pwgFormatSizeName)                                                                                        \
    X(pwgMediaForPPD)                                                                                           \
    X(pwgMediaForSize)

// The PPD functions are marked deprecated; naming their types is no use of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct TfrxCupsLibrary
{
    // False when the library or one of its functions is missing; Error says
    // why and every pointer is null.
    bool Loaded = false;
    QString Error;

#define FRX_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    FRX_CUPS_FUNCTIONS(FRX_CUPS_POINTER)
#undef FRX_CUPS_POINTER
};

#pragma GCC diagnostic pop

// The name opened when FRX_CUPS_LIBRARY does not give another one.
inline constexpr const char *frxCupsLibraryName = "libcups.so.2";

// The process's table: opened on the first call (from any thread, once),
// from the file named by FRX_CUPS_LIBRARY when set, else libcups.so.2.
const TfrxCupsLibrary &frxCupsLibrary();

// Opens a library and resolves the table from it. The handle stays open when
// every function was found, for as long as the process runs.
TfrxCupsLibrary frxLoadCupsLibrary(const QString &fileName);
