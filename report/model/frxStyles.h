#pragma once

// Named styles: a fill colour, a font and a frame that text objects take by
// name (a memo's Style). A report owns one collection (TfrxReport::Styles),
// stored in report files as its nested "Styles" element; the same collection
// can be written to and read from a style-sheet file of its own:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <style Name="">
//     <item Name="Title" Color="65535" Font.Charset="1" Font.Color="-16777208" .../>
//   </style>
//
// Style names are unique in a collection, letter case ignored ("Duplicate
// name" otherwise). Changing a style does not restyle anything until Apply
// runs or a memo's Style is set again; loading a style sheet applies it.
//
// Two rules protect what a user already has:
//   - a style sheet that cannot be read (a missing file, malformed XML, a
//     document that is not a style sheet) raises an error and leaves the
//     collection as it was; a sheet is read completely before anything is
//     replaced;
//   - a memo whose Style is empty is never restyled, even when the
//     collection holds an unnamed style.

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/frxColor.h"
#include "report/model/frxCollections.h"
#include "report/model/frxFont.h"

class QIODevice;
class TfrxComponent;
class TfrxFrame;
class TfrxStyles;
class TfrxXMLItem;

class TfrxStyleItem : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxStyleItem, TfrxCollectionItem)
public:
    TfrxStyleItem();
    ~TfrxStyleItem() override;

    const QString &Name() const { return FName; }
    // Raises EfrxError ("Duplicate name") when another item of the
    // collection has that name (letter case ignored); the old name stays.
    void SetName(const QString &Value);
    // clNone (no fill) for a new style.
    TColor Color = clNone;
    // "Arial" 10 pt in the window-text system colour for a new style.
    TFont *Font() const { return const_cast<TFont *>(&FFont); }
    void SetFont(const TFont *Value);
    TfrxFrame *Frame() const { return FFrame.get(); }
    void SetFrame(const TfrxFrame *Value);

    // The name once the style has one, else the stored inherited name.
    QString GetInheritedName() const override;
    // From another style item only: name (without the uniqueness test),
    // colour, font and frame; the inherited name is not copied.
    void Assign(const TfrxPersistent *Source) override;

private:
    QString FName;
    TFont FFont;
    std::unique_ptr<TfrxFrame> FFrame;
};

class TfrxStyles : public TfrxTypedCollection<TfrxStyleItem>
{
public:
    // `report`: the report whose memos Apply restyles (none for a free-standing sheet).
    explicit TfrxStyles(TfrxComponent *report = nullptr) : FReport(report) {}
    TfrxComponent *Report() const { return FReport; }
    // The style sheet's name (stored in style-sheet files, not in report files).
    QString Name;

    // The first style of that name (letter case ignored), or null. An empty
    // name finds the first style without a name.
    TfrxStyleItem *Find(const QString &Name) const;
    // The names of all styles, in order.
    void GetList(QStringList &List) const;
    // Restyles the report's memos: a memo whose Style names a style takes
    // that style's look again; a memo whose Style names none keeps its look
    // and loses the reference; a memo without a Style is left alone.
    void Apply();

    // ---- Style sheets ------------------------------------------------------------------------
    // An indented XML document with the root "style". Files are replaced
    // atomically; a failed write raises EfrxError and leaves the old file.
    void SaveToStream(QIODevice *Stream);
    void SaveToFile(const QString &FileName);
    void SaveToXMLItem(TfrxXMLItem *Item);
    // Replace the styles by the sheet's and Apply them. A document that is
    // malformed or whose root is not "style" (letter case ignored) raises
    // an error and changes nothing. Bad attribute values do not stop a load:
    // the style keeps its initial value for that attribute (a repeated name
    // leaves the later style unnamed) and the lines go to LoadErrors.
    void LoadFromStream(QIODevice *Stream);
    void LoadFromFile(const QString &FileName);
    void LoadFromXMLItem(TfrxXMLItem *Item, bool OldXMLFormat = false);
    // The attribute errors of the last load (empty when it had none).
    const QStringList &LoadErrors() const { return FLoadErrors; }

private:
    TfrxComponent *FReport;
    QStringList FLoadErrors;
};
