/*
 * Builds the interpreter's runtime objects (variables, routines, statements, expressions and
 * designators) from a parsed XML intermediate tree and attaches them to a TfsScript. ParseILScript
 * is the single entry point: DoProgram declares every routine of a level first, then walks the
 * children through DoStmt, which dispatches on the lower-case element name and calls DoExpression,
 * DoDesignator and the declaration builders as each element needs them. The builder shares several
 * pieces of state across these calls: ErrorPos (moved by SetPos and reported on failure), UnitName
 * (the unit being built), FWithList (the stack of with-objects names are resolved against),
 * FRoutines (XML element to declared routine) and FDepth (the recursion counter guarded by
 * DepthGuard). Errors are raised through Error and caught only in ParseILScript, which turns them
 * into the script's error fields.
 */
#include "script/fs_iilbuilder.h"
#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_istatements.h"
#include "script/fs_ixml.h"

#include <new>

namespace {

// Wraps a name in single quotes for error messages, so Count becomes 'Count'.
QString Quoted(const QString &name)
{
    return u'\'' + name + u'\'';
}

// Element names are compared in lower case, so the dispatch below matches tags whatever their case
// in the XML.
QString NameOf(const TfsXMLItem *xml)
{
    return xml->Name().toLower();
}

// Raises "Stack overflow" for hostile nesting, measured on the native stack.
struct DepthGuard
{
    // fsCheckStack runs before the counter rises, so when it raises, FDepth is left unchanged and
    // no destructor runs for the half-made guard.
    explicit DepthGuard(int &depth) : D(depth)
    {
        fsCheckStack();
        ++D;
    }
    ~DepthGuard() { --D; }
    // Refers to the builder's FDepth; each guard holds one level for the length of one recursive
    // build call.
    int &D;
};

} // namespace

// The builder only remembers the script here; all building goes through ParseILScript.
TfsILBuilder::TfsILBuilder(TfsScript *program) : FProgram(program) {}

// Copies the element's "pos" property (a "line:col" text, as SourceText reads it) into ErrorPos;
// an element without one leaves the previous position, so errors point at the nearest element that
// had one.
void TfsILBuilder::SetPos(TfsXMLItem *xml)
{
    if (const QString *p = xml->FindProp(QStringLiteral("pos")))
        ErrorPos = *p;
}

// Every build error leaves through this raise; ParseILScript catches it and reports ErrorPos as it
// stood at that moment.
void TfsILBuilder::Error(const QString &message)
{
    fsRaise(message);
}

// Resets the per-build state, builds the whole tree into FProgram, and turns a raised error or an
// allocation failure into ErrorMsg, ErrorPos and ErrorUnit on the script with a false result; true
// means the build finished and ErrorPos is cleared.
bool TfsILBuilder::ParseILScript(TfsXMLDocument &il)
{
    // FWithList must start empty because DoDesignator searches it for every name; ErrorUnit is
    // cleared so a successful build leaves none behind.
    FWithList.clear();
    FProgram->ErrorUnit.clear();
    UnitName.clear();
    // The optional "types" element under the root is the alias table ResolveType consults; without
    // it FTypes stays null and type names are used as written.
    const int t = il.Root()->Find(QStringLiteral("types"));
    FTypes = t >= 0 ? il.Root()->Items(t) : nullptr;
    try {
        DoProgram(il.Root(), FProgram);
    } catch (const EfrxError &e) {
        FProgram->ErrorMsg = e.Message();
        FProgram->ErrorPos = ErrorPos;
        // DoUses does not restore UnitName when a unit raises, so this still names the unit where
        // the error happened.
        FProgram->ErrorUnit = UnitName;
        return false;
    } catch (const std::bad_alloc &) {
        FProgram->ErrorMsg = QStringLiteral("Out of memory");
        FProgram->ErrorPos = ErrorPos;
        FProgram->ErrorUnit = UnitName;
        return false;
    }
    FProgram->ErrorPos.clear();
    return true;
}

// ---- programs and routines --------------------------------------------------

void TfsILBuilder::DoProgram(TfsXMLItem *xml, TfsScript *prog)
{
    // Routines are declared before any statement is built, so a call may appear earlier in the
    // source than the routine it names.
    DepthGuard guard(FDepth);
    DeclareRoutines(xml, prog);
    // Statements go into prog's own statement list; a routine element met in this walk has its
    // body built into the routine's program by DoStmt.
    for (int i = 0; i < xml->Count(); ++i)
        DoStmt(xml->Items(i), prog, prog->Statement());
}

// Only procedure and function elements are declared; compound statements are searched recursively
// because routines may sit inside them, while other statements are not entered.
void TfsILBuilder::DeclareRoutines(TfsXMLItem *xml, TfsScript *prog)
{
    DepthGuard guard(FDepth);
    for (int i = 0; i < xml->Count(); ++i) {
        TfsXMLItem *c = xml->Items(i);
        const QString n = NameOf(c);
        if (n == u"procedure" || n == u"function")
            DeclareRoutine(c, prog);
        else if (n == u"compoundstmt")
            DeclareRoutines(c, prog);
    }
}

// typeName is in and out: a name that has an entry in the types table with a non-empty "type"
// property is replaced by that property, one level only, and the caller sees the replaced name.
// Example: an entry TMyInt whose type is Integer turns "TMyInt" into "Integer".
TfsVarType TfsILBuilder::ResolveType(QString &typeName, TfsScript *prog)
{
    if (FTypes) {
        const int a = FTypes->Find(typeName);
        if (a >= 0) {
            const QString alias = FTypes->Items(a)->Prop(QStringLiteral("type"));
            if (!alias.isEmpty())
                typeName = alias;
        }
    }
    // A class type is accepted only when a class of that name is registered with the script; other
    // type names are not checked here.
    const TfsVarType typ = prog->StrToVarType(typeName);
    if (typ == fvtClass && !prog->FindClass(typeName))
        Error(QStringLiteral("Unknown type: ") + Quoted(typeName));
    return typ;
}

TfsVariable *TfsILBuilder::NewVariable(const QString &name, TfsVarType typ, const QString &typeName, TfsScript *prog,
                                       const Variant &initial)
{
    // String and Char variables get the string variable class; every other type gets the plain
    // one.
    TfsVariable *v = (typ == fvtString || typ == fvtChar) ? new TfsStringVariable(name, typ, typeName)
                                                          : new TfsVariable(name, typ, typeName);
    v->StaticValue() = initial;
    v->SourcePos = ErrorPos;
    v->SourceUnit = UnitName;
    v->OnGetVarValue = prog->OnGetVarValue;
    prog->Add(name, v);
    // Inside a routine's program (OwnerProc set) the variable is also registered as a slot of that
    // routine, with the same initial value.
    if (prog->OwnerProc)
        prog->OwnerProc->AddSlot(v, initial);
    return v;
}

// Declares one routine in prog with its result variable and parameters; the body is built later,
// when DoStmt reaches the same element and finds it in FRoutines.
void TfsILBuilder::DeclareRoutine(TfsXMLItem *xml, TfsScript *prog)
{
    SetPos(xml);
    const bool isFunction = NameOf(xml) == u"function";
    QString name;
    // The name comes from a "name" child when there is one, otherwise from the text of the first
    // child; an element without children gets an empty name.
    const int nameIdx = xml->Find(QStringLiteral("name"));
    if (nameIdx >= 0)
        name = xml->Items(nameIdx)->Prop(QStringLiteral("text"));
    else if (xml->Count() > 0)
        name = xml->Items(0)->Prop(QStringLiteral("text"));
    if (prog->FindLocal(name))
        Error(QStringLiteral("Identifier redeclared: ") + Quoted(name));
    // Procedures, and functions whose type reads "void" in any letter case, become routines
    // without a result and keep the Variant type.
    QString typeName = QStringLiteral("Variant");
    if (isFunction) {
        const int t = xml->Find(QStringLiteral("type"));
        if (t >= 0)
            typeName = xml->Items(t)->Prop(QStringLiteral("text"));
    }
    const bool isFunc = isFunction && typeName.compare(QLatin1String("void"), Qt::CaseInsensitive) != 0;
    const TfsVarType typ = isFunc ? ResolveType(typeName, prog) : fvtVariant;
    auto *proc = new TfsProcVariable(name, typ, typeName, prog, isFunc);
    proc->SourcePos = ErrorPos;
    proc->SourceUnit = UnitName;
    prog->Add(name, proc);
    // Keyed by the XML element itself, so the later statement walk can find this routine again
    // when it meets that element.
    FRoutines.insert(xml, proc);
    // The result variable lives in the routine's own program under the name Result, which is what
    // a "return" statement assigns to.
    if (isFunc) {
        TfsVariable *result = (typ == fvtString || typ == fvtChar)
                                  ? new TfsStringVariable(QStringLiteral("Result"), typ, typeName)
                                  : new TfsVariable(QStringLiteral("Result"), typ, typeName);
        proc->Program()->Add(result->Name, result);
        proc->SetResultVariable(result);
    }
    const int p = xml->Find(QStringLiteral("parameters"));
    if (p >= 0)
        DeclareParams(xml->Items(p), proc);
}

// Parameters are read group by group: a "varparams" marker makes the next "var" group by
// reference, and a "varparam" marker inside a group does the same for the next name only. Example:
// varparams followed by var(ident a, ident b) makes both a and b by reference.
void TfsILBuilder::DeclareParams(TfsXMLItem *params, TfsProcVariable *proc)
{
    TfsScript *prog = proc->Program();
    bool nextGroupByRef = false;
    for (int g = 0; g < params->Count(); ++g) {
        TfsXMLItem *group = params->Items(g);
        if (NameOf(group) == u"varparams") {
            nextGroupByRef = true;
            continue;
        }
        if (NameOf(group) != u"var")
            continue;
        // The group flag is consumed by the first "var" group after the marker.
        const bool groupByRef = nextGroupByRef;
        nextGroupByRef = false;
        QString typeName = QStringLiteral("Variant");
        const int t = group->Find(QStringLiteral("type"));
        if (t >= 0)
            typeName = group->Items(t)->Prop(QStringLiteral("text"));
        // A type as the very first child marks C style (type before names); in Pascal style the
        // type follows the names.
        const bool cStyle = t == 0;
        bool nextByRef = false;
        for (int i = 0; i < group->Count(); ++i) {
            TfsXMLItem *c = group->Items(i);
            if (NameOf(c) == u"varparam") {
                nextByRef = true;
                continue;
            }
            if (NameOf(c) != u"ident")
                continue;
            SetPos(c);
            const QString name = c->Prop(QStringLiteral("text"));
            if (prog->FindLocal(name))
                Error(QStringLiteral("Identifier redeclared: ") + Quoted(name));
            // ResolveType rewrites its argument, so each name resolves a fresh copy of the group's
            // type name.
            QString tn = typeName;
            const TfsVarType typ = ResolveType(tn, prog);
            // A following init (before the next name in C style) is the default.
            TfsXMLItem *init = nullptr;
            // In Pascal style the search runs past later names, so "a, b: Integer = 5" gives both
            // a and b the default; in C style it stops at the next name, so each name owns only
            // the init written after it.
            for (int j = i + 1; j < group->Count(); ++j) {
                const QString n = NameOf(group->Items(j));
                if (n == u"ident" && cStyle)
                    break;
                if (n == u"init") {
                    init = group->Items(j);
                    break;
                }
            }
            // The default is computed once, at build time, by evaluating the expression; an init
            // element without an expression still marks the parameter as having a default, with
            // the value Null.
            Variant def = Variant::Null();
            if (init && init->Count() > 0) {
                std::unique_ptr<TfsExpression> e(DoExpression(init->Items(0), prog));
                def = e->GetValue();
            }
            auto *param = new TfsParamItem(name, typ, tn, init != nullptr, groupByRef || nextByRef);
            // Cleared right away so a varparam marker affects a single name.
            nextByRef = false;
            param->DefValue = def;
            // Without a default the parameter starts from the initial value of its type.
            const Variant initial = init ? def : fsInitialValue(typ);
            param->StaticValue() = initial;
            param->SourcePos = ErrorPos;
            param->SourceUnit = UnitName;
            // The parameter is registered three ways: in the routine's parameter list (used by
            // CheckArguments), as a name in the routine's program, and as a call slot.
            proc->Add(param);
            prog->Add(name, param);
            proc->AddSlot(param, initial);
        }
    }
}

// ---- statements -------------------------------------------------------------

void TfsILBuilder::AddStatement(TfsStatement *list, TfsStatement *stmt)
{
    // Registers the statement's position as a code line of the current unit as soon as it is
    // listed; most callers list a statement before building its children, so lines are registered
    // parent first.
    list->Add(stmt);
    FProgram->AddCodeLine(UnitName, stmt->SourcePos);
}

void TfsILBuilder::DoChildren(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list, int from, int to)
{
    // A negative bound means up to the last child.
    if (to < 0)
        to = xml->Count();
    for (int i = from; i < to; ++i)
        DoStmt(xml->Items(i), prog, list);
}

void TfsILBuilder::DoStmt(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list)
{
    // Dispatches one element on its lower-case name; element names not handled below produce
    // nothing.
    DepthGuard guard(FDepth);
    const QString n = NameOf(xml);
    SetPos(xml);
    // Saved because building the children moves ErrorPos; every statement made here keeps the
    // position of its own element.
    const QString pos = ErrorPos;
    if (n == u"assignstmt") {
        // "Set x = e" wraps the assignment once more.
        if (xml->Count() == 1 && NameOf(xml->Items(0)) == u"assignstmt")
            xml = xml->Items(0);
        DoAssign(xml, prog, list);
    } else if (n == u"callstmt") {
        // The call statement is listed before its designator is built, so its code line comes
        // before any made by the children.
        auto *s = new TfsCallStmt(prog, pos, UnitName);
        AddStatement(list, s);
        s->Designator = DoDesignator(xml->Items(0), prog);
        const int m = xml->Find(QStringLiteral("modificator"));
        if (m >= 0) {
            // A modificator on a call statement keeps only its first character and requires a
            // writable designator.
            s->Modificator = xml->Items(m)->Prop(QStringLiteral("text")).left(1);
            if (s->Designator->IsReadOnly)
                Error(QStringLiteral("Left side cannot be assigned to"));
        }
    } else if (n == u"ifstmt") {
        auto *s = new TfsIfStmt(prog, pos, UnitName);
        AddStatement(list, s);
        // Only the first expression is the condition; "thenstmt" children go into the if
        // statement's own list and "elsestmt" children into ElseStmt.
        for (int i = 0; i < xml->Count(); ++i) {
            TfsXMLItem *c = xml->Items(i);
            const QString cn = NameOf(c);
            if (cn == u"expr" && !s->Condition)
                s->Condition = DoExpression(c, prog);
            else if (cn == u"thenstmt")
                DoChildren(c, prog, s);
            else if (cn == u"elsestmt")
                DoChildren(c, prog, s->ElseStmt);
        }
    } else if (n == u"casestmt") {
        auto *s = new TfsCaseStmt(prog, pos, UnitName);
        AddStatement(list, s);
        for (int i = 0; i < xml->Count(); ++i) {
            TfsXMLItem *c = xml->Items(i);
            const QString cn = NameOf(c);
            if (cn == u"expr" && !s->Condition) {
                s->Condition = DoExpression(c, prog);
            } else if (cn == u"caseselector" && c->Count() == 2) {
                SetPos(c);
                auto *sel = new TfsCaseSelector(prog, ErrorPos, UnitName);
                s->Add(sel);
                sel->SetExpression = DoSet(c->Items(0), prog);
                DoStmt(c->Items(1), prog, sel);
            } else if (i == xml->Count() - 1 && cn != u"caseselector") {
                DoStmt(c, prog, s->ElseStmt);
            }
        }
    } else if (n == u"repeatstmt") {
        auto *s = new TfsRepeatStmt(prog, pos, UnitName);
        AddStatement(list, s);
        // The condition is the last expression, optionally followed by an "inverse" marker, and
        // everything before it is the body. Example: children s1, s2, expr, inverse set
        // InverseCondition, take the condition from index 2 and build s1 and s2 as the body.
        int cond = xml->Count() - 1;
        if (cond >= 0 && NameOf(xml->Items(cond)) == u"inverse") {
            s->InverseCondition = true;
            --cond;
        }
        while (cond >= 0 && NameOf(xml->Items(cond)) != u"expr")
            --cond;
        if (cond < 0)
            Error(QStringLiteral("Expression expected"));
        DoChildren(xml, prog, s, 0, cond);
        s->Condition = DoExpression(xml->Items(cond), prog);
    } else if (n == u"whilestmt") {
        auto *s = new TfsWhileStmt(prog, pos, UnitName);
        AddStatement(list, s);
        // The first expression is the condition and the children after it are the body; children
        // before it are not built.
        const int cond = xml->Find(QStringLiteral("expr"));
        if (cond < 0)
            Error(QStringLiteral("Expression expected"));
        s->Condition = DoExpression(xml->Items(cond), prog);
        DoChildren(xml, prog, s, cond + 1);
    } else if (n == u"forstmt") {
        DoFor(xml, prog, list, false);
    } else if (n == u"vbforstmt") {
        DoFor(xml, prog, list, true);
    } else if (n == u"cppforstmt") {
        auto *s = new TfsCppForStmt(prog, pos, UnitName);
        AddStatement(list, s);
        // Children before the first expression are the init statements; after it, all but the last
        // are step statements and the last is the body. Example: init, expr, inc, body gives cond
        // 1 and last 3, so inc goes to SecondStmt and body into the loop; with init, expr, inc
        // only, last is 2, inc becomes the step and there is no body.
        const int cond = xml->Find(QStringLiteral("expr"));
        if (cond < 0)
            Error(QStringLiteral("Expression expected"));
        DoChildren(xml, prog, s->FirstStmt, 0, cond);
        s->Expression = DoExpression(xml->Items(cond), prog);
        const int last = xml->Count() - 1;
        if (last > cond + 1) {
            DoChildren(xml, prog, s->SecondStmt, cond + 1, last);
            DoStmt(xml->Items(last), prog, s);
        } else {
            DoChildren(xml, prog, s->SecondStmt, cond + 1);
        }
    } else if (n == u"trystmt") {
        auto *s = new TfsTryStmt(prog, pos, UnitName);
        AddStatement(list, s);
        for (int i = 0; i < xml->Count(); ++i) {
            TfsXMLItem *c = xml->Items(i);
            const QString cn = NameOf(c);
            // Except and finally bodies both go into ExceptStmt; IsExcept alone tells them apart,
            // so a finally block leaves it false. All other children form the protected block.
            if (cn == u"exceptstmt") {
                s->IsExcept = true;
                DoChildren(c, prog, s->ExceptStmt);
            } else if (cn == u"finallystmt") {
                DoChildren(c, prog, s->ExceptStmt);
            } else {
                DoStmt(c, prog, s);
            }
        }
    } else if (n == u"break") {
        AddStatement(list, new TfsBreakStmt(prog, pos, UnitName));
    } else if (n == u"continue") {
        AddStatement(list, new TfsContinueStmt(prog, pos, UnitName));
    } else if (n == u"exit") {
        AddStatement(list, new TfsExitStmt(prog, pos, UnitName));
    } else if (n == u"return") {
        // "return x" becomes an assignment to Result followed by an exit; a bare "return" is only
        // the exit.
        if (xml->Count() > 0) {
            // Result is looked up by name through prog, so returning a value where no Result
            // variable is found raises.
            auto *result = dynamic_cast<TfsVariable *>(prog->Find(QStringLiteral("Result")));
            if (!result)
                Error(QStringLiteral("Undeclared identifier: ") + Quoted(QStringLiteral("Result")));
            auto *s = new TfsAssignmentStmt(prog, pos, UnitName);
            AddStatement(list, s);
            auto *d = new TfsVariableDesignator(prog);
            d->AddItem()->Ref = result;
            d->Finalize();
            s->Designator = d;
            s->Expression = DoExpression(xml->Items(0), prog);
            CheckTypes(d, s->Expression);
            s->Optimize();
        }
        AddStatement(list, new TfsExitStmt(prog, pos, UnitName));
    } else if (n == u"with") {
        DoWith(xml, prog, list);
    } else if (n == u"delete") {
        auto *s = new TfsCallStmt(prog, pos, UnitName);
        AddStatement(list, s);
        // emFree makes the designator end in TObject.Free, so "delete x" runs as a call of x.Free.
        s->Designator = DoDesignator(xml->Items(0), prog, emFree);
    } else if (n == u"compoundstmt" || n == u"thenstmt" || n == u"elsestmt") {
        // These containers add nothing of their own; their children join the current list.
        DoChildren(xml, prog, list);
    } else if (n == u"uses") {
        DoUses(xml, prog, list);
    } else if (n == u"var") {
        DoVar(xml, prog, list);
    } else if (n == u"const") {
        // Constants become read-only variables at build time and add no statement.
        DoConst(xml, prog);
    } else if (n == u"procedure" || n == u"function") {
        // Only routines recorded by DeclareRoutines are built; their body goes into their own
        // program, where their parameters and Result live.
        TfsProcVariable *proc = FRoutines.value(xml);
        if (proc)
            DoProgram(xml, proc->Program());
    }
}

// The designator and expression stay in unique_ptrs until every check has passed, so a raise frees
// them.
void TfsILBuilder::DoAssign(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list)
{
    const QString pos = ErrorPos;
    if (xml->Count() < 2)
        Error(QStringLiteral("Expression expected"));
    std::unique_ptr<TfsDesignator> d(DoDesignator(xml->Items(0), prog));
    // Building the designator moved ErrorPos; this puts it back on the assignment for the checks
    // that follow.
    SetPos(xml);
    if (d->IsReadOnly)
        Error(QStringLiteral("Left side cannot be assigned to"));
    QString mod;
    int e = 1;
    // An explicit operator such as "+=" is the second child; only its first character is kept, and
    // the expression then moves to the third child.
    if (NameOf(xml->Items(1)) == u"modificator") {
        mod = xml->Items(1)->Prop(QStringLiteral("text")).left(1);
        e = 2;
    }
    if (e >= xml->Count())
        Error(QStringLiteral("Expression expected"));
    std::unique_ptr<TfsExpression> expr(DoExpression(xml->Items(e), prog));
    CheckTypes(d.get(), expr.get());
    // Without an explicit operator, Optimize compares the expression with the target and may
    // return an operator, which picks the compound statement the same way; an empty answer leaves
    // a plain assignment.
    if (mod.isEmpty())
        mod = expr->Optimize(d.get()).trimmed();
    TfsAssignmentStmt *s;
    // "&" uses the add statement with StrCat set; any operator text not matched here gives a plain
    // assignment.
    if (mod == u"+" || mod == u"&") {
        auto *plus = new TfsAssignPlusStmt(prog, pos, UnitName);
        plus->StrCat = mod == u"&";
        s = plus;
    } else if (mod == u"-") {
        s = new TfsAssignMinusStmt(prog, pos, UnitName);
    } else if (mod == u"*") {
        s = new TfsAssignMulStmt(prog, pos, UnitName);
    } else if (mod == u"/") {
        s = new TfsAssignDivStmt(prog, pos, UnitName);
    } else {
        s = new TfsAssignmentStmt(prog, pos, UnitName);
    }
    s->Designator = d.release();
    s->Expression = expr.release();
    s->Optimize();
    // Listed only once complete, so its code line comes after any made while building its parts.
    AddStatement(list, s);
}

// A name that is not found is declared as a Variant in FProgram (not in prog) unless
// NeedDeclareVars is set.
TfsVariable *TfsILBuilder::FindLoopVariable(TfsXMLItem *ident, TfsScript *prog)
{
    SetPos(ident);
    const QString name = ident->Prop(QStringLiteral("text"));
    TfsCustomVariable *item = prog->Find(name);
    if (!item) {
        if (NeedDeclareVars)
            Error(QStringLiteral("Undeclared identifier: ") + Quoted(name));
        item = NewVariable(name, fvtVariant, QStringLiteral("Variant"), FProgram, Variant::Null());
    }
    auto *v = dynamic_cast<TfsVariable *>(item);
    // The loop variable must be a writable variable of type Integer, Int64, Float or Variant;
    // items that are not variables, read-only ones and other types are refused.
    if (!v || v->IsReadOnly ||
        (v->Typ != fvtInt && v->Typ != fvtFloat && v->Typ != fvtVariant && v->Typ != fvtInt64))
        Error(QStringLiteral("For loop variable must be numeric variable"));
    return v;
}

// Pascal loops take two expressions (begin, end) and an optional "downto" marker; Basic loops take
// up to three, the third being the step.
void TfsILBuilder::DoFor(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list, bool basic)
{
    const QString pos = ErrorPos;
    const int identIdx = xml->Find(QStringLiteral("ident"));
    if (identIdx < 0)
        Error(QStringLiteral("Identifier expected"));
    TfsVariable *var = FindLoopVariable(xml->Items(identIdx), prog);
    std::vector<int> exprs;
    int bodyFrom = xml->Count();
    bool down = false;
    // Scanning starts after the loop variable; the first child that is neither the marker nor a
    // wanted expression starts the body. Example (basic): ident, expr, expr, expr, stmt gives
    // exprs 1, 2, 3 and bodyFrom 4; Pascal ident, expr, downto, expr, stmt gives exprs 1 and 3,
    // Down, and bodyFrom 4.
    for (int i = identIdx + 1; i < xml->Count(); ++i) {
        const QString cn = NameOf(xml->Items(i));
        if (cn == u"downto") {
            down = true;
        } else if (cn == u"expr" && int(exprs.size()) < (basic ? 3 : 2)) {
            exprs.push_back(i);
        } else {
            bodyFrom = i;
            break;
        }
    }
    if (exprs.size() < 2)
        Error(QStringLiteral("Expression expected"));
    TfsExpression *b = DoExpression(xml->Items(exprs[0]), prog);
    // Owned until moved into the statement, so a failed type check frees both bounds.
    std::unique_ptr<TfsExpression> guardB(b);
    CheckTypes(var, b);
    TfsExpression *e = DoExpression(xml->Items(exprs[1]), prog);
    std::unique_ptr<TfsExpression> guardE(e);
    CheckTypes(var, e);
    TfsStatement *loop;
    if (basic) {
        auto *s = new TfsVbForStmt(prog, pos, UnitName);
        s->Variable = var;
        s->BeginValue = guardB.release();
        s->EndValue = guardE.release();
        AddStatement(list, s);
        // The step is built after the statement is listed; without a third expression the
        // statement's Step is left as it was made.
        if (exprs.size() > 2) {
            s->Step = DoExpression(xml->Items(exprs[2]), prog);
            CheckTypes(var, s->Step);
        }
        loop = s;
    } else {
        auto *s = new TfsForStmt(prog, pos, UnitName);
        s->Variable = var;
        s->BeginValue = guardB.release();
        s->EndValue = guardE.release();
        // Only the Pascal statement carries Down.
        s->Down = down;
        AddStatement(list, s);
        loop = s;
    }
    // Body children are built after the loop statement is listed, into the loop's own list.
    DoChildren(xml, prog, loop, bodyFrom);
}

// Each designator child is evaluated into a new hidden variable and pushed on FWithList, so names
// in the body are resolved against those objects, the last pushed first; the list is cut back to
// its size on entry whether the body builds or raises.
void TfsILBuilder::DoWith(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list)
{
    const std::size_t entered = FWithList.size();
    // Every designator, also when the body is empty and the last child is one.
    for (int i = 0; i < xml->Count(); ++i) {
        TfsXMLItem *c = xml->Items(i);
        if (NameOf(c) != u"dsgn")
            continue;
        SetPos(c);
        const QString pos = ErrorPos;
        std::unique_ptr<TfsDesignator> d(DoDesignator(c, prog));
        if (d->Typ != fvtClass && d->Typ != fvtVariant)
            Error(QStringLiteral("Class type required"));
        // FWithCounter keeps growing across the build, so every with-object gets a distinct name,
        // _WithList_1, _WithList_2 and so on.
        const QString name = QStringLiteral("_WithList_%1").arg(++FWithCounter);
        // The hidden variable takes the designator's type; a Variant one makes DoDesignator bind
        // members at run time.
        TfsVariable *var = NewVariable(name, d->Typ, d->TypeName, prog, Variant::Null());
        auto *s = new TfsWithStmt(prog, pos, UnitName);
        s->Designator = d.release();
        s->Variable = var;
        AddStatement(list, s);
        FWithList.push_back({name, var});
    }
    try {
        // Only the last child can be the body.
        if (xml->Count() > 0 && NameOf(xml->Items(xml->Count() - 1)) != u"dsgn")
            DoStmt(xml->Items(xml->Count() - 1), prog, list);
    } catch (...) {
        // Popped before rethrowing so no enclosing build step sees this with's objects.
        FWithList.resize(entered);
        throw;
    }
    FWithList.resize(entered);
}

// Each unit is built at most once per builder, matched without regard to case; a repeated uses
// adds nothing.
void TfsILBuilder::DoUses(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list)
{
    const QString unit = xml->Prop(QStringLiteral("unit"));
    if (FUsesList.contains(unit, Qt::CaseInsensitive))
        return;
    FUsesList << unit;
    const QString savedUnit = UnitName;
    // While the unit is built, positions and code lines are attributed to it and SourceText
    // returns nothing; the previous name is put back only when the build succeeds.
    UnitName = unit;
    QString text;
    // The host may supply the unit's IL text through OnGetILUnit; it is parsed as a separate
    // document and built into prog.
    if (FProgram->OnGetILUnit)
        FProgram->OnGetILUnit(FProgram, unit, text);
    if (!text.isEmpty()) {
        TfsXMLDocument il;
        il.LoadFromBytes(text.toUtf8());
        DoProgram(il.Root(), prog);
    } else {
        // Without supplied text, the uses element's own children are built: "program" children as
        // programs (routines declared first), anything else as statements in the current list.
        for (int i = 0; i < xml->Count(); ++i) {
            if (NameOf(xml->Items(i)) == u"program")
                DoProgram(xml->Items(i), prog);
            else
                DoStmt(xml->Items(i), prog, list);
        }
    }
    UnitName = savedUnit;
}

// ---- declarations -----------------------------------------------------------

Variant TfsILBuilder::BuildArray(TfsXMLItem *arrayEl, TfsScript *prog, int &dims)
{
    // Each "dim" child gives one dimension, its bounds evaluated now as 32-bit integers: two
    // expressions are low and high, one expression n means 0 to n-1. Example: dims [10] and [1, 5]
    // give {0,9} and {1,5}, and dims becomes 2.
    std::vector<std::pair<int, int>> bounds;
    for (int i = 0; i < arrayEl->Count(); ++i) {
        TfsXMLItem *dim = arrayEl->Items(i);
        if (NameOf(dim) != u"dim")
            continue;
        SetPos(dim);
        std::vector<int> values;
        for (int j = 0; j < dim->Count(); ++j)
            if (NameOf(dim->Items(j)) == u"expr") {
                std::unique_ptr<TfsExpression> e(DoExpression(dim->Items(j), prog));
                values.push_back(e->GetValue().ToInt32());
            }
        // A dim with no expressions or more than two adds no dimension.
        if (values.size() == 2)
            bounds.push_back({values[0], values[1]});
        else if (values.size() == 1)
            bounds.push_back({0, values[0] - 1});
    }
    // An array element without any usable dim becomes a one-element array 0..0.
    if (bounds.empty())
        bounds.push_back({0, 0});
    dims = int(bounds.size());
    return Variant::NewArray(bounds);
}

void TfsILBuilder::DoVar(TfsXMLItem *xml, TfsScript *prog, TfsStatement *list)
{
    // The same C or Pascal style rule as for parameters: a leading type child means each name owns
    // only what follows it up to the next name.
    const int typeIdx = xml->Find(QStringLiteral("type"));
    const bool cStyle = typeIdx == 0;
    QString typeName = typeIdx >= 0 ? xml->Items(typeIdx)->Prop(QStringLiteral("text")) : QStringLiteral("Variant");
    for (int i = 0; i < xml->Count(); ++i) {
        TfsXMLItem *c = xml->Items(i);
        if (NameOf(c) != u"ident")
            continue;
        SetPos(c);
        const QString name = c->Prop(QStringLiteral("text"));
        if (prog->FindLocal(name))
            Error(QStringLiteral("Identifier redeclared: ") + Quoted(name));
        QString tn = typeName;
        const TfsVarType typ = ResolveType(tn, prog);
        TfsXMLItem *arrayEl = nullptr, *init = nullptr;
        // The last array and init seen in range apply; in Pascal style all names of the
        // declaration share them.
        for (int j = i + 1; j < xml->Count(); ++j) {
            const QString n = NameOf(xml->Items(j));
            if (n == u"ident" && cStyle)
                break;
            if (n == u"array")
                arrayEl = xml->Items(j);
            else if (n == u"init")
                init = xml->Items(j);
        }
        SetPos(c);
        TfsVariable *v;
        // Array variables get the Array type while tn keeps the element type; an unnamed array
        // helper with the dimension count and element type is linked through RefItem, which
        // DoDesignator uses for indexing.
        if (arrayEl) {
            int dims = 0;
            const Variant arr = BuildArray(arrayEl, prog, dims);
            // BuildArray moved ErrorPos to the dims; the variable gets the position of its name.
            SetPos(c);
            v = NewVariable(name, fvtArray, tn, prog, arr);
            auto *helper = new TfsArrayHelper(QString(), dims, typ, tn);
            prog->Add(QString(), helper);
            v->RefItem = helper;
        } else {
            v = NewVariable(name, typ, tn, prog, fsInitialValue(typ));
        }
        // An initializer becomes an ordinary assignment statement in the current list, so it runs
        // when execution reaches the declaration.
        if (init && init->Count() > 0) {
            SetPos(init);
            auto *s = new TfsAssignmentStmt(prog, ErrorPos, UnitName);
            AddStatement(list, s);
            auto *d = new TfsVariableDesignator(prog);
            d->AddItem()->Ref = v;
            d->Finalize();
            s->Designator = d;
            s->Expression = DoExpression(init->Items(0), prog);
            CheckTypes(d, s->Expression);
            s->Optimize();
        }
    }
}

// The first child is the name and the second the value expression, evaluated now; the constant
// takes the expression's type.
void TfsILBuilder::DoConst(TfsXMLItem *xml, TfsScript *prog)
{
    if (xml->Count() < 2)
        Error(QStringLiteral("Expression expected"));
    SetPos(xml->Items(0));
    const QString name = xml->Items(0)->Prop(QStringLiteral("text"));
    if (prog->FindLocal(name))
        Error(QStringLiteral("Identifier redeclared: ") + Quoted(name));
    std::unique_ptr<TfsExpression> e(DoExpression(xml->Items(1), prog));
    const Variant value = e->GetValue();
    auto *v = new TfsVariable(name, e->Typ, e->TypeName);
    v->StaticValue() = value;
    v->IsReadOnly = true;
    v->SourcePos = ErrorPos;
    v->SourceUnit = UnitName;
    prog->Add(name, v);
}

// ---- expressions ------------------------------------------------------------

QString TfsILBuilder::SourceText(const QString &from, const QString &to) const
{
    // Text is taken only from the main script's Lines, so expressions inside units get none;
    // positions are "line:col", 1-based, with the end column excluded.
    if (!UnitName.isEmpty() || from.isEmpty() || to.isEmpty())
        return QString();
    const int l1 = from.section(u':', 0, 0).toInt(), c1 = from.section(u':', 1, 1).toInt();
    const int l2 = to.section(u':', 0, 0).toInt(), c2 = to.section(u':', 1, 1).toInt();
    const QStringList &lines = FProgram->Lines;
    // Inverted or out-of-range lines yield an empty text; columns past the end of a line are cut
    // short by mid.
    if (l1 < 1 || l2 < l1 || l2 > lines.size())
        return QString();
    QString text;
    for (int l = l1; l <= l2; ++l) {
        const QString &line = lines[l - 1];
        const int start = l == l1 ? c1 - 1 : 0;
        const int end = l == l2 ? c2 - 1 : int(line.size());
        if (l > l1)
            text.append(QLatin1String("\r\n"));
        text.append(line.mid(start, std::max(0, end - start)));
    }
    return text.trimmed();
}

// Builds a complete expression from one expression element; the caller owns the result.
TfsExpression *TfsILBuilder::DoExpression(TfsXMLItem *xml, TfsScript *prog)
{
    DepthGuard guard(FDepth);
    SetPos(xml);
    auto *e = new TfsExpression(prog);
    std::unique_ptr<TfsExpression> owner(e);
    e->SourcePos = ErrorPos;
    e->Source = SourceText(xml->Prop(QStringLiteral("pos")), xml->Prop(QStringLiteral("pos1")));
    AddExpressionItems(e, xml, prog, 0);
    SetPos(xml);
    // Finalize returns an error position text when the operand types do not fit; it becomes
    // ErrorPos so the raise points into the expression.
    const QString err = e->Finalize();
    if (!err.isEmpty()) {
        ErrorPos = err;
        Error(QStringLiteral("Incompatible types"));
    }
    return owner.release();
}

void TfsILBuilder::AddExpressionItems(TfsExpression *e, TfsXMLItem *xml, TfsScript *prog, int depth)
{
    // Nested expression children are flattened into the same expression between parentheses; depth
    // counts that nesting and is capped at fsMaxExpressionDepth.
    if (depth > fsMaxExpressionDepth)
        Error(QStringLiteral("Stack overflow"));
    const int n = xml->Count();
    for (int i = 0; i < n; ++i) {
        TfsXMLItem *c = xml->Items(i);
        const QString cn = NameOf(c);
        SetPos(c);
        e->SourcePos = ErrorPos;
        if (cn == u"op") {
            const QString text = c->Prop(QStringLiteral("text"));
            // An operator left dangling at the end is skipped.
            if (i == n - 1 && text != u")")
                continue;
            e->AddOperator(text);
        } else if (cn == u"number" || cn == u"string") {
            // Numbers and strings are converted from their source text to constants here.
            e->AddConst(fsParserStringToVariant(c->Prop(QStringLiteral("text"))));
        } else if (cn == u"dsgn") {
            e->AddDesignator(DoDesignator(c, prog));
        } else if (cn == u"set") {
            e->AddSet(DoSet(c, prog));
        } else if (cn == u"new") {
            // "new" takes the class name from its first child and builds it with emCreate, which
            // appends the Create constructor.
            if (c->Count() == 0)
                Error(QStringLiteral("Expression expected"));
            e->AddDesignator(DoDesignator(c->Items(0), prog, emCreate));
        } else if (cn == u"expr") {
            e->AddOperator(QStringLiteral("("));
            AddExpressionItems(e, c, prog, depth + 1);
            e->AddOperator(QStringLiteral(")"));
        }
    }
}

TfsSetExpression *TfsILBuilder::DoSet(TfsXMLItem *xml, TfsScript *prog)
{
    // Each expression child adds an entry, and a child named "range" adds a null entry at its
    // place among them.
    auto set = std::make_unique<TfsSetExpression>();
    for (int i = 0; i < xml->Count(); ++i) {
        TfsXMLItem *c = xml->Items(i);
        if (NameOf(c) == u"expr")
            set->AddEntry(DoExpression(c, prog));
        else if (NameOf(c) == u"range")
            set->AddEntry(nullptr);
    }
    return set.release();
}

void TfsILBuilder::CheckTypes(TfsCustomVariable *target, TfsCustomVariable *value)
{
    // Raises with both full type names when the value cannot go into the target under
    // fsTypesCompatible's rules.
    if (!fsTypesCompatible(FProgram, target->Typ, target->TypeName, value->Typ, value->TypeName, true))
        Error(QStringLiteral("Incompatible types: ") + Quoted(target->FullTypeName()) + QStringLiteral(", ") +
              Quoted(value->FullTypeName()));
}

// ---- designators ------------------------------------------------------------

TfsCustomVariable *TfsILBuilder::Helper(const QString &name, TfsScript *prog)
{
    // Returns the helper of that name visible from prog; otherwise creates one and adds it to
    // FProgram.
    if (TfsCustomVariable *h = prog->Find(name))
        return h;
    // Without the function library the indexing helpers are still needed.
    TfsCustomVariable *h = name == u"__StringHelper"
                               ? static_cast<TfsCustomVariable *>(new TfsStringHelper)
                               : new TfsArrayHelper(name, -1, fvtVariant, QString());
    FProgram->Add(name, h);
    return h;
}

namespace {

// Replaces a finished generic designator by the class for its kind, moving its items over and
// deleting the original; other kinds come back unchanged, so callers must use the returned
// pointer.
TfsDesignator *Specialised(TfsDesignator *d)
{
    TfsDesignator *s = nullptr;
    switch (d->Kind) {
    case dkVariable: s = new TfsVariableDesignator(d->Program); break;
    case dkStringArray: s = new TfsStringDesignator(d->Program); break;
    case dkArray: s = new TfsArrayDesignator(d->Program); break;
    default: return d;
    }
    s->TakeOver(d);
    s->SourcePos = d->SourcePos;
    delete d;
    return s;
}

// The designator's XML with one more name in front (for a with-object of type Variant).
std::unique_ptr<TfsXMLItem> PrefixedCopy(TfsXMLItem *xml, const QString &name)
{
    auto copy = std::make_unique<TfsXMLItem>();
    copy->Assign(xml);
    // The added node carries the hidden with-variable's name and the designator's position, so the
    // name is resolved at run time as a member of the with-object.
    auto *node = new TfsXMLItem(QStringLiteral("node"));
    node->SetProp(QStringLiteral("text"), name);
    node->SetProp(QStringLiteral("pos"), xml->Prop(QStringLiteral("pos")));
    copy->InsertItem(0, node);
    return copy;
}

} // namespace

// Builds the chain of steps a name expression walks: a first name resolved against with-objects
// and scopes, then member, index and argument steps; emCreate and emFree append Create or
// TObject.Free. Late binding returns early with LateBindingXmlSource set, without Finalize,
// argument checks or specialising.
TfsDesignator *TfsILBuilder::DoDesignator(TfsXMLItem *xml, TfsScript *prog, TfsEmitOp emitOp)
{
    DepthGuard guard(FDepth);
    SetPos(xml);
    auto owner = std::make_unique<TfsDesignator>(prog);
    TfsDesignator *d = owner.get();
    d->SourcePos = ErrorPos;
    const int n = xml->Count();
    int i = 0;

    // Address-of: exactly the marker and one name; the value is the name.
    if (n > 0 && NameOf(xml->Items(0)) == u"addr") {
        if (n != 2 || NameOf(xml->Items(1)) != u"node")
            Error(QStringLiteral("Variable required"));
        SetPos(xml->Items(1));
        // An unnamed string variable holding the name is added to prog and becomes the only step.
        auto *v = new TfsStringVariable(QString(), fvtString, QString());
        v->StaticValue() = Variant(xml->Items(1)->Prop(QStringLiteral("text")));
        prog->Add(QString(), v);
        d->AddItem()->Ref = v;
        d->Finalize();
        return Specialised(owner.release());
    }

    // First name: with-objects first, then the scopes.
    bool lateBound = false;
    // Children before the first "node" are skipped; the loop resolves that one name and stops.
    for (; i < n; ++i) {
        TfsXMLItem *c = xml->Items(i);
        if (NameOf(c) != u"node")
            continue;
        SetPos(c);
        const QString name = c->Prop(QStringLiteral("text"));
        bool resolved = false;
        // With-objects are searched from the innermost outward.
        for (auto it = FWithList.rbegin(); it != FWithList.rend() && !resolved; ++it) {
            TfsVariable *w = it->Var;
            if (w->Typ == fvtVariant) {
                // For a Variant with-object a name visible in scope wins and resolves normally;
                // otherwise the whole designator is bound at run time with the with-variable's
                // name in front.
                if (prog->Find(name))
                    break;
                d->LateBindingXmlSource = PrefixedCopy(xml, w->Name);
                d->Typ = fvtVariant;
                lateBound = true;
                resolved = true;
            } else if (TfsClassVariable *cls = prog->FindClass(w->TypeName)) {
                // A class-typed with-object that has the member gives two steps: the hidden
                // with-variable, then the member.
                if (TfsCustomHelper *m = cls->Find(name)) {
                    TfsDesignatorItem *wi = d->AddItem();
                    wi->Ref = w;
                    wi->SourcePos = ErrorPos;
                    TfsDesignatorItem *mi = d->AddItem();
                    mi->Ref = m;
                    mi->SourcePos = ErrorPos;
                    resolved = true;
                }
            }
        }
        if (lateBound)
            return owner.release();
        if (!resolved) {
            TfsCustomVariable *item = prog->Find(name);
            // Undeclared names become Variants in FProgram unless NeedDeclareVars is set, as for
            // loop variables.
            if (!item) {
                if (NeedDeclareVars)
                    Error(QStringLiteral("Undeclared identifier: ") + Quoted(name));
                item = NewVariable(name, fvtVariant, QStringLiteral("Variant"), FProgram, Variant::Null());
            }
            TfsDesignatorItem *step = d->AddItem();
            step->Ref = item;
            step->SourcePos = ErrorPos;
            // For "new" the name must be a class, and its Create member becomes the next step.
            if (emitOp == emCreate) {
                auto *cls = dynamic_cast<TfsClassVariable *>(item);
                if (!cls)
                    Error(QStringLiteral("Class type required"));
                TfsCustomHelper *ctor = cls->Find(QStringLiteral("Create"));
                if (!ctor)
                    Error(QStringLiteral("Undeclared identifier: ") + Quoted(QStringLiteral("Create")));
                TfsDesignatorItem *cs = d->AddItem();
                cs->Ref = ctor;
                cs->SourcePos = ErrorPos;
            }
        }
        // Moves past the first name so the loop below handles the following steps.
        ++i;
        break;
    }
    // Reached when the designator has no "node" child.
    if (d->ItemCount() == 0)
        Error(QStringLiteral("Identifier expected"));

    // The following steps.
    for (; i < n; ++i) {
        TfsXMLItem *c = xml->Items(i);
        const QString cn = NameOf(c);
        SetPos(c);
        // Every following child is attached to or resolved against the last step so far.
        TfsDesignatorItem *prevStep = d->Items(d->ItemCount() - 1);
        TfsCustomVariable *p = prevStep->Ref;
        // An argument list after a plain value (not a routine) indexes it, the
        // way BasicScript writes "L(0)" for the default property or an element.
        const bool parenIndex = cn == u"expr" && IsIndexedByParentheses(prevStep);
        // Any other expression child is an argument of the previous step.
        if (cn == u"expr" && !parenIndex) {
            prevStep->Add(DoExpression(c, prog));
            continue;
        }
        if (cn != u"node" && !parenIndex)
            continue;
        // The parenthesised form is handled as "[" with the expression as its index.
        const QString name = parenIndex ? QStringLiteral("[") : c->Prop(QStringLiteral("text"));
        // The index of that form goes to the step the bracket adds.
        auto addParenIndex = [&] {
            if (parenIndex)
                d->Items(d->ItemCount() - 1)->Add(DoExpression(c, prog));
        };
        auto *method = dynamic_cast<TfsMethodHelper *>(p);
        // An index method takes its index from the expression children that follow, on the same
        // step; the "[" marks them, Flag records it was seen, and any other name in its place
        // raises.
        if (method && method->IndexMethod && !prevStep->Flag) {
            prevStep->Flag = true;
            if (name != u"[")
                Error(QStringLiteral("Index required"));
            continue;
        }
        TfsVarType ptyp = p->Typ;
        QString ptypeName = p->TypeName;
        if (ptyp == fvtConstructor && d->ItemCount() >= 2) {
            // "TStringList.Create.Count": the member of the object just made,
            // whose class is the one named before the constructor.
            if (auto *made = dynamic_cast<TfsClassVariable *>(d->Items(d->ItemCount() - 2)->Ref)) {
                ptyp = fvtClass;
                ptypeName = made->Name;
            }
        }
        if (ptyp == fvtVariant) {
            // For a Variant the build looks at the currently stored value: nothing stored defers
            // the rest to run time (or raises EAccessViolation when LateBinding is set), a string
            // is indexed as a string, an array through the array helper, and an object by its
            // class.
            Variant *st = p->Storage();
            const Variant value = st ? *st : Variant::Null();
            if (value.IsNull() || value.IsEmpty()) {
                if (LateBinding)
                    fsRaise(QStringLiteral("Object reference is nil: cannot use %1").arg(name), "EAccessViolation");
                // The designator keeps the steps already built plus a full copy of the XML for
                // run-time resolution.
                auto copy = std::make_unique<TfsXMLItem>();
                copy->Assign(xml);
                d->LateBindingXmlSource = std::move(copy);
                d->Typ = fvtVariant;
                d->IsReadOnly = false;
                return owner.release();
            }
            if (value.IsString()) {
                ptyp = fvtString;
            } else if (value.IsArray()) {
                if (name != u"[")
                    Error(QStringLiteral("Index required"));
                TfsDesignatorItem *step = d->AddItem();
                step->Ref = Helper(QStringLiteral("__ArrayHelper"), prog);
                step->SourcePos = ErrorPos;
                addParenIndex();
                continue;
            } else {
                const TfsInstance inst = fsVariantToObject(value);
                // A value that is neither string, array nor object is reported as an undeclared
                // name.
                if (!inst)
                    Error(QStringLiteral("Undeclared identifier: ") + Quoted(name));
                ptyp = fvtClass;
                ptypeName = inst.Class->ClassName();
            }
        }
        TfsDesignatorItem *step = nullptr;
        // Strings only allow indexing, through the shared string helper.
        if (ptyp == fvtString || ptyp == fvtChar) {
            if (name != u"[")
                Error(QStringLiteral("Strings doesn't have properties or methods"));
            step = d->AddItem();
            step->Ref = Helper(QStringLiteral("__StringHelper"), prog);
        } else if (ptyp == fvtClass) {
            TfsClassVariable *cls = prog->FindClass(ptypeName);
            if (!cls)
                Error(QStringLiteral("Unknown type: ") + Quoted(ptypeName));
            if (name == u"[") {
                TfsMethodHelper *def = nullptr;
                // The default property is searched up the ancestor chain, and the first class that
                // defines one supplies it; Flag marks the step as already indexed.
                for (TfsClassVariable *k = cls; k && !def; k = k->Ancestor.isEmpty() ? nullptr : prog->FindClass(k->Ancestor))
                    def = k->DefProperty;
                if (!def)
                    Error(QStringLiteral("Class %1 does not have a default property").arg(cls->Name));
                step = d->AddItem();
                step->Ref = def;
                step->Flag = true;
            } else if (TfsCustomHelper *m = cls->Find(name)) {
                step = d->AddItem();
                step->Ref = m;
            } else {
                // A component owned by the object the previous step holds now.
                Variant *st = p->Storage();
                // The component is looked up on the object the previous step holds at build time
                // and fixed into an unnamed read-only variable.
                TfsHostClass::Component owned;
                if (st && st->IsObject()) {
                    const TfsInstance inst = fsVariantToObject(*st);
                    if (inst)
                        owned = inst.Class->FindOwnedComponent(inst.Object, name);
                }
                if (owned.Object) {
                    auto *ref = new TfsVariable(name, fvtClass, owned.Class ? owned.Class->ClassName() : QString());
                    ref->StaticValue() = fsObjectToVariant(owned.Object, owned.Class);
                    ref->IsReadOnly = true;
                    prog->Add(QString(), ref);
                    step = d->AddItem();
                    step->Ref = ref;
                } else if (!prog->Running() && prog->UseClassLateBinding) {
                    // Reduced to its first step, the rest bound at run time.
                    auto copy = std::make_unique<TfsXMLItem>();
                    copy->Assign(xml);
                    // All steps but the first are removed, since the copied XML covers them.
                    while (d->ItemCount() > 1) {
                        TfsDesignatorItem *extra = d->Items(d->ItemCount() - 1);
                        d->Remove(extra);
                        delete extra;
                    }
                    d->LateBindingXmlSource = std::move(copy);
                    d->Typ = fvtVariant;
                    d->IsReadOnly = false;
                    return owner.release();
                } else {
                    Error(QStringLiteral("Undeclared identifier: ") + Quoted(name));
                }
            }
        } else if (ptyp == fvtArray) {
            step = d->AddItem();
            // Declared arrays use the helper DoVar linked through RefItem; other arrays share the
            // generic array helper.
            step->Ref = p->RefItem ? p->RefItem : Helper(QStringLiteral("__ArrayHelper"), prog);
        } else {
            Error(QStringLiteral("Array type required"));
        }
        step->SourcePos = ErrorPos;
        // The position and any parenthesised index go to the step just added.
        addParenIndex();
    }

    // "delete" needs an object at the end of the chain and appends TObject.Free, raising when no
    // TObject class with Free is registered.
    if (emitOp == emFree) {
        TfsCustomVariable *last = d->Items(d->ItemCount() - 1)->Ref;
        if (last->Typ != fvtClass && last->Typ != fvtVariant)
            Error(QStringLiteral("Class type required"));
        TfsClassVariable *obj = prog->FindClass(QStringLiteral("TObject"));
        TfsCustomHelper *freeMember = obj ? obj->Find(QStringLiteral("Free")) : nullptr;
        if (!freeMember)
            Error(QStringLiteral("Undeclared identifier: ") + Quoted(QStringLiteral("Free")));
        d->AddItem()->Ref = freeMember;
    }
    d->Finalize();
    // Arguments are checked and completed only after Finalize.
    CheckArguments(d, prog);
    return Specialised(owner.release());
}

// True when the step has no arguments yet, its item takes no parameters, is not a nested
// designator, has a class or Variant type, and is a variable or property rather than a routine.
// Example: for a TStringList variable L, "L(0)" gives true and is built as the default-property
// index L[0].
bool TfsILBuilder::IsIndexedByParentheses(TfsDesignatorItem *step)
{
    TfsCustomVariable *r = step->Ref;
    if (step->ArgCount() > 0 || r->ParamCount() > 0 || dynamic_cast<TfsDesignator *>(r))
        return false;
    if (r->Typ != fvtClass && r->Typ != fvtVariant)
        return false;
    // Routines keep their argument lists (too many of them is an error).
    return !dynamic_cast<TfsMethodHelper *>(r) && !dynamic_cast<TfsProcVariable *>(r) &&
           (dynamic_cast<TfsVariable *>(r) || dynamic_cast<TfsPropertyHelper *>(r));
}

// For each step the argument count must lie between the required and the total parameter count;
// missing optional arguments are filled with constant expressions of the parameter defaults, and
// the given ones are type-checked. Example: three parameters, one required, two given appends one
// default; none given raises "Not enough actual parameters".
void TfsILBuilder::CheckArguments(TfsDesignator *d, TfsScript *prog)
{
    for (int s = 0; s < d->ItemCount(); ++s) {
        TfsDesignatorItem *step = d->Items(s);
        TfsCustomVariable *r = step->Ref;
        // Nested designator steps are skipped.
        if (dynamic_cast<TfsDesignator *>(r))
            continue;
        // Errors point at the step's own position when it has one.
        if (!step->SourcePos.isEmpty())
            ErrorPos = step->SourcePos;
        const int args = step->ArgCount();
        if (args < r->GetNumberOfRequiredParams())
            Error(QStringLiteral("Not enough actual parameters"));
        if (args > r->ParamCount())
            Error(QStringLiteral("Too many actual parameters"));
        // The defaults are appended after the count checks, and the type check below stops at
        // args, so they are not type-checked.
        for (int j = args; j < r->ParamCount(); ++j) {
            auto *e = new TfsExpression(prog);
            e->AddConst(r->Params(j)->DefValue);
            e->Finalize();
            step->Add(e);
        }
        for (int j = 0; j < args; ++j)
            CheckTypes(r->Params(j), step->Arg(j));
    }
}
