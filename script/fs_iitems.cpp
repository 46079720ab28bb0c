#include "script/fs_iitems.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_istatements.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

// ---- stack guard ------------------------------------------------------------

thread_local constinit char *fsStackLimit = nullptr;

void fsInitStackLimit()
{
    if (fsStackLimit)
        return;
    char probe;
    char *limit = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
            // Keep a reserve for what runs between two checks (an expression
            // tree, a host callback, the error handling itself).
            const size_t reserve = std::max<size_t>(size / 8, 192 * 1024);
            if (size > reserve)
                limit = static_cast<char *>(addr) + reserve;
        }
        pthread_attr_destroy(&attr);
    }
    if (!limit || limit >= &probe)
        limit = &probe - 512 * 1024;
    fsStackLimit = limit;
}

void fsCheckStackSlow()
{
    char probe;
    if (!fsStackLimit)
        fsInitStackLimit();
    if (&probe < fsStackLimit)
        fsRaise(QStringLiteral("Stack overflow"), "EStackOverflow");
}

// ---- types ------------------------------------------------------------------

QString fsFullTypeName(TfsVarType typ, const QString &typeName)
{
    switch (typ) {
    case fvtInt: return QStringLiteral("Integer");
    case fvtBool: return QStringLiteral("Boolean");
    case fvtFloat: return QStringLiteral("Extended");
    case fvtChar: return QStringLiteral("Char");
    case fvtString: return QStringLiteral("String");
    case fvtClass: return typeName;
    case fvtArray: return QStringLiteral("Array");
    case fvtVariant: return QStringLiteral("Variant");
    case fvtEnum: return typeName;
    case fvtConstructor: return QStringLiteral("Variant");
    case fvtInt64: return QStringLiteral("Int64");
    }
    return QString();
}

Variant fsInitialValue(TfsVarType typ)
{
    switch (typ) {
    case fvtBool: return Variant(false);
    case fvtChar:
    case fvtString: return Variant(QString());
    case fvtArray:
    case fvtVariant:
    case fvtEnum:
    case fvtConstructor: return Variant::Null();
    default: return Variant(0);
    }
}

Variant fsConvertForType(const Variant &v, TfsVarType typ)
{
    switch (typ) {
    case fvtInt:
        if (v.IsInt32())
            return v;
        if (v.IsNull())
            fsRaise(QStringLiteral("Could not convert variant of type (Null) into type (Integer)"),
                    "EVariantTypeCastError");
        return v.ToInteger();
    case fvtBool: return v.IsBool() ? v : Variant(v.ToBool());
    case fvtFloat: return v.IsDouble() ? v : Variant(v.ToDouble());
    case fvtString: return v.IsString() ? v : Variant(v.ToString());
    case fvtInt64: return v.Kind() == TfsVariantKind::Int64 ? v : Variant(v.ToInt64());
    default: return v;
    }
}

// ---- item list --------------------------------------------------------------

TfsItemList::~TfsItemList()
{
    TfsItemList::Clear();
}

void TfsItemList::Clear()
{
    std::vector<TfsItemList *> items;
    items.swap(FItems);
    for (TfsItemList *i : items)
        delete i;
}

void TfsItemList::Remove(TfsItemList *item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end())
        FItems.erase(it);
}

// ---- variables --------------------------------------------------------------

TfsCustomVariable::TfsCustomVariable(const QString &name, TfsVarType typ, const QString &typeName)
    : Name(name), UppercaseName(name.toUpper()), Typ(typ), TypeName(typeName), FValue(Variant::Null())
{
}

void TfsCustomVariable::SetValue(const Variant &value)
{
    if (!IsReadOnly)
        FValue = value;
}

Variant TfsCustomVariable::GetValue()
{
    return FValue;
}

const Variant &TfsCustomVariable::Eval(Variant &tmp)
{
    tmp = GetValue();
    return tmp;
}

TfsParamItem *TfsCustomVariable::Params(int i) const
{
    return static_cast<TfsParamItem *>(ItemAt(i));
}

int TfsCustomVariable::GetNumberOfRequiredParams() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Params(i)->IsOptional)
            ++n;
    return n;
}

void TfsVariable::SetValue(const Variant &value)
{
    if (IsReadOnly)
        return;
    Variant v = fsConvertForType(value, Typ);
    *Slot() = std::move(v);
}

Variant TfsVariable::GetValue()
{
    Variant r = *Slot();
    if (OnGetVarValue) {
        Variant answer = OnGetVarValue(Name, Typ, r);
        if (!answer.IsNull())
            return answer;
    }
    return r;
}

const Variant &TfsVariable::Eval(Variant &tmp)
{
    if (!OnGetVarValue)
        return *Slot();
    tmp = GetValue();
    return tmp;
}

void TfsStringVariable::SetValue(const Variant &value)
{
    Variant v = value.IsString() ? value : Variant(value.ToString());
    *Slot() = std::move(v);
}

TfsParamItem::TfsParamItem(const QString &name, TfsVarType typ, const QString &typeName, bool isOptional,
                           bool isVarParam)
    : TfsVariable(name, typ, typeName), IsOptional(isOptional), IsVarParam(isVarParam), DefValue(Variant::Null())
{
}

void TfsParamItem::SetValue(const Variant &value)
{
    TfsVariable::SetValue(Received(value));
}

// ---- procedures -------------------------------------------------------------

TfsProcVariable::TfsProcVariable(const QString &name, TfsVarType typ, const QString &typeName, TfsScript *parent,
                                 bool isFunc)
    : TfsCustomVariable(name, typ, typeName), IsFunc(isFunc), FProgram(new TfsScript(parent))
{
    IsReadOnly = true;
    FProgram->SyntaxType = parent ? parent->SyntaxType : FProgram->SyntaxType;
    FProgram->UseClassLateBinding = parent && parent->UseClassLateBinding;
    FProgram->OwnerProc = this;
    if (parent)
        parent->RegisterProc(this);
    FOwnerScript = parent;
}

TfsProcVariable::~TfsProcVariable()
{
    if (FOwnerScript)
        FOwnerScript->UnregisterProc(this);
    for (int i = 0; i < Count(); ++i)
        FProgram->Remove(Params(i));
    delete FProgram;
}

int TfsProcVariable::AddSlot(TfsVariable *var, const Variant &initial)
{
    const int slot = int(FSlotInit.size());
    FSlotInit.push_back(initial);
    FPlainInit = FPlainInit && initial.Kind() < TfsVariantKind::String;
    FSlotTypes.push_back(var->Typ);
    var->BindToFrame(this, slot);
    return slot;
}

void TfsProcVariable::SetResultVariable(TfsVariable *result)
{
    RefItem = result;
    FResultSlot = AddSlot(result, fsConvertForType(Variant(), result->Typ));
}

Variant TfsProcVariable::GetValue()
{
    const int n = Count();
    std::vector<Variant> args(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        args[std::size_t(i)] = Params(i)->StaticValue();
    return Call(args.data(), n);
}

// Restores what a call changed, also when the body raises: the frame of
// the caller's activation and the main program's running procedure.
struct TfsProcVariable::CallScope
{
    TfsProcVariable *Proc;
    Variant *OldFrame;
    TfsScript *Main;
    TfsScript *OldProgRunning;

    ~CallScope()
    {
        TfsScript *p = Proc->FProgram;
        // Terminated stays set so that an outer activation of a recursive
        // routine stops too; the next entry clears it.
        if (p->Stopping()) [[unlikely]] {
            p->SetExitCalled(false);
            p->SetBreakCalled(false);
            p->SetContinueCalled(false);
        }
        Proc->FFrame = OldFrame;
        if (Main)
            Main->ProgRunning = OldProgRunning;
    }
};

TfsScript *TfsProcVariable::FindMainProgram()
{
    TfsScript *p = FProgram;
    // Usually the declaring script is the main program. A script becomes a
    // main program by running and stays one, so that answer is kept; one
    // further up is asked for again, since the scripts below it may still
    // run on their own.
    if (p->Parent && p->Parent->MainProg) {
        FMain = p->Parent;
        return FMain;
    }
    TfsScript *main = p;
    while (main && !main->MainProg)
        main = main->Parent;
    return main;
}

[[gnu::always_inline]] inline void TfsProcVariable::Run(Variant *frame, Variant &result)
{
    TfsScript *p = FProgram;
    TfsScript *main = MainProgram();
    CallScope scope{this, FFrame, main, main ? main->ProgRunning : nullptr};
    if (main)
        main->ProgRunning = p;
    FFrame = frame;
    // A stray break or continue left by an earlier run must not stop this one.
    p->FState.store(0, std::memory_order_relaxed);
    if (TfsStatement *body = p->Statement()) {
        // The body's statements in order (the list's own Execute without the
        // stack check the call made already).
        const int n = body->Count();
        for (int i = 0; i < n && !p->Stopping(); ++i)
            body->Statement(i)->Execute();
    }
    if (IsFunc && FResultSlot >= 0)
        result = std::move(frame[FResultSlot]);
    else
        result = Variant::Null();
}

namespace {

// An argument a parameter of the type takes as it is.
inline bool ArgumentFits(const Variant &arg, TfsVarType typ)
{
    return (typ == fvtInt && arg.IsInt32()) || typ == fvtVariant || (typ == fvtFloat && arg.IsDouble());
}

// A parameter value as its slot takes it; the common cases without a call.
inline void StoreArgument(Variant &slot, const Variant &arg, TfsVarType typ)
{
    if (ArgumentFits(arg, typ))
        slot = arg;
    else
        slot = fsConvertForType(arg, typ);
}

// The frames of the calls running on this thread: slots taken from blocks
// used as a stack and kept for the calls after, so that once the deepest
// recursion has been reached a call allocates nothing. The top and end of
// the block in use are plain thread-locals (no guard on the quick path);
// the blocks themselves belong to an owner freed with the thread.
struct FrameTop
{
    Variant *Top;
    Variant *End;
};
thread_local constinit FrameTop tFrameTop{nullptr, nullptr};

class FrameBlocks
{
public:
    ~FrameBlocks()
    {
        for (const Block &b : FBlocks)
            ::operator delete(b.Slots);
    }
    // Moves the top to the start of a block after the one in use that has
    // room for `n` slots.
    void Advance(int n)
    {
        std::size_t next = 0;
        for (std::size_t i = 0; i < FBlocks.size(); ++i)
            if (FBlocks[i].Slots + FBlocks[i].Size == tFrameTop.End) {
                next = i + 1;
                break;
            }
        // Blocks after the one in use hold no frame: one too small is replaced.
        if (next < FBlocks.size() && FBlocks[next].Size < n) {
            ::operator delete(FBlocks[next].Slots);
            FBlocks.erase(FBlocks.begin() + std::ptrdiff_t(next));
        }
        if (next >= FBlocks.size() || FBlocks[next].Size < n) {
            const int size = std::max(n, 1024);
            auto *mem = static_cast<Variant *>(::operator new(sizeof(Variant) * std::size_t(size)));
            FBlocks.insert(FBlocks.begin() + std::ptrdiff_t(next), Block{mem, size});
        }
        tFrameTop.Top = FBlocks[next].Slots;
        tFrameTop.End = FBlocks[next].Slots + FBlocks[next].Size;
    }

private:
    struct Block
    {
        Variant *Slots;
        int Size;
    };
    std::vector<Block> FBlocks;
};

[[gnu::noinline]] void AdvanceFrameBlock(int n)
{
    thread_local FrameBlocks blocks;
    blocks.Advance(n);
}

// The frame of one call, its slots filled from the routine's initial
// values: on the native stack when small, else in the thread's frame blocks
// (so no call allocates).
class CallFrame
{
public:
    // `plain`: no initial value is a shared text or array, so the values
    // are copied as bytes.
    CallFrame(const std::vector<Variant> &init, bool plain) : N(int(init.size()))
    {
        if (N <= LocalSlots) {
            P = reinterpret_cast<Variant *>(Local);
        } else {
            Variant *top = tFrameTop.Top;
            if (tFrameTop.End - top < N) [[unlikely]] {
                // The frame goes to another block: the one in use is restored after.
                SavedTop = top;
                SavedEnd = tFrameTop.End;
                AdvanceFrameBlock(N);
                top = tFrameTop.Top;
            }
            P = top;
            tFrameTop.Top = top + N;
        }
        if (plain) {
            for (int k = 0; k < N; ++k)
                std::memcpy(static_cast<void *>(P + k), &init[std::size_t(k)], sizeof(Variant));
            return;
        }
        for (int k = 0; k < N; ++k)
            new (P + k) Variant(init[std::size_t(k)]);
    }
    ~CallFrame()
    {
        for (int k = 0; k < N; ++k)
            P[k].~Variant();
        if (N <= LocalSlots)
            return;
        if (SavedEnd) [[unlikely]] {
            tFrameTop.Top = SavedTop;
            tFrameTop.End = SavedEnd;
        } else {
            tFrameTop.Top = P;
        }
    }
    CallFrame(const CallFrame &) = delete;
    CallFrame &operator=(const CallFrame &) = delete;
    Variant *P;

private:
    static constexpr int LocalSlots = 8;
    int N;
    Variant *SavedTop = nullptr;
    Variant *SavedEnd = nullptr;
    alignas(Variant) unsigned char Local[LocalSlots * sizeof(Variant)];
};

} // namespace

bool TfsProcVariable::TakesArgumentsInFrame(int count)
{
    if (count != Count())
        return false;
    FParamSlots.clear();
    for (int i = 0; i < count; ++i) {
        const TfsParamItem *p = Params(i);
        if (p->IsVarParam || p->FrameProc() != this)
            return false;
        FParamSlots.push_back({p->FrameSlot(), p->Typ});
    }
    return true;
}

const Variant &TfsProcVariable::CallWith(TfsCustomVariable *const *args, int count, Variant &result)
{
    fsCheckStack();
    CallFrame frame(FSlotInit, FPlainInit);
    const ParamSlot *params = FParamSlots.data();
    // All arguments first, then the conversions, as Call has them.
    bool convert = false;
    for (int i = 0; i < count; ++i) {
        Variant &slot = frame.P[params[i].Slot];
        const Variant &v = fsEvalTree(args[i], slot);
        if (&v != &slot)
            slot = v;
        convert = convert || !ArgumentFits(slot, params[i].Typ);
    }
    if (convert)
        for (int i = 0; i < count; ++i) {
            Variant &slot = frame.P[params[i].Slot];
            if (!ArgumentFits(slot, params[i].Typ))
                slot = fsConvertForType(slot, params[i].Typ);
        }
    Run(frame.P, result);
    return result;
}

Variant TfsProcVariable::Call(const Variant *args, int count, std::vector<Variant> *varOut)
{
    fsCheckStack();
    CallFrame frame(FSlotInit, FPlainInit);
    const int params = Count();
    for (int i = 0; i < params; ++i) {
        TfsParamItem *p = Params(i);
        if (p->FrameProc() != this)
            continue;
        Variant &slot = frame.P[p->FrameSlot()];
        if (i < count)
            StoreArgument(slot, p->Received(args[i]), p->Typ);
        else if (p->IsOptional)
            slot = p->DefValue;
        else
            slot = fsConvertForType(p->StaticValue(), p->Typ);
    }
    Variant result;
    Run(frame.P, result);
    if (varOut) {
        varOut->resize(std::size_t(params));
        for (int i = 0; i < params; ++i) {
            TfsParamItem *p = Params(i);
            (*varOut)[std::size_t(i)] = p->FrameProc() == this ? frame.P[p->FrameSlot()] : p->StaticValue();
        }
    }
    return result;
}

// ---- helpers ----------------------------------------------------------------

TfsArrayHelper::TfsArrayHelper(const QString &name, int dims, TfsVarType typ, const QString &typeName)
    : TfsCustomHelper(name, typ, typeName)
{
    const int n = dims < 0 ? 3 : dims;
    for (int i = 0; i < n; ++i)
        Add(new TfsParamItem(QString(), fvtVariant, QString(), dims < 0 && i > 0, false));
}

namespace {

// The index parameters of a helper as integers, as many as the array has
// dimensions (at most the parameters there are).
int IndexesOf(TfsCustomVariable *helper, const Variant &array, int *out)
{
    const int dims = array.ArrayDimCount();
    if (dims > helper->Count() || dims > 3)
        return -1;
    for (int i = 0; i < dims; ++i)
        out[i] = helper->Params(i)->StaticValue().ToInt32();
    return dims;
}

} // namespace

Variant TfsArrayHelper::GetValue()
{
    Variant *st = ParentRef ? ParentRef->Storage() : nullptr;
    const Variant &arr = st ? *st : ParentValue;
    int idx[3];
    const int n = IndexesOf(this, arr, idx);
    if (n < 0)
        return Variant::Null();
    return arr.ArrayGet(idx, n);
}

void TfsArrayHelper::SetValue(const Variant &value)
{
    Variant *st = ParentRef ? ParentRef->Storage() : nullptr;
    if (st) {
        int idx[3];
        const int n = IndexesOf(this, *st, idx);
        if (n >= 0)
            st->ArrayAt(idx, n) = value;
        return;
    }
    // An array that is the value of a property: change a copy and write it back.
    Variant copy = ParentValue;
    int idx[3];
    const int n = IndexesOf(this, copy, idx);
    if (n < 0)
        return;
    copy.ArrayAt(idx, n) = value;
    if (ParentRef)
        ParentRef->SetValue(copy);
}

TfsStringHelper::TfsStringHelper() : TfsCustomHelper(QStringLiteral("__StringHelper"), fvtChar, QString())
{
    Add(new TfsParamItem(QString(), fvtInt, QString(), false, false));
}

namespace {

int CheckedCharIndex(const QString &s, const Variant &index)
{
    const int i = index.ToInt32();
    if (i < 1 || i > s.size())
        fsRaise(QStringLiteral("String index out of bounds"), "ERangeError");
    return i - 1;
}

} // namespace

Variant TfsStringHelper::GetValue()
{
    const QString s = ParentValue.ToString();
    return Variant(QString(s[CheckedCharIndex(s, Params(0)->StaticValue())]));
}

void TfsStringHelper::SetValue(const Variant &value)
{
    QString s = ParentValue.ToString();
    const int i = CheckedCharIndex(s, Params(0)->StaticValue());
    const QString c = value.ToString();
    s[i] = c.isEmpty() ? QChar(0) : c[0];
    if (ParentRef)
        ParentRef->SetValue(Variant(s));
}

// ---- set constructors -------------------------------------------------------

TfsSetExpression::~TfsSetExpression()
{
    for (TfsCustomVariable *e : FEntries)
        delete e;
}

Variant TfsSetExpression::GetValue()
{
    Variant arr = Variant::NewArray(0, int(FEntries.size()) - 1);
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const int idx = int(i);
        arr.ArrayAt(&idx, 1) = FEntries[i] ? FEntries[i]->GetValue() : Variant::Null();
    }
    return arr;
}

bool TfsSetExpression::Check(const Variant &value)
{
    const std::size_t n = FEntries.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!FEntries[i])
            continue;
        Variant t1;
        const Variant &low = FEntries[i]->Eval(t1);
        if (i + 2 < n && !FEntries[i + 1] && FEntries[i + 2]) {
            const TfsCompare c = fsVarCompare(value, low);
            if (c == TfsCompare::Greater || c == TfsCompare::Equal) {
                Variant t2;
                const TfsCompare h = fsVarCompare(value, FEntries[i + 2]->Eval(t2));
                if (h == TfsCompare::Less || h == TfsCompare::Equal)
                    return true;
            }
            i += 2;
            continue;
        }
        if (fsVarEquals(value, low))
            return true;
    }
    return false;
}
