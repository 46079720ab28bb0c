/*
 * Implements the report's script program. The constructor builds a script that holds the
 * registered library, an expression cache over it and the report's evaluator, and the evaluator
 * stays attached to the report until the destructor. The report first clears the program, then
 * fills the script's registry through the Add calls, and then compiles it. Declared methods are
 * routed by name: Get and Set read and write values through the evaluator, IIF and the aggregate
 * names go to its CallMethod with untyped parameters, and every other name goes to DoUserFunction.
 * Values cross between QVariant and the interpreter's Variant through frxToVariant and
 * frxToQVariant.
 */
#include "report/engine/frxReportScript.h"

#include "report/engine/frxReportRTTI.h"
#include "report/engine/frxScriptValues.h"
#include "report/model/frxCustomPreviewPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxEvaluator.h"
#include "script/fs_iclasses.h"
#include "script/fs_istatements.h"

namespace {

// The four ways AddMethod can wire a declared function to the evaluator.
enum class TfrxMethodKind { Get, Set, Macro, User };

TfrxMethodKind methodKind(const QString &Name)
{
    if (Name.compare(QLatin1StringView("Get"), Qt::CaseInsensitive) == 0)
        return TfrxMethodKind::Get;
    if (Name.compare(QLatin1StringView("Set"), Qt::CaseInsensitive) == 0)
        return TfrxMethodKind::Set;
    // Matching is case-insensitive, so "sum" and "Sum" are both Macro; a name such as "MyFunc"
    // falls through to User.
    static const char *const macros[] = {"IIF", "SUM", "AVG", "MIN", "MAX", "COUNT"};
    for (const char *m : macros)
        if (Name.compare(QLatin1StringView(m), Qt::CaseInsensitive) == 0)
            return TfrxMethodKind::Macro;
    return TfrxMethodKind::User;
}

} // namespace

TfrxReportProgram::TfrxReportProgram(TfrxReport *Report)
    : FReport(Report), FScript(std::make_unique<TfsScript>())
{
    FScript->ExtendedCharset = true;
    // The registered library is added before anything else, so the report classes are known to
    // every later lookup in this script.
    FScript->AddRTTI();
    FCache = std::make_unique<TfrxExpressionCache>(FScript.get());
    // Without a report the cache starts with PascalScript.
    FCache->ScriptLanguage = Report ? Report->ScriptLanguage() : QStringLiteral("PascalScript");
    FEvaluator = std::make_unique<TfrxReportEvaluator>(Report, FScript.get(), FCache.get());
    // The evaluator stays registered with the report until the destructor detaches it.
    frxSetEvaluator(FReport, FEvaluator.get());
}

// The evaluator is detached first so the report's views stop reaching it, then engine associations
// are dropped, then each recorded host object is reported destroyed so script handles to it go
// stale.
TfrxReportProgram::~TfrxReportProgram()
{
    frxSetEvaluator(FReport, nullptr);
    frxForgetScriptEngines(FReport);
    for (void *obj : FHostObjects)
        fsObjectDestroyed(obj);
}

TfrxReportProgram *TfrxReportProgram::Of(TfrxReport *Report)
{
    // Null when there is no report or when its script is another implementation of
    // TfrxReportScript.
    return Report ? dynamic_cast<TfrxReportProgram *>(Report->Script()) : nullptr;
}

void TfrxReportProgram::ClearItems(const void *Adder)
{
    // Compiled expressions refer to the items about to go.
    FCache->Clear();
    // The cache's language is read again from the report each time the program is cleared.
    FCache->ScriptLanguage = FReport->ScriptLanguage();
    // Value and Self go with the cleared items, so the evaluator's references are reset until
    // AddVariable supplies new ones.
    FEvaluator->SetScriptVariables(nullptr, nullptr);
    FScript->ClearItems(const_cast<void *>(Adder));
    // Items added from now on are tagged with the same Adder, and this script becomes the main
    // program.
    FScript->AddedBy = const_cast<void *>(Adder);
    FScript->MainProg = true;
}

void TfrxReportProgram::SetParent(TfrxReportScript *Parent)
{
    // A parent that is not a TfrxReportProgram, or null, leaves the script without a parent.
    auto *p = dynamic_cast<TfrxReportProgram *>(Parent);
    FScript->Parent = p ? p->FScript.get() : nullptr;
}

void TfrxReportProgram::AddObject(const QString &Name, TfrxComponent *Obj)
{
    if (!Obj)
        return;
    // The component is watched before registration so its handle goes stale when it is destroyed;
    // its script class is the nearest registered one in its ancestry.
    Obj->WatchDestruction();
    FScript->AddObject(Name, Obj, frxScriptClassOf(Obj, FScript.get()));
}

void TfrxReportProgram::AddHostObject(const QString &Name, void *Obj, const QString &TypeName)
{
    // A report passed as a host object is registered as an ordinary component.
    if (TypeName.compare(QLatin1StringView("TfrxReport"), Qt::CaseInsensitive) == 0) {
        AddObject(Name, static_cast<TfrxReport *>(Obj));
        return;
    }
    // The engine is recorded as working for this report and is still registered below like any
    // other host object.
    if (TypeName.compare(QLatin1StringView("TfrxEngine"), Qt::CaseInsensitive) == 0)
        frxSetScriptEngineReport(static_cast<TfrxReportEngine *>(Obj), FReport);
    // Only a null outline is replaced; if the prepared pages are not TfrxCustomPreviewPages, Obj
    // stays null.
    if (TypeName.compare(QLatin1StringView("TfrxCustomOutline"), Qt::CaseInsensitive) == 0 && !Obj)
        // The outline script calls reach is the one of the prepared pages.
        if (auto *pages = dynamic_cast<TfrxCustomPreviewPages *>(FReport->PreviewPages()))
            Obj = pages->Outline();
    const TfsClassVariable *cv = FScript->FindClass(TypeName);
    // An unknown type name, or one with no class reference, is registered with the plain TObject
    // class.
    FScript->AddObject(Name, Obj, cv && cv->ClassRef ? cv->ClassRef : fsTObjectClass());
    // Each non-null host object is kept once, so the destructor reports it once.
    if (Obj && !FHostObjects.contains(Obj))
        FHostObjects << Obj;
}

void TfrxReportProgram::AddVariable(const QString &Name, const QString &TypeName)
{
    // The variable starts as Null.
    FScript->AddVariable(Name, TypeName, Variant::Null());
    // An ancestor's program may hold the variable; the nearest one is used.
    if (Name.compare(QLatin1StringView("Value"), Qt::CaseInsensitive) == 0 ||
        Name.compare(QLatin1StringView("Self"), Qt::CaseInsensitive) == 0)
        FEvaluator->SetScriptVariables(FScript->Find(QStringLiteral("Value")), FScript->Find(QStringLiteral("Self")));
}

void TfrxReportProgram::AddMethod(const QString &Declaration)
{
    // The signature is parsed with the script's own identifier rule, so the name matches what the
    // script will call.
    const TfsSignature sig = fsParseSignature(Declaration, FScript->ExtendedCharset);
    // Each handler captures this raw pointer; the evaluator is owned by this program.
    TfrxReportEvaluator *e = FEvaluator.get();
    switch (methodKind(sig.Name)) {
    case TfrxMethodKind::Get:
        FScript->AddMethod(Declaration, TfsCallMethodNewEvent([e](TfsInstance, const TfsHostClass *, const QString &,
                                                                    TfsMethodHelper *m) {
                               // For Get("Total"), the first argument is taken as text and looked
                               // up by the evaluator.
                               return e->GetScriptValue(m->GetVParam(0).ToString());
                           }));
        break;
    case TfrxMethodKind::Set:
        FScript->AddMethod(Declaration, TfsCallMethodNewEvent([e](TfsInstance, const TfsHostClass *, const QString &,
                                                                    TfsMethodHelper *m) {
                               e->SetScriptValue(m->GetVParam(0).ToString(), m->GetVParam(1));
                               // Set yields an empty Variant.
                               return Variant();
                           }));
        break;
    case TfrxMethodKind::Macro: {
        TfsMethodHelper *m = FScript->AddMethod(
            Declaration, TfsCallMethodNewEvent([e](TfsInstance, const TfsHostClass *, const QString &name,
                                                   TfsMethodHelper *caller) { return e->CallMethod(name, caller); }));
        // The arguments of a macro function arrive as the texts of their
        // expressions: no parameter type may convert them.
        for (int i = 0; i < m->ParamCount(); ++i)
            m->Params(i)->Typ = fvtVariant;
        break;
    }
    case TfrxMethodKind::User:
        // User functions use the other event form, which hands over all parameters as one Variant.
        FScript->AddMethod(Declaration, TfsCallMethodEvent([e](TfsInstance, const TfsHostClass *, const QString &name,
                                                                Variant &params) {
                               return e->DoUserFunction(name, params);
                           }));
        break;
    }
}

bool TfrxReportProgram::Compile(const QStringList &Lines, const QString &Language)
{
    FScript->Lines = Lines;
    FScript->SyntaxType = Language;
    FCache->ScriptLanguage = Language;
    // The hook, when set, runs after the lines and language are stored and before compiling.
    if (const auto &hook = frxFR2Events().OnPrepareScript)
        hook(FReport);
    // An EfrxError thrown while compiling becomes a false result with its message in ErrorMsg;
    // other exceptions pass through.
    try {
        return FScript->Compile();
    } catch (const EfrxError &e) {
        FScript->ErrorMsg = e.Message();
        return false;
    }
}

bool TfrxReportProgram::HasMainStatements() const
{
    // False when no statement block was compiled as well as when it is empty.
    return FScript->Statement() && FScript->Statement()->Count() > 0;
}

void TfrxReportProgram::Execute()
{
    FScript->Execute();
}

void TfrxReportProgram::CallProcedure(const QString &Name, QList<QVariant> &Args)
{
    // With no arguments, params stays an empty Variant rather than an empty array.
    Variant params;
    if (!Args.isEmpty()) {
        // Three arguments give an array with bounds 0..2.
        params = Variant::NewArray(0, int(Args.size()) - 1);
        for (int i = 0; i < Args.size(); ++i)
            params.ArrayAt(&i, 1) = frxToVariant(Args.at(i), FScript.get());
    }
    // A copy is kept so changed elements can be told apart after the call.
    const Variant before = params;
    FScript->CallFunction1(Name, params, true);
    // Only what the procedure changed goes back, so that the caller's own
    // values (objects among them) keep their form.
    for (int i = 0; i < Args.size() && params.IsArray(); ++i) {
        // The IsArray test stops the loop if the call left no array in params.
        const Variant &now = params.ArrayGet(&i, 1);
        // If argument 1 went in as 5 and came back as 6, Args[1] becomes 6; unchanged arguments
        // keep their original QVariant.
        if (!now.Identical(before.ArrayGet(&i, 1)))
            Args[i] = frxToQVariant(now);
    }
}

void TfrxReportProgram::Terminate()
{
    FScript->Terminate();
}

QVariant TfrxReportProgram::Calc(const QString &Expr, TfrxReportScript *Scope, bool FromScriptMethod)
{
    // A scope that is not a TfrxReportProgram passes a null script to CalcValue.
    auto *scope = dynamic_cast<TfrxReportProgram *>(Scope);
    return frxToQVariant(FEvaluator->CalcValue(Expr, scope ? scope->FScript.get() : nullptr, FromScriptMethod));
}

bool TfrxReportProgram::GetValue(const QString &Name, QVariant &Value)
{
    Variant v;
    // Value is left untouched when the evaluator does not know the name.
    if (!FEvaluator->DoGetValue(Name, v))
        return false;
    Value = frxToQVariant(v);
    return true;
}

void frxRegisterReportScript()
{
    // The destruction watch is installed before any report can create a program.
    frxInstallComponentWatch();
    frxReportServices().CreateScript = [](TfrxReport *Report) -> std::unique_ptr<TfrxReportScript> {
        return std::make_unique<TfrxReportProgram>(Report);
    };
}
