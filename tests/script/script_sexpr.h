#pragma once

// Intermediate programs written as s-expressions (tests and benchmarks):
//
//   (program (var a (type Integer))
//            (assignstmt (dsgn a) (expr a * 2 + 1)))
//
// "(name ...)" is an element. A bare token right after the name becomes its
// text attribute, key=value tokens become attributes (pos=1:5). Inside
// `expr`, bare tokens are operands and operators: numbers, 'strings',
// operator words and symbols ("lp" and "rp" for brackets), and any other
// word as a designator of that name. Inside `dsgn`, bare tokens are steps
// ("[" for an index). Inside `var`, bare tokens are declared names.

#include "script/fs_ixml.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace fstest {

inline bool IsOperatorToken(const QString &t)
{
    static const QStringList ops = {"+",   "-",  "*",   "/",   "div",    "mod", "and", "or", "xor", "shl", "shr",
                                    "not", "unminus", "strcat", "=",  "<>",  "<",  ">",   "<=",  ">=", "in",
                                    "is",  "(",   ")"};
    return ops.contains(t, Qt::CaseInsensitive);
}

class SExprReader
{
public:
    explicit SExprReader(const QString &text) : T(text) {}

    void Read(TfsXMLItem *into)
    {
        Skip();
        Expect(u'(');
        ReadBody(into);
    }

private:
    void Skip()
    {
        while (P < T.size() && T[P].isSpace())
            ++P;
    }
    void Expect(QChar c)
    {
        Skip();
        if (P >= T.size() || T[P] != c)
            throw std::runtime_error("s-expression: expected " + QString(c).toStdString() + " at " + std::to_string(P));
        ++P;
    }
    QString Token()
    {
        Skip();
        if (P < T.size() && T[P] == u'\'') {
            const qsizetype start = P++;
            while (P < T.size()) {
                if (T[P] == u'\'' && (P + 1 >= T.size() || T[P + 1] != u'\''))
                    break;
                P += T[P] == u'\'' ? 2 : 1;
            }
            ++P;
            return T.mid(start, P - start);
        }
        const qsizetype start = P;
        while (P < T.size() && !T[P].isSpace() && T[P] != u'(' && T[P] != u')')
            ++P;
        // "(" and ")" as operator tokens are written "lp" and "rp".
        return T.mid(start, P - start);
    }
    void ReadBody(TfsXMLItem *item)
    {
        item->SetName(Token());
        const QString kind = item->Name().toLower();
        bool first = true;
        for (;;) {
            Skip();
            if (P >= T.size())
                throw std::runtime_error("s-expression: unexpected end");
            if (T[P] == u')') {
                ++P;
                return;
            }
            if (T[P] == u'(') {
                ++P;
                ReadBody(item->Add());
                first = false;
                continue;
            }
            QString tok = Token();
            if (tok.contains(u'=') && !tok.startsWith(u'\'') && tok.size() > 2 && tok[0].isLetter()) {
                item->SetProp(tok.section(u'=', 0, 0), tok.section(u'=', 1));
                continue;
            }
            if (kind == u"expr") {
                if (tok == u"lp")
                    tok = QStringLiteral("(");
                if (tok == u"rp")
                    tok = QStringLiteral(")");
                if (IsOperatorToken(tok))
                    item->Add(QStringLiteral("op"))->SetProp(QStringLiteral("text"), tok);
                else if (tok.startsWith(u'\''))
                    item->Add(QStringLiteral("string"))->SetProp(QStringLiteral("text"), tok);
                else if (tok[0].isDigit() || tok[0] == u'$')
                    item->Add(QStringLiteral("number"))->SetProp(QStringLiteral("text"), tok);
                else
                    item->Add(QStringLiteral("dsgn"))->Add(QStringLiteral("node"))->SetProp(QStringLiteral("text"), tok);
            } else if (kind == u"dsgn") {
                item->Add(QStringLiteral("node"))->SetProp(QStringLiteral("text"), tok);
            } else if (kind == u"var" && !first) {
                item->Add(QStringLiteral("ident"))->SetProp(QStringLiteral("text"), tok);
            } else if (kind == u"var") {
                item->Add(QStringLiteral("ident"))->SetProp(QStringLiteral("text"), tok);
            } else {
                item->SetProp(QStringLiteral("text"), tok);
            }
            first = false;
        }
    }

    QString T;
    qsizetype P = 0;
};

// An IL document from s-expression text.
inline std::unique_ptr<TfsXMLDocument> IL(const QString &text)
{
    auto doc = std::make_unique<TfsXMLDocument>();
    SExprReader(text).Read(doc->Root());
    return doc;
}

} // namespace fstest
