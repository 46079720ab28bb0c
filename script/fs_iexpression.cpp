/*
 * Builds, types and evaluates the tree of one script expression. The parser feeds operands and
 * operators in source order: operands hang below the current node, and each binary operator climbs
 * past parents that bind at least as tightly before taking their place, so priorities and brackets
 * shape the tree as it grows. Finalize removes the placeholder root, checks depth and infers types
 * bottom-up. That pass also caches each operator's operand shapes for the numeric (EvalNum) and
 * Boolean (EvalCond) paths. Those paths return false when they cannot answer, and the Variant Eval
 * path then computes the value.
 */
#include "script/fs_iexpression.h"
#include "script/fs_idesignator.h"
#include "script/fs_iinterpreter.h"

#include <cmath>

// ---- type rules -------------------------------------------------------------

bool fsTypesCompatible(TfsScript *script, TfsVarType target, const QString &targetTypeName, TfsVarType source,
                       const QString &sourceTypeName, bool assignOnly)
{
    // Says whether a value of type source may stand where target is expected. assignOnly forbids
    // only float into an integer: with target fvtInt and source fvtFloat the answer is false for
    // an assignment but true inside an expression, where the operator widens to float.
    switch (target) {
    case fvtInt:
    case fvtInt64:
        if (assignOnly && source == fvtFloat)
            return false;
        return source == fvtInt || source == fvtFloat || source == fvtVariant || source == fvtEnum ||
               source == fvtInt64;
    case fvtFloat: return source == fvtInt || source == fvtFloat || source == fvtVariant || source == fvtInt64;
    case fvtBool: return source == fvtBool || source == fvtVariant;
    case fvtChar:
    case fvtString: return source == fvtChar || source == fvtString || source == fvtVariant;
    // Objects match only when both type names resolve to classes with a class reference and the
    // source inherits from the target; without a script nothing can be looked up, so the answer is
    // false.
    case fvtClass: {
        if (source == fvtVariant)
            return true;
        if (source != fvtClass || !script)
            return false;
        TfsClassVariable *t = script->FindClass(targetTypeName);
        TfsClassVariable *s = script->FindClass(sourceTypeName);
        return t && s && s->ClassRef && t->ClassRef && s->ClassRef->InheritsFrom(t->ClassRef);
    }
    case fvtArray: return source == fvtArray || source == fvtVariant;
    // An enum takes any integer, but another enum only of the same type name, compared without
    // case.
    case fvtEnum:
        if (source == fvtInt || source == fvtVariant || source == fvtInt64)
            return true;
        return source == fvtEnum && targetTypeName.compare(sourceTypeName, Qt::CaseInsensitive) == 0;
    case fvtVariant: return true;
    case fvtConstructor: return false;
    }
    return false;
}

// Turns a literal token from the parser into a value. An empty token gives Null, and a token
// opening with a quote becomes the text between the quotes: "'abc'" gives abc, and a missing
// closing quote is tolerated.
Variant fsParserStringToVariant(const QString &token)
{
    if (token.isEmpty())
        return Variant::Null();
    if (token.startsWith(u'\'')) {
        QString s = token.mid(1);
        if (s.endsWith(u'\''))
            s.chop(1);
        return Variant(s);
    }
    std::int64_t i;
    // A "$" token is read as an unsigned 64-bit hex number and then reinterpreted as signed, so
    // "$FFFFFFFFFFFFFFFF" gives -1 instead of failing.
    const bool hex = token.startsWith(u'$');
    bool ok = false;
    if (hex) {
        const quint64 u = token.mid(1).toULongLong(&ok, 16);
        i = std::int64_t(u);
    } else {
        i = token.toLongLong(&ok, 10);
    }
    // Only a token that is fully a whole number reaches this return; "1.5" or "1e3" fails here and
    // goes on to the float parse.
    if (ok)
        return Variant::Int(i);
    // Not a whole number: a float with "." whatever the locale.
    const double d = token.toDouble(&ok);
    // An infinite result is kept even when the parse reports failure, so a literal too large for a
    // double becomes infinity and raises no error.
    if (ok || std::isinf(d))
        return Variant(d);
    // Anything else raises EConvertError, so the function never returns without a value.
    fsRaise(QStringLiteral("'%1' is not a valid number").arg(token), "EConvertError");
}

// ---- nodes ------------------------------------------------------------------

namespace {

// Frees a tree without recursion (trees can be deep before their depth is checked).
void DestroyTree(TfsExpressionNode *root)
{
    // Uses an explicit stack so freeing a very deep tree cannot exhaust the native stack.
    std::vector<TfsExpressionNode *> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        TfsExpressionNode *n = stack.back();
        stack.pop_back();
        if (n->Left)
            stack.push_back(n->Left);
        if (n->Right)
            stack.push_back(n->Right);
        // The children are detached before the delete so the node's destructor finds nothing to
        // free. Otherwise they would be freed twice, once there and once from this stack.
        n->Left = n->Right = nullptr;
        delete n;
    }
}

// Puts now in whichever child slot of parent held old. parent must not be null; AddOperator
// guarantees this because the root and bracket nodes outrank every binary operator.
void ReplaceChild(TfsExpressionNode *parent, TfsExpressionNode *old, TfsExpressionNode *now)
{
    if (parent->Left == old)
        parent->Left = now;
    else if (parent->Right == old)
        parent->Right = now;
    if (now)
        now->Parent = parent;
}

// Takes every operator whose enum value lies from opGreat to opEq inclusive.
bool IsComparison(TfsOperatorType op)
{
    return op >= opGreat && op <= opEq;
}

} // namespace

// A node is only deleted here with children attached when it is deleted on its own; DestroyTree
// detaches them first, so they are freed exactly once.
TfsExpressionNode::~TfsExpressionNode()
{
    // Children are freed by DestroyTree; a node deleted on its own frees them too.
    if (Left || Right) {
        TfsExpressionNode *l = Left, *r = Right;
        Left = Right = nullptr;
        DestroyTree(l);
        DestroyTree(r);
    }
}

// The first child goes to Left and the second to Right. A third call replaces Right.
void TfsExpressionNode::AddNode(TfsExpressionNode *node)
{
    if (!Left)
        Left = node;
    else
        Right = node;
    node->Parent = this;
}

// The static type follows the constant's kind. Currency counts as float, and any kind not listed,
// Null included, is typed as an integer.
TfsOperandNode::TfsOperandNode(const Variant &value)
{
    FValue = value;
    switch (value.Kind()) {
    case TfsVariantKind::Bool: Typ = fvtBool; break;
    case TfsVariantKind::Double:
    case TfsVariantKind::Currency: Typ = fvtFloat; break;
    case TfsVariantKind::Int64: Typ = fvtInt64; break;
    case TfsVariantKind::String: Typ = fvtString; break;
    default: Typ = fvtInt; break;
    }
}

// When a designator names a plain variable, the node reads the variable it refers to directly, and
// FPlain is set only when that target is a TfsVariable. The node owns the designator and deletes
// it.
TfsDesignatorNode::TfsDesignatorNode(TfsDesignator *designator)
    : TfsOperandNode(Variant::Null()), FDesignator(designator)
{
    FVar = designator->Kind == dkVariable && designator->RefItem ? designator->RefItem : designator;
    FPlain = dynamic_cast<TfsVariable *>(FVar);
    Typ = designator->Typ;
    TypeName = designator->TypeName;
    IsReadOnly = designator->IsReadOnly;
}

TfsDesignatorNode::~TfsDesignatorNode()
{
    delete FDesignator;
}

void TfsDesignatorNode::SetValue(const Variant &value)
{
    FDesignator->SetValue(value);
}

// A set literal has no single element type, so it is typed variant; the node owns the set
// expression.
TfsSetNode::TfsSetNode(TfsSetExpression *set) : TfsOperandNode(Variant::Null()), FSet(set)
{
    Typ = fvtVariant;
}

TfsSetNode::~TfsSetNode()
{
    delete FSet;
}

// A lower number binds tighter: prefix operators 1, multiplicative and other binary operators 2,
// additive and or/xor 3, comparisons with in and is 4. In a + b * c the "*" (2) stays below the
// "+" (3). Bracket and root values (5 to 7) stop AddOperator's climb.
int TfsOperatorNode::Priority() const
{
    switch (Op) {
    case opNone: return 7;
    case opLeftBracket: return 6;
    case opRightBracket: return 5;
    case opGreat:
    case opLess:
    case opLessEq:
    case opGreatEq:
    case opNonEq:
    case opEq:
    case opIn:
    case opIs: return 4;
    case opPlus:
    case opMinus:
    case opOr:
    case opXor: return 3;
    case opNot:
    case opUnMinus: return 1;
    default: return 2;
    }
}

// An operator is pure exactly when every child it has is pure; leaves decide for themselves.
bool TfsOperatorNode::IsPure() const
{
    return (!Left || Left->IsPure()) && (!Right || Right->IsPure());
}

// Classifies a child so evaluation can read it without a virtual call. typeid is used instead of
// dynamic_cast so that designator and set nodes, which derive from TfsOperandNode, are not taken
// as constants. A missing child is Node with a null ref, and so is any operator or set node.
TfsOperandShape TfsOperatorNode::ShapeOf(TfsExpressionNode *node, void *&ref)
{
    ref = nullptr;
    if (!node)
        return TfsOperandShape::Node;
    if (typeid(*node) == typeid(TfsOperandNode)) {
        ref = const_cast<Variant *>(&static_cast<TfsOperandNode *>(node)->Constant());
        return TfsOperandShape::Const;
    }
    if (typeid(*node) == typeid(TfsDesignatorNode)) {
        auto *dn = static_cast<TfsDesignatorNode *>(node);
        if (dn->Plain()) {
            ref = dn->Plain();
            return TfsOperandShape::Var;
        }
        ref = dn->Var();
        // Call is chosen only when the target is exactly a TfsDesignator and the designator is a
        // procedure call; any other designator target is an Item.
        if (typeid(*dn->Var()) == typeid(TfsDesignator) && dn->Designator()->IsProcCall())
            return TfsOperandShape::Call;
        return TfsOperandShape::Item;
    }
    return TfsOperandShape::Node;
}

namespace {

bool IsNumberType(TfsVarType t)
{
    return t == fvtInt || t == fvtInt64 || t == fvtFloat;
}

} // namespace

namespace {

// These values are used as base-4 digits: NumPair is left*4+right, so nsConst/nsConst is 5,
// nsVar/nsConst is 9, and 0 means no numeric path.
enum : std::uint8_t { nsNone, nsConst, nsVar, nsItem };

// The numeric shape of an operand (see TfsOperatorNode::NumPair).
std::uint8_t NumShapeOf(TfsOperandShape shape, void *ref, TfsExpressionNode *node, TfsNum &num,
                        TfsCustomVariable *&item)
{
    item = nullptr;
    switch (shape) {
    // A constant counts as numeric only when fsNumOf can read it as a number, and the number is
    // cached once here. A string constant gives nsNone, which switches off the numeric path for
    // the whole node.
    case TfsOperandShape::Const: return fsNumOf(*static_cast<const Variant *>(ref), num) ? nsConst : nsNone;
    case TfsOperandShape::Var: item = static_cast<TfsVariable *>(ref); return nsVar;
    case TfsOperandShape::Item:
    case TfsOperandShape::Call: item = static_cast<TfsCustomVariable *>(ref); return nsItem;
    // For an inner node the item is the node itself, so its own EvalNum is called recursively when
    // the number is needed.
    case TfsOperandShape::Node: item = node; return node ? nsItem : nsNone;
    }
    return nsNone;
}

// Picks the reading at compile time for each of the nine shape pairs. A variable with an
// OnGetVarValue getter declines, because the number is read straight from its slot and the getter
// would not run.
template <std::uint8_t Shape>
inline const TfsNum *NumAt(const TfsNum &constant, TfsCustomVariable *item, TfsNum &buf)
{
    if constexpr (Shape == nsConst) {
        return &constant;
    } else if constexpr (Shape == nsVar) {
        auto *v = static_cast<TfsVariable *>(item);
        return !v->OnGetVarValue && fsNumOf(*v->Slot(), buf) ? &buf : nullptr;
    } else {
        return item->EvalNum(buf) ? &buf : nullptr;
    }
}

} // namespace

// Dispatches on NumPair and reads the left number first, then the right. If either side declines,
// or then does, the result is false and the caller must fall back to the Variant path.
template <class Then>
bool TfsOperatorNode::WithNumbers(Then &&then) const
{
    TfsNum bx, by;
    const TfsNum *x, *y;
    switch (NumPair) {
#define FS_NUM_CASE(L, R)                                                                                             \
    case L * 4 + R:                                                                                                   \
        x = NumAt<L>(LNum, LNumItem, bx);                                                                             \
        if (!x)                                                                                                       \
            return false;                                                                                             \
        y = NumAt<R>(RNum, RNumItem, by);                                                                             \
        return y && then(*x, *y);
        FS_NUM_CASE(nsConst, nsConst)
        FS_NUM_CASE(nsConst, nsVar)
        FS_NUM_CASE(nsConst, nsItem)
        FS_NUM_CASE(nsVar, nsConst)
        FS_NUM_CASE(nsVar, nsVar)
        FS_NUM_CASE(nsVar, nsItem)
        FS_NUM_CASE(nsItem, nsConst)
        FS_NUM_CASE(nsItem, nsVar)
        FS_NUM_CASE(nsItem, nsItem)
#undef FS_NUM_CASE
    default: return false;
    }
}

// Must run after this node's type is final and after its children were prepared, since it reads
// Typ and the children's TryNum. InferTypes calls it last for each operator.
void TfsOperatorNode::PrepareOperands()
{
    LShape = ShapeOf(Left, LRef);
    RShape = ShapeOf(Right, RRef);
    const std::uint8_t l = NumShapeOf(LShape, LRef, Left, LNum, LNumItem);
    const std::uint8_t r = NumShapeOf(RShape, RRef, Right, RNum, RNumItem);
    NumPair = l == nsNone || r == nsNone ? 0 : std::uint8_t(l * 4 + r);
    switch (Op) {
    case opPlus:
        // TStrCatNode also reports opPlus, so the exact type check keeps string joins off the
        // numeric path.
        TryNum = typeid(*this) == typeid(TPlusNode) && IsNumberType(Typ);
        break;
    case opMinus:
    case opMul:
    case opDivFloat:
    case opDivInt:
    case opMod: TryNum = IsNumberType(Typ); break;
    case opGreat:
    case opLess:
    case opLessEq:
    case opGreatEq:
    case opNonEq:
    case opEq: TryNum = Left && Right && IsNumberType(Left->Typ) && IsNumberType(Right->Typ); break;
    case opAnd:
    // For and/or, TryNum means EvalCond is worth trying: both sides must be Boolean typed
    // (OptimizeBool) and at least one must compute on the fast path.
    case opOr: TryNum = OptimizeBool && ((Left && Left->TryNum) || (Right && Right->TryNum)); break;
    case opNot: TryNum = Left && Left->TryNum; break;
    default: TryNum = false; break;
    }
    // A tree that calls something never computes as a number (EvalNum calls
    // nothing), so it is not worth the try.
    TryNum = TryNum && IsPure();
}

// ---- evaluation ---------------------------------------------------------------

// The two operands of a binary node: the left one copied out when the right
// side could change what it refers to.
#define FS_OPERANDS                                                                                                   \
    Variant t1, t2;                                                                                                   \
    const Variant *pa = &LeftValue(t1);                                                                               \
    if (CopyLeft && pa != &t1) {                                                                                      \
        t1 = *pa;                                                                                                     \
        pa = &t1;                                                                                                     \
    }                                                                                                                 \
    const Variant &a = *pa;                                                                                           \
    const Variant &b = RightValue(t2);

// The root placeholder, and a bracket never closed, evaluate as their only child; with no child
// they yield Null.
const Variant &TNoneNode::Eval(Variant &tmp)
{
    return Left ? Left->Eval(tmp) : (tmp = Variant::Null());
}

const Variant &TLeftBracketNode::Eval(Variant &tmp)
{
    return Left ? Left->Eval(tmp) : (tmp = Variant::Null());
}

const Variant &TRightBracketNode::Eval(Variant &tmp)
{
    return Left ? Left->Eval(tmp) : (tmp = Variant::Null());
}

namespace {

// Tries the quick comparison for common value kinds first and otherwise uses the general Variant
// comparison.
inline TfsCompare Cmp(const Variant &a, const Variant &b)
{
    TfsCompare c;
    if (fsCompareFast(a, b, c))
        return c;
    return fsVarCompare(a, b);
}

} // namespace

// Each comparison gets two paths: Eval compares Variants, while EvalCond compares numbers through
// WithNumbers and returns false when either side is not a number.
#define FS_COMPARISON(Name, Test)                                                                                     \
    const Variant &Name::Eval(Variant &tmp)                                                                           \
    {                                                                                                                 \
        FS_OPERANDS                                                                                                   \
        const TfsCompare c = Cmp(a, b);                                                                               \
        tmp.SetBool(Test);                                                                                            \
        return tmp;                                                                                                   \
    }                                                                                                                 \
    [[gnu::flatten]] bool Name::EvalCond(bool &out)                                                                   \
    {                                                                                                                 \
        return WithNumbers([&out](const TfsNum &x, const TfsNum &y) {                                                 \
            const TfsCompare c = fsNumCompare(x, y);                                                                  \
            out = Test;                                                                                               \
            return true;                                                                                              \
        });                                                                                                           \
    }

FS_COMPARISON(TGreatNode, c == TfsCompare::Greater)
FS_COMPARISON(TLessNode, c == TfsCompare::Less)
FS_COMPARISON(TLessEqNode, c == TfsCompare::Less || c == TfsCompare::Equal)
FS_COMPARISON(TGreatEqNode, c == TfsCompare::Greater || c == TfsCompare::Equal)
FS_COMPARISON(TNonEqNode, c != TfsCompare::Equal)
FS_COMPARISON(TEqNode, c == TfsCompare::Equal)
#undef FS_COMPARISON

const Variant &TPlusNode::Eval(Variant &tmp)
{
    // fsArithFast computes common kinds straight into tmp; when it declines, the general routine
    // takes over and raises on unsuitable operands.
    FS_OPERANDS
    if (!fsArithFast(TfsArithOp::Add, a, b, tmp))
        tmp = fsVarAddSlow(a, b);
    return tmp;
}

// Always goes through the general routine, which joins the two values as text.
const Variant &TStrCatNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    tmp = fsVarStrCat(a, b);
    return tmp;
}

const Variant &TMinusNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    if (!fsArithFast(TfsArithOp::Sub, a, b, tmp))
        tmp = fsVarSubSlow(a, b);
    return tmp;
}

const Variant &TMulNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    if (!fsArithFast(TfsArithOp::Mul, a, b, tmp))
        tmp = fsVarMulSlow(a, b);
    return tmp;
}

// Three quick cases, each with a nonzero divisor, give a double directly, so 7 / 2 gives 3.5. A
// zero divisor or any other kind goes to fsVarDivFloat.
const Variant &TDivFloatNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    if (a.IsDouble() && b.IsInt32() && b.RawInt32() != 0)
        tmp.SetDouble(a.RawDouble() / b.RawInt32());
    else if (a.IsDouble() && b.IsDouble() && b.RawDouble() != 0)
        tmp.SetDouble(a.RawDouble() / b.RawDouble());
    else if (a.IsInt32() && b.IsInt32() && b.RawInt32() != 0)
        tmp.SetDouble(double(a.RawInt32()) / b.RawInt32());
    else
        tmp = fsVarDivFloat(a, b);
    return tmp;
}

// "div" and "mod" share one quick routine, selected by its flag; a declined case goes to the
// general routines.
const Variant &TDivIntNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    if (!fsIntDivFast(false, a, b, tmp))
        tmp = fsVarDivInt(a, b);
    return tmp;
}

const Variant &TModNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    if (!fsIntDivFast(true, a, b, tmp))
        tmp = fsVarMod(a, b);
    return tmp;
}

// The arithmetic EvalNum methods compute the number without building a Variant; false means an
// operand is not numeric or fsNumArith declined.
[[gnu::flatten]] bool TPlusNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumArith(TfsArithOp::Add, x, y, n); });
}

[[gnu::flatten]] bool TMinusNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumArith(TfsArithOp::Sub, x, y, n); });
}

[[gnu::flatten]] bool TMulNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumArith(TfsArithOp::Mul, x, y, n); });
}

[[gnu::flatten]] bool TDivFloatNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumArith(TfsArithOp::Div, x, y, n); });
}

[[gnu::flatten]] bool TDivIntNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumIntDiv(false, x, y, n); });
}

[[gnu::flatten]] bool TModNode::EvalNum(TfsNum &n)
{
    return WithNumbers([&n](const TfsNum &x, const TfsNum &y) { return fsNumIntDiv(true, x, y, n); });
}

// With two Boolean operands the right side runs only when it decides.
#define FS_SHORT_CIRCUIT(Name, Decides, Fallback)                                                                     \
    const Variant &Name::Eval(Variant &tmp)                                                                           \
    {                                                                                                                 \
        Variant t1, t2;                                                                                               \
        const Variant *pa = &LeftValue(t1);                                                                           \
        if (OptimizeBool && pa->IsBool()) {                                                                           \
            if (pa->RawBool() != Decides)                                                                             \
                return RightValue(tmp);                                                                               \
            tmp.SetBool(Decides);                                                                                     \
            return tmp;                                                                                               \
        }                                                                                                             \
        if (CopyLeft && pa != &t1) {                                                                                  \
            t1 = *pa;                                                                                                 \
            pa = &t1;                                                                                                 \
        }                                                                                                             \
        const Variant &b = RightValue(t2);                                                                            \
        tmp = Fallback(*pa, b);                                                                                       \
        return tmp;                                                                                                   \
    }

// When the left value is Boolean and not the deciding value, the right value itself is returned:
// "True and X" yields X's value. A False left side in "and" yields False without evaluating X.
FS_SHORT_CIRCUIT(TAndNode, false, fsVarAnd)
FS_SHORT_CIRCUIT(TOrNode, true, fsVarOr)
#undef FS_SHORT_CIRCUIT

// Without side effects the right side may be left out whenever the left one
// decides; with operands that are not both Boolean by type the Variant path
// computes both (and may raise on the right), so this one does too.
#define FS_SHORT_CIRCUIT_COND(Name, Decides)                                                                          \
    bool Name::EvalCond(bool &out)                                                                                    \
    {                                                                                                                 \
        bool x, y;                                                                                                    \
        if (!LeftCond(x))                                                                                             \
            return false;                                                                                             \
        if (OptimizeBool && x == Decides) {                                                                           \
            out = Decides;                                                                                            \
            return true;                                                                                              \
        }                                                                                                             \
        if (!RightCond(y))                                                                                            \
            return false;                                                                                             \
        out = Decides ? (x || y) : (x && y);                                                                          \
        return true;                                                                                                  \
    }

FS_SHORT_CIRCUIT_COND(TAndNode, false)
FS_SHORT_CIRCUIT_COND(TOrNode, true)
#undef FS_SHORT_CIRCUIT_COND

bool TNotNode::EvalCond(bool &out)
{
    // Fails whenever the operand has no Boolean fast path, and the caller then evaluates the
    // Variant way.
    bool x;
    if (!LeftCond(x))
        return false;
    out = !x;
    return true;
}

// xor and the shifts have no quick path; the general routines compute them and raise on operands
// they cannot handle.
const Variant &TXorNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    tmp = fsVarXor(a, b);
    return tmp;
}

const Variant &TShlNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    tmp = fsVarShl(a, b);
    return tmp;
}

const Variant &TShrNode::Eval(Variant &tmp)
{
    FS_OPERANDS
    tmp = fsVarShr(a, b);
    return tmp;
}

// A Boolean is negated directly; any other kind is left to fsVarNot.
const Variant &TNotNode::Eval(Variant &tmp)
{
    Variant t;
    const Variant &a = LeftValue(t);
    if (a.IsBool())
        tmp.SetBool(!a.RawBool());
    else
        tmp = fsVarNot(a);
    return tmp;
}

// A 32-bit integer is negated in 64 bits, so -(-2147483648) gives 2147483648 instead of
// overflowing.
const Variant &TUnMinusNode::Eval(Variant &tmp)
{
    Variant t;
    const Variant &a = LeftValue(t);
    if (a.IsInt32())
        tmp.SetInt(-std::int64_t(a.RawInt32()));
    else if (a.IsDouble())
        tmp.SetDouble(-a.RawDouble());
    else
        tmp = fsVarNeg(a);
    return tmp;
}

// The left value is always copied out, because evaluating the right side may change what it refers
// to.
const Variant &TInNode::Eval(Variant &tmp)
{
    Variant t1;
    const Variant *pa = &Left->Eval(t1);
    if (pa != &t1) {
        t1 = *pa;
        pa = &t1;
    }
    if (auto *set = dynamic_cast<TfsSetNode *>(Right)) {
        tmp.SetBool(set->SetExpression()->Check(*pa));
        return tmp;
    }
    Variant t2;
    // A right side that is not a set literal must evaluate to an array; anything else raises.
    const Variant arr = Right->Eval(t2);
    if (!arr.IsArray())
        fsRaise(QStringLiteral("Array type required"), "EVariantInvalidArgError");
    // Only the first dimension is searched; the loop ends early once a match is found.
    const int low = arr.ArrayLowBound(1), high = arr.ArrayHighBound(1);
    bool found = false;
    for (int i = low; i <= high && !found; ++i) {
        const Variant &e = arr.ArrayGet(&i, 1);
        if (fsVarEquals(*pa, e)) {
            found = true;
            break;
        }
        // An element followed by Null and a third element is a range.
        if (i + 2 <= high) {
            const int j = i + 1, k = i + 2;
            if (arr.ArrayGet(&j, 1).IsNull()) {
                const TfsCompare lo = fsVarCompare(*pa, e);
                const TfsCompare hi = fsVarCompare(*pa, arr.ArrayGet(&k, 1));
                found = (lo == TfsCompare::Greater || lo == TfsCompare::Equal) &&
                        (hi == TfsCompare::Less || hi == TfsCompare::Equal);
                i += 2;
            }
        }
    }
    tmp.SetBool(found);
    return tmp;
}

// The right side must be a designator whose first item refers to a class, or the node raises. A
// nil object, or one without a class, gives False.
const Variant &TIsNode::Eval(Variant &tmp)
{
    Variant t;
    const TfsInstance inst = fsVariantToObject(Left->Eval(t));
    bool result = false;
    auto *dn = dynamic_cast<TfsDesignatorNode *>(Right);
    TfsClassVariable *cls = nullptr;
    if (dn && dn->Designator()->ItemCount() > 0)
        cls = dynamic_cast<TfsClassVariable *>(dn->Designator()->Items(0)->Ref);
    if (!cls)
        fsRaise(QStringLiteral("Class type required"), "EInvalidCast");
    if (inst && inst.Class && cls->ClassRef)
        result = inst.Class->InheritsFrom(cls->ClassRef);
    tmp.SetBool(result);
    return tmp;
}

#undef FS_OPERANDS

// ---- the expression ---------------------------------------------------------

TfsExpression::TfsExpression(TfsScript *script) : FScript(script), FNode(new TNoneNode), FCurNode(FNode) {}

TfsExpression::~TfsExpression()
{
    DestroyTree(FNode);
}

// The new node becomes the current node, so the next operator climbs from it.
void TfsExpression::AddOperand(TfsExpressionNode *node)
{
    node->SourcePos = SourcePos;
    FCurNode->AddNode(node);
    FCurNode = node;
}

void TfsExpression::AddConst(const Variant &value)
{
    AddOperand(new TfsOperandNode(value));
}

void TfsExpression::AddDesignator(TfsDesignator *designator)
{
    AddOperand(new TfsDesignatorNode(designator));
}

void TfsExpression::AddSet(TfsSetExpression *set)
{
    AddOperand(new TfsSetNode(set));
}

namespace {

// Operator words are matched without case; "strcat" and "unminus" are the names for string joining
// and unary minus, and any other text raises.
TfsOperatorNode *NewOperator(const QString &text)
{
    const QString t = text.toLower();
    if (t == u"(") return new TLeftBracketNode;
    if (t == u")") return new TRightBracketNode;
    if (t == u"=") return new TEqNode;
    if (t == u"<>") return new TNonEqNode;
    if (t == u"<") return new TLessNode;
    if (t == u">") return new TGreatNode;
    if (t == u"<=") return new TLessEqNode;
    if (t == u">=") return new TGreatEqNode;
    if (t == u"in") return new TInNode;
    if (t == u"is") return new TIsNode;
    if (t == u"+") return new TPlusNode;
    if (t == u"strcat") return new TStrCatNode;
    if (t == u"-") return new TMinusNode;
    if (t == u"or") return new TOrNode;
    if (t == u"xor") return new TXorNode;
    if (t == u"*") return new TMulNode;
    if (t == u"/") return new TDivFloatNode;
    if (t == u"div") return new TDivIntNode;
    if (t == u"mod") return new TModNode;
    if (t == u"and") return new TAndNode;
    if (t == u"shl") return new TShlNode;
    if (t == u"shr") return new TShrNode;
    if (t == u"not") return new TNotNode;
    if (t == u"unminus") return new TUnMinusNode;
    fsRaise(QStringLiteral("Unknown operator: '%1'").arg(text));
}

} // namespace

void TfsExpression::AddOperator(const QString &text)
{
    TfsOperatorNode *op = NewOperator(text);
    op->SourcePos = SourcePos;
    // A prefix operator or "(" waits for its operand like an operand does: it hangs below the
    // current node and takes the next operand as its Left.
    if (op->Op == opLeftBracket || op->Op == opUnMinus || op->Op == opNot) {
        AddOperand(op);
        return;
    }
    if (op->Op == opRightBracket) {
        delete op;
        TfsExpressionNode *n = FCurNode;
        // The climb from the current node passes every node whose Priority is at most 5 and stops
        // at "(" (6) or the root (7). Any stop other than a "(" means the ")" has no partner.
        while (n->Parent && n->Priority() <= 5)
            n = n->Parent;
        auto *bracket = dynamic_cast<TfsOperatorNode *>(n);
        if (!bracket || bracket->Op != opLeftBracket)
            fsRaise(QStringLiteral("')' without '('"));
        TfsExpressionNode *inner = bracket->Left;
        bracket->Left = nullptr;
        // The bracket node is spliced out and its content takes its place. The content becomes the
        // current node, so the next operator treats the whole group as one operand; an empty group
        // leaves the root current.
        ReplaceChild(bracket->Parent, bracket, inner);
        delete bracket;
        FCurNode = inner ? inner : FNode;
        return;
    }
    auto *cur = dynamic_cast<TfsOperatorNode *>(FCurNode);
    // Here no left operand exists yet: at the very start, right after "(", or after a prefix
    // operator still waiting for its operand. The operator is then hung like an operand.
    if (FCurNode == FNode || (cur && cur->Op == opLeftBracket && !cur->Left) ||
        (cur && (cur->Op == opNot || cur->Op == opUnMinus) && !cur->Left)) {
        AddOperand(op);
        return;
    }
    TfsExpressionNode *p = FCurNode;
    TfsExpressionNode *q = p->Parent;
    // The climb continues while the parent binds at least as tightly, so equal priorities group to
    // the left. In a - b - c the second "-" climbs past the first and takes (a - b) as its left
    // side.
    while (q && q->Priority() <= op->Priority()) {
        p = q;
        q = p->Parent;
    }
    ReplaceChild(q, p, op);
    op->Left = p;
    p->Parent = op;
    FCurNode = op;
}

// The placeholder root is discarded and its child becomes the tree; an empty expression becomes a
// variant-typed Null constant. It returns the source position of the first type error, or an empty
// string when there is none.
QString TfsExpression::Finalize()
{
    TfsExpressionNode *root = FNode;
    FNode = root->Left;
    root->Left = nullptr;
    delete root;
    FCurNode = nullptr;
    if (!FNode) {
        FNode = new TfsOperandNode(Variant::Null());
        FNode->Typ = fvtVariant;
    }
    FNode->Parent = nullptr;
    // Depth, without recursion.
    {
        // Depth is measured before InferTypes, which recurses, so a tree deeper than
        // fsMaxExpressionDepth raises EStackOverflow instead of overflowing the native stack.
        std::vector<std::pair<TfsExpressionNode *, int>> stack{{FNode, 1}};
        while (!stack.empty()) {
            auto [n, d] = stack.back();
            stack.pop_back();
            if (d > fsMaxExpressionDepth)
                fsRaise(QStringLiteral("Stack overflow"), "EStackOverflow");
            if (n->Left)
                stack.push_back({n->Left, d + 1});
            if (n->Right)
                stack.push_back({n->Right, d + 1});
        }
    }
    QString errorPos;
    InferTypes(FNode, errorPos);
    Typ = FNode->Typ;
    TypeName = FNode->TypeName;
    auto *dn = dynamic_cast<TfsDesignatorNode *>(FNode);
    // Only an expression that is a single designator can be assigned to, and only when that
    // designator allows it.
    IsReadOnly = !dn || dn->Designator()->IsReadOnly;
    return errorPos;
}

// Works bottom-up, so each operator sees its children's final types; leaves keep the types they
// were given.
void TfsExpression::InferTypes(TfsExpressionNode *node, QString &errorPos)
{
    auto *op = dynamic_cast<TfsOperatorNode *>(node);
    if (!op)
        return;
    if (node->Left)
        InferTypes(node->Left, errorPos);
    if (node->Right)
        InferTypes(node->Right, errorPos);
    const TfsVarType l = node->Left ? node->Left->Typ : fvtVariant;
    const TfsVarType r = node->Right ? node->Right->Typ : fvtVariant;
    const QString ln = node->Left ? node->Left->TypeName : QString();
    const QString rn = node->Right ? node->Right->TypeName : QString();
    // Both sides Boolean by type lets and/or short-circuit and allows the Boolean fast path.
    if (l == fvtBool && r == fvtBool)
        op->OptimizeBool = true;
    bool ok;
    if (op->Op == opIs && l == fvtClass && r == fvtClass) {
        ok = true;
    } else if (op->Op == opIn) {
        // The right side of "in" is a set or an array, never the left side's type.
        ok = l != fvtClass && l != fvtArray && l != fvtConstructor;
    } else if (dynamic_cast<TStrCatNode *>(op)) {
        // "&" joins the texts of any two values.
        ok = true;
    } else if (!fsTypesCompatible(FScript, l, ln, r, rn, false)) {
        ok = false;
    } else if (l == fvtBool) {
        ok = op->Op == opEq || op->Op == opNonEq || op->Op == opOr || op->Op == opXor || op->Op == opAnd ||
             op->Op == opNot;
    } else if (l == fvtChar || l == fvtString) {
        ok = IsComparison(op->Op) || op->Op == opPlus || op->Op == opIn;
    } else if (l == fvtClass || l == fvtArray) {
        ok = op->Op == opEq || op->Op == opNonEq;
    } else {
        ok = true;
    }
    // Only the first bad operator is reported; the type is still inferred so the pass can finish.
    if (!ok && errorPos.isEmpty())
        errorPos = node->SourcePos;
    // The result takes the left type, widened to float when int or int64 meets float, and "/" on
    // two integers gives float (7 / 2 is 3.5). Comparisons, in and is give Boolean, and "&" gives
    // string unless the left side is variant. TypeName survives only if the type did not change.
    TfsVarType t = l;
    if ((l == fvtInt && r == fvtFloat) || (l == fvtFloat && r == fvtInt))
        t = fvtFloat;
    if (op->Op == opDivFloat && (l == fvtInt || l == fvtInt64) && (r == fvtInt || r == fvtInt64))
        t = fvtFloat;
    if ((l == fvtFloat && r == fvtInt64) || (l == fvtInt64 && r == fvtFloat))
        t = fvtFloat;
    if (IsComparison(op->Op) || op->Op == opIn || op->Op == opIs)
        t = fvtBool;
    if (dynamic_cast<TStrCatNode *>(op) && l != fvtVariant)
        t = fvtString;
    node->Typ = t;
    node->TypeName = t == l ? ln : QString();
    // The left value is copied only when the right side is impure. PrepareOperands goes last
    // because it reads the final types and the children's TryNum.
    op->CopyLeft = node->Right && !node->Right->IsPure();
    op->PrepareOperands();
}

const Variant &TfsExpression::Eval(Variant &tmp)
{
    return fsEvalTree(FNode, tmp);
}

void TfsExpression::SetValue(const Variant &value)
{
    // Assigning to a read-only expression is silently ignored.
    if (IsReadOnly)
        return;
    if (auto *dn = dynamic_cast<TfsDesignatorNode *>(FNode))
        dn->SetValue(value);
}

namespace {

bool ReadsVariable(TfsExpressionNode *node, TfsCustomVariable *var)
{
    auto *dn = dynamic_cast<TfsDesignatorNode *>(node);
    return dn && dn->Var() == var;
}

} // namespace

// Recognises target := target op e with op among + - * / and "&", and then keeps only e, returning
// the operator's text. For x := x + 1 the result is "+" and the tree becomes the constant 1. A
// single space means no rewrite.
QString TfsExpression::Optimize(TfsDesignator *target)
{
    if (!target || target->Kind != dkVariable || !target->RefItem)
        return QStringLiteral(" ");
    auto *op = dynamic_cast<TfsOperatorNode *>(FNode);
    if (!op || !op->Left || !op->Right)
        return QStringLiteral(" ");
    QString result;
    const bool strcat = dynamic_cast<TStrCatNode *>(op) != nullptr;
    switch (op->Op) {
    case opPlus: result = strcat ? QStringLiteral("&") : QStringLiteral("+"); break;
    case opMinus: result = QStringLiteral("-"); break;
    case opMul: result = QStringLiteral("*"); break;
    case opDivFloat: result = QStringLiteral("/"); break;
    default: return QStringLiteral(" ");
    }
    TfsCustomVariable *var = target->RefItem;
    TfsExpressionNode *keep = nullptr;
    // With the target on the left, operand order is unchanged, so all five operators qualify.
    if (ReadsVariable(op->Left, var)) {
        keep = op->Right;
        op->Right = nullptr;
    } else if (!strcat && ReadsVariable(op->Right, var) && (op->Op == opPlus || op->Op == opMul) &&
               var->Typ != fvtString && var->Typ != fvtVariant && op->Left->IsPure()) {
        // x := e op x becomes x op= e only when e calls nothing: the call could
        // change x, and the rewrite reads x first.
        keep = op->Left;
        op->Left = nullptr;
    } else {
        return QStringLiteral(" ");
    }
    // The kept child was detached first, so only the operator and the target's own node are freed.
    DestroyTree(op);
    FNode = keep;
    keep->Parent = nullptr;
    Typ = keep->Typ;
    TypeName = keep->TypeName;
    auto *dn = dynamic_cast<TfsDesignatorNode *>(FNode);
    IsReadOnly = !dn || dn->Designator()->IsReadOnly;
    return result;
}

// Returns the variable for a lone designator and the node itself for a lone constant; anything
// else gives null.
TfsCustomVariable *TfsExpression::SingleItem() const
{
    if (auto *dn = dynamic_cast<TfsDesignatorNode *>(FNode))
        return dn->Var();
    if (FNode && typeid(*FNode) == typeid(TfsOperandNode))
        return FNode;
    return nullptr;
}

// Any impure node in the tree counts as a call.
bool TfsExpression::HasCalls() const
{
    return !IsPure();
}
