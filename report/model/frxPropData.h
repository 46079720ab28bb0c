#pragma once

// The extra data of an object (TfrxPersistent::DefineProperties) in the byte
// form stored as the "PropData" attribute of report files: per value its name
// (one length byte and UTF-8 bytes) followed by the value. An integer takes
// the shortest of tag 2 and one signed byte, tag 3 and 16 bits, tag 4 and 32
// bits, tag 19 and 64 bits (little-endian); a binary value is tag 10, a
// 32-bit little-endian byte count and the bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "report/model/frxClassDecl.h"

enum : std::uint8_t {
    frxPropDataInt8 = 2,
    frxPropDataInt16 = 3,
    frxPropDataInt32 = 4,
    frxPropDataBinary = 10,
    frxPropDataInt64 = 19,
};

// Collects the extra data of one object.
class TfrxPropDataWriter : public TfrxFiler
{
public:
    bool IsWriting() const override { return true; }
    void DefineInteger(const QString &name, const std::function<void(std::int64_t)> &read,
                       const std::function<std::int64_t()> &write, bool hasData) override;
    void DefineBinary(const QString &name, const std::function<void(const QByteArray &)> &read,
                      const std::function<QByteArray()> &write, bool hasData) override;

    const QByteArray &Data() const { return FData; }

    // The encodings, usable on their own.
    static void PutName(QByteArray &out, const QString &name);
    static void PutInteger(QByteArray &out, std::int64_t value);
    static void PutBinary(QByteArray &out, const QByteArray &bytes);

private:
    QByteArray FData;
};

// Applies stored extra data to an object: each stored value is offered to the
// object's DefineProperties; a value nobody asks for is skipped. Reading
// stops quietly at the first value it cannot decode (a truncated buffer, an
// unknown tag).
class TfrxPropDataReader : public TfrxFiler
{
public:
    explicit TfrxPropDataReader(const QByteArray &data) : FData(data) {}

    bool IsWriting() const override { return false; }
    void DefineInteger(const QString &name, const std::function<void(std::int64_t)> &read,
                       const std::function<std::int64_t()> &write, bool hasData) override;
    void DefineBinary(const QString &name, const std::function<void(const QByteArray &)> &read,
                      const std::function<QByteArray()> &write, bool hasData) override;

    // Reads every stored value into `obj`; answers false when the buffer
    // ended early or held something undecodable (what came before is applied).
    bool ReadInto(TfrxPersistent &obj);

private:
    bool NextValue();

    QByteArray FData;
    qsizetype FPos = 0;
    QString FName;
    bool FIsBinary = false;
    std::int64_t FInt = 0;
    QByteArray FBytes;
    bool FConsumed = false;
};
