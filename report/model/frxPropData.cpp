/*
 * Encodes and decodes the PropData byte form of an object's extra values. When writing, an
 * object's DefineProperties calls DefineInteger and DefineBinary, which append each value's name
 * and value to FData through the static Put helpers. When reading, NextValue decodes one value
 * from the buffer, and ReadInto then calls the object's DefineProperties once per value so that
 * one matching Define call can take it. The reader fields FPos, FName, FIsBinary, FInt, FBytes and
 * FConsumed are shared between NextValue and the Define callbacks, so NextValue must run before
 * each DefineProperties pass.
 */
#include "report/model/frxPropData.h"

#include <QtEndian>

void TfrxPropDataWriter::PutName(QByteArray &out, const QString &name)
{
    QByteArray utf8 = name.toUtf8();
    // The name's length is stored in one byte, so longer names are cut to 255 UTF-8 bytes. No
    // terminator follows the name.
    if (utf8.size() > 255)
        utf8.truncate(255);
    out.append(char(quint8(utf8.size())));
    out.append(utf8);
}

// The ranges are tried from narrowest to widest, so the first match is the shortest encoding. For
// example, 100 takes tag 2 and one byte, 1000 takes tag 3 and two bytes, 100000 takes tag 4 and
// four bytes, and 5000000000 takes tag 19 and eight bytes.
void TfrxPropDataWriter::PutInteger(QByteArray &out, std::int64_t value)
{
    char buf[8];
    if (value >= -128 && value <= 127) {
        out.append(char(frxPropDataInt8));
        out.append(char(std::int8_t(value)));
    } else if (value >= -32768 && value <= 32767) {
        out.append(char(frxPropDataInt16));
        qToLittleEndian<qint16>(qint16(value), buf);
        out.append(buf, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        out.append(char(frxPropDataInt32));
        qToLittleEndian<qint32>(qint32(value), buf);
        out.append(buf, 4);
    } else {
        out.append(char(frxPropDataInt64));
        qToLittleEndian<qint64>(qint64(value), buf);
        out.append(buf, 8);
    }
}

void TfrxPropDataWriter::PutBinary(QByteArray &out, const QByteArray &bytes)
{
    char buf[4];
    out.append(char(frxPropDataBinary));
    // The count is written as a signed 32-bit value; NextValue refuses a negative count when
    // reading.
    qToLittleEndian<qint32>(qint32(bytes.size()), buf);
    out.append(buf, 4);
    out.append(bytes);
}

void TfrxPropDataWriter::DefineInteger(const QString &name, const std::function<void(std::int64_t)> &,
                                       const std::function<std::int64_t()> &write, bool hasData)
{
    // A property with no data or no getter writes nothing at all, not even its name. The read
    // callback is ignored when writing. Values appear in the order DefineProperties asks for them.
    if (!hasData || !write)
        return;
    PutName(FData, name);
    PutInteger(FData, write());
}

void TfrxPropDataWriter::DefineBinary(const QString &name, const std::function<void(const QByteArray &)> &,
                                      const std::function<QByteArray()> &write, bool hasData)
{
    if (!hasData || !write)
        return;
    PutName(FData, name);
    PutBinary(FData, write());
}

// FPos advances only after the whole value has been found to fit. A false return therefore leaves
// FPos at the start of the value that did not decode. Example: the bytes 01 'X' 02 FF give the
// name "X", tag 2 and FInt -1, and FPos moves on by four.
bool TfrxPropDataReader::NextValue()
{
    const qsizetype size = FData.size();
    const uchar *p = reinterpret_cast<const uchar *>(FData.constData());
    if (FPos >= size)
        return false;
    const qsizetype nameLen = p[FPos];
    // The length byte, the name and the tag byte must all lie inside the buffer before any of them
    // is read.
    if (FPos + 1 + nameLen + 1 > size)
        return false;
    FName = QString::fromUtf8(FData.constData() + FPos + 1, nameLen);
    qsizetype pos = FPos + 1 + nameLen;
    const quint8 tag = p[pos++];
    // Every payload read is checked with need first, so no read goes past the end of the buffer.
    auto need = [&](qsizetype n) { return pos + n <= size; };
    FIsBinary = false;
    switch (tag) {
    case frxPropDataInt8:
        if (!need(1))
            return false;
        FInt = std::int8_t(p[pos]);
        pos += 1;
        break;
    case frxPropDataInt16:
        if (!need(2))
            return false;
        FInt = qFromLittleEndian<qint16>(p + pos);
        pos += 2;
        break;
    case frxPropDataInt32:
        if (!need(4))
            return false;
        FInt = qFromLittleEndian<qint32>(p + pos);
        pos += 4;
        break;
    case frxPropDataInt64:
        if (!need(8))
            return false;
        FInt = qFromLittleEndian<qint64>(p + pos);
        pos += 8;
        break;
    case frxPropDataBinary: {
        if (!need(4))
            return false;
        const qint32 count = qFromLittleEndian<qint32>(p + pos);
        pos += 4;
        // A count whose high bit is set reads as negative and is refused, as is any count longer
        // than the bytes that remain.
        if (count < 0 || !need(count))
            return false;
        FBytes = FData.mid(pos, count);
        pos += count;
        FIsBinary = true;
        break;
    }
    default:
        return false;
    }
    FPos = pos;
    return true;
}

// Each value starts with FConsumed false, so only the first Define call that matches it takes it.
// Later calls with the same name are ignored, and a value that no call matches is dropped. On
// failure, the values read before it stay applied.
bool TfrxPropDataReader::ReadInto(TfrxPersistent &obj)
{
    FPos = 0;
    while (FPos < FData.size()) {
        if (!NextValue())
            return false;
        FConsumed = false;
        obj.DefineProperties(*this);
    }
    return true;
}

void TfrxPropDataReader::DefineInteger(const QString &name, const std::function<void(std::int64_t)> &read,
                                       const std::function<std::int64_t()> &, bool)
{
    // The name is matched case-insensitively, and the kind must agree too: an integer property
    // ignores a binary value of the same name.
    if (FConsumed || FIsBinary || !read || name.compare(FName, Qt::CaseInsensitive) != 0)
        return;
    FConsumed = true;
    read(FInt);
}

void TfrxPropDataReader::DefineBinary(const QString &name, const std::function<void(const QByteArray &)> &read,
                                      const std::function<QByteArray()> &, bool)
{
    if (FConsumed || !FIsBinary || !read || name.compare(FName, Qt::CaseInsensitive) != 0)
        return;
    FConsumed = true;
    read(FBytes);
}
