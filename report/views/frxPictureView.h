#pragma once

// The picture object: a graphic drawn into the object's rectangle,
// stretched (optionally keeping its proportions and centred) or at its own
// size, optionally with one colour left out; loaded from the report file,
// from a file named by FileLink, or from a binary data field.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include "report/model/frxPictures.h"
#include "report/views/frxViews.h"

class QIODevice;

class TfrxPictureView : public TfrxView
{
    FRX_DECLARE_CLASS(TfrxPictureView, TfrxView)
public:
    explicit TfrxPictureView(TfrxComponent *AOwner);

    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The base GetData, then FileLink or the bound BLOB field.
    void GetData() override;
    // " " + the view's text + ImageIndex (always) + Transparent when set +
    // TransparentColor when not white + the picture options that differ
    // from the reference (AutoSize, Center, KeepAspectRatio, Stretched,
    // HightQuality). A changed picture is first handed to OnAddPicture.
    QString Diff(const TfrxComponent *AComponent) const override;
    QString GetDescription() const override;
    // Reads the picture of files of an earlier form (the extra value
    // "Picture.Data"); it is stored as the property Picture.
    void DefineProperties(TfrxFiler &filer) override;
    // A report run starts: the picture counts as changed (it goes to the
    // prepared pages' picture cache once more).
    void BeforeStartReport() override { FPictureChanged = true; }

    // As a page's background: the picture, stretched to the printable area.
    const TfrxPicture *BackgroundPicture() const override { return &FPicture; }
    void SetBackgroundPicture(const TfrxPicture &v) override { SetPicture(v); }
    void SetStretchedToFit() override { FKeepAspectRatio = false; }

    // Loads the picture from a stream (from its start when ResetStreamPos,
    // else from its position): an 8-byte BLOB header (words 1 and 256, a
    // 32-bit length equal to the stream size minus 8) is skipped; the kind
    // is recognised by the first bytes. frxS_OK, or frxE_INVALIDARG (and an
    // empty picture) when nothing known is found.
    std::int32_t LoadPictureFromStream(QIODevice *Stream, bool ResetStreamPos = true);
    std::int32_t LoadPictureFromBytes(const QByteArray &Bytes);
    // Loads a regular file of at most frxMaxPictureFileSize bytes; the kind
    // follows the extension, unless the bytes plainly are of another kind.
    // False (and an empty picture) when the file cannot be read or holds no
    // known picture.
    bool LoadPictureFromFile(const QString &FileName);

    const TfrxPicture &Picture() const { return FPicture; }
    // Copies the picture; runs the picture-change handling.
    void SetPicture(const TfrxPicture &v);
    void ClearPicture();

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    bool Center() const { return FCenter; }
    void SetCenter(bool v) { FCenter = v; }
    const QString &FileLink() const { return FFileLink; }
    void SetFileLink(const QString &v) { FFileLink = v; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    bool IsImageIndexStored() const { return FIsImageIndexStored; }
    void SetIsImageIndexStored(bool v) { FIsImageIndexStored = v; }
    bool IsPictureStored() const { return FIsPictureStored; }
    void SetIsPictureStored(bool v) { FIsPictureStored = v; }
    bool KeepAspectRatio() const { return FKeepAspectRatio; }
    void SetKeepAspectRatio(bool v) { FKeepAspectRatio = v; }
    bool Stretched() const { return FStretched; }
    void SetStretched(bool v) { FStretched = v; }
    bool HightQuality() const { return FHightQuality; }
    void SetHightQuality(bool v) { FHightQuality = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) { FTransparent = v; }
    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor v) { FTransparentColor = v; }
    bool PictureChanged() const { return FPictureChanged; }
    void SetPictureChanged(bool v) { FPictureChanged = v; }

    // Called by Diff for a changed picture (the prepared pages store puts the
    // picture into its cache and sets ImageIndex).
    std::function<void(TfrxPictureView *)> OnAddPicture;

private:
    void PictureChangedNow();

    bool FAutoSize = false;
    bool FCenter = false;
    QString FFileLink;
    int FImageIndex = 0;
    bool FIsImageIndexStored = false;
    bool FIsPictureStored = true;
    bool FKeepAspectRatio = true;
    TfrxPicture FPicture;
    TfrxPictureProperty FPictureProperty{[this] { return &FPicture; },
                                         [this](const TfrxPicture &v) { SetPicture(v); }};
    mutable bool FPictureChanged = false;
    bool FStretched = true;
    bool FHightQuality = false;
    bool FTransparent = false;
    TColor FTransparentColor = clWhite;
};
