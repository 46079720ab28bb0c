#pragma once

// Reading comma-separated values (RFC 4180) from UTF-8 bytes.
//
//   - Records end at CR LF, LF or a lone CR. A line with nothing on it is
//     skipped (it is not a record of one empty field), so blank lines and a
//     final line break do not make records.
//   - A field that starts with a quotation mark is quoted: it runs to the
//     next single quotation mark, a doubled one ("") stands for one, and
//     delimiters and line breaks inside it are part of the value (kept as
//     they are in the file).
//   - Spaces belong to the field. A quotation mark inside an unquoted field,
//     or anything but a delimiter or a line break after a closing quotation
//     mark, breaks the record; so do bytes that are not UTF-8. Such a record
//     is reported with the line it starts on and skipped, and reading goes
//     on at the next line. A quoted field still open at the end of the data
//     is reported with the line it starts on and ends the reading.
//   - A UTF-8 byte order mark at the very start is skipped.
//
// The reader works on the whole text in memory and splits on the bytes
// (delimiters, quotation marks and line breaks are ASCII, so they are never
// part of a multi-byte character); each field is decoded once.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

struct TfrxCSVProblem
{
    int Line = 0; // 1-based line of the data on which the record (or field) starts
    QString Text;
};

class TfrxCSVReader
{
public:
    // `Delimiter` must be an ASCII character other than a quotation mark,
    // CR or LF; anything else falls back to the comma.
    explicit TfrxCSVReader(QByteArrayView Data, char Delimiter = ',');

    // The next good record into Fields (replacing what it held); false at
    // the end of the data. Broken records are added to Problems and skipped.
    bool ReadRecord(QStringList &Fields);
    // The line on which the record last read starts.
    int RecordLine() const { return FRecordLine; }

    // The first MaxKeptProblems problems, in the order met, and how many
    // there were in all.
    static constexpr int MaxKeptProblems = 100;
    const QList<TfrxCSVProblem> &Problems() const { return FProblems; }
    int ProblemCount() const { return FProblemCount; }
    // Adds a problem found by the caller (a record of the wrong length ...).
    void AddProblem(int Line, const QString &Text);

private:
    enum class TResult { Ok, Broken, Unterminated };
    TResult ParseRecord(QStringList &Fields, QString &Why, int &WhyLine);
    void SkipLineBreak();
    void SkipRestOfLine();

    QByteArrayView FData;
    qsizetype FPos = 0;
    int FLine = 1;
    int FRecordLine = 0;
    char FDelimiter = ',';
    QByteArray FScratch;
    QList<TfrxCSVProblem> FProblems;
    int FProblemCount = 0;
};
