// frx dump IN.fr3: the object tree of a report definition, one line per
// object: depth, class, name ("-" when it has none), left, top, width, height.
#include <QTextStream>

#include "report/model/frxComponent.h"
#include "report/model/frxXMLSerializer.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxDefinitionFile.h"

namespace {

void dumpTree(QTextStream &out, const TfrxComponent *c, int depth)
{
    out << depth << ' ' << c->ClassName() << ' ' << (c->Name().isEmpty() ? QStringLiteral("-") : c->Name()) << ' '
        << frxFloatToXML(c->Left()) << ' ' << frxFloatToXML(c->Top()) << ' ' << frxFloatToXML(c->Width()) << ' '
        << frxFloatToXML(c->Height()) << '\n';
    for (const TfrxComponent *child : c->Objects())
        dumpTree(out, child, depth + 1);
}

int runDump(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: frx dump IN.fr3\n";
        return 2;
    }
    bool hadErrors = false;
    std::unique_ptr<TfrxComponent> root = frxCommandLoadDefinition(args[0], err, hadErrors);
    if (!root)
        return 1;
    QTextStream out(stdout);
    dumpTree(out, root.get(), 0);
    return hadErrors ? 1 : 0;
}

const TfrxCommandRegistration reg({"dump", "dump IN.fr3",
                                   "list the objects of a report definition (depth class name l t w h)", runDump});

} // namespace
