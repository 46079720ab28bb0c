/*
 * Builds rectangles and resolves references between components by plain name, searching the
 * referring owner's components and, for a report, its own owner's.
 */
#include "report/model/frxComponentUtils.h"

TfrxRect frxRect(double ALeft, double ATop, double ARight, double ABottom)
{
    TfrxRect r;
    r.Left = ALeft;
    r.Top = ATop;
    r.Right = ARight;
    r.Bottom = ABottom;
    return r;
}

QString frxGetFullName(const TfrxComponent *Owner, const TfrxComponent *c)
{
    if (!c)
        return QString();
    const TfrxComponent *owner = c->Owner();
    // A report reaches its own owner's components, so those keep their plain name too.
    if (!owner || owner == Owner || (Owner && Owner->IsReportObject() && owner == Owner->Owner()))
        return c->Name();
    return QString();
}

TfrxComponent *frxFindComponent(const TfrxComponent *Owner, const QString &Name)
{
    TfrxComponent *found = nullptr;
    if (Owner && !Name.isEmpty() && !Name.contains(u'.')) {
        found = Owner->FindComponent(Name);
        if (!found && Owner->IsReportObject() && Owner->Owner())
            found = Owner->Owner()->FindComponent(Name);
    }
    // Empty, dotted and unknown names all raise here.
    if (!found)
        throw EClassNotFound(QStringLiteral("Missing ") + Name);
    return found;
}
