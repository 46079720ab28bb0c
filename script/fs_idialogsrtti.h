#pragma once

// The dialogs module: the common dialogs (open, save, colour, font, print,
// printer set-up) as components whose Execute asks the prompts object
// (platform/frxPrompts.h), and MessageDlg, InputBox and InputQuery, which do
// the same. Tests answer them with scripted prompts; a program without
// windows cancels them. Each of them needs the user-interface permission of
// the script's policy when it is shown; making the components does not.
//
// MessageDlg shows the buttons of its set (there is no help system, so
// mbHelp shows no button) and answers the mr... result of the button
// pressed; its caption and icon follow the message type (mtCustom: the
// application's title and no icon).

#include "script/fs_iclassesrtti.h"

#include "platform/frxColor.h"

class TfsFont;

class TfsCommonDialog : public TfsComponent
{
    Q_OBJECT
public:
    using TfsComponent::TfsComponent;
    int Options = 0;
};

class TfsFileDialog : public TfsCommonDialog
{
    Q_OBJECT
public:
    explicit TfsFileDialog(bool save);
    bool Save;
    QString FileName, Filter, InitialDir, DefaultExt, Title;
    int FilterIndex = 1;
    TfsStringList *Files;
};

class TfsColorDialog : public TfsCommonDialog
{
    Q_OBJECT
public:
    using TfsCommonDialog::TfsCommonDialog;
    TColor Color = clBlack;
};

class TfsFontDialog : public TfsCommonDialog
{
    Q_OBJECT
public:
    TfsFontDialog();
    TfsFont *Font;
    int Device = 0, MinFontSize = 0, MaxFontSize = 0;
};

class TfsPrintDialog : public TfsCommonDialog
{
    Q_OBJECT
public:
    using TfsCommonDialog::TfsCommonDialog;
    int Copies = 1, FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0, PrintRange = 0;
    bool Collate = false, PrintToFile = false;
};

class TfsPrinterSetupDialog : public TfsCommonDialog
{
    Q_OBJECT
public:
    using TfsCommonDialog::TfsCommonDialog;
};

class TfsDialogsFunctions : public TfsBridgeModule
{
public:
    explicit TfsDialogsFunctions(TfsScript *script);

protected:
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int, TfsInstance) override { return Variant(0); }
    void SetProp(int, TfsInstance, const Variant &) override {}
};
