#pragma once

// The ini-file module: TCustomIniFile, TMemIniFile and TIniFile over the
// project's INI reader and writer (platform/frxIniFile.h, the one the
// certificate file uses: its encodings, letter case rules and quoting).
//
// A TIniFile reads its file at every call and writes it at every change,
// each change one atomic replacement of the whole file (several lines
// written by WriteTStrings are one change). A file it cannot read (too
// large, not a regular file) reads as empty and refuses every change, so
// nothing it holds is lost. A TMemIniFile reads its file once, when it is
// made, and keeps its changes in memory; it never writes the file (its
// text reaches a stream with SaveIniFileToStream). Typed values are stored
// as text: integers in decimal (hexadecimal "$" or "0x" also read), Booleans
// as 1 and 0, dates and floats in the program's format settings; a value
// that does not read as its type gives the default. Binary streams are
// stored as upper-case hexadecimal.

#include "script/fs_ibridge.h"

#include "platform/frxIniFile.h"

class TfsIniFile : public QObject
{
    Q_OBJECT
public:
    TfsIniFile(const QString &fileName, bool memory);
    QString FileName;
    bool Memory;
    TfrxIniFile Doc; // a TMemIniFile's contents

    // The current contents (a TIniFile reads its file).
    TfrxIniFile Read() const;
    // Applies a change to the contents and, for a TIniFile, writes the file.
    void Edit(const std::function<void(TfrxIniFile &)> &change);
};

class TfsIniFunctions : public TfsBridgeModule
{
public:
    explicit TfsIniFunctions(TfsScript *script);

protected:
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int tag, TfsInstance inst) override;
    void SetProp(int, TfsInstance, const Variant &) override {}
};
