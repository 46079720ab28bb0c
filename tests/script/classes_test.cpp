// The member model on one test host class: published properties of every
// kind, callback properties, methods of both callback styles, indexed and
// default properties, constructors, casts, Free and events.

#include "tests/script/script_test_util.h"

#include <memory>

using namespace fstest;

namespace {

// Checks how a host class is exposed to scripts, using a plain struct Thing, its class description
// ThingClass and the event adapter ThingEvent. ThingClass maps eight published properties by index
// onto Thing's fields, installs and removes OnChange adapters, and deletes Things. The Classes
// fixture registers TThing with a constructor, Free, methods in both callback styles, callback
// properties, a default indexed property and OnChange. It then adds the descendant TSubThing and
// shows the member Host to scripts as T. Thing::Alive counts live Things, and TearDown requires
// that only Host is left.
class ThingEvent;

// Plain host object. Count through Child back published properties of the same names; Items, Owner
// and OnChange are reached through callbacks, HasOwner and events.
struct Thing
{
    int Count = 0;
    QString Caption;
    qint64 Big = 0;
    double Ratio = 0;
    bool Flag = false;
    int Mode = 0;
    QChar Letter = u'a';
    Thing *Child = nullptr;
    Thing *Owner = nullptr;
    QStringList Items;
    ThingEvent *OnChange = nullptr;
    // Number of Things alive, raised in the constructor and lowered in the destructor.
    static int Alive;
    Thing() { ++Alive; }
    ~Thing()
    {
        --Alive;
        // Reports the object as gone to the script layer, so a script handle to it becomes invalid
        // rather than dangling. ConstructorsCastsAndFree depends on this.
        fsObjectDestroyed(this);
    }
};
int Thing::Alive = 0;

// The adapter for the host event "OnChange(Sender, var Value: Integer)".
class ThingEvent : public TfsCustomEvent
{
public:
    using TfsCustomEvent::TfsCustomEvent;
    // Calls the script handler with the sender and value, then copies the handler's Value back
    // into value.
    void Fire(Thing *sender, int &value);
};

class ThingClass : public TfsHostClass
{
public:
    ThingClass() : TfsHostClass(QStringLiteral("TThing"), fsTObjectClass()) {}
    // Must equal the number of entries in the props table below.
    int PublishedCount() const override { return 8; }
    TfsPublishedProp Published(int i) const override
    {
        // The order here is the index that GetPublished and SetPublished switch on. Index 7,
        // Child, is their default case.
        static const TfsPublishedProp props[] = {
            {QStringLiteral("Count"), TfsPropKind::Integer, QString()},
            {QStringLiteral("Caption"), TfsPropKind::String, QString()},
            {QStringLiteral("Big"), TfsPropKind::Int64, QString()},
            {QStringLiteral("Ratio"), TfsPropKind::Float, QString()},
            {QStringLiteral("Flag"), TfsPropKind::Enum, QStringLiteral("Boolean")},
            {QStringLiteral("Mode"), TfsPropKind::Enum, QStringLiteral("TMode")},
            {QStringLiteral("Letter"), TfsPropKind::Char, QString()},
            {QStringLiteral("Child"), TfsPropKind::Class, QStringLiteral("TThing")},
        };
        return props[i];
    }
    Variant GetPublished(void *obj, int i) const override
    {
        auto *t = static_cast<Thing *>(obj);
        switch (i) {
        case 0: return Variant(t->Count);
        case 1: return Variant(t->Caption);
        case 2: return Variant(std::int64_t(t->Big));
        case 3: return Variant(t->Ratio);
        // Flag is an enum of type Boolean, so it travels as 0 or 1.
        case 4: return Variant(t->Flag ? 1 : 0);
        case 5: return Variant(t->Mode);
        case 6: return Variant(QString(t->Letter));
        default: return fsObjectToVariant(t->Child, this);
        }
    }
    void SetPublished(void *obj, int i, const Variant &v) const override
    {
        auto *t = static_cast<Thing *>(obj);
        switch (i) {
        case 0: t->Count = v.ToInt32(); break;
        case 1: t->Caption = v.ToString(); break;
        case 2: t->Big = v.ToInt64(); break;
        case 3: t->Ratio = v.ToDouble(); break;
        case 4: t->Flag = v.ToInt32() != 0; break;
        case 5: t->Mode = v.ToInt32(); break;
        // Only the first character is kept, so 'xyz' stores 'x'. An empty string stores a null
        // QChar.
        case 6: t->Letter = v.ToString().isEmpty() ? QChar() : v.ToString()[0]; break;
        // Child passes through the object and Variant conversion helpers in both directions.
        default: t->Child = static_cast<Thing *>(fsVariantToObject(v).Object); break;
        }
    }
    bool SetEventHandler(void *obj, const QString &event, TfsCustomEvent *adapter) const override
    {
        // Any event name other than OnChange, in any letter case, returns false and changes
        // nothing.
        if (event.compare(QLatin1String("OnChange"), Qt::CaseInsensitive) != 0)
            return false;
        // Thing keeps a pointer to the adapter that the factory given to AddEvent created.
        static_cast<Thing *>(obj)->OnChange = static_cast<ThingEvent *>(adapter);
        return true;
    }
    void RemoveEventHandler(void *obj, const QString &, TfsCustomEvent *adapter) const override
    {
        auto *t = static_cast<Thing *>(obj);
        // The pointer is cleared only while this adapter is still the one installed, so removing
        // an older adapter cannot drop a newer one.
        if (t->OnChange == adapter)
            t->OnChange = nullptr;
    }
    bool CanDestroy() const override { return true; }
    void Destroy(void *obj) const override { delete static_cast<Thing *>(obj); }
    // A Thing with an Owner reports itself owned, and the script's Free then raises (see
    // ObjectsOwnedByAnotherCannotBeFreedByTheScript).
    bool HasOwner(void *obj) const override { return static_cast<Thing *>(obj)->Owner != nullptr; }
};

void ThingEvent::Fire(Thing *sender, int &value)
{
    // The sender goes in as a TThing object, followed by value. The returned vector holds the
    // arguments as they are after the call, and index 1 is Value.
    const std::vector<Variant> after = CallHandler({fsObjectToVariant(sender, Instance.Class), Variant(value)});
    // With fewer than two results, value keeps its old number.
    if (after.size() > 1)
        value = after[1].ToInt32();
}

class Classes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lib.AddTo(S);
        // mdOff, mdOn and mdAuto get the numbers 0, 1 and 2, so assigning mdAuto stores Mode 2.
        S.AddEnum(QStringLiteral("TMode"), QStringLiteral("mdOff, mdOn, mdAuto"));
        TfsClassVariable *c = S.AddClass(&Cls, QStringLiteral("TObject"));
        c->AddConstructor(QStringLiteral("constructor Create"),
                          [](TfsInstance inst, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                              // Each Create allocates a new Thing and raises Alive, so the script
                              // must free it before TearDown.
                              return fsObjectToVariant(new Thing, inst.Class);
                          });
        c->AddMethod(QStringLiteral("procedure Free"),
                     [](TfsInstance inst, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                         // ParentValue is the object that Free was called on.
                         fsFreeObject(m->ParentValue);
                         (void)inst;
                         return Variant();
                     });
        // Old style: arguments as an array, var arguments changed in it.
        c->AddMethod(QStringLiteral("function Split(const S: String; var Head: String; Sep: String = ','): Integer"),
                     nullptr,
                     [](TfsInstance inst, const TfsHostClass *, const QString &name, Variant &params) {
                         // Old-style callbacks receive the method name in upper case.
                         EXPECT_EQ(name, QStringLiteral("SPLIT"));
                         int i0 = 0, i1 = 1, i2 = 2;
                         const QString s = params.ArrayGet(&i0, 1).ToString();
                         const QString sep = params.ArrayGet(&i2, 1).ToString();
                         // Head, argument 1, gets the text before the first separator, so 'a,b,c'
                         // gives 'a'.
                         params.ArrayAt(&i1, 1) = Variant(s.section(sep, 0, 0));
                         // Worked: with Count 100 and two commas in 'a,b,c', the result is 102.
                         return Variant(inst.As<Thing>()->Count + int(s.count(sep)));
                     });
        // New style: GetVParam / SetVParam.
        c->AddMethod(QStringLiteral("procedure Twice(var N: Integer)"),
                     [](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                         // Var argument 0 is read, doubled and written back, so 21 becomes 42.
                         m->SetVParam(0, Variant(m->GetVParam(0).ToInt32() * 2));
                         return Variant();
                     });
        c->AddProperty(QStringLiteral("Busy"), QStringLiteral("Boolean"),
                       [](TfsInstance, const TfsHostClass *, const QString &) { return Variant(5); });
        c->AddPropertyEx(QStringLiteral("Upper"), QStringLiteral("String"),
                         [](TfsInstance inst, const TfsHostClass *, const QString &, TfsPropertyHelper *) {
                             // Reading Upper shows Caption in upper case, and writing stores lower
                             // case, so assigning 'LOWER' leaves Caption as 'lower'.
                             return Variant(inst.As<Thing>()->Caption.toUpper());
                         },
                         [](TfsInstance inst, const TfsHostClass *, const QString &, const Variant &v, TfsPropertyHelper *) {
                             inst.As<Thing>()->Caption = v.ToString().toLower();
                         });
        auto items = [](TfsInstance inst, const TfsHostClass *, const QString &name, TfsMethodHelper *m) {
            Thing *t = inst.As<Thing>();
            const int i = m->GetVParam(0).ToInt32();
            // One callback serves both directions. Writes arrive under the name ITEMS.SET, with
            // the value as argument 1.
            if (name == u"ITEMS.SET") {
                // Writing past the end pads the list with empty strings. Setting index 1 on an
                // empty list gives ['', 'one'].
                while (t->Items.size() <= i)
                    t->Items << QString();
                t->Items[i] = m->GetVParam(1).ToString();
                return Variant();
            }
            // A read past the end returns an empty string.
            return Variant(i < t->Items.size() ? t->Items[i] : QString());
        };
        // As the default property, T[i] means T.Items[i].
        c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("String"), items);
        c->AddEvent(QStringLiteral("OnChange"), [](TfsInstance inst, TfsProcVariable *handler) -> TfsCustomEvent * {
            // A new adapter is made on each handler assignment, bound to the instance and the
            // script procedure.
            return new ThingEvent(inst, handler);
        });
        // A descendant registered later finds the ancestor's default property.
        S.AddClass(&SubCls, QStringLiteral("TThing"));
        // Host is the object scripts see as T, and it lives as long as the fixture.
        S.AddObject(QStringLiteral("T"), &Host, &Cls);
    }
    // Only Host may remain, so every Thing a script created must be freed by the end of the test.
    void TearDown() override { EXPECT_EQ(Thing::Alive, 1) << "the script's objects were freed"; }

    ThingClass Cls;
    // TSubThing adds no members of its own, so anything found on it comes from TThing.
    TfsHostClass SubCls{QStringLiteral("TSubThing"), &Cls};
    Thing Host;
    TfsScript S;
    TestLibrary Lib;
};

TEST_F(Classes, PublishedPropertiesOfEveryKind)
{
    // This value needs more than 32 bits, so the +1 below shows whether 64-bit reads and writes
    // keep every bit.
    Host.Big = qint64(1) << 40;
    BuildAndRun(S, R"((program
        (assignstmt (dsgn T Count) (expr 7)) (assignstmt (dsgn T Caption) (expr 'cap'))
        (assignstmt (dsgn T Ratio) (expr 0.25)) (assignstmt (dsgn T Flag) (expr True))
        (assignstmt (dsgn T Mode) (expr mdAuto)) (assignstmt (dsgn T Letter) (expr 'xyz'))
        (assignstmt (dsgn T Big) (expr (dsgn T Big) + 1))
        (callstmt (dsgn Log (expr '' strcat (dsgn T Count) strcat (dsgn T Caption) strcat (dsgn T Flag) strcat (dsgn T Mode))))))");
    EXPECT_EQ(Host.Count, 7);
    EXPECT_EQ(Host.Caption, QStringLiteral("cap"));
    EXPECT_EQ(Host.Ratio, 0.25);
    EXPECT_TRUE(Host.Flag);
    EXPECT_EQ(Host.Mode, 2);
    EXPECT_EQ(Host.Letter, u'x');
    EXPECT_EQ(Host.Big, (qint64(1) << 40) + 1); // mended: 64-bit properties keep all their bits
    // Count, Caption, Flag and Mode are joined: 7, cap, True and 2 for mdAuto.
    EXPECT_EQ(Lib.Log, QStringList({"7capTrue2"}));
}

TEST_F(Classes, CallbackPropertiesAndMethodsOfBothStyles)
{
    Host.Count = 100;
    Host.Caption = QStringLiteral("Mixed");
    BuildAndRun(S, R"((program (var h (type String)) (var n (type Integer))
        (callstmt (dsgn Log (expr (dsgn T Busy))))
        (callstmt (dsgn Log (expr (dsgn T Upper))))
        (assignstmt (dsgn T Upper) (expr 'LOWER'))
        (callstmt (dsgn Log (expr (dsgn T Split (expr 'a,b,c') (expr h)))))
        (callstmt (dsgn Log (expr h)))
        (assignstmt (dsgn n) (expr 21)) (callstmt (dsgn T Twice (expr n))) (callstmt (dsgn Log (expr n)))))");
    EXPECT_EQ(Lib.Log, QStringList({"True", "MIXED", "102", "a", "42"}));
    EXPECT_EQ(Host.Caption, QStringLiteral("lower"));
}

TEST_F(Classes, IndexedAndDefaultProperties)
{
    BuildAndRun(S, R"((program (var sub)
        (assignstmt (dsgn T Items [ (expr 1)) (expr 'one'))
        (assignstmt (dsgn T [ (expr 0)) (expr 'zero'))
        (callstmt (dsgn Log (expr (dsgn T [ (expr 1)) strcat (dsgn T Items [ (expr 0)))))))");
    EXPECT_EQ(Host.Items, QStringList({"zero", "one"}));
    EXPECT_EQ(Lib.Log, QStringList({"onezero"}));
    // The default property registered on TThing is found on TSubThing, which was added after it.
    EXPECT_TRUE(S.FindClass(QStringLiteral("TSubThing"))->DefProperty);
}

TEST_F(Classes, ConstructorsCastsAndFree)
{
    // TThing(a) is a cast, not a new object. b refers to the Thing made by Create, so b.Count is 3
    // and only one Thing is allocated.
    BuildAndRun(S, R"((program (var a b (type TThing))
        (assignstmt (dsgn a) (expr (dsgn TThing Create)))
        (assignstmt (dsgn a Count) (expr 3))
        (assignstmt (dsgn b) (expr (dsgn TThing (expr a))))
        (callstmt (dsgn Log (expr (dsgn b Count))))
        (callstmt (dsgn a Free))))");
    EXPECT_EQ(Lib.Log, QStringList({"3"}));
    // Freeing a brings Alive back to just Host.
    EXPECT_EQ(Thing::Alive, 1);
    // The freed object's handle is stale now: using it is a script error.
    TfsScript s2;
    TestLibrary lib2;
    lib2.AddTo(s2);
    // With S as its parent, s2 finds b among S's variables, so the build succeeds.
    s2.Parent = &S;
    EXPECT_EQ(Build(s2, R"((program (callstmt (dsgn Log (expr (dsgn b Count))))))"), QString());
    try {
        s2.Execute();
        FAIL();
    } catch (const EfsError &e) {
        // b still holds the freed Thing's handle, and that handle is rejected at run time.
        EXPECT_EQ(e.Message(), QStringLiteral("invalid object"));
    }
}

TEST_F(Classes, ACastOfANumberThatIsNoObjectRaises)
{
    // The cast builds, since 123456 is a number, and fails only when run.
    ASSERT_TRUE(Build(S, R"((program (callstmt (dsgn Log (expr (dsgn TThing (expr 123456) Count))))))").isEmpty());
    try {
        S.Execute();
        FAIL();
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("invalid object"));
    }
}

TEST_F(Classes, AClassNameWithoutAConstructorIsNoObject)
{
    // TThing alone names the class. Assigning it to a builds, but setting a.Count then fails at
    // run time.
    ASSERT_TRUE(Build(S, R"((program (var a) (assignstmt (dsgn a) (expr TThing)) (assignstmt (dsgn a Count) (expr 1))))",
                      false)
                    .isEmpty());
    EXPECT_THROW(S.Execute(), EfsError);
    EXPECT_EQ(Thing::Alive, 1); // nothing was allocated for the token
}

TEST_F(Classes, ObjectsOwnedByAnotherCannotBeFreedByTheScript)
{
    Thing owner;
    auto *owned = new Thing;
    // With an owner set, HasOwner is true, so the script's Free must raise.
    owned->Owner = &owner;
    S.AddObject(QStringLiteral("Owned"), owned, &Cls);
    ASSERT_TRUE(Build(S, R"((program (callstmt (dsgn Owned Free))))").isEmpty());
    EXPECT_THROW(S.Execute(), EfsError);
    // Deleted by the test because the script could not free it.
    delete owned;
}

TEST_F(Classes, EventsCallTheHandlerAndCopyBack)
{
    // Value follows varparams, and the handler's change to it, Value * 10, is what Fire copies
    // back.
    BuildAndRun(S, R"((program
        (procedure (name Changed) (parameters (var Sender (type TThing)) (varparams) (var Value (type Integer)))
            (compoundstmt (callstmt (dsgn Log (expr 'fired ' strcat Value))) (assignstmt (dsgn Value) (expr Value * 10))))
        (assignstmt (dsgn T OnChange) (expr (dsgn (addr) (node Changed))))))");
    ASSERT_TRUE(Host.OnChange);
    int v = 4;
    // Fired from the host side, outside a script run: 4 goes in and 40 comes back.
    Host.OnChange->Fire(&Host, v);
    EXPECT_EQ(v, 40);
    EXPECT_EQ(Lib.Log, QStringList({"fired 4"}));
    // Assigning 0 disconnects.
    BuildAndRun(S, R"((program (assignstmt (dsgn T OnChange) (expr nil))))");
    // After nil is assigned, Host has no handler left.
    EXPECT_FALSE(Host.OnChange);
}

TEST_F(Classes, AnEventHandlerMustBeAProcedure)
{
    // Assigning a string to an event builds, but fails when run.
    ASSERT_TRUE(Build(S, R"((program (var x) (assignstmt (dsgn T OnChange) (expr 'x'))))").isEmpty());
    try {
        S.Execute();
        FAIL();
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Event handler must be a procedure"));
    }
}

TEST_F(Classes, AHandlerIsNotEnteredAgainWhileItRuns)
{
    S.AddMethod(QStringLiteral("procedure FireAgain"),
                TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                    int v = 0;
                    if (Host.OnChange)
                        Host.OnChange->Fire(&Host, v);
                    return Variant();
                }));
    // H logs 'in', then fires OnChange again through FireAgain while H is still running.
    BuildAndRun(S, R"((program
        (procedure (name H) (parameters (var Sender (type TThing)) (varparams) (var Value (type Integer)))
            (compoundstmt (callstmt (dsgn Log (expr 'in'))) (callstmt (dsgn FireAgain))))
        (assignstmt (dsgn T OnChange) (expr (dsgn (addr) (node H))))))");
    int v = 0;
    Host.OnChange->Fire(&Host, v);
    // The nested fire did not enter H a second time, so 'in' appears only once.
    EXPECT_EQ(Lib.Log, QStringList({"in"}));
}

TEST_F(Classes, AdaptersDisconnectWhenTheScriptGoesAway)
{
    // other outlives the inner script, which registers TThing with its own event factory.
    Thing other;
    {
        TfsScript s;
        Lib.AddTo(s);
        s.AddClass(&Cls, QStringLiteral("TObject"))
            ->AddEvent(QStringLiteral("OnChange"), [](TfsInstance inst, TfsProcVariable *handler) -> TfsCustomEvent * {
                return new ThingEvent(inst, handler);
            });
        s.AddObject(QStringLiteral("O"), &other, &Cls);
        BuildAndRun(s, R"((program (procedure (name H) (compoundstmt))
            (assignstmt (dsgn O OnChange) (expr (dsgn (addr) (node H))))))");
        // While the script is alive, other holds that script's adapter.
        EXPECT_TRUE(other.OnChange);
    }
    EXPECT_FALSE(other.OnChange); // mended: no dangling handler after the script is freed
}

TEST_F(Classes, MemberLookupIsInRegistrationOrderThenAncestors)
{
    TfsClassVariable *c = S.FindClass(QStringLiteral("TThing"));
    // With two methods of one name, the lookup ignores letter case and returns the first one
    // registered.
    TfsMethodHelper *first = c->AddMethod(QStringLiteral("function Dup: Integer"), nullptr);
    c->AddMethod(QStringLiteral("function Dup: String"), nullptr);
    EXPECT_EQ(c->Find(QStringLiteral("dup")), first);
    // Published properties come before members registered later under the same name.
    EXPECT_TRUE(dynamic_cast<TfsPropertyHelper *>(c->Find(QStringLiteral("Count")))->IsPublished);
    // TSubThing has no Split of its own, so the lookup goes on to the ancestor and finds the same
    // helper.
    EXPECT_EQ(S.FindClass(QStringLiteral("TSubThing"))->Find(QStringLiteral("Split")),
              c->Find(QStringLiteral("Split")));
}

// Params is the expected number of parameters, and Required is how many of them have no default.
struct SignatureCase
{
    const char16_t *Text;
    int Params, Required;
    bool Macro;
    const char16_t *Name;
};

class Signatures : public ::testing::TestWithParam<SignatureCase>
{
};

TEST_P(Signatures, AreReadIntoParameters)
{
    const SignatureCase &c = GetParam();
    TfsScript s;
    AddStandardTypes(s);
    // Parses the text into a name, parameters and a result type, resolving type names through s.
    TfsMethodHelper m(QString::fromUtf16(c.Text), &s);
    EXPECT_EQ(m.Count(), c.Params);
    EXPECT_EQ(m.GetNumberOfRequiredParams(), c.Required);
    EXPECT_EQ(m.IsMacro, c.Macro);
    EXPECT_EQ(m.Name, QString::fromUtf16(c.Name));
}

// Grouped names such as from, count give one parameter each, and each default lowers the required
// count. The macrofunction keyword sets IsMacro, and a trailing semicolon is accepted. Names
// without types, as in Odd(a, b), give no parameters.
INSTANTIATE_TEST_SUITE_P(
    Table, Signatures,
    ::testing::Values(SignatureCase{u"function Copy(s: String; from, count: Integer): String", 3, 3, false, u"Copy"},
                      SignatureCase{u"function Format(Fmt: String; Args: array): String", 2, 2, false, u"Format"},
                      SignatureCase{u"procedure Inc(var i: Integer; incr: Integer = 1)", 2, 1, false, u"Inc"},
                      SignatureCase{u"procedure Randomize", 0, 0, false, u"Randomize"},
                      SignatureCase{u"macrofunction SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                                    3, 1, true, u"SUM"},
                      SignatureCase{u"procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)", 2, 1,
                                    false, u"SaveToStream"},
                      SignatureCase{u"function StrToBool(const S: string): Boolean;", 1, 1, false, u"StrToBool"},
                      SignatureCase{u"procedure Odd(a, b)", 0, 0, false, u"Odd"}),
    [](const ::testing::TestParamInfo<SignatureCase> &i) { return "Case" + std::to_string(i.index); });

TEST(SignatureDetails, VarGroupsAndDefaults)
{
    TfsScript s;
    AddStandardTypes(s);
    TfsMethodHelper m(QStringLiteral("procedure DecodeDate(Date: Extended; var Year, Month, Day: Integer)"), &s);
    ASSERT_EQ(m.Count(), 4);
    // var covers the whole group Year, Month, Day, so Params(3), Day, is a var parameter, while
    // Date is not.
    EXPECT_FALSE(m.Params(0)->IsVarParam);
    EXPECT_TRUE(m.Params(3)->IsVarParam);
    TfsMethodHelper inc(QStringLiteral("procedure Inc(var i: Integer; incr: Integer = 1)"), &s);
    EXPECT_EQ(inc.Params(1)->DefValue.ToInt32(), 1);
    EXPECT_TRUE(inc.Params(0)->IsVarParam);
    // A negative default is read as -5, and an Integer result maps to fvtInt.
    TfsMethodHelper neg(QStringLiteral("function F(x: Integer = -5): Integer"), &s);
    EXPECT_EQ(neg.Params(0)->DefValue.ToInt32(), -5);
    EXPECT_EQ(neg.Typ, fvtInt);
}

} // namespace
