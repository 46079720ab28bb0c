// Pictures as report files and picture objects hold them: recognised by
// their first bytes, decoded within the limits, drawn; and the stored form
// of the file format.
#include "fuzz/frxFuzz.h"
#include "platform/frxCanvasQt.h"
#include "report/views/frxPictureView.h"

FRX_FUZZ_TARGET(picture)
{
    const QByteArray bytes = frxFuzzBytes(Data, Size);
    TfrxPictureView view(nullptr);
    view.SetBounds(0, 0, 60, 40);
    view.LoadPictureFromBytes(bytes);
    TfrxImageCanvas canvas(64, 48);
    view.Draw(&canvas, 1, 1, 0, 0);
    view.SetStretched(false);
    view.SetCenter(true);
    view.Draw(&canvas, 1, 1, 0, 0);
    canvas.Image();

    TfrxPicture stored;
    if (stored.SetStoredData(bytes))
        stored.Image();
}
