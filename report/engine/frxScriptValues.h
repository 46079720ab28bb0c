#pragma once

// Values crossing between the report (QVariant: data fields, variables,
// views) and its script (Variant), and report components as script objects.
//
//   QVariant                          Variant
//   invalid, Null (frxNullValue)  <-> Null (Empty becomes invalid)
//   bool, int, qlonglong, double  <-> Bool, Int32, Int64, Double
//   other integers, float         --> Int32/Int64, Double
//   QDateTime, QDate, QTime       <-> Date (TDateTime; Date comes back as QDateTime)
//   QString, QChar, QByteArray    --> String (bytes as UTF-8); String --> QString
//   QVariantList                  <-> one-dimensional array (from index 0)
//   void * (a TfrxComponent)      --> the component as a script object
//   TfrxScriptObject              <-> any script object, by its handle
//   Currency                      --> double
//
// A component becomes a script object of the most specific class the script
// knows for it (its report class name, then its ancestors' names), else of
// the fallback class "TfrxComponent" (frxComponentScriptClass), which has
// no members of its own. Whichever class it gets, the component is watched
// (TfrxComponent::WatchDestruction), so that its handle goes stale when it
// is destroyed: a host class of report components must do the same in its
// Watch.

#include <QMetaType>
#include <QVariant>

#include "script/fs_iobjects.h"

class TfsScript;
class TfrxComponent;

// A script object kept in a QVariant (so that it comes back as the same object).
struct TfrxScriptObject
{
    std::uint64_t Handle = 0;
    bool operator==(const TfrxScriptObject &o) const { return Handle == o.Handle; }
};
Q_DECLARE_METATYPE(TfrxScriptObject)

Variant frxToVariant(const QVariant &Value, const TfsScript *Script = nullptr);
QVariant frxToQVariant(const Variant &Value);

// The fallback script class of report components.
const TfsHostClass *frxComponentScriptClass();
// The class a script uses for the component (see above).
const TfsHostClass *frxScriptClassOf(const TfrxComponent *Component, const TfsScript *Script);
// The component as a script object (Null for none).
Variant frxComponentToVariant(TfrxComponent *Component, const TfsScript *Script);
// The component a script value stands for; null when it is no live
// component (Null, 0, another kind of object). Raises "invalid object" for
// a stale handle, like every use of one.
TfrxComponent *frxVariantToComponent(const Variant &Value);

// Installs the destroyed hook of components (frxSetComponentDestroyedHook)
// that tells the script objects registry.
void frxInstallComponentWatch();
