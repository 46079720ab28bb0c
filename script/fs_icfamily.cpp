// The grammar pieces the languages share (see fs_icfamily.h).
// Element names, node names and messages are read by the parser and the
// builder and the messages are shown to users: keep them as they are.

#include "script/fs_icfamily.h"

namespace fscfamily {

namespace {

// Every "{}" in the text replaced by the name.
std::string Named(const char *text, const char *name)
{
    // Example: Named("<{}/>", "casestmt") gives "<casestmt/>", and every occurrence is replaced,
    // so an opening tag and its closing tag change together.
    std::string s(text);
    const std::string n(name);
    // The search resumes after the inserted name, so a name that itself contains "{}" is never
    // expanded again.
    for (std::size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}", at + n.size()))
        s.replace(at, 2, n);
    return s;
}

} // namespace

std::string LexerSettings()
{
    return R"GRAMMAR(  <commentline1 text="//"/>
  <commentblock1 text="/*,*/"/>
  <commentblock2 text="/*,*/"/>
  <stringquotes text="&#34;"/>
  <hexsequence text="0x"/>
  <specstrchar text="1"/>
)GRAMMAR";
}

// Messages that grammar rules name through their err attributes; only the numbers listed are
// defined, and err13 is added only when withDefine is set.
std::string Errors(bool withDefine)
{
    std::string s = R"GRAMMAR(  <errors>
    <err1 text="Identifier expected"/>
    <err2 text="Expression expected"/>
    <err3 text="Statement expected"/>
    <err4 text="':' expected"/>
    <err5 text="';' expected"/>
    <err6 text="'.' expected"/>
    <err7 text="')' expected"/>
    <err8 text="']' expected"/>
    <err9 text="'=' expected"/>
    <err10 text="'{' expected"/>
    <err11 text="'}' expected"/>
    <err12 text="'(' expected"/>
)GRAMMAR";
    // err13 is inserted between err12 and err14, which keeps the list in numeric order.
    if (withDefine)
        s += "    <err13 text=\"'DEFINE' expected\"/>\n";
    s += R"GRAMMAR(    <err14 text="'WHILE' expected"/>
    <err17 text="'FINALLY' or 'EXCEPT' expected"/>
    <err18 text="'[' expected"/>
    <err19 text="'..' expected"/>
    <err20 text="'&#62;' expected"/>
  </errors>
)GRAMMAR";
    return s;
}

// Shared expression rules: an expression is simpleexpressions joined by relop, a simpleexpression
// is an optional unary minus and terms joined by addop, and a term is factors joined by mulop, so
// multiplication binds tighter than addition, which binds tighter than comparison. relop, addop
// and mulop are not built here; the caller appends them, as Expressions does.
std::string ExpressionCore(const char *notFactor, bool newOperator, bool rangeMarkFirst)
{
    std::string s = R"GRAMMAR(<initvalue node="init">
  <char text="="/>
  <expression err="err2"/>
</initvalue>
<expression node="expr">
  <simpleexpression/>
  <optionalloop><relop/><simpleexpression/></optionalloop>
</expression>
<simpleexpression>
  <optional><char text="-" add="op" addtext="unminus"/></optional>
  <term/>
  <optionalloop><addop/><term/></optionalloop>
</simpleexpression>
<term>
  <factor/>
  <optionalloop><mulop/><factor/></optionalloop>
</term>
<factor>
  <switch>
    <designator/>
    <number add="number"/>
    <string add="string"/>
    <sequence><char text="(" add="op"/><expression err="err2"/><char text=")" add="op" err="err7"/></sequence>
)GRAMMAR";
    // notFactor is the logical-not prefix element and applies to one factor; with the "!" that
    // Expressions passes, !a && b negates only a.
    s += Named(R"GRAMMAR(    <sequence>{}<factor err="err2"/></sequence>
)GRAMMAR",
               notFactor);
    s += R"GRAMMAR(    <sequence><char text="["/><setconstructor err="err2"/><char text="]" err="err8"/></sequence>
)GRAMMAR";
    // newOperator adds both the factor alternative here and the newoperator rule further down, and
    // the two must stay in step.
    if (newOperator)
        s += "    <newoperator/>\n";
    // A factor in angle brackets (&#60; and &#62; are < and >) holds an frstring, and a missing
    // closing bracket reports err20.
    s += R"GRAMMAR(    <sequence><char text="&#60;"/><frstring/><char text="&#62;" err="err20"/></sequence>
  </switch>
</factor>
<setconstructor node="set">
  <loop text=","><setnode/></loop>
</setconstructor>
<setnode>
  <expression/>
)GRAMMAR";
    // rangeMarkFirst decides which dot of ".." adds the range node: with it, the first dot carries
    // the mark and a missing second dot reports err6; without it, the second dot carries the mark.
    s += rangeMarkFirst ? R"GRAMMAR(  <optional><char text="." add="range"/><char text="." err="err6"/><expression/></optional>
)GRAMMAR"
                        : R"GRAMMAR(  <optional><char text="."/><char text="." add="range"/><expression/></optional>
)GRAMMAR";
    s += "</setnode>\n";
    if (newOperator)
        s += R"GRAMMAR(<newoperator node="new">
  <keyword text="NEW"/>
  <designator err="err2"/>
</newoperator>
)GRAMMAR";
    return s;
}

// Relational operators for a syntax with <> for not-equal and a single = for equality;
// two-character forms come before their one-character prefixes, so ">=" is not read as ">" and
// then "=".
std::string WordRelations()
{
    return R"GRAMMAR(<relop>
  <switch>
    <sequence><char text="&#62;"/><char text="=" add="op" addtext="&#62;=" skip="0"/></sequence>
    <sequence><char text="&#60;"/><char text="&#62;" add="op" addtext="&#60;&#62;" skip="0"/></sequence>
    <sequence><char text="&#60;"/><char text="=" add="op" addtext="&#60;=" skip="0"/></sequence>
    <char text="&#62;" add="op" addtext="&#62;"/>
    <char text="&#60;" add="op" addtext="&#60;"/>
    <char text="=" add="op" addtext="="/>
    <keyword text="IN" add="op" addtext="in"/>
    <keyword text="IS" add="op" addtext="is"/>
  </switch>
</relop>
)GRAMMAR";
}

// Full expression grammar of the C-like syntax: arraydim, the shared core with "!" as not, the new
// operator and the range mark on the second dot, and then its own operator tables. addtext maps
// each C operator to the interpreter's name: == to =, != to <>, || to or, && to and, % to mod, ^
// to xor, and << and >> to shl and shr.
std::string Expressions()
{
    return R"GRAMMAR(<arraydim node="dim">
  <expression/>
</arraydim>
)GRAMMAR" + ExpressionCore(R"(<char text="!" add="op" addtext="not"/>)", true, false)
        + R"GRAMMAR(<relop>
  <switch>
    <sequence><char text="&#62;"/><char text="=" add="op" addtext="&#62;=" skip="0"/></sequence>
    <sequence><char text="&#60;"/><char text="=" add="op" addtext="&#60;=" skip="0"/></sequence>
    <char text="&#62;" add="op" addtext="&#62;"/>
    <char text="&#60;" add="op" addtext="&#60;"/>
    <sequence><char text="="/><char text="=" add="op" addtext="=" skip="0"/></sequence>
    <sequence><char text="!"/><char text="=" add="op" addtext="&#60;&#62;" skip="0"/></sequence>
    <keyword text="IN" add="op" addtext="in"/>
    <keyword text="IS" add="op" addtext="is"/>
  </switch>
</relop>
<addop>
  <switch>
    <char text="+" add="op"/>
    <char text="-" add="op"/>
    <sequence><char text="|"/><char text="|" add="op" addtext="or"/></sequence>
    <char text="^" add="op" addtext="xor"/>
  </switch>
</addop>
<mulop>
  <switch>
    <char text="*" add="op"/>
    <char text="/" add="op"/>
    <keyword text="DIV" add="op" addtext="div"/>
    <char text="%" add="op" addtext="mod"/>
    <sequence><char text="&#38;"/><char text="&#38;" add="op" addtext="and"/></sequence>
    <sequence><char text="&#60;"/><char text="&#60;" add="op" addtext="shl" skip="0"/></sequence>
    <sequence><char text="&#62;"/><char text="&#62;" add="op" addtext="shr" skip="0"/></sequence>
  </switch>
</mulop>
)GRAMMAR";
}

// Designator: an optional & prefix, an identifier, then any chain of .member, [index list] and
// (argument list). With chainedIndexes, only the first "[" adds a node, so a[1][2] continues that
// node; without it, each bracket group is a separate loop step that adds its own node.
std::string Designator(bool chainedIndexes)
{
    std::string s = R"GRAMMAR(<designator node="dsgn">
  <optional><char text="&#38;" add="addr"/></optional>
  <ident add="node"/>
  <optionalloop>
    <switch>
      <sequence><char text="."/><keyword add="node"/></sequence>
)GRAMMAR";
    if (chainedIndexes)
        s += R"GRAMMAR(      <sequence>
        <char text="[" add="node"/><exprlist err="err2"/><char text="]" err="err8"/>
        <optionalloop><char text="["/><exprlist err="err2"/><char text="]" err="err8"/></optionalloop>
      </sequence>
)GRAMMAR";
    else
        s += R"GRAMMAR(      <sequence><char text="[" add="node"/><exprlist err="err2"/><char text="]" err="err8"/></sequence>
)GRAMMAR";
    // Parentheses after a designator take an optional argument list, so both f() and f(x, y)
    // parse.
    s += R"GRAMMAR(      <sequence><char text="("/><optional><exprlist/></optional><char text=")" err="err7"/></sequence>
    </switch>
  </optionalloop>
</designator>
<exprlist>
  <loop text=","><expression/></loop>
</exprlist>
)GRAMMAR";
    return s;
}

// Rules for delete, assignment with =, +=, -=, *= or /=, a call with an optional ++ or --, and
// return with an optional value. optionalModifier puts opt="1" on the modificator char of the four
// compound forms; plain = adds no modificator.
std::string SimpleStatements(bool optionalModifier)
{
    return Named(R"GRAMMAR(<deletestmt node="delete">
  <keyword text="DELETE"/>
  <designator err="err2"/>
</deletestmt>
<assignstmt node="assignstmt">
  <designator/>
  <switch>
    <sequence><char text="+" add="modificator"{}/><char text="=" skip="0"/></sequence>
    <sequence><char text="-" add="modificator"{}/><char text="=" skip="0"/></sequence>
    <sequence><char text="*" add="modificator"{}/><char text="=" skip="0"/></sequence>
    <sequence><char text="/" add="modificator"{}/><char text="=" skip="0"/></sequence>
    <char text="="/>
  </switch>
  <expression err="err2"/>
</assignstmt>
<callstmt node="callstmt">
  <designator/>
  <optionalswitch>
    <sequence><char text="+"/><char text="+" add="modificator" skip="0"/></sequence>
    <sequence><char text="-"/><char text="-" add="modificator" skip="0"/></sequence>
  </optionalswitch>
</callstmt>
<returnstmt node="return">
  <keyword text="RETURN"/>
  <optional><expression/></optional>
</returnstmt>
)GRAMMAR",
                 optionalModifier ? " opt=\"1\"" : "");
}

// if with an optional else, and a switch rule whose element name the caller supplies for both its
// opening and closing tags. Case labels use setconstructor, so one case can list several values
// and ranges such as case 1, 3..5:, and the optional default comes after all cases.
std::string IfAndSwitch(const char *switchElement)
{
    return Named(R"GRAMMAR(<ifstmt node="ifstmt">
  <keyword text="IF"/>
  <char text="(" err="err12"/>
  <expression err="err2"/>
  <char text=")" err="err7"/>
  <statement node="thenstmt"/>
  <optional><keyword text="ELSE"/><statement node="elsestmt"/></optional>
</ifstmt>
<{} node="casestmt">
  <keyword text="SWITCH"/>
  <char text="(" err="err12"/>
  <expression err="err2"/>
  <char text=")" err="err7"/>
  <char text="{" err="err10"/>
  <loop><caseselector/></loop>
  <optional><keyword text="DEFAULT"/><char text=":" err="err4"/><statement/></optional>
  <char text="}" err="err11"/>
</{}>
<caseselector node="caseselector">
  <keyword text="CASE"/>
  <setconstructor err="err2"/>
  <char text=":" err="err4"/>
  <statement/>
</caseselector>
)GRAMMAR",
                 switchElement);
}

// The caller names the do-while rule, which builds a repeatstmt node and adds an inverse mark
// after its condition; the semicolon before WHILE is optional. forItem names the element used for
// both the initialiser and the step of for, and the condition between them is required (err2).
std::string Loops(const char *doWhileElement, const char *forItem)
{
    return Named(R"GRAMMAR(<{} node="repeatstmt">
  <keyword text="DO"/>
  <statement/>
  <optional><char text=";"/></optional>
  <keyword text="WHILE" err="err14"/>
  <char text="(" err="err12"/>
  <expression err="err2"/>
  <empty add="inverse"/>
  <char text=")" err="err7"/>
  <char text=";" err="err5"/>
</{}>
<whilestmt node="whilestmt">
  <keyword text="WHILE"/>
  <char text="(" err="err12"/>
  <expression err="err2"/>
  <char text=")" err="err7"/>
  <statement/>
</whilestmt>
)GRAMMAR",
                 doWhileElement)
        + Named(R"GRAMMAR(<forstmt node="cppforstmt">
  <keyword text="FOR"/>
  <char text="(" err="err12"/>
  <{}/>
  <char text=";" err="err5"/>
  <expression err="err2"/>
  <char text=";" err="err5"/>
  <{}/>
  <char text=")" err="err7"/>
  <statement/>
</forstmt>
)GRAMMAR",
                forItem);
}

// block names the element for the try body and for the finally or except part; exactly one of
// FINALLY and EXCEPT must follow, otherwise err17 is reported.
std::string TryStatement(const char *block)
{
    return Named(R"GRAMMAR(<trystmt node="trystmt">
  <keyword text="TRY"/>
  <{}/>
  <switch err="err17">
    <sequence><keyword text="FINALLY"/><{} node="finallystmt"/></sequence>
    <sequence><keyword text="EXCEPT"/><{} node="exceptstmt"/></sequence>
  </switch>
</trystmt>
)GRAMMAR",
                 block);
}

// A parenthesised, comma-separated list of zero or more formalparam elements, where a missing
// closing parenthesis reports err7.
std::string FormalParameters()
{
    return R"GRAMMAR(<formalparameters node="parameters">
  <char text="("/>
  <optionalloop text=","><formalparam/></optionalloop>
  <char text=")" err="err7"/>
</formalparameters>
)GRAMMAR";
}

} // namespace fscfamily
