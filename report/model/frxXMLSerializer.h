#pragma once

// Report objects <-> XML. Every report object is an element named after its
// class; every stored property is an attribute, produced and applied by
// walking the class's property table (frxClassDecl.h). The same rules serve
// report files, copying of objects (Assign is a round trip through this
// form), the snapshot taken around a report run and the compact object
// strings and difference texts of prepared pages.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <vector>

#include "report/model/frxClassDecl.h"

class QIODevice;
class TfrxComponent;
class TfrxCollection;
class TfrxXMLItem;
class TfrxXMLDocument;
class TfrxXMLWriter;

class TfrxXMLSerializer
{
public:
    explicit TfrxXMLSerializer(QIODevice *stream = nullptr);
    ~TfrxXMLSerializer();
    TfrxXMLSerializer(const TfrxXMLSerializer &) = delete;
    TfrxXMLSerializer &operator=(const TfrxXMLSerializer &) = delete;

    QIODevice *Stream() const { return FStream; }
    void SetStream(QIODevice *stream) { FStream = stream; }

    // The report whose objects are read or written; references are named
    // relative to it and looked up in it. The root object when not set.
    TfrxComponent *Owner() const { return FOwner; }
    void SetOwner(TfrxComponent *owner) { FOwner = owner; }

    // Error lines of the last reads, sorted, without duplicates.
    const QStringList &Errors() const { return FErrors; }
    void AddError(const QString &line);
    void ClearErrors() { FErrors.clear(); }

    // Write values equal to their declared defaults too (Assign does).
    bool SerializeDefaultValues = false;
    // Objects with csHandlesNestedProperties write and read child elements of
    // their own (WriteNestedProperties / ReadNestedProperty).
    bool HandleNestedProperties = false;
    // The document was in the old 8-bit form (set by ReadRootComponent).
    bool OldFormat = false;

    // Name -> the object of the ancestor report to write differences against.
    std::function<TfrxComponent *(const QString &name)> OnGetAncestor;
    // The FrxCustomData element: handed over on reading, filled on writing.
    std::function<void(TfrxXMLItem *item)> OnGetCustomData;
    std::function<void(TfrxXMLItem *item)> OnSaveCustomData;

    // ---- Trees ---------------------------------------------------------------
    // Writes `root` (with its children when `saveChildren`) into `item`, or,
    // when no item is given, as a whole indented document into the stream.
    // Ancestor objects are written as "inherited" elements unless `streaming`.
    void WriteRootComponent(TfrxComponent *root, bool saveChildren = true, TfrxXMLItem *item = nullptr,
                            bool streaming = false);
    // Reads `item` (or the whole document in the stream) into `root`: child
    // elements reuse an object owned by Owner with the same name, or create
    // one of the named class. A malformed document raises the XML error.
    void ReadRootComponent(TfrxComponent *root, TfrxXMLItem *item = nullptr);

    // ---- One object ------------------------------------------------------------
    // The attribute text of `obj`'s stored properties (each " Name=\"value\"").
    QString ObjToXML(TfrxPersistent *obj, const QString &prefix = QString(), TfrxPersistent *ancestor = nullptr);
    // The same as UTF-8, as it stands in a file (the form the writer makes).
    QByteArray ObjToXMLUtf8(TfrxPersistent *obj, const QString &prefix = QString(),
                            TfrxPersistent *ancestor = nullptr);
    // Applies attribute text to `obj`, left to right, through the real setters.
    // A bad value adds an error line and reading goes on with the next one.
    void XMLToObj(const QString &text, TfrxPersistent *obj);
    // The same from UTF-8 attribute text (the form the reader keeps).
    void XMLToObjUtf8(QByteArrayView text, TfrxPersistent *obj);

    // ---- Compact object strings -----------------------------------------------
    QString WriteComponentStr(TfrxComponent *c);          // class name + ObjToXML
    void WriteComponent(TfrxComponent *c);                // "<" + that + "/>" to the stream
    // A new object of the class named first in `text`, owned by `root`.
    TfrxComponent *ReadComponentStr(TfrxComponent *root, const QString &text, bool dontFixup = false);
    TfrxComponent *ReadComponent(TfrxComponent *root);   // one element from the stream
    void ReadPersistentStr(TfrxComponent *root, TfrxPersistent *obj, const QString &text);

    // ---- References ------------------------------------------------------------
    // Resolves the references remembered while reading; clears the list.
    void FixupReferences();
    struct TFixup
    {
        TfrxPersistent *Obj = nullptr;
        const TfrxPropInfo *Prop = nullptr;
        QString Name;
    };
    const QList<TFixup> &Fixups() const { return FFixups; }
    // Hands the pending fixups to `list` (appended) and forgets them.
    void CopyFixupList(QList<TFixup> &list);

    // The full name under which `c` is written as a reference (empty: none).
    QString GetFullName(const TfrxComponent *c) const;

    // The serializer reading or writing `report` right now, if any.
    static TfrxXMLSerializer *Current(const TfrxComponent *report);

    // ---- Copying (Assign, AssignAll) --------------------------------------------
    // Makes `dst` what writing `src` (defaults included, children when
    // `children`) and reading that text into `dst` would make it: the same
    // setters in the same order, the same error lines, references resolved
    // by name in dst's report. Values are copied through the property tables
    // rather than through text; where that cannot give the same result for
    // sure (a report object, objects of different classes, a source inside
    // the target), the text itself is used.
    static void CopyComponent(TfrxComponent *dst, TfrxComponent *src, bool children, bool streaming);
    // The same, always through the text (the reference for the above).
    static void CopyComponentByText(TfrxComponent *dst, TfrxComponent *src, bool children, bool streaming);

private:
    class TCopier;
    friend class TCopier;
    void WriteObject(TfrxComponent *obj, TfrxXMLItem *item, bool isRoot, bool saveChildren, bool streaming);
    void StreamObject(TfrxXMLWriter &w, TfrxComponent *obj, int level, bool isRoot, bool saveChildren,
                      bool streaming);
    void ReadObject(TfrxComponent *obj, TfrxXMLItem *item, QList<TfrxComponent *> &loaded);
    void ReadChild(TfrxComponent *parent, TfrxXMLItem *item, QList<TfrxComponent *> &loaded);
    void ApplyAttribute(TfrxPersistent *obj, QByteArrayView name, QByteArrayView rawValue);
    // cls.FindProp(name), answered from the names the previous object of
    // the same class had in the same places when they match.
    const TfrxPropInfo *LookupProp(const TfrxClassInfo &cls, QByteArrayView name);
    void SetPropValue(TfrxPersistent *obj, const TfrxPropInfo &p, QByteArrayView value);
    void SetPropValueText(TfrxPersistent *obj, const TfrxPropInfo &p, const QString &value);
    void SetMemoText(TfrxPersistent *obj, const TfrxPropInfo &tp, QByteArrayView raw, bool utf8InOldForm);
    void WriteAttributes(QByteArray &out, TfrxXMLWriter *w, TfrxPersistent *obj, QByteArrayView prefix,
                         TfrxPersistent *ancestor);
    void AppendProps(QByteArray &out, TfrxXMLWriter *w, TfrxPersistent *obj, QByteArrayView prefix,
                     TfrxPersistent *ancestor);

    QIODevice *FStream;
    TfrxComponent *FOwner = nullptr;
    // The Name attribute of the element being read, decoded once by
    // ReadChild for its lookup and used again when the attribute is applied.
    const char *FNameAt = nullptr;
    QString FNameDecoded;
    // Reading a document of its own: the attribute text being applied is
    // not read again, so a long text's bytes are given back as it is decoded.
    bool FOwnDocument = false;
    QByteArrayView FDisposableText;
    QStringList FErrors;
    QList<TFixup> FFixups;
    // The attribute names met, in order, in the last object of each class
    // (sub-objects such as a font count as their own class), with what they
    // found. Objects of one class are mostly written with the same names in
    // the same order, so a lookup is usually one comparison.
    struct TPropOrder
    {
        std::vector<std::pair<QByteArray, const TfrxPropInfo *>> Seen;
        std::size_t Next = 0;
        std::uint64_t Generation = 0;
    };
    std::unordered_map<const TfrxClassInfo *, TPropOrder> FPropOrders;
    const TfrxClassInfo *FLastOrderClass = nullptr;
    TPropOrder *FLastOrder = nullptr;
    // The orders of the classes met lately, by a hash of the class pointer
    // (an object and its sub-objects take turns with every dotted name).
    struct TOrderSlot
    {
        const TfrxClassInfo *Class = nullptr;
        TPropOrder *Order = nullptr;
    };
    TOrderSlot FOrderSlots[16];
    std::uint64_t FAttrGeneration = 0; // one per attribute text read
};

// ---- Floats --------------------------------------------------------------------
// The general float text of attribute values: at most 15 significant digits,
// no trailing zeros, "." as separator, scientific only beyond 1E15 / below 1E-4.
QString frxFloatToXML(double v);
// The same appended as bytes (std::to_chars in the general form with 15
// significant digits: the stored form, not the shortest one that reads back).
void frxAppendFloatToXML(QByteArray &out, double v);
// A number with "." or "," as separator, spaces ignored; raises EfrxError for
// anything else, NaN and infinities included.
double frxXMLToFloat(const QString &s);
// Every float a report file holds (coordinates and sizes in report units,
// millimetres, spacings, dates) lies within +-1E9: far beyond any page, even
// an endless one, and small enough that device arithmetic on it stays exact.
inline constexpr double frxMaxFileFloat = 1e9;
// frxXMLToFloat, refusing values beyond frxMaxFileFloat.
double frxXMLToBoundedFloat(const QString &s);

// ---- Collections -----------------------------------------------------------------
// Adds to `item` a child element `name` holding one "item" element per
// collection item; with an `ancestor` collection, items matched by inherited
// name carry InheritedName and only their differences.
void frxWriteCollection(TfrxCollection *collection, const QString &name, TfrxXMLItem *item,
                        TfrxComponent *owner, TfrxCollection *ancestor = nullptr);
// Adds one item per child element of `item` and applies its attributes. When
// `owner` is an ancestor object and `ancestor` is given, an element with an
// InheritedName is applied to the existing item of that inherited name
// instead (and dropped when there is none).
void frxReadCollection(TfrxCollection *collection, TfrxXMLItem *item, TfrxComponent *owner,
                       TfrxCollection *ancestor = nullptr);

// ---- Difference texts of components -------------------------------------------
// The complete compact string of `c` without its class name; with `a`,
// followed by a space and the base difference from it (TfrxComponent::Diff);
// a TfrxNullBand adds its l and t in any case.
QString frxComponentAllDiff(TfrxComponent *c, const TfrxComponent *a);

// ---- Streams of single objects -----------------------------------------------------
// What TfrxComponent::SaveToStream / LoadFromStream do: a serializer with
// nested-property handling on and the object's report as owner (the object
// itself when it has no report); `configure` may connect the report's
// custom-data and ancestor callbacks before the serializer runs.
void frxSaveComponentToStream(TfrxComponent *c, QIODevice *stream, bool saveChildren, bool saveDefaultValues,
                              bool streaming,
                              const std::function<void(TfrxXMLSerializer &)> &configure = {});
// Reads the object back (the caller clears it first). The read's error lines
// are appended to `errors`, also when a malformed document ends the reading
// with an exception (which is passed on).
void frxLoadComponentFromStream(TfrxComponent *c, QIODevice *stream, QStringList *errors,
                                const std::function<void(TfrxXMLSerializer &)> &configure = {});
