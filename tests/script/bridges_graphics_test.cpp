// The graphics module: colour constants, drawing on a bitmap's canvas
// checked pixel by pixel, metafiles recorded through their canvas,
// pictures and bitmap files.

#include "tests/script/script_lang_util.h"

#include "platform/frxColor.h"
#include "script/fs_igraphicsrtti.h"

#include <QImage>
#include <QTemporaryDir>

using namespace fstest;

namespace {

class Graphics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Scripts see Dir as the temporary folder with a trailing slash, so file names are joined
        // by plain concatenation.
        Src.Setup = [this](TfsScript &s) {
            s.AddVariable(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + u'/'));
        };
    }
    QString Run(const QString &text) { return Src.Run(QStringLiteral("PascalScript"), text); }
    // Evaluates one expression with PascalScript syntax and returns its value as text.
    QString Eval(const QString &expr)
    {
        Src.S.SyntaxType = QStringLiteral("PascalScript");
        return Src.S.Evaluate(expr).ToString();
    }

    QTemporaryDir Dir;
    SourceScript Src;
};

TEST_F(Graphics, ColourConstantsAreTheTableReadAsSignedIntegers)
{
    // The values are read as signed 32-bit, so clBtnFace comes out negative while clNone stays
    // positive.
    EXPECT_EQ(Eval(QStringLiteral("clBtnFace")), QStringLiteral("-16777201"));
    EXPECT_EQ(Eval(QStringLiteral("clNone")), QStringLiteral("536870911"));
    EXPECT_EQ(Eval(QStringLiteral("clRed")), QStringLiteral("255"));
    EXPECT_EQ(Eval(QStringLiteral("crSize")), QStringLiteral("-22"));
    // Every entry of the colour table, in its order.
    int previous = -1;
    // Each table entry must exist as a script variable whose value is its colour cast to a signed
    // 32-bit integer. The entries must also be registered in table order, so each one's index in
    // the script has to be above the one before.
    for (const TfrxColorName &c : frxColorNames()) {
        TfsCustomVariable *v = Src.S.Find(QString::fromLatin1(c.Name));
        ASSERT_TRUE(v) << c.Name;
        EXPECT_EQ(v->GetValue().ToInt64(), std::int64_t(std::int32_t(c.Color))) << c.Name;
        int index = 0;
        while (index < Src.S.Count() && Src.S.Items(index) != v)
            ++index;
        EXPECT_GT(index, previous) << c.Name;
        previous = index;
    }
    EXPECT_EQ(frxColorNames().size(), 52u);
}

TEST_F(Graphics, ACanvasDrawsOnItsBitmap)
{
    // Colours hold red in the low byte, so the red fill is 255 and the blue border at 0,0 is
    // 16711680. Outside the rectangle the pixel is white, 16777215. The lime line at y 20 is
    // 65280, and the pixel set black is 0. Reading at x 40, one past the 40-pixel width, gives -1,
    // and the write at 99,99 is ignored without an error.
    EXPECT_EQ(Run(QStringLiteral(R"(
var B: TBitmap; C: TCanvas;
begin
  B := TBitmap.Create;
  B.Width := 40;
  B.Height := 30;
  C := B.Canvas;
  C.Brush.Color := clRed;
  C.Pen.Color := clBlue;
  C.Rectangle(0, 0, 20, 10);
  C.Pen.Color := clLime;
  C.MoveTo(0, 20);
  C.LineTo(40, 20);
  C.Pixels[39, 29] := clBlack;
  C.Pixels[99, 99] := clBlack;
  ShowMessage(IntToStr(C.Pixels[5, 5]) + ' ' + IntToStr(C.Pixels[0, 0]) + ' ' + IntToStr(C.Pixels[30, 5]) + ' ' +
    IntToStr(C.Pixels[10, 20]) + ' ' + IntToStr(C.Pixels[39, 29]) + ' ' + IntToStr(C.Pixels[40, 0]));
  B.Canvas.Brush.Style := bsClear;
  B.Canvas.Font.Size := 12;
  if (B.Canvas.TextWidth('WWW') > B.Canvas.TextWidth('i')) and (B.Canvas.TextHeight('x') >= 16) then
    ShowMessage('measured');
  B.SaveToFile(Dir + 'b.png');
  B.Free;
end.)")),
              QStringLiteral("255 16711680 16777215 65280 0 -1\nmeasured\n"));
    // The saved PNG keeps the bitmap's size and its red and green pixels.
    const QImage png(Dir.filePath(QStringLiteral("b.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(40, 30));
    EXPECT_EQ(png.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(png.pixelColor(10, 20), QColor(0, 255, 0));
}

TEST_F(Graphics, TextDrawnOnACanvasChangesItsPixels)
{
    // More than 10 black pixels after TextOut counts as text having been drawn.
    EXPECT_EQ(Run(QStringLiteral(R"(
var B: TBitmap; x, y, dark: Integer;
begin
  B := TBitmap.Create;
  B.Width := 60;
  B.Height := 30;
  B.Canvas.Font.Name := 'Arial';
  B.Canvas.Font.Size := 14;
  B.Canvas.Font.Color := clBlack;
  B.Canvas.TextOut(2, 2, 'Hi');
  for x := 0 to 59 do
    for y := 0 to 29 do
      if B.Canvas.Pixels[x, y] = clBlack then dark := dark + 1;
  if dark > 10 then ShowMessage('drawn');
  B.Free;
end.)")),
              QStringLiteral("drawn\n"));
}

TEST_F(Graphics, AMetafileReceivesWhatItsCanvasRecorded)
{
    // The metafile takes the 10x10 size of what its canvas recorded. Stretched twice as large onto
    // the bitmap, it makes pixel 15,15 blue (16711680). Loading the saved file back gives a
    // TMetafile, and setting P.Bitmap's width replaces the graphic with a TBitmap 3 wide.
    EXPECT_EQ(Run(QStringLiteral(R"(
var M: TMetafile; MC: TMetafileCanvas; B: TBitmap; P: TPicture;
begin
  M := TMetafile.Create;
  MC := TMetafileCanvas.Create(M, 0);
  MC.Brush.Color := clBlue;
  MC.Pen.Style := psClear;
  MC.Rectangle(0, 0, 10, 10);
  MC.Free;
  ShowMessage(IntToStr(M.Width) + 'x' + IntToStr(M.Height));
  B := TBitmap.Create;
  B.Width := 20;
  B.Height := 20;
  B.Canvas.StretchDraw(0, 0, 20, 20, M);
  ShowMessage(IntToStr(B.Canvas.Pixels[15, 15]));
  M.SaveToFile(Dir + 'm.qpic');
  P := TPicture.Create;
  P.LoadFromFile(Dir + 'm.qpic');
  ShowMessage(P.Graphic.ClassName + ' ' + IntToStr(P.Width));
  P.Bitmap.Width := 3;
  ShowMessage(P.Graphic.ClassName + ' ' + IntToStr(P.Width));
  P.Free;
  B.Free;
  M.Free;
end.)")),
              QStringLiteral("10x10\n16711680\nTMetafile 10\nTBitmap 3\n"));
}

TEST_F(Graphics, DrawingWithoutASurfaceAndImpossibleSizesAreRefused)
{
    // A canvas with no surface can still measure text but refuses to draw. A fresh bitmap's canvas
    // draws without raising. A width of 100000 is refused, with the height of 0 in the message. A
    // missing file raises EFOpenError, and the abstract TGraphic cannot be created.
    EXPECT_EQ(Run(QStringLiteral(R"(
var C: TCanvas; B: TBitmap; G: TGraphic;
begin
  C := TCanvas.Create;
  if C.TextWidth('abc') > 0 then ShowMessage('measured');
  try
    C.Rectangle(0, 0, 5, 5);
  except
    ShowMessage(ExceptionMessage);
  end;
  B := TBitmap.Create;
  B.Canvas.Rectangle(0, 0, 5, 5);
  try
    B.Width := 100000;
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    B.LoadFromFile(Dir + 'missing.png');
  except
    ShowMessage(ExceptionClassName);
  end;
  try
    G := TGraphic.Create;
  except
    ShowMessage(ExceptionMessage);
  end;
  C.Free;
  B.Free;
end.)")),
              QStringLiteral("measured\nCanvas does not allow drawing\nBitmap size 100000 x 0 is not allowed\nEFOpenError\n"
                             "Cannot create an instance of abstract class TGraphic\n"));
}

TEST_F(Graphics, ABitmapDrawnOnAnotherKeepsItsPixels)
{
    // A's yellow pixel at 1,1 lands at 6,6 as 65535, and 7,7 stays white. Drawing B onto itself at
    // 0,0 leaves both pixels as they were. Assign gives A B's width of 10.
    EXPECT_EQ(Run(QStringLiteral(R"(
var A, B: TBitmap;
begin
  A := TBitmap.Create;
  A.Width := 4;
  A.Height := 4;
  A.Canvas.Pixels[1, 1] := clYellow;
  B := TBitmap.Create;
  B.Width := 10;
  B.Height := 10;
  B.Canvas.Draw(5, 5, A);
  B.Canvas.Draw(0, 0, B);
  ShowMessage(IntToStr(B.Canvas.Pixels[6, 6]) + ' ' + IntToStr(B.Canvas.Pixels[7, 7]));
  A.Assign(B);
  ShowMessage(IntToStr(A.Width));
  A.Free;
  B.Free;
end.)")),
              QStringLiteral("65535 16777215\n10\n"));
}

} // namespace
