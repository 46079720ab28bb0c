#pragma once

// Small helpers over the component tree: building a rectangle, the name
// under which a referenced component is known to another one, and finding a
// component by such a name.

#include <QString>

#include "common/frxErrors.h"
#include "report/model/frxComponent.h"

// A name that leads to no component ("Missing " + the name).
class EClassNotFound : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

TfrxRect frxRect(double ALeft, double ATop, double ARight, double ABottom);

// The name under which Owner refers to c: empty for none; c's own name when
// c has no owner, when its owner is Owner, or when Owner is a report and c's
// owner is the report's owner. Anything else is out of Owner's reach and
// gives an empty text (this program has no windows, data modules or frames
// whose objects a report could name with a dotted name).
QString frxGetFullName(const TfrxComponent *Owner, const TfrxComponent *c);

// The component a name refers to from Owner: a plain name among Owner's
// owned components and, when Owner is a report, among those of its owner.
// A dotted name (window.component, window.frame.component) would name an
// object of another window; there are none here, so it is not found. A name
// that is not found raises EClassNotFound "Missing " + Name.
TfrxComponent *frxFindComponent(const TfrxComponent *Owner, const QString &Name);
