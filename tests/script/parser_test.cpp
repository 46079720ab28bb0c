// The lexer under each language's settings.

#include "script/fs_iparser.h"

#include <gtest/gtest.h>

namespace {

// Picks the settings Configure applies; each table row and several tests below name one.
enum class Lang { Pascal, Cpp, Basic, JS };

// Clear comes first so nothing set for an earlier language stays. The Pascal branch only adds
// keywords, so the Pascal rows below depend on the state Clear leaves: brace, (* *) and //
// comments, apostrophe strings and $ hex.
void Configure(TfsParser &p, Lang lang)
{
    p.Clear();
    switch (lang) {
    case Lang::Pascal:
        for (const char *k : {"begin", "end", "if", "then"})
            p.AddKeyword(QString::fromLatin1(k));
        break;
    case Lang::Cpp:
        p.SetCommentBlock1(QStringLiteral("/*,*/"));
        p.SetCommentBlock2(QStringLiteral("/*,*/"));
        p.StringQuotes = QStringLiteral("\"");
        p.HexSequence = QStringLiteral("0x");
        p.SpecStrChar = true;
        // With case kept, the keyword "if" hides only its lower-case spelling: the row "If" reads
        // as an identifier, while "if" reads as none.
        p.CaseSensitive = true;
        p.AddKeyword(QStringLiteral("if"));
        break;
    case Lang::Basic:
        p.CommentLine1 = QStringLiteral("'");
        // The rows show "rem" is a comment only as a whole word, in any case: "rem ark" and "REM"
        // are skipped, but "remark" reads as an identifier.
        p.CommentLine2 = QStringLiteral("rem");
        p.SetCommentBlock1(QStringLiteral("/\\,/\\"));
        p.SetCommentBlock2(QStringLiteral("/\\,/\\"));
        p.StringQuotes = QStringLiteral("\"");
        p.HexSequence = QStringLiteral("0x");
        // Line ends stay visible to GetEOL, which the Basic tests below rely on.
        p.SkipEOL = false;
        // The row "_\r\n  y" shows this character joins the next line, so y is the first
        // identifier read.
        p.SkiPChar = QStringLiteral("_");
        break;
    case Lang::JS:
        p.SetCommentBlock1(QStringLiteral("/*,*/"));
        p.SetCommentBlock2(QStringLiteral("/*,*/"));
        p.StringQuotes = QStringLiteral("\"");
        p.HexSequence = QStringLiteral("0x");
        // Only the double quote is set, so the row "'x'" gives no string.
        p.SpecStrChar = true;
        break;
    }
}

enum class Read { Str, Num, Ident, Word };

// One row: Text is parsed under L's settings with the getter What, and an empty Expected means no
// token was found.
struct TokenCase
{
    Lang L;
    const char16_t *Text;
    Read What;
    const char16_t *Expected; // the token, or empty for "no token"
    int EndPos;               // position after reading (0: don't check)
};

class LexerTokens : public ::testing::TestWithParam<TokenCase>
{
};

// A fresh parser per row, so no position or setting carries over between rows.
TEST_P(LexerTokens, ReadAsTheLanguageSays)
{
    const TokenCase &c = GetParam();
    TfsParser p;
    Configure(p, c.L);
    p.SetText(QString::fromUtf16(c.Text));
    QString t;
    switch (c.What) {
    case Read::Str: t = p.GetString(); break;
    case Read::Num: t = p.GetNumber(); break;
    case Read::Ident: t = p.GetIdent(); break;
    case Read::Word: t = p.GetWord(); break;
    }
    EXPECT_EQ(t, QString::fromUtf16(c.Expected)) << QString::fromUtf16(c.Text).toStdString();
    // Positions are 1-based and point at the next unread character: "'It''s'" has seven
    // characters, so reading all of it leaves 8.
    if (c.EndPos)
        EXPECT_EQ(p.Position(), c.EndPos) << QString::fromUtf16(c.Text).toStdString();
}

// Strings come back in apostrophes, with doubled quotes undone and #nn codes joined in. A failed
// read returns empty and stays at position 1 ("'open", "1abc"). A dot stays in a number only
// before a digit, so "1.e3" and "1..5" stop at position 2. C-style hex comes back as "$1f".
INSTANTIATE_TEST_SUITE_P(
    Table, LexerTokens,
    ::testing::Values(
        TokenCase{Lang::Pascal, u"'It''s'", Read::Str, u"'It's'", 8},
        TokenCase{Lang::Pascal, u"#65#66", Read::Str, u"'AB'", 7},
        TokenCase{Lang::Pascal, u"'ab'#13#10'c''d'", Read::Str, u"'ab\r\nc'd'", 0},
        TokenCase{Lang::Pascal, u"'open", Read::Str, u"", 1},
        TokenCase{Lang::Pascal, u"$FF", Read::Num, u"$FF", 4},
        TokenCase{Lang::Pascal, u"1.5e3", Read::Num, u"1.5e3", 6},
        TokenCase{Lang::Pascal, u"1E-2", Read::Num, u"1E-2", 5},
        TokenCase{Lang::Pascal, u"1.e3", Read::Num, u"1", 2},
        TokenCase{Lang::Pascal, u"1..5", Read::Num, u"1", 2},
        TokenCase{Lang::Pascal, u"  { a } (* b *) // c\n x", Read::Ident, u"x", 0},
        TokenCase{Lang::Pascal, u"begin", Read::Ident, u"", 0},
        TokenCase{Lang::Pascal, u"BEGIN", Read::Word, u"BEGIN", 0},
        TokenCase{Lang::Pascal, u"Привет1 x", Read::Ident, u"Привет1", 8},
        TokenCase{Lang::Pascal, u"1abc", Read::Ident, u"", 1},
        TokenCase{Lang::Cpp, u"\"a\\nb\"", Read::Str, u"'a\nb'", 0},
        TokenCase{Lang::Cpp, u"\"\\x41\\t\\\\\"", Read::Str, u"'At\\'", 0},
        TokenCase{Lang::Cpp, u"\"a\"\"b\"", Read::Str, u"'ab'", 0},
        TokenCase{Lang::Cpp, u"If", Read::Ident, u"If", 0},
        TokenCase{Lang::Cpp, u"if", Read::Ident, u"", 0},
        TokenCase{Lang::Cpp, u"/* c */ 0x1f", Read::Num, u"$1f", 0},
        TokenCase{Lang::JS, u"0x1f", Read::Num, u"$1f", 5},
        TokenCase{Lang::JS, u"'x'", Read::Str, u"", 0},
        TokenCase{Lang::Basic, u"rem ark\r\nx", Read::Ident, u"x", 0},
        TokenCase{Lang::Basic, u"REM\r\nx", Read::Ident, u"x", 0},
        TokenCase{Lang::Basic, u"remark\r\nx", Read::Ident, u"remark", 0},
        TokenCase{Lang::Basic, u"\"say \"\"hi\"\"\"", Read::Str, u"'say \"hi\"'", 0},
        TokenCase{Lang::Basic, u"_\r\n  y", Read::Ident, u"y", 0}),
    [](const ::testing::TestParamInfo<TokenCase> &i) { return "Case" + std::to_string(i.index); });

// The trailing comment ends at its line end without taking it, so GetEOL after the 1 is still
// true.
TEST(Lexer, BasicKeepsLineEndsVisibleAfterATrailingComment)
{
    TfsParser p;
    Configure(p, Lang::Basic);
    p.SetText(QStringLiteral("x = 1 ' note\r\ny"));
    EXPECT_EQ(p.GetIdent(), QStringLiteral("x"));
    p.SkipSpaces();
    EXPECT_EQ(p.GetChar(), QStringLiteral("="));
    EXPECT_EQ(p.GetNumber(), QStringLiteral("1"));
    EXPECT_TRUE(p.GetEOL());
    EXPECT_EQ(p.GetIdent(), QStringLiteral("y"));
}

TEST(Lexer, BasicLineOfOnlyACommentVanishesWithItsLineEndAlsoWithBareLineFeeds)
{
    // A comment filling a whole line goes away together with its line end, so x is read first.
    // Only the line end after x shows, with CRLF and with a bare LF.
    for (const char *eol : {"\r\n", "\n"}) {
        TfsParser p;
        Configure(p, Lang::Basic);
        const QString e = QString::fromLatin1(eol);
        p.SetText(QStringLiteral("' whole line") + e + QStringLiteral("x") + e + QStringLiteral("y"));
        EXPECT_EQ(p.GetIdent(), QStringLiteral("x")) << eol;
        EXPECT_TRUE(p.GetEOL()) << "a bare line feed is a line end too";
        EXPECT_EQ(p.GetIdent(), QStringLiteral("y"));
    }
}

// With no settings applied, a brace as the last character is handed back by GetChar as a plain
// character.
TEST(Lexer, ABraceAtTheLastCharacterIsNoComment)
{
    TfsParser p;
    p.SetText(QStringLiteral("x{"));
    EXPECT_EQ(p.GetIdent(), QStringLiteral("x"));
    p.SkipSpaces();
    EXPECT_EQ(p.GetChar(), QStringLiteral("{"));
}

TEST(Lexer, AnUnterminatedBlockCommentRunsToTheEnd)
{
    TfsParser p;
    p.SetText(QStringLiteral("{ never closed x"));
    EXPECT_EQ(p.GetIdent(), QString());
    // Size()+1 is the position just past the last 1-based character.
    EXPECT_EQ(p.Position(), p.Size() + 1);
}

TEST(Lexer, PositionsAreLineAndColumn)
{
    TfsParser p;
    p.SetText(QStringLiteral("ab\ncd\n"));
    EXPECT_EQ(p.PositionToXY(1), QStringLiteral("1:1"));
    EXPECT_EQ(p.PositionToXY(3), QStringLiteral("1:3")); // the line feed ends line 1
    EXPECT_EQ(p.PositionToXY(4), QStringLiteral("2:1"));
    EXPECT_EQ(p.GetPlainPosition(1, 2), 4);
    EXPECT_EQ(p.GetPlainPosition(1, 9), -1);
}

// The > inside the quoted field and the > closing <x> are passed over. The read stops before the
// next unmatched >, which Position then points at.
TEST(Lexer, ReportExpressionTextStopsAtTheMatchingBracket)
{
    TfsParser p;
    p.SetText(QStringLiteral("Dataset.\"Fi>eld\" + <x>> rest"));
    EXPECT_EQ(p.GetFRString(), QStringLiteral("Dataset.\"Fi>eld\" + <x>"));
    EXPECT_EQ(p.Ch(p.Position()), u'>');
}

TEST(Lexer, ManyLineContinuationsDoNotRecurse)
{
    TfsParser p;
    Configure(p, Lang::Basic);
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("_\n");
    p.SetText(text + QStringLiteral("z"));
    EXPECT_EQ(p.GetIdent(), QStringLiteral("z"));
}

} // namespace
