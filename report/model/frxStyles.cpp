/*
 * Keeps the named styles of a report and reads and writes them as style-sheet XML. Each style item
 * holds a name, a fill colour, a font and a frame, which are declared to the serializer. The
 * serializer writes each item as the attribute text of an "item" element under a "style" root.
 * Loading reads every item into a temporary collection first. It then replaces the live items by
 * assignment, records the reader's errors and calls Apply, which sets each memo's Style again.
 */
#include "report/model/frxStyles.h"

#include <QBuffer>
#include <QFile>

#include "common/frxRes.h"
#include "common/frxXML.h"
#include "platform/frxIniFile.h"
#include "report/model/frxComponent.h"
#include "report/model/frxFrames.h"
#include "report/model/frxXMLSerializer.h"

// ---- TfrxStyleItem ---------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxStyleItem, TfrxCollectionItem)

void TfrxStyleItem::DeclareProperties(TfrxDeclare<TfrxStyleItem> &d)
{
    d.Str("Name", &TfrxStyleItem::Name, &TfrxStyleItem::SetName);
    d.Color(
         "Color", [](const TfrxStyleItem &s) { return s.Color; }, [](TfrxStyleItem &s, TColor c) { s.Color = c; })
        .NoDefault();
    d.Object("Font", &TfrxStyleItem::Font);
    d.Object("Frame", &TfrxStyleItem::Frame);
}

// The frame is held in a unique_ptr, so Frame() returns the same object for the life of the item.
TfrxStyleItem::TfrxStyleItem() : FFrame(std::make_unique<TfrxFrame>())
{
    FFont.SetColor(clWindowText);
}

TfrxStyleItem::~TfrxStyleItem() = default;

void TfrxStyleItem::SetName(const QString &Value)
{
    // The duplicate check runs only when the item sits in a TfrxStyles collection. Renaming an
    // item to its own name in another letter case passes, because Find returns this item.
    if (TfrxStyles *s = dynamic_cast<TfrxStyles *>(Collection())) {
        TfrxStyleItem *other = s->Find(Value);
        if (other && other != this)
            throw EfrxError(frxResources().Get(QStringLiteral("clDupName")));
    }
    FName = Value;
}

void TfrxStyleItem::SetFont(const TFont *Value)
{
    if (Value)
        FFont.Assign(Value);
}

void TfrxStyleItem::SetFrame(const TfrxFrame *Value)
{
    if (Value)
        FFrame->Assign(Value);
}

QString TfrxStyleItem::GetInheritedName() const
{
    return FName.isEmpty() ? TfrxCollectionItem::GetInheritedName() : FName;
}

void TfrxStyleItem::Assign(const TfrxPersistent *Source)
{
    const TfrxStyleItem *s = frx_cast<TfrxStyleItem>(Source);
    if (!s || s == this)
        return;
    FName = s->FName;
    Color = s->Color;
    FFont.Assign(&s->FFont);
    FFrame->Assign(s->FFrame.get());
}

// ---- TfrxStyles ------------------------------------------------------------------------------

TfrxStyleItem *TfrxStyles::Find(const QString &Name) const
{
    // This is a linear scan that compares names case-insensitively, so the first match in
    // collection order wins.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

void TfrxStyles::GetList(QStringList &List) const
{
    List.clear();
    for (int i = 0; i < Count(); ++i)
        List.append(Items(i)->Name());
}

void TfrxStyles::Apply()
{
    if (!FReport)
        return;
    const QList<TfrxComponent *> all = FReport->AllObjects();
    for (TfrxComponent *c : all) {
        // Memos are recognised by class name and their Style is reached through the property
        // table. An object without both a string getter and a string setter for Style is skipped.
        if (!c->InheritsFrom(u"TfrxCustomMemoView"))
            continue;
        const TfrxPropInfo *p = c->ClassInfo().FindProp(u"Style");
        if (!p || !p->GetStr || !p->SetStr)
            continue;
        const QString style = p->GetStr(*c);
        // A memo without a style keeps its own look, whatever unnamed style
        // the collection may hold.
        if (style.isEmpty())
            continue;
        // Setting the same name again makes the memo take that style's look. A name that Find no
        // longer matches is replaced by an empty string.
        p->SetStr(*c, Find(style) ? style : QString());
    }
}

// ---- Style sheets ----------------------------------------------------------------------------

namespace {
const QString kStyleRoot = QStringLiteral("style");
const QString kItem = QStringLiteral("item");
} // namespace

void TfrxStyles::SaveToXMLItem(TfrxXMLItem *Item)
{
    if (!Item)
        return;
    Item->SetName(kStyleRoot);
    Item->SetProp(QStringLiteral("Name"), Name);
    TfrxXMLSerializer s;
    for (int i = 0; i < Count(); ++i)
        Item->Add(kItem)->SetText(s.ObjToXML(Items(i)));
}

void TfrxStyles::SaveToStream(QIODevice *Stream)
{
    TfrxXMLDocument doc;
    doc.SetAutoIndent(true);
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(Stream);
}

void TfrxStyles::SaveToFile(const QString &FileName)
{
    // The whole document is built in memory before the file is written, so a failure while
    // serializing throws before the target file is touched.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    SaveToStream(&buf);
    QString error;
    if (!frxWriteFileAtomic(FileName, buf.data(), &error))
        throw EfrxError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, error));
}

void TfrxStyles::LoadFromXMLItem(TfrxXMLItem *Item, bool OldXMLFormat)
{
    if (!Item)
        return;
    // Read everything into a loose collection first: nothing here changes
    // unless the whole element could be read.
    TfrxStyles loaded;
    TfrxXMLSerializer s;
    s.OldFormat = OldXMLFormat;
    try {
        // A bad sheet name becomes an error line instead of stopping the load.
        loaded.Name = Item->Prop(QStringLiteral("Name"));
    } catch (const EfrxError &e) {
        s.AddError(e.Message());
    }
    for (int i = 0; i < Item->Count(); ++i) {
        TfrxXMLItem *child = Item->Items(i);
        // Only children named "item", in any letter case, become styles. Each one gets a fresh
        // item, so an attribute that fails keeps that item's initial value.
        if (child->Name().compare(kItem, Qt::CaseInsensitive) == 0)
            s.XMLToObj(child->Text(), loaded.Add());
    }

    // The live collection changes only after every item has been read. Assign copies each name
    // without the duplicate check in SetName.
    Clear();
    Name = loaded.Name;
    for (int i = 0; i < loaded.Count(); ++i)
        Add()->Assign(loaded.Items(i));
    // The errors of this load replace those of any earlier load.
    FLoadErrors = s.Errors();
    Apply();
}

void TfrxStyles::LoadFromStream(QIODevice *Stream)
{
    TfrxXMLDocument doc;
    doc.LoadFromStream(Stream);
    TfrxXMLItem *root = doc.Root();
    // The root name is checked before LoadFromXMLItem, so a document that is not a style sheet
    // changes nothing.
    if (root->Name().compare(kStyleRoot, Qt::CaseInsensitive) != 0)
        throw EfrxError(QStringLiteral("Not a style sheet: the document's root element is \"%1\", not \"style\"")
                            .arg(root->Name()));
    LoadFromXMLItem(root, doc.OldVersion());
}

void TfrxStyles::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    // The messages name the file; a malformed document stays an XML error.
    try {
        LoadFromStream(&f);
    } catch (const TfrxInvalidXMLException &e) {
        throw TfrxInvalidXMLException(FileName + QStringLiteral(": ") + e.Message());
    } catch (const EfrxError &e) {
        throw EfrxError(FileName + QStringLiteral(": ") + e.Message());
    }
}
