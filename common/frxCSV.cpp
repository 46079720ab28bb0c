/*
 * Reads CSV records one at a time from a byte view, turning each record into a list of fields
 * decoded from UTF-8. ReadRecord skips blank lines and calls ParseRecord. On a broken record it
 * logs a problem and moves on to the next line; on an unclosed quoted field it stops reading
 * altogether. FPos and FLine are shared position state, advanced by ParseRecord, SkipLineBreak and
 * SkipRestOfLine, and FRecordLine keeps the line where the current record began. Every problem is
 * counted, but only the first MaxKeptProblems are stored.
 */
#include "common/frxCSV.h"

#include <QUtf8StringView>

#include <cstring>

TfrxCSVReader::TfrxCSVReader(QByteArrayView Data, char Delimiter) : FData(Data)
{
    const unsigned char d = static_cast<unsigned char>(Delimiter);
    // A delimiter that is non-ASCII, a quotation mark, a line break or NUL falls back to ','.
    // Keeping the delimiter ASCII is what allows ParseRecord to split the bytes before it checks
    // them as UTF-8.
    FDelimiter = d < 0x80 && d != '"' && d != '\r' && d != '\n' && d != 0 ? Delimiter : ',';
    // A leading UTF-8 byte order mark is skipped, so it never becomes part of the first field.
    if (FData.size() >= 3 && std::memcmp(FData.data(), "\xEF\xBB\xBF", 3) == 0)
        FPos = 3;
}

void TfrxCSVReader::AddProblem(int Line, const QString &Text)
{
    ++FProblemCount;
    if (FProblems.size() < MaxKeptProblems)
        FProblems.append({Line, Text});
}

void TfrxCSVReader::SkipLineBreak()
{
    const qsizetype n = FData.size();
    // "\r\n", a lone "\r" and a lone "\n" each count as one line break, so "\r\r" takes two calls
    // and adds two lines.
    if (FPos < n && FData[FPos] == '\r') {
        ++FPos;
        if (FPos < n && FData[FPos] == '\n')
            ++FPos;
        ++FLine;
    } else if (FPos < n && FData[FPos] == '\n') {
        ++FPos;
        ++FLine;
    }
}

void TfrxCSVReader::SkipRestOfLine()
{
    const qsizetype n = FData.size();
    // Does not stop inside quotation marks, so a broken quoted field that spans lines resumes
    // after the first line break found.
    while (FPos < n && FData[FPos] != '\r' && FData[FPos] != '\n')
        ++FPos;
    SkipLineBreak();
}

bool TfrxCSVReader::ReadRecord(QStringList &Fields)
{
    const qsizetype n = FData.size();
    for (;;) {
        // Blank lines are not records.
        while (FPos < n && (FData[FPos] == '\r' || FData[FPos] == '\n'))
            SkipLineBreak();
        if (FPos >= n)
            return false;
        FRecordLine = FLine;
        QString why;
        int whyLine = FLine;
        switch (ParseRecord(Fields, why, whyLine)) {
        case TResult::Ok: return true;
        case TResult::Broken:
            AddProblem(whyLine, why);
            SkipRestOfLine();
            break;
        // An unclosed quotation mark absorbs everything to the end, so FPos jumps to the end and
        // every later call returns false.
        case TResult::Unterminated:
            AddProblem(whyLine, why);
            FPos = n;
            return false;
        }
    }
}

TfrxCSVReader::TResult TfrxCSVReader::ParseRecord(QStringList &Fields, QString &Why, int &WhyLine)
{
    Fields.clear();
    const char *d = FData.data();
    const qsizetype n = FData.size();
    const qsizetype recordStart = FPos;
    bool ascii = true; // no byte above 0x7F so far: nothing to validate
    for (;;) {
        if (FPos < n && d[FPos] == '"') {
            // Quoted: runs to the next single quotation mark.
            const int fieldLine = FLine;
            FScratch.clear();
            ++FPos;
            for (;;) {
                const char *q = static_cast<const char *>(std::memchr(d + FPos, '"', size_t(n - FPos)));
                const qsizetype end = q ? q - d : n;
                for (qsizetype i = FPos; i < end; ++i) {
                    const unsigned char c = static_cast<unsigned char>(d[i]);
                    // "\r\n" inside a quoted field is counted once, at its '\n', matching
                    // SkipLineBreak.
                    if (c == '\n' || (c == '\r' && !(i + 1 < end && d[i + 1] == '\n')))
                        ++FLine;
                    ascii = ascii && c < 0x80;
                }
                FScratch.append(d + FPos, end - FPos);
                if (!q) {
                    Why = QStringLiteral("a quoted field is not closed");
                    WhyLine = fieldLine;
                    return TResult::Unterminated;
                }
                FPos = end + 1;
                // A doubled quotation mark is an escaped one: "a""b" yields a"b and the scan
                // continues.
                if (FPos < n && d[FPos] == '"') {
                    FScratch.append('"');
                    ++FPos;
                    continue;
                }
                break;
            }
            // Only a delimiter, a line break or the end may follow the closing quotation mark;
            // "ab"c,d is reported as broken at field 1.
            if (FPos < n && d[FPos] != FDelimiter && d[FPos] != '\r' && d[FPos] != '\n') {
                Why = QStringLiteral("text after the closing quotation mark of field %1").arg(Fields.size() + 1);
                return TResult::Broken;
            }
            Fields.append(QString::fromUtf8(FScratch));
        } else {
            const qsizetype start = FPos;
            while (FPos < n) {
                const unsigned char c = static_cast<unsigned char>(d[FPos]);
                if (c == static_cast<unsigned char>(FDelimiter) || c == '\r' || c == '\n')
                    break;
                // A quotation mark is allowed only at the start of a field, so x"y is rejected.
                if (c == '"') {
                    Why = QStringLiteral("a quotation mark inside the unquoted field %1").arg(Fields.size() + 1);
                    return TResult::Broken;
                }
                ascii = ascii && c < 0x80;
                ++FPos;
            }
            Fields.append(QString::fromUtf8(d + start, FPos - start));
        }
        // After a trailing delimiter the loop runs again with FPos at a line break or the end,
        // which appends an empty last field: "a," gives two fields.
        if (FPos < n && d[FPos] == FDelimiter) {
            ++FPos;
            continue;
        }
        break;
    }
    // Splitting happened on ASCII bytes only, so the record is valid UTF-8
    // exactly when each of its fields is.
    if (!ascii && !QUtf8StringView(d + recordStart, FPos - recordStart).isValidUtf8()) {
        Why = QStringLiteral("the text is not UTF-8");
        return TResult::Broken; // the caller skips the line break the record stopped at
    }
    SkipLineBreak();
    return TResult::Ok;
}
