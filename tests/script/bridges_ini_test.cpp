// The ini-file module: string lists in sections, typed values, memory and
// file-backed ini files, and the writes that must never lose a file.

#include "tests/script/script_lang_util.h"

#include "platform/frxIniFile.h"
#include "tests/support/frxTestFiles.h"

#include <QTemporaryDir>

using namespace fstest;

namespace {

// Runs script texts against ini files in a fresh temporary directory and compares the ShowMessage
// output, one line per call, with the expected text. SetUp gives every script the variable Dir,
// ending in a slash, so scripts build paths as Dir + 'name.ini'. Lines reads a file back through
// TfrxIniFile, outside the script, to check what was actually stored. Tests that need a file in a
// given state write it with frxWriteFile first. The date test also swaps the process-wide format
// settings for each case.
class IniFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Setup runs on the script before each Run, so Dir needs no declaration in the script
        // text.
        Src.Setup = [this](TfsScript &s) {
            s.AddVariable(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + u'/'));
        };
    }
    QString Run(const QString &text) { return Src.Run(QStringLiteral("PascalScript"), text); }
    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }
    QStringList Lines(const char *name) const
    {
        TfrxIniFile ini;
        ini.Load(Path(name));
        return ini.Lines();
    }

    QTemporaryDir Dir;
    SourceScript Src;
};

TEST_F(IniFiles, WriteTStringsThenReadTStringsGivesTheLinesBack)
{
    // ReadTStrings replaces the list's contents by default, so 'kept' is gone from the first line.
    // With False as the third argument, 'kept' stays and the stored lines follow it. The spaces
    // around ' three ' survive the round trip, which is why CommaText quotes it.
    EXPECT_EQ(Run(QStringLiteral(R"(
var I: TIniFile; L, M: TStringList;
begin
  I := TIniFile.Create(Dir + 'lists.ini');
  L := TStringList.Create;
  L.Text := 'one'#13#10'two=2'#13#10' three ';
  I.WriteTStrings('S', L);
  M := TStringList.Create;
  M.Add('kept');
  I.ReadTStrings('S', M);
  ShowMessage(M.CommaText);
  M.Text := 'kept';
  ShowMessage(VarToStr(I.ReadTStrings('S', M, False)) + ' ' + M.CommaText);
  L.Clear;
  L.Add('only');
  I.WriteTStrings('S', L);
  I.ReadTStrings('S', M);
  ShowMessage(M.CommaText);
  I.Free; L.Free; M.Free;
end.)")),
              QStringLiteral("one,two=2,\" three \"\n0 kept,one,two=2,\" three \"\nonly\n"));
    // A one-line list written after a three-line one leaves only Items0 and Count=1, so the older
    // Items1 and Items2 entries are removed.
    EXPECT_EQ(Lines("lists.ini"), QStringList({"[S]", "Items0=only", "Count=1"}));
}

TEST_F(IniFiles, SectionValuesNamesAndTypedValues)
{
    // Section B holds a non-numeric flag and a hex number, so the reads below cover both parsing
    // and the fallback to defaults.
    frxWriteFile(Path("typed.ini"), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nflag=yes\r\nnum=$10\r\n");
    // Expected: '$10' reads as 16, and 'yes' is not an integer, so the default -1 comes back.
    // WriteBool stores 1, and ReadDate of 'yes' falls back to its default. The four stream bytes
    // are stored as the hex text 41420043, and ReadBinaryStream reports 4 bytes.
    EXPECT_EQ(Run(QStringLiteral(R"(
var I: TIniFile; L: TStringList; M: TMemoryStream; s: String;
begin
  I := TIniFile.Create(Dir + 'typed.ini');
  L := TStringList.Create;
  I.ReadSectionValuesEx('A', L);
  ShowMessage(L.CommaText);
  I.ReadSectionValues('A', L);
  ShowMessage(L.CommaText);
  I.ReadSection('B', L);
  ShowMessage(L.CommaText);
  I.ReadSections(L);
  ShowMessage(L.CommaText);
  ShowMessage(IntToStr(I.ReadInteger('B', 'num', 0)) + ' ' + IntToStr(I.ReadInteger('B', 'flag', -1)));
  if I.ReadBool('B', 'flag', True) and not I.ReadBool('A', 'none', False) then ShowMessage('defaults');
  I.WriteFloat('C', 'f', 2.5);
  I.WriteDate('C', 'd', EncodeDate(2014, 12, 9));
  I.WriteBool('C', 'b', True);
  ShowMessage(FloatToStr(I.ReadFloat('C', 'f', 0)) + ' ' + DateToStr(I.ReadDate('C', 'd', 0)) + ' ' + I.ReadString('C', 'b', ''));
  ShowMessage(DateToStr(I.ReadDate('B', 'flag', EncodeDate(2000, 1, 1))));
  M := TMemoryStream.Create;
  M.Write('AB'#0'C', 4);
  M.Position := 0;
  I.WriteBinaryStream('C', 'bin', M);
  M.Clear;
  ShowMessage(I.ReadString('C', 'bin', '') + ' ' + IntToStr(I.ReadBinaryStream('C', 'bin', M)) + ' ' + IntToStr(M.Size));
  I.DeleteKey('A', 'x');
  I.EraseSection('B');
  if I.ValueExists('A', 'y') and not I.ValueExists('A', 'x') and not I.SectionExists('B') then ShowMessage('removed');
  I.Free; L.Free; M.Free;
end.)")),
              QStringLiteral("1,2\nx=1,y=2\nflag,num\nA,B\n16 -1\ndefaults\n2.5 12/9/2014 1\n1/1/2000\n"
                             "41420043 4 4\nremoved\n"));
}

TEST_F(IniFiles, AMemIniFileKeepsItsChangesInMemory)
{
    frxWriteFile(Path("mem.ini"), "[S]\r\na=1\r\n");
    // The replace removes I.FileName from the script before it runs, so the first output line ends
    // in a space. Clear empties the content, so z reads 0; loading the saved stream brings z=9
    // back.
    EXPECT_EQ(Run(QStringLiteral(R"(
var I: TMemIniFile; L: TStringList; M: TMemoryStream;
begin
  I := TMemIniFile.Create(Dir + 'mem.ini');
  I.WriteString('S', 'b', '2');
  ShowMessage(I.ReadString('S', 'a', '') + I.ReadString('S', 'b', '') + ' ' + I.FileName);
  L := TStringList.Create;
  I.GetStrings(L);
  ShowMessage(L.CommaText);
  L.Text := '[T]'#13#10'z=9';
  I.SetStrings(L);
  M := TMemoryStream.Create;
  I.SaveIniFileToStream(M);
  I.Clear;
  ShowMessage(IntToStr(I.ReadInteger('T', 'z', 0)));
  M.Position := 0;
  I.LoadIniFileFromStream(M);
  ShowMessage(IntToStr(I.ReadInteger('T', 'z', 0)));
  I.Free; L.Free; M.Free;
end.)").replace(QStringLiteral("' + I.FileName"), QStringLiteral("'"))),
              QStringLiteral("12 \n[S],a=1,b=2\n0\n9\n"));
    // Neither the write of b, nor SetStrings, nor Free reached the disk.
    EXPECT_EQ(frxReadFile(Path("mem.ini")), QByteArray("[S]\r\na=1\r\n"));
}

TEST_F(IniFiles, AnIniFileThatCannotBeReadIsNeverRewritten)
{
    // This path exists but is a directory, so it cannot be read as an ini file.
    QDir(Dir.path()).mkdir(QStringLiteral("folder.ini"));
    frxWriteFile(Path("keep.ini"), "[S]\r\nold=1\r\n");
    // Every atomic write now fails, so the write to keep.ini must raise and leave the old file in
    // place.
    frxSetAtomicWriteHook([](const QString &) { return false; });
    const QString out = Run(QStringLiteral(R"(
var I: TIniFile;
begin
  I := TIniFile.Create(Dir + 'keep.ini');
  try
    I.WriteString('S', 'new', '2');
  except
    ShowMessage(ExceptionClassName);
  end;
  I.Free;
  I := TIniFile.Create(Dir + 'folder.ini');
  ShowMessage(I.ReadString('S', 'k', 'default'));
  try
    I.WriteString('S', 'k', 'v');
  except
    ShowMessage(ExceptionMessage);
  end;
  try
    I.WriteString('S', 'a=b', 'v');
  except
    ShowMessage(ExceptionClassName);
  end;
  I.Free;
  try
    TCustomIniFile.Create(Dir + 'x.ini');
  except
    ShowMessage(ExceptionMessage);
  end;
end.)"));
    // Reset before the checks so that later tests get real writes again.
    frxSetAtomicWriteHook({});
    EXPECT_EQ(out, QStringLiteral("EIniFileException\ndefault\nUnable to write to \"%1\": the existing file cannot be "
                                  "read\nEIniFileException\nCannot create an instance of abstract class "
                                  "TCustomIniFile\n")
                       .arg(Path("folder.ini")));
    EXPECT_EQ(frxReadFile(Path("keep.ini")), QByteArray("[S]\r\nold=1\r\n"));
    EXPECT_TRUE(QFileInfo(Path("folder.ini")).isDir());
}


// What a script writes as a date it reads back, whatever the user's date
// form: one with month names cannot be read back and is written as ISO.
TEST_F(IniFiles, DatesAndTimesReadBackInEveryDateForm)
{
    // For each case: the user's short date format and separator, and the three stored value lines
    // the test expects, joined with '|'.
    struct Case
    {
        const char *ShortDate;
        char16_t Separator;
        const char *Written; // Date, DateTime and Time lines as stored
    };
    const Case cases[] = {
        {"m/d/yyyy", u'/', "d=12/9/2014|dt=12/9/2014 3:14:05 PM|t=12:00:00 PM"},
        {"dd.mm.yyyy", u'.', "d=09.12.2014|dt=09.12.2014 3:14:05 PM|t=12:00:00 PM"},
        {"d mmm yyyy", u' ', "d=2014-12-09|dt=2014-12-09 15:14:05|t=12:00:00 PM"},
    };
    for (const Case &c : cases) {
        TFormatSettings fs = TFormatSettings::English();
        fs.ShortDateFormat = QString::fromLatin1(c.ShortDate);
        fs.DateSeparator = QChar(c.Separator);
        // These settings are process-wide, and the script's date writes and reads below depend on
        // them.
        frxSetFormatSettings(fs);
        // Removed so each case starts without lines written under the previous format.
        QFile::remove(Path("dates.ini"));
        // Worked numbers: 9 Dec 2014 is day 41982, and 15:14:05 is 54845 seconds, so 41982 * 86400
        // + 54845 = 3627299645. 0.5 is noon. ReadDate on the date-time line returns the default
        // -1.
        EXPECT_EQ(Run(QStringLiteral(R"(
var I: TIniFile; v: TDateTime;
begin
  v := EncodeDate(2014, 12, 9) + EncodeTime(15, 14, 5, 0);
  I := TIniFile.Create(Dir + 'dates.ini');
  I.WriteDate('S', 'd', v);
  I.WriteDateTime('S', 'dt', v);
  I.WriteTime('S', 't', 0.5);
  ShowMessage(FloatToStr(I.ReadDate('S', 'd', 0)) + ' ' + FloatToStr(Round(I.ReadDateTime('S', 'dt', 0) * 86400)) +
    ' ' + FloatToStr(I.ReadTime('S', 't', 0)) + ' ' + FloatToStr(I.ReadDate('S', 'dt', -1)));
  I.Free;
end.)")),
                  QStringLiteral("41982 3627299645 0.5 -1\n"))
            << c.ShortDate;
        // mid(1) drops the '[S]' header line before the stored values are compared.
        EXPECT_EQ(Lines("dates.ini").mid(1).join(u'|'), QString::fromLatin1(c.Written)) << c.ShortDate;
    }
}

} // namespace
