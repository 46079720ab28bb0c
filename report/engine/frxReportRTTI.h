#pragma once

// The report module of the script library: what report scripts and
// bracketed expressions reach of the report's own objects.
//
// It registers the unit and cursor constants, the report's enumerations and
// sets, the report classes with their ancestors, the members that are not
// published properties, the program-wide variables object and a few global
// functions. It sits in the module list after the forms module and before
// the dialogs module (fsAddHostModule), so every script given the library
// (AddRTTI) knows the report classes.
//
// Published properties are not listed here: a report class's script class
// reads them from the class declaration tables (frxClassDecl.h). Each class
// lists the properties its nearest registered ancestor does not have; a
// property is resolved by name on the object's own table when used, so a
// class that redeclares one is served by its own accessors. Sub-objects
// (Font, Frame, Fill ...) are script objects of their own class; their
// handles go stale when the component that owns them is destroyed.
//
// The script API of the engine (NewPage, ShowBand ...) and of the outline is
// reached through TfrxEngineScriptAPI: an engine offers it by deriving from
// it as well as from TfrxReportEngine.

#include <QString>

class TfrxBand;
class TfrxReport;
class TfrxReportEngine;

class TfrxEngineScriptAPI
{
public:
    virtual ~TfrxEngineScriptAPI() = default;
    virtual void NewPage() = 0;
    virtual void NewColumn() = 0;
    virtual void ShowBand(TfrxBand *Band) = 0;
    virtual void StopReport() = 0;
    // The free height left on the page (report units).
    virtual double FreeSpace() = 0;
};

// Tells the module which report an engine works for (anchors and the
// outline live in that report's prepared pages).
void frxSetScriptEngineReport(const TfrxReportEngine *Engine, TfrxReport *Report);
// Forgets every engine of the report (its script program goes).
void frxForgetScriptEngines(TfrxReport *Report);

// Adds the report module to the module list (once).
void frxRegisterReportRTTI();
