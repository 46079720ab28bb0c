#pragma once

// TfrxWideStrings: the list of UTF-16 lines that holds every memo text, the
// lines of the text layout and the texts of the string table. Each line may
// carry an attached object pointer, which the list never owns.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

class QIODevice;

class TfrxWideStrings
{
public:
    TfrxWideStrings() = default;
    explicit TfrxWideStrings(const QString &text) { SetTextStr(text); }

    int Count() const { return int(FWideStringList.size()); }
    bool IsEmpty() const { return FWideStringList.isEmpty(); }
    void Clear() { FWideStringList.clear(); }

    // Appends S (without an object); returns its index.
    int Add(const QString &S);
    int AddObject(const QString &S, void *AObject);

    // Outside 0 .. Count - 1: an empty text / no object, without error.
    QString Get(int Index) const;
    // The text of the line at Index (0 <= Index < Count), without a copy.
    const QString &ItemText(int Index) const { return FWideStringList[Index].Text; }
    void *GetObject(int Index) const;
    QString operator[](int Index) const { return Get(Index); }

    // Replaces the text of the line at Index (0 <= Index < Count); Index =
    // Count appends. Any other index raises "Wide String Out of Bounds".
    void Put(int Index, const QString &S);
    // Inserts a new line before Index: the following lines move down.
    // Index = Count appends; any other index raises "Wide String Out of Bounds".
    void Insert(int Index, const QString &S);
    void InsertObject(int Index, const QString &S, void *AObject);
    // Attaches AObject; outside the range nothing happens.
    void PutObject(int Index, void *AObject);
    // Removes the line; outside the range raises "List index out of bounds (n)".
    void Delete(int Index);
    void Move(int CurIndex, int NewIndex);

    // First index whose text equals S exactly (case matters); -1 when none.
    int IndexOf(const QString &S) const;
    int IndexOfObject(const void *AObject) const;

    void AddStrings(const TfrxWideStrings &Strings);
    void AddStrings(const QStringList &Strings);
    void Assign(const TfrxWideStrings &Source) { FWideStringList = Source.FWideStringList; }
    void Assign(const QStringList &Source);
    void AssignTo(QStringList &Dest) const;
    void AssignTo(TfrxWideStrings &Dest) const { Dest.Assign(*this); }
    QStringList ToStringList() const;

    // Every line followed by CR LF (the last one too); an empty list gives
    // an empty text.
    QString GetTextStr() const;
    QString Text() const { return GetTextStr(); }
    // A line ends at CR, LF or U+2028; after it one CR, then one LF, then one
    // U+2028 are skipped where present. A trailing break adds no empty line.
    void SetTextStr(const QString &Value);
    void SetText(const QString &Value) { SetTextStr(Value); }

    // Lines separated by ","; a line holding a space, a control character,
    // a comma or a quotation mark is quoted with '"' (inner quotes doubled).
    QString CommaText() const;
    void SetCommaText(const QString &Value);
    QString DelimitedText(QChar Delimiter, QChar QuoteChar = u'"') const;
    void SetDelimitedText(const QString &Value, QChar Delimiter, QChar QuoteChar = u'"');

    // Lines of the form name=value.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    // The value of the first line whose name equals Name (case-insensitive);
    // empty when none.
    QString Values(const QString &Name) const;
    // Replaces the value of Name, appends name=value, or removes the line
    // when Value is empty.
    void SetValue(const QString &Name, const QString &Value);
    int IndexOfName(const QString &Name) const;

    // Streams and files. LoadFromStream reads from the current position:
    // a leading FF FE marks UTF-16LE text, anything else is 8-bit text in
    // the system code page. LoadFromWStream reads UTF-16LE (a leading mark
    // is skipped). SaveToStream writes a UTF-16LE byte-order mark and the
    // text, so that a save/load round trip gives the same lines.
    void LoadFromStream(QIODevice &Stream);
    void LoadFromWStream(QIODevice &Stream);
    void SaveToStream(QIODevice &Stream) const;
    // Raise EfrxError when the file cannot be opened, read or written.
    // SaveToFile replaces the file only once the whole text is written.
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &FileName) const;

    // The three list properties of component streams (the form resources
    // that hold report definitions). "UTF8W": one string value per line,
    // read and written, written only when the list is not empty. "UTF8"
    // (read only): each value the UTF-8 bytes of one line. "Strings" (read
    // only): 8-bit values in the system code page, or wide strings. Reading
    // any of them replaces the content.
    bool IsUTF8WStored() const { return !IsEmpty(); }
    QStringList WriteUTF8W() const { return ToStringList(); }
    void ReadUTF8W(const QStringList &Values) { Assign(Values); }
    void ReadUTF8(const QList<QByteArray> &Values);
    void ReadStrings(const QList<std::variant<QByteArray, QString>> &Values);

    bool operator==(const TfrxWideStrings &Other) const;

private:
    struct TfrxWideItem
    {
        QString Text;
        void *Object = nullptr;
        bool operator==(const TfrxWideItem &o) const { return Text == o.Text && Object == o.Object; }
    };
    QList<TfrxWideItem> FWideStringList;
};
