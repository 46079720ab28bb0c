// The grammar of C++Script. Element names, node names and messages are read
// by the parser and the builder (fs_iilparser.h, fs_iilbuilder.h) and the
// messages are shown to users: keep them as they are. The language is case
// sensitive: fixed texts are compared with their lower-case form. What it
// shares with JScript is in fs_icfamily.cpp.

#include "script/fs_icfamily.h"
#include "script/fs_iilparser.h"

#include <string>

namespace {

// Builds the grammar XML by joining C++Script's own raw-string rules with the shared fragments
// from fscfamily, in document order. The fragments named here take element names such as
// "casestmt", "repeatstmt", "forcompoundstmt" and "compoundstmt", and these appear as rules in
// this text, so renaming one of these rules means changing the matching argument too. Whatever is
// joined must remain one well-formed XML document with a single language root.
std::string CppGrammar()
{
    using namespace fscfamily;
    // A program is an optional #include list, then any number of declarations (#define constants,
    // functions, or variable statements ended by ";"), then one brace-enclosed compound statement,
    // with err10 reported when that block is missing. In formalparam, "&#38;" is the XML character
    // reference for "&", which marks a by-reference parameter; a bare "&" would make the XML
    // invalid.
    return R"GRAMMAR(<?xml version="1.0"?>
<language text="C++Script">
<parser>
)GRAMMAR" + LexerSettings()
        + R"GRAMMAR(  <casesensitive text="1"/>
  <keywords>
    <break/><case/><continue/><define/><default/><delete/><do/><else/><except/><finally/>
    <for/><in/><is/><if/><new/><return/><switch/><try/><while/>
  </keywords>
)GRAMMAR" + Errors(true)
        + R"GRAMMAR(</parser>
<types>
  <int type="integer"/>
  <long type="integer"/>
  <void type="integer"/>
  <bool type="boolean"/>
  <float type="extended"/>
</types>
<empty/>
<program>
  <optional><usesclause/></optional>
  <optionalloop><declsection/></optionalloop>
  <compoundstmt err="err10"/>
</program>
<usesclause node="uses">
  <char text="#"/>
  <keyword text="INCLUDE"/>
  <loop text=","><string add="file" err="err1"/></loop>
</usesclause>
<declsection>
  <switch>
    <constsection/>
    <functiondecl/>
    <sequence><varstmt/><char text=";" err="err5"/></sequence>
  </switch>
</declsection>
<constsection>
  <char text="#"/>
  <keyword text="DEFINE" err="err13"/>
  <constantdecl/>
</constsection>
<constantdecl node="const">
  <ident add="ident" err="err1"/>
  <expression err="err2"/>
</constantdecl>
<varstmt node="var">
  <ident add="type"/>
  <loop text=",">
    <ident add="ident"/>
    <optional><array/></optional>
    <optional><initvalue/></optional>
  </loop>
</varstmt>
<array node="array">
  <loop>
    <char text="["/>
    <optionalloop text=","><arraydim err="err2"/></optionalloop>
    <char text="]" err="err8"/>
  </loop>
</array>
)GRAMMAR" + Expressions()
        + Designator(true) + R"GRAMMAR(<statement>
  <optionalswitch>
    <sequence><simplestatement/><char text=";" err="err5"/></sequence>
    <structstmt/>
    <emptystmt/>
  </optionalswitch>
</statement>
<emptystmt node="empty">
  <char text=";"/>
</emptystmt>
<stmtlist>
  <loop><statement/></loop>
</stmtlist>
<simplestatement>
  <switch>
    <deletestmt/>
    <varstmt/>
    <returnstmt/>
    <keyword text="BREAK" node="break"/>
    <keyword text="CONTINUE" node="continue"/>
    <keyword text="EXIT" node="exit"/>
    <assignstmt/>
    <callstmt/>
  </switch>
</simplestatement>
)GRAMMAR" + SimpleStatements(true)
        + R"GRAMMAR(<structstmt>
  <switch><compoundstmt/><conditionalstmt/><loopstmt/><trystmt/></switch>
</structstmt>
<compoundstmt node="compoundstmt">
  <char text="{"/>
  <optional><stmtlist/></optional>
  <char text="}" err="err11"/>
</compoundstmt>
<conditionalstmt>
  <switch><ifstmt/><casestmt/></switch>
</conditionalstmt>
)GRAMMAR" + IfAndSwitch("casestmt")
        + R"GRAMMAR(<loopstmt>
  <switch><repeatstmt/><whilestmt/><forstmt/></switch>
</loopstmt>
)GRAMMAR" + Loops("repeatstmt", "forcompoundstmt")
        + R"GRAMMAR(<forcompoundstmt node="compoundstmt">
  <loop text=","><forstmtitem/></loop>
</forcompoundstmt>
<forstmtitem>
  <switch><assignstmt/><varstmt/><callstmt/><empty node="empty"/></switch>
</forstmtitem>
)GRAMMAR" + TryStatement("compoundstmt")
        + R"GRAMMAR(<functiondecl node="function">
  <functionheading/>
  <compoundstmt/>
</functiondecl>
<functionheading>
  <ident add="type"/>
  <ident add="name"/>
  <formalparameters/>
</functionheading>
)GRAMMAR" + FormalParameters()
        + R"GRAMMAR(<formalparam node="var">
  <ident add="type"/>
  <optional><char text="&#38;" add="varparam"/></optional>
  <ident add="ident" err="err1"/>
  <optional><initvalue/></optional>
</formalparam>
</language>
)GRAMMAR";
}

} // namespace

// Returns a pointer into a function-local static string. The static is built on the first call
// only, and C++ guarantees that this initialization is thread-safe. The pointer stays valid for
// the rest of the program, and later calls do not rebuild the text.
const char *fsCppGrammar()
{
    static const std::string grammar = CppGrammar();
    return grammar.c_str();
}
