// frx resave IN.fr3 OUT.fr3: load a report definition and save it again.
#include <QTextStream>

#include "frxCommands.h"
#include "frxComponent.h"
#include "frxDefinitionFile.h"

namespace {

int runResave(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: frx resave IN.fr3 OUT.fr3\n";
        return 2;
    }
    QStringList errors;
    std::unique_ptr<TfrxComponent> root = frxToolLoadDefinition(args[0], errors);
    for (const QString &e : errors)
        err << e << "\n";
    if (!root)
        return 1;
    QString saveError;
    if (!frxToolSaveDefinition(root.get(), args[1], saveError)) {
        err << saveError << "\n";
        return 1;
    }
    return errors.isEmpty() ? 0 : 1;
}

const TfrxCommandRegistration reg({"resave", "resave IN.fr3 OUT.fr3",
                                   "load a report definition and save it again", runResave});

} // namespace
