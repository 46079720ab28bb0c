// The dialogs module: message and input boxes and the common dialogs,
// answered through scripted prompts.

#include "tests/script/script_lang_util.h"

using namespace fstest;

namespace {

class Dialogs : public ::testing::Test
{
protected:
    QString Run(const QString &text) { return Src.Run(QStringLiteral("PascalScript"), text); }
    SourceScript Src;
};

TEST_F(Dialogs, MessageDlgShowsItsButtonsAndAnswersTheResultOfThePressedOne)
{
    // The three queued buttons answer the three MessageDlg calls in the order the script makes
    // them, so a, b and c come back as the results of mbYes, mbNo and mbAll: 6, 7 and 12.
    Src.Prompts.QueueButton(mbYes);
    Src.Prompts.QueueButton(mbNo);
    Src.Prompts.QueueButton(mbAll);
    const QString out = Run(QStringLiteral(R"(
var a, b, c: Integer;
begin
  a := MessageDlg('Text', mtConfirmation, mbYes + mbNo, 0);
  b := MessageDlg('Text', mtConfirmation, mbYes + mbNo, 0);
  c := MessageDlg('Careful', mtWarning, mbAll + mbCancel + mbHelp, 7);
  RaiseException(IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c));
end.)"));
    // Each MessageDlg puts its text on a line of the output. The exception the script raises ends
    // the output as "raised: " plus its message, with no newline after it.
    EXPECT_EQ(out, QStringLiteral("Text\nText\nCareful\nraised: 6 7 12"));
    const auto boxes = Src.Prompts.CallsOf(TfrxTestPrompts::TKind::Message);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Buttons, TfrxMsgButtons(mbYes | mbNo));
    // mtConfirmation is recorded as the Question icon with the caption "Confirm". mtWarning is
    // recorded with the caption "Warning".
    EXPECT_EQ(boxes[0].Icon, TfrxMsgIcon::Question);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Confirm"));
    // No help system: mbHelp shows no button.
    EXPECT_EQ(boxes[2].Buttons, TfrxMsgButtons(mbAll | mbCancel));
    EXPECT_EQ(boxes[2].Caption, QStringLiteral("Warning"));
}

TEST_F(Dialogs, InputBoxAndInputQueryReturnTheAnswerOrKeepTheDefault)
{
    // A queued string answers the next input prompt as if OK were pressed with that text, and
    // std::nullopt cancels it. The four answers are used in the order the script asks: the first
    // InputBox returns 'typed' and the cancelled second one returns its default. The first
    // InputQuery returns True and sets v to 'changed'. The cancelled last one returns False and
    // leaves v as 'changed'.
    Src.Prompts.QueueInput(QStringLiteral("typed"));
    Src.Prompts.QueueInput(std::nullopt);
    Src.Prompts.QueueInput(QStringLiteral("changed"));
    Src.Prompts.QueueInput(std::nullopt);
    EXPECT_EQ(Run(QStringLiteral(R"(
var v: String;
begin
  ShowMessage(InputBox('Caption', 'Prompt', 'default'));
  ShowMessage(InputBox('Caption', 'Prompt', 'default'));
  v := 'start';
  if InputQuery('Q', 'Your name', v) then ShowMessage('yes ' + v);
  if not InputQuery('Q', 'Your name', v) then ShowMessage('no ' + v);
end.)")),
              QStringLiteral("typed\ndefault\nyes changed\nno changed\n"));
    const auto inputs = Src.Prompts.CallsOf(TfrxTestPrompts::TKind::Input);
    ASSERT_EQ(inputs.size(), 4u);
    // For InputBox the recorded call keeps the caption. For InputQuery the prompt line is kept in
    // Text.
    EXPECT_EQ(inputs[0].Caption, QStringLiteral("Caption"));
    EXPECT_EQ(inputs[2].Text, QStringLiteral("Your name"));
}

TEST_F(Dialogs, TheCommonDialogsTakeTheirSettingsAndGiveTheAnswer)
{
    // Answers are taken in the order the script runs its dialogs: the open dialog gets the file,
    // the save dialog is cancelled, then come colour, font, print and printer setup.
    Src.Prompts.QueueFile(QStringLiteral("/tmp/chosen.txt"));
    Src.Prompts.QueueCancel();
    // The script prints the colour as 1193046, which is 0x123456 in decimal.
    Src.Prompts.QueueColor(TColor(0x123456));
    TfrxFontChoice font;
    font.Name = QStringLiteral("Courier New");
    // The font is answered at size 30 but comes back as 20, because the script sets MaxFontSize to
    // 20 before Execute.
    font.Size = 30;
    font.Style = 1;
    Src.Prompts.QueueFont(font);
    TfrxPrintChoice print;
    print.Copies = 3;
    // The Pages range reads back in the script as PrintRange 2, so the output line is "3 2 2-4".
    print.Range = TfrxPrintChoice::Pages;
    print.FromPage = 2;
    print.ToPage = 4;
    Src.Prompts.QueuePrint(print);
    Src.Prompts.QueuePrinterSetup(true);
    EXPECT_EQ(Run(QStringLiteral(R"(
var O: TOpenDialog; S: TSaveDialog; C: TColorDialog; F: TFontDialog; P: TPrintDialog; PS: TPrinterSetupDialog;
begin
  O := TOpenDialog.Create(nil);
  O.Title := 'Open a list';
  O.Filter := 'Text|*.txt|All|*.*';
  O.Options := O.Options + ofFileMustExist;
  if O.Execute then ShowMessage(O.FileName + ' ' + IntToStr(O.Files.Count));
  S := TSaveDialog.Create(nil);
  if not S.Execute then ShowMessage('save cancelled');
  C := TColorDialog.Create(nil);
  if C.Execute then ShowMessage(IntToStr(C.Color));
  F := TFontDialog.Create(nil);
  F.MaxFontSize := 20;
  if F.Execute then ShowMessage(F.Font.Name + ' ' + IntToStr(F.Font.Size) + ' ' + IntToStr(F.Font.Style));
  P := TPrintDialog.Create(nil);
  P.Options := poPageNums;
  P.MaxPage := 9;
  if P.Execute then ShowMessage(IntToStr(P.Copies) + ' ' + IntToStr(P.PrintRange) + ' ' + IntToStr(P.FromPage) + '-' + IntToStr(P.ToPage));
  PS := TPrinterSetupDialog.Create(nil);
  if PS.Execute then ShowMessage('set up');
  O.Free; S.Free; C.Free; F.Free; P.Free; PS.Free;
end.)")),
              QStringLiteral("/tmp/chosen.txt 1\nsave cancelled\n1193046\nCourier New 20 1\n3 2 2-4\nset up\n"));
    // Only the open dialog's settings are checked. MustExist reflects the ofFileMustExist option
    // the script added to Options.
    const auto opens = Src.Prompts.CallsOf(TfrxTestPrompts::TKind::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Options.Title, QStringLiteral("Open a list"));
    EXPECT_EQ(opens[0].Options.Filter, QStringLiteral("Text|*.txt|All|*.*"));
    EXPECT_TRUE(opens[0].Options.MustExist);
    // LastPrintOffer records what the print dialog offered. Page numbers are allowed because of
    // poPageNums. Print to file is not, because Options was set to poPageNums alone.
    EXPECT_TRUE(Src.Prompts.LastPrintOffer.AllowPages);
    EXPECT_FALSE(Src.Prompts.LastPrintOffer.AllowPrintToFile);
    EXPECT_EQ(Src.Prompts.LastPrintOffer.MaxPage, 9);
}

} // namespace
