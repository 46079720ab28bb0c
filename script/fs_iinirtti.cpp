/*
 * Exposes INI files to scripts as TCustomIniFile and its two creatable descendants, TMemIniFile
 * and TIniFile, each backed by a TfsIniFile. TfsIniFile either keeps a parsed copy in memory or,
 * with Memory false, reloads the file on every Read and rewrites it whole on every Edit.
 * CallMethod turns each registered script method, found by its tag, into Read or Edit calls that
 * store typed values as text: integers in decimal, Booleans as 1 or 0, and binary data as
 * upper-case hexadecimal. Dates are written in the user's format when that format reads back
 * unchanged, and otherwise in ISO form.
 */
#include "script/fs_iinirtti.h"
#include "script/fs_iclassesrtti.h"

#include "common/frxFormat.h"

#include <QRegularExpression>

// A memory instance parses its file here and never reads it again. An empty name gives an empty
// in-memory document. A file-backed instance loads nothing until its first Read or Edit.
TfsIniFile::TfsIniFile(const QString &fileName, bool memory) : FileName(fileName), Memory(memory)
{
    if (memory && !fileName.isEmpty())
        Doc.Load(fileName);
}

TfrxIniFile TfsIniFile::Read() const
{
    // A memory instance returns a copy of Doc. Otherwise the file is parsed again on each call,
    // and the load status is not checked.
    if (Memory)
        return Doc;
    TfrxIniFile d;
    d.Load(FileName);
    return d;
}

void TfsIniFile::Edit(const std::function<void(TfrxIniFile &)> &change)
{
    // In memory mode the change goes straight into Doc. If the change raises partway, the steps
    // before the raise stay applied.
    if (Memory) {
        change(Doc);
        return;
    }
    TfrxIniFile d;
    const TfrxIniStatus loaded = d.Load(FileName);
    // Rewriting a file that could not be read would lose what it holds.
    if (loaded == TfrxIniStatus::TooLarge || loaded == TfrxIniStatus::Unreadable)
        fsRaise(QStringLiteral("Unable to write to \"%1\": %2")
                    .arg(FileName, loaded == TfrxIniStatus::TooLarge
                                       ? QStringLiteral("the file is larger than %1 bytes").arg(frxIniMaxFileSize)
                                       : QStringLiteral("the existing file cannot be read")),
                "EIniFileException");
    // The change works on a fresh copy of the file, and the whole file is saved once afterwards. A
    // change that raises, for example through Put, never reaches Save, so the file is left as it
    // was.
    change(d);
    QString reason;
    if (d.Save(FileName, &reason) != TfrxIniStatus::Ok)
        fsRaise(QStringLiteral("Unable to write to \"%1\": %2").arg(FileName, reason), "EIniFileException");
}

namespace {

// Three class descriptors. TMemIniFile and TIniFile both name CustomIniFile as their ancestor, so
// it must be constructed first, which member order guarantees.
struct IniClasses
{
    TfsQObjectClass CustomIniFile{QStringLiteral("TCustomIniFile"), fsTObjectClass()};
    TfsQObjectClass MemIniFile{QStringLiteral("TMemIniFile"), &CustomIniFile};
    TfsQObjectClass IniFile{QStringLiteral("TIniFile"), &CustomIniFile};
};

// The descriptors are allocated on the first call and never deleted, so their addresses stay valid
// and can be compared against inst.Class in CallMethod for as long as the program runs.
const IniClasses &I()
{
    static const IniClasses *k = new IniClasses;
    return *k;
}

// Each registration in the TfsIniFunctions constructor passes one of these tags, and CallMethod
// switches on it. tCreate is handled before the switch, and tFileName is handled by GetProp.
enum Tag : int {
    tCreate, tReadInteger, tWriteInteger, tReadBool, tWriteBool, tReadDate, tWriteDate, tReadDateTime, tWriteDateTime,
    tReadFloat, tWriteFloat, tReadTime, tWriteTime, tReadBinaryStream, tWriteBinaryStream, tSectionExists,
    tValueExists, tWriteTStrings, tReadTStrings, tFileName,
    tWriteString, tReadString, tReadSectionValuesEx, tDeleteKey, tReadSection, tReadSections, tReadSectionValues,
    tEraseSection, tClear, tGetStrings, tSetStrings, tSaveToStream, tLoadFromStream,
};

// Raises EIniFileException, naming the section and key, whenever the INI writer rejects a write.
void Put(TfrxIniFile &d, const QString &section, const QString &key, const QString &value)
{
    if (!d.WriteString(section, key, value))
        fsRaise(QStringLiteral("Invalid section or key name: [%1] %2").arg(section, key), "EIniFileException");
}

// Dates and times are written in the user's own form when that form reads
// back to the same text (a short date with month names, as in "9 Dec 2014",
// does not), otherwise in the ISO form ("2014-12-09 15:14:05"); a read takes
// either, so what a script writes it always reads back.
enum class DateKind { Date, Time, DateTime };

bool TryReadDate(DateKind kind, const QString &s, TDateTime &d, const TFormatSettings &fs)
{
    // Uses the user's format settings only. TryReadIsoDate is the fallback when this fails.
    return kind == DateKind::Date ? TryStrToDate(s, d, fs)
         : kind == DateKind::Time ? TryStrToTime(s, d, fs)
                                  : TryStrToDateTime(s, d, fs);
}

bool TryReadIsoDate(DateKind kind, const QString &s, TDateTime &d)
{
    // A date needs a four-digit year. It may be followed by a time after spaces or a T, as in
    // "yyyy-mm-dd hh:nn". The time pattern accepts hh:nn with optional seconds.
    static const QRegularExpression date(QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]+(.*))?$)"));
    static const QRegularExpression time(QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)"));
    QString rest = s;
    d = 0;
    if (kind != DateKind::Time) {
        const QRegularExpressionMatch m = date.match(s);
        if (!m.hasMatch() || !TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), d))
            return false;
        rest = m.captured(4);
        // A pure date succeeds only when nothing follows it. A date-time with no time part is
        // accepted as midnight.
        if (kind == DateKind::Date || rest.trimmed().isEmpty())
            return kind == DateKind::Date ? rest.trimmed().isEmpty() : true;
    }
    const QRegularExpressionMatch t = time.match(rest);
    if (!t.hasMatch())
        return false;
    const int h = t.captured(1).toInt(), n = t.captured(2).toInt(), sec = t.captured(3).toInt();
    // Hour 24 or minute 60 fails, for example. The date parts are checked by TryEncodeDate
    // instead.
    if (h > 23 || n > 59 || sec > 59)
        return false;
    // A date before the epoch is negative, so the time is subtracted, which keeps the fractional
    // part the time of day in absolute value.
    d += (d < 0 ? -1 : 1) * EncodeTime(h, n, sec, 0);
    return true;
}

QString DateText(DateKind kind, TDateTime v, const TFormatSettings &fs)
{
    const QString pattern = kind == DateKind::Date ? fs.ShortDateFormat
                          : kind == DateKind::Time ? fs.LongTimeFormat
                                                   : QStringLiteral("c");
    const QString text = FormatDateTime(pattern, v, fs);
    TDateTime back = 0;
    // The text is kept only if it parses and formats back to exactly the same string. This catches
    // formats that lose information on the way back.
    if (TryReadDate(kind, text, back, fs) && FormatDateTime(pattern, back, fs) == text)
        return text;
    const QString iso = kind == DateKind::Date ? QStringLiteral("yyyy-mm-dd")
                      : kind == DateKind::Time ? QStringLiteral("hh:nn:ss")
                                               : QStringLiteral("yyyy-mm-dd hh:nn:ss");
    return FormatDateTime(iso, v, fs);
}

TfsStrings *ListArg(const Variant &v)
{
    auto *s = fsVariantAs<TfsStrings>(v);
    if (!s)
        fsRaise(QStringLiteral("Object reference is nil: a string list is needed"), "EAccessViolation");
    return s;
}

QString Hex(const QByteArray &bytes)
{
    // Each byte becomes two upper-case digits, for example byte 10 becomes "0A".
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The bytes of leading pairs of hexadecimal digits (up to the first that is not).
QByteArray FromHex(const QString &text)
{
    QByteArray bytes;
    auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9' ? u - '0' : u >= 'a' && u <= 'f' ? u - 'a' + 10 : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
    };
    // Pairs are read from the start. For example, "0A1FZZ" gives two bytes, 10 and 31, and a
    // trailing odd digit, as in "ABC", is dropped, giving one byte, 171.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    return bytes;
}

} // namespace

TfsIniFunctions::TfsIniFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    const IniClasses &k = I();
    // TCustomIniFile holds the typed readers and writers that both descendants inherit. Its Create
    // is registered, but CallMethod refuses it for this abstract class.
    TfsClassVariable *c = AddClass(&k.CustomIniFile, "TObject");
    Constructor(c, "constructor Create(const FileName: String)", tCreate);
    Method(c, "function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt", tReadInteger);
    Method(c, "procedure WriteInteger(const Section, Ident: String; Value: LongInt)", tWriteInteger);
    Method(c, "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean", tReadBool);
    Method(c, "procedure WriteBool(const Section, Ident: String; Value: Boolean)", tWriteBool);
    Method(c, "function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime", tReadDate);
    Method(c, "procedure WriteDate(const Section, Name: String; Value: TDateTime)", tWriteDate);
    Method(c, "function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime", tReadDateTime);
    Method(c, "procedure WriteDateTime(const Section, Name: String; Value: TDateTime)", tWriteDateTime);
    Method(c, "function ReadFloat(const Section, Name: String; Default: Double): Double", tReadFloat);
    Method(c, "procedure WriteFloat(const Section, Name: String; Value: Double)", tWriteFloat);
    Method(c, "function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime", tReadTime);
    Method(c, "procedure WriteTime(const Section, Name: String; Value: TDateTime);", tWriteTime);
    Method(c, "function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer", tReadBinaryStream);
    Method(c, "procedure WriteBinaryStream(const Section, Name: String; Value: TStream)", tWriteBinaryStream);
    Method(c, "function SectionExists(const Section: String): Boolean", tSectionExists);
    Method(c, "function ValueExists(const Section, Ident: String): Boolean", tValueExists);
    Method(c, "procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)",
           tWriteTStrings);
    Method(c, "function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;",
           tReadTStrings);
    Property(c, "FileName", "String", tFileName, true);

    // Clear, GetStrings and SetStrings act on Doc directly, so only TMemIniFile registers them.
    // TIniFile has no Create of its own and uses the inherited one.
    c = AddClass(&k.MemIniFile, "TCustomIniFile");
    Constructor(c, "constructor Create(const FileName: String)", tCreate);
    Method(c, "procedure WriteString(const Section, Ident, Value: String)", tWriteString);
    Method(c, "function ReadString(const Section, Ident, Default: String): String;", tReadString);
    Method(c, "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)", tReadSectionValuesEx);
    Method(c, "procedure DeleteKey(const Section, Ident: String)", tDeleteKey);
    Method(c, "procedure ReadSection(const Section: String; Strings: TStrings)", tReadSection);
    Method(c, "procedure ReadSections(Strings: TStrings)", tReadSections);
    Method(c, "procedure ReadSectionValues(const Section: String; Strings: TStrings)", tReadSectionValues);
    Method(c, "procedure EraseSection(const Section: String)", tEraseSection);
    Method(c, "procedure Clear", tClear);
    Method(c, "procedure GetStrings(List: TStrings)", tGetStrings);
    Method(c, "procedure SetStrings(List: TStrings)", tSetStrings);
    Method(c, "procedure SaveIniFileToStream(oStream: TStream)", tSaveToStream);
    Method(c, "procedure LoadIniFileFromStream(oStream: TStream)", tLoadFromStream);

    c = AddClass(&k.IniFile, "TCustomIniFile");
    Method(c, "procedure WriteString(const Section, Ident, Value: String)", tWriteString);
    Method(c, "function ReadString(const Section, Ident, Default: String): String;", tReadString);
    Method(c, "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)", tReadSectionValuesEx);
    Method(c, "procedure DeleteKey(const Section, Ident: String)", tDeleteKey);
    Method(c, "procedure ReadSection(const Section: String; Strings: TStrings)", tReadSection);
    Method(c, "procedure ReadSections(Strings: TStrings)", tReadSections);
    Method(c, "procedure ReadSectionValues(const Section: String; Strings: TStrings)", tReadSectionValues);
    Method(c, "procedure EraseSection(const Section: String)", tEraseSection);
    Method(c, "procedure SaveIniFileToStream(oStream: TStream)", tSaveToStream);
    Method(c, "procedure LoadIniFileFromStream(oStream: TStream)", tLoadFromStream);
}

Variant TfsIniFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *, TfsMethodHelper *m, bool)
{
    auto p = [m](int i) { return m->GetVParam(i); };
    if (tag == tCreate) {
        const IniClasses &k = I();
        // The concrete class is known from the instance's class descriptor. Only TMemIniFile gets
        // memory mode.
        const bool memory = inst.Class == &k.MemIniFile;
        if (!memory && inst.Class != &k.IniFile)
            fsRaise(QStringLiteral("Cannot create an instance of abstract class %1")
                        .arg(inst.Class ? inst.Class->ClassName() : QStringLiteral("TCustomIniFile")),
                    "EAbstractError");
        const QString name = p(0).ToString();
        // The file-access policy is skipped only for a TMemIniFile with an empty name, because
        // that instance touches no file.
        if (!memory || !name.isEmpty())
            CheckAccess(m, TfsAccess::Files, QStringLiteral("ini file '%1'").arg(name));
        auto *ini = new TfsIniFile(name, memory);
        fsTagObject(ini, inst.Class);
        const Variant made = fsObjectToVariant(ini, inst.Class, true);
        Track(made);
        return made;
    }
    auto *ini = fsInstanceAs<TfsIniFile>(inst);
    const QString section = p(0).ToString();
    const TFormatSettings &fs = frxFormatSettings();
    // Every typed reader goes through ReadString with an empty default. A missing key and an empty
    // value therefore look the same, and each reader falls back to its own default.
    auto read = [&](const QString &key) { return ini->Read().ReadString(section, key, QString()); };
    auto write = [&](const QString &key, const QString &value) {
        ini->Edit([&](TfrxIniFile &d) { Put(d, section, key, value); });
    };
    switch (tag) {
    case tReadInteger:
    case tReadBool: {
        const QString s = read(p(1).ToString()).trimmed();
        std::int64_t v = 0;
        // A value outside the 32-bit range counts as unreadable. For example, "3000000000" gives
        // the default.
        const bool ok = fsTryStrToInt64(s, v) && v >= INT32_MIN && v <= INT32_MAX;
        if (tag == tReadBool)
            return Variant(ok ? v != 0 : p(2).ToBool());
        return ok ? Variant(int(v)) : Variant(p(2).ToInt32());
    }
    case tWriteInteger: write(p(1).ToString(), QString::number(p(2).ToInt32())); return Variant();
    case tWriteBool: write(p(1).ToString(), p(2).ToBool() ? QStringLiteral("1") : QStringLiteral("0")); return Variant();
    case tReadDate:
    case tReadDateTime:
    case tReadTime: {
        const DateKind kind = tag == tReadDate ? DateKind::Date : tag == tReadTime ? DateKind::Time : DateKind::DateTime;
        const QString s = read(p(1).ToString());
        TDateTime d = 0;
        // An empty value gives the default at once. Otherwise the user's format is tried before
        // the ISO form written by DateText.
        const bool ok = !s.isEmpty() && (TryReadDate(kind, s, d, fs) || TryReadIsoDate(kind, s, d));
        return Variant::Date(ok ? d : p(2).ToDouble());
    }
    case tWriteDate: write(p(1).ToString(), DateText(DateKind::Date, p(2).ToDouble(), fs)); return Variant();
    case tWriteTime: write(p(1).ToString(), DateText(DateKind::Time, p(2).ToDouble(), fs)); return Variant();
    case tWriteDateTime: write(p(1).ToString(), DateText(DateKind::DateTime, p(2).ToDouble(), fs)); return Variant();
    case tReadFloat: {
        const QString s = read(p(1).ToString()).trimmed();
        double d = 0;
        return Variant(!s.isEmpty() && fsTryStrToFloat(s, d) ? d : p(2).ToDouble());
    }
    case tWriteFloat: write(p(1).ToString(), FloatToStr(p(2).ToDouble(), fs)); return Variant();
    case tReadBinaryStream: {
        // The decoded bytes are written at the stream's current position, and the stream then
        // seeks back there, leaving its position unchanged. The result is the number of bytes
        // written.
        QIODevice *s = fsStreamOf(p(2));
        const QByteArray bytes = FromHex(read(p(1).ToString()));
        const qint64 pos = s->pos();
        fsWriteAll(s, bytes);
        s->seek(pos);
        return Variant(int(bytes.size()));
    }
    case tWriteBinaryStream:
        // At most half the value length limit is read, because each byte becomes two hex digits.
        // The stored text therefore stays within frxIniMaxValueLength characters.
        write(p(1).ToString(), Hex(fsReadRest(fsStreamOf(p(2)), frxIniMaxValueLength / 2)));
        return Variant();
    case tSectionExists: return Variant(ini->Read().SectionExists(section));
    case tValueExists: return Variant(ini->Read().Find(section, p(1).ToString(), nullptr));
    case tWriteTStrings: {
        TfsStrings *list = ListArg(p(1));
        const bool clear = p(2).ToBool();
        const QStringList lines = list->Lines();
        // Everything happens in one Edit, so a TIniFile is rewritten only once. For three lines
        // the section receives Items0, Items1, Items2 and Count=3. With IsClear, erasing the
        // section first removes items left over from a longer earlier list.
        ini->Edit([&](TfrxIniFile &d) {
            if (clear)
                d.EraseSection(section);
            for (int i = 0; i < lines.size(); ++i)
                Put(d, section, QStringLiteral("Items%1").arg(i), lines[i]);
            Put(d, section, QStringLiteral("Count"), QString::number(lines.size()));
        });
        return Variant();
    }
    case tReadTStrings: {
        TfsStrings *list = ListArg(p(1));
        const TfrxIniFile d = ini->Read();
        std::int64_t n = 0;
        // A missing or non-numeric Count means no items. The clamp bounds a negative or huge Count
        // to the range 0 to fsMaxListCount.
        if (!fsTryStrToInt64(d.ReadString(section, QStringLiteral("Count"), QString()).trimmed(), n))
            n = 0;
        n = std::clamp<std::int64_t>(n, 0, fsMaxListCount);
        QStringList lines;
        // With IsClear false, the stored items are appended after the list's existing lines. A
        // missing ItemsN reads as an empty line.
        if (!p(2).ToBool())
            lines = list->Lines();
        for (std::int64_t i = 0; i < n; ++i)
            lines << d.ReadString(section, QStringLiteral("Items%1").arg(i), QString());
        list->SetLines(lines);
        return Variant(0);
    }
    case tWriteString: write(p(1).ToString(), p(2).ToString()); return Variant();
    case tReadString: return Variant(ini->Read().ReadString(section, p(1).ToString(), p(2).ToString()));
    case tReadSectionValuesEx:
    case tReadSectionValues: {
        TfsStrings *list = ListArg(p(1));
        QStringList lines;
        for (const auto &kv : ini->Read().SectionValues(section))
            lines << (tag == tReadSectionValuesEx ? kv.second : kv.first + u'=' + kv.second);
        list->SetLines(lines);
        return Variant();
    }
    case tReadSection: ListArg(p(1))->SetLines(ini->Read().Keys(section)); return Variant();
    case tReadSections: ListArg(p(0))->SetLines(ini->Read().Sections()); return Variant();
    case tDeleteKey: {
        const QString key = p(1).ToString();
        // The check comes first, so an absent key changes nothing and a TIniFile is not rewritten.
        // For an unreadable file, Edit would otherwise raise.
        if (ini->Read().Find(section, key, nullptr))
            ini->Edit([&](TfrxIniFile &d) { d.DeleteKey(section, key); });
        return Variant();
    }
    case tEraseSection:
        if (ini->Read().SectionExists(section))
            ini->Edit([&](TfrxIniFile &d) { d.EraseSection(section); });
        return Variant();
    case tClear: ini->Doc.Clear(); return Variant();
    case tGetStrings: ListArg(p(0))->SetLines(ini->Doc.Lines()); return Variant();
    // The list's lines are joined with CRLF and parsed as a whole document, replacing Doc.
    case tSetStrings: ini->Doc = TfrxIniFile::FromBytes(ListArg(p(0))->Lines().join(QStringLiteral("\r\n")).toUtf8()); return Variant();
    case tSaveToStream: {
        const Variant s = p(0);
        // A nil stream argument is ignored.
        if (fsVariantToQObject(s))
            fsWriteAll(fsStreamOf(s), ini->Read().ToBytes());
        return Variant();
    }
    case tLoadFromStream: {
        const Variant s = p(0);
        if (!fsVariantToQObject(s))
            return Variant();
        // The stream is read up to the file size limit. For a TIniFile the parsed text replaces
        // the whole file at once, and for a TMemIniFile it replaces Doc.
        const QByteArray bytes = fsReadRest(fsStreamOf(s), frxIniMaxFileSize);
        if (ini->Memory) {
            ini->Doc = TfrxIniFile::FromBytes(bytes);
        } else {
            QString reason;
            if (TfrxIniFile::FromBytes(bytes).Save(ini->FileName, &reason) != TfrxIniStatus::Ok)
                fsRaise(QStringLiteral("Unable to write to \"%1\": %2").arg(ini->FileName, reason), "EIniFileException");
        }
        return Variant();
    }
    }
    // Reached only by tags that the switch does not handle.
    return Variant(0);
}

Variant TfsIniFunctions::GetProp(int tag, TfsInstance inst)
{
    // FileName is the only property. Every other tag reads as 0.
    if (tag == tFileName)
        return Variant(fsInstanceAs<TfsIniFile>(inst)->FileName);
    return Variant(0);
}
