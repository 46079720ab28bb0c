/*
 * Answers the report's expressions and the script's value callbacks. Calc reads a lone data field
 * at once when no FR2 OnGetValue hook is set; anything else goes to CalcValue, which tries
 * DoGetValue's chain of name lookups, then a bare "<Name>" as Get, and finally the expression
 * cache running the text in FScript or a given scope. Errors from every step meet in CalcFailed,
 * and an EfrxCalcError that was already raised passes each catch untouched instead of being
 * reported again. FieldName keeps two caches of parsed Alias."Field" names: a small slot table
 * keyed by the address of the string's characters, and a hash keyed by text. Both are checked
 * again against the report's data set list on each use, and FEvaluating is the stack
 * ReportVariable uses to stop variables that refer to themselves.
 */
#include "report/engine/frxReportEvaluator.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>

#include <mutex>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "report/engine/frxAggregate.h"
#include "report/engine/frxCustomEngine.h"
#include "report/engine/frxScriptValues.h"
#include "report/engine/frxVariables.h"
#include "report/model/frxBands.h"
#include "report/model/frxCustomPreviewPages.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxReport.h"
#include "report/model/frxReportCollections.h"
#include "script/fs_iclasses.h"
#include "script/fs_iobjects.h"
#include "script/fs_iinterpreter.h"

namespace {

// Looks up a text resource by its Latin-1 key; the error prefixes clErrorInExp and clUnknownVar
// come from here.
QString res(const char *key)
{
    return frxResources().Get(QString::fromLatin1(key));
}

// "SUM(", "  count (" ...: an aggregate call written where a name was expected.
bool looksLikeAggregateCall(const QString &Name)
{
    // Matches a function name without regard to case after any leading spaces, then allows spaces
    // before the '('. For example "  count (" passes, "COUNTER(" fails because the character after
    // COUNT is 'E', and "SUM" with no parenthesis fails because j reaches the end.
    static const char *const names[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
    int i = 0;
    const int n = int(Name.size());
    while (i < n && Name.at(i).isSpace())
        ++i;
    for (const char *f : names) {
        const QLatin1StringView fn(f);
        if (QStringView(Name).mid(i, fn.size()).compare(fn, Qt::CaseInsensitive) != 0)
            continue;
        int j = i + int(fn.size());
        while (j < n && Name.at(j).isSpace())
            ++j;
        if (j < n && Name.at(j) == u'(')
            return true;
    }
    return false;
}

} // namespace

// Keeps the three pointers as given. The script variables stay null until SetScriptVariables, and
// until then SetCurrentObject and SetLocalValue do nothing.
TfrxReportEvaluator::TfrxReportEvaluator(TfrxReport *Report, TfsScript *Script, TfrxExpressionCache *Cache)
    : FReport(Report), FScript(Script), FCache(Cache)
{
}

void TfrxReportEvaluator::SetScriptVariables(TfsCustomVariable *Value, TfsCustomVariable *Self)
{
    FValueVar = Value;
    FSelfVar = Self;
}

// ---- Evaluation -----------------------------------------------------------------------------

QVariant TfrxReportEvaluator::Calc(const QString &Expr)
{
    // A data field (most expressions of a list) is read here at once; its
    // value is given as it is where the round trip through a script value
    // would give it back unchanged. What DoGetValue asks before the fields
    // (frxFR2Events().OnGetValue) must not be there.
    if (!frxFR2Events().OnGetValue) {
        TfrxDataSet *ds = nullptr;
        QString field;
        QVariant v;
        bool found = false;
        try {
            fsCheckStack();
            // FieldName succeeds only for an Alias."Field" text whose data set the report
            // resolves; arithmetic, aggregates and other names fall through to CalcValue below.
            if (FieldName(Expr, ds, field)) {
                v = ds->GetValue(field);
                found = true;
            }
        } catch (const EfrxCalcError &) {
            // A calculation error is already in the report's error list, so it is rethrown as it
            // is and never reaches the EfrxError handler below.
            throw;
        } catch (const EfrxError &e) {
            // Other data set errors, such as a bad field, take the same path as an expression
            // error. With FromScriptMethod false, CalcFailed logs and throws, so this return only
            // happens for an ignored division by zero.
            return frxToQVariant(CalcFailed(e.Message(), Variant::Null(), false));
        }
        if (found) {
            if (!frxIsNullValue(v)) {
                // A Null is left out before its type is even looked at, because ConvertNulls may
                // replace it. A date, an Int64 or any other type goes through FieldToVariant and
                // the script conversion.
                switch (v.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::Double:
                case QMetaType::QString: return v;
                default: break;
                }
            }
            return frxToQVariant(FieldToVariant(ds, field, std::move(v)));
        }
    }
    return frxToQVariant(CalcValue(Expr));
}

Variant TfrxReportEvaluator::CalcValue(const QString &Expr, TfsScript *Scope, bool FromScriptMethod)
{
    // The cache reports compile and run errors through this text instead of throwing. A thrown
    // EfrxError is stored here as well, so both kinds end in the same CalcFailed call.
    QString error;
    Variant v = Variant::Null();
    try {
        // Expressions nest through report variables, Get and IIF; a nesting
        // deep enough to endanger the stack is an error, not a crash.
        fsCheckStack();
        // A plain name that DoGetValue knows (a field, a system, report, global or script
        // variable) is never compiled.
        if (DoGetValue(Expr, v))
            return v;
        // "<Name>" alone (a field, most often) is what its wrapper would do: Get.
        if (Expr.size() > 2 && Expr.front() == u'<' && Expr.back() == u'>') {
            // The inner text must hold no other angle bracket and no quote, so "<a> + <b>" and
            // "<'x'>" are compiled instead. "<Page#>" becomes GetScriptValue("Page#"); the size
            // check keeps "<>" out.
            const QStringView inner = QStringView(Expr).mid(1, Expr.size() - 2);
            if (!inner.contains(u'<') && !inner.contains(u'>') && !inner.contains(u'\''))
                return GetScriptValue(inner.toString());
        }
        // Scope decides whose names the compiled wrapper sees; a null Scope uses the report's own
        // script.
        v = FCache->Calc(Expr, error, Scope ? Scope : FScript);
    } catch (const EfrxCalcError &) {
        throw;
    } catch (const EfrxError &e) {
        error = e.Message();
    }
    // An empty error means success, even when v is Null.
    if (error.isEmpty())
        return v;
    // v is what CalcFailed hands back when it lets a division by zero pass.
    return CalcFailed(std::move(error), v, FromScriptMethod);
}

Variant TfrxReportEvaluator::CalcFailed(QString Error, const Variant &Value, bool FromScriptMethod)
{
    // The test is on the exact message text, so only that wording is let through under
    // IgnoreDevByZero.
    if (Error == QLatin1StringView("Floating point division by zero") && FReport->EngineOptions()->IgnoreDevByZero)
        return Value;
    // A script's own Report.Calc gets an EfsError the script can catch, and nothing is added to
    // the report's errors.
    if (FromScriptMethod)
        throw EfsError(res("clErrorInExp") + Error);
    // With CurObject "Memo1" the message becomes "Memo1: " followed by the error, and that same
    // prefixed text is both logged and thrown.
    if (!FReport->CurObject.isEmpty())
        Error = FReport->CurObject + QStringLiteral(": ") + Error;
    FReport->AddError(Error);
    throw EfrxCalcError(Error);
}

Variant TfrxReportEvaluator::FieldToVariant(TfrxDataSet *DataSet, const QString &Field, QVariant Value)
{
    // Only a Null with ConvertNulls set is replaced, according to the field type; a field type the
    // switch does not list keeps its Null.
    if (frxIsNullValue(Value) && FReport->EngineOptions()->ConvertNulls) {
        switch (DataSet->GetFieldType(Field)) {
        case fftString: Value = QString(); break;
        case fftBoolean: Value = false; break;
        case fftNumeric:
        case fftDateTime: Value = 0; break;
        }
    }
    return frxToVariant(Value, FScript);
}

bool TfrxReportEvaluator::DoGetValue(const QString &Name, Variant &Value)
{
    // Value is reset first, so a caller sees Null whenever false is returned.
    Value = Variant::Null();
    const TfrxFR2Events &events = frxFR2Events();
    // The program-wide hook is asked before the data fields and wins over them; an invalid
    // QVariant means it gave no answer.
    if (events.OnGetValue) {
        QVariant v;
        events.OnGetValue(Name, v);
        if (v.isValid()) {
            Value = frxToVariant(v, FScript);
            return true;
        }
    }

    TfrxDataSet *ds = nullptr;
    QString field;
    if (FieldName(Name, ds, field)) {
        Value = FieldToVariant(ds, field, ds->GetValue(field));
        return true;
    }

    if (SystemVariable(Name, Value))
        return true;

    // The report's OnGetValue is asked first, and OnNewGetValue only when the first left the value
    // invalid.
    if (FReport->OnGetValue || FReport->OnNewGetValue) {
        QVariant v;
        if (FReport->OnGetValue)
            FReport->OnGetValue(Name, v);
        if (!v.isValid() && FReport->OnNewGetValue)
            FReport->OnNewGetValue(FReport, Name, v);
        if (v.isValid()) {
            Value = frxToVariant(v, FScript);
            return true;
        }
    }

    if (ReportVariable(Name, Value))
        return true;

    QVariant global;
    if (frxGetGlobalVariable(Name, global)) {
        Value = frxToVariant(global, FScript);
        return true;
    }

    // Script variables are looked at only while no OnGetScriptValue hook is set. A local that is
    // not a TfsVariable fails the dynamic_cast, and the lookup ends with false.
    if (!events.OnGetScriptValue)
        if (auto *var = dynamic_cast<TfsVariable *>(FScript->FindLocal(Name))) {
            Value = var->GetValue();
            return true;
        }
    return false;
}

bool TfrxReportEvaluator::FieldName(const QString &Name, TfrxDataSet *&DataSet, QString &Field)
{
    const TfrxReportDataSets *list = FReport->DataSets();
    // The same characters as a name taken apart before: the answer stands
    // while the data set is still in the list under the name it had.
    const quint64 key = quint64(reinterpret_cast<quintptr>(Name.constData())) * 0x9E3779B97F4A7C15ull;
    // The key is the address of the string's characters, not their text. The same QString passed
    // row after row lands in the same place, while an equal text held in another buffer misses
    // here and is found through FFieldNames. The top six bits of the product give the home slot, 0
    // to 63.
    const int home = int(key >> 58) % kFieldSlots;
    int at = -1;
    // Up to kFieldProbes places from home are scanned, wrapping round; for example home 62 looks
    // at 62, 63, 0 and 1, for a slot holding the same buffer and length.
    for (int k = 0; k < kFieldProbes && at < 0; ++k) {
        const TFieldSlot &s = FFieldSlots[(home + k) % kFieldSlots];
        if (s.Name.constData() == Name.constData() && s.Name.size() == Name.size())
            at = (home + k) % kFieldSlots;
    }
    if (at < 0) {
        // Where the answer found below is kept: a free place near its home, else one in turn.
        at = (home + FFieldSlotTurn++ % kFieldProbes) % kFieldSlots;
        for (int k = 0; k < kFieldProbes; ++k)
            if (FFieldSlots[(home + k) % kFieldSlots].Name.isNull()) {
                at = (home + k) % kFieldSlots;
                break;
            }
    }
    TFieldSlot &slot = FFieldSlots[at];
    // A slot picked as free or for overwriting fails this test and is only written further down.
    // An empty name is never answered from a slot.
    if (slot.Name.constData() == Name.constData() && slot.Name.size() == Name.size() && !Name.isEmpty()) {
        const TFieldName &f = slot.Found;
        // A cached entry without a data set is a name already known to be no field, answered false
        // without parsing again.
        if (!f.DataSet)
            return false;
        // The data set must still sit at the recorded index of the report's list. The name test
        // first accepts the very UserName buffer that was stored; otherwise an equal name found by
        // frxSameName is accepted and stored, so the next call takes the quick test.
        if (f.Index >= 0 && f.Index < list->Count() && list->Items(f.Index)->DataSet() == f.DataSet) {
            const QString &now = f.DataSet->UserName();
            const bool sameName =
                !now.isEmpty() && now.constData() == slot.UserName.constData() && now.size() == slot.UserName.size();
            if (sameName || frxSameName(now, f.Alias)) {
                if (!sameName)
                    slot.UserName = now;
                DataSet = f.DataSet;
                Field = f.Field;
                return !Field.isEmpty();
            }
        }
    }
    // The text-keyed map catches an equal name held in another buffer. A hit that still checks out
    // against the list is copied into the slot for the next call with this buffer.
    if (auto it = FFieldNames.constFind(Name); it != FFieldNames.cend()) {
        const TFieldName &f = it.value();
        if (!f.DataSet)
            return false;
        // The list may have changed since: the data set must still be there,
        // under the same name.
        if (f.Index < list->Count() && list->Items(f.Index)->DataSet() == f.DataSet &&
            frxSameName(f.DataSet->UserName(), f.Alias)) {
            slot = TFieldSlot{Name, f.DataSet->UserName(), f};
            DataSet = f.DataSet;
            Field = f.Field;
            return !Field.isEmpty();
        }
    }
    // Past 4096 entries the map is emptied as a whole, which keeps its size bounded across many
    // distinct expressions.
    if (FFieldNames.size() > 4096)
        FFieldNames.clear();
    TFieldName f;
    // Only a text containing ." is parsed: for Customers."Name" the alias is Customers.
    // GetDatasetAndField resolves the data set and field, and the loop records the data set's
    // position in the report's list.
    const qsizetype dot = Name.indexOf(QLatin1StringView(".\""));
    if (dot >= 0) {
        f.Alias = Name.left(dot);
        FReport->GetDatasetAndField(Name, f.DataSet, f.Field);
        for (int i = 0; f.DataSet && i < list->Count(); ++i)
            if (list->Items(i)->DataSet() == f.DataSet) {
                f.Index = i;
                break;
            }
    }
    DataSet = f.DataSet;
    Field = f.Field;
    // Kept: a field of a data set in the report's list, and a name that is
    // no field name at all. A field name whose data set is not there (yet,
    // or under that name), or is outside the list, is looked up every time:
    // the data set may come.
    if (f.DataSet ? f.Index >= 0 : dot < 0) {
        // The data set's UserName is stored at the time of caching; the slot's quick name test
        // compares against that buffer.
        slot = TFieldSlot{Name, f.DataSet ? f.DataSet->UserName() : QString(), f};
        FFieldNames.insert(Name, f);
    }
    return DataSet && !Field.isEmpty();
}

bool TfrxReportEvaluator::SystemVariable(const QString &Name, Variant &Value)
{
    // The position in SysVariables decides the meaning. The length test skips most names before
    // the comparison, which ignores letter case.
    const QStringList &names = FReport->SysVariables();
    int index = -1;
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).size() == Name.size() && names.at(i).compare(Name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    TfrxReportEngine *engine = FReport->Engine();
    const auto *custom = dynamic_cast<const TfrxCustomEngine *>(engine);
    // Only indexes 2 to 4 read the preview pages, so the pages are fetched only for them; without
    // pages those values are 0.
    TfrxCustomPreviewPages *pages = index >= 2 && index <= 4 ? frxPreviewPagesOf(FReport) : nullptr;
    switch (index) {
    case 0:
        // Outside a custom engine the date is today at midnight and the time is the part of the
        // day gone by. For example 06:00 gives 21600000 / 86400000 = 0.25.
        Value = Variant::Date(custom ? custom->StartDate
                                     : frxQDateTimeToTDateTime(QDateTime(QDate::currentDate(), QTime(0, 0))));
        break;
    case 1:
        Value = Variant::Date(custom ? custom->StartTime
                                     : double(QTime::currentTime().msecsSinceStartOfDay()) / 86400000.0);
        break;
    case 2: Value = Variant(pages ? pages->GetLogicalPageNo() : 0); break;
    // CurPage counts from 0, so CurPage 4 gives 5. The max with -1 keeps any value below -1 at 0
    // after the +1.
    case 3: Value = Variant(pages ? std::max(pages->CurPage, -1) + 1 : 0); break;
    case 4: Value = Variant(pages ? pages->GetLogicalTotalPages() : 0); break;
    case 5: Value = Variant(engine ? engine->TotalPages() : 0); break;
    case 6: Value = Variant(custom ? custom->CurLine : 0); break;
    case 7: Value = Variant(custom ? custom->CurLineThrough : 0); break;
    case 8: {
        QVariant v;
        // The result of frxGetGlobalVariable is not checked, so when CopyName0 is absent the
        // invalid QVariant is converted as it is.
        frxGetGlobalVariable(QStringLiteral("CopyName0"), v);
        Value = frxToVariant(v, FScript);
        break;
    }
    default: return false;
    }
    return true;
}

bool TfrxReportEvaluator::ReportVariable(const QString &Name, Variant &Value)
{
    const TfrxVariable *var = FReport->Variables()->Find(Name);
    if (!var)
        return false;
    const QVariant stored = var->Value;
    // A value that is not text, such as a number or a date, is converted without being evaluated.
    if (stored.typeId() != QMetaType::QString) {
        Value = frxToVariant(stored, FScript);
        return true;
    }
    const QString text = stored.toString();
    // Text with a line break is given back as the text itself and is not compiled.
    if (text.contains(u'\r') || text.contains(u'\n')) {
        Value = Variant(text);
        return true;
    }
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); })) {
        // A variable left empty has no value rather than an empty expression.
        Value = Variant::Null();
        return true;
    }
    // The value is an expression; one that leads back to this variable,
    // directly or round a loop, has no value.
    if (FEvaluating.contains(var)) {
        // The loop is logged, not thrown, and the value is Null, so the evaluation that met the
        // loop goes on.
        FReport->AddError(res("clUnknownVar") + u' ' + Name);
        Value = Variant::Null();
        return true;
    }
    // The variable is pushed before its text is evaluated and popped on both the normal and the
    // exception path. FEvaluating thus holds just the chain now being evaluated, and a variable
    // that leads back to one of them finds it above.
    FEvaluating.push_back(var);
    try {
        Value = CalcValue(text);
    } catch (...) {
        FEvaluating.removeLast();
        throw;
    }
    FEvaluating.removeLast();
    return true;
}

// ---- Script callbacks ------------------------------------------------------------------------

Variant TfrxReportEvaluator::GetScriptValue(const QString &Name)
{
    // Order of lookups: the DoGetValue chain, then an aggregate text such as "SUM(<x>)" compiled
    // as an expression, then the OnGetScriptValue hook. The hook's answer is returned even when it
    // is invalid.
    Variant v;
    if (DoGetValue(Name, v))
        return v;
    if (looksLikeAggregateCall(Name))
        return CalcValue(Name);
    if (const auto &hook = frxFR2Events().OnGetScriptValue) {
        QVariant r;
        hook(QVariantList{Name}, r);
        return frxToVariant(r, FScript);
    }
    // An unknown name is logged and gives Null instead of throwing, so the script keeps running.
    FReport->AddError(res("clUnknownVar") + u' ' + Name);
    return Variant::Null();
}

void TfrxReportEvaluator::SetScriptValue(const QString &Name, const Variant &Value)
{
    // The value goes straight into the report's Variables. Because ReportVariable evaluates text,
    // a text value set here is later read back as an expression when its name is looked up.
    FReport->Variables()->SetValue(Name, frxToQVariant(Value));
}

Variant TfrxReportEvaluator::MacroArgument(const Variant &Text, TfsScript *Scope)
{
    // A blank argument text gives 0 instead of compiling an empty expression; otherwise the text
    // is evaluated in the caller's scope.
    const QString t = Text.ToString().trimmed();
    return t.isEmpty() ? Variant(0) : CalcValue(t, Scope);
}

Variant TfrxReportEvaluator::CallMethod(const QString &MethodName, TfsMethodHelper *Caller)
{
    // The arguments are evaluated with the names of the script that made the call.
    TfsScript *scope = Caller->Program ? Caller->Program : FScript;
    // IIF evaluates its condition text and then the text of one branch only. Any condition that is
    // not a Boolean true, including Null or a number, picks the false branch at parameter 2.
    if (MethodName.compare(QLatin1StringView("IIF"), Qt::CaseInsensitive) == 0) {
        try {
            const Variant c = CalcValue(Caller->GetVParam(0).ToString(), scope);
            const int branch = c.IsBool() && c.RawBool() ? 1 : 2;
            return CalcValue(Caller->GetVParam(branch).ToString(), scope);
        } catch (const EfrxError &) {
            return Variant::Null();
        }
    }
    // COUNT has no expression argument, so its band and flags sit one place earlier.
    // COUNT(MasterData1, 1) reads them at 0 and 1, while SUM(<x>, MasterData1, 1) reads them at 1
    // and 2, with the expression passed to the engine as text.
    const bool count = frxAggregateFunctionOf(MethodName) == agCount;
    const int first = count ? 0 : 1;
    const QString expr = count ? QString() : Caller->GetVParam(0).ToString().trimmed();
    const Variant bandValue = MacroArgument(Caller->GetVParam(first), scope);
    const int flags = MacroArgument(Caller->GetVParam(first + 1), scope).ToInt32();
    auto *engine = dynamic_cast<TfrxCustomEngine *>(FReport->Engine());
    // Without a custom engine the aggregate cannot be asked for, and the result is Null.
    if (!engine)
        return Variant::Null();
    TfrxBand *band = frx_cast<TfrxBand>(frxVariantToComponent(bandValue));
    return frxToVariant(engine->GetAggregateValue(MethodName, expr, band, flags), FScript);
}

Variant TfrxReportEvaluator::DoUserFunction(const QString &MethodName, Variant &Params)
{
    if (!FReport->OnUserFunction)
        return Variant::Null();
    QList<QVariant> args;
    // Params that is not an array gives low 0 and high -1, so the handler gets no arguments.
    const int low = Params.IsArray() ? Params.ArrayLowBound(1) : 0;
    const int high = Params.IsArray() ? Params.ArrayHighBound(1) : -1;
    for (int i = low; i <= high; ++i)
        args << frxToQVariant(Params.ArrayGet(&i, 1));
    const QVariant result = FReport->OnUserFunction(MethodName, args);
    // After the call the arguments are written back into the array, so the handler can return
    // values through them. The bound on args.size() stops at a list the handler made shorter.
    for (int i = low; i <= high && i - low < args.size(); ++i)
        Params.ArrayAt(&i, 1) = frxToVariant(args.at(i - low), FScript);
    return frxToVariant(result, FScript);
}

// ---- Views ----------------------------------------------------------------------------------

QString TfrxReportEvaluator::ScriptLanguage() const
{
    return FReport->ScriptLanguage();
}

void TfrxReportEvaluator::SetCurrentObject(TfrxComponent *Obj)
{
    if (!FSelfVar)
        return;
    if (!Obj) {
        FSelfVar->SetValue(Variant::Null());
        return;
    }
    // Every object of every band passes here on every row (mostly of one class).
    const TfrxClassInfo *info = &Obj->ClassInfo();
    // A one-entry memo sits in front of the hash, so objects of the class just seen skip the
    // lookup. On a miss, operator[] inserts a null entry that frxScriptClassOf then fills; the
    // class found is kept for later objects.
    if (info != FLastSelfInfo) {
        const TfsHostClass *&found = FSelfClasses[info];
        if (!found)
            found = frxScriptClassOf(Obj, FScript);
        FLastSelfInfo = info;
        FLastSelfClass = found;
    }
    const TfsHostClass *cls = FLastSelfClass;
    // The object is put under destruction watch before it becomes the value of Self.
    Obj->WatchDestruction();
    FSelfVar->SetValue(fsObjectToVariant(Obj, cls));
}

void TfrxReportEvaluator::SetLocalValue(const QVariant &Value)
{
    // This is ignored until SetScriptVariables has given a Value variable.
    if (FValueVar)
        FValueVar->SetValue(frxToVariant(Value, FScript));
}

bool TfrxReportEvaluator::IsBlobField(TfrxComponent *DataSet, const QString &Field)
{
    // A component that is not a data set gives false.
    TfrxDataSet *ds = frx_cast<TfrxDataSet>(DataSet);
    return ds && ds->IsBlobField(Field);
}

QByteArray TfrxReportEvaluator::BlobData(TfrxComponent *DataSet, const QString &Field)
{
    TfrxDataSet *ds = frx_cast<TfrxDataSet>(DataSet);
    if (!ds)
        return QByteArray();
    // The blob is copied into an in-memory buffer, and its bytes are returned; a component that is
    // not a data set gives empty bytes.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ds->AssignBlobTo(Field, &buf);
    return buf.data();
}

QVariant TfrxReportEvaluator::FieldValue(TfrxComponent *DataSet, const QString &Field)
{
    TfrxDataSet *ds = frx_cast<TfrxDataSet>(DataSet);
    // A component that is not a data set gives frxNullValue.
    return ds ? ds->GetValue(Field) : frxNullValue();
}

QString TfrxReportEvaluator::FieldDisplayText(TfrxComponent *DataSet, const QString &Field)
{
    TfrxDataSet *ds = frx_cast<TfrxDataSet>(DataSet);
    return ds ? ds->GetDisplayText(Field) : QString();
}

bool TfrxReportEvaluator::GlobalVariable(const QString &Name, QVariant &Value)
{
    return frxGetGlobalVariable(Name, Value);
}
