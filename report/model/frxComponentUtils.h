#pragma once

// Small helpers over the component tree: building a rectangle, the name
// under which a referenced component is known to another one, finding a
// component by such a name, and walking the objects below a component.

#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <type_traits>
#include <utility>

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

// Calls f on every object below `root`, each before its children, in the
// order of the tree, without making a list of all of them (a report holds
// thousands). f must leave the tree as it is. An f that returns bool stops
// the walk by returning false; the walk then returns false too.
template <class F>
bool frxForEachBelow(const TfrxComponent *root, F &&f)
{
    QVarLengthArray<std::pair<const QList<TfrxComponent *> *, qsizetype>, 16> stack;
    stack.append({&root->Objects(), 0});
    while (!stack.isEmpty()) {
        auto &top = stack.last();
        if (top.second == top.first->size()) {
            stack.removeLast();
            continue;
        }
        TfrxComponent *c = top.first->at(top.second++);
        if constexpr (std::is_same_v<std::invoke_result_t<F &, TfrxComponent *>, bool>) {
            if (!f(c))
                return false;
        } else {
            f(c);
        }
        if (!c->Objects().isEmpty())
            stack.append({&c->Objects(), 0});
    }
    return true;
}
