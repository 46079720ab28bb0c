#pragma once

// TfsSysFunctions: the standard library every script receives through
// AddRTTI. It registers the type names, the constants True, False, nil and
// Null, the indexing helpers of texts and Variant arrays, the variables
// ExceptionClassName and ExceptionMessage, about seventy functions and
// procedures (conversion, formatting, dates, strings, mathematics and the
// rest) and the Variant type-code constants (varEmpty ...).
//
// The signature texts are read once per process; registering the library
// into a script only creates its items. A call is dispatched by the number
// its method helper carries, never by comparing names.
//
// Numbers, dates and times follow the process-wide format settings
// (common/frxFormat.h). ShowMessage goes through the program's prompts
// object (platform/frxPrompts.h). CreateOleObject raises: there are no
// automation objects on this system.

#include "script/fs_iclasses.h"

class TfsSysFunctions : public ZevIVORAvirov
{
public:
    explicit TfsSysFunctions(TfsScript *script);

    // Category names given to the registered functions.
    static const QString CatStr, CatDate, CatConv, CatFormat, CatMath, CatOther;
};

// Adds the library to the modules AddRTTI creates (first in the list) and
// registers the standard languages. Idempotent; call it once at start-up.
void fsRegisterScriptLibrary();
