#pragma once

// Expressions: a flat, infix-ordered list of operators and operands from the
// intermediate program becomes a binary tree by operator priority as the
// items arrive; Finalize infers a static type for every node and reports
// the first operator whose operands make no sense; at run time the tree is
// evaluated on Variants.
//
// All languages share one priority table (a larger number binds more
// weakly): "(" 6, ")" 5, comparisons, in, is 4; + - or xor strcat 3;
// * / div mod and shl shr 2; not, unary minus 1; operands 0. So `and`
// binds like `*` and `or` like `+`: a = 1 and b = 2 groups as
// a = (1 and b) = 2.
//
// Evaluation works on references where it can (a variable or constant
// operand is not copied) and takes integer and float fast paths before the
// general Variant operators. A tree that calls nothing and whose static
// types say numbers is first computed on plain numbers (EvalNum, EvalCond:
// no Variant, no side effect); where that cannot give the exact result the
// Variant operators give (a non-number, an overflow that raises, a division
// by zero) it says so and the Variant path computes the value or the error.

#include "script/fs_idesignator.h"
#include "script/fs_iitems.h"

class TfsScript;

enum TfsOperatorType : std::uint8_t {
    opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor, opMul,
    opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket, opNot, opUnMinus,
    opIn, opIs,
};

// Assignment compatibility of a target type with a source type; AssignOnly
// refuses Float to Integer. Class types compare through the script's
// registered classes.
bool fsTypesCompatible(TfsScript *script, TfsVarType target, const QString &targetTypeName, TfsVarType source,
                       const QString &sourceTypeName, bool assignOnly);
// A literal token of the intermediate program as a value: '...' a string,
// an integer (decimal, "$" hexadecimal; 32-bit when it fits), else a float
// read with "." ; empty gives Null.
Variant fsParserStringToVariant(const QString &token);

class TfsExpressionNode : public TfsCustomVariable
{
public:
    TfsExpressionNode() : TfsCustomVariable(QString(), fvtVariant, QString()) {}
    ~TfsExpressionNode() override;
    TfsExpressionNode *Left = nullptr;
    TfsExpressionNode *Right = nullptr;
    TfsExpressionNode *Parent = nullptr;
    virtual int Priority() const = 0;
    Variant GetValue() override { Variant t; return Eval(t); }
    Variant *Storage() override { return nullptr; }
    // Attaches a child below this node (left first, then right).
    void AddNode(TfsExpressionNode *node);
};

class TfsOperandNode : public TfsExpressionNode
{
public:
    explicit TfsOperandNode(const Variant &value);
    int Priority() const override { return 0; }
    const Variant &Eval(Variant &) override { return FValue; }
    bool IsPure() const override { return true; }
    bool EvalNum(TfsNum &n) override { return fsNumOf(FValue, n); }
    bool EvalCond(bool &b) override { return FValue.IsBool() && ((b = FValue.RawBool()), true); }
    const Variant &Constant() const { return FValue; }
};

class TfsDesignatorNode : public TfsOperandNode
{
public:
    explicit TfsDesignatorNode(TfsDesignator *designator);
    ~TfsDesignatorNode() override;
    TfsDesignator *Designator() const { return FDesignator; }
    // What is read: the variable of a simple variable designator, else the designator.
    TfsCustomVariable *Var() const { return FVar; }
    // FVar when it is a variable read straight from its storage.
    TfsVariable *Plain() const { return FPlain; }
    const Variant &Eval(Variant &tmp) override
    {
        if (FPlain && !FPlain->OnGetVarValue)
            return *FPlain->Slot();
        return FVar->Eval(tmp);
    }
    bool IsPure() const override { return FVar->IsPure(); }
    bool EvalNum(TfsNum &n) override
    {
        if (FPlain)
            return !FPlain->OnGetVarValue && fsNumOf(*FPlain->Slot(), n);
        return FVar->EvalNum(n);
    }
    bool EvalCond(bool &b) override
    {
        if (!FPlain)
            return FVar->EvalCond(b);
        const Variant *v = FPlain->Slot();
        if (FPlain->OnGetVarValue || !v->IsBool())
            return false;
        b = v->RawBool();
        return true;
    }
    void SetValue(const Variant &value) override;

private:
    TfsDesignator *FDesignator;
    TfsCustomVariable *FVar;
    TfsVariable *FPlain = nullptr; // FVar when it is a variable read straight from its storage
};

class TfsSetNode : public TfsOperandNode
{
public:
    explicit TfsSetNode(TfsSetExpression *set);
    ~TfsSetNode() override;
    TfsSetExpression *SetExpression() const { return FSet; }
    const Variant &Eval(Variant &tmp) override { tmp = FSet->GetValue(); return tmp; }
    bool IsPure() const override { return false; }

private:
    TfsSetExpression *FSet;
};

// How an operator node reaches an operand: through the child node, or
// straight at a constant's value, a plain variable's storage or the item a
// designator reads (saving one or two virtual calls per operand).
enum class TfsOperandShape : std::uint8_t { Node, Const, Var, Item, Call };

class TfsOperatorNode : public TfsExpressionNode
{
public:
    explicit TfsOperatorNode(TfsOperatorType op) : Op(op) {}
    TfsOperatorType Op;
    bool OptimizeBool = false;
    int Priority() const override;
    bool IsPure() const override;
    // Set once the tree is complete: the left value must be copied before
    // the right side runs, since it may change what the left side refers to.
    bool CopyLeft = true;
    // Chooses the operand shapes; called once the children are final.
    void PrepareOperands();

protected:
    [[gnu::always_inline]] const Variant &LeftValue(Variant &tmp) const { return Operand(LShape, LRef, Left, tmp); }
    [[gnu::always_inline]] const Variant &RightValue(Variant &tmp) const { return Operand(RShape, RRef, Right, tmp); }
    bool LeftCond(bool &b) const { return CondOperand(LShape, LRef, Left, b); }
    bool RightCond(bool &b) const { return CondOperand(RShape, RRef, Right, b); }

private:
    [[gnu::always_inline]] static const Variant &Operand(TfsOperandShape shape, void *ref, TfsExpressionNode *node,
                                                         Variant &tmp)
    {
        switch (shape) {
        case TfsOperandShape::Const: return *static_cast<const Variant *>(ref);
        case TfsOperandShape::Var: {
            auto *v = static_cast<TfsVariable *>(ref);
            if (!v->OnGetVarValue)
                return *v->Slot();
            return v->Eval(tmp);
        }
        case TfsOperandShape::Item: return static_cast<TfsCustomVariable *>(ref)->Eval(tmp);
        case TfsOperandShape::Call: return static_cast<TfsDesignator *>(ref)->EvalOperand(tmp);
        case TfsOperandShape::Node: break;
        }
        return fsEvalTree(node, tmp);
    }
    static bool CondOperand(TfsOperandShape shape, void *ref, TfsExpressionNode *node, bool &b)
    {
        const Variant *v = nullptr;
        switch (shape) {
        case TfsOperandShape::Const: v = static_cast<const Variant *>(ref); break;
        case TfsOperandShape::Var: {
            auto *var = static_cast<TfsVariable *>(ref);
            if (var->OnGetVarValue)
                return false;
            v = var->Slot();
            break;
        }
        case TfsOperandShape::Item:
        case TfsOperandShape::Call: return static_cast<TfsCustomVariable *>(ref)->EvalCond(b);
        case TfsOperandShape::Node: return node->EvalCond(b);
        }
        if (!v->IsBool())
            return false;
        b = v->RawBool();
        return true;
    }
    static TfsOperandShape ShapeOf(TfsExpressionNode *node, void *&ref);

protected:
    // Both operands as numbers, each taken the quickest way its shape allows
    // (constants converted once); false when either is no number.
    template <class Then>
    bool WithNumbers(Then &&then) const;

private:
    // The numeric shape of each operand: 0 none, 1 constant (LNum/RNum),
    // 2 plain variable, 3 any other item (its EvalNum); NumPair is L * 4 + R.
    std::uint8_t NumPair = 0;
    TfsNum LNum{}, RNum{};
    TfsCustomVariable *LNumItem = nullptr;
    TfsCustomVariable *RNumItem = nullptr;

    TfsOperandShape LShape = TfsOperandShape::Node;
    TfsOperandShape RShape = TfsOperandShape::Node;
    void *LRef = nullptr;
    void *RRef = nullptr;
};

// Declares a node class per operator; the evaluation is in fs_iexpression.cpp.
#define FS_DECLARE_OPERATOR_NODE(Name, OpCode)                                                                        \
    class Name : public TfsOperatorNode                                                                               \
    {                                                                                                                 \
    public:                                                                                                           \
        Name() : TfsOperatorNode(OpCode) {}                                                                           \
        const Variant &Eval(Variant &tmp) override;                                                                   \
    };

// An operator node that also computes numbers (EvalNum) or conditions (EvalCond).
#define FS_DECLARE_TYPED_OPERATOR_NODE(Name, OpCode, Typed)                                                           \
    class Name : public TfsOperatorNode                                                                               \
    {                                                                                                                 \
    public:                                                                                                           \
        Name() : TfsOperatorNode(OpCode) {}                                                                           \
        const Variant &Eval(Variant &tmp) override;                                                                   \
        Typed override;                                                                                               \
    };

FS_DECLARE_OPERATOR_NODE(TNoneNode, opNone)
FS_DECLARE_TYPED_OPERATOR_NODE(TGreatNode, opGreat, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TLessNode, opLess, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TLessEqNode, opLessEq, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TGreatEqNode, opGreatEq, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TNonEqNode, opNonEq, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TEqNode, opEq, bool EvalCond(bool &b))
FS_DECLARE_TYPED_OPERATOR_NODE(TPlusNode, opPlus, bool EvalNum(TfsNum &n))
FS_DECLARE_OPERATOR_NODE(TStrCatNode, opPlus)
FS_DECLARE_TYPED_OPERATOR_NODE(TMinusNode, opMinus, bool EvalNum(TfsNum &n))
FS_DECLARE_TYPED_OPERATOR_NODE(TOrNode, opOr, bool EvalCond(bool &b))
FS_DECLARE_OPERATOR_NODE(TXorNode, opXor)
FS_DECLARE_TYPED_OPERATOR_NODE(TMulNode, opMul, bool EvalNum(TfsNum &n))
FS_DECLARE_TYPED_OPERATOR_NODE(TDivFloatNode, opDivFloat, bool EvalNum(TfsNum &n))
FS_DECLARE_TYPED_OPERATOR_NODE(TDivIntNode, opDivInt, bool EvalNum(TfsNum &n))
FS_DECLARE_TYPED_OPERATOR_NODE(TModNode, opMod, bool EvalNum(TfsNum &n))
FS_DECLARE_TYPED_OPERATOR_NODE(TAndNode, opAnd, bool EvalCond(bool &b))
FS_DECLARE_OPERATOR_NODE(TShlNode, opShl)
FS_DECLARE_OPERATOR_NODE(TShrNode, opShr)
FS_DECLARE_OPERATOR_NODE(TLeftBracketNode, opLeftBracket)
FS_DECLARE_OPERATOR_NODE(TRightBracketNode, opRightBracket)
FS_DECLARE_TYPED_OPERATOR_NODE(TNotNode, opNot, bool EvalCond(bool &b))
FS_DECLARE_OPERATOR_NODE(TUnMinusNode, opUnMinus)
FS_DECLARE_OPERATOR_NODE(TInNode, opIn)
FS_DECLARE_OPERATOR_NODE(TIsNode, opIs)
#undef FS_DECLARE_OPERATOR_NODE
#undef FS_DECLARE_TYPED_OPERATOR_NODE

// Deepest operator tree an expression may build; deeper raises "Stack overflow".
inline constexpr int fsMaxExpressionDepth = 1000;

class TfsExpression : public TfsCustomExpression
{
public:
    explicit TfsExpression(TfsScript *script);
    ~TfsExpression() override;

    TfsScript *Script() const { return FScript; }
    TfsExpressionNode *Node() const { return FNode; }

    void AddConst(const Variant &value);
    void AddDesignator(TfsDesignator *designator);
    void AddSet(TfsSetExpression *set);
    void AddOperator(const QString &text);
    // Returns the position of the first type error, or empty.
    QString Finalize();

    Variant GetValue() override { return FNode ? FNode->GetValue() : Variant::Null(); }
    const Variant &Eval(Variant &tmp) override;
    bool EvalNum(TfsNum &n) override { return FNode->EvalNum(n); }
    bool EvalCond(bool &b) override { return FNode->EvalCond(b); }
    void SetValue(const Variant &value) override;
    bool IsPure() const override { return FNode && FNode->IsPure(); }
    // " " (no change), "+", "-", "*" or "/"; see the op-assignment rewrite.
    QString Optimize(TfsDesignator *target);
    // The variable (or designator) of a single-designator expression, the
    // operand node of a single constant, nullptr otherwise.
    TfsCustomVariable *SingleItem() const;
    // The expression calls something (a procedure, method or property).
    bool HasCalls() const;

private:
    void AddOperand(TfsExpressionNode *node);
    void InferTypes(TfsExpressionNode *node, QString &errorPos);

    TfsScript *FScript;
    TfsExpressionNode *FNode;
    TfsExpressionNode *FCurNode;
};
