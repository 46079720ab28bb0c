/*
 * Reads and writes designators, which are chains of steps such as a variable, a member, a call or
 * an index, for the interpreter. Finalize classifies a finished chain. It takes the type from the
 * last step and picks a fast path: a lone script procedure call (FCallFast), a lone host method
 * with plain by-value parameters (FHostCall), or otherwise the general Walk over every step. A
 * late-bound designator keeps its XML until its first read or write; the IL builder then rebuilds
 * it, and TakeOver moves the new steps in. The string and array designators index a variable's
 * storage directly. The cached call plans are reset whenever the steps change.
 */
#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_iilbuilder.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_ixml.h"

// MainProg becomes the nearest script, walking the Parent chain from program itself, whose
// MainProg is set. If there is none, it stays program. program then takes that script's
// UseClassLateBinding setting.
TfsDesignator::TfsDesignator(TfsScript *program)
    : TfsCustomVariable(QString(), fvtVariant, QString()), Program(program), MainProg(program)
{
    for (TfsScript *s = program; s; s = s->Parent)
        if (s->MainProg) {
            MainProg = s;
            break;
        }
    if (program && MainProg)
        program->UseClassLateBinding = MainProg->UseClassLateBinding;
}

TfsDesignator::~TfsDesignator() = default;

// Creates an empty step, appends it through Add and returns it for the caller to fill in.
TfsDesignatorItem *TfsDesignator::AddItem()
{
    auto *item = new TfsDesignatorItem;
    Add(item);
    return item;
}

// Type, type name and read-only flag come from the last step. When the last step is a constructor,
// the designator has type fvtClass, and its type name comes from the step before: that step's
// TypeName, or its Name when TypeName is empty.
void TfsDesignator::Finalize()
{
    const int n = ItemCount();
    // An empty chain keeps every field as it was.
    if (n == 0)
        return;
    TfsCustomVariable *last = Items(n - 1)->Ref;
    Typ = last->Typ;
    TypeName = last->TypeName;
    IsReadOnly = last->IsReadOnly;
    if (Typ == fvtConstructor) {
        Typ = fvtClass;
        if (n >= 2)
            TypeName = Items(n - 2)->Ref->TypeName.isEmpty() ? Items(n - 2)->Ref->Name : Items(n - 2)->Ref->TypeName;
    }
    TfsCustomVariable *first = Items(0)->Ref;
    // These are reset first, so finalizing again after the steps change cannot leave an earlier
    // fast path in place.
    Kind = dkOther;
    FCallFast = false;
    FHostCall = nullptr;
    if (n == 1 && dynamic_cast<TfsVariable *>(first)) {
        Kind = dkVariable;
        RefItem = first;
    } else if (n == 2 && dynamic_cast<TfsStringVariable *>(first) && Items(1)->ArgCount() == 1) {
        Kind = dkStringArray;
        RefItem = first;
        Ref1 = Items(1)->Arg(0);
    } else if (n == 2 && dynamic_cast<TfsVariable *>(first) && first->Typ == fvtArray && first->RefItem &&
               Items(1)->Ref == first->RefItem) {
        Kind = dkArray;
        RefItem = first;
        Ref1 = first->RefItem;
        Ref2 = Items(1)->Ref;
    } else if (n == 1 && dynamic_cast<TfsProcVariable *>(first)) {
        FCallFast = true;
    } else if (auto *host = dynamic_cast<TfsMethodHelper *>(first); host && n == 1) {
        // The call qualifies only when there are no more arguments than parameters and every
        // parameter is neither by-reference nor read-only. For example, 3 arguments to a
        // 2-parameter method go through Walk.
        bool byValue = Items(0)->ArgCount() <= host->Count();
        for (int j = 0; byValue && j < host->Count(); ++j)
            byValue = !host->Params(j)->IsVarParam && !host->Params(j)->IsReadOnly;
        if (byValue && !host->ClassRef && !host->IndexMethod && !host->IsMacro && host->Typ != fvtConstructor)
            FHostCall = host;
    }
    // The cached plans depend on the steps, so they are rebuilt lazily on the next call.
    FCallDirect = CallPlan::Unknown;
    FHostArgs.clear();
}

void TfsDesignator::TakeOver(TfsDesignator *other)
{
    // This designator's own steps are cleared, and then the lists are swapped. other is left
    // holding the emptied list, and the derived state is copied over instead of running Finalize
    // again.
    TfsItemList::Clear();
    FItems.swap(other->FItems);
    Kind = other->Kind;
    Ref1 = other->Ref1;
    Ref2 = other->Ref2;
    RefItem = other->RefItem;
    Typ = other->Typ;
    TypeName = other->TypeName;
    IsReadOnly = other->IsReadOnly;
    FCallFast = other->FCallFast;
    FHostCall = other->FHostCall;
    FCallDirect = CallPlan::Unknown;
    FHostArgs.clear();
}

// Runs only while XML is kept. The steps are rebuilt with late binding on and taken over, and the
// temporary designator is destroyed afterwards. Dropping the XML makes this happen at most once.
void TfsDesignator::ResolveLateBinding()
{
    if (!LateBindingXmlSource)
        return;
    TfsILBuilder builder(Program);
    builder.LateBinding = true;
    std::unique_ptr<TfsDesignator> d(builder.DoDesignator(LateBindingXmlSource.get(), Program, emNone));
    TakeOver(d.get());
    LateBindingXmlSource.reset();
}

namespace {

// Argument values of a step: for a macro function the source text of each
// argument expression, else its value.
void ArgumentValues(TfsDesignatorItem *item, bool macro, Variant *out)
{
    // Arguments are handled left to right. A macro argument that is not an expression gets an
    // empty string.
    const int n = item->ArgCount();
    for (int j = 0; j < n; ++j) {
        TfsCustomVariable *a = item->Arg(j);
        if (macro) {
            auto *e = dynamic_cast<TfsCustomExpression *>(a);
            out[j] = Variant(e ? e->Source : QString());
        } else {
            Variant t;
            out[j] = a->Eval(t);
        }
    }
}

// A small array of argument values on the stack when it fits.
class ArgBuffer
{
public:
    // Up to 8 values live in the aligned local bytes; more are allocated on the heap. Every slot
    // is constructed in place as an empty Variant, and n = 0 constructs nothing.
    explicit ArgBuffer(int n) : N(n)
    {
        Data = n <= 8 ? reinterpret_cast<Variant *>(Local) : static_cast<Variant *>(::operator new(sizeof(Variant) * std::size_t(n)));
        for (int k = 0; k < n; ++k)
            new (Data + k) Variant();
    }
    // Destroys each constructed value, and frees the memory only when it came from the heap (N >
    // 8).
    ~ArgBuffer()
    {
        for (int k = 0; k < N; ++k)
            Data[k].~Variant();
        if (N > 8)
            ::operator delete(Data);
    }
    // Copying is deleted because Data may point into this object's own Local bytes.
    ArgBuffer(const ArgBuffer &) = delete;
    ArgBuffer &operator=(const ArgBuffer &) = delete;
    Variant *Data;

private:
    int N;
    alignas(Variant) unsigned char Local[8 * sizeof(Variant)];
};

// Every argument is evaluated before the call. When none of the first min(n, Count) parameters is
// by-reference, the procedure is called directly with no write-back.
Variant CallProc(TfsProcVariable *proc, TfsDesignatorItem *item)
{
    const int n = item->ArgCount();
    ArgBuffer args(n);
    ArgumentValues(item, false, args.Data);
    bool hasVar = false;
    for (int j = 0; j < n && j < proc->Count(); ++j)
        hasVar = hasVar || proc->Params(j)->IsVarParam;
    if (!hasVar)
        return proc->Call(args.Data, n);
    std::vector<Variant> after;
    Variant result = proc->Call(args.Data, n, &after);
    // By-reference results go back once the call's frame is gone, so a
    // recursive call writes into the caller's own variables.
    for (int j = 0; j < n && j < proc->Count(); ++j)
        if (proc->Params(j)->IsVarParam)
            item->Arg(j)->SetValue(after[std::size_t(j)]);
    return result;
}

} // namespace

// The checks run in this order and the first match wins. HasVarParams is set when any parameter of
// Ref is by-reference, not only those that receive arguments.
void TfsDesignatorItem::Classify()
{
    if (dynamic_cast<TfsDesignator *>(Ref))
        Kind = RefKind::Designator;
    else if (dynamic_cast<TfsProcVariable *>(Ref))
        Kind = RefKind::Proc;
    else if (dynamic_cast<TfsCustomHelper *>(Ref))
        Kind = RefKind::Helper;
    else
        Kind = RefKind::Other;
    HasVarParams = false;
    for (int j = 0; j < Ref->Count(); ++j)
        HasVarParams = HasVarParams || Ref->Params(j)->IsVarParam;
}

// running carries the value of the step before, and prev its reference; a nested designator or a
// procedure call simply replaces running. For other steps, all arguments are evaluated before any
// parameter is set, so an argument that calls the same function does not find half-set parameters.
Variant TfsDesignator::Walk(bool writing, const Variant *value)
{
    fsCheckStack();
    Variant running = Variant::Null();
    TfsCustomVariable *prev = nullptr;
    const int n = ItemCount();
    for (int i = 0; i < n; ++i) {
        TfsDesignatorItem *item = Items(i);
        TfsCustomVariable *r = item->Ref;
        const bool last = i == n - 1;
        // Classification happens on the first walk and stays cached in the item.
        if (item->Kind == TfsDesignatorItem::RefKind::Unknown)
            item->Classify();
        if (item->Kind == TfsDesignatorItem::RefKind::Designator) {
            running = static_cast<TfsDesignator *>(r)->GetValue();
            prev = r;
            continue;
        }
        if (item->Kind == TfsDesignatorItem::RefKind::Proc) {
            running = CallProc(static_cast<TfsProcVariable *>(r), item);
            prev = r;
            continue;
        }
        const int params = r->Count();
        if (params > 0) {
            const int n = std::min(item->ArgCount(), params);
            ArgBuffer args(n);
            ArgumentValues(item, r->IsMacro, args.Data);
            for (int j = 0; j < n; ++j)
                r->Params(j)->SetValue(args.Data[j]);
        }
        // A helper receives the previous step's reference and value as its parent, plus the
        // program that runs it.
        if (item->Kind == TfsDesignatorItem::RefKind::Helper) {
            auto *h = static_cast<TfsCustomHelper *>(r);
            h->ParentRef = prev;
            h->ParentValue = running;
            h->Program = Program;
        }
        prev = r;
        // Only the last step receives the value. The earlier steps are still read so that the last
        // one has its parent.
        if (last && writing) {
            r->SetValue(*value);
        } else {
            // Intermediate steps always produce a result, because the next step needs it. Only the
            // last step follows this designator's NeedResult.
            r->NeedResult = last ? NeedResult : true;
            running = r->GetValue();
        }
        // After each step, the by-reference parameters are copied back into their argument
        // expressions.
        if (item->HasVarParams)
            for (int j = 0; j < params && j < item->ArgCount(); ++j)
                if (r->Params(j)->IsVarParam)
                    item->Arg(j)->SetValue(r->Params(j)->StaticValue());
    }
    // When writing, this is the value of the next-to-last step, or Null for a single step.
    return running;
}

void TfsDesignator::PlanCall()
{
    auto *proc = static_cast<TfsProcVariable *>(Items(0)->Ref);
    TfsDesignatorItem *item = Items(0);
    // Direct when the procedure reports that it can take this many arguments in its frame;
    // otherwise the call goes through CallProc with write-back.
    FCallDirect = proc->TakesArgumentsInFrame(item->ArgCount()) ? CallPlan::Direct : CallPlan::General;
    // What each argument expression evaluates (its tree, without the wrapper).
    FCallArgs.clear();
    for (int j = 0; j < item->ArgCount(); ++j) {
        auto *e = dynamic_cast<TfsExpression *>(item->Arg(j));
        FCallArgs.push_back(e && e->Node() ? e->Node() : item->Arg(j));
    }
    // The procedure is cached alongside the plan so that Call needs no lookup.
    FCallProc = proc;
}

void TfsDesignator::CallGeneral(Variant &result)
{
    // The plan is made once and reused until Finalize or TakeOver resets it.
    if (FCallDirect == CallPlan::Unknown)
        PlanCall();
    if (FCallDirect == CallPlan::Direct)
        FCallProc->CallWith(FCallArgs.data(), int(FCallArgs.size()), result);
    else
        result = CallProc(FCallProc, Items(0));
}

// On the direct path, the returned reference may come from CallWith rather than from result.
inline const Variant &TfsDesignator::Call(Variant &result)
{
    if (FCallDirect == CallPlan::Direct) [[likely]]
        return FCallProc->CallWith(FCallArgs.data(), int(FCallArgs.size()), result);
    CallGeneral(result);
    return result;
}

const Variant &TfsDesignator::CallHost(Variant &result)
{
    // What Walk does for this one step: every argument first, then the
    // parameters in order (a call among the arguments may use the same
    // function), then the callback.
    fsCheckStack();
    TfsMethodHelper *h = FHostCall;
    TfsDesignatorItem *item = Items(0);
    const int n = item->ArgCount();
    ArgBuffer args(n);
    // The cache is rebuilt only when the argument count changes.
    if (FHostArgs.size() != std::size_t(n)) {
        // What each argument expression evaluates (its tree, without the wrapper).
        FHostArgs.clear();
        for (int j = 0; j < n; ++j) {
            auto *e = dynamic_cast<TfsExpression *>(item->Arg(j));
            FHostArgs.push_back(e && e->Node() ? e->Node() : item->Arg(j));
        }
    }
    for (int j = 0; j < n; ++j) {
        const Variant &v = fsEvalTree(FHostArgs[std::size_t(j)], args.Data[j]);
        // fsEvalTree may return a reference to a value held elsewhere, so it is copied only when
        // it is not already in the buffer.
        if (&v != &args.Data[j])
            args.Data[j] = v;
    }
    // Only the first n parameters are set; Finalize guarantees that n is not more than Count.
    for (int j = 0; j < n; ++j) {
        TfsParamItem *p = h->Params(j);
        const Variant &v = args.Data[j];
        const TfsVarType typ = p->Typ;
        // The values a parameter keeps as they are (TfsParamItem::SetValue
        // otherwise converts them).
        if (typ == fvtVariant || (typ == fvtInt && v.IsInt32()) || (typ == fvtString && v.IsString()) ||
            (typ == fvtFloat && v.IsDouble()) || (typ == fvtBool && v.IsBool()))
            p->StaticValue() = std::move(args.Data[j]);
        else
            p->SetValue(v);
    }
    // A host call chosen by Finalize is a lone step, so it has no parent.
    h->ParentRef = nullptr;
    h->ParentValue = Variant::Null();
    h->Program = Program;
    h->NeedResult = NeedResult;
    result = h->GetValue();
    return result;
}

Variant TfsDesignator::GetValue()
{
    // Resolving first matters, because the rebuilt steps decide FHostCall and FCallFast.
    ResolveLateBinding();
    if (FHostCall) {
        Variant result;
        CallHost(result);
        return result;
    }
    if (FCallFast) {
        Variant result;
        Call(result);
        return result;
    }
    return Walk(false, nullptr);
}

const Variant &TfsDesignator::Eval(Variant &tmp)
{
    // The fast paths are skipped while late binding is pending, and GetValue resolves it. The
    // result may be a reference to a value other than tmp.
    if (FCallFast && !LateBindingXmlSource)
        return Call(tmp);
    if (FHostCall && !LateBindingXmlSource)
        return CallHost(tmp);
    tmp = GetValue();
    return tmp;
}

void TfsDesignator::SetValue(const Variant &value)
{
    ResolveLateBinding();
    // The chain is walked with the value delivered to the last step.
    Walk(true, &value);
}

// ---- string designator ------------------------------------------------------

Variant TfsStringDesignator::GetValue()
{
    // The index is 1-based. For s = "abc", i = 2 gives "b", while i = 0 or i = 4 raises
    // ERangeError. The string is read before the index is evaluated.
    const QString s = RefItem->GetValue().ToString();
    const int i = Ref1->GetValue().ToInt32();
    if (i < 1 || i > s.size())
        fsRaise(QStringLiteral("String index out of bounds"), "ERangeError");
    return Variant(QString(s[i - 1]));
}

void TfsStringDesignator::SetValue(const Variant &value)
{
    // The index is evaluated before the storage is read, and the variable's storage is changed in
    // place.
    const int i = Ref1->GetValue().ToInt32();
    Variant *st = RefItem->Storage();
    QString s = st->ToString();
    if (i < 1 || i > s.size())
        fsRaise(QStringLiteral("String index out of bounds"), "ERangeError");
    const QString c = value.ToString();
    // Only the first character of the value is stored; an empty value stores a NUL character, so
    // the length never changes.
    s[i - 1] = c.isEmpty() ? QChar(0) : c[0];
    *st = Variant(std::move(s));
}

bool TfsStringDesignator::IsPure() const
{
    // Pure only when both the string and the index are pure.
    return RefItem->IsPure() && Ref1->IsPure();
}

// ---- array designator -------------------------------------------------------

void TfsArrayDesignator::Prepare()
{
    // A single index caches its expression tree. FArray stays null unless RefItem is a
    // TfsVariable.
    TfsDesignatorItem *item = Items(1);
    if (item->ArgCount() == 1) {
        auto *e = dynamic_cast<TfsExpression *>(item->Arg(0));
        FIndex = e && e->Node() ? e->Node() : item->Arg(0);
    }
    FArray = dynamic_cast<TfsVariable *>(RefItem);
    FPrepared = true;
}

// At most 3 indexes are evaluated, and any extra arguments are ignored. An int32 value is taken as
// it is; any other value is converted.
int TfsArrayDesignator::Indexes(int *out)
{
    if (!FPrepared)
        Prepare();
    if (FIndex) {
        Variant t;
        const Variant &v = fsEvalTree(FIndex, t);
        out[0] = v.IsInt32() ? v.RawInt32() : v.ToInt32();
        return 1;
    }
    TfsDesignatorItem *item = Items(1);
    const int n = std::min(item->ArgCount(), 3);
    for (int j = 0; j < n; ++j) {
        Variant t;
        const Variant &v = item->Arg(j)->Eval(t);
        out[j] = v.IsInt32() ? v.RawInt32() : v.ToInt32();
    }
    return n;
}

const Variant &TfsArrayDesignator::Eval(Variant &tmp)
{
    int idx[3];
    const int n = Indexes(idx);
    const Variant &arr = *RefItem->Storage();
    // With a single index, the direct element lookup is tried first; when it finds nothing, the
    // general path decides.
    if (n == 1)
        if (const Variant *e = arr.ArrayElement1(idx[0]))
            return *e;
    const int dims = arr.ArrayDimCount();
    // Arrays of more than 3 dimensions read as Null. If there are fewer indexes than dimensions,
    // an error is raised; extra indexes are ignored. For example, a[1,2,3] on a 2-D array uses 1
    // and 2.
    if (dims > 3) {
        tmp = Variant::Null();
        return tmp;
    }
    if (dims > n)
        fsRaise(QStringLiteral("Not enough array indexes"), "ERangeError");
    return arr.ArrayGet(idx, dims);
}

void TfsArrayDesignator::SetValue(const Variant &value)
{
    int idx[3];
    const int n = Indexes(idx);
    Variant *st = RefItem->Storage();
    // Copied first, because the value may be an element of this array or the array itself, and the
    // assignment would change it.
    Variant copy = value; // the value may be an element of this very array, or the array
    if (n == 1)
        if (Variant *e = st->ArrayElement1Mut(idx[0])) {
            *e = std::move(copy);
            return;
        }
    const int dims = st->ArrayDimCount();
    // Writes to arrays of more than 3 dimensions are silently skipped; the index rules are the
    // same as for reading.
    if (dims > 3)
        return;
    if (dims > n)
        fsRaise(QStringLiteral("Not enough array indexes"), "ERangeError");
    st->ArrayAt(idx, dims) = std::move(copy);
}

bool TfsArrayDesignator::EvalNum(TfsNum &n)
{
    if (!FPrepared)
        Prepare();
    TfsNum i;
    // Produces a number only for a single integer index within the int32 range, on a TfsVariable
    // array, and only when that element converts to a number. Otherwise it returns false.
    if (!FIndex || !FArray || !FIndex->EvalNum(i) || i.IsFloat || i.I < INT32_MIN || i.I > INT32_MAX)
        return false;
    const Variant *e = FArray->Slot()->ArrayElement1(int(i.I));
    return e && fsNumOf(*e, n);
}

bool TfsArrayDesignator::IsPure() const
{
    // Purity depends only on the index arguments of the indexing step.
    TfsDesignatorItem *item = Items(1);
    for (int j = 0; j < item->ArgCount(); ++j)
        if (!item->Arg(j)->IsPure())
            return false;
    return true;
}
