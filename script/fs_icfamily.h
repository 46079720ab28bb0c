#pragma once

// The grammar text C++Script and JScript have in common (fs_icpp.cpp,
// fs_ijs.cpp): the lexer settings, the messages, the expressions and most
// statements are written once here and each grammar is assembled from these
// pieces and its own text the first time it is asked for. The expression
// part PascalScript and BasicScript share with them is here too
// (ExpressionCore, WordRelations). Where the languages differ only in a name
// or one small rule, the piece takes it as a parameter; the assembled text
// is what each grammar always was.

#include <string>

namespace fscfamily {

// Comment, string, hex and escape settings inside <parser>.
std::string LexerSettings();
// The <errors> list; C++Script adds the message of its `#define`.
std::string Errors(bool withDefine);
// <arraydim> .. <mulop>: array bounds, initial values and the whole
// expression syntax.
std::string Expressions();

// What every language's expression syntax has in common, also PascalScript
// and BasicScript: <initvalue>, <expression>, <simpleexpression>, <term>,
// <factor>, <setconstructor>, <setnode> and, with `newOperator`, the `new`
// operator (<newoperator>). `notFactor` is the element that reads the
// negation before a factor; `rangeMarkFirst` marks a range in a set
// constructor at its first dot (else at the second).
std::string ExpressionCore(const char *notFactor, bool newOperator, bool rangeMarkFirst);
// <relop> of the languages that write "not equal" as <> (PascalScript, BasicScript).
std::string WordRelations();
// <designator> and <exprlist>; `chainedIndexes` accepts a[i][j] besides a[i, j].
std::string Designator(bool chainedIndexes);
// <deletestmt>, <assignstmt>, <callstmt> and <returnstmt>; `optionalModifier`
// marks the operator of a compound assignment (+= etc.) as optional in the IL.
std::string SimpleStatements(bool optionalModifier);
// <ifstmt>, then the switch statement under the given element name with its
// <caseselector>.
std::string IfAndSwitch(const char *switchElement);
// The do .. while loop under the given element name, then <whilestmt>, then
// <forstmt> whose init and step parts are the element `forItem`.
std::string Loops(const char *doWhileElement, const char *forItem);
// <trystmt>, whose guarded part and handlers are the element `block`.
std::string TryStatement(const char *block);
// <formalparameters>.
std::string FormalParameters();

} // namespace fscfamily
