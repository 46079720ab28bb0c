/*
 * Reads and writes report definition files through the XML document and serializer, without a
 * report object. Loading parses the XML, looks up the root element's name in the class registry,
 * creates that component and lets the serializer fill it, handing its error lines to the caller's
 * list. Saving writes through QSaveFile, so an existing file is replaced only when the whole write
 * commits.
 */
#include "tools/frx/frxDefinitionFile.h"

#include <QFile>
#include <QSaveFile>

#include "common/frxXML.h"
#include "report/frxRegistration.h"
#include "report/model/frxComponent.h"
#include "report/model/frxXMLSerializer.h"

std::unique_ptr<TfrxComponent> frxToolLoadDefinition(const QString &fileName, QStringList &errors)
{
    // The report classes are registered first so that the registry lookup of the root name can
    // find them.
    frxRegisterReportClasses();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        errors << QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return nullptr;
    }
    TfrxXMLDocument doc;
    try {
        doc.LoadFromStream(&f, false);
    } catch (const EfrxError &e) {
        errors << QStringLiteral("%1: %2").arg(fileName, e.Message());
        return nullptr;
    }
    const QString rootName = doc.Root()->Name();
    const TfrxClassInfo *cls = TfrxClassRegistry::Instance().Find(rootName);
    // The root must name a registered component class that has a factory; any other root name is
    // refused before anything is created.
    if (!cls || !cls->IsComponent || !cls->Create) {
        errors << QStringLiteral("%1: Cannot find class %2").arg(fileName, rootName);
        return nullptr;
    }
    std::unique_ptr<TfrxComponent> root(cls->Create(nullptr));
    TfrxXMLSerializer s;
    s.SetOwner(root.get());
    s.HandleNestedProperties = true;
    s.OldFormat = doc.OldVersion();
    try {
        s.ReadRootComponent(root.get(), doc.Root());
    } catch (const EfrxError &e) {
        // The partly read root is still returned, with the serializer's lines and the exception's
        // message, so the caller sees both what was read and why it stopped.
        errors << s.Errors() << e.Message();
        return root;
    }
    errors << s.Errors();
    return root;
}

bool frxToolSaveDefinition(TfrxComponent *root, const QString &fileName, QString &error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    try {
        TfrxXMLSerializer s(&f);
        s.SetOwner(root);
        s.HandleNestedProperties = true;
        s.WriteRootComponent(root);
    } catch (const EfrxError &e) {
        // Cancelling discards the temporary data, so a file already at fileName stays as it was.
        f.cancelWriting();
        error = QStringLiteral("%1: %2").arg(fileName, e.Message());
        return false;
    }
    // Only commit puts the new content in place; if it fails, the old file is kept.
    if (!f.commit()) {
        error = QStringLiteral("%1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
