// XML document: reading and writing a report-sized document of about 50 MB
// (100,000 elements, attribute texts with Cyrillic), against libxml2 parsing
// the same bytes. The figures that matter are the ratios printed at the end
// (from CPU time, as the machine may be shared):
// our reader against libxml2, and our writer against our reader.
//
// The Decoded cases make both sides do the same work: every element read,
// its attributes split and every value decoded (ours into UTF-16 strings,
// libxml2 into its UTF-8 strings), then everything freed; libxml2 once
// building its tree, once in its streaming (SAX1) parse, whose start-element
// callback receives the decoded values.
//   2026-12-13 13:40, the 2-core machine shared with other builds (load 8 to
//   9), RelWithDebInfo, ./build/bench/bench_xml, CPU time:
//   BM_ReadOurs (tags only, no decoding)   50.7 ms   (libxml2's tree 886 ms)
//   BM_DecodedOurs                         212 ms
//   BM_DecodedLibxml2Tree                  988 ms    ours / libxml2 tree 0.21
//   BM_DecodedLibxml2Sax                   421 ms    ours / libxml2 SAX  0.50
#include <QBuffer>
#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include "common/frxXML.h"

#ifdef FRX_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kPages = 1000;
constexpr int kObjectsPerPage = 99;  // + the page itself: 100,000 elements

const char16_t *const kTexts[] = {
    u"Свидетельство о профессии водителя",
    u"Фамилия, имя, отчество: Иванов Иван Иванович",
    u"Категория транспортных средств \"B\" &amp; \"C\"",
    u"Дата выдачи [Date] № [Certificate.\"Number\"]",
    u"Образовательное учреждение: Автошкола <Вираж>",
};

const QByteArray &documentBytes()
{
    static const QByteArray bytes = [] {
        TfrxXMLDocument doc;
        TfrxXMLItem *root = doc.Root();
        root->SetName(QStringLiteral("TfrxReport"));
        root->SetText(QStringLiteral(
            " Version=\"5.1.1\" DotMatrixReport=\"False\" IniFile=\"\\Software\\Reports\""
            " PreviewOptions.Buttons=\"4095\" PreviewOptions.Zoom=\"1\" PrintOptions.Printer=\"Default\""
            " ReportOptions.CreateDate=\"45000.5\" ReportOptions.Description.Text=\"Отчёт\""));
        int n = 0;
        for (int p = 0; p < kPages; ++p) {
            TfrxXMLItem *page = root->Add(QStringLiteral("TfrxReportPage"));
            page->SetText(QStringLiteral(
                " Name=\"Page%1\" Orientation=\"poLandscape\" PaperWidth=\"210\" PaperHeight=\"148\""
                " PaperSize=\"11\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\"")
                              .arg(p + 1));
            for (int i = 0; i < kObjectsPerPage; ++i, ++n) {
                TfrxXMLItem *memo = page->Add(QStringLiteral("TfrxMemoView"));
                const QString text = QString::fromUtf16(kTexts[n % 5]) + QStringLiteral("\r\n")
                    + QString::fromUtf16(kTexts[(n + 2) % 5]);
                memo->SetText(
                    QStringLiteral(" Name=\"Memo%1\" Left=\"%2\" Top=\"%3\" Width=\"325.03958\""
                                   " Height=\"18.89765\" Font.Charset=\"204\" Font.Color=\"0\""
                                   " Font.Height=\"-13\" Font.Name=\"Times New Roman\" Font.Style=\"1\""
                                   " Frame.Typ=\"15\" Frame.Width=\"0.5\" HAlign=\"haCenter\""
                                   " ParentFont=\"False\" VAlign=\"vaCenter\" Highlight.Font.Name=\"Arial\""
                                   " TagStr=\"[Данные.&#34;Поле&#34;]\" Text=\"%4\"")
                        .arg(n)
                        .arg(11.33859 + i, 0, 'g', 15)
                        .arg(40.44 + 18.89765 * i, 0, 'g', 15)
                        .arg(frxStrToXML(text)));
            }
        }
        doc.SetAutoIndent(true);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        doc.SaveToStream(&out);
        return out.data();
    }();
    return bytes;
}

// Our reader's tree of the bytes (the same calls a report file load makes).
void loadOurs(TfrxXMLDocument &doc, const QByteArray &bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    doc.LoadFromStream(&in);
}

void BM_ReadOurs(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    for (auto _ : state) {
        auto doc = std::make_unique<TfrxXMLDocument>();
        loadOurs(*doc, bytes);
        benchmark::DoNotOptimize(doc->Root()->Count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef FRX_HAVE_LIBXML2
void BM_ReadLibxml2(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_HUGE);
        if (!doc) {
            state.SkipWithError("libxml2 rejected the document");
            break;
        }
        benchmark::DoNotOptimize(doc);
        state.PauseTiming();
        xmlFreeDoc(doc);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadLibxml2)->Unit(benchmark::kMillisecond)->MinTime(2);
#endif

// ---- The same work on both sides: every element read, its attributes split
// and every value decoded, then everything freed. Ours decodes into UTF-16
// strings (its form), libxml2 into its UTF-8 strings; the decoded lengths
// are summed on both sides so that nothing is left out.

// Splits raw attribute text (` name="value"` ...) and decodes each value.
qsizetype decodeAttributes(QByteArrayView text)
{
    qsizetype total = 0;
    const char *d = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n'))
            ++i;
        const void *eq = std::memchr(d + i, '=', size_t(n - i));
        if (!eq)
            break;
        i = static_cast<const char *>(eq) - d + 2; // past '="'
        if (i > n)
            break;
        const void *q = std::memchr(d + i, '"', size_t(n - i));
        if (!q)
            break;
        const qsizetype end = static_cast<const char *>(q) - d;
        total += frxXMLToStr(text.sliced(i, end - i)).size();
        i = end + 1;
    }
    return total;
}

qsizetype decodeTree(const TfrxXMLItem *item)
{
    qsizetype total = decodeAttributes(item->TextBytes());
    for (int i = 0; i < item->Count(); ++i)
        total += decodeTree(item->Items(i));
    return total;
}

void BM_DecodedOurs(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    qsizetype total = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<TfrxXMLDocument>();
        loadOurs(*doc, bytes);
        total = decodeTree(doc->Root());
        doc.reset();
    }
    state.counters["decoded_chars"] = double(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodedOurs)->Unit(benchmark::kMillisecond)->MinTime(2);

#ifdef FRX_HAVE_LIBXML2
qsizetype decodeLibxml2Tree(xmlNodePtr node)
{
    qsizetype total = 0;
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
            total += v ? qsizetype(xmlStrlen(v)) : 0;
            xmlFree(v);
        }
        total += decodeLibxml2Tree(n->children);
    }
    return total;
}

void BM_DecodedLibxml2Tree(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    qsizetype total = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_HUGE);
        if (!doc) {
            state.SkipWithError("libxml2 rejected the document");
            break;
        }
        total = decodeLibxml2Tree(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
    }
    state.counters["decoded_bytes"] = double(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodedLibxml2Tree)->Unit(benchmark::kMillisecond)->MinTime(2);

// libxml2's streaming parse: the start-element callback receives every
// attribute with its value decoded (SAX1 names and values, no tree).
void saxStartElement(void *ctx, const xmlChar *, const xmlChar **atts)
{
    qsizetype &total = *static_cast<qsizetype *>(ctx);
    if (atts)
        for (int i = 0; atts[i]; i += 2)
            total += atts[i + 1] ? qsizetype(xmlStrlen(atts[i + 1])) : 0;
}

void BM_DecodedLibxml2Sax(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    xmlSAXHandler sax{};
    sax.startElement = saxStartElement;
    qsizetype total = 0;
    for (auto _ : state) {
        total = 0;
        if (xmlSAXUserParseMemory(&sax, &total, bytes.constData(), int(bytes.size())) != 0) {
            state.SkipWithError("libxml2 rejected the document");
            break;
        }
    }
    state.counters["decoded_bytes"] = double(total);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodedLibxml2Sax)->Unit(benchmark::kMillisecond)->MinTime(2);
#endif

void BM_WriteOurs(benchmark::State &state)
{
    const QByteArray &bytes = documentBytes();
    TfrxXMLDocument doc;
    loadOurs(doc, bytes);
    doc.SetAutoIndent(true);
    QByteArray target;
    target.reserve(bytes.size() + 4096);
    for (auto _ : state) {
        target.resize(0);
        QBuffer out(&target);
        out.open(QIODevice::WriteOnly);
        doc.SaveToStream(&out);
        benchmark::DoNotOptimize(target.data());
    }
    if (target != bytes)
        state.SkipWithError("the written document differs from the one read");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->MinTime(2);

// An attribute value of "&#" repeated without a ';' (a hostile file): decoding
// must take time in proportion to the length. The per-byte times of the three
// lengths should be about the same; a search for ';' at every "&#" made them
// grow with the length (0.1 s at 64 KB, 20 s at 1 MB).
//   2026-12-13, the 2-core development machine (shared, busy fuzzing), RelWithDebInfo,
//   ./build/bench/bench_xml --benchmark_filter=Decode, CPU time:
//   64 KB 0.30 ms, 256 KB 1.08 ms, 1 MB 4.75 ms (about 210 MB/s at every length).
void BM_DecodeReferencesWithoutSemicolons(benchmark::State &state)
{
    QString text;
    for (qint64 i = 0; i < state.range(0) / 2; ++i)
        text += QStringLiteral("&#");
    for (auto _ : state)
        benchmark::DoNotOptimize(frxXMLToStr(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeReferencesWithoutSemicolons)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Keeps the time of every run so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred)
                times[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "document: %.1f MB, %d elements\n", documentBytes().size() / 1e6,
                 1 + kPages * (1 + kObjectsPerPage));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto t = [&](const char *name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    if (t("BM_ReadOurs") > 0 && t("BM_ReadLibxml2") > 0)
        std::printf("reader speed, ours / libxml2: %.2f (above 1: ours is faster)\n",
                    t("BM_ReadLibxml2") / t("BM_ReadOurs"));
    if (t("BM_DecodedOurs") > 0 && t("BM_DecodedLibxml2Tree") > 0)
        std::printf("read + split + decode + free, ours / libxml2's tree: %.2f (below 1: ours is faster)\n",
                    t("BM_DecodedOurs") / t("BM_DecodedLibxml2Tree"));
    if (t("BM_DecodedOurs") > 0 && t("BM_DecodedLibxml2Sax") > 0)
        std::printf("read + split + decode + free, ours / libxml2's SAX parse: %.2f (below 1: ours is faster)\n",
                    t("BM_DecodedOurs") / t("BM_DecodedLibxml2Sax"));
    if (t("BM_ReadOurs") > 0 && t("BM_WriteOurs") > 0)
        std::printf("writer speed / reader speed: %.2f (above 1: the writer is faster)\n",
                    t("BM_ReadOurs") / t("BM_WriteOurs"));
    benchmark::Shutdown();
    return 0;
}
