/*
 * TfrxWideStrings keeps an ordered list of items, each a text plus an untyped object pointer that
 * the list never follows or frees. Index access, insertion, name=value lookup and delimited text
 * all work on that one list, and index errors throw EfrxError. Line text joins items with CRLF,
 * and SetTextStr splits it again. Loading reads a whole stream through readRest, decodes it as
 * UTF-16LE when it starts with FF FE and from the system code page otherwise, then passes it to
 * SetTextStr. Saving always writes UTF-16LE with that mark, and the file methods wrap the stream
 * methods.
 */
#include "common/frxUnicodeUtils.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include "common/frxCodePages.h"
#include "common/frxErrors.h"

namespace {

// Line ends that SetTextStr splits on; U+2028 counts as a break just as CR and LF do.
constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr char16_t kLineSeparator = u'\u2028';

[[noreturn]] void outOfBounds()
{
    throw EfrxError(QStringLiteral("Wide String Out of Bounds"));
}

[[noreturn]] void listIndexError(int index)
{
    throw EfrxError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// `from` is a byte offset, and units are built low byte first whatever the host's byte order. An
// odd last byte is dropped by the division: 7 bytes from offset 2 give 5/2 = 2 characters.
QString utf16leToString(const QByteArray &bytes, qsizetype from)
{
    const qsizetype n = (bytes.size() - from) / 2;
    QString s(n, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.constData() + from);
    char16_t *dst = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = char16_t(src[2 * i] | (src[2 * i + 1] << 8));
    return s;
}

// An empty result is an error only when the stream cannot be read, so a readable empty stream
// yields an empty list.
QByteArray readRest(QIODevice &stream)
{
    QByteArray bytes = stream.readAll();
    if (bytes.isEmpty() && !stream.isReadable())
        throw EfrxError(QStringLiteral("Stream read error"));
    return bytes;
}

// Any control character or space, the delimiter or the quote makes DelimitedText wrap the item in
// quotes; an empty item never needs them.
bool needsQuote(const QString &s, QChar delimiter, QChar quote)
{
    for (QChar c : s)
        if (c.unicode() <= u' ' || c == delimiter || c == quote)
            return true;
    return false;
}

} // namespace

int TfrxWideStrings::Add(const QString &S)
{
    FWideStringList.append(TfrxWideItem{S, nullptr});
    return Count() - 1;
}

int TfrxWideStrings::AddObject(const QString &S, void *AObject)
{
    FWideStringList.append(TfrxWideItem{S, AObject});
    return Count() - 1;
}

// An index outside the list returns a null string and does not throw, unlike Put, Insert, Delete
// and Move.
QString TfrxWideStrings::Get(int Index) const
{
    if (Index < 0 || Index >= Count())
        return QString();
    return FWideStringList.at(Index).Text;
}

void *TfrxWideStrings::GetObject(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FWideStringList.at(Index).Object;
}

// Index == Count() appends; any other index outside the list throws.
void TfrxWideStrings::Put(int Index, const QString &S)
{
    if (Index >= 0 && Index < Count())
        FWideStringList[Index].Text = S;
    else if (Index == Count())
        Add(S);
    else
        outOfBounds();
}

void TfrxWideStrings::Insert(int Index, const QString &S)
{
    InsertObject(Index, S, nullptr);
}

// Index may equal Count(), which appends at the end.
void TfrxWideStrings::InsertObject(int Index, const QString &S, void *AObject)
{
    if (Index < 0 || Index > Count())
        outOfBounds();
    FWideStringList.insert(Index, TfrxWideItem{S, AObject});
}

// An index outside the list is ignored without an error.
void TfrxWideStrings::PutObject(int Index, void *AObject)
{
    if (Index >= 0 && Index < Count())
        FWideStringList[Index].Object = AObject;
}

void TfrxWideStrings::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        listIndexError(Index);
    FWideStringList.removeAt(Index);
}

// Equal indexes return before the range checks, so Move(-5, -5) does nothing.
void TfrxWideStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    if (CurIndex < 0 || CurIndex >= Count())
        listIndexError(CurIndex);
    if (NewIndex < 0 || NewIndex >= Count())
        listIndexError(NewIndex);
    FWideStringList.move(CurIndex, NewIndex);
}

int TfrxWideStrings::IndexOf(const QString &S) const
{
    for (int i = 0; i < Count(); ++i)
        if (FWideStringList.at(i).Text == S)
            return i;
    return -1;
}

int TfrxWideStrings::IndexOfObject(const void *AObject) const
{
    for (int i = 0; i < Count(); ++i)
        if (FWideStringList.at(i).Object == AObject)
            return i;
    return -1;
}

void TfrxWideStrings::AddStrings(const TfrxWideStrings &Strings)
{
    // Adding the list to itself first takes a copy, so the items appended are exactly those
    // present before the call.
    if (&Strings == this) {
        const auto copy = Strings.FWideStringList;
        FWideStringList.append(copy);
        return;
    }
    FWideStringList.append(Strings.FWideStringList);
}

void TfrxWideStrings::AddStrings(const QStringList &Strings)
{
    FWideStringList.reserve(FWideStringList.size() + Strings.size());
    for (const QString &s : Strings)
        Add(s);
}

void TfrxWideStrings::Assign(const QStringList &Source)
{
    Clear();
    AddStrings(Source);
}

void TfrxWideStrings::AssignTo(QStringList &Dest) const
{
    Dest = ToStringList();
}

QStringList TfrxWideStrings::ToStringList() const
{
    QStringList r;
    r.reserve(Count());
    for (const auto &item : FWideStringList)
        r.append(item.Text);
    return r;
}

// Every item, the last included, is followed by CRLF, and the reserve counts 2 extra per item.
// {"a","bc"} gives "a\r\nbc\r\n", 7 characters; an empty list gives an empty string.
QString TfrxWideStrings::GetTextStr() const
{
    qsizetype size = 0;
    for (const auto &item : FWideStringList)
        size += item.Text.size() + 2;
    QString r;
    r.reserve(size);
    for (const auto &item : FWideStringList) {
        r += item.Text;
        r += QLatin1StringView("\r\n");
    }
    return r;
}

// After each line at most one CR, then one LF, then one U+2028 are skipped. So CRLF is a single
// break, but "a\n\rb" gives "a", "" and "b". A trailing break adds no empty last item, and an
// empty value leaves the list empty.
void TfrxWideStrings::SetTextStr(const QString &Value)
{
    Clear();
    const char16_t *p = reinterpret_cast<const char16_t *>(Value.constData());
    const char16_t *end = p + Value.size();
    while (p < end) {
        const char16_t *start = p;
        while (p < end && *p != kCR && *p != kLF && *p != kLineSeparator)
            ++p;
        FWideStringList.append(TfrxWideItem{QString::fromUtf16(start, p - start), nullptr});
        if (p < end && *p == kCR)
            ++p;
        if (p < end && *p == kLF)
            ++p;
        if (p < end && *p == kLineSeparator)
            ++p;
    }
}

QString TfrxWideStrings::CommaText() const
{
    return DelimitedText(u',', u'"');
}

void TfrxWideStrings::SetCommaText(const QString &Value)
{
    SetDelimitedText(Value, u',', u'"');
}

// A single empty item is written as two quote characters, so it reads back as one item rather than
// none. Quotes inside a quoted item are doubled: a"b becomes "a""b". An empty item among others is
// written as nothing, so {"a",""} gives "a,".
QString TfrxWideStrings::DelimitedText(QChar Delimiter, QChar QuoteChar) const
{
    if (Count() == 1 && FWideStringList.first().Text.isEmpty())
        return QString(2, QuoteChar);
    QString r;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            r += Delimiter;
        const QString &s = FWideStringList.at(i).Text;
        if (needsQuote(s, Delimiter, QuoteChar)) {
            QString q = s;
            q.replace(QuoteChar, QString(2, QuoteChar));
            r += QuoteChar + q + QuoteChar;
        } else {
            r += s;
        }
    }
    return r;
}

// Blanks (codes 1 to 32) before and after items are skipped, and an unquoted item ends at a blank,
// so "a b,c" gives three items. A quoted item runs to its closing quote, turns a doubled quote
// into one and runs to the end if never closed. A delimiter as the last character adds an empty
// item ("a," gives "a" and ""), and a NUL character ends parsing.
void TfrxWideStrings::SetDelimitedText(const QString &Value, QChar Delimiter, QChar QuoteChar)
{
    Clear();
    const qsizetype n = Value.size();
    qsizetype i = 0;
    auto isBlank = [&](qsizetype k) { return k < n && Value.at(k).unicode() >= 1 && Value.at(k).unicode() <= u' '; };
    while (isBlank(i))
        ++i;
    while (i < n) {
        QString s;
        if (Value.at(i) == QuoteChar) {
            ++i;
            while (i < n) {
                if (Value.at(i) == QuoteChar) {
                    if (i + 1 < n && Value.at(i + 1) == QuoteChar) {
                        s += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += Value.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && Value.at(i).unicode() > u' ' && Value.at(i) != Delimiter)
                ++i;
            s = Value.mid(start, i - start);
        }
        Add(s);
        while (isBlank(i))
            ++i;
        if (i < n && Value.at(i) == Delimiter) {
            if (i + 1 >= n)
                Add(QString());
            do
                ++i;
            while (isBlank(i));
        } else if (i < n && Value.at(i).unicode() == 0) {
            break;
        }
    }
}

// Splits at the first '=': "a=b=c" has name "a" and value "b=c". A row without '=', or an index
// out of range, gives a null string.
QString TfrxWideStrings::Names(int Index) const
{
    const QString s = Get(Index);
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.left(eq);
}

QString TfrxWideStrings::ValueFromIndex(int Index) const
{
    const QString s = Get(Index);
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.mid(eq + 1);
}

// Names are compared ignoring case and the first match wins; rows without '=' are never matched.
int TfrxWideStrings::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString &s = FWideStringList.at(i).Text;
        const qsizetype eq = s.indexOf(u'=');
        if (eq >= 0 && QStringView(s).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TfrxWideStrings::Values(const QString &Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

// An empty value deletes the row. Otherwise the whole row is rewritten with the Name passed in, so
// a row "Key=1" set with ("KEY", "2") becomes "KEY=2".
void TfrxWideStrings::SetValue(const QString &Name, const QString &Value)
{
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0)
        Add(Name + u'=' + Value);
    else
        FWideStringList[i].Text = Name + u'=' + Value;
}

// Only FF FE is taken as a mark; any other start, other byte-order marks included, is converted
// from frxSystemCodePage bytes.
void TfrxWideStrings::LoadFromStream(QIODevice &Stream)
{
    const QByteArray bytes = readRest(Stream);
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        SetTextStr(utf16leToString(bytes, 2));
    else
        SetTextStr(frxAnsiToWide(bytes, frxSystemCodePage));
}

// Always decodes UTF-16LE; a leading FF FE is optional and skipped when present.
void TfrxWideStrings::LoadFromWStream(QIODevice &Stream)
{
    const QByteArray bytes = readRest(Stream);
    const bool bom = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
    SetTextStr(utf16leToString(bytes, bom ? 2 : 0));
}

// Writes FF FE, then each UTF-16 unit low byte first, 2 + 2n bytes in all; a short write throws.
void TfrxWideStrings::SaveToStream(QIODevice &Stream) const
{
    const QString text = GetTextStr();
    QByteArray bytes(2 + text.size() * 2, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(bytes.data());
    dst[0] = 0xFF;
    dst[1] = 0xFE;
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        dst[2 + 2 * i] = uchar(src[i] & 0xFF);
        dst[3 + 2 * i] = uchar(src[i] >> 8);
    }
    if (Stream.write(bytes) != bytes.size())
        throw EfrxError(QStringLiteral("Stream write error"));
}

void TfrxWideStrings::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    // Reading into a temporary list leaves this one unchanged when opening, reading or decoding
    // fails.
    TfrxWideStrings tmp;
    tmp.LoadFromStream(f);
    // The device error is checked after reading because readAll can stop early without throwing.
    if (f.error() != QFileDevice::NoError)
        throw EfrxError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, f.errorString()));
    FWideStringList = std::move(tmp.FWideStringList);
}

void TfrxWideStrings::SaveToFile(const QString &FileName) const
{
    // QSaveFile replaces the target only on commit, so if SaveToStream throws, the old file stays
    // as it was.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EfrxError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
    SaveToStream(f);
    if (!f.commit())
        throw EfrxError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, f.errorString()));
}

bool TfrxWideStrings::operator==(const TfrxWideStrings &Other) const
{
    return FWideStringList == Other.FWideStringList;
}

// Replaces the contents, decoding each byte array as UTF-8.
void TfrxWideStrings::ReadUTF8(const QList<QByteArray> &Values)
{
    Clear();
    for (const QByteArray &v : Values)
        Add(QString::fromUtf8(v));
}

// Replaces the contents; texts are taken as they are, and byte arrays are decoded from
// frxSystemCodePage.
void TfrxWideStrings::ReadStrings(const QList<std::variant<QByteArray, QString>> &Values)
{
    Clear();
    for (const auto &v : Values) {
        if (const QString *w = std::get_if<QString>(&v))
            Add(*w);
        else
            Add(frxAnsiToWide(std::get<QByteArray>(v), frxSystemCodePage));
    }
}
