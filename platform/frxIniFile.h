#pragma once

// A small INI file reader/writer that behaves like the classic private
// profile functions (GetPrivateProfileString / WritePrivateProfileString):
//
// - a section header is a line "[name]"; a value is a line "key=value";
//   lines starting with ';' are comments; blanks around names and values are
//   ignored, and a value enclosed in a pair of matching quotes ('"' or '\'')
//   is read without them;
// - sections and keys are found ignoring letter case (any script, Cyrillic
//   included); when a name occurs twice the first occurrence wins;
// - a value read is cut to 2047 characters; a key present with an empty value
//   reads as an empty text (not as the default);
// - writing a key that exists replaces its line in place, a new key goes to
//   the end of its section, a missing section is added at the end of the file;
//   every other line of the file is kept as it was.
//
// Unlike the profile functions, writing never loses what the file held: a
// value keeps its blanks and quotes across a write and a read (it is quoted
// when it would otherwise change), line breaks inside a value are removed so
// they cannot inject lines, and the whole file is replaced atomically (a
// temporary file in the same folder, then a rename), so a failed write leaves
// the previous file untouched.
//
// Encodings: a file is read as UTF-16 (byte-order mark), UTF-8 (byte-order
// mark, or bytes that are valid UTF-8) or otherwise CP1251, the 8-bit code
// page of Cyrillic Windows (also behind a UTF-8 mark that is followed by
// text that is not UTF-8). A byte-order mark inside the text reads as a
// blank; marks and stray bytes that stand for no character are written back
// as they were. A new file is written as UTF-16LE with a
// byte-order mark and CR LF line ends; an existing file keeps its encoding and
// line ends when every text fits that encoding, otherwise it is rewritten as
// UTF-16LE.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// Files larger than this are not read (nor rewritten).
constexpr qint64 frxIniMaxFileSize = 4 * 1024 * 1024;
// Longest value a read returns.
constexpr int frxIniMaxValueLength = 2047;

enum class TfrxIniEncoding { Utf16LE, Utf16BE, Utf8, Utf8Bom, Cp1251 };

enum class TfrxIniStatus {
    Ok,
    Missing,     // no such file: the document is empty and will be a new file
    Unreadable,  // not a regular file, or it cannot be opened / read
    TooLarge,    // larger than frxIniMaxFileSize
    WriteFailed, // the file could not be written
    InvalidName, // a section or key name that cannot be stored
};

class TfrxIniFile
{
public:
    TfrxIniFile() = default;

    // Reads a file. Whatever the status, the object is usable afterwards:
    // unless Ok it holds an empty document, so reads give their defaults.
    TfrxIniStatus Load(const QString &fileName);

    // The document from / to the bytes of a file.
    static TfrxIniFile FromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    // True and the value when the key is present in the section.
    bool Find(const QString &section, const QString &key, QString *value) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    bool SectionExists(const QString &section) const;
    // The section names in file order (each once: a repeated header is the
    // same section), the keys of a section and its key/value pairs (values
    // as ReadString gives them), in file order, first occurrence of a name.
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    QList<QPair<QString, QString>> SectionValues(const QString &section) const;

    // Remove a key's line, or a section's header with every line up to the
    // next header; false when there is nothing to remove.
    bool DeleteKey(const QString &section, const QString &key);
    bool EraseSection(const QString &section);
    // Forgets every line (the encoding for writing stays).
    void Clear() { FLines.clear(); }

    // Changes the document in memory; false (and no change) for a section
    // name holding ']' or a line break, or an empty key or one holding '=' or
    // a line break.
    bool WriteString(const QString &section, const QString &key, const QString &value);

    // Writes the document atomically. WriteFailed with a reason in
    // *errorText when the file cannot be replaced; TooLarge when the text
    // would exceed frxIniMaxFileSize (nothing is written then).
    TfrxIniStatus Save(const QString &fileName, QString *errorText = nullptr) const;

    TfrxIniEncoding Encoding() const { return FEncoding; }
    // The encoding Save would use for the current text.
    TfrxIniEncoding SaveEncoding() const;
    const QStringList &Lines() const { return FLines; }

private:
    int FindSection(const QString &section) const;
    int FindKey(int sectionLine, const QString &key) const;
    int SectionEnd(int sectionLine) const;

    QStringList FLines;
    TfrxIniEncoding FEncoding = TfrxIniEncoding::Utf16LE;
    QString FEol = QStringLiteral("\r\n");
    bool FFinalEol = true;
    bool FNew = true; // no file (or an empty one): written in the encoding of new files
    QByteArray FLead; // bytes before the text kept as they were (a UTF-8 mark before code-page text)
    QByteArray FTail; // bytes after the text kept as they were (an odd last byte of UTF-16)
};

// The profile functions over a file name.
QString frxGetPrivateProfileString(const QString &section, const QString &key, const QString &def,
                                   const QString &fileName);
bool frxWritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                                  const QString &fileName);

// Writes several keys of one section in one atomic rewrite of the file (the
// file is created when missing). Nothing is written unless every key can be.
TfrxIniStatus frxWritePrivateProfileStrings(const QString &section,
                                            const QList<QPair<QString, QString>> &values,
                                            const QString &fileName, QString *errorText = nullptr);

// CP1251 conversions (every byte maps to one character and back; the one
// unassigned byte 0x98 maps to U+0098). frxCp1251Fits: every character of
// the text has a byte.
QString frxCp1251ToUnicode(const QByteArray &bytes);
QByteArray frxUnicodeToCp1251(const QString &text);
bool frxCp1251Fits(const QString &text);

// Replaces a file atomically with the given bytes: they are written to a
// temporary file in the same folder, flushed, and renamed over the target. A
// failure leaves the target as it was and no temporary file behind.
bool frxWriteFileAtomic(const QString &fileName, const QByteArray &bytes,
                        QString *errorText = nullptr);
// The same with the bytes written by `write` into the temporary file as they
// are made (a large file is never held in memory whole). An exception from
// `write` leaves the target as it was and passes on; a failed write of the
// device is the result false with the system's reason.
bool frxWriteFileAtomic(const QString &fileName, const std::function<void(QIODevice *)> &write,
                        QString *errorText = nullptr);

// For tests of failure handling: when set, the hook runs after the temporary
// file is written and before it replaces the target; returning false makes
// the write fail there. Pass an empty function to remove it.
void frxSetAtomicWriteHook(std::function<bool(const QString &fileName)> hook);
