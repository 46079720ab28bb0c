/*
 * Exposes the common dialogs (open and save file, color, font, print, printer setup) and the
 * MessageDlg, InputBox and InputQuery functions to scripts. D() builds the class descriptors once;
 * their properties read and write plain fields of the dialog objects through member-pointer
 * helpers. The module constructor registers the enum and set types, the classes with a shared
 * Execute method, and the global functions, each under a Tag. CallMethod dispatches on that tag:
 * for Execute it checks user-interface access, finds the concrete dialog, copies its fields into a
 * frxPrompts option struct, runs the prompt, and on success writes the user's choice back into the
 * fields.
 */
#include "script/fs_idialogsrtti.h"
#include "script/fs_igraphicsrtti.h"

#include "platform/frxPrompts.h"

#include <QApplication>

TfsFileDialog::TfsFileDialog(bool save) : Save(save), Files(new TfsStringList(this))
{
    // Set bits follow the element order of TOpenOptions registered in the constructor:
    // ofHideReadOnly is element 2, giving 4, and ofEnableSizing is element 19, giving 1 << 19.
    fsTagObject(Files, fsStringListClass());
    // ofHideReadOnly, ofEnableSizing
    Options = 4 | (1 << 19);
}

TfsFontDialog::TfsFontDialog() : Font(new TfsFont(this))
{
    fsTagObject(Font, fsFontClass());
    // fdEffects is element 2 of TFontDialogOptions, so its bit value is 4.
    Options = 4; // fdEffects
}

namespace {

// Set elements of the option sets (their bit numbers).
enum : int {
    // Each value is 1 shifted by the element's position in the name lists registered in the
    // constructor, so these must change with those lists: ofFileMustExist is the tenth name of
    // TOpenOptions (1 << 9), and poDisablePrintToFile is the sixth of TPrintDialogOptions (1 <<
    // 5).
    ofOverwritePrompt = 1 << 1, ofFileMustExist = 1 << 9,
    poPrintToFile = 1 << 0, poPageNums = 1 << 1, poSelection = 1 << 2, poDisablePrintToFile = 1 << 5,
};

// The buttons of TMsgDlgButtons in set order, with their results.
struct MsgButton
{
    TfrxMsgButton Button;
    int Result;
};
// Entry i matches bit i of a script TMsgDlgButtons value. mbHelp, the eleventh element, has no
// entry, so MessageDlg ignores its bit and can never return a result for it.
const MsgButton kMsgButtons[] = {
    {mbYes, 6},    {mbNo, 7},       {mbOK, 1},        {mbCancel, 2}, {mbAbort, 3},
    {mbRetry, 4},  {mbIgnore, 5},   {mbAll, 12},      {mbNoToAll, 13}, {mbYesToAll, 14},
};

// The getter returns the field as is and the setter stores ToInt32 of the value; kind defaults to
// Integer but is passed as Set or Enum for option sets and enumerations.
template <class T>
void IntProp(TfsQObjectClass &c, const char *name, const char *type, int T::*field, TfsPropKind kind = TfsPropKind::Integer)
{
    c.AddProp(fsProp<T>(name, kind, type, [field](T *d) { return d->*field; },
                        [field](T *d, const Variant &v) { d->*field = v.ToInt32(); }));
}

template <class T>
void StrProp(TfsQObjectClass &c, const char *name, QString T::*field)
{
    c.AddProp(fsProp<T>(name, TfsPropKind::String, "String", [field](T *d) { return d->*field; },
                        [field](T *d, const Variant &v) { d->*field = v.ToString(); }));
}

// Exposed as an Enum of type Boolean: reads give 0 or 1, and any nonzero written value becomes
// true.
template <class T>
void BoolProp(TfsQObjectClass &c, const char *name, bool T::*field)
{
    c.AddProp(fsProp<T>(name, TfsPropKind::Enum, "Boolean", [field](T *d) { return d->*field ? 1 : 0; },
                        [field](T *d, const Variant &v) { d->*field = v.ToInt32() != 0; }));
}

// All six dialog classes derive from CommonDialog, which derives from the component class, so they
// inherit the Execute method registered on it.
struct DialogsClasses
{
    TfsQObjectClass CommonDialog{QStringLiteral("TCommonDialog"), fsComponentClass()};
    TfsQObjectClass OpenDialog{QStringLiteral("TOpenDialog"), &CommonDialog};
    TfsQObjectClass SaveDialog{QStringLiteral("TSaveDialog"), &CommonDialog};
    TfsQObjectClass ColorDialog{QStringLiteral("TColorDialog"), &CommonDialog};
    TfsQObjectClass FontDialog{QStringLiteral("TFontDialog"), &CommonDialog};
    TfsQObjectClass PrintDialog{QStringLiteral("TPrintDialog"), &CommonDialog};
    TfsQObjectClass PrinterSetupDialog{QStringLiteral("TPrinterSetupDialog"), &CommonDialog};

    DialogsClasses()
    {
        // Open and save both create a TfsFileDialog; only the Save flag differs, and ExecuteFile
        // uses it to choose the prompt.
        OpenDialog.Make = [](const TfsQObjectClass *, QObject *) -> QObject * { return new TfsFileDialog(false); };
        SaveDialog.Make = [](const TfsQObjectClass *, QObject *) -> QObject * { return new TfsFileDialog(true); };
        ColorDialog.Make = fsMakerOf<TfsColorDialog>();
        FontDialog.Make = fsMakerOf<TfsFontDialog>();
        PrintDialog.Make = fsMakerOf<TfsPrintDialog>();
        PrinterSetupDialog.Make = fsMakerOf<TfsPrinterSetupDialog>();

        // Both file dialog classes get the same property set, since they share one C++ type.
        for (TfsQObjectClass *c : {&OpenDialog, &SaveDialog}) {
            StrProp<TfsFileDialog>(*c, "DefaultExt", &TfsFileDialog::DefaultExt);
            StrProp<TfsFileDialog>(*c, "FileName", &TfsFileDialog::FileName);
            c->AddProp(fsProp<TfsFileDialog>("Files", TfsPropKind::Class, "TStrings",
                                             [](TfsFileDialog *d) { return fsQObjectToVariant(d->Files); }));
            StrProp<TfsFileDialog>(*c, "Filter", &TfsFileDialog::Filter);
            IntProp<TfsFileDialog>(*c, "FilterIndex", "Integer", &TfsFileDialog::FilterIndex);
            StrProp<TfsFileDialog>(*c, "InitialDir", &TfsFileDialog::InitialDir);
            IntProp<TfsFileDialog>(*c, "Options", "TOpenOptions", &TfsFileDialog::Options, TfsPropKind::Set);
            StrProp<TfsFileDialog>(*c, "Title", &TfsFileDialog::Title);
        }
        // The color is read as a signed 32-bit integer and written through a uint32 cast, so large
        // values round-trip: stored 0xFFFFFFFF reads as -1, and writing -1 gives ToInt64 -1, which
        // casts back to 0xFFFFFFFF.
        ColorDialog.AddProp(fsProp<TfsColorDialog>("Color", TfsPropKind::Integer, "TColor",
                                                   [](TfsColorDialog *d) { return int(std::int32_t(d->Color)); },
                                                   [](TfsColorDialog *d, const Variant &v) { d->Color = TColor(std::uint32_t(v.ToInt64())); }));
        IntProp<TfsColorDialog>(ColorDialog, "Options", "TColorDialogOptions", &TfsColorDialog::Options, TfsPropKind::Set);

        IntProp<TfsFontDialog>(FontDialog, "Device", "TFontDialogDevice", &TfsFontDialog::Device, TfsPropKind::Enum);
        // The setter copies the given font into the dialog's own font object instead of replacing
        // it; a value that fsVariantAs cannot turn into a font leaves it unchanged.
        FontDialog.AddProp(fsProp<TfsFontDialog>("Font", TfsPropKind::Class, "TFont",
                                                 [](TfsFontDialog *d) { return fsQObjectToVariant(d->Font); },
                                                 [](TfsFontDialog *d, const Variant &v) {
                                                     if (auto *f = fsVariantAs<TfsFont>(v))
                                                         d->Font->AssignFrom(f);
                                                 }));
        IntProp<TfsFontDialog>(FontDialog, "MaxFontSize", "Integer", &TfsFontDialog::MaxFontSize);
        IntProp<TfsFontDialog>(FontDialog, "MinFontSize", "Integer", &TfsFontDialog::MinFontSize);
        IntProp<TfsFontDialog>(FontDialog, "Options", "TFontDialogOptions", &TfsFontDialog::Options, TfsPropKind::Set);

        BoolProp<TfsPrintDialog>(PrintDialog, "Collate", &TfsPrintDialog::Collate);
        IntProp<TfsPrintDialog>(PrintDialog, "Copies", "Integer", &TfsPrintDialog::Copies);
        IntProp<TfsPrintDialog>(PrintDialog, "FromPage", "Integer", &TfsPrintDialog::FromPage);
        IntProp<TfsPrintDialog>(PrintDialog, "MaxPage", "Integer", &TfsPrintDialog::MaxPage);
        IntProp<TfsPrintDialog>(PrintDialog, "MinPage", "Integer", &TfsPrintDialog::MinPage);
        IntProp<TfsPrintDialog>(PrintDialog, "Options", "TPrintDialogOptions", &TfsPrintDialog::Options, TfsPropKind::Set);
        IntProp<TfsPrintDialog>(PrintDialog, "PrintRange", "TPrintRange", &TfsPrintDialog::PrintRange, TfsPropKind::Enum);
        BoolProp<TfsPrintDialog>(PrintDialog, "PrintToFile", &TfsPrintDialog::PrintToFile);
        IntProp<TfsPrintDialog>(PrintDialog, "ToPage", "Integer", &TfsPrintDialog::ToPage);
    }
};

// Built on the first call as a function-local static and never deleted, so the descriptors stay
// valid for as long as the module uses them.
const DialogsClasses &D()
{
    static const DialogsClasses *d = new DialogsClasses;
    return *d;
}

QWidget *DialogParent()
{
    return QApplication::activeWindow();
}

// Only the must-exist and overwrite-prompt bits of Options reach the prompt. On success, FileName
// and Files both hold the single chosen path; on cancel, no field changes.
bool ExecuteFile(TfsFileDialog *d)
{
    TfrxFileDialogOptions o;
    o.Title = d->Title;
    o.InitialDir = d->InitialDir;
    o.Filter = d->Filter;
    o.FilterIndex = d->FilterIndex;
    o.DefaultExt = d->DefaultExt;
    o.FileName = d->FileName;
    o.MustExist = d->Options & ofFileMustExist;
    o.OverwritePrompt = d->Options & ofOverwritePrompt;
    QString chosen;
    const bool ok = d->Save ? frxSaveFileDialog(DialogParent(), o, chosen) : frxOpenFileDialog(DialogParent(), o, chosen);
    if (ok) {
        d->FileName = chosen;
        d->Files->SetLines({chosen});
    }
    return ok;
}

// The prompt starts from the dialog's current font; if it is cancelled, the font is untouched.
bool ExecuteFont(TfsFontDialog *d)
{
    TfrxFontChoice f;
    f.Name = d->Font->Name;
    f.Size = d->Font->Size();
    f.Style = d->Font->Style;
    f.Color = d->Font->Color;
    if (!frxPrompts().FontDialog(DialogParent(), f))
        return false;
    d->Font->Name = f.Name;
    // The limits apply only when positive and after the user has chosen: with MinFontSize 8 and
    // MaxFontSize 20, a chosen 24 becomes 20 and a chosen 6 becomes 8.
    int size = f.Size;
    if (d->MinFontSize > 0)
        size = std::max(size, d->MinFontSize);
    if (d->MaxFontSize > 0)
        size = std::min(size, d->MaxFontSize);
    // Only the lowest four style bits are kept.
    d->Font->Style = f.Style & 15u;
    d->Font->Color = f.Color;
    d->Font->SetSize(size);
    return true;
}

// A Copies value below 1 is passed as 1.
bool ExecutePrint(TfsPrintDialog *d)
{
    TfrxPrintChoice c;
    c.Copies = std::max(1, d->Copies);
    c.Collate = d->Collate;
    c.FromPage = d->FromPage;
    c.ToPage = d->ToPage;
    c.MinPage = d->MinPage;
    c.MaxPage = d->MaxPage;
    // PrintRange follows the TPrintRange order (prAllPages 0, prSelection 1, prPageNums 2); any
    // other value is treated as all pages.
    c.Range = d->PrintRange == 1 ? TfrxPrintChoice::Selection : d->PrintRange == 2 ? TfrxPrintChoice::Pages
                                                                                    : TfrxPrintChoice::All;
    c.PrintToFile = d->PrintToFile;
    c.AllowPages = d->Options & poPageNums;
    c.AllowSelection = d->Options & poSelection;
    // Print-to-file is offered only when poPrintToFile is set and poDisablePrintToFile is clear.
    c.AllowPrintToFile = (d->Options & poPrintToFile) && !(d->Options & poDisablePrintToFile);
    if (!frxPrompts().PrintDialog(DialogParent(), c))
        return false;
    // Only the user-changeable choices are written back; MinPage, MaxPage and Options keep their
    // values.
    d->Copies = c.Copies;
    d->Collate = c.Collate;
    d->FromPage = c.FromPage;
    d->ToPage = c.ToPage;
    d->PrintRange = c.Range == TfrxPrintChoice::Selection ? 1 : c.Range == TfrxPrintChoice::Pages ? 2 : 0;
    d->PrintToFile = c.PrintToFile;
    return true;
}

// type indexes TMsgDlgType in its registered order; mtCustom (4), or any value outside 0..3, gets
// no caption and no icon.
int MessageDlg(const QString &text, int type, int buttons)
{
    static const char *const captions[] = {"Warning", "Error", "Information", "Confirm"};
    static const TfrxMsgIcon icons[] = {TfrxMsgIcon::Warning, TfrxMsgIcon::Error, TfrxMsgIcon::Information,
                                        TfrxMsgIcon::Question};
    TfrxMsgButtons set = mbNone;
    // Example: buttons = (1 << 2) | (1 << 3) selects mbOK and mbCancel. If no bit matches a table
    // entry, a lone OK button is shown.
    for (std::size_t i = 0; i < std::size(kMsgButtons); ++i)
        if (buttons & (1 << i))
            set |= kMsgButtons[i].Button;
    if (set == mbNone)
        set = mbOK;
    // The default button is OK if present, then Yes, then the first present button in table order:
    // Yes|No gives Yes, and Abort|Retry|Ignore gives Abort.
    TfrxMsgButton def = mbNone;
    for (TfrxMsgButton b : {mbOK, mbYes})
        if (def == mbNone && (set & b))
            def = b;
    for (const MsgButton &b : kMsgButtons)
        if (def == mbNone && (set & b.Button))
            def = b.Button;
    const bool custom = type < 0 || type > 3;
    const TfrxMsgButton pressed =
        frxMessageBox(text, custom ? QString() : QString::fromLatin1(captions[type]),
                      custom ? TfrxMsgIcon::None : icons[type], set, def, DialogParent());
    // The pressed button is mapped back to its table result; a button not in the table yields 0.
    for (const MsgButton &b : kMsgButtons)
        if (b.Button == pressed)
            return b.Result;
    return 0;
}

// These tags are passed when registering methods and functions, and CallMethod switches on them.
enum Tag : int { tExecute, tMessageDlg, tInputBox, tInputQuery };

} // namespace

// The order of names in each set list below defines the bit positions used by the option constants
// and by kMsgButtons.
TfsDialogsFunctions::TfsDialogsFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    const DialogsClasses &k = D();
    script->AddEnumSet(QStringLiteral("TOpenOptions"),
                       QStringLiteral("ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, "
                                      "ofNoValidate, ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, "
                                      "ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, "
                                      "ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, "
                                      "ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing"));
    script->AddEnum(QStringLiteral("TFileEditStyle"), QStringLiteral("fsEdit, fsComboBox"));
    script->AddEnumSet(QStringLiteral("TColorDialogOptions"),
                       QStringLiteral("cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor"));
    script->AddEnumSet(QStringLiteral("TFontDialogOptions"),
                       QStringLiteral("fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, "
                                      "fdNoFaceSel, fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, "
                                      "fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize, fdScalableOnly, "
                                      "fdApplyButton"));
    script->AddEnum(QStringLiteral("TFontDialogDevice"), QStringLiteral("fdScreen, fdPrinter, fdBoth"));
    script->AddEnum(QStringLiteral("TPrintRange"), QStringLiteral("prAllPages, prSelection, prPageNums"));
    script->AddEnumSet(QStringLiteral("TPrintDialogOptions"),
                       QStringLiteral("poPrintToFile, poPageNums, poSelection, poWarning, poHelp, "
                                      "poDisablePrintToFile"));
    script->AddEnum(QStringLiteral("TMsgDlgType"),
                    QStringLiteral("mtWarning, mtError, mtInformation, mtConfirmation, mtCustom"));
    script->AddEnumSet(QStringLiteral("TMsgDlgButtons"),
                       QStringLiteral("mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, "
                                      "mbYesToAll, mbHelp"));

    // Execute is declared only on TCommonDialog; the six subclasses get it by inheritance.
    Method(AddClass(&k.CommonDialog, "TComponent"), "function Execute: Boolean", tExecute);
    for (const TfsQObjectClass *c : {&k.OpenDialog, &k.SaveDialog, &k.ColorDialog, &k.FontDialog, &k.PrintDialog,
                                     &k.PrinterSetupDialog})
        AddClass(c, "TCommonDialog");

    const QString other = QStringLiteral("ctOther");
    Function("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): "
             "Integer",
             tMessageDlg, other);
    Function("function InputBox(ACaption, APrompt, ADefault: string): string", tInputBox, other);
    Function("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean", tInputQuery, other);
}

Variant TfsDialogsFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *, TfsMethodHelper *m, bool)
{
    auto p = [m](int i) { return m->GetVParam(i); };
    switch (tag) {
    case tExecute: {
        // The user-interface access check runs before any prompt is shown.
        QObject *d = fsInstanceAs<TfsCommonDialog>(inst);
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("user interface (%1.Execute)").arg(inst.Class->ClassName()));
        if (auto *f = qobject_cast<TfsFileDialog *>(d))
            return Variant(ExecuteFile(f));
        if (auto *c = qobject_cast<TfsColorDialog *>(d))
            return Variant(frxPrompts().ColorDialog(DialogParent(), c->Color));
        if (auto *f = qobject_cast<TfsFontDialog *>(d))
            return Variant(ExecuteFont(f));
        if (auto *pd = qobject_cast<TfsPrintDialog *>(d))
            return Variant(ExecutePrint(pd));
        // Any instance that matches none of the four casts above gets the printer-setup prompt.
        return Variant(frxPrompts().PrinterSetupDialog(DialogParent()));
    }
    case tMessageDlg:
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("message box (MessageDlg)"));
        return Variant(MessageDlg(p(0).ToString(), p(1).ToInt32(), p(2).ToInt32()));
    case tInputBox: {
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("input box (InputBox)"));
        // If the prompt is cancelled, the default text (third argument) is returned unchanged.
        QString value = p(2).ToString();
        if (!frxPrompts().InputQuery(DialogParent(), p(0).ToString(), p(1).ToString(), value))
            return p(2).ToString();
        return Variant(value);
    }
    case tInputQuery: {
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("input box (InputQuery)"));
        // The var parameter is written back only when the prompt is confirmed; otherwise the
        // script's variable keeps its value.
        QString value = p(2).ToString();
        const bool ok = frxPrompts().InputQuery(DialogParent(), p(0).ToString(), p(1).ToString(), value);
        if (ok)
            m->SetVParam(2, Variant(value));
        return Variant(ok);
    }
    }
    // A tag not handled above returns 0.
    return Variant(0);
}
