#pragma once

// Fuzz targets: one file per target (fuzz_<name>.cpp), each a function that
// takes one input and must never crash, hang, leak without bound or run into
// undefined behaviour, whatever the bytes are.
//
//   #include "fuzz/frxFuzz.h"
//   FRX_FUZZ_TARGET(report_file)
//   {
//       ... use Data, Size ...
//   }
//
// Built for libFuzzer (FRX_FUZZ_LIBFUZZER, by clang through ./fuzz.sh) the
// function becomes the program's LLVMFuzzerTestOneInput. Built for the tests
// it is registered by name, and the replay test feeds it every input kept in
// fuzz/corpus/<name>/. A new target is a new file here and one line in
// fuzz/FuzzTargets.cmake.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

using TfrxFuzzFunction = void (*)(const std::uint8_t *Data, std::size_t Size);

// Start-up shared by every target: a headless application, the report
// classes, prompts that answer "no" without a word. Idempotent.
void frxFuzzInit();

// The bytes as a QByteArray without copying (valid during the call).
inline QByteArray frxFuzzBytes(const std::uint8_t *Data, std::size_t Size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
}

#if defined(FRX_FUZZ_LIBFUZZER) && defined(FRX_FUZZ_STANDALONE)
// A target built from its own sources and Qt Core: nothing to start.
#define FRX_FUZZ_ENTRY(Name)                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)          \
    {                                                                                          \
        frxFuzzBody_##Name(Data, Size);                                                        \
        return 0;                                                                              \
    }
#elif defined(FRX_FUZZ_LIBFUZZER)
#define FRX_FUZZ_ENTRY(Name)                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)          \
    {                                                                                          \
        frxFuzzInit();                                                                         \
        frxFuzzBody_##Name(Data, Size);                                                        \
        return 0;                                                                              \
    }
#else
// The targets linked into the replay test, by name.
struct TfrxFuzzRegistration
{
    TfrxFuzzRegistration(const char *Name, TfrxFuzzFunction Function);
};
#define FRX_FUZZ_ENTRY(Name) static const TfrxFuzzRegistration frxFuzzReg_##Name(#Name, &frxFuzzBody_##Name);
#endif

#define FRX_FUZZ_TARGET(Name)                                                                  \
    static void frxFuzzBody_##Name(const std::uint8_t *Data, std::size_t Size);               \
    FRX_FUZZ_ENTRY(Name)                                                                       \
    static void frxFuzzBody_##Name(const std::uint8_t *Data, std::size_t Size)

// The registered targets (replay builds only): name -> function.
struct TfrxFuzzTargetInfo
{
    QString Name;
    TfrxFuzzFunction Function;
};
#ifndef FRX_FUZZ_LIBFUZZER
#include <QList>
const QList<TfrxFuzzTargetInfo> &frxFuzzTargets();
#endif
