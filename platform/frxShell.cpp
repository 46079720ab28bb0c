/*
 * Opens addresses through one replaceable opener stored in a static function object; when that
 * object is empty, the desktop handler is used.
 */
#include "platform/frxShell.h"

#include <QDesktopServices>

namespace {

TfrxUrlOpener &opener()
{
    static TfrxUrlOpener o;
    return o;
}

} // namespace

bool frxOpenUrl(const QUrl &Url)
{
    if (opener())
        return opener()(Url);
    return QDesktopServices::openUrl(Url);
}

TfrxUrlOpener frxSetUrlOpener(TfrxUrlOpener Opener)
{
    // Moving the current opener out before installing the new one hands the old one back to the
    // caller.
    TfrxUrlOpener prev = std::move(opener());
    opener() = std::move(Opener);
    return prev;
}
