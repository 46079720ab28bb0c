// The forms module: a form a script builds, shown offscreen, whose button
// runs a script procedure; the event adapters and what they copy back;
// controls freed by their form; handler errors inside the script's own
// modal loop.

#include "tests/script/script_lang_util.h"

#include "script/fs_iformsrtti.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

using namespace fstest;

namespace {

class Forms : public ::testing::Test
{
protected:
    QString Run(const QString &text) { return Src.Run(QStringLiteral("PascalScript"), text); }

    // The form a script left in the global variable F.
    TfsForm *FormOf(const char *var = "F")
    {
        // The variant held by the script variable is turned back into an object. qobject_cast
        // gives null when it is not a TfsForm, which is why callers assert on the result.
        return qobject_cast<TfsForm *>(fsVariantToQObject(Src.S.Variables(QString::fromLatin1(var))));
    }

    // The next form shown modally runs and has its first button clicked.
    void ClickTheFirstButtonOfTheNextModalForm()
    {
        // The singleShot with a 0 delay runs only once exec has started its event loop, so the
        // click happens while the form is really modal. The hook returns what exec returns.
        Src.Prompts.QueueModal([](QDialog *d) {
            QTimer::singleShot(0, d, [d] { d->findChild<QPushButton *>()->click(); });
            return d->exec();
        });
    }

    SourceScript Src;
};

TEST_F(Forms, AFormBuiltByAScriptRunsTheScriptProcedureOfItsButton)
{
    Src.Prompts.QueueModal([](QDialog *d) {
        // The window is really shown (offscreen) and its button really clicked.
        QTimer::singleShot(0, d, [d] {
            EXPECT_TRUE(d->isVisible());
            auto *button = d->findChild<QPushButton *>();
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), QStringLiteral("Go"));
            EXPECT_TRUE(button->isVisible());
            EXPECT_EQ(button->geometry(), QRect(10, 20, 80, 25));
            button->click();
        });
        return d->exec();
    });
    // The handler's message is shown first, during ShowModal. ShowModal then returns 1, for the
    // mrOk the handler set, and Clicks is 1 by then.
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B: TButton; Clicks: Integer;
procedure ButtonClick(Sender: TObject);
begin
  Clicks := Clicks + 1;
  ShowMessage('clicked ' + TButton(Sender).Caption + ' on ' + TButton(Sender).Owner.Name);
  F.ModalResult := mrOk;
end;
begin
  F := TForm.Create(nil);
  F.Name := 'Form1';
  F.Caption := 'Script form';
  B := TButton.Create(F);
  B.Parent := F;
  B.Caption := 'Go';
  B.SetBounds(10, 20, 80, 25);
  B.OnClick := @ButtonClick;
  ShowMessage(IntToStr(F.ShowModal) + ' after ' + IntToStr(Clicks) + ' click');
  F.Free;
end.)")),
              QStringLiteral("clicked Go on Form1\n1 after 1 click\n"));
    // The modal call is recorded with the caption the script gave the form.
    ASSERT_EQ(Src.Prompts.CallsOf(TfrxTestPrompts::TKind::Modal).size(), 1u);
    EXPECT_EQ(Src.Prompts.CallsOf(TfrxTestPrompts::TKind::Modal)[0].Caption, QStringLiteral("Script form"));
}

TEST_F(Forms, AButtonWithAModalResultClosesTheFormAfterItsOnClick)
{
    // The button's ModalResult is already on the form when OnClick runs, so the handler sees 6
    // (mrYes), and ShowModal then returns 6.
    ClickTheFirstButtonOfTheNextModalForm();
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B: TButton;
procedure Clicked(Sender: TObject);
begin
  ShowMessage('OnClick sees ' + IntToStr(F.ModalResult));
end;
begin
  F := TForm.Create(nil);
  B := TButton.Create(F);
  B.Parent := F;
  B.ModalResult := mrYes;
  B.OnClick := @Clicked;
  ShowMessage(IntToStr(F.ShowModal));
  F.Free;
end.)")),
              QStringLiteral("OnClick sees 6\n6\n"));
}

TEST_F(Forms, ClosingAFormAsksOnCloseQueryAndOnClose)
{
    // Query allows closing only from the second ask on, so the first close leaves the form open.
    // OnClose runs once, after the accepted close, and sees Asked = 2. ShowModal then returns 2.
    Src.Prompts.QueueModal([](QDialog *d) {
        QTimer::singleShot(0, d, [d] {
            d->close(); // refused by OnCloseQuery
            EXPECT_TRUE(d->isVisible());
            d->close(); // accepted
        });
        return d->exec();
    });
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; Asked: Integer;
procedure Query(Sender: TObject; var CanClose: Boolean);
begin
  Asked := Asked + 1;
  CanClose := Asked > 1;
end;
procedure Closing(Sender: TObject; var Action: TCloseAction);
begin
  ShowMessage('closing, asked ' + IntToStr(Asked));
  Action := caHide;
end;
begin
  F := TForm.Create(nil);
  F.OnCloseQuery := @Query;
  F.OnClose := @Closing;
  ShowMessage(IntToStr(F.ShowModal));
  F.Free;
end.)")),
              QStringLiteral("closing, asked 2\n2\n"));
}

// The adapters hand the handler's by-reference values back to the host.
TEST_F(Forms, KeyAdaptersCopyTheKeyBack)
{
    // The script only wires the handlers and shows nothing, so its output must be empty. The test
    // then fires the handlers itself.
    ASSERT_EQ(Run(QStringLiteral(R"(
var F: TForm; E: TEdit;
procedure KeyPress(Sender: TObject; var Key: Char);
begin
  if Key = 'a' then Key := 'B';
  if Key = 'x' then Key := #0;
end;
procedure KeyDown(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  if Key = VK_F2 then Key := 0;
  if Shift = ssShift + ssCtrl then ShowMessage('ctrl+shift ' + IntToStr(Key));
end;
begin
  F := TForm.Create(nil);
  E := TEdit.Create(F);
  E.Name := 'Edit1';
  E.Parent := F;
  E.OnKeyPress := @KeyPress;
  E.OnKeyDown := @KeyDown;
end.)")),
              QString());
    TfsForm *form = FormOf();
    ASSERT_TRUE(form);
    auto *edit = form->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    // The adapter is looked up on the control under the upper-case event name the script assigned.
    auto *press = fsEventAdapter<TfsKeyPressEvent>(edit, "ONKEYPRESS");
    auto *down = fsEventAdapter<TfsKeyEvent>(edit, "ONKEYDOWN");
    ASSERT_TRUE(press && down);
    // The handler's var Key is copied back: 'a' becomes 'B', and 'x' becomes #0, which arrives as
    // a null QChar.
    QChar key = u'a';
    press->Fire(edit, key);
    EXPECT_EQ(key, u'B');
    key = u'x';
    press->Fire(edit, key);
    EXPECT_TRUE(key.isNull());
    int vk = 113; // VK_F2
    // With no Shift bits, F2 is cleared to 0. The bits 1|4 match the script's ssShift + ssCtrl, so
    // 65 is left alone and the message is shown.
    down->Fire(edit, vk, 0);
    EXPECT_EQ(vk, 0);
    vk = 65;
    down->Fire(edit, vk, 1 | 4);
    EXPECT_EQ(vk, 65);
    EXPECT_EQ(Src.Shown(0), QStringLiteral("ctrl+shift 65\n"));

    // Through the window system: the typed 'a' arrives as 'B', 'x' never.
    for (const char *t : {"a", "x", "c"}) {
        // The key code is Qt::Key_A plus the letter's offset, so 'c' is sent as Qt::Key_A + 2.
        // Events sent to the edit pass through the OnKeyPress handler, so 'a' is typed as 'B', 'x'
        // is dropped and 'c' is kept.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A + (t[0] - 'a'), Qt::NoModifier, QString::fromLatin1(t));
        QApplication::sendEvent(edit, &e);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("Bc"));
}

TEST_F(Forms, ResizeAndCloseQueryAdaptersCopyBack)
{
    ASSERT_EQ(Run(QStringLiteral(R"(
var F: TForm;
procedure CanResize(Sender: TObject; var NewWidth, NewHeight: Integer; var Resize: Boolean);
begin
  if NewWidth > 500 then Resize := False else NewWidth := 100;
end;
procedure CloseQuery(Sender: TObject; var CanClose: Boolean);
begin
  CanClose := False;
end;
begin
  F := TForm.Create(nil);
  F.OnCanResize := @CanResize;
  F.OnCloseQuery := @CloseQuery;
end.)")),
              QString());
    TfsForm *form = FormOf();
    auto *resize = fsEventAdapter<TfsCanResizeEvent>(form, "ONCANRESIZE");
    auto *query = fsEventAdapter<TfsCloseQueryEvent>(form, "ONCLOSEQUERY");
    ASSERT_TRUE(resize && query);
    // Width 300 is not above 500, so NewWidth is forced to 100, the height stays 200 and Resize
    // stays True. Width 600 makes the handler refuse the resize.
    int w = 300, h = 200;
    bool ok = true;
    resize->Fire(form, w, h, ok);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 200);
    EXPECT_TRUE(ok);
    w = 600;
    resize->Fire(form, w, h, ok);
    EXPECT_FALSE(ok);
    bool canClose = true;
    query->Fire(form, canClose);
    EXPECT_FALSE(canClose);

    // The window system's resize follows the handler.
    form->resize(300, 150);
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->width(), 100);
    form->hide();
}

TEST_F(Forms, MouseEventsGiveButtonShiftAndPosition)
{
    ASSERT_EQ(Run(QStringLiteral(R"(
var F: TForm; L: TLabel;
procedure Down(Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);
begin
  ShowMessage(TComponent(Sender).Name + ' down ' + IntToStr(Button) + ' ' + IntToStr(Shift) + ' ' + IntToStr(X) + ',' + IntToStr(Y));
end;
procedure Click(Sender: TObject);
begin
  ShowMessage('click');
end;
begin
  F := TForm.Create(nil);
  L := TLabel.Create(F);
  L.Name := 'Label1';
  L.Parent := F;
  L.Caption := '<b>not markup</b>';
  L.OnMouseDown := @Down;
  L.OnClick := @Click;
end.)")),
              QString());
    // The caption is shown as plain text, so the markup in it is not rendered.
    auto *label = FormOf()->findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QPointF at(3, 4);
    // The press is a right button with Shift held and fires OnMouseDown. The release that follows
    // fires OnClick, which is the second line expected.
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(label, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    // mbRight = 1; ssShift (1) + ssRight (16) = 17.
    EXPECT_EQ(Src.Shown(0), QStringLiteral("Label1 down 1 17 3,4\nclick\n"));
}

// The Action an OnClose handler hands back decides: caNone keeps the window
// open, caMinimize minimizes it instead, caFree closes and frees it.
TEST_F(Forms, OnCloseActionKeepsMinimizesOrFreesTheForm)
{
    Src.Prompts.QueueModal([](QDialog *d) {
        QTimer::singleShot(0, d, [d] {
            d->close(); // caNone
            EXPECT_TRUE(d->isVisible());
            d->close(); // caMinimize
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(d->isMinimized());
            d->close(); // caFree
        });
        return d->exec();
    });
    // OnClose runs three times, hence "2 after 3". With caFree the form is freed, so setting
    // F.Caption afterwards raises "invalid object".
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; Calls: Integer;
procedure Closing(Sender: TObject; var Action: TCloseAction);
begin
  Calls := Calls + 1;
  if Calls = 1 then Action := caNone
  else if Calls = 2 then Action := caMinimize
  else Action := caFree;
end;
begin
  F := TForm.Create(nil);
  F.OnClose := @Closing;
  ShowMessage(IntToStr(F.ShowModal) + ' after ' + IntToStr(Calls));
  try
    F.Caption := 'x';
  except
    ShowMessage(ExceptionMessage);
  end;
end.)")),
              QStringLiteral("2 after 3\ninvalid object\n"));
}

TEST_F(Forms, AControlFreedByItsFormLeavesReferencesThatRaise)
{
    // Freeing the form also frees the controls it owns. Both the button reference and the list
    // box's Items then raise "invalid object".
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B: TButton; L: TListBox;
begin
  F := TForm.Create(nil);
  B := TButton.Create(F);
  L := TListBox.Create(F);
  L.Parent := F;
  L.Items.Add('one');
  F.Free;
  try
    B.Caption := 'gone';
  except
    ShowMessage('button: ' + ExceptionMessage);
  end;
  try
    L.Items.Add('two');
  except
    ShowMessage('items: ' + ExceptionMessage);
  end;
end.)")),
              QStringLiteral("button: invalid object\nitems: invalid object\n"));
}

TEST_F(Forms, AFormFreedInsideItsOwnButtonHandlerGoesAfterTheEvent)
{
    // F.Free inside the click handler does not break the modal loop: ShowModal still returns 2,
    // and only after that does F raise "invalid object".
    ClickTheFirstButtonOfTheNextModalForm();
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B: TButton;
procedure Clicked(Sender: TObject);
begin
  F.Free;
end;
begin
  F := TForm.Create(nil);
  B := TButton.Create(F);
  B.Parent := F;
  B.OnClick := @Clicked;
  ShowMessage(IntToStr(F.ShowModal));
  try
    F.Caption := 'x';
  except
    ShowMessage(ExceptionMessage);
  end;
end.)")),
              QStringLiteral("2\ninvalid object\n"));
}

TEST_F(Forms, AHandlerErrorInsideShowModalClosesTheFormAndIsRaisedByShowModal)
{
    // The handler's exception closes the modal form and is raised again from ShowModal, where the
    // script's own except block catches it.
    ClickTheFirstButtonOfTheNextModalForm();
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B: TButton;
procedure Clicked(Sender: TObject);
begin
  RaiseException('handler failed');
end;
begin
  F := TForm.Create(nil);
  B := TButton.Create(F);
  B.Parent := F;
  B.OnClick := @Clicked;
  try
    F.ShowModal;
  except
    ShowMessage('caught: ' + ExceptionMessage);
  end;
  F.Free;
end.)")),
              QStringLiteral("caught: handler failed\n"));
}

TEST_F(Forms, AHandlerErrorOutsideTheScriptGoesToTheErrorBox)
{
    // The handler is fired only after Run has returned. With no script code left to catch it, the
    // error goes to a message box with the Error icon.
    ASSERT_EQ(Run(QStringLiteral(R"(
var F: TForm; C: TCheckBox;
procedure Clicked(Sender: TObject);
begin
  RaiseException('late failure');
end;
begin
  F := TForm.Create(nil);
  C := TCheckBox.Create(F);
  C.Parent := F;
  C.OnClick := @Clicked;
end.)")),
              QString());
    FormOf()->findChild<QCheckBox *>()->click();
    EXPECT_EQ(Src.Prompts.Messages(), QStringList({"late failure"}));
    EXPECT_EQ(Src.Prompts.Calls.back().Icon, TfrxMsgIcon::Error);
}

// CommaText gives 3 items. Selecting index 2 on top of ItemIndex 1 gives a SelCount of 2. Setting
// the combo's Text to 'green' selects index 1. The CR LF splits the memo text into 2 lines, and
// Add makes 3.
TEST_F(Forms, ListAndComboItemsAreStringLists)
{
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; L: TListBox; C: TComboBox; M: TMemo;
begin
  F := TForm.Create(nil);
  L := TListBox.Create(F);
  L.Items.CommaText := 'x,y,z';
  L.ItemIndex := 1;
  L.MultiSelect := True;
  L.Selected[2] := True;
  ShowMessage(IntToStr(L.Items.Count) + ' ' + IntToStr(L.ItemIndex) + ' ' + IntToStr(L.SelCount));
  C := TComboBox.Create(F);
  C.Style := csDropDownList;
  C.Items.Add('red');
  C.Items.Add('green');
  C.Text := 'green';
  ShowMessage(IntToStr(C.ItemIndex) + ' ' + C.Text);
  M := TMemo.Create(F);
  M.Lines.Text := 'one'#13#10'two';
  M.Lines.Add('three');
  ShowMessage(IntToStr(M.Lines.Count) + ' ' + M.Lines[2] + ' ' + M.Lines.ClassName);
  F.Free;
end.)")),
              QStringLiteral("3 1 2\n1 green\n3 three TStrings\n"));
}

TEST_F(Forms, AlignedControlsFillTheirParent)
{
    // The client area is 200x100. The 30-high alTop control gets width 200, so the alClient one
    // starts at 30 and is 70 high. Raising the client height to 130 makes it 100 high.
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; T, C: TWinControl;
begin
  F := TForm.Create(nil);
  F.ClientWidth := 200;
  F.ClientHeight := 100;
  T := TWinControl.Create(F);
  T.Parent := F;
  T.Height := 30;
  T.Align := alTop;
  C := TWinControl.Create(F);
  C.Parent := F;
  C.Align := alClient;
  ShowMessage(IntToStr(T.Width) + ' ' + IntToStr(C.Top) + ' ' + IntToStr(C.Height));
  F.ClientHeight := 130;
  ShowMessage(IntToStr(C.Height));
  F.Free;
end.)")),
              QStringLiteral("200 30 70\n100\n"));
}

TEST_F(Forms, ApplicationIsTheProgramAndCannotBeFreed)
{
    // Freeing Application raises, and the Application variable is still found in the script
    // afterwards.
    EXPECT_EQ(Run(QStringLiteral(R"(
begin
  ShowMessage(Application.ClassName);
  Application.ProcessMessages;
  try
    Application.Free;
  except
    ShowMessage(ExceptionMessage);
  end;
end.)")),
              QStringLiteral("TApplication\nObjects of class TApplication cannot be freed by a script\n"));
    EXPECT_TRUE(Src.S.Find(QStringLiteral("Application")));
}


TEST_F(Forms, HintsShowOnlyWithShowHintAndTabStopLeavesTheTabChain)
{
    // A ShowHint of False leaves the button with no tooltip. TabStop False leaves it with click
    // focus only, while the edit keeps tab focus.
    ASSERT_EQ(Run(QStringLiteral(R"(
var F: TForm; E: TEdit; B: TButton;
begin
  F := TForm.Create(nil);
  E := TEdit.Create(F);
  E.Name := 'Edit1';
  E.Parent := F;
  E.Hint := 'Type here';
  B := TButton.Create(F);
  B.Parent := F;
  B.Hint := 'Press';
  B.ShowHint := False;
  B.TabStop := False;
  if B.ShowHint or not E.ShowHint or B.TabStop or not E.TabStop then ShowMessage('wrong');
  ShowMessage(B.Hint);
end.)")),
              QStringLiteral("Press\n"));
    TfsForm *form = FormOf();
    auto *edit = form->findChild<QLineEdit *>();
    auto *button = form->findChild<QPushButton *>();
    ASSERT_TRUE(edit && button);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Type here"));
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_EQ(button->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(edit->focusPolicy() & Qt::TabFocus);
}


TEST_F(Forms, AnchoredControlsFollowTheirParentsNewSize)
{
    // L prints 2 (akTop alone) and the new button C prints 3, the anchors it has by default. The
    // client area grows by 100 x 50. B, anchored right and bottom, moves from 150,70 to 250,120.
    // M, anchored on all sides, grows from 100x50 to 200x100. L, anchored only at the top, keeps
    // its top and moves from 90 to 140, half of the growth in width.
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TForm; B, C: TButton; M: TMemo; L: TLabel;
begin
  F := TForm.Create(nil);
  F.ClientWidth := 200;
  F.ClientHeight := 100;
  B := TButton.Create(F);
  B.SetBounds(150, 70, 40, 20);
  B.Anchors := akRight + akBottom;
  B.Parent := F;
  M := TMemo.Create(F);
  M.Parent := F;
  M.SetBounds(10, 10, 100, 50);
  M.Anchors := akLeft + akTop + akRight + akBottom;
  L := TLabel.Create(F);
  L.Parent := F;
  L.SetBounds(90, 10, 20, 15);
  L.Anchors := akTop;
  C := TButton.Create(F);
  ShowMessage(IntToStr(L.Anchors) + ' ' + IntToStr(C.Anchors));
  F.ClientWidth := 300;
  F.ClientHeight := 150;
  ShowMessage(IntToStr(B.Left) + ',' + IntToStr(B.Top) + ' ' + IntToStr(M.Width) + 'x' + IntToStr(M.Height) + ' ' +
    IntToStr(L.Left) + ',' + IntToStr(L.Top));
  F.Free;
end.)")),
              QStringLiteral("2 3\n250,120 200x100 140,10\n"));
}

} // namespace
