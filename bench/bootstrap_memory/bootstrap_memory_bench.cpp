// Peak resident memory for reading a bootstrap answer of about 20 MB, against the body's size:
//   BM_DeskReadsBootstrapAnswer  the body as the HTTP client hands it over with its document,
//                                read into the bootstrap package (DesktopBootstrapPackage::
//                                fromAnswer, as the bootstrap call does)
//   BM_BareLibraryParse          the JSON library alone parsing the same text (the floor)
// Counter `peak_per_body_byte` is the growth of the peak resident set from before the body was
// read to the end of the work, divided by the body's size. The desk may take at most a tenth
// more than the floor (a large answer is held once) and at most eight bytes per body byte. The
// JSON document itself takes about 5 bytes per body byte on this page (a 17.8 MB page: desk
// 4.92, bare library 5.00), so the reading adds nothing to it.
//
// Each measurement starts this program again with `--measure <mode> <file>`: a fresh process
// whose peak before the work is only its start-up, so ru_maxrss tells the work's own peak.

#include "core/connection/desktop_wire_models.h"
#include "core/network/wire_protocol.h"
#include "foundation/json/json.h"
#include "support/bootstrap_sample_answer.h"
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

constexpr long long kBodyTarget = 20LL * 1000 * 1000;
// The desk holds a large answer once: its peak stays within a tenth of the library's own parse
// of the same text (the body let go, the document moved, never copied).
constexpr double kDeskBudget = 1.1;
// And in absolute terms: a large answer's peak stays within eight times its body.
constexpr double kDeskPerBodyByte = 8.0;

// The high-water mark of this process's own resident set.
long long peakResidentBytes()
{
    return bench::processStatusKiB("VmHWM:") * 1024;
}

// Patients and appointments as the server sends them, about kBodyTarget bytes of text (an
// appointment is about 500 bytes, a patient about 270).
std::string bootstrapAnswerText()
{
    constexpr int kAppointments = int(kBodyTarget / 560);
    return bench::bootstrapSampleAnswer(kAppointments / 3, kAppointments).dump();
}

// The child's work; prints "<body bytes> <peak growth bytes>".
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
    if (mode == "desk") {
        // What the HTTP client hands over (the body and its document), then the desk's reading.
        http::Response answer;
        answer.body = std::move(body);
        std::optional<Json> parsed = json::tryParse(answer.body);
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
    std::printf("%lld %lld\n", static_cast<long long>(size), peakResidentBytes() - start);
    return 0;
}

const QString &answerFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("bootstrap.json"));
        const std::string text = bootstrapAnswerText();
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)
            || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::abort();
        return file;
    }();
    return path;
}

struct ChildPeak
{
    long long body = 0;
    long long peak = 0;
    double perBodyByte() const { return double(peak) / double(body); }
};

std::optional<ChildPeak> measureInChild(const char *mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), QString::fromLatin1(mode), answerFile()});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    ChildPeak measured;
    std::sscanf(
        child.readAllStandardOutput().constData(), "%lld %lld", &measured.body, &measured.peak);
    return measured;
}

void report(benchmark::State &state, const ChildPeak &measured)
{
    state.counters["body_bytes"] = double(measured.body);
    state.counters["peak_growth_bytes"] = double(measured.peak);
    state.counters["peak_per_body_byte"] = measured.perBodyByte();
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
BENCHMARK(BM_DeskReadsBootstrapAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_BareLibraryParse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argv[2], QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
