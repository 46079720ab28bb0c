#pragma once

// TfsILBuilder: the second stage of compiling. It walks the intermediate
// program (IL, an XML tree: see below) and builds the object program into a
// script: routines are declared first (so calls may precede declarations),
// then variables, constants, arrays and statements are built in order,
// every name is resolved to a symbol item (or kept for late binding when it
// can only be known at run time), and assignments, arguments and
// expressions are type-checked.
//
// The first error stops the building: its message goes to the script's
// ErrorMsg, the position of the element being built ("line:column") to
// ErrorPos, the unit to ErrorUnit. What was built before it stays.
//
// IL vocabulary (every element may carry pos="line:column"):
//   program      statements and declarations; a `types` child lists type aliases
//   var          ident..., type, array (dim: one expr = size, two = bounds), init
//   const        ident, expr
//   procedure    name, parameters (var groups, varparams/varparam), body
//   function     name, type, parameters, body
//   expr         op / number / string / dsgn / set / new / expr in infix order
//   dsgn         node (a name, or "[" for an index), expr (an argument), addr
//   assignstmt   dsgn, modificator?, expr       callstmt  dsgn, modificator?
//   ifstmt       expr, thenstmt, elsestmt       casestmt  expr, caseselector..., else
//   repeatstmt   statements, expr, inverse?     whilestmt expr, statement
//   forstmt      ident, expr, downto?, expr, statement
//   vbforstmt    ident, expr, expr, expr?, statements
//   cppforstmt   init statements, expr, step statement, body
//   trystmt      statements, exceptstmt | finallystmt
//   break, continue, exit, return (expr?), with (dsgn..., statement),
//   delete (dsgn), compoundstmt, uses (unit="name"; a program child)

#include "script/fs_iitems.h"

#include <QHash>
#include <QString>

#include <vector>

class TfsDesignator;
class TfsDesignatorItem;
class TfsExpression;
class TfsScript;
class TfsSetExpression;
class TfsStatement;
class TfsXMLDocument;
class TfsXMLItem;

enum TfsEmitOp { emNone, emCreate, emFree };

class TfsILBuilder
{
public:
    explicit TfsILBuilder(TfsScript *program);

    // Undeclared names raise "Undeclared identifier"; off, they become
    // Variant variables of the target script.
    bool NeedDeclareVars = true;
    QString UnitName;
    QString ErrorPos;
    // Building a late-bound designator at run time: a name that still has no
    // value to look into is an error instead of another deferral.
    bool LateBinding = false;

    // Builds the document into the script; false (with the error in the
    // script) when building failed.
    bool ParseILScript(TfsXMLDocument &il);
    TfsDesignator *DoDesignator(TfsXMLItem *xml, TfsScript *prog, TfsEmitOp emitOp = emNone);
    TfsExpression *DoExpression(TfsXMLItem *xml, TfsScript *prog);

private:
    struct WithEntry
    {
        QString Name;
        TfsVariable *Var;
    };

    void DoProgram(TfsXMLItem *xml, TfsScript *prog);
    void DeclareRoutines(TfsXMLItem *xml, TfsScript *prog);
    void DeclareRoutine(TfsXMLItem *xml, TfsScript *prog);
    void DeclareParams(TfsXMLItem *params, TfsProcVariable *proc);
    void DoStmt(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list);
    void DoChildren(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list, int from = 0, int to = -1);
    void DoVar(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list);
    void DoConst(TfsXMLItem *xml, TfsScript *prog);
    void DoAssign(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list);
    void DoFor(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list, bool basic);
    void DoWith(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list);
    void DoUses(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list);
    TfsSetExpression *DoSet(TfsXMLItem *xml, TfsScript *prog);
    void AddExpressionItems(TfsExpression *e, TfsXMLItem *xml, TfsScript *prog, int depth);
    Variant BuildArray(TfsXMLItem *arrayEl, TfsScript *prog, int &dims);
    TfsVariable *FindLoopVariable(TfsXMLItem *ident, TfsScript *prog);
    void CheckArguments(TfsDesignator *d, TfsScript *prog);
    // A value step (variable or property, no parameters) that "(args)" indexes.
    static bool IsIndexedByParentheses(TfsDesignatorItem *step);
    void CheckTypes(TfsCustomVariable *target, TfsCustomVariable *value);
    // Resolves a type name (aliases, registered types); raises "Unknown type".
    TfsVarType ResolveType(QString &typeName, TfsScript *prog);
    TfsCustomVariable *Helper(const QString &name, TfsScript *prog);
    TfsVariable *NewVariable(const QString &name, TfsVarType typ, const QString &typeName, TfsScript *prog,
                             const Variant &initial);
    void AddStatement(TfsStatement *list, TfsStatement *stmt);
    void SetPos(TfsXMLItem *xml);
    QString SourceText(const QString &from, const QString &to) const;
    [[noreturn]] void Error(const QString &message);

    TfsScript *FProgram;
    TfsXMLItem *FTypes = nullptr;
    std::vector<WithEntry> FWithList;
    int FWithCounter = 0;
    QStringList FUsesList;
    QHash<TfsXMLItem *, TfsProcVariable *> FRoutines;
    int FDepth = 0;
};
