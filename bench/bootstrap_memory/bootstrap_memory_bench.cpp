// Peak resident memory for reading a bootstrap answer of about 20 MB, against the body's size:
//   BM_DeskReadsBootstrapAnswer  the body as the HTTP client hands it over with its document,
//                                read into the bootstrap package (DesktopBootstrapPackage::
//                                fromAnswer, as the bootstrap call does)
//   BM_BareLibraryParse          the JSON library alone parsing the same text (the floor)
//   BM_DeskReadsHostileAnswers   answers of about 20 MB made of the cheapest values ("[{},{},
//                                ...", "[0,0,...", "[[[]],...", a short-keyed object), read as
//                                the HTTP client reads every answer (json::tryParseAnswer): each
//                                is refused unread and the peak is the body's own 1.0; the
//                                library alone builds 22 (numbers), 27 (nested) and 29 (empty
//                                objects) bytes per body byte of them, and the short-keyed object
//                                costs time by the square of its members
// Counter `peak_per_body_byte` is the growth of the peak resident set from before the body was
// read to the end of the work, divided by the body's size. The desk may take at most a tenth
// more than the floor (a large answer is held once) and at most eight bytes per body byte, a
// hostile answer too (counter `estimate_per_body_byte`: the reader's own estimate). The
// JSON document itself takes about 5 bytes per body byte on this page (a 17.8 MB page: desk
// 4.92, bare library 5.00), so the reading adds nothing to it.
//
// Each measurement starts this program again with `--measure <mode> <file>`: a fresh process
// whose peak before the work is only its start-up, so ru_maxrss tells the work's own peak.

#include "core/connection/desktop_wire_models.h"
#include "core/network/wire_protocol.h"
#include "foundation/json/answer_budget.h"
#include "foundation/json/json.h"
#include "support/bootstrap_sample_answer.h"
#include "support/guarded_benchmark.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace navira;
using json::Json;

const long long kBodyTarget = navira::bench::sized(20LL * 1000 * 1000, 1000LL * 1000);
// The desk holds a large answer once: its peak stays within a tenth of the library's own parse
// of the same text (the body let go, the document moved, never copied).
constexpr double kDeskBudget = 1.1;
// And in absolute terms: a large answer's peak stays within eight times its body.
constexpr double kDeskPerBodyByte = 8.0;

// The smoke mode runs under the sanitizers, whose allocators change what memory costs, over a
// body too small to measure: it proves the bench runs and leaves the verdicts to measuring runs.
bool judgesMemory()
{
    return !navira::bench::smoke();
}

// The high-water mark of this process's own resident set.
long long peakResidentBytes()
{
    return bench::processStatusKiB("VmHWM:") * 1024;
}

// Patients and appointments as the server sends them, about kBodyTarget bytes of text (an
// appointment is about 500 bytes, a patient about 270).
std::string bootstrapAnswerText()
{
    const int kAppointments = int(kBodyTarget / 560);
    return bench::bootstrapSampleAnswer(kAppointments / 3, kAppointments).dump();
}

// Answers of about kBodyTarget bytes whose values cost the most memory per byte of text.
std::string hostileAnswerText(const std::string &kind)
{
    std::string text = R"({"data":{"changes":)";
    if (kind == "object") {
        text += '{';
        for (long long i = 0; text.size() < std::size_t(kBodyTarget); ++i)
            text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
        text += '}';
    } else {
        const std::string element = kind == "objects" ? "{}" : kind == "numbers" ? "0" : "[[]]";
        text.reserve(std::size_t(kBodyTarget) + 64);
        text += '[';
        text += element;
        while (text.size() < std::size_t(kBodyTarget))
            text += ',' + element;
        text += ']';
    }
    return text + "}}";
}

const char *const kHostileKinds[] = {"objects", "numbers", "nested", "object"};

// The child's work; prints "<body bytes> <peak growth bytes> <estimated document bytes>".
int measure(const std::string &mode, const QString &file)
{
    // The body counts: the answer arrives whole before it is parsed.
    const long long start = bench::currentResidentBytes();
    QByteArray body;
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        body = in.readAll();
    }
    const qsizetype size = body.size();
    const std::size_t estimate
        = json::estimatedDocumentBytes(std::string_view(body.constData(), std::size_t(size)));
    if (mode == "hostile") {
        // The HTTP client's reading of any answer; refused, it is read no further.
        const std::optional<Json> parsed = json::tryParseAnswer(body);
        benchmark::DoNotOptimize(parsed.has_value());
    } else if (mode == "desk") {
        // What the HTTP client hands over (the body and its document), then the desk's reading.
        http::Response answer;
        answer.body = std::move(body);
        std::optional<Json> parsed = json::tryParseAnswer(answer.body);
        if (!parsed)
            return 3;
        answer.json = std::move(*parsed);
        answer.hasJson = true;
        const DesktopBootstrapPackage package = DesktopBootstrapPackage::fromAnswer(
            std::move(answer), Instant::fromUnixSeconds(1'780'000'000));
        benchmark::DoNotOptimize(package.data.size());
    } else {
        const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
        benchmark::DoNotOptimize(parsed.size());
    }
    std::printf("%lld %lld %llu\n",
                static_cast<long long>(size),
                peakResidentBytes() - start,
                static_cast<unsigned long long>(estimate));
    return 0;
}

QString writtenAnswer(const QString &name, const std::string &text)
{
    static QTemporaryDir folder;
    const QString file = folder.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
        std::abort();
    return file;
}

const QString &answerFile()
{
    static const QString path
        = writtenAnswer(QStringLiteral("bootstrap.json"), bootstrapAnswerText());
    return path;
}

struct ChildPeak
{
    long long body = 0;
    long long peak = 0;
    unsigned long long estimate = 0;
    double perBodyByte() const { return double(peak) / double(body); }
};

std::optional<ChildPeak> measureInChild(const char *mode, const QString &file = answerFile())
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), QString::fromLatin1(mode), file});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    ChildPeak measured;
    std::sscanf(child.readAllStandardOutput().constData(),
                "%lld %lld %llu",
                &measured.body,
                &measured.peak,
                &measured.estimate);
    return measured;
}

void report(benchmark::State &state, const ChildPeak &measured)
{
    state.counters["body_bytes"] = double(measured.body);
    state.counters["peak_growth_bytes"] = double(measured.peak);
    state.counters["peak_per_body_byte"] = measured.perBodyByte();
    state.counters["estimate_per_body_byte"] = double(measured.estimate) / double(measured.body);
}

void BM_DeskReadsBootstrapAnswer(benchmark::State &state)
{
    std::optional<ChildPeak> desk;
    std::optional<ChildPeak> floor;
    for (auto _ : state) {
        desk = measureInChild("desk");
        floor = measureInChild("bare");
    }
    if (!desk || !floor) {
        state.SkipWithError("the measuring child failed");
        return;
    }
    report(state, *desk);
    state.counters["floor_per_body_byte"] = floor->perBodyByte();
    if (!judgesMemory())
        return;
    if (desk->perBodyByte() > kDeskPerBodyByte) {
        static std::string message;
        message = "over budget: " + std::to_string(desk->perBodyByte())
                  + " bytes per body byte against at most " + std::to_string(kDeskPerBodyByte);
        state.SkipWithError(message.c_str());
    } else if (desk->perBodyByte() > kDeskBudget * floor->perBodyByte()) {
        static std::string message;
        message = "over budget: " + std::to_string(desk->perBodyByte())
                  + " bytes per body byte against the library's "
                  + std::to_string(floor->perBodyByte());
        state.SkipWithError(message.c_str());
    }
}
NAVIRA_BENCHMARK(BM_DeskReadsBootstrapAnswer)
    ->Iterations(navira::bench::iterations(1))
    ->Unit(benchmark::kMillisecond);

void BM_BareLibraryParse(benchmark::State &state)
{
    std::optional<ChildPeak> floor;
    for (auto _ : state)
        floor = measureInChild("bare");
    if (!floor) {
        state.SkipWithError("the measuring child failed");
        return;
    }
    report(state, *floor);
}
NAVIRA_BENCHMARK(BM_BareLibraryParse)
    ->Iterations(navira::bench::iterations(1))
    ->Unit(benchmark::kMillisecond);

void BM_DeskReadsHostileAnswers(benchmark::State &state)
{
    const std::string kind = kHostileKinds[state.range(0)];
    state.SetLabel(kind);
    const QString file = writtenAnswer(QString::fromStdString("hostile-" + kind + ".json"),
                                       hostileAnswerText(kind));
    std::optional<ChildPeak> desk;
    for (auto _ : state)
        desk = measureInChild("hostile", file);
    if (!desk) {
        state.SkipWithError("the measuring child failed");
        return;
    }
    report(state, *desk);
    if (judgesMemory() && desk->perBodyByte() > kDeskPerBodyByte) {
        static std::string message;
        message = "over budget: " + std::to_string(desk->perBodyByte())
                  + " bytes per body byte against at most " + std::to_string(kDeskPerBodyByte);
        state.SkipWithError(message.c_str());
    }
}
NAVIRA_BENCHMARK(BM_DeskReadsHostileAnswers)
    ->DenseRange(0, 3)
    ->Iterations(navira::bench::iterations(1))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argv[2], QString::fromLocal8Bit(argv[3]));
    return navira::bench::runBenchmarks(argc, argv);
}
