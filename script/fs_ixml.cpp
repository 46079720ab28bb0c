/*
 * Implements the interpreter's XML tree: attribute escaping, editing of the item tree, and a
 * document that reads and writes it. Each item owns its children through unique_ptr and keeps a
 * raw parent pointer, so moving items goes through Detach and InsertItem to keep both links in
 * step. Loading clears the document, then a Reader walks the bytes tag by tag, requires a "?xml"
 * tag first, and fills the root recursively with a depth cap. Saving writes a declaration, then
 * each item as a start tag with attributes, its children and an end tag, or as "/>" when it has no
 * children.
 */
#include "script/fs_ixml.h"

#include "script/fs_iobjects.h"

#include "common/frxXML.h"

#include <QFile>
#include <QSaveFile>

QString fsStrToXML(const QString &s)
{
    return frxStrToXML(s);
}

QString fsXMLToStr(const QString &s)
{
    // With no "&" the input is returned as it is, with no copy.
    qsizetype amp = s.indexOf(u'&');
    if (amp < 0)
        return s;
    QString r;
    r.reserve(s.size());
    qsizetype copied = 0;
    // Only decimal "&#N;" and "&quot;" are decoded; any other "&" is kept literally and scanning
    // resumes just after it, so "a&#60;b&amp;" gives "a<b&amp;".
    while (amp >= 0) {
        r.append(QStringView(s).mid(copied, amp - copied));
        copied = amp;
        const qsizetype semi = s.indexOf(u';', amp);
        bool done = false;
        // semi > amp + 2 needs at least one digit, and semi - amp <= 9 allows at most seven
        // digits, so the number fits in a uint; a missing ";" makes semi -1 and fails the test.
        if (semi > amp + 2 && s[amp + 1] == u'#' && semi - amp <= 9) {
            bool ok = false;
            const uint code = QStringView(s).mid(amp + 2, semi - amp - 2).toUInt(&ok, 10);
            // Non-digit text or codes past 0x10FFFF fall through to the literal "&" path below.
            if (ok && code <= 0x10FFFF) {
                // Code points above the BMP need a surrogate pair, which fromUcs4 produces.
                if (code > 0xFFFF) {
                    const char32_t c = code;
                    r.append(QString::fromUcs4(&c, 1));
                } else {
                    r.append(QChar(char16_t(code)));
                }
                copied = semi + 1;
                done = true;
            }
        } else if (QStringView(s).mid(amp).startsWith(u"&quot;")) {
            r.append(u'"');
            copied = amp + 6;
            done = true;
        }
        if (!done) {
            r.append(u'&');
            copied = amp + 1;
        }
        amp = s.indexOf(u'&', copied);
    }
    r.append(QStringView(s).mid(copied));
    return r;
}

// ---- items ------------------------------------------------------------------

TfsXMLItem::~TfsXMLItem()
{
    // Children are destroyed by their unique_ptrs after this body runs, and each reports itself if
    // watched.
    if (Watched)
        fsObjectDestroyed(this);
}

QString TfsXMLItem::Text() const
{
    // An empty value is still written as name="", so a bare name read by SetText comes back out
    // with an empty quoted value.
    QString t;
    for (const auto &p : FProps) {
        if (!t.isEmpty())
            t.append(u' ');
        t.append(p.first);
        t.append(QLatin1String("=\""));
        t.append(fsStrToXML(p.second));
        t.append(u'"');
    }
    return t;
}

void TfsXMLItem::SetText(const QString &raw)
{
    // Every attribute is replaced. A name without "=" or without a quoted value gets an empty
    // value, and duplicates are all kept. For example, a="1" b c=x yields a="1", b, c and x, the
    // last three empty.
    FProps.clear();
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n) {
        while (i < n && raw[i].isSpace())
            ++i;
        const qsizetype nameStart = i;
        while (i < n && raw[i] != u'=' && !raw[i].isSpace())
            ++i;
        const QString name = raw.mid(nameStart, i - nameStart);
        while (i < n && raw[i].isSpace())
            ++i;
        if (i >= n || raw[i] != u'=') {
            if (!name.isEmpty())
                FProps.emplace_back(name, QString());
            continue;
        }
        ++i;
        while (i < n && raw[i].isSpace())
            ++i;
        if (i >= n || raw[i] != u'"') {
            FProps.emplace_back(name, QString());
            continue;
        }
        const qsizetype valueStart = ++i;
        while (i < n && raw[i] != u'"')
            ++i;
        FProps.emplace_back(name, fsXMLToStr(raw.mid(valueStart, i - valueStart)));
        // Skips the closing quote; for an unterminated value i is already n, and n + 1 still ends
        // the loop.
        ++i;
    }
}

const QString *TfsXMLItem::FindProp(const QString &name) const
{
    // Names match ignoring case, and the first match wins when there are duplicates.
    for (const auto &p : FProps)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}

QString TfsXMLItem::Prop(const QString &name) const
{
    const QString *v = FindProp(name);
    return v ? *v : QString();
}

void TfsXMLItem::SetProp(const QString &name, const QString &value)
{
    // An existing match keeps its original spelling and position and gets only the new value;
    // otherwise the attribute is appended.
    for (auto &p : FProps)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    FProps.emplace_back(name, value);
}

TfsXMLItem *TfsXMLItem::Add()
{
    auto item = std::make_unique<TfsXMLItem>();
    item->FParent = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TfsXMLItem *TfsXMLItem::Add(const QString &name)
{
    TfsXMLItem *item = Add();
    item->FName = name;
    return item;
}

TfsXMLItem *TfsXMLItem::Detach(int index)
{
    // The index must be valid, since nothing checks it. release() comes before erase so that
    // erasing the now-empty pointer does not free the item.
    TfsXMLItem *item = FItems[std::size_t(index)].release();
    FItems.erase(FItems.begin() + index);
    item->FParent = nullptr;
    return item;
}

void TfsXMLItem::AddItem(TfsXMLItem *item)
{
    InsertItem(Count(), item);
}

void TfsXMLItem::InsertItem(int index, TfsXMLItem *item)
{
    // An item that already has a parent is first taken from it, and this item takes ownership of
    // the raw pointer. Within the same parent, the index counts positions after removal: with
    // A,B,C, InsertItem(2, A) gives B,C,A.
    if (item->FParent) {
        TfsXMLItem *old = item->FParent;
        old->Detach(old->IndexOf(item));
        if (old == this && index > Count())
            index = Count();
    }
    item->FParent = this;
    // Out-of-range indexes are clamped, so a negative index prepends and a large one appends.
    FItems.insert(FItems.begin() + std::clamp(index, 0, Count()), std::unique_ptr<TfsXMLItem>(item));
}

int TfsXMLItem::IndexOf(const TfsXMLItem *item) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return int(i);
    return -1;
}

int TfsXMLItem::Find(const QString &name) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TfsXMLItem *TfsXMLItem::FindItem(const QString &name)
{
    const int i = Find(name);
    // A missing name appends a new empty child with that name, so a lookup can change the tree.
    return i >= 0 ? Items(i) : Add(name);
}

void TfsXMLItem::Assign(const TfsXMLItem *source)
{
    // Guards self-assignment, because clearing FItems first would destroy the source's own
    // children.
    if (source == this)
        return;
    FName = source->FName;
    FProps = source->FProps;
    // Copies the Data pointer value only. Watched, DocumentRoot and the parent are not copied, and
    // children are rebuilt as fresh deep copies.
    Data = source->Data;
    FItems.clear();
    for (const auto &c : source->FItems)
        Add()->Assign(c.get());
}

void TfsXMLItem::Clear()
{
    // Only the children are removed; the name and attributes stay.
    FItems.clear();
}

TfsXMLItem *TfsXMLItem::Root()
{
    TfsXMLItem *r = this;
    while (r->FParent)
        r = r->FParent;
    return r;
}

// ---- document ---------------------------------------------------------------

TfsXMLDocument::TfsXMLDocument() : FRoot(std::make_unique<TfsXMLItem>())
{
    FRoot->DocumentRoot = true;
}

TfsXMLDocument::~TfsXMLDocument()
{
    if (Watched)
        fsObjectDestroyed(this);
}

void TfsXMLDocument::Clear()
{
    // The old root and all its items are freed, so item pointers taken before this call dangle.
    FRoot = std::make_unique<TfsXMLItem>();
    FRoot->DocumentRoot = true;
}

namespace {

// Holds a reference to the bytes and a read position P that moves past each tag consumed.
class Reader
{
public:
    explicit Reader(const QByteArray &b) : B(b) {}

    // The next tag's content (between "<" and ">"), comments skipped; false at the end.
    bool NextTag(QByteArray &tag)
    {
        for (;;) {
            // Text outside tags is skipped. The search for "-->" starts after "<!--", so "<!-->"
            // does not close itself, and an unclosed comment throws.
            const qsizetype lt = B.indexOf('<', P);
            if (lt < 0)
                return false;
            if (B.mid(lt + 1, 3) == "!--") {
                const qsizetype end = B.indexOf("-->", lt + 4);
                if (end < 0)
                    throw EfsXMLError();
                P = end + 3;
                continue;
            }
            qsizetype i = lt + 1;
            bool inQuote = false;
            // Quotes toggle, so ">" or "<" inside an attribute value does not end the tag. A stray
            // "<" outside quotes, or reaching the end, throws.
            for (; i < B.size(); ++i) {
                const char c = B[i];
                if (c == '"')
                    inQuote = !inQuote;
                else if (!inQuote && c == '>')
                    break;
                else if (!inQuote && c == '<')
                    throw EfsXMLError();
            }
            if (i >= B.size())
                throw EfsXMLError();
            tag = B.mid(lt + 1, i - lt - 1);
            P = i + 1;
            return true;
        }
    }

    void ReadChildren(TfsXMLItem *parent, int depth)
    {
        QByteArray tag;
        for (;;) {
            // Running out of tags before the closing tag throws, and a closing tag with another
            // name throws as well.
            if (!NextTag(tag))
                throw EfsXMLError();
            if (tag.startsWith('/')) {
                if (QString::fromLatin1(tag.mid(1)).trimmed().compare(parent->Name(), Qt::CaseInsensitive) != 0)
                    throw EfsXMLError();
                return;
            }
            ReadElement(parent->Add(), tag, depth + 1);
        }
    }

    void ReadElement(TfsXMLItem *item, QByteArray tag, int depth)
    {
        // The root is read at depth 1 and each child level adds one, so at most fsMaxXMLDepth
        // levels nest.
        if (depth > fsMaxXMLDepth)
            throw EfsXMLError();
        bool empty = false;
        if (tag.endsWith('/')) {
            empty = true;
            tag.chop(1);
        }
        // Only a space separates the name from the attributes; a trailing "/" has already been
        // removed as the empty-element mark.
        const qsizetype sp = tag.indexOf(' ');
        const QByteArray name = sp < 0 ? tag : tag.left(sp);
        if (name.isEmpty())
            throw EfsXMLError();
        item->SetName(QString::fromLatin1(name));
        if (sp >= 0)
            item->SetText(QString::fromUtf8(tag.mid(sp + 1)));
        if (!empty)
            ReadChildren(item, depth);
    }

    const QByteArray &B;
    qsizetype P = 0;
};

void WriteItem(QByteArray &out, const TfsXMLItem *item, int level, bool indent)
{
    // Indenting adds two spaces per level and a CRLF after each tag.
    if (indent)
        out.append(QByteArray(level * 2, ' '));
    out.append('<');
    out.append(item->Name().toUtf8());
    const QString text = item->Text();
    if (!text.isEmpty()) {
        out.append(' ');
        out.append(text.toUtf8());
    }
    if (item->Count() == 0) {
        out.append("/>");
        if (indent)
            out.append("\r\n");
        return;
    }
    out.append('>');
    if (indent)
        out.append("\r\n");
    for (int i = 0; i < item->Count(); ++i)
        WriteItem(out, item->Items(i), level + 1, indent);
    if (indent)
        out.append(QByteArray(level * 2, ' '));
    out.append("</");
    out.append(item->Name().toUtf8());
    out.append('>');
    if (indent)
        out.append("\r\n");
}

} // namespace

void TfsXMLDocument::LoadFromBytes(const QByteArray &bytes)
{
    // Any previous tree is discarded first; on an error the root keeps whatever was read before
    // the throw.
    Clear();
    Reader r(bytes);
    QByteArray tag;
    if (!r.NextTag(tag) || !tag.startsWith("?xml"))
        throw EfsXMLError();
    // The second tag must be a start tag, and it becomes the root item. Bytes after the root's end
    // tag are never read.
    if (!r.NextTag(tag) || tag.startsWith('/'))
        throw EfsXMLError();
    r.ReadElement(FRoot.get(), tag, 1);
}

void TfsXMLDocument::LoadFromStream(QIODevice &stream)
{
    LoadFromBytes(stream.readAll());
}

QByteArray TfsXMLDocument::SaveToBytes() const
{
    QByteArray out("<?xml version=\"1.0\"?>");
    if (AutoIndent)
        out.append("\r\n");
    WriteItem(out, FRoot.get(), 0, AutoIndent);
    return out;
}

void TfsXMLDocument::SaveToStream(QIODevice &stream) const
{
    const QByteArray b = SaveToBytes();
    // A partial write counts as a failure.
    if (stream.write(b) != b.size())
        throw EfrxError(QStringLiteral("Cannot write: %1").arg(stream.errorString()));
}

void TfsXMLDocument::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()));
    LoadFromStream(f);
}

void TfsXMLDocument::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; an exception
    // before commit leaves the old file untouched.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EfrxError(QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, f.errorString()));
    SaveToStream(f);
    if (!f.commit())
        throw EfrxError(QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, f.errorString()));
}
