// frx dump IN.fr3: the object tree of a report definition, one line per
// object: depth, class, name ("-" when it has none), left, top, width, height.
#include <QTextStream>

#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"
#include "tools/frx/frxCommands.h"

namespace {

// Writes the line for c first and then recurses into each child with depth + 1, so every object is
// followed by its subtree. For example, the report prints as depth 0, a page under it as depth 1,
// and a band on that page as depth 2.
void dumpTree(QTextStream &out, const TfrxComponent *c, int depth)
{
    // An empty name prints as "-" so each line always has seven space-separated fields.
    // Coordinates go through frxFloatToXML, the same number text the XML form of a report uses.
    out << depth << ' ' << c->ClassName() << ' ' << (c->Name().isEmpty() ? QStringLiteral("-") : c->Name()) << ' '
        << frxFloatToXML(c->Left()) << ' ' << frxFloatToXML(c->Top()) << ' ' << frxFloatToXML(c->Width()) << ' '
        << frxFloatToXML(c->Height()) << '\n';
    for (const TfrxComponent *child : c->Objects())
        dumpTree(out, child, depth + 1);
}

int runDump(const QStringList &args)
{
    QTextStream err(stderr);
    // The only argument is the definition file; none or more than one is a usage error.
    if (args.size() != 1) {
        frxPrintUsageError();
        return frxExitUsage;
    }
    // frxCommandLoadReport writes its own messages to err, so a null result only needs the failure
    // exit code here.
    std::unique_ptr<TfrxReport> report = frxCommandLoadReport(args[0], err);
    if (!report)
        return frxExitFailed;
    QTextStream out(stdout);
    dumpTree(out, report.get(), 0);
    return frxExitOk;
}

const TfrxCommandRegistration reg({"dump", "dump IN.fr3", "list the objects of a report definition", runDump,
                                   "One line per object, the report first: depth, class, name (\"-\" when it\n"
                                   "has none), left, top, width and height in report units (pixels at 96\n"
                                   "per inch). Objects of an ancestor report are listed too.\n",
                                   TfrxCommandStartup::Core});

} // namespace
