// The grammar of JScript: undeclared names become Variant variables, every
// function is a Variant function. Element names, node names and messages
// are read by the parser and the builder (fs_iilparser.h, fs_iilbuilder.h)
// and the messages are shown to users: keep them as they are. What it
// shares with C++Script is in fs_icfamily.cpp.

#include "script/fs_icfamily.h"
#include "script/fs_iilparser.h"

#include <string>

namespace {

// Concatenates the fixed JScript rules, written as raw strings, with the rule fragments shared
// with C++Script. The names handed to IfAndSwitch, Loops and TryStatement (switchstmt,
// dowhilestmt, forstmtitem, statement) must match the elements that the statement switch lists or
// that this text defines, so renaming one means changing both sides.
std::string JScriptGrammar()
{
    using namespace fscfamily;
    // The GRAMMAR delimiter lets the XML keep its quotes, braces and angle brackets unescaped.
    // &#38; in formalparam is the XML reference for the ampersand that marks a by-reference
    // parameter, and every statement may end in an optional semicolon.
    return R"GRAMMAR(<?xml version="1.0"?>
<language text="JScript">
<parser>
)GRAMMAR" + LexerSettings()
        + R"GRAMMAR(  <declarevars text="0"/>
  <keywords>
    <break/><case/><continue/><default/><delete/><do/><else/><except/><finally/><for/>
    <function/><import/><in/><is/><if/><new/><return/><switch/><try/><var/>
    <while/><with/>
  </keywords>
)GRAMMAR" + Errors(false)
        + R"GRAMMAR(</parser>
<types/>
<empty/>
<program>
  <statements/>
</program>
<statements node="compoundstmt">
  <optionalloop><statement/></optionalloop>
</statements>
<block>
  <char text="{"/>
  <statements/>
  <char text="}" err="err11"/>
</block>
<importstmt node="uses">
  <keyword text="IMPORT"/>
  <loop text=","><string add="file" err="err1"/></loop>
</importstmt>
<varstmt>
  <keyword text="VAR"/>
  <loop text=","><vardecl/></loop>
</varstmt>
<vardecl node="var">
  <ident add="ident"/>
  <optional><array/></optional>
  <optional><initvalue/></optional>
</vardecl>
<array node="array">
  <char text="["/>
  <loop text=","><arraydim err="err2"/></loop>
  <char text="]" err="err8"/>
</array>
)GRAMMAR" + Expressions()
        + Designator(false) + R"GRAMMAR(<statement>
  <switch>
    <breakstmt/>
    <continuestmt/>
    <deletestmt/>
    <dowhilestmt/>
    <forstmt/>
    <functionstmt/>
    <ifstmt/>
    <importstmt/>
    <returnstmt/>
    <switchstmt/>
    <trystmt/>
    <varstmt/>
    <whilestmt/>
    <withstmt/>
    <assignstmt/>
    <callstmt/>
    <block/>
  </switch>
  <optional><char text=";"/></optional>
</statement>
<breakstmt>
  <keyword text="BREAK" node="break"/>
</breakstmt>
<continuestmt>
  <keyword text="CONTINUE" node="continue"/>
</continuestmt>
)GRAMMAR" + SimpleStatements(false)
        + IfAndSwitch("switchstmt") + Loops("dowhilestmt", "forstmtitem")
        + R"GRAMMAR(<forstmtitem>
  <switch><assignstmt/><callstmt/><varstmt/><empty node="empty"/></switch>
</forstmtitem>
)GRAMMAR" + TryStatement("statement")
        + R"GRAMMAR(<functionstmt node="function">
  <functionheading/>
  <block/>
</functionstmt>
<functionheading>
  <keyword text="FUNCTION"/>
  <ident add="name" err="err2"/>
  <formalparameters/>
</functionheading>
)GRAMMAR" + FormalParameters()
        + R"GRAMMAR(<formalparam node="var">
  <optional><char text="&#38;" add="varparam"/></optional>
  <ident add="ident"/>
</formalparam>
<withstmt node="with">
  <keyword text="WITH"/>
  <char text="("/>
  <designator err="err2"/>
  <char text=")" err="err7"/>
  <statement/>
</withstmt>
</language>
)GRAMMAR";
}

} // namespace

// Hands out the grammar as a C string. The text is built once and kept for the program's lifetime,
// so the pointer stays valid after the call and later calls do no work.
const char *fsJScriptGrammar()
{
    // A function-local static is initialised exactly once, even when several threads make the
    // first call together.
    static const std::string grammar = JScriptGrammar();
    return grammar.c_str();
}
