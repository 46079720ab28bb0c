#pragma once

// TfsParser: the character-level reader under the grammar interpreter and
// the reader of method signature texts. It keeps no token stream: the
// caller asks, at the current position, for one kind of token at a time
// (identifier, word, punctuation character, number, string, line end, the
// raw text of a report expression in angle brackets) and moves Position
// back itself when an alternative fails. One reader serves all languages;
// each language configures comments, quotes, the hexadecimal prefix,
// escapes, case sensitivity, line-end handling and keywords.
//
// Positions are 1-based indexes into the text; GetXYPosition gives them as
// "line:column". A reader that finds nothing returns an empty text and
// leaves the position where the token would have started (after skipped
// spaces and comments). Nothing here raises.
//
// Line ends: with SkipEOL off (line-oriented languages) both carriage return
// and line feed stay visible to the grammar, so texts with bare line feeds
// read like texts with CR LF.

#include <QSet>
#include <QString>
#include <QStringList>

#include <bitset>

class TfsParser
{
public:
    TfsParser();

    // ---- settings (Clear restores the defaults noted) ----
    bool CaseSensitive = false;       // keywords and fixed grammar texts compare exactly
    QString CommentLine1;             // "//"
    QString CommentLine2;             // empty
    QString HexSequence;              // "$"
    std::bitset<256> IdentifierCharset; // 0-9, A-Z, _, a-z
    QString StringQuotes;             // "'" (first character used)
    bool SpecStrChar = false;         // backslash escapes; a doubled quote is not a quote
    bool SkipEOL = true;              // line ends count as spaces
    QString SkiPChar;                 // line-continuation character (first character used)
    bool SkipSpace = true;            // token readers skip spaces and comments first
    bool UseY = true;                 // keep the line table

    void Clear();
    // "open,close" (for example "{,}" or "(*,*)").
    void SetCommentBlock1(const QString &t);
    void SetCommentBlock2(const QString &t);
    QString CommentBlock1() const { return FBlock1Open + u',' + FBlock1Close; }
    QString CommentBlock2() const { return FBlock2Open + u',' + FBlock2Close; }
    // The identifier set becomes the characters of the text (low 8 bits of each).
    void ConstructCharset(const QString &chars);
    void AddKeyword(const QString &word);
    void ClearKeywords();
    const QStringList &Keywords() const { return FKeywords; }

    // ---- text and position ----
    void SetText(const QString &text);
    const QString &Text() const { return FText; }
    int Size() const { return FSize; }
    int Position() const { return FPosition; }
    void SetPosition(int i) { FPosition = FLastPosition = i; }
    int LastPosition() const { return FLastPosition; }
    // The character at a 1-based index: the final 0 after the text, 0 beyond.
    char16_t Ch(int i) const { return i >= 1 && i <= FSize ? FText[i - 1].unicode() : u'\0'; }

    // ---- token readers ----
    void SkipSpaces();
    bool GetEOL();
    QString Ident();
    bool IsKeyWord(const QString &s) const;
    QString GetIdent();
    QString GetWord();
    QString GetChar();
    QString GetString();
    QString GetNumber();
    QString GetFRString();

    // ---- positions ----
    QString GetXYPosition() const { return PositionToXY(FPosition); }
    QString PositionToXY(int position) const;
    void PositionToLineCol(int position, int &line, int &col) const;
    // Text index of (column, line), or -1 when the line does not exist.
    int GetPlainPosition(int x, int y) const;

private:
    bool IsSpace(char16_t c) const;
    bool InIdentSet(char16_t c) const { return c >= 127 || (c < 256 && IdentifierCharset.test(c)); }
    bool At(const QString &s) const;
    bool AtCommentWord(const QString &s) const;
    bool SkipComment();
    void SkipPlainSpaces();
    bool ReadUnsignedInt(QString &out);
    bool ReadQuotedPart(QString &out);
    bool ReadControlPart(QString &out);

    QString FBlock1Open, FBlock1Close, FBlock2Open, FBlock2Close;
    QStringList FKeywords;
    QSet<QString> FKeywordsFolded;
    QSet<QString> FKeywordsExact;
    QString FText;
    int FSize = 0;
    int FPosition = 1;
    int FLastPosition = 1;
    std::vector<int> FYList;
};
