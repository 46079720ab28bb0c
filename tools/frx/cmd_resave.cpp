// frx resave IN.fr3 OUT.fr3: load a report definition and save it again.
#include <QTextStream>

#include "report/model/frxComponent.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxDefinitionFile.h"

namespace {

int runResave(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: frx resave IN.fr3 OUT.fr3\n";
        return 2;
    }
    bool hadErrors = false;
    std::unique_ptr<TfrxComponent> root = frxCommandLoadDefinition(args[0], err, hadErrors);
    if (!root)
        return 1;
    QString saveError;
    if (!frxToolSaveDefinition(root.get(), args[1], saveError)) {
        err << saveError << "\n";
        return 1;
    }
    return hadErrors ? 1 : 0;
}

const TfrxCommandRegistration reg({"resave", "resave IN.fr3 OUT.fr3",
                                   "load a report definition and save it again", runResave});

} // namespace
