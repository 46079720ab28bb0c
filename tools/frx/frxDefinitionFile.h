#pragma once

// Reading and writing report definition files outside a report object (the
// frx tool). The root object is created from the class named by the file's
// root element; the file is read and written by the report file serializer
// directly, so that error lines come back to the caller instead of a
// message box.

#include <QString>
#include <QStringList>

#include <memory>

class TfrxComponent;

// Loads `fileName`. Returns null (with a message in `errors`) when the file
// cannot be opened, is not well-formed or names no known root class;
// otherwise the root object, with the load's error lines in `errors`.
std::unique_ptr<TfrxComponent> frxToolLoadDefinition(const QString &fileName, QStringList &errors);
// Saves `root` to `fileName` atomically; returns false with `error` set.
bool frxToolSaveDefinition(TfrxComponent *root, const QString &fileName, QString &error);
