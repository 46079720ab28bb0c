#include <QTextStream>

#include "report/model/frxComponent.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxDefinitionFile.h"

std::unique_ptr<TfrxComponent> frxCommandLoadDefinition(const QString &fileName, QTextStream &err, bool &hadErrors)
{
    QStringList errors;
    std::unique_ptr<TfrxComponent> root = frxToolLoadDefinition(fileName, errors);
    for (const QString &e : errors)
        err << e << "\n";
    hadErrors = !errors.isEmpty();
    return root;
}
