#pragma once

// What model objects ask of the views they hold.
//
// The views (memos, pictures) live in the library above the model, yet two
// model objects own one: a band paints its fill through a text object made
// for it (its fill object), and a report page keeps its colour, frame and
// back picture in a picture object. The model creates these by class name
// through the class registry ("TfrxMemoView", "TfrxPictureView") and reaches
// them only through the interfaces below, which the view classes implement.
// When the view classes are not registered (the model used on its own), a
// band makes no fill object and a page keeps its colour and frame itself.

#include "platform/frxColor.h"

class TfrxComponent;
class TfrxCustomFill;
class TfrxFrame;
class TfrxPicture;

// A view with a fill of its own: a band's fill object.
class TfrxFilledView
{
public:
    // Takes a copy of Fill, its kind included.
    virtual void SetViewFill(const TfrxCustomFill *Fill) = 0;

protected:
    ~TfrxFilledView() = default;
};

// A view that paints a colour and a frame, and perhaps a picture: a page's
// back picture object.
class TfrxBackgroundView
{
public:
    virtual TColor BackgroundColor() const = 0;
    virtual void SetBackgroundColor(TColor Value) = 0;
    virtual TfrxFrame *BackgroundFrame() const = 0;
    // The picture shown (null when the view shows none); setting it does
    // nothing on a view that shows none.
    virtual const TfrxPicture *BackgroundPicture() const = 0;
    virtual void SetBackgroundPicture(const TfrxPicture &Value) = 0;
    // A background covers the whole printable area: a picture is stretched to
    // it, not kept in its aspect ratio.
    virtual void SetStretchedToFit() = 0;

protected:
    ~TfrxBackgroundView() = default;
};

// An object of a registered class created by name with the given owner;
// null when no class of that name is registered.
TfrxComponent *frxCreateByClassName(const char *ClassName, TfrxComponent *AOwner);
