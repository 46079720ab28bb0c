// The classes module: string lists, lists, streams, components and the XML
// tree through short scripts.

#include "tests/script/script_lang_util.h"

#include "platform/frxIniFile.h"
#include "script/fs_ibridge.h"
#include "tests/support/frxTestFiles.h"

#include <QTemporaryDir>

using namespace fstest;

namespace {

// Each test runs a PascalScript text through SourceScript and compares the lines it shows. The
// fixture gives the script a Dir variable holding a fresh temporary folder with a trailing slash,
// so file names can be built by plain concatenation.
class ClassesModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, the test stops before any script runs.
        ASSERT_TRUE(Dir.isValid());
        Src.Setup = [this](TfsScript &s) {
            s.AddVariable(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + u'/'));
        };
    }
    QString Run(const QString &text) { return Src.Run(QStringLiteral("PascalScript"), text); }
    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir Dir;
    SourceScript Src;
};

// Setting Sorted reorders the existing lines, so b,a becomes a,b. Find reports whether a line
// exists and otherwise where it would go, c at 2. Adding 'A' returns 0 while Count stays 2, so the
// comparison ignores case and the duplicate is dropped by default. dupError turns that into an
// exception, and Insert is refused on a sorted list.
TEST_F(ClassesModule, SortedStringListsFindAndPlaceTheirLines)
{
    EXPECT_EQ(Run(QStringLiteral(R"(
var L: TStringList; i: Integer;
begin
  L := TStringList.Create;
  L.Add('b');
  L.Add('a');
  L.Sorted := True;
  ShowMessage(L.Strings[0] + ' ' + IntToStr(L.Count));
  if L.Find('b', i) then ShowMessage('b at ' + IntToStr(i));
  if not L.Find('c', i) then ShowMessage('c would go to ' + IntToStr(i));
  ShowMessage(IntToStr(L.Add('A')) + ' ' + IntToStr(L.Count));
  L.Duplicates := dupError;
  try
    L.Add('B');
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    L.Insert(0, 'z');
  except
    ShowMessage(ExceptionMessage);
  end;
  L.Free;
end.)")),
              QStringLiteral("a 2\nb at 1\nc would go to 2\n0 2\nString list does not allow duplicates\n"
                             "Operation not allowed on sorted list\n"));
}

// Assigning an empty value removes the line b=2, and a new name is appended, giving a=1,c=3.
// CommaText splits on commas, trims unquoted items and keeps the quoted "y z" as one item. IndexOf
// ignores case and finds W at 2. A bad Names index raises an error that names the index.
TEST_F(ClassesModule, NamesAndValuesReadLinesOfNameEqualsValue)
{
    EXPECT_EQ(Run(QStringLiteral(R"(
var L: TStringList;
begin
  L := TStringList.Create;
  L.Add('b=2');
  L.Add('a=1');
  ShowMessage(L.Values['a'] + ' ' + L.Names[0] + ' ' + IntToStr(L.IndexOfName('a')));
  L.Values['c'] := '3';
  L.Values['b'] := '';
  ShowMessage(L.CommaText);
  L.CommaText := 'x, "y z",w';
  ShowMessage(IntToStr(L.Count) + ' [' + L[1] + '] ' + IntToStr(L.IndexOf('W')));
  try
    ShowMessage(L.Names[5]);
  except
    ShowMessage(ExceptionMessage);
  end;
  L.Free;
end.)")),
              QStringLiteral("1 b 1\na=1,c=3\n3 [y z] 2\nList index out of bounds (5)\n"));
}

// AddObject keeps a reference to O, not a copy, so after O.Free that entry reports invalid object.
// TList.Remove returns the removed item's former index, or -1 when the item is absent. Text ends
// each line with CRLF, which explains inner\r\n.
TEST_F(ClassesModule, AttachedObjectsAreReferencesThatAFreeMakesInvalid)
{
    EXPECT_EQ(Run(QStringLiteral(R"(
var L: TStringList; O: TStringList; T: TList;
begin
  L := TStringList.Create;
  O := TStringList.Create;
  O.Text := 'inner';
  L.AddObject('with', O);
  L.Add('without');
  ShowMessage(TStringList(L.Objects[0]).Text + IntToStr(L.IndexOfObject(O)));
  T := TList.Create;
  T.Add(O);
  T.Add(L);
  ShowMessage(IntToStr(T.Remove(T)) + ' ' + IntToStr(T.Count) + ' ' + IntToStr(T.Remove(O)) + ' ' + IntToStr(T.Count));
  T[0] := O;
  O.Free;
  try
    ShowMessage(TStringList(L.Objects[0]).Text);
  except
    ShowMessage(ExceptionMessage);
  end;
  T.Free;
  L.Free;
end.)")),
              QStringLiteral("inner\r\n0\n-1 2 0 1\ninvalid object\n"));
}

// Mended: Write never reads past the text it is given, and a negative Read
// count reads nothing.
TEST_F(ClassesModule, StreamsExchangeBytesWithTextsWithinTheirBounds)
{
    // After Seek(-2, soFromEnd) returns 3, a Read of 100 returns only the 2 bytes left. CopyFrom
    // with count 0 copies the whole source from its start, 5 bytes, even though M's position was
    // at its end. Text is written as UTF-8, so one Cyrillic letter is 2 bytes. A negative Position
    // raises an error that states the value.
    EXPECT_EQ(Run(QStringLiteral(R"(
var M, C: TMemoryStream; s: String;
begin
  M := TMemoryStream.Create;
  ShowMessage(IntToStr(M.Write('hello', 1000)) + ' ' + IntToStr(M.Size));
  ShowMessage(IntToStr(M.Write('!', -3)) + ' ' + IntToStr(M.Size));
  M.Position := 0;
  ShowMessage(IntToStr(M.Read(s, -1)) + ' [' + s + ']');
  ShowMessage(IntToStr(M.Read(s, 3)) + ' [' + s + '] ' + IntToStr(M.Position));
  ShowMessage(IntToStr(M.Seek(-2, soFromEnd)) + ' ' + IntToStr(M.Read(s, 100)) + ' [' + s + ']');
  C := TMemoryStream.Create;
  ShowMessage(IntToStr(C.CopyFrom(M, 0)) + ' ' + IntToStr(C.Size));
  M.Clear;
  ShowMessage(IntToStr(M.Write('ы', 10)));
  try
    M.Position := -1;
  except
    ShowMessage(ExceptionMessage);
  end;
  M.Free;
  C.Free;
end.)")),
              QStringLiteral("5 5\n0 5\n0 []\n3 [hel] 3\n3 2 [lo]\n5 5\n2\nInvalid stream position -1\n"));
}

// fmCreate makes the file, and a read-only open then returns its 3 bytes even when 10 are asked
// for. A missing file raises EFOpenError. The mode value 3 is refused with its number in the
// message.
TEST_F(ClassesModule, FileStreamsOpenByModeAndSaysWhyNot)
{
    EXPECT_EQ(Run(QStringLiteral(R"(
var F: TFileStream; s: String;
begin
  F := TFileStream.Create(Dir + 'a.bin', fmCreate);
  F.Write('abc', 3);
  F.Free;
  F := TFileStream.Create(Dir + 'a.bin', fmOpenRead or fmShareDenyNone);
  F.Read(s, 10);
  ShowMessage(s + ' ' + IntToStr(F.Size));
  F.Free;
  try
    F := TFileStream.Create(Dir + 'missing.bin', fmOpenRead);
  except
    ShowMessage(ExceptionClassName);
  end;
  try
    F := TFileStream.Create(Dir + 'a.bin', 3);
  except
    ShowMessage(ExceptionMessage);
  end;
end.)")),
              QStringLiteral("abc 3\nEFOpenError\nInvalid stream mode 3\n"));
}

TEST_F(ClassesModule, StringListFilesAreUtf8AndReadTheCyrillicCodePage)
{
    // This file is written as raw bytes with CRLF line ends, so LoadFromFile must pick the
    // encoding itself. The expected first message shows it reads them in the Cyrillic code page.
    frxWriteFile(Path("cp1251.txt"), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\nline 2\r\n"));
    EXPECT_EQ(Run(QStringLiteral(R"(
var L: TStringList;
begin
  L := TStringList.Create;
  L.LoadFromFile(Dir + 'cp1251.txt');
  ShowMessage(L[0] + '|' + L[1]);
  L.Add('ещё');
  L.SaveToFile(Dir + 'out.txt');
  L.Clear;
  L.LoadFromFile(Dir + 'out.txt');
  ShowMessage(IntToStr(L.Count) + ' ' + L[2]);
  L.Free;
end.)")),
              QString::fromUtf8("Привет|line 2\n3 ещё\n"));
    // SaveToFile writes UTF-8 with CRLF after every line, the last one included, whatever encoding
    // the loaded lines came from.
    EXPECT_EQ(frxReadFile(Path("out.txt")), QString::fromUtf8("Привет\r\nline 2\r\nещё\r\n").toUtf8());
}

TEST_F(ClassesModule, AFailedSaveLeavesTheFileAsItWas)
{
    frxWriteFile(Path("keep.txt"), "old\r\n");
    // The hook makes every atomic write report failure. SaveToFile then raises EFCreateError, and
    // the old content of the file stays.
    frxSetAtomicWriteHook([](const QString &) { return false; });
    const QString out = Run(QStringLiteral(R"(
var L: TStringList;
begin
  L := TStringList.Create;
  L.Add('new');
  try
    L.SaveToFile(Dir + 'keep.txt');
  except
    ShowMessage(ExceptionClassName);
  end;
  L.Free;
end.)"));
    // The hook is reset right after the run, so later tests that save files write normally.
    frxSetAtomicWriteHook({});
    EXPECT_EQ(out, QStringLiteral("EFCreateError\n"));
    EXPECT_EQ(frxReadFile(Path("keep.txt")), QByteArray("old\r\n"));
}

TEST_F(ClassesModule, TheXMLTreeFindsAddsAndMovesItems)
{
    // FindItem returns the child with that name, adding it when absent, so Count goes to 2 and
    // Find gives 1, or -1 for an unknown name. In Text, '&' is escaped as &#38;, and it is
    // unescaped on load. The root cannot be moved, an item cannot go under itself, and an owned
    // item cannot be freed. Clear frees the children, so the held A turns invalid.
    EXPECT_EQ(Run(QStringLiteral(R"(
var D: TfsXMLDocument; R, A, B, Free: TfsXMLItem; M: TMemoryStream;
begin
  D := TfsXMLDocument.Create;
  R := D.Root;
  R.Name := 'report';
  A := R.Add;
  A.Name := 'page';
  A.Prop['Width'] := '10 & 20';
  B := R.FindItem('band');
  ShowMessage(IntToStr(R.Count) + ' ' + IntToStr(R.Find('band')) + ' ' + IntToStr(R.Find('none')) + ' ' + B.Parent.Name);
  ShowMessage(A.Text + ' ' + B.Root.Name);
  try
    A.AddItem(R);
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    A.AddItem(A);
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    R.Free;
  except
    ShowMessage(ExceptionMessage);
  end;
  Free := TfsXMLItem.Create;
  Free.Name := 'loose';
  B.InsertItem(0, Free);
  ShowMessage(B[0].Name + ' ' + IntToStr(R.Count));
  M := TMemoryStream.Create;
  D.SaveToStream(M);
  D.Root.Clear;
  try
    ShowMessage(A.Name);
  except
    ShowMessage('after Clear: ' + ExceptionMessage);
  end;
  M.Position := 0;
  D.LoadFromStream(M);
  ShowMessage(D.Root.Items[1].Items[0].Name + ' ' + D.Root.Items[0].Prop['Width']);
  M.Free;
  D.Free;
end.)")),
              QStringLiteral("2 1 -1 report\nWidth=\"10 &#38; 20\" report\nThe root of a document cannot be moved\n"
                             "An item cannot be moved under itself\nCannot free an object that another object owns\n"
                             "loose 2\nafter Clear: invalid object\n"
                             "loose 10 & 20\n"));
}

TEST_F(ClassesModule, ComponentsAreFreedByTheirOwnerAndNamedUniquely)
{
    // Component names must be valid identifiers and are unique among one owner's children without
    // regard to case. Freeing the owner frees the components it owns, so C then reports invalid
    // object.
    EXPECT_EQ(Run(QStringLiteral(R"(
var O, C, D: TComponent;
begin
  O := TComponent.Create(nil);
  C := TComponent.Create(O);
  C.Name := 'First';
  D := TComponent.Create(O);
  try
    D.Name := 'first';
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    D.Name := '1abc';
  except
    ShowMessage(ExceptionMessage);
  end;
  ShowMessage(C.Owner.ClassName + ' ' + C.ClassName);
  O.Free;
  try
    ShowMessage(C.Name);
  except
    ShowMessage(ExceptionMessage);
  end;
end.)")),
              QStringLiteral("A component named first already exists\n'1abc' is not a valid component name\n"
                             "TComponent TComponent\ninvalid object\n"));
}

TEST_F(ClassesModule, AssignCopiesWithinAFamilyAndRefusesOthers)
{
    // Assign copies between string lists and refuses another class, or nil, with a message naming
    // both sides. The abstract TStrings cannot be created from a script.
    EXPECT_EQ(Run(QStringLiteral(R"(
var A, B: TStringList; F: TFont;
begin
  A := TStringList.Create;
  B := TStringList.Create;
  A.Text := 'one'#13#10'two';
  B.Assign(A);
  ShowMessage(B.CommaText);
  F := TFont.Create;
  try
    B.Assign(F);
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    B.Assign(nil);
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    TStrings.Create;
  except
    ShowMessage(ExceptionMessage);
  end;
  A.Free; B.Free; F.Free;
end.)")),
              QStringLiteral("one,two\nCannot assign a TFont to a TStringList\nCannot assign a nil to a TStringList\n"
                             "Cannot create an instance of abstract class TStrings\n"));
}

TEST_F(ClassesModule, ObjectsAScriptNeverFreedGoWithTheScript)
{
    // Objects the script created and never freed, including a component owned by another, go away
    // when the script is destroyed. The variant kept from L is live while src exists and dead once
    // its scope ends.
    Variant kept;
    {
        SourceScript src;
        ASSERT_EQ(src.Run(QStringLiteral("PascalScript"), QStringLiteral(R"(
var L: TStringList; O: TComponent;
begin
  L := TStringList.Create;
  O := TComponent.Create(nil);
  TComponent.Create(O);
end.)")),
                  QString());
        kept = src.S.Variables(QStringLiteral("L"));
        ASSERT_TRUE(fsIsLiveObject(kept));
    }
    EXPECT_FALSE(fsIsLiveObject(kept));
}


// A module of a higher layer (the report's classes) comes after the forms
// module, whose classes it may name as ancestors, and before the dialogs.
TEST(BridgeModules, AHostModuleGoesBetweenFormsAndDialogs)
{
    // seen is static so the callback can reach it without capturing anything. It is cleared first
    // in case the test runs more than once.
    static std::vector<QString> seen;
    seen.clear();
    // The callback records which of the forms, dialogs and ini classes the script already knows
    // when it runs. The single entry "forms - -" shows it ran once, after the forms module and
    // before the dialogs and ini modules.
    fsAddHostModule([](TfsScript *s) -> ZevIVORAvirov * {
        seen.push_back(QStringLiteral("%1 %2 %3")
                           .arg(s->Find(QStringLiteral("TForm")) ? "forms" : "-")
                           .arg(s->Find(QStringLiteral("TOpenDialog")) ? "dialogs" : "-")
                           .arg(s->Find(QStringLiteral("TIniFile")) ? "ini" : "-"));
        return new ZevIVORAvirov(s);
    });
    TfsScript script;
    script.AddRTTI();
    EXPECT_EQ(seen, std::vector<QString>({QStringLiteral("forms - -")}));
    // TIniFile exists once AddRTTI has finished, so its module was added after the host module
    // ran.
    EXPECT_TRUE(script.Find(QStringLiteral("TIniFile")));
}

} // namespace
