/*
 * Test helpers for the XML document: a one-line dump of an item tree, loading a document from
 * bytes through a reused buffer, saving a document to bytes, and the XML declaration line.
 */
#pragma once

// Helpers shared by the XML document tests.

#include "common/frxXML.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <ostream>

// Readable QString values in assertion messages.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The tree as one line: name[text]{children} ... ; unloaded items show "~".
inline QString xmlDump(const TfrxXMLItem *item)
{
    QString s = item->Name();
    if (!item->Text().isEmpty())
        s += u'[' + item->Text() + u']';
    if (!item->Loaded())
        s += u'~';
    // Braces appear only when an item has children, so a leaf prints none; for example, an item a
    // with a child b of text x and an unloaded child c dumps as a{b[x] c~}.
    if (item->Count() > 0) {
        s += u'{';
        for (int i = 0; i < item->Count(); ++i) {
            if (i)
                s += u' ';
            s += xmlDump(item->Items(i));
        }
        s += u'}';
    }
    return s;
}

inline void xmlLoad(TfrxXMLDocument &doc, QBuffer &buffer, const QByteArray &bytes,
                    bool partial = false)
{
    // Closing before setData lets one buffer be refilled for each load and reopened at position
    // zero.
    buffer.close();
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.LoadFromStream(&buffer, partial);
}

inline QByteArray xmlSave(TfrxXMLDocument &doc)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    doc.SaveToStream(&out);
    return out.data();
}

inline const QByteArray &xmlHeader()
{
    // The header is built once on first call, so the returned reference stays valid for the whole
    // run.
    static const QByteArray h("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
    return h;
}
